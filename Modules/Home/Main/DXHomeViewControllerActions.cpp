// What the user does from the home screen: the add button and the import
// menu, selection mode and its bar, delete, share, move, new folder, search,
// the settings menu and the Documents / Tools parts.

#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Home/Main/DXHomeShareFlow.h"

#include "Modules/Home/Main/DXHomeViewControllerSupport.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Model/DXImageFolderAlert.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Search/DXHomeSearchViewController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemSheets.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

using homesupport::formatted;
using homesupport::localized;
using homesupport::locked;
using homesupport::FilePickerDelegate;

// The content types the system picker lets the user choose. handlePickedFiles checks the result
// again by file name, so a type added here also needs its suffix in the list there; otherwise the
// pick is logged as a cancel and nothing is imported.
const std::vector<std::string>& pickerTypes() {
    static const std::vector<std::string> types{"com.adobe.pdf", "public.png", "public.jpeg", "org.webmproject.webp",
                                                "com.microsoft.powerpoint.ppt",
                                                "org.openxmlformats.presentationml.presentation",
                                                "com.microsoft.word.doc",
                                                "org.openxmlformats.wordprocessingml.document"};
    return types;
}

// The unsigned char parameter matters: std::tolower has undefined behaviour for negative values,
// and the bytes of a non-ASCII file name are negative where plain char is signed.
std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The length test must come first, because s.size() - suffix.size() is unsigned and would wrap for
// a short name. For "a.pdf" and ".pdf" the comparison starts at 5 - 4 = 1 and matches. The match
// is case-sensitive, so callers lowercase the name beforehand.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}


}  // namespace

// Documents take precedence over folders: a folder is mentioned only when no document would go
// with it. With (3, 1) the question is "delete_documents_format" with 3, with (0, 1) it is
// "delete_folder_format" with 1, and with (0, 2) it is "delete_folder_formats" with 2. The two
// folder keys differ only in their last letter.
std::pair<std::string, long> DXHomeViewController::deleteQuestion(long documents, long folders) {
    if (documents >= 2) return {"delete_documents_format", documents};
    if (documents == 1) return {"delete_document_format", documents};
    if (folders <= 1) return {"delete_folder_format", folders};
    return {"delete_folder_formats", folders};
}

// ---- Selection mode --------------------------------------------------------------

void DXHomeViewController::onRightViewActionWithSender() {
    // The right bar's own state drives this: actionType says which control was pressed, and for
    // both select cases isSelected() already holds the new mode, which setSelecting then applies
    // to the rest of the screen.
    switch (rightButtonsView->actionType) {
        case DXHomeRightBarView::ActionType::none:
            return;
        case DXHomeRightBarView::ActionType::challenge:
            onChallengeClicked();
            return;
        case DXHomeRightBarView::ActionType::select:
        case DXHomeRightBarView::ActionType::unSelect:
            DXStatisticTool::trackEvent("dx_3_1_doc_main_show");
            setSelecting(rightButtonsView->isSelected());
            updateTitleButtons();
            return;
    }
}

void DXHomeViewController::onChallengeClicked() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<DXChallengeViewController>(), true);
}

