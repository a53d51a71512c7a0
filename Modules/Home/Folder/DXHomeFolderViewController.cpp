/*
 * Runs the screen for one folder's documents: it shows them in a grid, opens, renames and reorders
 * them, and lets several be picked for delete, share or move. The folder in virtualModel is the
 * source; reloadList turns its documents into cellModels, which the grid callbacks read by row.
 * selectedIndexs holds rows of that same list, so a reload empties it, and actions turn rows into
 * documents before leaving selection mode. Library notifications lead back to reloadList, and PIN
 * questions go through one shared panel. Callbacks hold the controller weakly and give up once it
 * is gone.
 */
#include "Modules/Home/Folder/DXHomeFolderViewController.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXHomeShareFlow.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Main/DXImageFolderRenameAlert.h"
#include "Modules/Home/Search/DXHomeSearchViewController.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>

using homesupport::formatted;
using homesupport::locked;
using homesupport::localized;

namespace {

// Changes that need just the grid rebuilt; the folder's own title is left as it is.
const char* const kReloadNotifications[] = {DXImageFolderAgg::kAddDocumentNotification,
                                            DXImageFolderAgg::kRenameDocumentNotification,
                                            DXImageFolderAgg::kDeleteDocumentNofication};
// Changes after which the title is redrawn as well as the grid.
const char* const kTitleNotifications[] = {DXImageFolderAgg::kUpdateDocumentNotification,
                                           DXImageFolderArrayAgg::kUpdateOrderNotifcation};

// Read from the screen rather than the view, so the add button, the bar's height and its hidden
// offset all use the same inset.
double safeBottom() { return pf::Screen::main().safeAreaInsets().bottom; }

}  // namespace

// The blocks hold weak pointers and would do nothing by now, but their registrations would stay in
// the center.
DXHomeFolderViewController::~DXHomeFolderViewController() {
    for (auto id : observers_) pf::NotificationCenter::defaultCenter().removeObserver(id);
}

// Creates the panel on first use and then keeps it, so all PIN questions on this screen share one.
// With no key window, a plain view stands in as host.
std::shared_ptr<DXPreviewPasswordView> DXHomeFolderViewController::passwordViewLazy() {
    // Made in the key window, where the home screen's panel is reused.
    if (!passwordView) {
        pf::ViewPtr host = Router::keyWindow();
        if (!host) host = std::make_shared<pf::View>();
        passwordView = DXPreviewPasswordView::createPasswordViewIn(host, 4);
    }
    return passwordView;
}

// The panel is shown in the key window when there is one, and otherwise inside this screen's own
// view.
pf::ViewPtr DXHomeFolderViewController::pinHost() {
    if (auto key = Router::keyWindow()) return key;
    return view();
}

void DXHomeFolderViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    // The buttons, recognizer and observers store these closures, and the controller owns the
    // buttons. A strong pointer here would form a cycle and keep the screen alive.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // Wraps a member function as a control handler that does nothing once the controller has gone.
    auto on = [weak](void (DXHomeFolderViewController::*action)()) {
        return [weak, action](pf::Control&, pf::ControlEvents) {
            if (auto s = locked<DXHomeFolderViewController>(weak)) ((*s).*action)();
        };
    };
    auto back = std::make_shared<pf::Button>();
    back->setImage(pf::Image::named("basic_back"));
    back->setFrame({0, 0, 44, 40});
    back->setAccessibilityIdentifier("folder.back");
    back->addTarget(on(&DXHomeFolderViewController::backAction), pf::ControlEventTouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<pf::BarButtonItem>(back);
    rightButton = std::make_shared<pf::Button>();
    rightButton->titleLabel()->setFont(pf::Font::boldSystemFont(16));
    rightButton->setTitle(localized("Select"));
    rightButton->setTitleColor(pf::Color::namedOr("font_secondary"));
    rightButton->setTitleColor(pf::Color::namedOr("font_neutrals_6"), pf::ControlStateDisabled);
    rightButton->sizeToFit();
    rightButton->setAccessibilityIdentifier("folder.select");
    rightButton->addTarget(on(&DXHomeFolderViewController::clickRightBar), pf::ControlEventTouchUpInside);
    navigationItem().rightBarButtonItem = std::make_shared<pf::BarButtonItem>(rightButton);

    documentLabel = std::make_shared<pf::Label>();
    documentLabel->setAccessibilityIdentifier("folder.name");
    documentLabel->setUserInteractionEnabled(true);
    documentLabel->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak](pf::GestureRecognizer&) {
        if (auto s = locked<DXHomeFolderViewController>(weak)) s->renameTitle();
    }));
    root->addSubview(documentLabel);
    titleSelectLabel = std::make_shared<pf::Label>();
    titleSelectLabel->setHidden(true);
    root->addSubview(titleSelectLabel);
    // Has to follow the creation of documentLabel, whose text colour and text it uses.
    updateTitle();

    auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
    collectionView = std::make_shared<pf::CollectionView>();
    collectionView->setCollectionViewLayout(layout);
    collectionView->setBackgroundColor(root->backgroundColor());
    collectionView->registerClass<DXHomeFolderCollectionViewCell>(DXHomeFolderCollectionViewCell::kReuseIdentifier);
    root->addSubview(collectionView);
    // The view has no final bounds yet, so the screen width gives the first cell size. The layout
    // must already be attached, because the size is written to it.
    updateItemSize(pf::Screen::main().bounds().width());
    // One shared object serves as data source, delegate, drag delegate and drop delegate; the
    // casts select the interface for each role.
    auto me = std::static_pointer_cast<DXHomeFolderViewController>(shared_from_this());
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));
    dragInteraction = pf::CollectionViewDragInteraction::attach(collectionView);
    dragInteraction->dragDelegate = std::static_pointer_cast<pf::CollectionViewDragDelegate>(me);
    dragInteraction->dropDelegate = std::static_pointer_cast<pf::CollectionViewDropDelegate>(me);

    // This button and the search button are added after the grid so that they lie above it.
    addButton = std::make_shared<pf::Button>();
    addButton->setImage(pf::Image::named("home_add"));
    addButton->setAccessibilityIdentifier("folder.add");
    addButton->addTarget(on(&DXHomeFolderViewController::clickAddButton), pf::ControlEventTouchUpInside);
    root->addSubview(addButton);
    searchButton = std::make_shared<pf::Button>();
    searchButton->setImage(pf::Image::named("home_search"));
    searchButton->setAccessibilityIdentifier("folder.search");
    searchButton->addTarget(on(&DXHomeFolderViewController::clickSearchButton), pf::ControlEventTouchUpInside);
    root->addSubview(searchButton);
    // The first load comes after all the views, since reloadList uses the select button, the count
    // label, the search button and the grid without null checks.
    reloadList();

    // Observers are added last, so a notification finds the views already built. The returned ids
    // are kept for the destructor.
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : kReloadNotifications)
        observers_.push_back(center.addObserver(name, nullptr, [weak](const pf::Notification&) {
            if (auto s = locked<DXHomeFolderViewController>(weak)) s->reloadList();
        }));
    for (const char* name : kTitleNotifications)
        observers_.push_back(center.addObserver(name, nullptr, [weak](const pf::Notification&) {
            auto s = locked<DXHomeFolderViewController>(weak);
            if (!s) return;
            s->updateTitle();
            s->reloadList();
        }));
}

// Without a folder the title becomes an empty string. The text is rebuilt whole because the
// underline is part of the attributed string.
void DXHomeFolderViewController::updateTitle() {
    std::string name = virtualModel ? virtualModel->name() : std::string();
    pf::TextAttributes underline;
    underline.underlineStyle = pf::UnderlineStyle::Single;
    underline.foregroundColor = documentLabel->textColor();
    documentLabel->setAttributedText(pf::AttributedString(name, underline));
}

void DXHomeFolderViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto panel = passwordViewLazy();
    // A panel left open while another screen was in front is refreshed on return; a hidden one is
    // left alone.
    if (panel && !panel->isHidden()) panel->updateViewState();
}

