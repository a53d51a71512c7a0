#pragma once
// Straight line segments of a grey image, found by growing regions of pixels
// whose level lines share one direction and approximating each by a
// rectangle. The segments are exactly those of the library's line-segment
// detector without refinement (its scale of 0.8 and sigma scale of 0.6), in
// the same order. The image is prepared once (reduced, its gradient taken and
// its pixels ordered by gradient strength) and then searched as often as
// wanted with different sensitivities, so that passes on one image share
// that work.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace pf {

class LineSegments {
public:
    // An 8-bit, one-channel image; an empty one gives no segments.
    explicit LineSegments(const cv::Mat& grey);

    // The segments (x1, y1, x2, y2 in the image's pixels) whose pixels'
    // gradients exceed the threshold a quantisation error of `quant` grey
    // levels allows, grown over pixels whose gradient turns by at most
    // `angleTolerance` degrees from the region's.
    std::vector<cv::Vec4f> detect(double quant = 2.0, double angleTolerance = 22.5) const;

private:
    // Pixels of the reduced image in the order regions are seeded: by
    // gradient strength in kBins levels, strongest first.
    struct Ordered {
        std::int32_t bin;
        std::int32_t at;  // y * width + x
    };

    int width_ = 0, height_ = 0;  // of the reduced image
    std::vector<double> norm_;    // gradient strength per pixel
    std::vector<double> angle_;   // gradient direction per pixel, radians
    std::vector<Ordered> order_;
    double maxNorm_ = 0;
};

}  // namespace pf