// Builds the selection bar once, on the first change of selection mode; later calls return at the
// guard. The bar starts hidden and one full bar height below its resting place, so that the first
// setSelecting(true) has somewhere to slide it in from.
void DXHomeViewController::makeBottomBarIfNeeded() {
    if (bottomBarView) return;
    bottomBarView = std::make_shared<pf::View>();
    bottomBarView->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    bottomBarView->setBorderWidth(0.5);
    bottomBarView->setBorderColor(pf::Color::namedOr("fill_neutrals_0_10", pf::Color::white(0.85)));
    bottomBarView->setCornerRadius(16);
    bottomBarView->setClipsToBounds(true);
    bottomBarView->setAccessibilityIdentifier("home.selectionBar");
    bottomBarView->setHidden(true);
    // The button handlers hold the screen weakly. The screen owns the bar and the bar its buttons,
    // so a strong pointer here would close a cycle and the screen would never be freed.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The outer lambda captures by reference because it runs only inside this method. The handler
    // it installs outlives the method, so that one copies the weak pointer and the member function
    // pointer.
    auto make = [&](const char* key, const char* image, int tag, const char* identifier, void (DXHomeViewController::*action)()) {
        auto b = std::make_shared<pf::Button>(pf::ButtonType::Custom);
        b->setImage(pf::Image::named(image));
        b->setTitle(localized(key));
        b->setTitleColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
        b->setTitleColor(pf::Color::gray(), pf::ControlStateDisabled);
        b->setTag(tag);
        b->setAccessibilityIdentifier(identifier);
        b->addTarget([weak, action](pf::Control&, pf::ControlEvents) {
            if (auto s = locked<DXHomeViewController>(weak)) ((*s).*action)();
        }, pf::ControlEventTouchUpInside);
        bottomBarView->addSubview(b);
        return b;
    };
    deleteButton = make("Delete", "home_delete", 1, "home.delete", &DXHomeViewController::clickDeleteButton);
    shareButton = make("Share", "home_share", 2, "home.share", &DXHomeViewController::clickShareButton);
    moveButton = make("Move", "home_move", 3, "home.move", &DXHomeViewController::clickMoveButton);
    view()->addSubview(bottomBarView);
    // The margin is how far the bar is pushed down from its resting place: the full height puts it
    // just below the screen, 0 shows it completely. It has to be set before layoutBottomBar, which
    // reads it.
    bottomBarViewBottomMargin = bottomInset() + kSelectionBarHeight;
    layoutBottomBar();
}

// Places the bar from the view's bounds, the bottom inset and the current margin. With a view 800
// high and an inset of 34, height is 90: margin 90 gives a top edge of 800, out of sight, and
// margin 0 gives 710. The frame is 16 taller than needed, matching the corner radius, so the lower
// corners fall below the edge.
void DXHomeViewController::layoutBottomBar() {
    if (!bottomBarView) return;
    pf::Rect b = view()->bounds();
    double height = bottomInset() + kSelectionBarHeight;
    // Two top corners are rounded; the bottom two sit under the screen's edge.
    bottomBarView->setFrame({0, b.height() - height + bottomBarViewBottomMargin, b.width(), height + 16});
    // The three buttons share the width equally and stay within kSelectionBarHeight, clear of the
    // bottom inset. At a width of 390 they start at 0, 130 and 260.
    double w = b.width() / 3;
    int i = 0;
    // Each button is dereferenced without a check, so all three must exist by the time
    // bottomBarView is set and this method runs; makeBottomBarIfNeeded creates them before its
    // first layout call.
    for (const auto& button : {deleteButton, shareButton, moveButton}) {
        button->setFrame({w * i, 0, w, kSelectionBarHeight});
        ++i;
    }
}

// The single switch for selection mode, used by the right bar and by move, delete and share when
// they finish. Every real change empties the selection, so a caller that still needs the chosen
// items must fetch them with selectedModels() first.
void DXHomeViewController::setSelecting(bool on) {
    // Repeating the current mode does nothing at all: the selection is kept and no reload is
    // requested.
    if (isSelecting == on) return;
    isSelecting = on;
    selectedIndexs.clear();
    updateEmptyState();
    // Writes the mode back to the right bar, because move, share and delete leave selection mode
    // without the user touching that control.
    rightButtonsView->setSelected(on);
    makeBottomBarIfNeeded();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // Only entering needs this setup. The bar must be visible before it slides in, and since
    // nothing is selected yet the title shows 0 and the buttons start disabled. On leaving, the
    // bar is not hidden again; it just slides below the edge.
    if (on) {
        bottomBarView->setHidden(false);
        titleSelectLabel->setText(formatted("%d Selected", "0"));
        setSelectionButtonsEnabled(false);
    }
    double target = on ? 0 : bottomInset() + kSelectionBarHeight;
    // The animation changes the stored margin and lays the bar out again, instead of moving the
    // frame directly, so that a later layoutBottomBar call, for example after a size change, puts
    // the bar in the same place.
    pf::View::animate(kSelectionBarSlide, [weak, target] {
        auto s = locked<DXHomeViewController>(weak);
        if (!s) return;
        s->bottomBarViewBottomMargin = target;
        s->layoutBottomBar();
    });
    view()->bringSubviewToFront(bottomBarView.get());
    // The reload comes last, so the cells are rebuilt with isSelecting and the emptied selection
    // already in place.
    reloadList();
}

// ---- Adding pages ----------------------------------------------------------------

