// Drag and drop on the home grid: one item at a time; dropping between
// items reorders the top level, dropping a document on a virtual folder
// moves it into the folder. Folders never go into folders.

#include "Modules/Home/Main/DXHomeViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Render.h"

namespace {
constexpr double kPreviewScale = 0.8;
constexpr double kFolderTitleArea = 55;

// A null item counts as not a folder, so callers can pass a failed lookup straight in.
bool isFolder(const DXImageFolderItemPtr& item) { return item && item->isFolder(); }
}  // namespace

// Starts a drag and stores its index path, which dropSessionDidUpdate later uses to look up the
// dragged model. An index outside cellModels still yields one drag item, but with empty text and a
// null localObject.
std::vector<pf::DragItemPtr> DXHomeViewController::itemsForBeginningDragSession(pf::CollectionView&, pf::IndexPath p) {
    DXHomeCellModelPtr entry;
    if (p.item >= 0 && p.item < long(cellModels.size())) entry = cellModels[p.item];
    draggingSrcIndexPath = p;
    auto item = std::make_shared<pf::DragItem>();
    item->providedText = entry && entry->folderModel ? entry->folderModel->name() : std::string();
    item->localObject = entry;
    // The provider may run after the screen has gone. The weak reference doesn't keep the screen
    // alive, and a failed lock just means no preview.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    item->previewProvider = [weak, p]() -> pf::ViewPtr {
        auto s = std::static_pointer_cast<DXHomeViewController>(weak.lock());
        return s ? s->dragPreview(p) : nullptr;
    };
    return {item};
}

// Takes a snapshot of the live cell at its own display scale and shrinks only the frame, so a 100
// by 150 cell gives an 80 by 120 preview. Returns null when the grid has no cell for that path.
pf::ViewPtr DXHomeViewController::dragPreview(pf::IndexPath p) {
    auto cell = collectionView ? collectionView->cellForItem(p) : nullptr;
    if (!cell) return nullptr;
    auto image = pf::snapshotView(*cell, std::nullopt, cell->traitCollection().displayScale);
    if (!image) return nullptr;
    auto preview = std::make_shared<pf::ImageView>(image);
    preview->setFrame({0, 0, image->size().width * kPreviewScale, image->size().height * kPreviewScale});
    preview->setBackgroundColor(pf::Color::clear());
    return preview;
}

bool DXHomeViewController::canHandleDropSession(pf::CollectionView&, const pf::DropSession&) {
    return !isSelecting && !isDataReloading;
}

// The proposal returned here decides what happens on release: performDrop acts on Move alone, and
// applyDrop reads the intent to choose between moving into a folder and reordering.
pf::DropProposal DXHomeViewController::dropSessionDidUpdate(pf::CollectionView& cv, const pf::DropSession& session,
                                                            std::optional<pf::IndexPath>) {
    using pf::DropIntent;
    using pf::DropOperation;
    if (session.items.size() != 1) return {DropOperation::Cancel, DropIntent::Unspecified};
    if (!dragInteraction || !dragInteraction->hasActiveDrag())
        return {DropOperation::Copy, DropIntent::InsertAtDestinationIndexPath};
    auto hover = cv.indexPathForItemAtPoint(session.location);
    const long count = long(cellModels.size());
    // Gives null for a missing or out-of-range path, so the test below needs no bounds checks of
    // its own.
    auto modelAt = [&](const std::optional<pf::IndexPath>& p) -> DXImageFolderItemPtr {
        if (!p || p->item < 0 || p->item >= count) return nullptr;
        return cellModels[p->item]->folderModel;
    };
    auto dragged = modelAt(draggingSrcIndexPath);
    auto hovered = modelAt(hover);
    // A non-null model proves that its path is set, so hover and draggingSrcIndexPath can be
    // dereferenced at the end of this condition.
    if (dragged && hovered && !isFolder(dragged) && isFolder(hovered) && hover->item != draggingSrcIndexPath->item) {
        highlightDropTarget(hover);
        return {DropOperation::Move, DropIntent::InsertIntoDestinationIndexPath};
    }
    // Reached when the drag is no longer over a folder that can take it, so the folder painted
    // earlier goes back to its resting colour.
    highlightDropTarget(std::nullopt);
    return {DropOperation::Move, DropIntent::InsertAtDestinationIndexPath};
}

// Moves the highlight from the place in draggingDstIndexPath to next; nullopt just clears it. The
// old place is painted first so that, when both are the same folder, the highlight colour is the
// one that stays. Documents get a clear background in either case.
void DXHomeViewController::highlightDropTarget(std::optional<pf::IndexPath> next) {
    auto paint = [&](const std::optional<pf::IndexPath>& p, const char* folderColour) {
        if (!p || p->item < 0 || p->item >= long(cellModels.size()) || !cellModels[p->item]->folderModel) return;
        auto cell = collectionView ? collectionView->cellForItem(*p) : nullptr;
        if (!cell) return;
        if (isFolder(cellModels[p->item]->folderModel)) cell->setBackgroundColor(pf::Color::namedOr(folderColour, pf::Color::white()));
        else cell->setBackgroundColor(pf::Color::clear());
    };
    paint(draggingDstIndexPath, "fill_secondary_5");
    paint(next, "fill_secondary_20");
    draggingDstIndexPath = next;
}

