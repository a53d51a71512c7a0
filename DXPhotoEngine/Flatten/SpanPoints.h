#pragma once
// Diagnostic drawing of the sampled spans: each span's samples as filled
// dots in the span's colour, with a thin white line along its principal
// direction.

#include "DXPhotoEngine/Flatten/TextSpans.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace dewarp {

constexpr int kSpanColourCount = 24;
constexpr int kSpanPointRadius = 3;

// Once round the hue circle in 24 steps from red; channel order red,
// green, blue, fourth value 0.
const std::array<cv::Scalar, kSpanColourCount>& spanColours();

// A copy of picture with the span samples (normalised) drawn on it.
cv::Mat drawSpanPoints(const cv::Mat& picture, const std::vector<PointList>& spanSamples);

}  // namespace dewarp
