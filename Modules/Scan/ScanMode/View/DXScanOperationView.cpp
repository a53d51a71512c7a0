/*
 * Presents the scan modes either as a DXScanModeScrollView or as a vertical collection view, and
 * passes choices to its delegate. makeWithIsFullScreen picks one form and builds just that one;
 * later methods tell them apart by scrollView_ or isFullScreen. currentIndex_ refers to
 * allModeList, while modeList feeds the collection view and can shrink to one entry during a lock.
 * Locking therefore leaves currentIndex_ alone, and resetAllModeDisplay uses it to restore the
 * selection.
 */
#include "Modules/Scan/ScanMode/View/DXScanOperationView.h"

#include "Modules/Scan/ScanMode/View/DXScanModeStateCell.h"
#include "Platform/UI/Application.h"

#include <algorithm>

std::shared_ptr<DXScanOperationView> DXScanOperationView::makeWithIsFullScreen(bool isFullScreen, long mode,
                                                                               double height, double bottomHeight) {
    auto bar = pf::makeView<DXScanOperationView>();
    // The flag and both lists must be set before the setup calls below, which look up the start
    // index in modeList and choose cell class and scroll position by the flag.
    bar->isFullScreen = isFullScreen;
    bar->allModeList = DXScanModeArrayFactory::modeInfoList();
    bar->modeList = bar->allModeList;
    bar->setAccessibilityIdentifier("scan.modes");
    if (isFullScreen) {
        auto anchor = bar->centerView();
        // The hidden anchor has to be in the bar before the list is set up, because the list's top
        // edge is constrained to it.
        bar->addSubview(anchor);
        anchor->constrain(pf::LayoutAttribute::CenterX, bar, pf::LayoutAttribute::CenterX);
        anchor->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
        anchor->constrain(pf::LayoutAttribute::Width, kCenterSide);
        anchor->constrain(pf::LayoutAttribute::Height, kCenterSide);
        bar->setupCollectionViewWithMode(mode, bottomHeight);
    } else {
        bar->setupScrollViewWithMode(mode, height);
    }
    return bar;
}

long DXScanOperationView::currentMode() const {
    // Falls back to batch when the index points outside the list, for example when the list is
    // empty.
    if (currentIndex_ < 0 || currentIndex_ >= long(allModeList.size())) return long(DXScanMode::batch);
    return allModeList[std::size_t(currentIndex_)].mode;
}

long DXScanOperationView::indexInModeList(long mode) const {
    for (std::size_t i = 0; i < modeList.size(); ++i)
        if (modeList[i].mode == mode) return long(i);
    // An unknown mode yields 0, the same as the first entry, so callers cannot tell the two apart.
    return 0;
}

pf::ScrollPosition DXScanOperationView::listScrollPosition() const {
    return isFullScreen ? pf::ScrollPosition::CenteredVertically : pf::ScrollPosition::CenteredHorizontally;
}

void DXScanOperationView::setupScrollViewWithMode(long mode, double height) {
    long position = indexInModeList(mode);
    const double width = pf::Screen::main().bounds().width();
    std::weak_ptr<DXScanOperationView> weak = std::static_pointer_cast<DXScanOperationView>(shared_from_this());
    // The callback holds the bar weakly because the bar owns the scroll view, which owns the
    // callback.
    scrollView_ = DXScanModeScrollView::make({0, 0, width, height}, mode, [weak](long chosen) {
        auto me = weak.lock();
        if (!me) return;
        auto d = me->delegate.lock();
        if (!d) return;
        // Updated before the delegate is told, so a delegate that reads currentMode() gets the new
        // mode. Without a delegate the index stays as it was.
        me->currentIndex_ = me->indexInModeList(chosen);
        d->changeToMode(chosen);
    });
    // Permission is given for every tap, so buttonDidClicked switches at once and does not use
    // modeWillChangeToMode.
    scrollView_->getCanChangeModeState = [] { return true; };
    addSubview(scrollView_);
    scrollView_->constrain(pf::LayoutAttribute::CenterX, shared_from_this(), pf::LayoutAttribute::CenterX);
    scrollView_->constrain(pf::LayoutAttribute::Top, shared_from_this(), pf::LayoutAttribute::Top);
    scrollView_->constrain(pf::LayoutAttribute::Width, width);
    scrollView_->constrain(pf::LayoutAttribute::Height, height);
    currentIndex_ = position;
}

