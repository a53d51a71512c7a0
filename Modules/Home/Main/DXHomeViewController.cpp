/*
 * Drives the home grid of documents and folders. The library's list is copied into cell models on
 * each reload, and the grid reads only those models, so library notifications lead to reloadList,
 * which folds bursts of requests into one more pass. A tap either toggles a model's mark while
 * selecting or opens the item, after a PIN for a locked document. The rest handles the launch: the
 * show event, an unfinished draft that can be rendered and opened, and activity links shown as a
 * popup. UI callbacks hold the controller weakly and do nothing to it once it is gone.
 */
#include "Modules/Home/Main/DXHomeViewController.h"

#include "Modules/Home/Main/DXHomeViewControllerSupport.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Lifecycle/ViewLifecycler.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"
#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Model/DXImageFolderAlert.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Modules/Home/Folder/DXHomeFolderViewController.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXImageFolderRenameAlert.h"
#include "Modules/Home/Search/DXHomeSearchViewController.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/SystemSheets.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cctype>

namespace {

// Height of the strip with the title and the two buttons: they start 8 below the top inset and are
// 36 high, which leaves 8 before the grid (8 + 36 + 8 = 52).
constexpr double kHeaderHeight = 52;
constexpr double kAddButtonSize = 64;
constexpr double kSelectionBarCornerRadius = 16;

using homesupport::formatted;
using homesupport::localized;
using homesupport::locked;

std::string selectedTitle(std::size_t count) { return formatted("%d Selected", std::to_string(count)); }

pf::Color asset(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }

std::shared_ptr<pf::Button> headerButton(const std::string& title, const char* image, const char* identifier) {
    auto b = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    b->setImage(pf::Image::named(image));
    // The title is set only where the named artwork is missing, so a button shows one or the
    // other.
    if (!b->imageForState(pf::ControlStateNormal)) b->setTitle(title);
    b->setTitleColor(asset("fill_primary", pf::Color::blue()));
    b->titleLabel()->setFont(pf::Font::systemFont(15, pf::FontWeight::Medium));
    b->setAccessibilityIdentifier(identifier);
    return b;
}

}  // namespace

// ---- Creation and lifecycle -----------------------------------------------------

std::shared_ptr<DXHomeViewController> DXHomeViewController::make() {
    // The launch observer needs a weak pointer to the controller, which a constructor cannot take
    // because no shared_ptr owns the object yet. Registration therefore happens here, after
    // make_shared.
    auto home = std::make_shared<DXHomeViewController>();
    // Observed before the view exists: the launch screen can finish first.
    std::weak_ptr<pf::ViewController> weak = home;
    home->launchObserver_ = pf::NotificationCenter::defaultCenter().addObserver(
        kAppDidFinishLoadingNotification, nullptr, [weak](const pf::Notification&) {
            if (auto self = locked<DXHomeViewController>(weak)) self->onAppFinishLoadingWithNotify();
        });
    return home;
}

// The right bar view is made here and not in viewDidLoad, because offerSelectControl uses it
// without a null check.
DXHomeViewController::DXHomeViewController()
    : rightButtonsView(std::make_shared<DXHomeRightBarView>(pf::Rect{0, 0, 88, 44})) {}

DXHomeViewController::~DXHomeViewController() {
    auto& center = pf::NotificationCenter::defaultCenter();
    for (auto id : observers_) center.removeObserver(id);
    // Kept apart from observers_ because make() registers it; it is unset when the controller was
    // built without make().
    if (launchObserver_) center.removeObserver(launchObserver_);
}

// One slot shared by the whole process. What it holds when the view loads is posted by
// viewDidLoad, and showActivity empties it once a link with the same address has arrived.
std::optional<pf::URL>& DXHomeViewController::pendingActivityComponents() {
    static std::optional<pf::URL> pending;
    return pending;
}

// Process-wide rather than per controller, so the draft question and the first widget refresh in
// viewDidAppear happen once per run even if a second home screen is made.
bool& DXHomeViewController::didFirstAppear() {
    static bool appeared = false;
    return appeared;
}

std::string& DXHomeViewController::activityImageBaseAddress() {
    static std::string base = "https://www.foliowright.app/activity/";
    return base;
}

void DXHomeViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(asset("fill_neutrals_f", pf::Color::white()));
    setupNavigationBar();

    pageTitleLabel = std::make_shared<pf::Label>();
    pageTitleLabel->setText(localized("My Documents"));
    pageTitleLabel->setFont(pf::Font::systemFont(22, pf::FontWeight::Bold));
    pageTitleLabel->setTextColor(asset("font_neutrals_3", pf::Color::black()));
    titleSelectLabel = std::make_shared<pf::Label>();
    titleSelectLabel->setFont(pf::Font::systemFont(20, pf::FontWeight::Semibold));
    titleSelectLabel->setAccessibilityIdentifier("home.selectedTitle");
    newFolderButton = headerButton(localized("New Folder"), "home_new_folder", "home.newFolder");
    searchButton = headerButton(localized("Search"), "home_search", "home.search");
    // The buttons belong to the controller, so a strong capture in their handlers would keep both
    // alive forever. The handlers below share this weak pointer.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    newFolderButton->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickAddFolderButton();
    }, pf::ControlEventTouchUpInside);
    searchButton->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickSearchButton();
    }, pf::ControlEventTouchUpInside);
    for (const pf::ViewPtr& v : std::initializer_list<pf::ViewPtr>{pageTitleLabel, titleSelectLabel, newFolderButton, searchButton})
        root->addSubview(v);

    setupCollectionView();

    emptyBGView = std::make_shared<DXAddButtonView>([weak] {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickAddButton(false);
    });
    emptyBGView->setAccessibilityIdentifier("home.empty");
    emptyAddButton = emptyBGView->addButton;
    // A tap on the empty background and a tap on its button both lead to clickAddButton; the flag
    // is true only for the background.
    emptyBackgroundTap = std::make_shared<pf::TapGestureRecognizer>();
    emptyBackgroundTap->addTarget([weak](pf::GestureRecognizer&) {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickAddButton(true);
    });
    emptyBGView->addGestureRecognizer(emptyBackgroundTap);
    root->addSubview(emptyBGView);
    emptyBGView->setEmptyMode(true);

    addButton = DXMakeAddButton("home_add_button", kAddButtonSize);
    addButton->setAccessibilityIdentifier("home.add");
    addButton->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickAddButton(false);
    }, pf::ControlEventTouchUpInside);
    root->addSubview(addButton);

    // The Documents / Tools tab bar and the tools part stay hidden in this edition.
    bottomTabBarView = std::make_shared<pf::View>();
    bottomTabBarView->setHidden(true);
    bottomDocumentsButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    bottomDocumentsButton->setTitle(localized("Documents"));
    bottomToolsButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    bottomToolsButton->setTitle(localized("Tools"));
    bottomTabBarView->addSubview(bottomDocumentsButton);
    bottomTabBarView->addSubview(bottomToolsButton);
    toolsContainerView = std::make_shared<pf::View>();
    toolsContainerView->setHidden(true);
    root->addSubview(toolsContainerView);
    makeToolButtons();
    root->addSubview(bottomTabBarView);

    observeNotifications();
    bottomDocumentsButton->setSelected(true);
    // Runs after the grid, the empty view and the buttons exist, since the reload sets the
    // visibility of each and skips those that are still null.
    reloadList();

    auto id = pf::NotificationCenter::defaultCenter().addObserver(
        kHomeActivityNotification, nullptr, [weak](const pf::Notification& n) {
            if (auto s = locked<DXHomeViewController>(weak)) s->onActivityNotify(n.object);
        });
    observers_.push_back(id);
    // Posted only after the observer above is registered, otherwise nobody would hear it. The
    // notification carries its own copy of the URL, because showActivity resets the pending slot
    // while it still reads the URL it was given.
    if (auto pending = pendingActivityComponents())
        pf::NotificationCenter::defaultCenter().post(kHomeActivityNotification, std::make_shared<pf::URL>(*pending));
}

void DXHomeViewController::setupNavigationBar() {
    auto logo = std::make_shared<pf::Label>(pf::Rect{0, 0, 160, 30});
    logo->setText("Foliowright");
    logo->setFont(pf::Font::systemFont(19, pf::FontWeight::Bold));
    logo->setTextAlignment(pf::TextAlignment::Center);
    logo->setTextColor(asset("font_primary", pf::Color::blue()));
    navigationItem().titleView = logo;
    // The bar shows its title where no logo artwork is drawn.
    navigationItem().title = "Foliowright";
    leftBarButton = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{0, 0, 44, 40});
    leftBarButton->setImage(pf::Image::named("home_navi_menu"));
    // A menu glyph stands in when the artwork is missing.
    if (!leftBarButton->imageForState(pf::ControlStateNormal)) leftBarButton->setTitle("\u2261");
    leftBarButton->setTitleColor(asset("font_neutrals_3", pf::Color::black()));
    leftBarButton->titleLabel()->setFont(pf::Font::systemFont(26));
    leftBarButton->setAccessibilityIdentifier("home.menu");
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    leftBarButton->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto s = locked<DXHomeViewController>(weak)) s->clickLeftBar();
    }, pf::ControlEventTouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<pf::BarButtonItem>(leftBarButton);
    rightButtonsView->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto s = locked<DXHomeViewController>(weak)) s->onRightViewActionWithSender();
    }, pf::ControlEventTouchUpInside);
    navigationItem().rightBarButtonItem = std::make_shared<pf::BarButtonItem>(rightButtonsView);
}

