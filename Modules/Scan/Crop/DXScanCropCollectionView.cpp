/*
 * Snaps a swipe to one page and reports that page through indexChangedBack, while the collection
 * view keeps its gestures off the crop handles. The hit test notes whether the touch landed on a
 * CircleView, and gestureRecognizerShouldBegin reads that note, so the hit test has to come first.
 */
#include "Modules/Scan/Crop/DXScanCropCollectionView.h"

#include "Modules/Scan/Crop/DXCropView.h"
#include "Platform/UI/Application.h"

#include <cmath>

DXScanCropViewLayout::DXScanCropViewLayout() {
    minimumLineSpacing = kSpacing;
    minimumInteritemSpacing = kSpacing;
    scrollDirection = pf::ScrollDirection::Horizontal;
    sectionInset = {22, 36, 51, 36};
    // A screen 390 wide gives items of 318 x 424.
    double width = pf::Screen::main().bounds().width() - 20 - 16 - 36;
    itemSize = {width, width * 4 / 3};
}

long DXScanCropViewLayout::maxIndex() const {
    return collectionView() ? collectionView()->numberOfItems(0) : 0;
}

long DXScanCropViewLayout::calculateIndex() const {
    if (!collectionView()) return 0;
    // Adding 0.5 before the cut rounds to the nearest page: with a step of 338, offset 500 gives 1
    // and 520 gives 2.
    return long(collectionView()->contentOffset().x / (itemSize.width + minimumInteritemSpacing) + 0.5);
}

pf::Point DXScanCropViewLayout::targetContentOffsetForProposedContentOffset(pf::Point proposed, pf::Point velocity) {
    long target = calculateIndex();
    if (velocity.x > kPagingVelocity) target += 1;
    else if (velocity.x < -kPagingVelocity) target -= 1;
    long count = maxIndex();
    // The upper bound goes first: with no items it yields -1, which the next check lifts to 0.
    if (target >= count) target = count - 1;
    if (target < 0) target = 0;
    if (indexChangedBack) indexChangedBack(target);
    return {(itemSize.width + kSpacing) * double(target), proposed.y};
}

bool DXScanCropViewLayout::flipsHorizontallyInOppositeLayoutDirection() const {
    return collectionView() && collectionView()->effectiveLayoutDirection() == pf::LayoutDirection::RightToLeft;
}

pf::View* DXScanCropCollectionView::hitTest(pf::Point p) {
    pf::View* hit = pf::CollectionView::hitTest(p);
    isCircleView_ = dynamic_cast<CircleView*>(hit) != nullptr;
    return hit;
}

bool DXScanCropCollectionView::gestureRecognizerShouldBegin(pf::GestureRecognizer& g) {
    if (isCircleView_) return false;
    return pf::CollectionView::gestureRecognizerShouldBegin(g);
}
