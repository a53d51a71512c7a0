/*
 * Shows one image fitted inside a scroll view and lets a pinch enlarge it. The scroll view zooms
 * contentView, and imageView is laid over that view's bounds, so the picture follows its
 * container. The zoom hooks are delegate methods of the view itself, so they need the view set as
 * its own delegate. A new image first returns the zoom to 1, then gets its fitted frame, and zoom
 * callbacks centre the content again.
 */
#include "AppFrame/Toolbox/DXZoomableImageView.h"

#include <algorithm>

using namespace pf;

DXZoomableImageView::DXZoomableImageView(Rect frame)
    : ScrollView(frame), contentView(makeView<View>()), imageView(makeView<ImageView>()) {
    setMaximumZoomScale(5);
    setMinimumZoomScale(1);
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    setBackgroundColor(Color::white(1, 0));
    contentView->setUserInteractionEnabled(true);
    imageView->setUserInteractionEnabled(true);
    addSubview(contentView);
    contentView->addSubview(imageView);
}

std::shared_ptr<DXZoomableImageView> DXZoomableImageView::make(Rect frame) {
    auto v = std::make_shared<DXZoomableImageView>(frame);
    // Done after construction because no shared_ptr to the view exists while its constructor runs.
    v->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(v));
    return v;
}

void DXZoomableImageView::setImageFrame(const Rect& r) {
    originFrame = frame();
    contentView->setFrame(r);
    imageView->setFrame(contentView->bounds());
}

void DXZoomableImageView::fitCenterImage(ImagePtr image) {
    // The zoom is undone first because the fitted frame is computed for scale 1. A null image
    // still reaches imageView, but the frames stay as they were.
    resetImageCenter(false);
    imageView->setImage(image);
    if (image) setImageFrame(centerFrameForImage(*image));
}

void DXZoomableImageView::resetImageCenter(bool animated) {
    if (currentScale == 0) return;
    setZoomScale(1, animated);
    currentScale = 1;
    scrollViewDidZoom(*this);
}

Rect DXZoomableImageView::centerFrameForImage(const Image& image) const {
    return centerFrameForImageSize(image.size(), bounds().size);
}

Rect DXZoomableImageView::centerFrameForImageSize(Size image, Size view) {
    if (image.width < 0.0001 || image.height < 0.0001) return {{0, 0}, view};
    // Tries the full height first. A 1000 × 500 image in a 300 × 600 view gives w = 1200, which is
    // too wide, so w becomes 300 and h 150.
    double w = image.width * (view.height / image.height), h = view.height;
    if (w > view.width) {
        w = view.width;
        h = image.height * (view.width / image.width);
    }
    return {(view.width - w) / 2, (view.height - h) / 2, w, h};
}

View* DXZoomableImageView::viewForZoomingInScrollView(ScrollView&) { return zoomEnable ? contentView.get() : nullptr; }

void DXZoomableImageView::scrollViewDidZoom(ScrollView&) {
    Size content = contentSize();
    Size b = bounds().size;
    // Half the unused space on each axis, or 0 once the content is larger than the view.
    double dx = std::max(0.0, b.width - content.width) / 2, dy = std::max(0.0, b.height - content.height) / 2;
    contentView->setCenter({content.width / 2 + dx, content.height / 2 + dy});
}

void DXZoomableImageView::scrollViewWillBeginZooming(ScrollView&, View*) {
    if (auto d = zoomDelegate.lock()) d->zoomableImageViewWillStartZooming(*this);
}

void DXZoomableImageView::scrollViewDidEndZooming(ScrollView&, View*, double scale) {
    currentScale = scale;
    if (auto d = zoomDelegate.lock()) d->zoomableImageViewDidEndZooming(*this, scale);
}

bool DXZoomableImageView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (twoFingerDrapOnly && &g == panGestureRecognizer().get()) return g.numberOfTouches() == 2;
    return ScrollView::gestureRecognizerShouldBegin(g);
}