// Rows are stacked from the top inset: the name spans 8 to 38 points below it, the count 40 to 60,
// and the grid starts at 64. With a height of 800 and an inset of 100 the grid is 636 high; max
// keeps a very small view from giving a negative height.
void DXHomeFolderViewController::viewDidLayoutSubviews() {
    auto root = view();
    const auto b = root->bounds();
    const double top = homesupport::contentTopInset(*this);
    documentLabel->setFrame({16, top + 8, b.width() - 120, 30});
    titleSelectLabel->setFrame({16, top + 40, b.width() - 32, 20});
    searchButton->setFrame({b.width() - 56, top + 4, 40, 40});
    collectionView->setFrame({0, top + 64, b.width(), std::max(0.0, b.height() - top - 64)});
    addButton->setFrame({b.width() / 2 - 32, b.height() - safeBottom() - 80, 64, 64});
    layoutBottomBar();
}

// Uses the size being moved to, because the view's bounds may still be the old ones at this point.
void DXHomeFolderViewController::viewWillTransitionToSize(pf::Size size) { updateItemSize(size.width); }

// The width left after 8 points and one 16 point gap more than there are columns is shared out
// equally. A width of 390 gives 2 columns of (390 - 8 - 48) / 2 = 167; a width of 800 gives 4
// columns of (800 - 8 - 80) / 4 = 178. Height follows at a ratio of 202 to 150, so 167 wide is
// about 225 high.
void DXHomeFolderViewController::updateItemSize(double width) {
    const int columns = width >= 600 ? 4 : 2;
    const double itemWidth = (width - 8 - 16 * (columns + 1)) / columns;
    auto layout = collectionView->collectionViewLayout();
    layout->itemSize = {itemWidth, itemWidth * 202 / 150};
    collectionView->setNeedsLayout();
}

// Rebuilds the row models and the grid, one pass at a time. Calls during a pass just set
// isDataNeedReload, so three notifications in a row cost one extra pass, not three.
void DXHomeFolderViewController::reloadList() {
    if (isDataReloading) {
        isDataNeedReload = true;
        return;
    }
    isDataReloading = true;
    isDataNeedReload = false;
    ++reloadCount;
    // The models are made anew rather than matched to the old ones, so nothing stored in an
    // earlier model, such as isChoosed, carries over.
    cellModels.clear();
    if (virtualModel)
        for (const auto& doc : virtualModel->folders) cellModels.push_back(DXHomeCellModel::initWithFolder(doc, false));
    // Stored rows may now point at other documents, so the selection is dropped. Selection mode
    // itself stays on, with its buttons disabled until something is picked again.
    if (isSelecting) {
        selectedIndexs.clear();
        setSelectionButtonsEnabled(false);
        updateSelectedCount();
    }
    // An empty folder has nothing to select or scroll.
    rightButton->setHidden(cellModels.empty());
    collectionView->setScrollEnabled(!cellModels.empty());
    collectionView->reloadData();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The batch is empty and serves for its completion, which ends the pass. Until that runs,
    // isDataReloading stays true and further reloads wait.
    collectionView->performBatchUpdates([] {}, [weak](bool) {
        auto s = locked<DXHomeFolderViewController>(weak);
        if (!s) return;
        s->isDataReloading = false;
        // The next pass clears the flag at its start, so the chain stops after a pass during which
        // no new request came.
        if (s->isDataNeedReload) s->reloadList();
    });
    titleSelectLabel->setHidden(!isSelecting);
    searchButton->setHidden(isSelecting);
}

