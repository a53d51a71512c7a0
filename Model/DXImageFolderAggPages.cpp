// Page image files and caches: paths, reads through the pending-write and
// weak caches, the one write path of every page store, and the corrected
// image.

#include "Model/DXImageFolderAgg.h"

#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/DXPageTextIndexer.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"


#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr double kOriginalQuality = 0.99;
constexpr double kPageQuality = 0.88;
constexpr double kThumbQuality = 0.7;
constexpr double kCorrectedQuality = 0.99;
constexpr double kThumbMaxSide = 512;

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

pf::ImagePtr decodeFile(const std::string& path) { return dxmodel::decodeImageFile(path); }

}  // namespace

// ---- Paths -------------------------------------------------------------------

std::string DXImageFolderAgg::pageFilePath(const std::string& page, const std::string& suffix) const {
    std::string folder = folderPath();
    if (folder.empty() || !dxmodel::isSafePathComponent(page)) return {};
    return folder + "/" + page + suffix;
}

std::string DXImageFolderAgg::thumbImagePath(const std::string& page) const { return pageFilePath(page, "_thumb.png"); }

std::string DXImageFolderAgg::originalBackupPath(const std::string& page) {
    if (!dxmodel::isSafePathComponent(page)) return {};
    std::string folder = DXImageFolderPathVal::originalFolderPath();
    return folder.empty() ? std::string() : folder + "/" + page + kOriginalSuffix;
}

// ---- Names and free space ------------------------------------------------------

std::string DXImageFolderAgg::newPageName() {
    // Originals of all documents share one folder: a name is only handed out
    // when no original of that name exists yet.
    std::int64_t ms = dxmodel::uniqueMilliseconds();
    for (int attempt = 0; attempt < 100000; ++attempt, ++ms) {
        std::string name = dxmodel::formatLocalDate(ms, "yyyyMMddHHmmssSSS");
        if (!fileExists(originalBackupPath(name))) return name;
    }
    return dxmodel::formatLocalDate(ms, "yyyyMMddHHmmssSSS");
}

void DXImageFolderAgg::setFreeSpaceOverride(std::optional<std::uint64_t> bytes) {
    pf::file::setFreeSpaceOverride(bytes);
}

bool DXImageFolderAgg::hasFreeSpace() { return pf::file::hasRoomToWrite(DXImageFolderPathVal::documentsPath()); }

// ---- Reads ---------------------------------------------------------------------

DXImageFolderImageInfoObjPtr DXImageFolderAgg::imageModifiedInfoWithIndex(long index) {
    if (!pf::RunLoop::isMainThread()) {
        DXImageFolderImageInfoObjPtr result;
        pf::DispatchQueue::main()->sync([&] { result = imageModifiedInfoWithIndex(index); });
        return result;
    }
    auto page = nameWithIndex(index);
    if (!page) return nullptr;
    DXImageFolderImageTempExtraInfoPtr extra;
    if (auto e = extraInfo.find(*page); e != extraInfo.end()) extra = e->second;
    // A page listed from its folder (a record without a page list, or one
    // cut short before its page was filed) has no entry yet: it reads as a
    // page with no edits, never as no page.
    auto it = modifiedInfoDict.find(*page);
    if (it == modifiedInfoDict.end() || !it->second.isDictionary())
        return std::make_shared<DXImageFolderImageInfoObj>(pf::Dictionary{}, extra);
    return std::make_shared<DXImageFolderImageInfoObj>(it->second.asDictionary(), extra);
}

pf::ImagePtr DXImageFolderAgg::originalImageWithName(const std::string& page, bool cache) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = originalWritingCache.find(page); it != originalWritingCache.end()) return it->second;
        if (cache) {
            if (auto it = originalImageCache.find(page); it != originalImageCache.end()) {
                if (auto image = it->second.lock()) return image;
            }
        }
    }
    auto image = decodeFile(originalBackupPath(page));
    if (image) {
        if (auto upright = dxmodel::fixOrientation(image)) image = upright;
    }
    if (cache) {
        std::lock_guard<std::mutex> guard(lock);
        if (image) originalImageCache[page] = image;
        else originalImageCache.erase(page);
    }
    return image;
}

