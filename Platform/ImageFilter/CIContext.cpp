#include "Platform/ImageFilter/CIContext.h"

#include <cmath>

namespace pf {

ImagePtr CIContext::createCGImage(const CIImagePtr& image, const Rect& rect) const {
    if (!image) return nullptr;
    Rect r = rect.standardized();
    r = Rect{std::round(r.minX()), std::round(r.minY()), std::round(r.width()), std::round(r.height())};
    if (r.width() < 1 || r.height() < 1) return nullptr;
    cv::Mat px = image->pixelsIn(r);
    if (px.empty()) return nullptr;
    // Filter images never change their pixels once made, so the bitmap
    // shares them rather than copying the frame.
    return std::make_shared<const Image>(std::move(px), 1.0, ImageOrientation::Up);
}

ImagePtr CIContext::render(const CIImagePtr& image) const {
    if (!image || image->isInfinite()) return nullptr;
    return createCGImage(image, image->extent());
}

}  // namespace pf
