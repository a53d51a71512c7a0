// The home tools that work on library pages: pages of a document to one long
// image, merging documents and extracting pages into a new document. Each
// runs a document picker in its own modal stack, pushes a page picker over
// the choice and then finishes with the long image or the copy.

#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Tools/DXFileTempPath.h"

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Modules/Export/LongImage/DXImageConverter.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>

using namespace homesupport;

namespace {

constexpr const char* kSomeErrors = "some errors happened";
constexpr const char* kSelectPages = "Select Pages";
constexpr const char* kLongImageName = "Quirebloom";
constexpr long kConvertedViewType = 4;  // the preview of an imported or converted document

// What one copy keeps until it ends.
struct PageCopy {
    DXImageFolderAggPtr document;
    // Weak, so the copy does not keep the picker alive and goes on without progress display if the
    // picker is gone.
    std::weak_ptr<DXFolderImagePickerViewController> picker;
    DXFolderImagePickerViewController::SelectedPages selection;
    // Returned by beginBatchUpdating and handed back to endBatchUpdating.
    DXImageFolderAgg::BatchUpdateIdentifierPtr batch;
    // Counted before the worker starts and not changed afterwards.
    long total = 0;
    long finished = 0;  // pages handed to the new document; main thread only
    long copied = 0;    // of those, pages stored; main thread only
    bool idleTimerWasDisabled = false;
};

// Gives null once the picker is gone or has left its navigation stack. Callers must check, and
// look it up afresh for each update because that can change during a copy.
pf::ViewController* loadingHost(const std::weak_ptr<DXFolderImagePickerViewController>& picker) {
    auto p = picker.lock();
    return p ? p->navigationController() : nullptr;
}

}  // namespace

// "Invoice" gives "Invoice-Quirebloom.jpg", and an unnamed document gives "Quirebloom.jpg".
std::string DXHomeViewController::longImageFileName(const std::string& documentName) {
    return (documentName.empty() ? std::string(kLongImageName) : documentName + "-" + kLongImageName) + ".jpg";
}

// Presents the picker in a later turn of the main queue. A caller on the main thread can therefore
// still set the configuration and bind the events on the returned picker before it appears. The
// queued block owns the navigation controller, and with it the picker, until then.
std::shared_ptr<DXFolderPickerViewController> DXHomeViewController::presentFolderPicker() {
    auto picker = std::make_shared<DXFolderPickerViewController>();
    auto navigation = std::make_shared<DXBaseNavigationController>(picker);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    pf::DispatchQueue::main()->async([weak, navigation] {
        if (auto home = weak.lock()) home->presentViewController(navigation, true);
    });
    return picker;
}

// Starts with up to three pages of the first document selected, and passes 2 and 10 as the limits
// of the page picker.
void DXHomeViewController::onEditToLongImage() {
    openLibraryTool({"To Long Image", 1, 1}, 3, false, 10, 2, "Merge",
                    [](DXHomeViewController& home, const auto& picker) { home.makeLongImage(picker); });
}

// Starts with every page of every chosen document selected.
void DXHomeViewController::onEditMergeDocument() {
    openLibraryTool({"PDF Merge", 0, 2}, 0, true, 0, 2, "Merge",
                    [](DXHomeViewController& home, const auto& picker) { home.mergeOrExtractDone(picker); });
}

// Starts with no page selected, and one page is enough.
void DXHomeViewController::onEditExtractDocument() {
    openLibraryTool({"PDF Extract", 1, 1}, 0, false, 0, 1, "Extract",
                    [](DXHomeViewController& home, const auto& picker) { home.mergeOrExtractDone(picker); });
}

void DXHomeViewController::openLibraryTool(const DXFolderPickerViewController::Config& config, long preselect,
                                           bool selectAll, long maximum, long minimum, const std::string& doneTitle,
                                           PagePickerStep done) {
    auto picker = presentFolderPicker();
    picker->config = config;
    auto me = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    // The picker's events keep these blocks, so a strong reference to the picker inside them would
    // keep it alive through its own events.
    std::weak_ptr<DXFolderPickerViewController> weakPicker = picker;
    picker->backEvent->bindBlock(me, [weakPicker](DXHomeViewController&) {
        if (auto p = weakPicker.lock())
            if (auto* navigation = p->navigationController()) navigation->dismissViewController(true);
        return EventVoid{};
    });
    // The capture by value copies the title and the final step, which are references that end with
    // this call. Only names used in the block are captured; using the picker variable here instead
    // of the weak one would capture it strongly.
    picker->nextEvent->bindBlock(me, [=](DXHomeViewController& home) {
        if (auto p = weakPicker.lock()) home.pushPagePicker(p, preselect, selectAll, maximum, minimum, doneTitle, done);
        return EventVoid{};
    });
}