pf::CollectionViewCellPtr DXHomeFolderViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXHomeFolderCollectionViewCell>(
        cv.dequeueReusableCell(DXHomeFolderCollectionViewCell::kReuseIdentifier, path));
    // A row outside the list still has to return a cell, so the dequeued one goes back
    // unconfigured.
    if (path.item < 0 || std::size_t(path.item) >= cellModels.size()) return cell;
    const auto& model = cellModels[std::size_t(path.item)];
    auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(model->folderModel);
    // Outside selection mode no mark is shown, whatever isChoosed says.
    SelectStatus state = !isSelecting ? SelectStatus::none : model->isChoosed ? SelectStatus::selected : SelectStatus::unselect;
    cell->configure(doc, state, "");
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The cell keeps this block, so the document is held weakly and the cell does not prolong its
    // life.
    std::weak_ptr<DXImageFolderAgg> weakDoc = doc;
    cell->onTitleTapBlock = [weak, weakDoc] {
        auto s = locked<DXHomeFolderViewController>(weak);
        auto d = weakDoc.lock();
        // While selecting, a tap on the title must not open the rename alert.
        if (s && d && !s->isSelecting) DXImageFolderRenameAlert::showAlert(d, s, "home");
    };
    return cell;
}

// Reads the size of selectedIndexs, so call it after the selection has changed.
void DXHomeFolderViewController::updateSelectedCount() {
    titleSelectLabel->setText(formatted("%d Selected", std::to_string(selectedIndexs.size())));
}

// The buttons are null until setSelecting first builds the bar, hence the check.
void DXHomeFolderViewController::setSelectionButtonsEnabled(bool enabled) {
    for (const auto& b : {deleteButton, shareButton, moveButton})
        if (b) b->setEnabled(enabled);
}

// A tap toggles the row in selection mode and otherwise opens the document, after a PIN question
// if it is locked.
void DXHomeFolderViewController::didSelectItem(pf::CollectionView& cv, pf::IndexPath path) {
    if (path.item < 0 || std::size_t(path.item) >= cellModels.size()) return;
    auto& model = cellModels[std::size_t(path.item)];
    if (isSelecting) {
        DXStatisticTool::trackEvent(kSelectEvent);
        // The choice is kept twice and both must change together: isChoosed decides the mark on
        // the cell, selectedIndexs drives the count and the actions.
        model->isChoosed = !model->isChoosed;
        if (model->isChoosed) selectedIndexs.push_back(path);
        else
            selectedIndexs.erase(std::remove_if(selectedIndexs.begin(), selectedIndexs.end(),
                                                [&](const pf::IndexPath& p) { return p.item == path.item; }),
                                 selectedIndexs.end());
        setSelectionButtonsEnabled(!selectedIndexs.empty());
        updateSelectedCount();
        // Just this row is redrawn. reloadList would clear the selection that was just changed.
        cv.reloadItems({path});
        return;
    }
    auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(model->folderModel);
    if (!doc) return;
    // The panel gets the stored PIN to compare with, and the document opens on done alone. Other
    // answers leave the grid as it was.
    if (doc->isLocked()) {
        std::weak_ptr<pf::ViewController> weak = weak_from_this();
        passwordViewLazy()->showPasswordViewInView(pinHost(), DXPasswordViewType::confirm, doc->password().value_or(""),
                                                   localized("Unlock Document"), localized("Enter PIN to unlock"),
                                                   [weak, doc, path](DXPasswordViewBackType type, const std::string&) {
                                                       auto s = locked<DXHomeFolderViewController>(weak);
                                                       if (s && type == DXPasswordViewBackType::done) s->openPreview(doc, path);
                                                   });
        return;
    }
    openPreview(doc, path);
}

// Presents the preview in its own navigation controller, full screen. The caller must have dealt
// with the PIN already, since no lock is checked here.
void DXHomeFolderViewController::openPreview(const DXImageFolderAggPtr& document, pf::IndexPath path) {
    if (auto* nav = navigationController()) {
        auto preview = DXPreviewController::initFromViewType(2, document);
        auto presented = std::make_shared<DXBaseNavigationController>(preview);
        presented->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
        std::weak_ptr<pf::ViewController> weak = weak_from_this();
        nav->presentViewController(presented, true, [weak, path] {
            // The grid may have been reloaded while the preview was being presented, so the row is
            // checked again before scrolling to it.
            auto s = locked<DXHomeFolderViewController>(weak);
            if (s && std::size_t(path.item) < s->cellModels.size())
                s->collectionView->scrollToItem(path, pf::ScrollPosition::CenteredVertically, false);
        });
    }
    DXStatisticTool::trackEvent(kDetailEvent);
}

