/*
 * Keeps at most one drop session and walks it through begin, move and end, driven by a long press
 * or by direct calls. beginDrag and beginExternalDrop open the session, moveDrag stores the drop
 * delegate's latest answer, and endDrag acts on that stored answer. Both ways out pass through
 * cancelDrag, which clears the session state. The collection view and both delegates are held
 * weakly and locked again on each use.
 */
#include "Platform/UI/DragDrop.h"

#include "Platform/UI/GestureRecognizer.h"

namespace pf {

namespace {

// The item under the point; past the last item (below it, or beside it on
// its row) the insertion point after the last item.
std::optional<IndexPath> destinationFor(const CollectionView& cv, Point p) {
    // With 5 items the last is item 4: a point below its frame gives {0, 5}, while a point in a
    // gap between earlier items gives none.
    if (auto hit = cv.indexPathForItemAtPoint(p)) return hit;
    long count = cv.numberOfItems(0);
    if (count <= 0) return std::nullopt;
    auto last = cv.frameForItem({0, count - 1});
    if (!last) return std::nullopt;
    if (p.y > last->maxY() || (p.y >= last->minY() && p.x > last->maxX())) return IndexPath{0, count};
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CollectionViewDragInteraction> CollectionViewDragInteraction::attach(
    const std::shared_ptr<CollectionView>& cv) {
    auto interaction = std::make_shared<CollectionViewDragInteraction>();
    interaction->collectionView_ = cv;
    // Without a collection view the caller still gets an interaction, just with no recogniser.
    if (!cv) return interaction;
    auto press = std::make_shared<LongPressGestureRecognizer>();
    // The interaction owns the recogniser and the recogniser owns this action, so a strong capture
    // would be a cycle that keeps both alive.
    std::weak_ptr<CollectionViewDragInteraction> weak = interaction;
    press->addTarget([weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleLongPress(g);
    });
    // Once the press is held, the finger drags the item anywhere.
    press->allowableMovement = 1e9;
    cv->addGestureRecognizer(press);
    interaction->recognizer_ = press;
    return interaction;
}

void CollectionViewDragInteraction::handleLongPress(GestureRecognizer& g) {
    auto cv = collectionView_.lock();
    if (!cv) return;
    Point p = g.locationInView(cv.get());
    switch (g.state()) {
        case GestureState::Began:
            // beginDrag places the session at the item's centre; the move puts it under the finger
            // and fetches the first proposal.
            if (auto path = cv->indexPathForItemAtPoint(p); path && beginDrag(*path)) moveDrag(p);
            break;
        case GestureState::Changed:
            if (session_) moveDrag(p);
            break;
        case GestureState::Ended:
            if (session_) {
                // Refreshes location and proposal at the lift point, since endDrag uses whatever
                // was stored last.
                moveDrag(p);
                endDrag();
            }
            break;
        case GestureState::Cancelled:
        case GestureState::Failed:
            cancelDrag();
            break;
        default:
            break;
    }
}

// All checks, including an empty answer from the delegate, come before any member changes, so a
// refused drag leaves the state as it was.
bool CollectionViewDragInteraction::beginDrag(IndexPath path) {
    auto cv = collectionView_.lock();
    auto delegate = dragDelegate.lock();
    if (!cv || !delegate || !enabled || session_) return false;
    if (path.section >= cv->numberOfSections() || path.item < 0 || path.item >= cv->numberOfItems(path.section))
        return false;
    auto items = delegate->itemsForBeginningDragSession(*cv, path);
    if (items.empty()) return false;
    localDrag_ = path;
    DropSession session;
    session.items = std::move(items);
    if (auto frame = cv->frameForItem(path)) session.location = {frame->midX(), frame->midY()};
    session_ = std::move(session);
    proposal_.reset();
    return true;
}

bool CollectionViewDragInteraction::beginExternalDrop(std::vector<DragItemPtr> items, Point location) {
    if (session_ || items.empty()) return false;
    localDrag_.reset();
    DropSession session;
    session.items = std::move(items);
    session.location = location;
    // Makes endDrag hand out these items without a source index path.
    session.fromThisApp = false;
    session_ = std::move(session);
    proposal_.reset();
    return true;
}

std::optional<DropProposal> CollectionViewDragInteraction::moveDrag(Point location) {
    auto cv = collectionView_.lock();
    auto delegate = dropDelegate.lock();
    if (!cv || !session_) return std::nullopt;
    session_->location = location;
    if (!delegate || !delegate->canHandleDropSession(*cv, *session_)) {
        // Forgetting the earlier proposal means that lifting here performs no drop.
        proposal_.reset();
        return std::nullopt;
    }
    // The delegate sees only an item actually under the point; the insertion point after the last
    // item is worked out in endDrag.
    proposal_ = delegate->dropSessionDidUpdate(*cv, *session_, cv->indexPathForItemAtPoint(location));
    return proposal_;
}

bool CollectionViewDragInteraction::endDrag() {
    auto cv = collectionView_.lock();
    auto delegate = dropDelegate.lock();
    bool performed = false;
    if (cv && delegate && session_ && proposal_ && proposal_->operation != DropOperation::Cancel &&
        proposal_->operation != DropOperation::Forbidden) {
        DropCoordinator coordinator;
        coordinator.proposal = *proposal_;
        coordinator.session = *session_;
        coordinator.destinationIndexPath = destinationFor(*cv, session_->location);
        // Every item of a local drag gets the same source path, that of the pressed item, even
        // when the delegate supplied several.
        for (const auto& item : session_->items)
            coordinator.items.push_back({item, session_->fromThisApp ? localDrag_ : std::nullopt});
        delegate->performDrop(*cv, coordinator);
        // Stored after performDrop, so lastCoordinator includes the placements the delegate
        // recorded.
        coordinator_ = std::move(coordinator);
        performed = true;
    }
    cancelDrag();
    return performed;
}

// Leaves coordinator_ alone, so the last performed drop stays readable after the session ends.
void CollectionViewDragInteraction::cancelDrag() {
    session_.reset();
    localDrag_.reset();
    proposal_.reset();
}

}  // namespace pf
