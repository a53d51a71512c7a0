// Page operations: add, insert, replace and update through the write path;
// removal of pages and ranges, dropping of extra pages, the new page order,
// imported pictures.

#include "Model/DXImageFolderAgg.h"

#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/DXPageTextIndexer.h"
#include "Model/Support/DXModelSupport.h"
#include "Modules/OCR/Engine/DXOcrTextSectionDao.h"
#include "Platform/Foundation/Dispatch.h"

#include <algorithm>
#include <set>

namespace {

// What the page's recognised text depends on besides its original picture.
std::string pictureMarkOf(const DXImageFolderImageInfoObjPtr& info) {
    // The mark is worked out while the call's arguments are being built, before storePage queues
    // anything, so changes made to the info during the write do not alter it. A null info gives an
    // empty mark.
    return info ? info->makeMark(DXPageTextIndexer::pictureKeys()) : std::string();
}

}  // namespace

// Runs inside the commit step of a store, on the main thread and after the files are on disk. It
// changes memory only, so the caller must follow it with saveModifiedInfo. A null info files a
// fresh default record, which replaces whatever edits the page had.
void DXImageFolderAgg::commitStoredPage(const std::string& page, const DXImageFolderImageInfoObjPtr& info) {
    auto record = info ? info : std::make_shared<DXImageFolderImageInfoObj>();
    extraInfo[page] = record->extraInfo;
    modifiedInfoDict[page] = pf::Value(record->modifiedInfo);
}

// Returns before the page exists. The name is chosen up front, but the page joins the list in the
// commit step, so a refused or failed store leaves list and record untouched and completion gets
// false.
void DXImageFolderAgg::addWithOriginalImage(const pf::ImagePtr& original, const pf::ImagePtr& modified,
                                            const DXImageFolderImageInfoObjPtr& info, Completion completion) {
    std::string page = newPageName();
    auto me = self();
    storePage(page, original, modified, [me, page, info, completion](bool ok) {
        if (ok) {
            me->commitStoredPage(page, info);
            // The list is read again here because pages may have come, gone or moved while the
            // write was queued; a copy taken at call time would undo those changes.
            auto pages = me->imageNameAry();
            pages.push_back(page);
            me->setImageNameAry(std::move(pages));
            me->mirrorPageList();
            me->saveModifiedInfo();
        }
        if (completion) completion(ok);
    }, pictureMarkOf(info));
}

// The index must name a page that is present now: with three pages 0 to 2 are accepted and 3 is
// refused, and an empty document refuses every insert. Appending goes through
// addWithOriginalImage. A bad index calls completion at once on the caller's thread, while a
// store's result arrives later on the main thread.
void DXImageFolderAgg::insertWithIndex(long index, const pf::ImagePtr& original, const pf::ImagePtr& modified,
                                       const DXImageFolderImageInfoObjPtr& info, Completion completion) {
    if (index < 0 || static_cast<std::size_t>(index) >= pageCount()) {
        if (completion) completion(false);
        return;
    }
    std::string page = newPageName();
    auto me = self();
    storePage(page, original, modified, [me, page, index, info, completion](bool ok) {
        if (ok) {
            me->commitStoredPage(page, info);
            auto pages = me->imageNameAry();
            // The list may have become shorter since the call: the page then
            // joins at the end rather than past it.
            auto at = std::min(static_cast<std::size_t>(index), pages.size());
            // Asked for index 4 with two pages left, at is 2, which is the end of the list and
            // still valid for insert.
            pages.insert(pages.begin() + static_cast<long>(at), page);
            me->setImageNameAry(std::move(pages));
            me->mirrorPageList();
            me->saveModifiedInfo();
        }
        if (completion) completion(ok);
    }, pictureMarkOf(info));
}

// The page keeps its name and its place, so the page list is neither changed nor mirrored. The
// index is turned into a name at once, and the commit step then reaches the same page even if the
// order changes during the write.
void DXImageFolderAgg::replaceWithIndex(long index, const pf::ImagePtr& original, const pf::ImagePtr& modified,
                                        const DXImageFolderImageInfoObjPtr& info, Completion completion) {
    auto page = nameWithIndex(index);
    if (!page) {
        if (completion) completion(false);
        return;
    }
    auto me = self();
    std::string name = *page;
    storePage(name, original, modified, [me, name, info, completion](bool ok) {
        if (ok) {
            me->commitStoredPage(name, info);
            me->saveModifiedInfo();
        }
        if (completion) completion(ok);
    }, pictureMarkOf(info));
}