void DXHomeViewController::performDrop(pf::CollectionView& cv, pf::DropCoordinator& coordinator) {
    pf::IndexPath destination = coordinator.destinationIndexPath.value_or(pf::IndexPath{0, 0});
    if (coordinator.proposal.operation != pf::DropOperation::Move) return;
    for (const auto& item : coordinator.items) {
        // An item without a source path has no place in this grid to move from, and it ends the
        // loop.
        if (!item.sourceIndexPath) break;
        pf::IndexPath source = *item.sourceIndexPath;
        // A drop past the end of the grid lands on the last place there is.
        long last = long(cellModels.size()) - 1;
        if (last < 0) break;
        pf::IndexPath target = destination;
        // With five items the last index is 4, so a destination of 5 becomes 4.
        if (target.item > last) target.item = last;
        if (target.item < 0) target.item = 0;
        // For a move into a folder, this is where the folder stands once the document has left. A
        // document at 1 dropped on a folder at 4 leaves the folder at 3, and that cell is
        // refreshed when the batch ends.
        pf::IndexPath adjusted = source.item < target.item ? pf::IndexPath{source.section, target.item - 1} : target;
        cv.performBatchUpdates([&] { applyDrop(coordinator, source, target, item); },
                               [this, adjusted](bool) { refreshCell(adjusted); });
        if (coordinator.proposal.intent == pf::DropIntent::InsertIntoDestinationIndexPath) {
            bool targetIsFolder = target.item >= 0 && target.item < long(cellModels.size()) &&
                                  isFolder(cellModels[target.item]->folderModel);
            DXStatisticTool::trackEvent(targetIsFolder ? "dx_3_3_folder_move_succ" : "dx_3_2_doc_main_move_succ");
        }
    }
    highlightDropTarget(std::nullopt);
}

// Runs inside performDrop's batch update and changes cellModels, the library and the grid
// together. Positions in cellModels are handed to the library as they are, so both must hold the
// same items in the same order.
void DXHomeViewController::applyDrop(pf::DropCoordinator& coordinator, pf::IndexPath source, pf::IndexPath destination,
                                     const pf::DropItem& item) {
    auto& library = DXImageFolderArrayAgg::shared();
    if (source.item < 0 || source.item >= long(cellModels.size())) return;
    if (coordinator.proposal.intent == pf::DropIntent::InsertIntoDestinationIndexPath) {
        cellModels.erase(cellModels.begin() + source.item);
        // Both indexes are those from before the removal, although cellModels has already lost the
        // document.
        library.moveWithIndex(source.item, destination.item);
        // The folder now stands one place earlier when the document was before it.
        pf::IndexPath folderPath = source.item < destination.item ? pf::IndexPath{0, destination.item - 1} : destination;
        pf::Rect target;
        // The grid hasn't been told of the deletion yet, so the folder's cell is still found under
        // the old destination, not under folderPath.
        if (auto cell = std::dynamic_pointer_cast<DXHomeFolderCell>(collectionView->cellForItem(destination))) {
            double w = cell->frame().width(), h = cell->frame().height();
            // An empty rectangle at the middle of the area above the title: a cell 100 wide and
            // 155 high gives the point 50, 50.
            target = {w / 2, (h - kFolderTitleArea) / 2, 0, 0};
        }
        coordinator.dropIntoItem(item.dragItem, folderPath, target);
        collectionView->deleteItems({source});
    } else {
        auto entry = cellModels[source.item];
        cellModels.erase(cellModels.begin() + source.item);
        // The limit is taken after the erase. With five items, moving 1 to 4 leaves four, and
        // inserting at 4 puts the entry at the end. The library gets this same final index.
        long to = std::min<long>(destination.item, long(cellModels.size()));
        cellModels.insert(cellModels.begin() + to, entry);
        library.moveFrom(source.item, to);
        coordinator.dropToItem(item.dragItem, {0, to});
        collectionView->reloadData();
    }
    DXWidgetKitManager::refreshWidgetKitData();
}

// Reconfigures the cell in place, if the grid has one for this path. The range is checked again
// because the drop may have shortened cellModels since the path was worked out.
void DXHomeViewController::refreshCell(pf::IndexPath path) {
    if (path.item < 0 || path.item >= long(cellModels.size()) || !collectionView) return;
    if (auto cell = collectionView->cellForItem(path)) configureCell(cell, path);
}