void DXHomeViewController::setupCollectionView() {
    auto root = view();
    double width = DXUIDesign::size().width;
    // The height of 400 is provisional: viewDidLayoutSubviews sets the real frame once the view's
    // bounds and the top inset are known.
    collectionView = std::make_shared<pf::CollectionView>(pf::Rect{0, kHeaderHeight, width, 400}, DXHomeGridLayout(width));
    collectionView->setAccessibilityIdentifier("home.grid");
    collectionView->setBackgroundColor(asset("fill_neutrals_f", pf::Color::white()));
    collectionView->registerClass<DXHomeFolderCollectionViewCell>(DXHomeFolderCollectionViewCell::kReuseIdentifier);
    collectionView->registerClass<DXHomeFolderCell>(DXHomeFolderCell::kReuseIdentifier);
    // The plain cell that cellForItem falls back to when a path has no usable model.
    collectionView->registerClass<pf::CollectionViewCell>("empty");
    root->addSubview(collectionView);
    // shared_from_this returns the base class pointer, so it is cast down first and then to each
    // delegate interface. This needs a controller owned by a shared_ptr, as make() provides.
    auto me = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    dragInteraction = pf::CollectionViewDragInteraction::attach(collectionView);
    dragInteraction->dragDelegate = std::static_pointer_cast<pf::CollectionViewDragDelegate>(me);
    dragInteraction->dropDelegate = std::static_pointer_cast<pf::CollectionViewDropDelegate>(me);
    updateItemSize(width);
}

// Adding and deleting change the number of documents, so these two also refresh the challenge
// files; rename, update and reorder only reload the grid. Each id goes into observers_, from which
// the destructor unregisters it.
void DXHomeViewController::observeNotifications() {
    auto& center = pf::NotificationCenter::defaultCenter();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    auto counted = [weak](const pf::Notification&) {
        auto s = locked<DXHomeViewController>(weak);
        if (!s) return;
        s->reloadList();
        DXChallengeHelper::updateChallengeFiles(true, std::nullopt, nullptr);
    };
    auto plain = [weak](const pf::Notification&) {
        if (auto s = locked<DXHomeViewController>(weak)) s->reloadList();
    };
    // Any document's change reloads the whole grid; the object is not read.
    observers_.push_back(center.addObserver(DXImageFolderAgg::kAddDocumentNotification, nullptr, counted));
    observers_.push_back(center.addObserver(DXImageFolderAgg::kDeleteDocumentNofication, nullptr, counted));
    observers_.push_back(center.addObserver(DXImageFolderAgg::kRenameDocumentNotification, nullptr, plain));
    observers_.push_back(center.addObserver(DXImageFolderAgg::kUpdateDocumentNotification, nullptr, plain));
    observers_.push_back(center.addObserver(DXImageFolderArrayAgg::kUpdateOrderNotifcation, nullptr, plain));
}

double DXHomeViewController::bottomInset() const {
    return DXUIDesign::safeAeraInsets().bottom;
}

void DXHomeViewController::viewWillAppear(bool) {
    // A PIN view left open when the screen comes back closes as cancelled.
    auto panel = passwordViewLazy();
    if (panel && !panel->isHidden()) panel->updateViewState();
    // Laid out again on each appearance, so insets that changed while another screen was in front
    // are taken up.
    viewDidLayoutSubviews();
}

double DXHomeViewController::topInset() const { return homesupport::contentTopInset(*this); }

void DXHomeViewController::viewDidLayoutSubviews() {
    auto root = viewIfLoaded();
    // Layout can be asked for before viewDidLoad has built the labels; there is nothing to place
    // then.
    if (!root || !pageTitleLabel) return;
    pf::Rect b = root->bounds();
    double top = topInset();
    // Both titles share one frame; updateTitleButtons shows one and hides the other.
    pageTitleLabel->setFrame({16, top + 8, b.width() / 2, 36});
    titleSelectLabel->setFrame({16, top + 8, b.width() / 2, 36});
    // Placed from the right edge: at a width of 390 the search button starts at 310 and this one
    // at 206. It ends at 302, which leaves the gap of 8.
    newFolderButton->setFrame({b.width() - 16 - 96 - 8 - 64, top + 8, 96, 36});
    searchButton->setFrame({b.width() - 16 - 64, top + 8, 64, 36});
    if (collectionView) {
        // The height is held at zero or more, as a view lower than the inset and header together
        // would give a negative one.
        pf::Rect grid{0, top + kHeaderHeight, b.width(), std::max(0.0, b.height() - top - kHeaderHeight)};
        // Assigned only on a real change, so repeated layout passes do not disturb the grid.
        if (!(collectionView->frame() == grid)) collectionView->setFrame(grid);
        // The tools part takes the grid's place when its tab is chosen.
        toolsContainerView->setFrame(grid);
    }
    // Centred across, and 30% down the view but at least 60 below the top inset. With a height of
    // 800 and an inset of 100 that is max(160, 240) = 240; with a height of 400 the 160 wins.
    emptyBGView->setFrame({(b.width() - 240) / 2, std::max(top + 60, b.height() * 0.3), 240, 240});
    // Sits 16 from the right edge and 24 above the bottom inset. For 390 by 844 with an inset of
    // 34 the origin is (310, 722).
    addButton->setFrame({b.width() - 16 - kAddButtonSize, b.height() - bottomInset() - 24 - kAddButtonSize,
                         kAddButtonSize, kAddButtonSize});
    layoutBottomBar();
}

