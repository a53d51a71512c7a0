#pragma once
// The vision framework's contour request: the outlines of the regions of an
// image that stand out from their surroundings, as polylines in normalised
// coordinates with the origin at the bottom left.

#include "Platform/Graphics/Geometry.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace pf {

struct ContoursObservation {
    std::vector<std::vector<Point>> normalizedPath;
};

class DetectContoursRequest {
public:
    // Contrast is stretched around mid-grey by this factor before the edges
    // are found.
    double contrastAdjustment = 2.0;
    // True: dark regions on a light ground; false: light on dark.
    bool detectsDarkOnLight = true;
    // Polylines shorter than this fraction of the image's perimeter are noise.
    double minimumPerimeterFraction = 0.02;

    // Nothing for an empty bitmap.
    std::optional<ContoursObservation> perform(const cv::Mat& bgra) const;
};

}  // namespace pf