void DXHomeViewController::pushPagePicker(const std::shared_ptr<DXFolderPickerViewController>& picker, long preselect,
                                          bool selectAll, long maximum, long minimum, const std::string& doneTitle,
                                          PagePickerStep done) {
    if (!picker) return;
    const auto documents = picker->chosenDocuments();
    auto pages = std::make_shared<DXFolderImagePickerViewController>();
    pages->config = {maximum, minimum, doneTitle, kSelectPages};
    std::vector<pf::IndexPath> selected;
    // An index path is a document's position and a page's position in it. Documents of 2 and 3
    // pages give (0,0), (0,1), (1,0), (1,1), (1,2).
    if (selectAll) {
        for (long s = 0; s < long(documents.size()); ++s)
            for (long i = 0; i < long(documents[s]->pageCount()); ++i) selected.push_back({s, i});
    } else if (!documents.empty()) {
        // Limited to the pages there are: asking for 3 from a document of 2 selects 2.
        const long n = std::min(preselect, long(documents.front()->pageCount()));
        for (long i = 0; i < n; ++i) selected.push_back({0, i});
    }
    // The documents and selection are set before the push, so the picker has them when it comes on
    // screen.
    pages->setFolders(documents, selected);

    auto me = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    std::weak_ptr<DXFolderImagePickerViewController> weakPages = pages;
    pages->nextEvent->bindBlock(me, [weakPages, done](DXHomeViewController& home) {
        if (auto p = weakPages.lock(); p && done) done(home, p);
        return EventVoid{};
    });
    pages->backEvent->bindBlock(me, [weakPages](DXHomeViewController&) {
        if (auto p = weakPages.lock())
            if (auto* navigation = p->navigationController()) navigation->popViewControllerAnimated(true);
        return EventVoid{};
    });
    if (auto* navigation = picker->navigationController()) navigation->pushViewController(pages, true);
}

// Collects the file paths of the selected pages, has the converter write them into one image in
// the temporary folder and then offers that file for sharing. A missing picker is treated like an
// empty selection.
void DXHomeViewController::makeLongImage(const std::shared_ptr<DXFolderImagePickerViewController>& picker) {
    const auto selection = picker ? picker->selectedPages() : DXFolderImagePickerViewController::SelectedPages{};
    if (selection.empty()) {
        dxt_infoFailure(*this, localized(kSomeErrors));
        return;
    }
    auto paths = std::make_shared<std::vector<std::string>>();
    // A page without a composed image keeps its place as an empty path, so the converter's index
    // still matches the order of selection. The documents are not needed after this loop.
    for (const auto& [document, indices] : selection)
        for (long i : indices) paths->push_back(document->composedImagePath(i).value_or(""));
    DXFileTempPath::createIfNeeded();
    // With pages from several documents, the first selected page's document names the file.
    const std::string output = DXFileTempPath::path() + "/" + longImageFileName(selection.front().first->name());
    DXToast2::showLoading("", pf::Color::clear());
    std::weak_ptr<pf::ViewController> weakHome = weak_from_this();
    std::weak_ptr<DXFolderImagePickerViewController> weakPicker = picker;
    // Pages are read from their files as the converter asks, never held as a list.
    auto source = [paths](std::int64_t i) -> pf::ImagePtr {
        if (i < 0 || i >= std::int64_t(paths->size()) || (*paths)[std::size_t(i)].empty()) return nullptr;
        try {
            return pf::Image::fromFile((*paths)[std::size_t(i)]);
        } catch (const std::exception& e) {
            Log::warning("long image: %@", std::string(e.what()));
            return nullptr;
        }
    };
    DXImageConverter::convertToLongImage(output, source, [weakHome, weakPicker, output](bool ok) {
        // Comes before every return below, so the loading sign goes away even after a failure or
        // when the controllers no longer exist.
        DXToast2::hideLoading();
        auto home = locked<DXHomeViewController>(weakHome);
        if (!ok) {
            Log::warning("long image: %@ could not be written", output);
            DXToast2::failure(localized(kSomeErrors));
            return;
        }
        auto picker = weakPicker.lock();
        if (!home || !picker) return;
        home->shareFile(output, [weakHome](int result) {
            auto home = locked<DXHomeViewController>(weakHome);
            // Result 1 closes the tool's modal stack and 2 shows the failure; with other results
            // the picker stays open.
            if (result == 1) {
                if (auto* navigation = home ? home->navigationController() : nullptr) navigation->dismissViewController(true);
            } else if (result == 2) {
                DXToast2::failure(localized(kSomeErrors));
            }
        }, picker);
    });
}

