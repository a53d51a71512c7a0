/*
 * Arranges items in lines along a scroll axis and keeps views only for the frames that meet the
 * current bounds. Each layout pass asks the data source and delegate for counts and sizes,
 * rebuilds frames_ and headerFrames_, then matches visible_ and visibleHeaders_ to them, moving
 * views to and from the pools. Reloads and edits only empty the visible maps and request a layout,
 * so frame and count queries give the previous answers until that pass runs. Selection is stored
 * by index path in selected_, not in cells, so edits renumber it and each pass writes it back onto
 * the cells.
 */
#include "Platform/UI/CollectionView.h"

#include "Platform/UI/Touch.h"

#include <algorithm>

namespace pf {

CollectionViewCell::CollectionViewCell(Rect frame) : View(frame), content_(makeView<View>(Rect{{0, 0}, frame.size})) {
    addSubview(content_);
}

// The content view follows the cell's bounds, so it takes the new size whenever the collection
// view gives the cell another frame.
void CollectionViewCell::layoutSubviews() {
    content_->setFrame(bounds());
    View::layoutSubviews();
}

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {
    layout_->collectionView_ = this;
}

// The layout is shared and may outlive this view, so its raw back pointer must be cleared here.
// The comparison leaves it alone if the layout has since been attached to another collection view.
CollectionView::~CollectionView() {
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

// A null layout is ignored, which keeps layout_ non-null for computeLayout(). The old layout is
// detached before the new one is attached, so passing the same layout again still ends with the
// back pointer set.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> l) {
    if (!l) return;
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
    layout_ = std::move(l);
    layout_->collectionView_ = this;
    reloadData();
}

// The same object also becomes the scroll view's delegate. A new layout is requested because the
// delegate can answer for sizes, insets and spacing.
void CollectionView::setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    delegate_ = d;
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& identifier, std::function<CollectionViewCellPtr()> factory) {
    factories_[identifier] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    // Indexing creates an empty pool the first time an identifier is seen. The cell recycled last
    // comes out first.
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        cell->setHidden(false);
        return cell;
    }
    // An identifier without a usable factory gets a plain CollectionViewCell instead of null.
    auto it = factories_.find(identifier);
    auto cell = it != factories_.end() && it->second ? it->second() : std::make_shared<CollectionViewCell>();
    // Recycling uses this stamp as the pool key, so without it the cell would not come back to the
    // pool it is dequeued from.
    cell->reuseIdentifier_ = identifier;
    return cell;
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                               std::function<CollectionReusableViewPtr()> factory) {
    supplementaryFactories_[kind + "/" + identifier] = std::move(factory);
}

CollectionReusableViewPtr CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                           const std::string& identifier, IndexPath) {
    const std::string key = kind + "/" + identifier;
    auto& pool = supplementaryPool_[key];
    if (!pool.empty()) {
        auto view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
        view->setHidden(false);
        return view;
    }
    auto it = supplementaryFactories_.find(key);
    auto view = it != supplementaryFactories_.end() && it->second ? it->second() : std::make_shared<CollectionReusableView>();
    view->reuseIdentifier_ = identifier;
    // The kind is stored along with the identifier because recycling rebuilds the
    // "kind/identifier" pool key from the view alone.
    view->kind_ = kind;
    return view;
}

// Only the section of the path matters, and any kind other than the section header gives null.
CollectionReusableViewPtr CollectionView::supplementaryView(const std::string& kind, IndexPath path) const {
    if (kind != kCollectionElementKindSectionHeader) return nullptr;
    auto it = visibleHeaders_.find(path.section);
    return it == visibleHeaders_.end() ? nullptr : it->second;
}

// A section whose header band is zero has no entry, so it gives nullopt rather than an empty
// rectangle.
std::optional<Rect> CollectionView::frameForHeader(long section) const {
    auto it = headerFrames_.find(section);
    if (it == headerFrames_.end()) return std::nullopt;
    return it->second;
}

void CollectionView::recycleHeaders() {
    for (auto& [section, view] : visibleHeaders_) {
        view->removeFromSuperview();
        supplementaryPool_[view->kind_ + "/" + view->reuseIdentifier()].push_back(view);
    }
    visibleHeaders_.clear();
}