void DXHomeViewController::viewDidAppear(bool) {
    // The show event needs both a finished launch and a visible screen, and either can come first.
    // Here the screen has appeared; if the launch is still running, onAppFinishLoadingWithNotify
    // reports the event later.
    if (isAppActive) DXStatisticTool::trackEvent(kHomeShowEvent);
    else Log::debug("home_show not report -1");
    if (!didFirstAppear()) {
        // Set before the draft check, so a launch with a custom task uses up the one chance too
        // and this method does not ask on a later appearance.
        didFirstAppear() = true;
        auto& library = DXImageFolderArrayAgg::shared();
        if (!AppDeployer::hasCustomTask() && library.temp()) checkLeftoverDraft(library.temp());
        DXWidgetKitManager::refreshWidgetKitData();
    }
    // An open activity popup is raised above whatever was added to its parent view in the
    // meantime.
    if (appEventView && appEventView->superview()) appEventView->superview()->bringSubviewToFront(appEventView.get());
}

void DXHomeViewController::viewWillTransitionToSize(pf::Size size) { updateItemSize(size.width); }

void DXHomeViewController::updateItemSize(double width) {
    // A size change can arrive before the grid exists; setupCollectionView then sets the item size
    // itself.
    if (!collectionView) return;
    collectionView->collectionViewLayout()->itemSize = DXHomeGridItemSize(width);
    collectionView->setNeedsLayout();
}

// ---- Reload ------------------------------------------------------------------------

void DXHomeViewController::reloadList() {
    // While a reload is under way a new request only leaves a mark. Three calls in a row therefore
    // give two passes: the first runs at once, and the other two become the one that finishReload
    // starts.
    if (isDataReloading) {
        isDataNeedReload = true;
        return;
    }
    isDataReloading = true;
    isDataNeedReload = false;
    ++reloadCount_;
    // The models are rebuilt unmarked from the library, so the grid never shows an item the list
    // no longer has.
    cellModels.clear();
    for (const auto& item : DXImageFolderArrayAgg::shared().list)
        cellModels.push_back(DXHomeCellModel::initWithFolder(item, false));
    // Selection mode stays on, but its contents go: the new models carry no marks, and the old
    // index paths may now point at other items. The buttons and the count are reset to match.
    if (isSelecting) {
        selectedIndexs.clear();
        setSelectionButtonsEnabled(false);
        if (titleSelectLabel) titleSelectLabel->setText(selectedTitle(0));
    }
    updateEmptyState();
    offerSelectControl(!cellModels.empty());
    if (collectionView) {
        collectionView->setScrollEnabled(!cellModels.empty());
        collectionView->reloadData();
        collectionView->performBatchUpdates(nullptr);
    }
    updateTitleButtons();
    // The grid's update batch completes after its animation, on a later turn
    // of the run loop; requests until then are folded into one more reload.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The reload counts as running until this block gets its turn on the main queue, and requests
    // made before then fall into the folded pass.
    pf::DispatchQueue::main()->async([weak] {
        if (auto s = locked<DXHomeViewController>(weak)) s->finishReload();
    });
}

void DXHomeViewController::finishReload() {
    // Must be cleared before reloadList is called; otherwise that call would see a reload under
    // way, set the mark again and return without loading.
    isDataReloading = false;
    if (isDataNeedReload) reloadList();
}

void DXHomeViewController::updateEmptyState() {
    bool empty = cellModels.empty();
    if (emptyBGView) emptyBGView->setHidden(!empty);
    // The empty view has an add button of its own, and selection mode has no use for one, so the
    // floating button shows only over a filled grid outside selection.
    if (addButton) addButton->setHidden(empty || isSelecting);
    if (bottomTabBarView) bottomTabBarView->setHidden(true);
}

void DXHomeViewController::offerSelectControl(bool offer) { rightButtonsView->setShowSelect(offer); }

// Selection mode swaps the page title and its two buttons for the selected count. The null checks
// let a reload run before the views are built.
void DXHomeViewController::updateTitleButtons() {
    if (titleSelectLabel) titleSelectLabel->setHidden(!isSelecting);
    if (pageTitleLabel) pageTitleLabel->setHidden(isSelecting);
    if (newFolderButton) newFolderButton->setHidden(isSelecting);
    if (searchButton) searchButton->setHidden(isSelecting);
}