const pf::ViewPtr& DXScanOperationView::centerView() {
    if (!centerView_) {
        centerView_ = pf::makeView<pf::View>(pf::Rect{0, 0, kCenterSide, kCenterSide});
        centerView_->setHidden(true);
    }
    return centerView_;
}

const std::shared_ptr<pf::CollectionView>& DXScanOperationView::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
        layout->itemSize = {kListItemWidth, kListItemHeight};
        layout->minimumLineSpacing = 0;
        layout->sectionInset = {};
        layout->scrollDirection = pf::ScrollDirection::Vertical;
        collectionView_ = pf::makeView<pf::CollectionView>(pf::Rect{}, layout);
        collectionView_->setAccessibilityIdentifier("scan.modes.list");
        // shared_from_this() needs an owning shared_ptr, so the first call must come after
        // construction.
        auto self = std::static_pointer_cast<DXScanOperationView>(shared_from_this());
        collectionView_->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(self));
        collectionView_->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(self));
        collectionView_->allowsSelection = true;
        collectionView_->allowsMultipleSelection = false;
        collectionView_->setBackgroundColor(pf::Color::clear());
    }
    return collectionView_;
}

void DXScanOperationView::setupCollectionViewWithMode(long mode, double bottomHeight) {
    auto list = collectionView();
    addSubview(list);
    auto self = shared_from_this();
    // The list fills the space under the anchor. In a bar 600 high the anchor spans 272 to 328, so
    // the list starts at 368; with a bottomHeight of 80 it ends at 520.
    list->constrain(pf::LayoutAttribute::Top, centerView(), pf::LayoutAttribute::Bottom, kListGap);
    list->constrain(pf::LayoutAttribute::Bottom, self, pf::LayoutAttribute::Bottom, -bottomHeight);
    list->constrain(pf::LayoutAttribute::CenterX, self, pf::LayoutAttribute::CenterX);
    list->constrain(pf::LayoutAttribute::Width, self, pf::LayoutAttribute::Width);
    list->setShowsVerticalScrollIndicator(false);
    list->setShowsHorizontalScrollIndicator(false);
    list->registerClass<DXScanModeStateVerticalCell>(DXScanModeStateVerticalCell::kReuseIdentifier);
    list->registerClass<DXScanModeStateHorizontalCell>(DXScanModeStateHorizontalCell::kReuseIdentifier);
    // The order matters: index first, then reloadData so the rows exist, then the selection of one
    // of those rows.
    currentIndex_ = indexInModeList(mode);
    list->reloadData();
    list->selectItem(pf::IndexPath{0, currentIndex_}, true, pf::ScrollPosition::CenteredVertically);
}

pf::CollectionViewCellPtr DXScanOperationView::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    // An index outside modeList gets a plain cell instead of reading past the end, which matters
    // because the list shrinks during a lock.
    if (path.item < 0 || path.item >= long(modeList.size())) return std::make_shared<pf::CollectionViewCell>();
    const auto& entry = modeList[std::size_t(path.item)];
    const char* id = isFullScreen ? DXScanModeStateVerticalCell::kReuseIdentifier
                                  : DXScanModeStateHorizontalCell::kReuseIdentifier;
    auto cell = cv.dequeueReusableCell(id, path);
    cell->setAccessibilityIdentifier("scan.mode." + std::to_string(entry.mode));
    if (isFullScreen) {
        if (auto vertical = std::dynamic_pointer_cast<DXScanModeStateVerticalCell>(cell)) {
            vertical->contentLabel()->setText(entry.name);
            return vertical;
        }
    } else if (auto horizontal = std::dynamic_pointer_cast<DXScanModeStateHorizontalCell>(cell)) {
        horizontal->configTitle(entry.name);
        return horizontal;
    }
    return std::make_shared<pf::CollectionViewCell>();
}

