/*
 * Lays out the image and title from the caller's rectangles after the base class has done its own
 * layout. Selection lives only in the image view's transform, so layout has to carry that
 * transform across.
 */
#include "AppFrame/Toolbox/Controls/DXFixImageButton.h"

#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace {
constexpr double kSelectScale = 1.4;
}

DXFixImageButton::DXFixImageButton(pf::Rect frame) : pf::Button(pf::ButtonType::Custom, frame) {
    titleLabel()->setTextAlignment(pf::TextAlignment::Center);
    imageView()->setContentMode(pf::ContentMode::Center);
}

pf::Rect DXFixImageButton::titleRectForContentRect(const pf::Rect&) const { return labelFrame; }

pf::Rect DXFixImageButton::imageRectForContentRect(const pf::Rect& contentRect) const {
    // imageFrame's x plays no part: a 40 wide image in a 120 wide content rect lands at x = 40.
    return {(contentRect.size.width - imageFrame.size.width) / 2, imageFrame.origin.y, imageFrame.size.width,
            imageFrame.size.height};
}

void DXFixImageButton::layoutSubviews() {
    pf::Button::layoutSubviews();
    const pf::Rect content = bounds();
    const auto keep = imageView()->transform();
    // The frame is set without the scale so that imageFrame gives the unscaled size; restoring the
    // transform keeps a selected image enlarged.
    imageView()->setTransform(pf::AffineTransform::identity());
    imageView()->setFrame(imageRectForContentRect(content));
    imageView()->setTransform(keep);
    titleLabel()->setFrame(titleRectForContentRect(content));
}

void DXFixImageButton::animateSelect() {
    imageAnchor_ = {0.5, 1};
    // Scaling about the bottom centre: the view scales about its centre,
    // then moves up by the growth below the anchor.
    const double h = imageView()->bounds().size.height;
    // A height of 40 grows to 56, 8 at each end, so moving up by 8 leaves the bottom edge in
    // place.
    imageView()->setTransform(
        pf::AffineTransform::scale(kSelectScale, kSelectScale).concat(pf::AffineTransform::translation(0, -h * (kSelectScale - 1) / 2)));
}

void DXFixImageButton::animateDeselect() { imageView()->setTransform(pf::AffineTransform::identity()); }