// ---- Grid -----------------------------------------------------------------------------

pf::CollectionViewCellPtr DXHomeViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    DXImageFolderItemPtr item;
    // The grid may ask for a path that the current models no longer cover. The item then stays
    // null and the plain "empty" cell is returned, so the grid gets a cell in every case.
    if (path.item >= 0 && path.item < long(cellModels.size())) item = cellModels[path.item]->folderModel;
    pf::CollectionViewCellPtr cell;
    if (std::dynamic_pointer_cast<DXImageFolderVirtual>(item))
        cell = cv.dequeueReusableCell(DXHomeFolderCell::kReuseIdentifier, path);
    else if (std::dynamic_pointer_cast<DXImageFolderAgg>(item))
        cell = cv.dequeueReusableCell(DXHomeFolderCollectionViewCell::kReuseIdentifier, path);
    else
        return cv.dequeueReusableCell("empty", path);
    configureCell(cell, path);
    return cell;
}

// The static casts below rely on cellForItem having chosen the cell class from the same model's
// type; a new item type has to be added in both places.
void DXHomeViewController::configureCell(const pf::CollectionViewCellPtr& cell, pf::IndexPath path) {
    if (!cell || path.item < 0 || path.item >= long(cellModels.size())) return;
    auto model = cellModels[path.item];
    // `none` is the look outside selection mode; inside it every item shows a mark, filled or not,
    // from the model's flag.
    SelectStatus look = !isSelecting ? SelectStatus::none : model->isChoosed ? SelectStatus::selected : SelectStatus::unselect;
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(model->folderModel)) {
        auto c = std::static_pointer_cast<DXHomeFolderCell>(cell);
        c->configure(folder, look);
        // The handler captures the item and not its path, so after a reorder it still renames the
        // item the cell was configured with. Configuring a reused cell replaces the handler.
        c->onTitleTapBlock = [weak, folder] {
            auto s = locked<DXHomeViewController>(weak);
            if (!s) return;
            DXStatisticTool::trackEvent("dx_3_3_folder_rename_start");
            DXImageFolderRenameAlert::showAlert(folder, s, "home");
        };
    } else if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(model->folderModel)) {
        auto c = std::static_pointer_cast<DXHomeFolderCollectionViewCell>(cell);
        c->configure(doc, look, std::string());
        c->onTitleTapBlock = [weak, doc] {
            if (auto s = locked<DXHomeViewController>(weak)) DXImageFolderRenameAlert::showAlert(doc, s, "home");
        };
    }
}

void DXHomeViewController::setSelectionButtonsEnabled(bool on) {
    // The selection buttons may not have been created yet, so null ones are skipped.
    for (const auto& b : {deleteButton, shareButton, moveButton})
        if (b) b->setEnabled(on);
}

void DXHomeViewController::didSelectItem(pf::CollectionView& cv, pf::IndexPath path) {
    // The grid's own selection is dropped at once, because the marks live in isChoosed and
    // selectedIndexs.
    cv.deselectItem(path);
    if (path.item < 0 || path.item >= long(cellModels.size())) return;
    auto model = cellModels[path.item];
    if (isSelecting) {
        DXStatisticTool::trackEvent("dx_3_2_doc_main_select");
        // The model's flag and selectedIndexs change together and must agree: the flag draws the
        // mark, the list gives the count. Tapping items 3, 5 and 3 again leaves only 5, in the
        // list and as "1 Selected".
        model->isChoosed = !model->isChoosed;
        if (!model->isChoosed)
            std::erase_if(selectedIndexs, [&](const pf::IndexPath& p) { return p.item == path.item; });
        else
            selectedIndexs.push_back(path);
        setSelectionButtonsEnabled(!selectedIndexs.empty());
        titleSelectLabel->setText(selectedTitle(selectedIndexs.size()));
        // Only this cell is configured again. A reloadList here would throw away the selection
        // just made.
        if (auto cell = cv.cellForItem(path)) configureCell(cell, path);
        return;
    }
    auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(model->folderModel);
    // Remembered for zoomInfo, which looks for this document's cell. For a folder `doc` is null,
    // which clears the earlier target.
    targetDocumentInfo = doc;
    if (doc) {
        if (!doc->isLocked()) {
            openPreview(doc, path);
            return;
        }
        auto panel = passwordViewLazy();
        std::weak_ptr<pf::ViewController> weak = weak_from_this();
        // Only `done` opens the preview; other results leave the grid as it is. The handler holds
        // the document itself, so a reload while the panel is open cannot swap it for another.
        panel->showPasswordViewInView(passwordHost(), DXPasswordViewType::confirm, doc->password().value_or(""),
                                      localized("Unlock Document"), localized("Enter PIN to unlock"),
                                      [weak, doc, path](DXPasswordViewBackType type, const std::string&) {
                                          auto s = locked<DXHomeViewController>(weak);
                                          if (s && type == DXPasswordViewBackType::done) s->openPreview(doc, path);
                                      });
        return;
    }
    if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(model->folderModel)) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<DXHomeFolderViewController>(folder), true);
    }
}