void DXHomeViewController::clickAddButton(bool fromEmptyBackground) {
    // Adding is blocked during selection mode, so the import menu cannot open on top of a
    // selection in progress.
    if (isSelecting) return;
    DXStatisticTool::trackEvent("dx_1_1_add_start", pf::Dictionary{{"from", fromEmptyBackground ? "empty" : "add"}});
    dxt_hideLoading(*this);
    importMenu = DXHomeImportMenuView::loadFromNib();
    auto me = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    importMenu->clickEvent().bindBlock(me, [](DXHomeViewController& home, DXHomeImportMenuView::ActionType action) {
        home.handleImportMenuAction(action);
        return EventVoid{};
    });
    importMenu->closeEvent().addAfter(me, [](DXHomeViewController& home) { home.handleImportMenuClose(); });
    // The menu goes into the key window when there is one, so it can cover more than this view;
    // the screen's own view is the fallback.
    pf::ViewPtr container = Router::keyWindow();
    if (!container) container = view();
    // The menu is anchored to the add button in use: when the regular one is hidden, the empty
    // screen's button takes its place.
    const pf::View& anchor = addButton->isHidden() ? *emptyAddButton : *addButton;
    importMenu->show(container, anchor);
}

// Withdraws the select control before opening the chosen source; handleImportMenuClose is what
// offers it again. Camera and photos open the same scan screen and differ only in the flag passed
// on.
void DXHomeViewController::handleImportMenuAction(DXHomeImportMenuView::ActionType action) {
    offerSelectControl(false);
    switch (action) {
        case DXHomeImportMenuView::ActionType::camera: openScanCamera(false); break;
        case DXHomeImportMenuView::ActionType::photos: openScanCamera(true); break;
        case DXHomeImportMenuView::ActionType::files: presentFileImportPicker(); break;
    }
}

// The select control returns only if the grid has something to select.
void DXHomeViewController::handleImportMenuClose() { offerSelectControl(!cellModels.empty()); }

// The flag is true for the photos entry, asking the scan screen to start an import once it has
// appeared. If the services supply no camera screen, nothing is presented and no start event is
// logged.
void DXHomeViewController::openScanCamera(bool importOnceAfterAppeared) {
    auto& services = AppMainServices::shared();
    auto camera = services.makeScanCamera(importOnceAfterAppeared, nullptr);
    if (!camera) return;
    auto navigation = std::make_shared<DXBaseNavigationController>(camera);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
    DXStatisticTool::trackEvent("dx_1_1_scan_start", pf::Dictionary{{"from", fromType}});
}

void DXHomeViewController::presentFileImportPicker() {
    DXStatisticTool::trackEvent("dx_1_2_import_file_start");
    // There is one shared picker delegate, so its origin and block are overwritten each time. Both
    // must be set before the picker is presented, or a pick would be answered by the block of an
    // earlier use.
    auto& delegate = FilePickerDelegate::shared();
    delegate->from = weak_from_this();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The result is handed on through the main queue, so handlePickedFiles runs there in a later
    // turn and not inside the picker's callback. If the screen has gone by then, the pick is
    // dropped.
    delegate->block = [weak](std::optional<std::vector<pf::URL>> urls) {
        pf::DispatchQueue::main()->async([weak, urls] {
            if (auto s = locked<DXHomeViewController>(weak)) s->handlePickedFiles(urls);
        });
    };
    auto picker = std::make_shared<pf::DocumentPickerViewController>(pickerTypes(), pf::DocumentPickerMode::Import);
    picker->delegate = delegate;
    picker->setModalPresentationStyle(pf::ModalPresentationStyle::FormSheet);
    presentViewController(picker, true);
}

