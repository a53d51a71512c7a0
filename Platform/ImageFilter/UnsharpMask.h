#pragma once
// The unsharp mask on plain pixels, for callers that sharpen a matrix of
// their own without wrapping it in a filter image (the live camera path
// sharpens three-channel frames: the fourth byte would only cost time).

#include <opencv2/core.hpp>

namespace pf {

// The filter's defaults ("CIUnsharpMask" without inputs).
inline constexpr double kUnsharpDefaultRadius = 2.5, kUnsharpDefaultIntensity = 0.5;

// Pixels plus intensity times their difference from their blur of the given
// radius, on 8-bit matrices of 1, 3 or 4 channels; a fourth channel (alpha)
// is kept as it is. Every colour channel comes out exactly as the filter
// makes it, whatever the channel count. Empty for an empty matrix.
cv::Mat unsharpMasked(const cv::Mat& pixels, double radius = kUnsharpDefaultRadius,
                      double intensity = kUnsharpDefaultIntensity);

}  // namespace pf
