/*
 * Scrolls by moving the origin of the view's bounds, so the content offset has no field of its
 * own. Pan events reach handlePan, which clamps the offset and passes it to setContentOffset;
 * pinch events reach handlePinch, which goes through setZoomScale to scale the view the delegate
 * names. The delegate is held weakly and locked for each use: without one, scrolling still works,
 * while zooming only records the scale.
 */
#include "Platform/UI/ScrollView.h"

#include <algorithm>

namespace pf {

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    pan_->setCancelsTouchesInView(true);
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    // The recognisers act through raw pointers: they live no longer than this view.
    pan_->addTarget([this](GestureRecognizer& g) { handlePan(static_cast<PanGestureRecognizer&>(g)); });
    pinch_->addTarget([this](GestureRecognizer& g) { handlePinch(static_cast<PinchGestureRecognizer&>(g)); });
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
}

ScrollViewDelegate* ScrollView::currentDelegate() const { return delegate_.lock().get(); }

Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

// Content 500 wide with a right inset of 10 in bounds 320 wide can scroll to 190. Content smaller
// than the bounds yields the minimum offset, so that axis stays put and the range remains valid
// for std::clamp.
Point ScrollView::maximumContentOffset() const {
    Rect b = bounds();
    return {std::max(-inset_.left, contentSize_.width + inset_.right - b.width()),
            std::max(-inset_.top, contentSize_.height + inset_.bottom - b.height())};
}

// Does not clamp: callers that need the scrolling range apply it themselves, as handlePan does. An
// unchanged offset causes neither a layout nor a delegate message.
void ScrollView::setContentOffset(Point p, bool) {
    Rect b = bounds();
    if (b.origin == p) return;
    setBounds({p, b.size});
    setNeedsLayout();
    auto d = delegate_.lock();
    if (d) d->scrollViewDidScroll(*this);
}

void ScrollView::setZoomScale(double scale, bool) {
    auto d = delegate_.lock();
    View* target = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    // The inner max keeps the range ordered, as std::clamp requires; if the maximum lies below the
    // minimum, the minimum wins.
    scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
    if (!target) {
        zoomScale_ = scale;
        return;
    }
    zoomScale_ = scale;
    // The bounds do not include the transform, so the scale is absolute and repeated calls do not
    // compound. A 200x100 view at 1.5 gets the centre (150, 75) and the content size 300x150.
    Rect b = target->bounds();
    target->setTransform(AffineTransform::scale(scale, scale));
    // The zoomed view sits at the content origin; its scaled size is the content size.
    target->setCenter({b.width() * scale / 2, b.height() * scale / 2});
    contentSize_ = {b.width() * scale, b.height() * scale};
    if (d) d->scrollViewDidZoom(*this);
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (&g == pan_.get()) return scrollEnabled_;
    if (&g == pinch_.get()) {
        auto d = delegate_.lock();
        // While the minimum and maximum are equal, as they are by default, a pinch does not begin.
        return d && d->viewForZoomingInScrollView(*this) && maxZoom_ > minZoom_;
    }
    return true;
}

void ScrollView::handlePan(PanGestureRecognizer& g) {
    auto d = delegate_.lock();
    switch (g.state()) {
        case GestureState::Began:
            dragging_ = true;
            panStartOffset_ = contentOffset();
            if (d) d->scrollViewWillBeginDragging(*this);
            [[fallthrough]];
        case GestureState::Changed: {
            Point t = g.translationInView(this);
            Point lo = minimumContentOffset(), hi = maximumContentOffset();
            // Counts from the offset at the start of the drag, so clamping at an edge builds up no
            // error. From 100, a finger moved by 30 gives 70: content follows the finger, the
            // offset runs against it.
            Point p{std::clamp(panStartOffset_.x - t.x, lo.x, hi.x), std::clamp(panStartOffset_.y - t.y, lo.y, hi.y)};
            setContentOffset(p);
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled:
            // Cleared before the final offsets are set, so a delegate told of that scrolling
            // already sees isDragging() as false.
            dragging_ = false;
            if (paging_ && bounds().width() > 0) {
                // Snaps to the nearest page, horizontally only: at width 320 an offset of 500 is
                // page 1.56, rounds to 2 and gives 640, before clamping.
                double page = std::round(contentOffset().x / bounds().width());
                setContentOffset({std::clamp(page * bounds().width(), minimumContentOffset().x, maximumContentOffset().x), contentOffset().y});
            }
            {
                // Subclasses get the offset after paging and may move it, within the scrolling
                // range.
                Point target = targetContentOffsetForEndOfDrag(contentOffset(), g.velocityInView(this));
                if (!(target == contentOffset())) {
                    Point lo = minimumContentOffset(), hi = maximumContentOffset();
                    setContentOffset({std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)});
                }
            }
            if (d) {
                d->scrollViewDidEndDragging(*this, false);
            }
            break;
        default: break;
    }
}

void ScrollView::handlePinch(PinchGestureRecognizer& g) {
    auto d = delegate_.lock();
    View* target = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!target) return;
    switch (g.state()) {
        case GestureState::Began:
            zooming_ = true;
            pinchStartScale_ = zoomScale_;
            d->scrollViewWillBeginZooming(*this, target);
            [[fallthrough]];
        // The scale is taken relative to the start of the pinch: starting at 1.5, a gesture scale
        // of 2 asks for 3, which setZoomScale then limits.
        case GestureState::Changed: setZoomScale(pinchStartScale_ * g.scale()); break;
        case GestureState::Ended:
        case GestureState::Cancelled:
            zooming_ = false;
            d->scrollViewDidEndZooming(*this, target, zoomScale_);
            break;
        default: break;
    }
}

}  // namespace pf