void DXHomeFolderViewController::backAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void DXHomeFolderViewController::renameTitle() {
    // The alert needs the folder and its current name, so without a folder there is nothing to
    // rename.
    if (!virtualModel) return;
    DXImageFolderRenameAlert::showAlert(virtualModel, virtualModel->name(), shared_from_this(), "homeFolder");
}

// The button's own title tells which mode is on: anything but the localized Cancel means selection
// should start. Titles must therefore be set from the same localized keys as in setSelecting.
void DXHomeFolderViewController::clickRightBar() {
    DXStatisticTool::trackEvent(kShowEvent);
    setSelecting(rightButton->titleForState(pf::ControlStateNormal) != localized("Cancel"));
    // Repeats what reloadList does at its end, because the reload started by setSelecting returns
    // early when another pass is still running.
    titleSelectLabel->setHidden(!isSelecting);
    searchButton->setHidden(isSelecting);
}

// Places the bar at the bottom, pushed down by bottomBarOffset_. In a view 800 high with a bar 100
// high, offset 0 puts it at y 700, fully visible, and offset 100 puts it at y 800, just out of
// sight.
void DXHomeFolderViewController::layoutBottomBar() {
    if (!bottomBarView || !viewIfLoaded()) return;
    const auto b = view()->bounds();
    const double h = safeBottom() + kSelectionBarHeight;
    bottomBarView->setFrame({0, b.height() - h + bottomBarOffset_, b.width(), h});
    // Three equal columns: a width of 390 puts the buttons at x 0, 130 and 260. They leave out the
    // safe area, so the bar's background alone reaches the bottom edge.
    const double w = b.width() / 3;
    long i = 0;
    for (const auto& button : {deleteButton, shareButton, moveButton}) button->setFrame({w * double(i++), 0, w, kSelectionBarHeight});
}

// Switches selection mode and does nothing if it is already in that state. Both directions clear
// the selection, so callers that need the documents must fetch them first, as the share and move
// handlers do.
void DXHomeFolderViewController::setSelecting(bool on) {
    if (isSelecting == on) return;
    isSelecting = on;
    selectedIndexs.clear();
    for (auto& m : cellModels) m->isChoosed = false;
    addButton->setHidden(on);
    // The bar is built on the first switch and then kept, hidden or shown by its offset.
    if (!bottomBarView) {
        bottomBarView = std::make_shared<pf::View>();
        bottomBarView->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
        bottomBarView->setCornerRadius(16);
        std::weak_ptr<pf::ViewController> weak = weak_from_this();
        // The untranslated title serves as both the localization key and the end of the
        // accessibility identifier, so the identifier does not vary with the language.
        auto make = [&](int tag, const char* title, void (DXHomeFolderViewController::*action)()) {
            auto b = std::make_shared<pf::Button>(pf::ButtonType::System);
            b->setTag(tag);
            b->setTitle(localized(title));
            b->setAccessibilityIdentifier(std::string("folder.") + title);
            b->addTarget([weak, action](pf::Control&, pf::ControlEvents) {
                if (auto s = locked<DXHomeFolderViewController>(weak)) ((*s).*action)();
            }, pf::ControlEventTouchUpInside);
            bottomBarView->addSubview(b);
            return b;
        };
        deleteButton = make(1, "Delete", &DXHomeFolderViewController::clickDeleteButton);
        shareButton = make(2, "Share", &DXHomeFolderViewController::clickShareButton);
        moveButton = make(3, "Move", &DXHomeFolderViewController::clickMoveButton);
        // Starts a full bar height down, so the first slide begins below the visible area.
        bottomBarOffset_ = safeBottom() + kSelectionBarHeight;
        view()->addSubview(bottomBarView);
        layoutBottomBar();
    }
    rightButton->setTitle(localized(on ? "Cancel" : "Select"));
    rightButton->sizeToFit();
    // On leaving, the bar is not hidden, as that would cut off the slide down.
    if (on) {
        bottomBarView->setHidden(false);
        updateSelectedCount();
        setSelectionButtonsEnabled(false);
    }
    // Zero shows the bar; its full height moves it out of view.
    const double target = on ? 0 : safeBottom() + kSelectionBarHeight;
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    pf::View::animate(kSelectionBarSlide, [weak, target] {
        auto s = locked<DXHomeFolderViewController>(weak);
        if (!s) return;
        // The offset is stored rather than a frame, so a layout pass during or after the slide
        // puts the bar in the same place.
        s->bottomBarOffset_ = target;
        s->layoutBottomBar();
    });
    view()->bringSubviewToFront(bottomBarView.get());
    // Redraws the cells with or without their marks. The mode flag must be set before this,
    // because cellForItem reads it.
    reloadList();
}

