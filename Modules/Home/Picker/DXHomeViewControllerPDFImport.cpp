// The home screen's steps of PDF page picking: open the PDF file the tool
// picked, unlock it, list its pages in the PDF page picker, and stack the
// chosen pages into one long JPEG that is shared.

#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Tools/DXFileTempPath.h"

#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/Support/DXModelSupport.h"
#include "Modules/Export/LongImage/DXImageConverter.h"
#include "Modules/Scan/Import/DXShareExtensionManager.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <exception>
#include <filesystem>

using homesupport::localized;
namespace fs = std::filesystem;

namespace {

// Passed to the picker as its limits; onPDFPagesPicked doesn't check the maximum again.
constexpr long kMaximumPages = 10;
constexpr long kMinimumPages = 1;
constexpr const char* kDoneTitle = "Merge";
constexpr const char* kPageTitle = "Select Pages";
constexpr const char* kSuccessText = "Success!";
constexpr const char* kFallbackName = "Foliowright";

}  // namespace

// Starts the chain: open the first file, list its pages, show the picker. Further URLs are
// ignored, and a file that can't be opened is only logged. `home` is held weakly, so the work in
// between doesn't keep the screen alive.
void DXHomeViewController::importPDFDocument(const std::vector<pf::URL>& urls, std::weak_ptr<DXHomeViewController> home) {
    if (!home.lock() || urls.empty()) return;
    const fs::path file = urls.front().filePath();
    auto document = DXPDFDocument::open(file);
    if (!document) {
        Log::warning("PDF to long image: %@ cannot be opened as a PDF", file.filename().string());
        return;
    }
    std::string name = file.stem().string();
    // The name later becomes part of the output path in convertPDFPagesToLongImage, so one that
    // isn't a plain path component is replaced here.
    if (!dxmodel::isSafePathComponent(name)) name = kFallbackName;
    loadPDFPages(document, name, [home](std::vector<DXPDFPageImagePtr> pages) {
        if (auto s = home.lock()) s->showPDFPagePicker(std::move(pages));
    });
}

void DXHomeViewController::loadPDFPages(std::shared_ptr<DXPDFDocument> document, const std::string& name,
                                        std::function<void(std::vector<DXPDFPageImagePtr>)> completion) {
    // Builds the list once the document's state is settled; off the main thread.
    auto build = [document, name, completion] {
        std::vector<DXPDFPageImagePtr> pages;
        try {
            // A document that is still locked counts as having no pages, so the completion gets an
            // empty list and the picker still opens.
            const int count = document->isLocked() ? 0 : document->pageCount();
            // One cache serves all pages of this import, keyed by page number. It must not be
            // shared between documents, whose page numbers would collide.
            auto cache = std::make_shared<DXPDFPageImageCache>(DXPDFPageImage::kCacheCountLimit);
            for (int number = 1; number <= count; ++number)
                pages.push_back(std::make_shared<DXPDFPageImage>(document, name, cache, number));
        } catch (const std::exception& e) {
            Log::error("PDF pages not listed: %@", std::string(e.what()));
            // Drops a partly built list, so the completion gets either all pages or none.
            pages.clear();
        }
        // Both the toast and the completion, which pushes a view controller, belong on the main
        // thread, while the list was built on a global queue.
        pf::DispatchQueue::main()->async([completion, pages] {
            DXToast2::hideLoading();
            if (completion) completion(pages);
        });
    };
    auto start = [document, build] {
        DXToast2::showLoading("");
        // The empty password was tried on opening; a file still locked asks.
        if (!document->isLocked()) {
            pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async(build);
            return;
        }
        // The list is built whatever the answer; after a refusal the document is still locked and
        // `build` yields no pages.
        askPDFPassword(document, [build](bool unlocked) {
            if (!unlocked) Log::info("PDF to long image: the password was not given; no pages are listed");
            DXToast2::showLoading("");
            pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async(build);
        });
    };
    // `start` shows a toast and may ask for a password, so a call from another thread is moved to
    // the main one.
    if (pf::RunLoop::isMainThread()) start();
    else pf::DispatchQueue::main()->async(start);
}

void DXHomeViewController::askPDFPassword(const std::shared_ptr<DXPDFDocument>& document,
                                          std::function<void(bool unlocked)> completion) {
    DXShareExtensionManager::askPDFPassword(document, std::move(completion));
}

