#pragma once
// Page flattening drivers on matrices. The input is 8-bit with the colour
// channels in red, green, blue order (four channels, the fourth carried
// through as alpha) or one grey channel. An empty result means failure.

#include <opencv2/core.hpp>

#include <string>

namespace dewarp {

// The flattened page at the input's size, or empty. On failure, failure
// (when given) receives why: the stage, the span and sample counts and the
// fit's evaluation budget; the same line goes to the console.
cv::Mat flattenPage(const cv::Mat& input, std::string* failure = nullptr);
// The working image's text mask (three channels) with the span samples drawn.
cv::Mat textLinePreview(const cv::Mat& input);
// The input resampled through the span distortion map.
cv::Mat distortionPreview(const cv::Mat& input);

}  // namespace dewarp
