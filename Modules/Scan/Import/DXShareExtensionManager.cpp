/*
 * Runs imports one after another and turns the items of each into pages of a new document.
 * importItem() reads one item on a background queue, has its page stored on the main thread and
 * then calls itself for the next index, so a chain of callbacks stands in for a loop. PDFs branch
 * off to importPDF(), which may wait for a password, and then rejoin the chain. The chain ends in
 * finishImport(), which saves or deletes the document, clears the running flag and starts the next
 * waiting import.
 */
#include "Modules/Scan/Import/DXShareExtensionManager.h"

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "DXPhotoEngine/DXFilter.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Window.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;
using PageType = DXShareExtensionManager::PageType;
using PageInfo = DXShareExtensionManager::PageInfo;

namespace {

// What the steps of one import share. The queued closures hold it by shared pointer, and all but
// the page count is set before the first item is queued, so the background queue reads it without
// a lock.
struct ImportRun {
    DXImageFolderAggPtr document;
    DXShareExtensionManager::ItemProvider provider;
    // Runs first at the finish, on the main thread, with the outcome.
    std::function<void(bool success)> endStep;
    std::atomic<long> pagesAdded{0};
    double scale = 2.0;
};
using ImportRunPtr = std::shared_ptr<ImportRun>;

// Imports waiting for the running one; main thread only.
struct Schedule {
    std::deque<std::function<void()>> waiting;
    bool running = false;
    bool inboxImportWaiting = false;
};

Schedule& schedule() {
    static Schedule s;
    return s;
}

// A start that finds nothing to do leaves running false, so the loop goes on to the next entry; a
// real start sets it and ends the loop.
void startNextImport() {
    auto& s = schedule();
    while (!s.running && !s.waiting.empty()) {
        auto start = std::move(s.waiting.front());
        s.waiting.pop_front();
        start();  // sets running, or returns having found nothing to do
    }
}

void enqueueImport(std::function<void()> start) {
    schedule().waiting.push_back(std::move(start));
    startNextImport();
}

void onMain(pf::Task task) {
    if (pf::RunLoop::isMainThread()) task();
    else pf::DispatchQueue::main()->async(std::move(task));
}

std::string localized(const std::string& key) { return UIViewLocalize::localized(key); }

void setScreenAwake(bool awake) { pf::Application::shared().setIdleTimerDisabled(awake); }

// The image upright and opaque: transparent parts become white.
pf::ImagePtr uprightOnWhite(const fs::path& path, std::string& why) {
    auto loaded = pf::Image::fromFile(path);
    if (!loaded) {
        why = "it cannot be read as an image";
        return nullptr;
    }
    auto upright = DXFilter::dxr_fixOrientation(loaded);
    if (!upright) {
        why = "it cannot be turned upright";
        return nullptr;
    }
    cv::Mat bgra = upright->uprightBGRA();
    if (bgra.empty() || bgra.cols <= 0 || bgra.rows <= 0) {
        why = "it has no size";
        return nullptr;
    }
    cv::Mat out(bgra.size(), CV_8UC4);
    for (int y = 0; y < bgra.rows; ++y) {
        const cv::Vec4b* src = bgra.ptr<cv::Vec4b>(y);
        cv::Vec4b* dst = out.ptr<cv::Vec4b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            const int a = src[x][3];
            // Blends over white by alpha; adding 127 rounds to the nearest value. Black at alpha
            // 128 gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0 gives 255 whatever the
            // colour was.
            for (int c = 0; c < 3; ++c) dst[x][c] = uchar((src[x][c] * a + 255 * (255 - a) + 127) / 255);
            dst[x][3] = 255;
        }
    }
    return pf::Image::fromMat(out, upright->scale());
}

void showImportProgress(long n, std::optional<long> pageCount = std::nullopt) {
    std::string text = DXShareExtensionManager::progressText(n, pageCount);
    onMain([text] { DXToast2::showLoading(text); });
}

