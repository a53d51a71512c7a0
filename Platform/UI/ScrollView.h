#pragma once
// A scroll view: content size and offset (its bounds origin), insets, and
// zooming of the view its delegate names. Its pan recogniser scrolls (no
// bounce, no deceleration); its pinch recogniser zooms between the minimum
// and maximum scale. Delegate messages follow the platform's.

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/View.h"

#include <memory>

namespace pf {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& s) {}
    virtual void scrollViewWillBeginDragging(ScrollView& s) {}
    virtual void scrollViewDidEndDragging(ScrollView& s, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& s) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& s) {}
    virtual View* viewForZoomingInScrollView(ScrollView& s) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView& s, View* view) {}
    virtual void scrollViewDidZoom(ScrollView& s) {}
    virtual void scrollViewDidEndZooming(ScrollView& s, View* view, double scale) {}
};

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e) { inset_ = e; }
    // The offsets scrolling may reach.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double s) { minZoom_ = s; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double s) { maxZoom_ = s; }
    bool isZooming() const { return zooming_; }
    bool isDragging() const { return dragging_; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }

    std::weak_ptr<ScrollViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;

protected:
    // Where a drag that ends at `proposed` with the finger's `velocity`
    // (points per second) comes to rest; the base keeps the proposal (paging applied).
    virtual Point targetContentOffsetForEndOfDrag(Point proposed, Point velocity) { return proposed; }
    // The delegate, or this view itself when it is its own delegate.
    ScrollViewDelegate* currentDelegate() const;

private:
    void handlePan(PanGestureRecognizer& g);
    void handlePinch(PinchGestureRecognizer& g);

    Size contentSize_;
    EdgeInsets inset_;
    double zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
    bool zooming_ = false, dragging_ = false;
    bool scrollEnabled_ = true, paging_ = false, bounces_ = true, showsH_ = true, showsV_ = true;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    Point panStartOffset_;
    double pinchStartScale_ = 1;
};

}  // namespace pf