// Turns the selected rows into documents, in the order they were tapped rather than grid order.
// Rows out of range and models of another type are left out, so the result can be shorter than
// selectedIndexs.
std::vector<DXImageFolderAggPtr> DXHomeFolderViewController::selectedDocuments() const {
    std::vector<DXImageFolderAggPtr> out;
    for (const auto& path : selectedIndexs) {
        if (path.item < 0 || std::size_t(path.item) >= cellModels.size()) continue;
        if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(cellModels[std::size_t(path.item)]->folderModel))
            out.push_back(doc);
    }
    return out;
}

void DXHomeFolderViewController::clickAddButton() {
    if (isSelecting) return;
    dxt_hideLoading(*this);
    // The folder is handed to the camera along with the request. If no camera is made, nothing is
    // presented and no event is sent.
    auto camera = AppMainServices::shared().makeScanCamera(false, virtualModel);
    if (!camera) return;
    auto presented = std::make_shared<DXBaseNavigationController>(camera);
    presented->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presentViewController(presented, true);
    DXStatisticTool::trackEvent(kScanStartEvent, pf::Dictionary{{"from", fromType}});
}

void DXHomeFolderViewController::clickSearchButton() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<DXHomeSearchViewController>(), true);
    DXStatisticTool::trackEvent(kSearchEvent);
}

void DXHomeFolderViewController::clickDeleteButton() {
    DXStatisticTool::trackEvent(kDeleteEvent);
    const long n = long(selectedIndexs.size());
    // The wording depends on the count: 1 uses the single document text, 3 the plural one with the
    // number filled in.
    auto alert = pf::AlertController::make(std::nullopt,
                                           formatted(n < 2 ? "delete_document_format" : "delete_documents_format",
                                                     std::to_string(n)),
                                           pf::AlertStyle::Alert);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    alert->addAction({localized("Cancel"), pf::AlertActionStyle::Default, nullptr});
    alert->addAction({localized("Delete"), pf::AlertActionStyle::Destructive, [weak] {
        auto s = locked<DXHomeFolderViewController>(weak);
        if (!s) return;
        // The rows are resolved on confirmation rather than when the alert opens, so they are read
        // against the current cellModels.
        auto docs = s->selectedDocuments();
        std::vector<DXImageFolderItemPtr> items(docs.begin(), docs.end());
        DXImageFolderArrayAgg::shared().deleteItems(
            items,
            [weak](const std::string& pin, const std::string& name, std::function<void(bool)> reply) {
                // The question and the completion below touch views, so both move to the main
                // queue first.
                pf::DispatchQueue::main()->async([weak, pin, name, reply] {
                    auto s = locked<DXHomeFolderViewController>(weak);
                    // A reply is still given when the screen has gone, so the library is told no
                    // instead of being left without an answer.
                    if (!s) return reply(false);
                    // Shared by the panel's calls so that one question gets one reply. A fail does
                    // not count as an answer and leaves the question open; done replies true, and
                    // any other result replies false.
                    auto answered = std::make_shared<bool>(false);
                    s->passwordViewLazy()->showPasswordViewInView(
                        s->pinHost(), DXPasswordViewType::confirm, pin, localized("Enter PIN"),
                        formatted("Enter PIN to Delete \"%@\"", name),
                        [reply, answered](DXPasswordViewBackType type, const std::string&) {
                            if (*answered || type == DXPasswordViewBackType::fail) return;
                            *answered = true;
                            reply(type == DXPasswordViewBackType::done);
                        });
                });
            },
            [weak] {
                pf::DispatchQueue::main()->async([weak] {
                    auto s = locked<DXHomeFolderViewController>(weak);
                    if (!s) return;
                    // setSelecting does nothing if selection has already ended, so the grid is
                    // reloaded separately. When both ask for a reload, the second request waits
                    // for the running pass.
                    s->setSelecting(false);
                    s->reloadList();
                    DXWidgetKitManager::refreshWidgetKitData();
                });
            });
    }});
    presentViewController(alert, true);
}

