#pragma once
// Drag and drop inside a collection view: a drag session of drag items, the
// drop proposal (operation and intent) a drop delegate answers while the
// session moves, and the coordinator a drop delegate performs the drop with.
//
// A `CollectionViewDragInteraction` attaches to one collection view: a long
// press on an item begins a drag (the drag delegate supplies the items),
// moving the finger updates the proposal, lifting it performs the drop when
// the last proposal was neither cancel nor forbidden. Tests and hosts drive
// the same steps directly (beginDrag / moveDrag / endDrag) or hand in a
// session that started outside the grid (beginExternalDrop).

#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/CollectionView.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class GestureRecognizer;

enum class DropOperation { Cancel, Forbidden, Copy, Move };
enum class DropIntent { Unspecified, InsertAtDestinationIndexPath, InsertIntoDestinationIndexPath };

struct DropProposal {
    DropOperation operation = DropOperation::Cancel;
    DropIntent intent = DropIntent::Unspecified;
};

struct DragItem {
    std::string providedText;   // what the item provider holds
    std::any localObject;       // only seen by the app that started the drag
    std::function<ViewPtr()> previewProvider;
};
using DragItemPtr = std::shared_ptr<DragItem>;

class DropSession {
public:
    std::vector<DragItemPtr> items;
    Point location;             // in the collection view's coordinates
    bool fromThisApp = true;
    Point locationInView(const View& view, const View& collectionView) const {
        return collectionView.convertPointTo(location, &view);
    }
};

struct DropItem {
    DragItemPtr dragItem;
    std::optional<IndexPath> sourceIndexPath;
};

// What the drop delegate did with each item, in order.
struct PerformedDrop {
    DragItemPtr item;
    IndexPath destination;
    bool intoItem = false;
    Rect targetRect;            // intoItem: the rectangle in the target cell
};

class DropCoordinator {
public:
    std::vector<DropItem> items;
    std::optional<IndexPath> destinationIndexPath;
    DropProposal proposal;
    DropSession session;
    void dropToItem(const DragItemPtr& item, IndexPath destination) { performed.push_back({item, destination, false, {}}); }
    void dropIntoItem(const DragItemPtr& item, IndexPath destination, Rect rectInCell) {
        performed.push_back({item, destination, true, rectInCell});
    }
    std::vector<PerformedDrop> performed;
};

class CollectionViewDragDelegate {
public:
    virtual ~CollectionViewDragDelegate() = default;
    virtual std::vector<DragItemPtr> itemsForBeginningDragSession(CollectionView& cv, IndexPath path) = 0;
    virtual bool dragSessionAllowsMoveOperation(CollectionView& cv) { return true; }
};

class CollectionViewDropDelegate {
public:
    virtual ~CollectionViewDropDelegate() = default;
    virtual bool canHandleDropSession(CollectionView& cv, const DropSession& session) { return true; }
    virtual DropProposal dropSessionDidUpdate(CollectionView& cv, const DropSession& session,
                                              std::optional<IndexPath> destination) = 0;
    virtual void performDrop(CollectionView& cv, DropCoordinator& coordinator) = 0;
};

class CollectionViewDragInteraction : public std::enable_shared_from_this<CollectionViewDragInteraction> {
public:
    // Adds the long-press recogniser that starts drags on `cv`.
    static std::shared_ptr<CollectionViewDragInteraction> attach(const std::shared_ptr<CollectionView>& cv);

    std::weak_ptr<CollectionViewDragDelegate> dragDelegate;
    std::weak_ptr<CollectionViewDropDelegate> dropDelegate;
    bool enabled = true;

    // A drag of the item at `path`; false when no item or no drag items.
    bool beginDrag(IndexPath path);
    // A session that began in another app, entering at `location`.
    bool beginExternalDrop(std::vector<DragItemPtr> items, Point location);
    // Moves the session to `location` (collection view coordinates) and asks
    // for a proposal; nothing when no drop delegate takes the session.
    std::optional<DropProposal> moveDrag(Point location);
    // Performs the drop at the last location when the proposal allows it;
    // true when a drop was performed.
    bool endDrag();
    void cancelDrag();

    bool hasActiveDrag() const { return localDrag_.has_value(); }
    bool hasSession() const { return session_.has_value(); }
    const std::optional<DropProposal>& lastProposal() const { return proposal_; }
    // The coordinator of the last performed drop (tests read what was placed).
    const std::optional<DropCoordinator>& lastCoordinator() const { return coordinator_; }

private:
    void handleLongPress(GestureRecognizer& g);
    std::weak_ptr<CollectionView> collectionView_;
    std::shared_ptr<GestureRecognizer> recognizer_;
    std::optional<IndexPath> localDrag_;
    std::optional<DropSession> session_;
    std::optional<DropProposal> proposal_;
    std::optional<DropCoordinator> coordinator_;
};

}  // namespace pf