// listHadItems is false for an empty list and also for an import broken off by an error. Two good
// images and an unreadable third therefore give pagesAdded 2 and still a failure, with the
// document deleted.
void finishImport(const ImportRunPtr& run, bool listHadItems) {
    if (!pf::RunLoop::isMainThread()) {
        pf::DispatchQueue::main()->async([run, listHadItems] { finishImport(run, listHadItems); });
        return;
    }
    // An import that brought no page in has failed, whatever it read.
    const bool success = listHadItems && run->pagesAdded.load() > 0;
    // The end step comes before the save or delete, as importFiles() closes its batch update on
    // the document there.
    if (run->endStep) run->endStep(success);
    auto& library = DXImageFolderArrayAgg::shared();
    DXToast2::hideLoading();
    if (success) {
        library.saveTempFolderWithModel(run->document);
        DXToast2::success(localized(DXShareExtensionManager::kSuccessText));
        pf::RunLoop::main().asyncAfter(DXShareExtensionManager::kShowDocumentDelay,
                                       [document = run->document] { DXShareExtensionManager::showImportedDocument(document); });
    } else {
        Log::warning("import ended without pages; its document %@ is deleted", run->document->name());
        DXToast2::failure(localized(DXShareExtensionManager::kFailureText));
        library.deleteWithModel(run->document);
    }
    // Cleared last, so an import requested by the end step's completion has to wait, and the next
    // one starts only after the inbox was renumbered and the idle timer setting put back.
    schedule().running = false;
    startNextImport();
}

void importItem(const ImportRunPtr& run, long n);

// Every page of an unlocked PDF, one at a time: a page is drawn only once
// the previous one is written. Runs on the import's background thread.
void importPDFPages(const ImportRunPtr& run, const DXPDFDocument& pdf) {
    const int count = pdf.pageCount();
    for (int number = 1; number <= count; ++number) {
        auto image = DXImportFileManager::pageImage(pdf, number, run->scale);
        if (!image) continue;
        // Shared with the completion: signal() may still be inside the
        // semaphore when this thread wakes and moves on.
        auto written = std::make_shared<pf::Semaphore>();
        auto ok = std::make_shared<std::atomic<bool>>(false);
        pf::DispatchQueue::main()->async([run, image, written, ok] {
            DXImageFolderAgg::addImportedImage(image, run->document, [written, ok](bool stored) {
                *ok = stored;
                written->signal();
            });
        });
        written->wait();
        if (*ok) ++run->pagesAdded;
        else Log::error("PDF page %@ could not be stored", number);
        // Shows the zero-based number of the page just handled: a PDF of ten drawable pages runs
        // from 0/10 to 9/10.
        showImportProgress(number - 1, count);
    }
}

void importPDF(const ImportRunPtr& run, long n, const fs::path& path) {
    // The empty password is tried on opening; only a document still locked
    // asks the user.
    auto pdf = DXPDFDocument::open(path);
    // A file that cannot be opened as a PDF is skipped and the import goes on, whereas an
    // unreadable image ends it.
    if (!pdf) {
        Log::warning("%@ skipped: it cannot be opened as a PDF", path.filename().string());
        importItem(run, n + 1);
        return;
    }
    if (!pdf->isLocked()) {
        importPDFPages(run, *pdf);
        importItem(run, n + 1);
        return;
    }
    // The background task ends here and the answer takes up the chain again, so no thread is held
    // while the user types.
    pf::DispatchQueue::main()->async([run, n, pdf] {
        DXShareExtensionManager::askPDFPassword(pdf, [run, n, pdf](bool unlocked) {
            showImportProgress(n);
            pf::DispatchQueue::global()->async([run, n, pdf, unlocked] {
                // This closure runs outside importItem()'s try block, so it needs its own; without
                // finishImport() the running flag would stay set and later imports would wait for
                // good.
                try {
                    if (unlocked) importPDFPages(run, *pdf);
                    else Log::info("locked PDF skipped: its password was not given");
                    importItem(run, n + 1);
                } catch (const std::exception& e) {
                    Log::error("import stopped: %@", std::string(e.what()));
                    finishImport(run, false);
                }
            });
        });
    });
}