// Accepts exactly one file with a supported suffix. No result, an empty list, several files or an
// unknown suffix all end at the cancel event, without a message to the user. Office files take a
// detour through PDF conversion; the others are imported directly.
void DXHomeViewController::handlePickedFiles(const std::optional<std::vector<pf::URL>>& urls) {
    static const char* supported[] = {".pdf", ".png", ".jpg", ".jpeg", ".webp", ".ppt", ".pptx", ".doc", ".docx"};
    static const char* office[] = {".ppt", ".pptx", ".doc", ".docx"};
    if (urls && urls->size() == 1) {
        // Lowercasing makes the suffix test ignore case: "Scan.PDF" becomes "scan.pdf" and is
        // accepted.
        std::string name = lowercase(urls->front().lastPathComponent());
        bool ok = std::any_of(std::begin(supported), std::end(supported), [&](const char* s) { return endsWith(name, s); });
        if (ok) {
            DXStatisticTool::trackEvent("dx_1_2_import_file_select");
            // Office files are converted first and imported as PDF. "Plan.DOCX" matches ".docx"
            // here, and the import then receives the path of the converted PDF, not the picked
            // file.
            if (std::any_of(std::begin(office), std::end(office), [&](const char* s) { return endsWith(name, s); })) {
                DXToast2::showLoading();
                std::weak_ptr<pf::ViewController> weak = weak_from_this();
                DXFileConverter::convertToPDF(urls->front(), [weak](std::optional<std::string> path) {
                    // The loading toast is removed before the screen is checked, so it disappears
                    // even when the screen closed during the conversion.
                    DXToast2::hideLoading();
                    auto s = locked<DXHomeViewController>(weak);
                    if (!s) return;
                    // A failed conversion is passed on as an empty list, so that it ends in the
                    // same failure event and message as any import without files.
                    if (!path) s->importPickedFiles({}, DXShareExtensionManager::PageType::pdf);
                    else s->importPickedFiles({pf::URL::fileURL(*path)}, DXShareExtensionManager::PageType::pdf);
                });
                return;
            }
            // PageType::jpg covers every image suffix in the list, including .png and .webp; only
            // .pdf gets the pdf type.
            importPickedFiles(*urls, endsWith(name, ".pdf") ? DXShareExtensionManager::PageType::pdf
                                                            : DXShareExtensionManager::PageType::jpg);
            return;
        }
    }
    DXStatisticTool::trackEvent("dx_1_2_import_file_cancel");
}

void DXHomeViewController::importPickedFiles(const std::vector<pf::URL>& urls, DXShareExtensionManager::PageType type) {
    // An empty list means there is nothing to import, and this is the branch that shows the
    // failure message. A failure reported later by importFiles is only logged here.
    if (urls.empty()) {
        DXStatisticTool::trackEvent("dx_1_2_import_file_fail");
        DXToast2::failure(localized("Import failed, file do not exists or support"));
        return;
    }
    // The completion needs the document that importFiles returns, which does not exist yet when
    // the lambda is created. The shared holder bridges the two: the result is stored in it and the
    // completion reads it from there.
    auto holder = std::make_shared<DXImageFolderAggPtr>();
    *holder = DXShareExtensionManager::importFiles(urls, type, [holder](bool success) {
        if (!success) {
            DXStatisticTool::trackEvent("dx_1_2_import_file_fail");
            return;
        }
        // If the completion runs before importFiles has returned, the holder is still empty and
        // the page count is logged as 0.
        long pages = *holder ? long((*holder)->pageCount()) : 0;
        DXStatisticTool::trackEvent("dx_1_2_import_file_improt", pf::Dictionary{{"total", std::to_string(pages)}});
    });
}

// ---- Folder, search, menu ----------------------------------------------------------

void DXHomeViewController::clickAddFolderButton() {
    DXStatisticTool::trackEvent("dx_3_3_folder_create_start");
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The success event is logged even if the screen has gone by then; only the reload needs the
    // screen. A cancelled or failed alert does neither.
    DXImageFolderAlert::showAlert(shared_from_this(), std::string("home"),
                                  [weak](bool success, const std::string&, bool usedDefault) {
                                      if (!success) return;
                                      DXStatisticTool::trackEvent("dx_3_3_folder_create_succ",
                                                                  pf::Dictionary{{"name", usedDefault ? "default" : "rename"}});
                                      if (auto s = locked<DXHomeViewController>(weak)) s->reloadList();
                                  });
}

void DXHomeViewController::clickSearchButton() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<DXHomeSearchViewController>(), true);
    DXStatisticTool::trackEvent("dx_3_5_seach_start");
}

void DXHomeViewController::clickLeftBar() {
    auto menu = std::make_shared<DXMenuViewController>();
    menu->setModalPresentationStyle(pf::ModalPresentationStyle::PageSheet);
    presentViewController(menu, true);
    DXStatisticTool::trackEvent("dx_6_More_show");
}

// The two parts are switched by hiding or showing the tools container over the documents, so the
// grid keeps its state. The select control comes back only if there are cells.
void DXHomeViewController::onGoToDocumentsPart() {
    toolsContainerView->setHidden(true);
    offerSelectControl(!cellModels.empty());
    bottomDocumentsButton->setSelected(true);
    bottomToolsButton->setSelected(false);
}