void DXHomeFolderViewController::clickShareButton() {
    // Fetched before setSelecting clears the selection. From here on the share works with this
    // list, not with rows.
    auto documents = selectedDocuments();
    setSelecting(false);
    if (documents.empty()) return;
    // Remembered for onShareOperationFinishedWithResult, which commits the drafts of these
    // documents.
    shareModels = documents;
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    if (documents.size() == 1) {
        auto doc = documents.front();
        auto pin = doc->password().value_or("");
        // The PIN is asked for when the document is locked and has a non-empty password; otherwise
        // the export preview opens directly.
        if (doc->isLocked() && !pin.empty()) {
            passwordViewLazy()->showPasswordViewInView(pinHost(), DXPasswordViewType::confirm, pin,
                                                       localized("Unlock Document"), localized("Enter PIN to unlock"),
                                                       [weak, doc](DXPasswordViewBackType type, const std::string&) {
                                                           auto s = locked<DXHomeFolderViewController>(weak);
                                                           if (s && type == DXPasswordViewBackType::done) s->openExportPreview(doc);
                                                       });
        } else {
            openExportPreview(doc);
        }
        return;
    }
    // Several documents: the format first, then each locked one's PIN, as
    // on the home screen.
    DXHomeShareFlow::presentFormatSheet(*this, [weak, documents](const std::string& type, const std::string& name) {
        auto s = locked<DXHomeFolderViewController>(weak);
        if (!s) return;
        DXHomeShareFlow::unlockInTurn(documents, s->passwordViewLazy(), s->pinHost(),
                                      [weak, type, name](std::vector<DXImageFolderAggPtr> unlocked) {
                                          auto s = locked<DXHomeFolderViewController>(weak);
                                          if (!s) return;
                                          // Narrowed to the documents that came through the PIN
                                          // questions, so the later commit covers just those. If
                                          // none did, the list is empty and no sheet appears.
                                          s->shareModels = unlocked;
                                          if (unlocked.empty()) return;
                                          DXShareDocumentViewController share;
                                          share.showSheet(s, unlocked, type, name, "",
                                                          std::static_pointer_cast<DXHomeFolderViewController>(s));
                                      });
    });
}

// Pushes the preview for one document, with this screen as share delegate so that the end of the
// share is reported back here. Any PIN question comes before this call.
void DXHomeFolderViewController::openExportPreview(const DXImageFolderAggPtr& document) {
    auto* nav = navigationController();
    if (!nav) return;
    auto preview = std::make_shared<DXExportPreviewViewController>();
    preview->model = document;
    preview->stateType = "";
    preview->shareDelegate = std::static_pointer_cast<DXHomeFolderViewController>(shared_from_this());
    nav->pushViewController(preview, true);
}

void DXHomeFolderViewController::onShareViewClick() {
    // After clickShareButton selection is already off, so this returns without a second reload.
    if (!isSelecting) return;
    setSelecting(false);
    reloadList();
}

