#pragma once
// The crop screen's pager: a horizontal flow layout that pages one item per
// swipe (velocity above 0.3 moves a page, else the nearest page), and a
// collection view whose own gestures never start on a crop handle, so
// dragging a handle never scrolls the pager.

#include "Platform/UI/CollectionView.h"

#include <functional>

class DXScanCropViewLayout : public pf::CollectionViewFlowLayout {
public:
    static constexpr double kSpacing = 20;
    static constexpr double kPagingVelocity = 0.3;

    DXScanCropViewLayout();

    std::function<void(long position)> indexChangedBack;
    long maxIndex() const;
    long calculateIndex() const;

    pf::Point targetContentOffsetForProposedContentOffset(pf::Point proposed, pf::Point velocity) override;
    bool shouldInvalidateLayoutForBoundsChange() const { return true; }
    bool flipsHorizontallyInOppositeLayoutDirection() const override;
};

class DXScanCropCollectionView : public pf::CollectionView {
public:
    using pf::CollectionView::CollectionView;
    std::string className() const override { return "DXScanCropCollectionView"; }

    bool isCircleView() const { return isCircleView_; }
    pf::View* hitTest(pf::Point p) override;
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer& g) override;

private:
    bool isCircleView_ = false;
};
