/*
 * Sizes and places an image inside a view. The static imageRect() turns an image size, the bounds
 * and a content mode into a target rectangle, which draw() hands to the graphics context. A new
 * image asks the superview for layout, because both size methods answer from the current image.
 */
#include "Platform/UI/ImageView.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <algorithm>

namespace pf {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImagePtr image) : View() {
    setUserInteractionEnabled(false);
    // The size is read before image is moved from below; a null image leaves the default frame.
    if (image) setFrame({{0, 0}, image->size()});
    image_ = std::move(image);
}

void ImageView::setImage(ImagePtr image) {
    image_ = std::move(image);
    if (superview()) superview()->setNeedsLayout();
}

Size ImageView::intrinsicContentSize(double) const {
    return image_ ? image_->size() : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect ImageView::imageRect(Size s, const Rect& b, ContentMode mode) {
    // An empty image gets the whole bounds, which also avoids dividing by zero below.
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // A 200x100 image in 100x100 bounds fits with k = 0.5 as 100x50 at y = 25, or fills
            // with k = 1 at x = -50.
            double k = mode == ContentMode::ScaleAspectFit ? std::min(b.width() / s.width, b.height() / s.height)
                                                           : std::max(b.width() / s.width, b.height() / s.height);
            double w = s.width * k, h = s.height * k;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Top: return {b.midX() - s.width / 2, b.minY(), s.width, s.height};
        case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
        case ContentMode::Left: return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    }
    return b;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) const {
    if (!image_) return;
    ctx.drawImage(*image_, imageRect(image_->size(), bounds(), contentMode()));
}

}  // namespace pf