pf::ImagePtr DXImageFolderAgg::originalImageWithIndex(long index) {
    auto page = nameWithIndex(index);
    if (!page) return nullptr;
    return originalImageWithName(*page, true);
}

pf::ImagePtr DXImageFolderAgg::composeImageWithIndex(long index, bool cached) {
    auto page = nameWithIndex(index);
    if (!page) return nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = composeWritingCache.find(*page); it != composeWritingCache.end()) return it->second;
        if (cached) {
            if (auto it = composeImageCache.find(*page); it != composeImageCache.end()) {
                if (auto image = it->second.lock()) return image;
            }
        }
    }
    std::string composed = pageFilePath(*page, "_compose.png");
    auto image = decodeFile(fileExists(composed) ? composed : pageFilePath(*page, ".png"));
    if (image) {
        if (cached) {
            std::lock_guard<std::mutex> guard(lock);
            composeImageCache[*page] = image;
        }
        return image;
    }
    return originalImageWithIndex(index);
}

pf::ImagePtr DXImageFolderAgg::fastComposeImageWithIndex(long index) {
    auto page = nameWithIndex(index);
    if (!page) return nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = composeWritingCache.find(*page); it != composeWritingCache.end()) return it->second;
        if (auto it = composeImageCache.find(*page); it != composeImageCache.end()) {
            if (auto image = it->second.lock()) return image;
        }
        if (auto it = thumbWritingCache.find(*page); it != thumbWritingCache.end()) return it->second;
    }
    if (auto thumb = thumbImageWithIndex(index)) return thumb;
    return composeImageWithIndex(index, true);
}

pf::ImagePtr DXImageFolderAgg::thumbImageWithIndex(long index) {
    auto page = nameWithIndex(index);
    if (!page) return nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = thumbWritingCache.find(*page); it != thumbWritingCache.end()) return it->second;
    }
    return decodeFile(thumbImagePath(*page));
}

std::optional<std::string> DXImageFolderAgg::composedImagePath(long index) const {
    auto page = nameWithIndex(index);
    if (!page) return std::nullopt;
    std::string composed = pageFilePath(*page, "_compose.png");
    if (fileExists(composed)) return composed;
    return pageFilePath(*page, ".png");
}

void DXImageFolderAgg::loadThumbImageWithIndex(long index, ImageCompletion completion) {
    auto page = nameWithIndex(index);
    if (!page) {
        if (completion) completion(nullptr);
        return;
    }
    std::string path = thumbImagePath(*page);
    pf::DispatchQueue::global()->async([path, completion] {
        auto image = decodeFile(path);
        pf::DispatchQueue::main()->async([image, completion] {
            if (completion) completion(image);
        });
    });
}

void DXImageFolderAgg::loadCorrectedImageWithIndex(long index, bool isMainQueue, ImageCompletion completion) {
    auto page = nameWithIndex(index);
    auto deliver = [isMainQueue, completion](pf::ImagePtr image) {
        if (!completion) return;
        if (isMainQueue) pf::DispatchQueue::main()->async([image, completion] { completion(image); });
        else completion(image);
    };
    if (!page) {
        deliver(nullptr);
        return;
    }
    std::string path = pageFilePath(*page, "_corrected.png");
    DXImageFolderGlobalQueue::run([path, deliver] {
        auto image = decodeFile(path);
        if (image) {
            // Redrawn into a new opaque bitmap of the same size and scale.
            cv::Mat pixels = image->uprightBGRA().clone();
            if (!pixels.empty()) {
                std::vector<cv::Mat> channels;
                cv::split(pixels, channels);
                channels[3].setTo(255);
                cv::merge(channels, pixels);
                image = pf::Image::fromMat(pixels, image->scale());
            }
        }
        deliver(image);
    });
}