// The result is not looked at: drafts are committed and the widget data refreshed for either
// value. With no remembered list, an empty one is passed.
void DXHomeFolderViewController::onShareOperationFinishedWithResult(bool) {
    DXImageFolderArrayAgg::shared().commitDrafts(shareModels.value_or(std::vector<DXImageFolderAggPtr>{}));
    DXRateModuleApi::shared().operationType = "share";
    DXWidgetKitManager::refreshWidgetKitData();
    // Emptied so that a further call does not commit the same documents again.
    if (shareModels) shareModels = std::vector<DXImageFolderAggPtr>{};
}

void DXHomeFolderViewController::clickMoveButton() {
    // As with sharing, the documents are collected and given to the sheet before setSelecting
    // clears the rows. An empty selection leaves the mode unchanged.
    auto documents = selectedDocuments();
    if (documents.empty()) return;
    auto sheet = std::make_shared<DXHomeFolderMoveViewController>();
    sheet->delegate = std::static_pointer_cast<DXHomeFolderViewController>(shared_from_this());
    sheet->folders.assign(documents.begin(), documents.end());
    sheet->setModalPresentationStyle(pf::ModalPresentationStyle::OverFullScreen);
    presentViewController(sheet, true);
    setSelecting(false);
}

std::vector<pf::DragItemPtr> DXHomeFolderViewController::itemsForBeginningDragSession(pf::CollectionView&, pf::IndexPath path) {
    // An empty list means there is nothing to drag from this position.
    if (path.item < 0 || std::size_t(path.item) >= cellModels.size()) return {};
    auto item = std::make_shared<pf::DragItem>();
    item->providedText = cellModels[std::size_t(path.item)]->folderModel->name();
    // Carries the row's model along with the plain text name.
    item->localObject = cellModels[std::size_t(path.item)];
    return {item};
}

pf::DropProposal DXHomeFolderViewController::dropSessionDidUpdate(pf::CollectionView&, const pf::DropSession& session,
                                                                   std::optional<pf::IndexPath>) {
    // One item at a time; a drop of several is refused. A drag begun in this grid is proposed as a
    // move, anything else as a copy, and performDrop acts on moves alone.
    if (session.items.size() != 1) return {pf::DropOperation::Cancel, pf::DropIntent::Unspecified};
    const bool own = dragInteraction && dragInteraction->hasActiveDrag();
    return {own ? pf::DropOperation::Move : pf::DropOperation::Copy, pf::DropIntent::InsertAtDestinationIndexPath};
}

void DXHomeFolderViewController::performDrop(pf::CollectionView& cv, pf::DropCoordinator& coordinator) {
    if (coordinator.proposal.operation != pf::DropOperation::Move || cellModels.empty()) return;
    // A drop without a target row goes to the front.
    pf::IndexPath destination = coordinator.destinationIndexPath.value_or(pf::IndexPath{0, 0});
    // A row past the list is read as its last row: the entry is taken out
    // first, and the library's move expects a row that then exists.
    destination.item = std::clamp<long>(destination.item, 0, long(cellModels.size()) - 1);
    for (const auto& dropped : coordinator.items) {
        // An item with no source row did not come from this grid, so handling stops there.
        if (!dropped.sourceIndexPath) break;
        const long from = dropped.sourceIndexPath->item;
        if (from < 0 || std::size_t(from) >= cellModels.size()) break;
        auto model = cellModels[std::size_t(from)];
        // The destination is the row after removal. With A B C D, moving row 0 to 2 leaves B C D
        // and then gives B C A D; moving it to 3 inserts at the end, which is why the highest
        // allowed row is size - 1.
        cellModels.erase(cellModels.begin() + from);
        cellModels.insert(cellModels.begin() + destination.item, model);
        // cellModels is already in the new order here, so cells requested during the move match
        // their rows.
        cv.moveItem({0, from}, destination);
        // Passes the same two rows on to the library, so the folder's own order follows the grid
        // and the next reloadList does not undo the move.
        if (virtualModel) DXImageFolderArrayAgg::shared().moveFrom(from, destination.item, virtualModel);
        DXWidgetKitManager::refreshWidgetKitData();
        coordinator.dropToItem(dropped.dragItem, destination);
    }
}