// Queues the work for item n and returns, so a long list does not deepen the stack as each item
// starts the next.
void importItem(const ImportRunPtr& run, long n) {
    showImportProgress(n);
    pf::DispatchQueue::global()->async([run, n] {
        try {
            PageInfo item = run->provider ? run->provider(n) : PageInfo{};
            if (!item.url || item.type == PageType::none) {
                // The end of the list at index 0 means there was nothing to import; further on,
                // the page count decides.
                finishImport(run, n > 0);
                return;
            }
            const fs::path path = item.url->filePath();
            if (item.type == PageType::pdf) {
                importPDF(run, n, path);
                return;
            }
            std::string why;
            auto image = uprightOnWhite(path, why);
            if (!image) {
                Log::error("import failed at %@: %@", path.filename().string(), why);
                finishImport(run, false);
                return;
            }
            pf::DispatchQueue::main()->async([run, n, image, name = path.filename().string()] {
                DXImageFolderAgg::addImportedImage(image, run->document, [run, n, name](bool stored) {
                    if (!stored) {
                        Log::error("import failed at %@: the page could not be stored", name);
                        finishImport(run, false);
                        return;
                    }
                    // Counted before the next step, since that step may find the end of the list
                    // and finish the run, which reads the count.
                    ++run->pagesAdded;
                    importItem(run, n + 1);
                });
            });
        } catch (const std::exception& e) {
            Log::error("import stopped: %@", std::string(e.what()));
            finishImport(run, false);
        }
    });
}

// A working document of the import's own: the library's temporary
// document may be a scan in progress.
DXImageFolderAggPtr newImportDocument() {
    auto document = DXImageFolderAgg::createWithIsDraft(false, "");
    return document;
}

void startRun(const ImportRunPtr& run) {
    // Set before anything is queued, so startNextImport() stops after this run. The scale is read
    // once, so the PDF pages of one import share it.
    schedule().running = true;
    run->scale = DXImportFileManager::renderScale();
    setScreenAwake(true);
    importItem(run, 0);
}

}  // namespace

bool DXShareExtensionManager::handleOpenURL(const pf::URL& url) {
    if (url.scheme().empty() || url.scheme() != kURLScheme) return false;
    AppDeployer::useCustomTask([] { importFromShareExtension(); });
    return true;
}

void DXShareExtensionManager::importFromShareExtension() {
    // One waiting inbox import takes every file that arrives before it starts.
    if (schedule().inboxImportWaiting) return;
    schedule().inboxImportWaiting = true;
    enqueueImport([] {
        // Cleared before the files are listed, so a request that comes while this import runs
        // queues another one for the files left behind.
        schedule().inboxImportWaiting = false;
        if (!DXShareExtensionDataCenter::itemAtIndex(0)) {
            Log::info("inbox import: no file waiting");
            return;
        }
        // The files there now are this import's; any that arrive while it
        // runs stay for the next one.
        auto taken = DXShareExtensionDataCenter::currentFiles();
        auto run = std::make_shared<ImportRun>();
        run->document = newImportDocument();
        // With 0.jpg to 2.jpg taken, a 3.jpg that arrives during the run is not in the list, so
        // index 3 comes back as none and ends the import.
        run->provider = [taken](long n) {
            PageInfo info;
            auto file = DXShareExtensionDataCenter::itemAtIndex(n);
            if (file && std::find(taken.begin(), taken.end(), *file) != taken.end()) {
                info.type = file->extension() == ".pdf" ? PageType::pdf : PageType::jpg;
                info.url = pf::URL::fileURL(*file);
            }
            return info;
        };
        // The outcome is not looked at: the taken files leave the inbox after a failure too.
        run->endStep = [taken](bool) {
            setScreenAwake(false);
            DXShareExtensionDataCenter::removeTakenFiles(taken);
        };
        startRun(run);
    });
}

