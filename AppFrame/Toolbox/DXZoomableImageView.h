/*
 * Declares a scroll view that serves as its own scroll delegate to zoom a fitted image, and an
 * observer interface told when a zoom starts and ends. The flags are read at the moment a gesture
 * or zoom asks, so changing them needs no further call.
 */
#pragma once
// Fitted, centred, pinch-zoomable image view (zoom 1 to 5 by default).

#include "Platform/UI/ImageView.h"
#include "Platform/UI/ScrollView.h"

class DXZoomableImageView;

class DXZoomableImageViewDelegate {
public:
    virtual ~DXZoomableImageViewDelegate() = default;
    virtual void zoomableImageViewWillStartZooming(DXZoomableImageView& v) = 0;
    virtual void zoomableImageViewDidEndZooming(DXZoomableImageView& v, double scale) = 0;
};

class DXZoomableImageView : public pf::ScrollView, public pf::ScrollViewDelegate {
public:
    explicit DXZoomableImageView(pf::Rect frame = {});
    // Makes the view and makes it its own delegate.
    static std::shared_ptr<DXZoomableImageView> make(pf::Rect frame);

    std::shared_ptr<pf::View> contentView;
    std::shared_ptr<pf::ImageView> imageView;
    // This view's own frame as it was at the last setImageFrame call, not the image's.
    pf::Rect originFrame;
    // Updated when a zoom ends or is reset, so it lags behind during a pinch.
    double currentScale = 1;
    std::weak_ptr<DXZoomableImageViewDelegate> zoomDelegate;
    bool zoomEnable = true;
    // While true, the pan starts with exactly two touches; other recognizers follow the base
    // class.
    bool twoFingerDrapOnly = false;

    pf::Rect imageFrame() const { return contentView->frame(); }
    void setImageFrame(const pf::Rect& r);
    void fitCenterImage(pf::ImagePtr image);
    void resetImageCenter(bool animated = false);
    pf::Rect centerFrameForImage(const pf::Image& image) const;
    static pf::Rect centerFrameForImageSize(pf::Size image, pf::Size view);

    pf::View* viewForZoomingInScrollView(pf::ScrollView& s) override;
    void scrollViewDidZoom(pf::ScrollView& s) override;
    void scrollViewWillBeginZooming(pf::ScrollView& s, pf::View* v) override;
    void scrollViewDidEndZooming(pf::ScrollView& s, pf::View* v, double scale) override;
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer& g) override;
};
