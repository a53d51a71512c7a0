#pragma once
// The engine's own pixel routines on 8-bit OpenCV matrices: adaptive
// thresholds over an integral image, a region merge that grows a mask into
// neighbouring pixels of similar colour, masked blends, a linear stretch, a
// false-colour banding, a frame outline, a lightness channel and the
// conversion of an RGBA matrix into an image with alpha.
//
// Each routine checks its preconditions before any work. A failed check
// throws DXImageExtOpenCVError naming the routine, this file and the
// condition; the engine's entry points catch it, log it and give no image.

#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <stdexcept>
#include <string>

class DXImageExtOpenCVError : public std::runtime_error {
public:
    DXImageExtOpenCVError(const std::string& routine, const std::string& condition);
    const std::string& routine() const { return routine_; }
    const std::string& condition() const { return condition_; }

private:
    std::string routine_, condition_;
};

namespace DXImageExtOpenCV {

// 255 where p·count ≥ trunc(T·sum) over the pixel's window, else 0;
// T = 1 − ratio (0.85 when ratio ≤ 0); window max(rows, cols) / 8 when ≤ 0.
void thresholdIntegral(const cv::Mat& inputMat, cv::Mat& outputMat, int windowSize, double ratio);
// Like thresholdIntegral with a ratio that follows the local mean; 0 marks
// ink darker than (1 − r) of the mean or more than 35 levels below it.
void thresholdIterator(const cv::Mat& inputMat, cv::Mat& outputMat, int windowSize);
// The ratio r(m) thresholdIterator uses for a local mean m.
double iteratorRatio(double mean);

// Grows the below-threshold part of mask into neighbouring pixels whose
// colour (1, 3 or 4 channels) is within tolerance, in a forward and a
// backward pass. Changes both img and mask.
void relativeMergeBelowThreshold(cv::Mat& img, cv::Mat& mask, int threshold, int tolerance);

// Mask 255 gives src1, 0 gives src2.
cv::Mat blendWithMask(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& mask);
cv::Mat MatBlendWithMask(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& mask);

// Linear stretch of [vMin, vMax] to [0, 255] on a grey matrix.
void clampAndFit(const cv::Mat& src, cv::Mat& dst, int vMin, int vMax);
// False-colour banding of the middle tones.
void rainbowFit(const cv::Mat& src, cv::Mat& dst, int chunkComponent, int chunkNumber);
// Closed outline along the image's four edges.
void drawFrameOutline(cv::Mat& image, int thickness, const cv::Scalar& colour);
// HLS lightness of a colour matrix (grey matrices are expanded first).
cv::Mat lightnessChannel(const cv::Mat& colour);
// An image with straight alpha from a 4-channel RGBA matrix.
pf::ImagePtr matToImageWithAlpha(const cv::Mat& matrix);

}  // namespace DXImageExtOpenCV