void DXHomeViewController::onGoToToolsPart() {
    DXStatisticTool::trackEvent("dx_1_1_tool_show");
    toolsContainerView->setHidden(false);
    // Selection applies to the document grid, so its control is withdrawn while the tools are
    // showing.
    offerSelectControl(false);
    bottomDocumentsButton->setSelected(false);
    bottomToolsButton->setSelected(true);
}

// ---- Move, delete, share -------------------------------------------------------------

std::vector<DXImageFolderItemPtr> DXHomeViewController::selectedModels() const {
    // Turns the selected index paths into library items, in the order they were selected. Paths
    // outside cellModels, possible if the grid shrank since the tap, and cells without a model are
    // skipped, so the result can be shorter than the selection or empty.
    std::vector<DXImageFolderItemPtr> items;
    for (const auto& p : selectedIndexs)
        if (p.item >= 0 && p.item < long(cellModels.size()) && cellModels[p.item]->folderModel)
            items.push_back(cellModels[p.item]->folderModel);
    return items;
}

void DXHomeViewController::clickMoveButton() {
    // The items are collected before setSelecting(false) below clears the selection. The sheet
    // keeps its own list, so leaving selection mode does not affect the move.
    auto items = selectedModels();
    if (items.empty()) return;
    auto sheet = std::make_shared<DXHomeFolderMoveViewController>();
    sheet->delegate = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    sheet->folders = items;
    sheet->setModalPresentationStyle(pf::ModalPresentationStyle::OverFullScreen);
    presentViewController(sheet, true);
    setSelecting(false);
}

void DXHomeViewController::clickDeleteButton() {
    DXStatisticTool::trackEvent("dx_3_2_doc_main_delete");
    // A folder counts as one folder plus the documents inside it. Selecting one loose document and
    // a folder of three gives documents = 4 and folders = 1, so the question is about 4 documents;
    // an empty folder adds only to the folder count.
    long documents = 0, folders = 0;
    for (const auto& item : selectedModels()) {
        if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) {
            documents += long(folder->folders.size());
            ++folders;
        } else {
            ++documents;
        }
    }
    auto [key, count] = deleteQuestion(documents, folders);
    auto alert = pf::AlertController::make(std::nullopt, formatted(key, std::to_string(count)), pf::AlertStyle::Alert);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    alert->addAction({localized("Cancel"), pf::AlertActionStyle::Default, nullptr});
    // Nothing is deleted until this action runs, and Cancel has no handler, so cancelling leaves
    // the selection and its mode as they were.
    alert->addAction({localized("Delete"), pf::AlertActionStyle::Destructive, [weak] {
                          if (auto s = locked<DXHomeViewController>(weak)) s->deleteSelectedItems();
                      }});
    presentViewController(alert, true);
    if (auto tint = pf::Color::named("fill_primary")) alert->view()->setTintColor(*tint);
}

// Asks for one item's PIN and replies at most once: true when the panel reports done, false for
// any other ending except a wrong PIN. The flag is a shared pointer because the handler may be
// copied, and all copies must see the same answer.
void DXHomeViewController::showDeletePin(const std::string& pin, const std::string& name, std::function<void(bool)> reply) {
    auto panel = passwordViewLazy();
    // A wrong PIN gives no answer: the panel stays for another try.
    auto answered = std::make_shared<bool>(false);
    panel->showPasswordViewInView(passwordHost(), DXPasswordViewType::confirm, pin, localized("Enter PIN"),
                                  formatted("Enter PIN to Delete \"%@\"", name),
                                  [reply, answered](DXPasswordViewBackType type, const std::string&) {
                                      if (*answered || type == DXPasswordViewBackType::fail) return;
                                      *answered = true;
                                      reply(type == DXPasswordViewBackType::done);
                                  });
}