void DXScanOperationView::layoutSubviews() {
    pf::View::layoutSubviews();
    if (!collectionView_) return;
    // The list was told to centre its selection before it had a height;
    // centre it again once the list has its size.
    double h = collectionView_->bounds().height();
    // Centring again just on a change of height keeps ordinary layout passes from pulling the list
    // back after the user has scrolled it. The stored height starts at 0, so a list without a size
    // waits here.
    if (h == laidOutListHeight_) return;
    laidOutListHeight_ = h;
    auto selected = collectionView_->indexPathsForSelectedItems();
    if (!selected.empty()) collectionView_->scrollToItem(selected.front(), listScrollPosition());
}

void DXScanOperationView::didSelectItem(pf::CollectionView&, pf::IndexPath path) {
    // During a lock row 0 may stand for any mode, so its row number must not become an index into
    // allModeList.
    if (isOnlyMode_) return;
    currentIndex_ = path.item;
    if (auto d = delegate.lock()) d->changeToMode(currentMode());
}

void DXScanOperationView::changeToModeWithIndex(long index) {
    if (index < 0 || index >= long(modeList.size()) || isOnlyMode_) return;
    // changeToNewModeWithIndex fires no callback of its own, so for the horizontal bar the
    // delegate is told once, at the end of this method.
    if (scrollView_) scrollView_->changeToNewModeWithIndex(index);
    else collectionView()->selectItem(pf::IndexPath{0, index}, true, listScrollPosition());
    currentIndex_ = index;
    if (auto d = delegate.lock()) d->changeToMode(currentMode());
}

void DXScanOperationView::showOnlyModeWithMode(long mode) {
    isOnlyMode_ = true;
    if (scrollView_) {
        scrollView_->showOnlyModeEnteranceWithMode(mode);
        return;
    }
    // Already reduced to this mode, so there are no rows to delete.
    if (modeList.size() == 1 && modeList[0].mode == mode) return;
    auto keep = std::find_if(modeList.begin(), modeList.end(), [mode](const auto& e) { return e.mode == mode; });
    if (keep == modeList.end()) return;
    auto list = collectionView();
    std::weak_ptr<pf::CollectionView> weakList = list;
    pf::ScrollPosition position = listScrollPosition();
    list->performBatchUpdates([&] {
        std::vector<pf::IndexPath> gone;
        for (std::size_t i = 0; i < modeList.size(); ++i)
            if (long(i) != keep - modeList.begin()) gone.push_back({0, long(i)});
        // Copied first, because assigning modeList invalidates keep. The list must also have its
        // new size before the batch ends, so that numberOfItems agrees with the deleted rows.
        auto entry = *keep;
        modeList = {entry};
        list->deleteItems(gone);
    }, [weakList, position](bool) {
        // The kept entry is now the sole row, hence item 0. The weak pointer lets the list go away
        // before the animation ends.
        if (auto l = weakList.lock()) l->selectItem(pf::IndexPath{0, 0}, true, position);
    });
}

void DXScanOperationView::resetAllModeDisplay() {
    if (scrollView_) {
        isOnlyMode_ = false;
        // The horizontal bar restores itself from its own mode, and the delegate is not told on
        // this path.
        scrollView_->resetAllModeDisplay();
        return;
    }
    // An unlocked list is already complete; returning here avoids a reload and a needless delegate
    // call.
    if (!isOnlyMode_) return;
    modeList = allModeList;
    collectionView()->reloadData();
    // Must be cleared before the next call, since changeToModeWithIndex ignores requests during a
    // lock. That call selects the remembered entry again and also tells the delegate its mode.
    isOnlyMode_ = false;
    changeToModeWithIndex(currentIndex_);
}
