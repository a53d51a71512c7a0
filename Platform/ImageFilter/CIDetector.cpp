/*
 * Finds rectangles in a filter image by handing its pixels to detectRectangles and rescaling the
 * answers from fractions of the image to positions in its extent. The options fixed at creation
 * are the only state, and a missing, infinite or pixel-less image yields an empty list before
 * detection starts.
 */
#include "Platform/ImageFilter/CIDetector.h"

#include "Platform/Vision/RectangleDetection.h"

namespace pf {

std::shared_ptr<CIDetector> CIDetector::rectangleDetector(const Options& options) {
    return std::shared_ptr<CIDetector>(new CIDetector(options));
}

std::vector<RectangleFeature> CIDetector::featuresInImage(const CIImagePtr& image) const {
    std::vector<RectangleFeature> features;
    if (!image || image->isInfinite() || image->pixels().empty()) return features;
    // The feature detector reports the one most salient rectangle, with no
    // limit on its corner angles or proportions.
    RectangleDetectionOptions options;
    options.maximumObservations = 1;
    options.minimumAspectRatio = 0.0f;
    options.maximumAspectRatio = 1.0f;
    options.minimumSize = float(options_.minFeatureSize);
    options.quadratureTolerance = 45.0f;
    const Rect extent = image->extent();
    const double w = extent.size.width, h = extent.size.height;
    for (const auto& o : detectRectangles(image->pixels(), options)) {
        // Scales by the size, then shifts by the origin: with an extent at (10, 20) sized 200 x
        // 100, (0.5, 0.25) becomes (110, 45). Y is not flipped here.
        auto px = [&](Point p) { return Point{extent.origin.x + p.x * w, extent.origin.y + p.y * h}; };
        RectangleFeature f;
        f.topLeft = px(o.topLeft);
        f.topRight = px(o.topRight);
        f.bottomLeft = px(o.bottomLeft);
        f.bottomRight = px(o.bottomRight);
        f.bounds = Rect(extent.origin.x + o.boundingBox.origin.x * w, extent.origin.y + o.boundingBox.origin.y * h,
                        o.boundingBox.size.width * w, o.boundingBox.size.height * h);
        features.push_back(f);
    }
    return features;
}

}  // namespace pf
