#pragma once
// A page-model-free correction, for the diagnostic distortion picture: each
// text line is pulled onto a horizontal row at its mean height, rows between
// two lines blend the two, and the image is resampled through the smoothed
// map. Guide lines along the top edge and near the bottom frame the spans.

#include "DXPhotoEngine/Flatten/TextSpans.h"

#include <opencv2/core.hpp>

#include <vector>

namespace dewarp {

constexpr int kGuideLinePoints = 11;   // steps of 0.1
constexpr int kDistortionBlurKernel = 21;

struct DenseLine {
    double x0 = 0, x1 = 0;  // first and last column
    int y0 = 0;             // mean row, truncated
    PointList points;       // points[k] belongs to column x0 + k
};

// Resamples a line (points in pixels, left to right) at each whole column.
DenseLine denseLine(const PointList& points);

// input: 8-bit, R rows, C columns; spanSamples in normalised coordinates.
cv::Mat spanDistortionMap(const cv::Mat& input, const std::vector<PointList>& spanSamples);

}  // namespace dewarp