void DXHomeViewController::mergeOrExtractDone(const std::shared_ptr<DXFolderImagePickerViewController>& picker) {
    std::weak_ptr<DXFolderImagePickerViewController> weakPicker = picker;
    copyPagesIntoNewDocument(picker, [weakPicker](DXImageFolderAggPtr document) {
        if (!document) {
            DXToast2::failure(localized(kSomeErrors));
            return;
        }
        auto p = weakPicker.lock();
        // Replaces the whole stack, so both pickers are gone and going back from the preview does
        // not lead to them.
        if (auto* navigation = p ? p->navigationController() : nullptr)
            navigation->setViewControllers({DXPreviewController::initFromViewType(kConvertedViewType, document)}, true);
    });
}

// Copies the selected pages, in order, into a new document and calls the completion with it, or
// with null if nothing was copied. A worker reads the pages, while counting, progress and the
// final step run on the main thread.
void DXHomeViewController::copyPagesIntoNewDocument(const std::shared_ptr<DXFolderImagePickerViewController>& picker,
                                                    std::function<void(DXImageFolderAggPtr)> completion) {
    auto copy = std::make_shared<PageCopy>();
    copy->picker = picker;
    if (picker) copy->selection = picker->selectedPages();
    for (const auto& entry : copy->selection) copy->total += long(entry.second.size());
    // Returns before a document is created, so an empty selection leaves nothing to clean up.
    if (copy->total == 0) {
        if (completion) completion(nullptr);
        return;
    }
    // A document of its own rather than the library's temporary one, so a
    // scan left unfinished is never displaced (and deleted) by a merge.
    copy->document = DXImageFolderAgg::createWithIsDraft(false, "");
    if (auto* host = loadingHost(copy->picker)) dxt_showLoading(*host, "", pf::Color::clear());
    auto& app = pf::Application::shared();
    // The earlier setting is remembered, so the end of the copy does not switch the idle timer
    // back on for someone else who had disabled it.
    copy->idleTimerWasDisabled = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    copy->batch = copy->document->beginBatchUpdating();

    // Ends the copy on the main thread, where the counters are written. The batch is closed before
    // the document is deleted or saved. One stored page is enough to keep it: of 3 pages with 1
    // unreadable, the other 2 are saved.
    auto finish = [copy, completion] {
        pf::Application::shared().setIdleTimerDisabled(copy->idleTimerWasDisabled);
        if (auto* host = loadingHost(copy->picker)) dxt_hideLoading(*host);
        copy->document->endBatchUpdating(copy->batch);
        if (copy->copied == 0) {
            // Nothing could be read: the working document goes, and the
            // caller shows the failure.
            Log::warning("copy of pages: no page could be read; %@ is deleted", copy->document->name());
            DXImageFolderArrayAgg::shared().deleteWithModel(copy->document);
            if (completion) completion(nullptr);
            return;
        }
        DXImageFolderArrayAgg::shared().saveTempFolderWithModel(copy->document);
        if (completion) completion(copy->document);
    };
    // Has to run off the main thread: the worker blocks on the semaphore, and the completion that
    // releases it needs the main thread to be free.
    DXImageFolderGlobalQueue::run([copy, finish] {
        // One page at a time: the next page is read only after the previous
        // one reached the new document and its completion ran on main.
        auto permit = std::make_shared<pf::Semaphore>(1);
        for (const auto& [source, indices] : copy->selection) {
            for (long index : indices) {
                // The first wait passes at once because the count starts at 1; each later one
                // waits for the page before it.
                permit->wait();
                pf::ImagePtr image;
                try {
                    image = source->composeImageWithIndex(index, false);
                } catch (const std::exception& e) {
                    Log::warning("copy of pages: %@", std::string(e.what()));
                }
                if (!image) {
                    Log::warning("copy of pages: page %@ of %@ cannot be read", std::to_string(index + 1), source->name());
                    // No completion will follow for this page, so the permit is given back here;
                    // otherwise the next wait would never end.
                    permit->signal();
                    continue;
                }
                DXImageFolderAgg::addImportedImage(image, copy->document, [copy, permit](bool ok) {
                    ++copy->finished;
                    if (ok) ++copy->copied;
                    if (auto* host = loadingHost(copy->picker))
                        dxt_showLoading(*host, std::to_string(copy->finished) + " / " + std::to_string(copy->total),
                                        pf::Color::clear());
                    // Released last and for failed pages too, so the counters are up to date
                    // before the worker moves on.
                    permit->signal();
                });
            }
        }
        // Waits for the last page's completion, so the final step cannot see its count too early.
        permit->wait();
        pf::DispatchQueue::main()->async(finish);
    });
}