std::size_t CollectionView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

// Cells go to the pools before the map is cleared, so the next layout pass can dequeue the same
// objects. No frames are computed here.
void CollectionView::reloadData() {
    for (auto& [path, cell] : visible_) {
        cell->removeFromSuperview();
        pool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    recycleHeaders();
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::insertItems(const std::vector<IndexPath>& paths) {
    std::set<IndexPath> moved;
    for (auto s : selected_) {
        // Each path is compared with the item as already shifted, so ascending paths count as
        // positions after the insertion. With item 2 selected and inserts at 0 and 3, it moves to
        // 3, then to 4.
        for (auto& p : paths)
            if (p.section == s.section && p.item <= s.item) ++s.item;
        moved.insert(s);
    }
    selected_ = moved;
    reloadData();
}

void CollectionView::deleteItems(const std::vector<IndexPath>& paths) {
    std::set<IndexPath> kept;
    for (auto s : selected_) {
        if (std::find(paths.begin(), paths.end(), s) != paths.end()) continue;
        // Paths are compared with the item's old number and the shift is applied at the end, so
        // they all count as positions before the deletion. Selected item 5 with 1 and 3 deleted
        // becomes 3.
        long shift = 0;
        for (auto& p : paths)
            if (p.section == s.section && p.item < s.item) ++shift;
        s.item -= shift;
        kept.insert(s);
    }
    selected_ = kept;
    reloadData();
}

void CollectionView::moveItem(IndexPath from, IndexPath to) {
    std::set<IndexPath> moved;
    for (auto s : selected_) {
        if (s == from) s = to;
        else if (s.section == from.section && s.section == to.section) {
            // Items between the two positions close the gap. Moving 1 to 3 turns 2 and 3 into 1
            // and 2; moving 3 to 1 turns 1 and 2 into 2 and 3.
            if (from.item < s.item && s.item <= to.item) --s.item;
            else if (to.item <= s.item && s.item < from.item) ++s.item;
        }
        moved.insert(s);
    }
    selected_ = moved;
    reloadData();
}

// Edits inside the block only mark the view for layout, so one pass here covers them all. The
// completion runs before this method returns and sees the new frames.
void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    if (updates) updates();
    layoutIfNeeded();
    if (completion) completion(true);
}

// Rebuilds every frame from scratch. Per section the cursor passes the header band, the leading
// inset, the lines of items and the trailing inset; an empty section still takes its header and
// insets.
void CollectionView::computeLayout() {
    counts_.clear();
    frames_.clear();
    headerFrames_.clear();
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    Rect b = bounds();
    bool vertical = layout_->scrollDirection == ScrollDirection::Vertical;
    bool mirror = layout_->flipsHorizontallyInOppositeLayoutDirection() &&
                  effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    double cursor = 0;  // along the scroll axis
    double extentAcross = vertical ? b.width() : b.height();
    long sections = ds ? ds->numberOfSections(*this) : 0;
    for (long s = 0; s < sections; ++s) {
        // A negative count from the data source is treated as an empty section.
        long n = std::max(0L, ds->numberOfItems(*this, s));
        counts_.push_back(n);
        EdgeInsets in = (d ? d->insetForSection(*this, s) : std::nullopt).value_or(layout_->sectionInset);
        double line = (d ? d->minimumLineSpacing(*this, s) : std::nullopt).value_or(layout_->minimumLineSpacing);
        double inter = (d ? d->minimumInteritemSpacing(*this, s) : std::nullopt).value_or(layout_->minimumInteritemSpacing);
        double start = vertical ? in.left : in.top;
        double limit = extentAcross - (vertical ? in.right : in.bottom);
        Size header = (d ? d->referenceSizeForHeader(*this, s) : std::nullopt).value_or(layout_->headerReferenceSize);
        // The header spans the full cross extent and lies before the section inset. In a vertical
        // layout with a band of 30 and a top inset of 10, the first item starts 40 below the
        // section's start.
        if (double band = vertical ? header.height : header.width; band > 0) {
            headerFrames_[s] = vertical ? Rect{0, cursor, extentAcross, band} : Rect{cursor, 0, band, extentAcross};
            cursor += band;
        }
        cursor += vertical ? in.top : in.left;
        double across = start, lineExtent = 0;
        for (long i = 0; i < n; ++i) {
            Size sz = (d ? d->sizeForItem(*this, {s, i}) : std::nullopt).value_or(layout_->itemSize);
            double a = vertical ? sz.width : sz.height, l = vertical ? sz.height : sz.width;
            // The first item of a line is placed even when it is wider than the limit; otherwise
            // it would wrap and leave an empty line. The small tolerance stops rounding from
            // wrapping an exact fit. With width 320, no insets, items of 50 and spacing 10, the
            // fifth ends at 290 and the sixth would end at 350, so it wraps.
            if (across > start && across + a > limit + 1e-9) {
                cursor += lineExtent + line;
                across = start;
                lineExtent = 0;
            }
            Rect f = vertical ? Rect{across, cursor, sz.width, sz.height} : Rect{cursor, across, sz.width, sz.height};
            frames_[{s, i}] = f;
            across += a + inter;
            // The largest item sets the depth of the line. Line spacing is added only on a wrap,
            // so none follows the last line.
            lineExtent = std::max(lineExtent, l);
        }
        cursor += lineExtent + (vertical ? in.bottom : in.right);
    }
    // Mirroring waits until the end because a horizontal layout's width is the final cursor. In a
    // width of 320, a frame from 0 to 50 becomes 270 to 320.
    if (mirror) {
        double w = vertical ? b.width() : cursor;
        for (auto& [p, f] : frames_) f = {w - f.maxX(), f.minY(), f.width(), f.height()};
        for (auto& [s, f] : headerFrames_) f = {w - f.maxX(), f.minY(), f.width(), f.height()};
    }
    setContentSize(vertical ? Size{b.width(), cursor} : Size{cursor, b.height()});
}

// Recycling comes first, so cells that just left can serve the items that just appeared. It relies
// on frames_ being current.
void CollectionView::updateVisibleCells() {
    auto ds = dataSource_.lock();
    Rect visibleRect = bounds();
    // Cells that left the visible rectangle go back to the pool.
    for (auto it = visible_.begin(); it != visible_.end();) {
        auto f = frames_.find(it->first);
        if (f == frames_.end() || !f->second.intersects(visibleRect)) {
            it->second->removeFromSuperview();
            pool_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (!ds) return;
    auto d = delegate_.lock();
    for (auto& [path, f] : frames_) {
        if (!f.intersects(visibleRect)) continue;
        auto existing = visible_.find(path);
        // The data source is asked only for paths without a cell. If it returns null, nothing is
        // recorded and the next pass asks again.
        CollectionViewCellPtr cell = existing != visible_.end() ? existing->second : ds->cellForItem(*this, path);
        if (!cell) continue;
        cell->setFrame(f);
        cell->setSelected(selected_.count(path) > 0);
        if (existing == visible_.end()) {
            // The cell is recorded before the delegate call, so cellForItem() already finds it
            // there, with its frame and selection set.
            visible_[path] = cell;
            if (d) d->willDisplayCell(*this, *cell, path);
            addSubview(cell);
        }
    }
    updateVisibleHeaders();
}

void CollectionView::updateVisibleHeaders() {
    Rect visibleRect = bounds();
    for (auto it = visibleHeaders_.begin(); it != visibleHeaders_.end();) {
        auto f = headerFrames_.find(it->first);
        if (f == headerFrames_.end() || !f->second.intersects(visibleRect)) {
            it->second->removeFromSuperview();
            supplementaryPool_[it->second->kind_ + "/" + it->second->reuseIdentifier()].push_back(it->second);
            it = visibleHeaders_.erase(it);
        } else {
            // A header that stays keeps its view but takes the new frame, since the loop below
            // skips sections already shown.
            it->second->setFrame(f->second);
            ++it;
        }
    }
    auto ds = dataSource_.lock();
    if (!ds) return;
    for (auto& [section, f] : headerFrames_) {
        if (!f.intersects(visibleRect) || visibleHeaders_.count(section)) continue;
        auto view = ds->viewForSupplementaryElement(*this, kCollectionElementKindSectionHeader, {section, 0});
        if (!view) continue;
        view->setFrame(f);
        visibleHeaders_[section] = view;
        addSubview(view);
    }
}

// A finger velocity of y = -1500 reaches the layout as 1.5.
Point CollectionView::targetContentOffsetForEndOfDrag(Point proposed, Point velocity) {
    if (!layout_) return proposed;
    // The pan gives the finger's velocity; layouts expect the content's,
    // which moves the other way, in points per millisecond.
    return layout_->targetContentOffsetForProposedContentOffset(proposed, velocity * -0.001);
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Frames must be rebuilt before the visible cells are matched against them.
    computeLayout();
    if (needsReload_) needsReload_ = false;
    updateVisibleCells();
}

std::optional<Rect> CollectionView::frameForItem(IndexPath path) const {
    auto it = frames_.find(path);
    if (it == frames_.end()) return std::nullopt;
    return it->second;
}

CollectionViewCellPtr CollectionView::cellForItem(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

// Matches by object identity among the cells now shown, so a pooled cell gives nullopt.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return p;
    return std::nullopt;
}

// Searches all item frames, including those without a cell. If frames overlap, the lowest index
// path wins; a point in a gap or header gives nullopt.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (auto& [path, f] : frames_)
        if (f.contains(p)) return path;
    return std::nullopt;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
    std::vector<CollectionViewCellPtr> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

void CollectionView::scrollToItem(IndexPath path, ScrollPosition position, bool animated) {
    // Pending edits must be laid out first, or the frame looked up below would be the old one.
    layoutIfNeeded();
    auto f = frameForItem(path);
    if (!f) return;
    Rect b = bounds();
    Point o = contentOffset();
    switch (position) {
        case ScrollPosition::Top: o.y = f->minY(); break;
        case ScrollPosition::CenteredVertically: o.y = f->midY() - b.height() / 2; break;
        case ScrollPosition::Bottom: o.y = f->maxY() - b.height(); break;
        case ScrollPosition::Left: o.x = f->minX(); break;
        case ScrollPosition::CenteredHorizontally: o.x = f->midX() - b.width() / 2; break;
        case ScrollPosition::Right: o.x = f->maxX() - b.width(); break;
        case ScrollPosition::None: break;
    }
    // Keeps the target in the scrollable range: if the maximum y is 600, Top for an item at 900
    // stops at 600.
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
    updateVisibleCells();
}

// The delegate is not told of changes made here; touchesEnded() does that for taps. A null path
// clears a single selection but changes nothing when multiple selection is on.
void CollectionView::selectItem(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
    if (!allowsMultipleSelection) {
        // Loops over a copy, so a setSelected() override that changes the selection can't
        // invalidate the iteration.
        for (auto& p : std::set<IndexPath>(selected_))
            if (auto c = cellForItem(p)) c->setSelected(false);
        selected_.clear();
    }
    if (!path) return;
    selected_.insert(*path);
    if (auto c = cellForItem(*path)) c->setSelected(true);
    if (position != ScrollPosition::None) scrollToItem(*path, position, animated);
}

void CollectionView::deselectItem(IndexPath path, bool) {
    selected_.erase(path);
    if (auto c = cellForItem(path)) c->setSelected(false);
}

void CollectionView::touchesEnded(const std::vector<Touch>& touches) {
    if (touches.empty() || !allowsSelection) return;
    auto path = indexPathForItemAtPoint(touches[0].locationIn(this));
    if (!path) return;
    // Keeps this view alive if a delegate callback drops the last outside reference. The view must
    // be owned by a shared_ptr, or this call throws.
    auto keep = shared_from_this();
    auto d = delegate_.lock();
    // Deselecting is not the delegate's to refuse.
    if (allowsMultipleSelection && selected_.count(*path)) {
        deselectItem(*path);
        if (d) d->didDeselectItem(*this, *path);
        return;
    }
    if (d && !d->shouldSelectItem(*this, *path)) return;
    // Saved now because selectItem() clears the set. Tapping the item already selected sends
    // didSelectItem again, with no deselect for it.
    std::vector<IndexPath> previous(selected_.begin(), selected_.end());
    selectItem(*path);
    if (d) {
        if (!allowsMultipleSelection)
            for (auto& p : previous)
                if (p != *path) d->didDeselectItem(*this, p);
        d->didSelectItem(*this, *path);
    }
}

}  // namespace pf