void DXImageFolderAgg::updateWithIndex(long index, const pf::ImagePtr& correctedImage, Completion completion) {
    auto page = nameWithIndex(index);
    if (!page) {
        if (completion) completion(false);
        return;
    }
    std::string path = pageFilePath(*page, "_corrected.png");
    DXImageFolderGlobalQueue::run([path, correctedImage, completion] {
        bool ok = true;
        if (correctedImage) {
            auto data = correctedImage->jpegData(kCorrectedQuality);
            if (!data.empty()) {
                std::string error = path.empty() ? std::string("The file path is not valid.")
                                                 : dxmodel::writeFileReplacing(path, data);
                if (!error.empty()) {
                    pf::consoleLine("update corrected image failed: " + error);
                    ok = false;
                }
            }
        }
        pf::DispatchQueue::main()->async([ok, completion] {
            if (completion) completion(ok);
        });
    });
}

// ---- The write path -------------------------------------------------------------

void DXImageFolderAgg::storePage(const std::string& page, pf::ImagePtr original, pf::ImagePtr modified,
                                 CommitStep commit, std::string pictureMark) {
    auto me = self();
    DXImageFolderGlobalQueue::run([me, page, original, modified, commit, pictureMark] {
        // Low space refuses the store before any file is touched, so an
        // existing original is never replaced by a partial one. The refusal
        // reaches the caller on the main thread like every other result, so
        // a screen never handles it on the document queue.
        if (!hasFreeSpace()) {
            pf::DispatchQueue::main()->async([commit] {
                if (commit) commit(false);
            });
            return;
        }
        {
            std::lock_guard<std::mutex> guard(me->lock);
            if (original) {
                me->originalWritingCache[page] = original;
                me->originalImageCache.erase(page);
            }
            if (modified) {
                me->composeWritingCache[page] = modified;
                me->thumbWritingCache[page] = modified;
                me->composeImageCache.erase(page);
            }
        }
        bool sameImage = original && modified && original.get() == modified.get();
        bool hasModified = static_cast<bool>(modified);
        std::string backup = originalBackupPath(page);
        dxmodel::removeQuietly(me->pageFilePath(page, "_corrected.png"));
        // The record names the page (commit) only once its files are on
        // disk, so a run ended in between never lists a page without its
        // images, and a failed write is reported as one.
        //
        // The writes of one page run in the order its stores were made, so
        // an older picture never lands on disk after a newer one: the ticket
        // is issued and the write queued under one lock, the queue (first
        // in, first out) starts them in ticket order, and a later write
        // waits for the earlier ones to finish.
        std::lock_guard<std::mutex> order(me->writeOrderMutex_);
        const std::uint64_t ticket = ++me->writeTicketsIssued_[page];
        DXImageFolderGlobalQueue::add([me, original, backup, modified, page, sameImage, hasModified, commit,
                                       pictureMark, ticket] {
            struct WriteTurn {
                DXImageFolderAgg& doc;
                const std::string& page;
                std::uint64_t ticket;
                WriteTurn(DXImageFolderAgg& d, const std::string& p, std::uint64_t t) : doc(d), page(p), ticket(t) {
                    std::unique_lock<std::mutex> wait(doc.writeOrderMutex_);
                    doc.writeOrderChanged_.wait(wait, [&] { return doc.writeTicketsDone_[page] + 1 == ticket; });
                }
                // Whatever happens to this write, the next one may go.
                ~WriteTurn() {
                    {
                        std::lock_guard<std::mutex> done(doc.writeOrderMutex_);
                        doc.writeTicketsDone_[page] = ticket;
                    }
                    doc.writeOrderChanged_.notify_all();
                }
            };
            bool wroteModified = false;
            bool written = false;
            {
                WriteTurn turn(*me, page, ticket);
                written = me->writePageFiles(original, backup, modified, page, sameImage, hasModified, wroteModified);
            }
            pf::DispatchQueue::main()->async([me, commit, hasModified, written] {
                if (commit) commit(written);
                if (written && hasModified) me->postDocumentNotification(kUpdateDocumentNotification);
            });
            // Recognised text for search comes after, on the indexer's own
            // thread: the page is saved without waiting for it.
            if (written && wroteModified) me->indexPageText(page, pictureMark, static_cast<bool>(original));
        });
    });
}

