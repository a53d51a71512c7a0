#pragma once
// Middle of page flattening: page corners and page coordinates of the span
// samples, the camera, and the page model (camera pose plus a cubic curl of
// the paper along the text lines) packed into one parameter vector.
// Coordinates are normalised coordinates of the working image.

#include "DXPhotoEngine/Flatten/TextSpans.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace dewarp {

constexpr double kFocalLength = 1.2;

// Focal length 1.2, principal point at the origin; no lens distortion.
const cv::Matx33d& cameraMatrix();

// Parameter vector layout: [0..2] rotation (Rodrigues), [3..5] translation,
// [6..7] cubic slopes alpha and beta, then one y offset per span, then the x
// coordinates of all samples, span after span.
constexpr int kRotationOffset = 0;
constexpr int kTranslationOffset = 3;
constexpr int kCubicOffset = 6;
constexpr int kSpanOffset = 8;

struct PageModelParams {
    std::vector<double> values;  // length total
    int rotationCount = 3;
    int translationCount = 3;
    int cubicCount = 2;
    int spanCount = 0;
    int pointCount = 0;
    int evaluations = 0;  // calls of the model objective so far
    int total = 0;        // spanCount + pointCount + 8
    std::vector<int> pointsPerSpan;
};

struct PageKeypoints {
    std::vector<cv::Point2d> corners;  // top left, top right, bottom right, bottom left
    std::vector<double> ycoords;       // one per span
    std::vector<std::vector<double>> xcoords;  // one list per span
};

PageKeypoints pageKeypoints(cv::Size workingSize, const std::vector<cv::Point>& outline,
                            const std::vector<PointList>& spanSamples);

// Fills params (pose from the corners, a flat page, the page coordinates)
// and returns the rough page size, or nothing when no pose can be estimated.
std::optional<cv::Size2d> initialModel(const std::vector<cv::Point2d>& corners,
                                       const std::vector<double>& ycoords,
                                       const std::vector<std::vector<double>>& xcoords,
                                       PageModelParams& params);
void packModelParams(const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                     const std::vector<double>& ycoords,
                     const std::vector<std::vector<double>>& xcoords, PageModelParams& params);

// Corner 0, then every sample, span after span.
PointList destinationPoints(const std::vector<cv::Point2d>& corners,
                            const std::vector<PointList>& spanSamples, int pointCount);

// Where page points (xs[i], ys[i]) land in the image under the model.
PointList projectPagePoints(const std::vector<double>& xs, const std::vector<double>& ys,
                            const double* params);

}  // namespace dewarp
