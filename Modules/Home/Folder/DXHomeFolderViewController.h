/*
 * Declares a controller that serves as its grid's data source, delegate, drag delegate and drop
 * delegate, and also answers the move sheet and the share view. The grid's item count comes
 * straight from cellModels, so that vector and what the grid shows have to change together.
 * Selection state lives in isSelecting and selectedIndexs, beside the isChoosed flag in the cell
 * models, so code that changes one has to keep the others in step. The folder and the views are
 * pointers that start out empty, and a move reported by the sheet leads back to reloadList.
 */
#pragma once
// The screen of one virtual folder: its documents in the home grid's cells,
// the folder's name as a title that renames the folder when tapped, a
// Select / Cancel button for selection mode with the bottom bar of delete,
// share and move, opening (after the PIN for a locked document), reordering
// by drag and drop, the add button that scans into this folder, and search.

#include "Model/DXImageFolderVirtual.h"
#include "Modules/Home/Main/DXHomeCellModel.h"
#include "Modules/Home/Move/DXHomeFolderMoveViewController.h"
#include "Modules/Home/Neighbours/DXHomeNeighbourScreens.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/DragDrop.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DXHomeFolderViewController : public pf::ViewController,
                                   public pf::CollectionViewDataSource,
                                   public pf::CollectionViewDelegate,
                                   public pf::CollectionViewDragDelegate,
                                   public pf::CollectionViewDropDelegate,
                                   public DXHomeFolderMoveViewControllerDelegate,
                                   public DXShareDocumentViewDelegate {
public:
    static constexpr const char* kShowEvent = "dx_3_1_doc_main_show";
    static constexpr const char* kSelectEvent = "dx_3_2_doc_main_select";
    static constexpr const char* kDetailEvent = "dx_3_3_doc_detail_show";
    static constexpr const char* kScanStartEvent = "dx_1_1_scan_start";
    static constexpr const char* kSearchEvent = "dx_3_5_seach_start";
    static constexpr const char* kDeleteEvent = "dx_3_2_doc_main_delete";
    static constexpr double kSelectionBarHeight = 56;
    static constexpr double kSelectionBarSlide = 0.3;

    // Leaves virtualModel empty, so a screen built this way needs its folder set before anything
    // reads it.
    DXHomeFolderViewController() = default;
    explicit DXHomeFolderViewController(DXImageFolderVirtualPtr folder) : virtualModel(std::move(folder)) {}
    ~DXHomeFolderViewController() override;
    std::string className() const override { return "DXHomeFolderViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(pf::Size size);

    // Actions.
    void backAction();
    void renameTitle();
    void clickRightBar();
    void clickAddButton();
    void clickSearchButton();
    void clickDeleteButton();
    void clickShareButton();
    void clickMoveButton();
    void openExportPreview(const DXImageFolderAggPtr& document);

    // Grid.
    void reloadList();
    void setSelecting(bool on);
    void updateItemSize(double width);
    // The section argument is ignored, as the grid is one flat list. After cellModels grows or
    // shrinks the grid has to be told, or it keeps asking for cells by the old count.
    long numberOfItems(pf::CollectionView&, long) override { return long(cellModels.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void openPreview(const DXImageFolderAggPtr& document, pf::IndexPath path);

    // Reordering inside the folder.
    std::vector<pf::DragItemPtr> itemsForBeginningDragSession(pf::CollectionView& cv, pf::IndexPath path) override;
    // The destination is optional, so an implementation has to cope with a drag that has no target
    // position.
    pf::DropProposal dropSessionDidUpdate(pf::CollectionView& cv, const pf::DropSession& session,
                                          std::optional<pf::IndexPath> destination) override;
    void performDrop(pf::CollectionView& cv, pf::DropCoordinator& coordinator) override;

    // Sheets.
    void onHomeFolderViewClose() override {}
    // A move may have taken documents out of this folder, so the list is refreshed. Closing the
    // sheet changes nothing here, which is why onHomeFolderViewClose is empty.
    void onHomeFolderDidMove() override { reloadList(); }
    void onShareViewClick() override;
    void onShareOperationFinishedWithResult(bool result) override;

    // State, as the screen keeps it.
    DXImageFolderVirtualPtr virtualModel;
    // These are positions, not documents: after a reorder or a rebuild of cellModels an old path
    // can point at a different document.
    std::vector<pf::IndexPath> selectedIndexs;
    // The vector holds shared pointers, so a copy of it still refers to the same models and a
    // changed isChoosed shows through both.
    std::vector<DXHomeCellModelPtr> cellModels;
    // Having no value is distinct from holding an empty list, so test the optional before using
    // the vector.
    std::optional<std::vector<DXImageFolderAggPtr>> shareModels;
    bool isSelecting = false;
    std::string fromType = "Folder";
    bool isDataReloading = false;
    bool isDataNeedReload = false;
    int reloadCount = 0;  // grid rebuilds so far
    std::shared_ptr<pf::CollectionView> collectionView;
    std::shared_ptr<pf::Label> documentLabel, titleSelectLabel;
    std::shared_ptr<pf::Button> rightButton, addButton, searchButton, deleteButton, shareButton, moveButton;
    std::shared_ptr<pf::View> bottomBarView;
    std::shared_ptr<pf::CollectionViewDragInteraction> dragInteraction;
    std::shared_ptr<DXPreviewPasswordView> passwordView;
    std::shared_ptr<DXPreviewPasswordView> passwordViewLazy();

private:
    // Returns its own vector, so a caller can rebuild cellModels or clear the selection while
    // walking the result.
    std::vector<DXImageFolderAggPtr> selectedDocuments() const;
    void setSelectionButtonsEnabled(bool enabled);
    void updateTitle();
    void updateSelectedCount();
    void layoutBottomBar();
    pf::ViewPtr pinHost();
    double bottomBarOffset_ = 0;
    // The entries are plain numbers, so destroying the vector ends nothing by itself; whatever
    // they stand for has to be ended explicitly.
    std::vector<std::uint64_t> observers_;
};