void DXHomeViewController::openPreview(const DXImageFolderAggPtr& document, pf::IndexPath path) {
    auto preview = DXPreviewController::initFromViewType(2, document);
    auto navigation = std::make_shared<DXBaseNavigationController>(preview);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    pf::ViewController* presenter = navigationController() ? static_cast<pf::ViewController*>(navigationController()) : this;
    // Once the preview is up, the grid behind it is scrolled without animation to centre the
    // tapped item, because zoomInfo searches only visible items. The path is checked again, as a
    // reload may have shortened the models.
    presenter->presentViewController(navigation, true, [weak, path] {
        auto s = locked<DXHomeViewController>(weak);
        if (s && s->collectionView && path.item < long(s->cellModels.size()))
            s->collectionView->scrollToItem(path, pf::ScrollPosition::CenteredVertically, false);
    });
    DXStatisticTool::trackEvent("dx_3_3_doc_detail_show");
}

// Prefers the key window as the panel's parent and falls back to the home view when there is none.
pf::ViewPtr DXHomeViewController::passwordHost() {
    if (auto key = Router::keyWindow()) return key;
    return view();
}

std::shared_ptr<DXPreviewPasswordView> DXHomeViewController::passwordViewLazy() {
    // Made on first use, which is viewWillAppear at the latest, and then reused for each question.
    // Without a key window a detached view stands in as the parent; each question passes its real
    // host when it is shown.
    if (!passwordView) {
        pf::ViewPtr host = Router::keyWindow();
        if (!host) host = std::make_shared<pf::View>();
        passwordView = DXPreviewPasswordView::createPasswordViewIn(host, 4);
    }
    return passwordView;
}

// ---- Launch, leftover draft, activity --------------------------------------------------

void DXHomeViewController::onAppFinishLoadingWithNotify() {
    // Set before the state is read, so an appearance from now on reports the show event itself. If
    // the screen has already appeared, its viewDidAppear only logged, and the event is sent here
    // instead.
    isAppActive = true;
    auto state = vf_state(*this);
    if (state == ViewLifecycleState::didAppear) DXStatisticTool::trackEvent(kHomeShowEvent);
    else Log::debug("home_show not report %d", static_cast<int>(state));
}

void DXHomeViewController::checkLeftoverDraft(const DXImageFolderAggPtr& temp) {
    auto& library = DXImageFolderArrayAgg::shared();
    if (!temp) return;
    // A draft without pages or with a card page is deleted without asking; only the others are
    // offered for editing.
    if (temp->pageCount() == 0 || temp->hasCardPage()) {
        library.deleteWithModel(temp);
        return;
    }
    auto alert = pf::AlertController::make(localized("Attention"), localized("Here is an incomplete document. Edit it now?"),
                                           pf::AlertStyle::Alert);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    alert->addAction({localized("Cancel"), pf::AlertActionStyle::Cancel,
                      [temp] { DXImageFolderArrayAgg::shared().deleteWithModel(temp); }});
    alert->addAction({localized("OK"), pf::AlertActionStyle::Default, [weak, temp] {
                          // The draft becomes a saved document before the rendering starts, so it
                          // is already in the library while its pages are being made.
                          // renderAllPages saves it again with the finished images.
                          temp->setIsDraft(false);
                          DXImageFolderArrayAgg::shared().saveTempFolderWithModel(temp);
                          auto s = locked<DXHomeViewController>(weak);
                          // If the home screen is gone by now, a throwaway view takes its place
                          // and the pages are still rendered and saved; only the preview needs the
                          // controller.
                          pf::ViewPtr host = s ? s->view() : std::make_shared<pf::View>();
                          renderAllPages(temp, host, [weak, temp] {
                              DXWidgetKitManager::refreshWidgetKitData();
                              auto self = locked<DXHomeViewController>(weak);
                              if (!self) return;
                              auto preview = DXPreviewController::initFromViewType(1, temp);
                              auto navigation = std::make_shared<DXBaseNavigationController>(preview);
                              navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
                              self->presentViewController(navigation, true);
                          });
                      }});
    presentViewController(alert, true);
}

