#pragma once
// The image-filter framework's rectangle feature detector: the page-like
// rectangles of an image as features in pixels of its extent, origin bottom
// left.

#include "Platform/ImageFilter/CIImage.h"
#include "Platform/ImageFilter/RectangleFeature.h"

#include <memory>
#include <vector>

namespace pf {

class CIDetector {
public:
    struct Options {
        bool accuracyHigh = true;
        double minFeatureSize = 0.2;  // fraction of the shorter image side
    };
    static std::shared_ptr<CIDetector> rectangleDetector(const Options& options);

    // The rectangle features of the image, most salient first; empty for an
    // image without pixels.
    std::vector<RectangleFeature> featuresInImage(const CIImagePtr& image) const;

private:
    explicit CIDetector(const Options& options) : options_(options) {}
    Options options_;
};

}  // namespace pf