void DXHomeViewController::deleteSelectedItems() {
    // The items are taken now, while the selection still exists; selection mode ends only in the
    // completion, after the PIN questions.
    auto items = selectedModels();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // Every delete goes through the library's PIN-checked deletion.
    DXImageFolderArrayAgg::shared().deleteItems(
        items,
        [weak](const std::string& pin, const std::string& name, std::function<void(bool)> reply) {
            // The panel is a view, so the question moves to the main queue. If the screen has
            // gone, the reply is false, so the deletion gets a refusal instead of waiting for an
            // answer that cannot come.
            pf::DispatchQueue::main()->async([weak, pin, name, reply] {
                auto s = locked<DXHomeViewController>(weak);
                if (!s) {
                    reply(false);
                    return;
                }
                s->showDeletePin(pin, name, reply);
            });
        },
        [weak] {
            pf::DispatchQueue::main()->async([weak] {
                auto s = locked<DXHomeViewController>(weak);
                if (!s) return;
                // setSelecting(false) reloads only if selection mode was still on, so the explicit
                // reload covers the case where it had already ended. When both ask, the second
                // request joins the reload already running. The widget and the challenge files are
                // refreshed afterwards, because the library has changed.
                s->setSelecting(false);
                s->reloadList();
                DXWidgetKitManager::refreshWidgetKitData();
                DXChallengeHelper::updateChallengeFiles(true, 0, nullptr);
            });
        });
}

// Flattens the selection into plain documents, replacing each folder by its contents. One document
// goes to the export preview, after its PIN if needed; several go to the format sheet first and
// are unlocked afterwards. One folder holding a single document therefore takes the
// single-document path.
void DXHomeViewController::clickShareButton() {
    std::vector<DXImageFolderAggPtr> documents;
    for (const auto& item : selectedModels()) {
        if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) documents.push_back(doc);
        else if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item))
            documents.insert(documents.end(), folder->folders.begin(), folder->folders.end());
    }
    // Selection mode ends even when nothing can be shared, for example when only empty folders
    // were chosen. The documents were gathered above because this call clears the selection.
    setSelecting(false);
    if (documents.empty()) return;
    shareModels = documents;
    if (documents.size() == 1) {
        auto doc = documents.front();
        auto pin = doc->password().value_or("");
        // The PIN panel appears only for a document that is both locked and has a non-empty PIN;
        // otherwise the preview opens directly. In the panel's handler only done opens the
        // preview, so a wrong PIN or a closed panel opens nothing.
        if (doc->isLocked() && !pin.empty()) {
            std::weak_ptr<pf::ViewController> weak = weak_from_this();
            passwordViewLazy()->showPasswordViewInView(passwordHost(), DXPasswordViewType::confirm, pin,
                                                       localized("Unlock Document"), localized("Enter PIN to unlock"),
                                                       [weak, doc](DXPasswordViewBackType type, const std::string&) {
                                                           auto s = locked<DXHomeViewController>(weak);
                                                           if (s && type == DXPasswordViewBackType::done) s->openExportPreview(doc);
                                                       });
        } else {
            openExportPreview(doc);
        }
        return;
    }
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The format is chosen before any PIN is asked, so closing the sheet without a choice spares
    // the user the PIN questions.
    DXHomeShareFlow::presentFormatSheet(*this, [weak, documents](const std::string& type, const std::string& name) {
        if (auto s = locked<DXHomeViewController>(weak)) s->shareLockedInTurn(documents, type, name);
    });
}

void DXHomeViewController::shareLockedInTurn(std::vector<DXImageFolderAggPtr> documents, const std::string& shareType,
                                             const std::string& formatName) {
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The password panel is a single reused view, which is why the documents are asked about one
    // after another. The handler receives only the documents that may be shared; shareModels is
    // narrowed to them, and with none left no share sheet appears.
    DXHomeShareFlow::unlockInTurn(std::move(documents), passwordViewLazy(), passwordHost(),
                                  [weak, shareType, formatName](std::vector<DXImageFolderAggPtr> unlocked) {
                                      auto s = locked<DXHomeViewController>(weak);
                                      if (!s) return;
                                      s->shareModels = unlocked;
                                      if (!unlocked.empty()) s->showShareSheet(unlocked, shareType, formatName);
                                  });
}

void DXHomeViewController::showShareSheet(const std::vector<DXImageFolderAggPtr>& documents, const std::string& shareType,
                                          const std::string& formatName) {
    DXShareDocumentViewController sheet;
    // This screen is passed twice: first as the controller to show the sheet from, and last as the
    // delegate, whose onShareViewClick and onShareOperationFinishedWithResult this class
    // overrides.
    sheet.showSheet(shared_from_this(), documents, shareType, formatName, "",
                    std::static_pointer_cast<DXHomeViewController>(shared_from_this()));
}