// Shows the picker and binds its two events to this screen. The config and pages are set before
// the push, ready for when the view loads.
void DXHomeViewController::showPDFPagePicker(std::vector<DXPDFPageImagePtr> pages) {
    auto picker = std::make_shared<DXPDFPagePickerViewController>();
    picker->config.maximum = kMaximumPages;
    picker->config.minimum = kMinimumPages;
    picker->config.doneTitle = kDoneTitle;
    picker->config.pageTitle = kPageTitle;
    picker->setPages(std::move(pages));
    auto self = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    // The picker owns `nextEvent`, which owns the block; a strong pointer in the block would close
    // that circle and the picker would never be freed.
    std::weak_ptr<DXPDFPagePickerViewController> weakPicker = picker;
    picker->nextEvent->bindBlock(self, [weakPicker](DXHomeViewController& home) {
        if (auto p = weakPicker.lock()) home.onPDFPagesPicked(p->pages);
        return EventVoid{};
    });
    picker->backEvent->bindBlock(self, [](DXHomeViewController& home) {
        if (auto* nav = home.navigationController()) nav->popViewControllerAnimated(true);
        return EventVoid{};
    });
    pdfPagePicker = picker;
    if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

void DXHomeViewController::onPDFPagesPicked(const std::vector<DXPDFPageImagePtr>& pages) {
    // Page order, whatever order they were tapped in.
    std::vector<DXPDFPageImagePtr> picked;
    // `isSelected` on the pages carries the picker's result. Pages tapped as 7, 2, 5 are passed on
    // as 2, 5, 7, and an empty choice starts nothing.
    for (const auto& page : pages)
        if (page && page->isSelected) picked.push_back(page);
    std::sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
    if (!picked.empty()) convertPDFPagesToLongImage(std::move(picked));
}

void DXHomeViewController::convertPDFPagesToLongImage(std::vector<DXPDFPageImagePtr> pages) {
    if (pages.empty()) return;
    DXFileTempPath::createIfNeeded();
    // Named after the PDF, so "report.pdf" gives "report.jpeg" in the temp folder, and a later run
    // for a file of the same name uses the same path.
    const std::string output = DXFileTempPath::path() + "/" + pages.front()->filename + ".jpeg";
    DXToast2::showLoading("");
    // Each call draws its page anew, so the two passes get the same image;
    // the drawing runs on the page queue, which the program waits for at
    // exit, and never on the main thread.
    auto source = [pages](std::int64_t i) -> pf::ImagePtr {
        if (i < 0 || std::size_t(i) >= pages.size()) return nullptr;
        auto page = pages[std::size_t(i)];
        // The image slot and the semaphore are shared with the queued operation, which fills the
        // first and signals the second.
        auto drawn = std::make_shared<pf::ImagePtr>();
        auto done = std::make_shared<pf::Semaphore>();
        DXPDFPageImage::renderQueue().addOperation([page, drawn, done] {
            try {
                *drawn = DXPDFPageImage::renderImage(*page->pdfDocument, page->index);
            } catch (const std::exception& e) {
                Log::error("PDF page %@ not drawn: %@", page->index, std::string(e.what()));
            }
            // Stands after the catch so that a failed drawing also wakes the waiting thread; the
            // slot is then still null and the source returns no image.
            done->signal();
        });
        // Blocks the calling thread until the page is drawn. The source must not run on
        // renderQueue itself: with two operations waiting there, none would be left to draw.
        done->wait();
        return *drawn;
    };
    std::weak_ptr<DXHomeViewController> weak = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    DXImageConverter::convertToLongImage(output, source, [weak, output](bool ok) {
        DXToast2::hideLoading();
        if (!ok) {
            Log::warning("PDF to long image: %@ was not written", fs::path(output).filename().string());
            return;
        }
        auto s = weak.lock();
        if (!s) return;
        // The share sheet is presented from the picker while it still exists, otherwise from the
        // home screen.
        pf::ViewControllerPtr from = s->pdfPagePicker.lock();
        if (!from) from = s;
        s->shareFile(output, [weak](int result) {
            // Only a result of 1 shows the success toast and pops the picker; with any other the
            // picker stays, its pages still selected.
            if (result != 1) return;
            DXToast2::success(localized(kSuccessText));
            if (auto home = weak.lock())
                if (auto* nav = home->navigationController()) nav->popViewControllerAnimated(true);
        }, from);
    });
}