void DXImageFolderAgg::updateWithIndex(long index, const pf::ImagePtr& modified,
                                       const DXImageFolderImageInfoObjPtr& info, Completion completion) {
    auto page = nameWithIndex(index);
    if (!page) {
        if (completion) completion(false);
        return;
    }
    auto me = self();
    std::string name = *page;
    // With no original given, storePage leaves the backup file alone and rewrites just the page
    // picture and its thumbnail.
    storePage(name, nullptr, modified, [me, name, info, completion](bool ok) {
        if (ok) {
            me->commitStoredPage(name, info);
            auto pages = me->imageNameAry();
            // The legacy files are addressed by index, and the one passed in may be out of date by
            // now, so the position is looked up by name. A page that has left the list is skipped.
            auto it = std::find(pages.begin(), pages.end(), name);
            if (it != pages.end()) me->removeLegacyAnnotationFiles(static_cast<long>(it - pages.begin()));
            me->saveModifiedInfo();
        }
        if (completion) completion(ok);
    }, pictureMarkOf(info));
}

// The indexer is told to forget the pages on the caller's thread, before the rest is queued. The
// names are copied into the blocks, as these outlive the call.
void DXImageFolderAgg::deletePageFiles(std::vector<std::string> names) {
    auto me = self();
    DXPageTextIndexer::shared().forgetPages(names);
    DXImageFolderGlobalQueue::run([me, names] {
        DXOcrTextSectionDao::deleteRecordsAsync(names);
        auto& index = DXImageFolderSearchMetaObj::shared();
        // A search database that does not open skips just the search entries; the files below are
        // still removed.
        if (!names.empty() && index.openDatabase()) {
            index.asyncWrite([names](SQLite::Database& db) { DXImageFolderSearchMetaObj::deleteMeta(db, names); });
        }
        for (const auto& name : names) {
            dxmodel::removeQuietly(originalBackupPath(name));
            dxmodel::removeQuietly(me->pageFilePath(name, ".png"));
            dxmodel::removeQuietly(me->pageFilePath(name, "_compose.png"));
            dxmodel::removeQuietly(me->thumbImagePath(name));
        }
    });
}

// Unlike deletePageFiles, this keeps the original backup, the recognised text and the search
// entries.
void DXImageFolderAgg::deleteDerivedPageFiles(std::vector<std::string> names) {
    auto me = self();
    DXImageFolderGlobalQueue::run([me, names] {
        for (const auto& name : names) {
            dxmodel::removeQuietly(me->pageFilePath(name, ".png"));
            dxmodel::removeQuietly(me->pageFilePath(name, "_compose.png"));
            dxmodel::removeQuietly(me->thumbImagePath(name));
        }
    });
}

void DXImageFolderAgg::deleteOriginalBackups(std::vector<std::string> names) {
    DXImageFolderGlobalQueue::run([names] {
        for (const auto& name : names) dxmodel::removeQuietly(originalBackupPath(name));
    });
}

void DXImageFolderAgg::removePage(long index) {
    auto page = nameWithIndex(index);
    if (!page) return;
    std::vector<std::string> names{*page};
    // Read while the page is still listed, since after the erase the same index would mean the
    // following page.
    if (auto record = imageModifiedInfoWithIndex(index)) {
        for (const auto& [extraName, quad] : record->extraInfo->extraQuadrilaterals) {
            if (dxmodel::isSafePathComponent(extraName)) names.push_back(extraName);
        }
    }
    // Also goes by index, so it has to run before the list closes up.
    removeLegacyAnnotationFiles(index);
    auto pages = imageNameAry();
    if (static_cast<std::size_t>(index) < pages.size()) pages.erase(pages.begin() + index);
    setImageNameAry(std::move(pages));
    modifiedInfoDict.erase(*page);
    mirrorPageList();
    // The record no longer names the page before its files go, so a run
    // cut short in between never lists a page without its images; a record
    // that could not be written still names it, so its files stay.
    if (saveModifiedInfo()) deletePageFiles(names);
}

void DXImageFolderAgg::removeImageWithIndex(long index) {
    removePage(index);
    auto me = self();
    pf::DispatchQueue::main()->async([me] {
        if (me) me->postDocumentNotification(kUpdateDocumentNotification);
    });
}

