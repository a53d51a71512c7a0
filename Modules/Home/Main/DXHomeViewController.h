#pragma once
// The app's root screen: the library as one grid of documents and virtual
// folders, kept in step with the library's notifications (reloads never
// overlap: requests during a reload cause exactly one more), with selection
// mode (delete, share, move), the import menu, new folders, search, rename
// by title tap, drag and drop, the leftover-draft offer on first
// appearance, the activity pop-up and the home-show event.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Home/Main/DXHomeCellModel.h"
#include "Modules/Home/Move/DXHomeFolderMoveViewController.h"
#include "Modules/Home/Neighbours/DXHomeNeighbourScreens.h"
#include "Modules/Home/Picker/DXPDFPageImage.h"
#include "Modules/Home/Picker/DXPDFPagePickerViewController.h"
#include "Modules/Home/ImportMenu/DXHomeImportMenuView.h"
#include "Modules/Home/TopBar/DXAddButtonView.h"
#include "Modules/Home/TopBar/DXHomeRightBarView.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Modules/Preview/PreviewMain/DXScaleAnimatorInfo.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/DragDrop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DXHomeViewController : public pf::ViewController,
                             public pf::CollectionViewDataSource,
                             public pf::CollectionViewDelegate,
                             public pf::CollectionViewDragDelegate,
                             public pf::CollectionViewDropDelegate,
                             public DXHomeFolderMoveViewControllerDelegate,
                             public DXShareDocumentViewDelegate,
                             public DXScaleAnimatorProtocol {
public:
    static constexpr const char* kHomeShowEvent = "dx_1_1_home_show";
    static constexpr const char* kAppDidFinishLoadingNotification = "AppDeployerDidFinishLoadingNotification";
    static constexpr const char* kHomeActivityNotification = "kHomeActivityNotification";
    static constexpr double kSelectionBarHeight = 56;
    static constexpr double kSelectionBarSlide = 0.3;
    // Texts an activity link may carry; longer ones are cut.
    static constexpr std::size_t kActivityTextLimit = 200;

    // A home screen observing the launch's end from its creation.
    static std::shared_ptr<DXHomeViewController> make();
    DXHomeViewController();
    ~DXHomeViewController() override;
    std::string className() const override { return "DXHomeViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(pf::Size size);

    // ---- Grid and reload -----------------------------------------------------
    void reloadList();
    void updateEmptyState();
    void updateItemSize(double width);
    void offerSelectControl(bool offer);
    int reloadCount() const { return reloadCount_; }

    long numberOfItems(pf::CollectionView&, long) override { return long(cellModels.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void configureCell(const pf::CollectionViewCellPtr& cell, pf::IndexPath path);
    void openPreview(const DXImageFolderAggPtr& document, pf::IndexPath path);
    std::shared_ptr<DXPreviewPasswordView> passwordViewLazy();

    // ---- Launch, draft, activity ----------------------------------------------
    void onAppFinishLoadingWithNotify();
    void onActivityNotify(const std::shared_ptr<void>& object);
    void checkLeftoverDraft(const DXImageFolderAggPtr& temp);
    static void renderAllPages(const DXImageFolderAggPtr& document, const pf::ViewPtr& host,
                               std::function<void()> completion);
    void showActivity(const pf::URL& components);
    // The link's "imagePath" when it is a relative path of safe characters.
    static std::optional<std::string> safeActivityImagePath(const std::string& value);
    static std::optional<pf::URL>& pendingActivityComponents();
    static bool& didFirstAppear();
    static std::string& activityImageBaseAddress();

    // ---- Actions ----------------------------------------------------------------
    void clickLeftBar();
    void onRightViewActionWithSender();
    void onChallengeClicked();
    void clickAddButton(bool fromEmptyBackground);
    void handleImportMenuAction(DXHomeImportMenuView::ActionType action);
    void handleImportMenuClose();
    void openScanCamera(bool importOnceAfterAppeared);
    void presentFileImportPicker();
    void handlePickedFiles(const std::optional<std::vector<pf::URL>>& urls);
    void importPickedFiles(const std::vector<pf::URL>& urls, DXShareExtensionManager::PageType type);
    void clickAddFolderButton();
    void clickSearchButton();
    void clickDeleteButton();
    void deleteSelectedItems();
    void clickShareButton();
    void clickMoveButton();
    void setSelecting(bool on);
    void updateTitleButtons();
    void openExportPreview(const DXImageFolderAggPtr& document);
    void showShareSheet(const std::vector<DXImageFolderAggPtr>& documents, const std::string& shareType,
                        const std::string& formatName);
    // Asks each locked document's PIN in turn, then shares those unlocked.
    void shareLockedInTurn(std::vector<DXImageFolderAggPtr> documents, const std::string& shareType,
                           const std::string& formatName);
    void onGoToDocumentsPart();
    void onGoToToolsPart();

    // ---- Tools (the tools part behind the tab bar) ------------------------------
    // Share result of shareFile: 0 closed without an activity, 1 completed, 2 error.
    using ShareFileCompletion = std::function<void(int)>;
    void onConvertDocToPDF();
    void onConvertPptToPDF();
    void onConvertImageToPDF();
    void onEditLockPdf();
    void onConvertPDFToLongImage();
    void shareFile(const std::string& path, ShareFileCompletion completion, const pf::ViewControllerPtr& from);
    // The background part of the lock tool; waits on the PIN panel.
    static void lockPickedPDF(const std::optional<std::vector<pf::URL>>& urls,
                              std::weak_ptr<pf::ViewController> home);
    void askPDFPassword(const std::string& path, std::function<void(std::optional<std::string>)> completion);
    void askLockPIN(std::function<void(std::optional<std::string>)> completion);
    void exportFile(const pf::URL& url);
    // The buttons of the tools part, by action name.
    std::vector<std::pair<std::string, std::shared_ptr<pf::Button>>> toolButtons;

    // ---- PDF page picking: chosen pages of a PDF file as one long image -------
    // The entry of the PDF-to-long-image tool: opens the first file (nothing
    // happens when it is no PDF or the home screen is gone), asks for its
    // password when it is locked and pushes the page picker.
    static void importPDFDocument(const std::vector<pf::URL>& urls, std::weak_ptr<DXHomeViewController> home);
    // The page list, after the password when needed (empty when the file
    // stays locked); the completion runs on the main queue.
    static void loadPDFPages(std::shared_ptr<DXPDFDocument> document, const std::string& name,
                             std::function<void(std::vector<DXPDFPageImagePtr>)> completion);
    static void askPDFPassword(const std::shared_ptr<DXPDFDocument>& document, std::function<void(bool unlocked)> completion);
    void showPDFPagePicker(std::vector<DXPDFPageImagePtr> pages);
    void onPDFPagesPicked(const std::vector<DXPDFPageImagePtr>& pages);
    // Writes <Caches>/temp/<file name>.jpeg from the pages, top to bottom,
    // and shares it; a completed share pops the picker.
    void convertPDFPagesToLongImage(std::vector<DXPDFPageImagePtr> pages);
    // The picker on screen, if any.
    std::weak_ptr<DXPDFPagePickerViewController> pdfPagePicker;
    // Which delete question the counts ask, and its argument.
    static std::pair<std::string, long> deleteQuestion(long documents, long folders);

    void onHomeFolderViewClose() override {}
    void onHomeFolderDidMove() override { reloadList(); }
    void onShareViewClick() override;
    void onShareOperationFinishedWithResult(bool result) override;

    // ---- Zoom transition to a document's page ------------------------------------
    DXScaleAnimatorInfo animatorOriginalInfo() override { return zoomInfo(); }
    DXScaleAnimatorInfo animatorTargetInfo() override { return zoomInfo(); }
    DXScaleAnimatorInfo zoomInfo();
    // The cover's area of the cell at the path, in the navigation controller's view.
    pf::Rect coverFrame(pf::IndexPath path);
    pf::ViewPtr coverImageCopy(pf::IndexPath path);

    // ---- Drag and drop ----------------------------------------------------------
    std::vector<pf::DragItemPtr> itemsForBeginningDragSession(pf::CollectionView& cv, pf::IndexPath path) override;
    bool canHandleDropSession(pf::CollectionView& cv, const pf::DropSession& session) override;
    pf::DropProposal dropSessionDidUpdate(pf::CollectionView& cv, const pf::DropSession& session,
                                          std::optional<pf::IndexPath> destination) override;
    void performDrop(pf::CollectionView& cv, pf::DropCoordinator& coordinator) override;
    void highlightDropTarget(std::optional<pf::IndexPath> path);
    void applyDrop(pf::DropCoordinator& coordinator, pf::IndexPath source, pf::IndexPath destination,
                   const pf::DropItem& item);
    void refreshCell(pf::IndexPath path);
    pf::ViewPtr dragPreview(pf::IndexPath path);

    // ---- State -----------------------------------------------------------------
    std::vector<pf::IndexPath> selectedIndexs;
    std::vector<DXHomeCellModelPtr> cellModels;
    std::optional<std::vector<DXImageFolderAggPtr>> shareModels;
    bool isSelecting = false;
    std::string fromType = "Home";
    std::shared_ptr<DXHomeRightBarView> rightButtonsView;
    bool isDataReloading = false;
    bool isDataNeedReload = false;
    std::shared_ptr<DXPreviewPasswordView> passwordView;
    std::weak_ptr<DXImageFolderAgg> targetDocumentInfo;
    std::optional<pf::IndexPath> draggingSrcIndexPath, draggingDstIndexPath;
    bool isAppActive = false;
    std::shared_ptr<DXActivityEasyImageAlertView> appEventView;

    // ---- Views -------------------------------------------------------------------
    std::shared_ptr<pf::Label> pageTitleLabel, titleSelectLabel;
    std::shared_ptr<pf::Button> newFolderButton, searchButton, addButton, leftBarButton;
    std::shared_ptr<pf::CollectionView> collectionView;
    std::shared_ptr<pf::CollectionViewDragInteraction> dragInteraction;
    std::shared_ptr<DXAddButtonView> emptyBGView;
    std::shared_ptr<pf::TapGestureRecognizer> emptyBackgroundTap;
    std::shared_ptr<pf::Button> emptyAddButton;
    std::shared_ptr<pf::View> bottomTabBarView, toolsContainerView;
    std::shared_ptr<pf::Button> bottomDocumentsButton, bottomToolsButton;
    std::shared_ptr<pf::View> bottomBarView;
    std::shared_ptr<pf::Button> deleteButton, shareButton, moveButton;
    double bottomBarViewBottomMargin = 0;
    std::shared_ptr<DXHomeImportMenuView> importMenu;

private:
    void makeToolButtons();
    void convertOfficeFile(std::vector<std::string> types, const std::string& format);
    void observeNotifications();
    void setupNavigationBar();
    void setupCollectionView();
    void makeBottomBarIfNeeded();
    void layoutBottomBar();
    void finishReload();
    void setSelectionButtonsEnabled(bool on);
    std::vector<DXImageFolderItemPtr> selectedModels() const;
    pf::ViewPtr passwordHost();
    void showDeletePin(const std::string& pin, const std::string& name, std::function<void(bool)> reply);
    double bottomInset() const;
    double topInset() const;

    std::vector<std::uint64_t> observers_;
    std::uint64_t launchObserver_ = 0;
    int reloadCount_ = 0;
};