bool DXImageFolderAgg::writePageFiles(pf::ImagePtr original, const std::string& backupPath, pf::ImagePtr modified,
                                      const std::string& page, bool sameImage, bool hasModified, bool& wroteModified) {
    wroteModified = false;
    auto invalidPath = [](const std::string& path) {
        return path.empty() ? std::string("The file path is not valid.") : std::string();
    };
    // Writes of one page come here one at a time and in store order (see
    // storePage). A write that a newer store of the page has overtaken (its
    // image is no longer the one waiting to be written) leaves those files
    // to the newer one.
    {
        std::lock_guard<std::mutex> guard(lock);
        auto overtaken = [&](const std::map<std::string, pf::ImagePtr>& waiting, const pf::ImagePtr& image) {
            auto it = waiting.find(page);
            return image && it != waiting.end() && it->second != image;
        };
        if (overtaken(originalWritingCache, original)) original.reset();
        if (overtaken(composeWritingCache, modified)) {
            modified.reset();
            hasModified = false;
        }
    }
    if (original) {
        auto data = original->jpegData(kOriginalQuality);
        if (!data.empty()) {
            std::string error = invalidPath(backupPath);
            if (error.empty()) error = dxmodel::writeFileReplacing(backupPath, data);
            if (!error.empty()) {
                pf::consoleLine("orirignal write error: " + error);
                return false;
            }
        }
    }
    std::string pagePath = pageFilePath(page, ".png");
    if (modified) {
        std::string error = invalidPath(pagePath);
        if (error.empty()) {
            if (sameImage) {
                auto bytes = pf::file::readBytes(backupPath);
                error = bytes ? dxmodel::writeFileReplacing(pagePath, *bytes)
                              : std::string("The original file could not be read.");
            } else {
                auto data = modified->jpegData(kPageQuality);
                if (!data.empty()) error = dxmodel::writeFileReplacing(pagePath, data);
            }
        }
        if (!error.empty()) {
            pf::consoleLine("modified write error: " + error);
            return false;
        }
        dxmodel::removeQuietly(pageFilePath(page, "_compose.png"));
        if (auto thumb = dxmodel::fitImage(modified, kThumbMaxSide, kThumbMaxSide)) {
            auto data = thumb->jpegData(kThumbQuality);
            if (!data.empty()) {
                std::string thumbPath = thumbImagePath(page);
                std::string thumbError = invalidPath(thumbPath);
                if (thumbError.empty()) thumbError = dxmodel::writeFileReplacing(thumbPath, data);
                if (!thumbError.empty()) {
                    pf::consoleLine("thumb write error: " + thumbError);
                    return false;
                }
            }
        }
    }
    wroteModified = hasModified;
    std::lock_guard<std::mutex> guard(lock);
    if (original) {
        auto it = originalWritingCache.find(page);
        if (it != originalWritingCache.end() && it->second == original) originalWritingCache.erase(it);
    }
    if (modified) {
        auto it = composeWritingCache.find(page);
        if (it != composeWritingCache.end() && it->second == modified) {
            composeWritingCache.erase(it);
            thumbWritingCache.erase(page);
        }
    }
    return true;
}

void DXImageFolderAgg::indexPageText(const std::string& page, const std::string& pictureMark, bool newOriginal) {
    // Recognition takes seconds on a full page: it runs on the indexer's own
    // thread, so the document queue's slot is free again at once.
    const std::string composed = pageFilePath(page, "_compose.png");
    DXPageTextIndexer::shared().indexPage(page, fileExists(composed) ? composed : pageFilePath(page, ".png"),
                                          pictureMark, newOriginal);
}