// The list closes up after each removal, so the same location is removed again: location 2 with
// length 3 on a, b, c, d, e, f takes out c, d and e. Rounds past the end do nothing.
void DXImageFolderAgg::removeImagesWithRange(long location, long length) {
    for (long i = 0; i < length; ++i) removePage(location);
    postDocumentNotification(kUpdateDocumentNotification);
}

void DXImageFolderAgg::clearExtraImgaesExceptOriginal(std::vector<long> indices) {
    // Sorted and without repeats, so removing from the back keeps the
    // indices still to come valid whatever order the caller used.
    std::sort(indices.begin(), indices.end());
    // unique drops neighbouring repeats, hence the sort first. From 3, 1, 3 this leaves 1, 3; a
    // second 3 would otherwise remove the page that had moved into that place.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<std::string> removed;
    auto pages = imageNameAry();
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        long index = *it;
        if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) continue;
        std::string name = pages[static_cast<std::size_t>(index)];
        modifiedInfoDict.erase(name);
        removed.push_back(name);
        pages.erase(pages.begin() + index);
    }
    setImageNameAry(std::move(pages));
    mirrorPageList();
    // The originals stay on disk, and the derived files go once the record no longer names the
    // pages.
    if (saveModifiedInfo()) deleteDerivedPageFiles(removed);
}

// The new order is also the list of pages to keep: a held page missing from it is removed with its
// files, and an unknown name is ignored. Holding a, b, c and given c, x, a, c, the result is c, a.
// An empty order removes every page.
void DXImageFolderAgg::updatePageOrder(const std::vector<std::string>& newOrder) {
    std::set<std::string> wanted(newOrder.begin(), newOrder.end());
    auto current = imageNameAry();
    std::set<std::string> held(current.begin(), current.end());
    // Going from the back keeps the remaining positions in the earlier copy equal to those in the
    // live list.
    for (long i = static_cast<long>(current.size()) - 1; i >= 0; --i) {
        if (!wanted.count(current[static_cast<std::size_t>(i)])) removeImageWithIndex(i);
    }
    // Each held name once, in the new order's sequence.
    std::vector<std::string> ordered;
    std::set<std::string> placed;
    for (const auto& name : newOrder) {
        if (held.count(name) && placed.insert(name).second) ordered.push_back(name);
    }
    setImageNameAry(std::move(ordered));
    mirrorPageList();
    saveModifiedInfo();
    auto me = self();
    pf::DispatchQueue::main()->async([me] {
        if (!me) return;
        me->postDocumentNotification(kUpdateDocumentNotification);
        me->postDocumentNotification(kManageDocumentNotification);
    });
}

// The page is added to the document passed in, not to this object. The corners span the whole
// picture: 800 by 600 gives a bottom right of 800, 600.
void DXImageFolderAgg::addImportedImage(const pf::ImagePtr& image, const DXImageFolderAggPtr& document,
                                        Completion completion) {
    if (!document || !image) {
        if (completion) completion(false);
        return;
    }
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    auto size = image->size();
    info->setTopLeft({0, 0});
    info->setTopRight({size.width, 0});
    info->setBottomLeft({0, size.height});
    info->setBottomRight({size.width, size.height});
    info->setFilterType(1);
    info->setRotate(0);
    // Passing one image as both original and modified makes storePage see them as the same, so the
    // page file is a byte copy of the backup instead of a second encoding.
    document->addWithOriginalImage(image, image, info, std::move(completion));
}

void DXImageFolderAgg::replaceWithIndexDroppingExtras(long index, const pf::ImagePtr& original,
                                                      const pf::ImagePtr& modified,
                                                      const DXImageFolderImageInfoObjPtr& info, Completion completion) {
    std::vector<std::string> extras;
    if (info) {
        for (const auto& [name, quad] : info->extraInfo->extraQuadrilaterals) extras.push_back(name);
        // The names are collected first because this empties the map, and it is emptied before the
        // store so that the extra info filed by the commit step lists no extra pages.
        info->extraInfo->extraQuadrilaterals.clear();
    }
    replaceWithIndex(index, original, modified, info, [extras, completion](bool ok) {
        if (completion) completion(ok);
        // The extra pages' originals go only with a replace that took effect;
        // after a refusal they stay on disk.
        if (ok) deleteOriginalBackups(extras);
    });
}