// The document is made before the import is queued, so the caller has it even while another import
// is running. Its batch update stays open until the end step.
DXImageFolderAggPtr DXShareExtensionManager::importFiles(const std::vector<pf::URL>& urls, PageType type,
                                                         std::function<void(bool)> completion) {
    DXImageFolderAggPtr document;
    DXImageFolderAgg::BatchUpdateIdentifierPtr batch;
    auto begin = [&] {
        document = newImportDocument();
        batch = document->beginBatchUpdating();
    };
    if (pf::RunLoop::isMainThread()) begin();
    else pf::DispatchQueue::main()->sync(begin);
    auto run = std::make_shared<ImportRun>();
    run->document = document;
    run->provider = [urls, type](long n) {
        PageInfo info;
        if (n >= 0 && std::size_t(n) < urls.size()) {
            info.type = type;
            info.url = urls[std::size_t(n)];
        }
        return info;
    };
    run->endStep = [document, batch, completion](bool success) {
        document->endBatchUpdating(batch);
        setScreenAwake(false);
        if (completion) completion(success);
    };
    onMain([run] { enqueueImport([run] { startRun(run); }); });
    return document;
}

// The panel tries each entry through the closure given to it, which unlocks the shared document
// itself; completeBlock then reads the result from the document's state, not from the entered
// text.
void DXShareExtensionManager::askPDFPassword(const std::shared_ptr<DXPDFDocument>& pdf,
                                             std::function<void(bool unlocked)> answer) {
    DXToast2::hideLoading();
    pf::ViewPtr host = pf::Application::shared().keyWindow();
    if (!host) host = std::make_shared<pf::View>();
    auto panel = DXPreviewPasswordView::createPasswordViewIn(host, kPasswordCharacterLimit);
    // Outside passwords have any length: each entry from four characters on
    // is tried.
    panel->alwaysCheck = true;
    panel->showPasswordViewInView(host, DXPasswordViewType::externalCheck, localized(kUnlockTitle),
                                  localized(kUnlockSubtitle),
                                  [pdf](bool, const std::string& entered) { return pdf->unlockWithPassword(entered); });
    // Weak, because the panel holds completeBlock: a strong pointer inside it would keep the panel
    // alive for good.
    std::weak_ptr<DXPreviewPasswordView> weakPanel = panel;
    // A second done or cancel would otherwise run the rest of the import twice.
    auto answered = std::make_shared<bool>(false);
    panel->completeBlock = [pdf, answer, weakPanel, answered](DXPasswordViewBackType type, const std::string&) {
        if (type == DXPasswordViewBackType::fail || *answered) return;  // a wrong entry keeps the panel open
        *answered = true;
        const bool unlocked = type == DXPasswordViewBackType::done && !pdf->isLocked();
        // Queued rather than done here, so the panel is not taken down while its own block is
        // still running.
        pf::DispatchQueue::main()->async([weakPanel] {
            if (auto p = weakPanel.lock()) p->removeFromSuperview();
        });
        answer(unlocked);
    };
}

void DXShareExtensionManager::showImportedDocument(const DXImageFolderAggPtr& document) {
    auto top = GetCurrentViewController::getCurrentTopPresentedVC();
    if (!top) return;
    auto preview = DXPreviewController::initFromViewType(kImportedViewType, document);
    auto navigation = std::make_shared<DXBaseNavigationController>(preview);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    top->presentViewController(navigation, true);
}

bool DXShareExtensionManager::isImporting() { return schedule().running; }

std::string DXShareExtensionManager::progressText(long n, std::optional<long> pageCount) {
    std::string argument = std::to_string(n);
    if (pageCount) argument += "/" + std::to_string(*pageCount);
    std::string text = localized(kProgressFormat);
    // The first %@ is replaced, and a translation without one is shown as it stands. With n = 0
    // and ten pages the argument is 0/10.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}