void DXHomeViewController::renderAllPages(const DXImageFolderAggPtr& document, const pf::ViewPtr& host,
                                          std::function<void()> completion) {
    // Read once, because the number of jobs started, the number of waits and the progress text
    // must agree even if the document changes meanwhile.
    const std::size_t count = document->pageCount();
    std::weak_ptr<pf::View> weakHost = host;
    auto progress = [count](std::size_t done) { return std::to_string(done) + "/" + std::to_string(count); };
    if (host) dxt_showLoading(*host, progress(0));
    // The counter feeds the progress text and the semaphore tells the waiting task that a page is
    // through. Three pages go from "0/3" to "3/3" and give three signals.
    auto finished = std::make_shared<std::size_t>(0);
    auto group = std::make_shared<pf::Semaphore>(0);
    // Every page must reach this exactly once, whether it succeeds or not: a missing call would
    // leave the waiting task blocked, the loading view up and `completion` uncalled.
    auto pageDone = [weakHost, finished, progress, group] {
        ++*finished;
        if (auto h = weakHost.lock()) dxt_showLoading(*h, progress(*finished));
        group->signal();
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Each page's final image is rendered from its record on the document
        // queue, the pages in parallel, and written back into the document.
        auto info = document->imageModifiedInfoWithIndex(long(i));
        auto work = [document, i, info, pageDone] {
            DXImageFolderEffectMaker::shared().makeWithModel(document, long(i), info, [document, i, info, pageDone](const pf::ImagePtr& image) {
                // A page without a usable image is left as it is but still counted.
                if (!image || image->mat().empty()) {
                    pageDone();
                    return;
                }
                // The result of the write is not looked at, so a failed write counts as finished
                // too.
                document->updateWithIndex(long(i), image, info, [pageDone](bool) { pageDone(); });
            });
        };
        // Runs directly when the caller is already on the document queue, otherwise the job is
        // added to it.
        if (DXImageFolderGlobalQueue::isCurrent()) work();
        else DXImageFolderGlobalQueue::add(work);
    }
    // The waiting is done on a background queue so the main thread stays free to draw the
    // progress, and the closing steps return to the main queue. With no pages there is nothing to
    // wait for and `completion` still runs, on a later turn.
    pf::DispatchQueue::global()->async([count, group, document, weakHost, completion] {
        for (std::size_t i = 0; i < count; ++i) group->wait();
        pf::DispatchQueue::main()->async([document, weakHost, completion] {
            if (auto h = weakHost.lock()) dxt_hideLoading(*h);
            // Cleared here again so the final save never depends on what the caller did with the
            // flag.
            document->setIsDraft(false);
            DXImageFolderArrayAgg::shared().saveTempFolderWithModel(document);
            if (completion) completion();
        });
    });
}

void DXHomeViewController::onActivityNotify(const std::shared_ptr<void>& object) {
    // Only URL components are posted under this name; anything else is dropped.
    if (!object) return;
    showActivity(*std::static_pointer_cast<pf::URL>(object));
}

// Accepts a relative path of letters, digits and the four signs / . _ - up to the length limit,
// and returns it unchanged. "spring/banner.png" passes; "/a.png", "a/../b.png", "a//b.png" and "a
// b.png" give nullopt. With ':', '%' and '?' left out, the value cannot bring its own scheme,
// escapes or query.
std::optional<std::string> DXHomeViewController::safeActivityImagePath(const std::string& value) {
    if (value.empty() || value.size() > kActivityTextLimit) return std::nullopt;
    if (value.front() == '/' || value.find("..") != std::string::npos || value.find("//") != std::string::npos)
        return std::nullopt;
    // The bytes are read as unsigned char because std::isalnum is undefined for negative values.
    for (unsigned char c : value)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-')) return std::nullopt;
    return value;
}

void DXHomeViewController::showActivity(const pf::URL& components) {
    auto& pending = pendingActivityComponents();
    // Cleared before the checks below, so a link that is then ignored does not come back from the
    // slot. A different pending link stays.
    if (pending && pending->absoluteString() == components.absoluteString()) pending.reset();
    // The first query item with the name wins; a later duplicate is not read.
    auto item = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& q : components.queryItems())
            if (q.name == name) return q.value;
        return std::nullopt;
    };
    auto cap = [](std::string s) {
        if (s.size() > kActivityTextLimit) {
            // The cut can fall inside a UTF-8 character, so trailing continuation bytes are
            // removed and then their lead byte. A text ending in "ab" and the first two bytes of a
            // three-byte sign becomes "ab"; a multi-byte character that just fits at the cut goes
            // too.
            s.resize(kActivityTextLimit);
            while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
            if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
        }
        return s;
    };
    auto rawPath = item("imagePath");
    if (!rawPath || rawPath->empty()) return;
    // Outside links choose only a picture below the app's own address.
    auto path = safeActivityImagePath(*rawPath);
    if (!path) {
        Log::warning("activity link ignored: unsafe image path");
        return;
    }
    auto* nav = navigationController();
    if (!nav || !nav->viewIfLoaded()) return;
    auto url = pf::URL::parse(activityImageBaseAddress() + *path);
    std::string title = cap(item("title").value_or(""));
    std::string subtitle = cap(item("subtitle").value_or(""));
    auto buttonValue = item("buttonTitle");
    // "Continue" is used only when the link has no button title; an empty one is kept as empty.
    std::string button = buttonValue ? cap(*buttonValue) : localized("Continue");
    auto popup = std::make_shared<DXActivityEasyImageAlertView>();
    popup->show(nav->viewIfLoaded(), url, title, subtitle, button);
    appEventView = popup;
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // Pressing the button lets go of the popup, after which viewDidAppear has nothing to raise.
    popup->createButtonEvent = [weak] {
        if (auto s = locked<DXHomeViewController>(weak)) s->appEventView.reset();
    };
}

// ---- Share-sheet callbacks ----------------------------------------------------------

void DXHomeViewController::onShareViewClick() {
    if (isSelecting) setSelecting(false);
}

void DXHomeViewController::onShareOperationFinishedWithResult(bool) {
    // The result is ignored, so the shared documents' drafts are committed however the share
    // ended. An unset list counts as empty.
    DXImageFolderArrayAgg::shared().commitDrafts(shareModels.value_or(std::vector<DXImageFolderAggPtr>{}));
    DXRateModuleApi::shared().operationType = "share";
    DXWidgetKitManager::refreshWidgetKitData();
    // Emptied so that a second callback does not commit the same documents again; an unset list
    // stays unset.
    if (shareModels) shareModels = std::vector<DXImageFolderAggPtr>{};
}

void DXHomeViewController::openExportPreview(const DXImageFolderAggPtr& document) {
    auto* nav = navigationController();
    if (!nav) return;
    auto preview = std::make_shared<DXExportPreviewViewController>();
    preview->model = document;
    preview->stateType = "";
    // The home screen hands itself over as the share delegate, which again needs a controller
    // owned by a shared_ptr.
    preview->shareDelegate = std::static_pointer_cast<DXHomeViewController>(shared_from_this());
    nav->pushViewController(preview, true);
}

// ---- Zoom transition ----------------------------------------------------------------

pf::Rect DXHomeViewController::coverFrame(pf::IndexPath path) {
    auto frame = collectionView->frameForItem(path).value_or(pf::Rect{});
    // The cover is inset 20 at each side and 11 at the top, and ends 55 above the cell's bottom. A
    // cell of 150 by 202 gives a cover of 110 by 136.
    pf::Rect cover{frame.minX() + 20, frame.minY() + 11, frame.width() - 40, frame.height() - 66};
    pf::Rect inHome = collectionView->convertRectTo(cover, view().get());
    auto* nav = navigationController();
    // Given in the navigation view's coordinates when there is one, because zoomInfo takes its
    // snapshot from that view and the two must line up.
    return nav ? view()->convertRectTo(inHome, nav->view().get()) : inHome;
}

pf::ViewPtr DXHomeViewController::coverImageCopy(pf::IndexPath path) {
    // The cast gives null for a folder cell or for one that is not on screen; the copy then has no
    // image and no frame.
    auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(collectionView->cellForItem(path));
    auto copy = std::make_shared<pf::ImageView>(cell ? cell->coverImageView->image() : nullptr);
    copy->setClipsToBounds(true);
    if (cell) {
        copy->setFrame(cell->coverImageView->frame());
        copy->setContentMode(cell->coverImageView->contentMode());
    }
    return copy;
}

DXScaleAnimatorInfo DXHomeViewController::zoomInfo() {
    auto target = targetDocumentInfo.lock();
    auto root = view();
    if (target && collectionView) {
        for (const auto& path : collectionView->indexPathsForVisibleItems()) {
            // The grid's visible paths can be older than the models, so each index is checked
            // before it is used.
            if (path.section != 0 || path.item >= long(cellModels.size())) continue;
            // Compares identity, not content: the cell must hold the very object that was tapped.
            // The cast only brings the target to the type the models store.
            if (cellModels[path.item]->folderModel != std::static_pointer_cast<DXImageFolderProtocol>(target)) continue;
            pf::ViewPtr screen;
            if (auto* nav = navigationController(); nav && nav->viewIfLoaded()) {
                // The screen behind the flying cover, without the cell itself.
                auto cell = collectionView->cellForItem(path);
                // Hidden for the snapshot alone and shown again right after it; otherwise the
                // cover would appear twice, in the picture and flying above it.
                if (cell) cell->setHidden(true);
                screen = std::make_shared<pf::ImageView>(pf::snapshotView(*nav->viewIfLoaded()));
                if (cell) cell->setHidden(false);
            }
            return DXScaleAnimatorInfo(screen, coverImageCopy(path), coverFrame(path));
        }
    }
    pf::Rect b = root->bounds();
    // Without a visible cell for the target the zoom has no pictures and starts from a point in
    // the middle of the view, (195, 422) for 390 by 844.
    return DXScaleAnimatorInfo(nullptr, nullptr, {b.midX(), b.midY(), 0, 0});
}
