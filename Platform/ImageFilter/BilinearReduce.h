#pragma once
// The bilinear reduction of a four-channel 8-bit image (a BGRA photo brought
// down to a working size), with exactly the pixels of cv::resize's
// INTER_LINEAR rule at a fraction of its work.

#include <opencv2/core.hpp>

namespace pf {

// cv::resize(src, dst, size, fx, fy, cv::INTER_LINEAR), pixel for pixel. An
// 8-bit four-channel image reduced along both axes is computed here: each
// output pixel's two neighbours in a source row are read together and
// weighted in one vector step, and rows are combined with the library's
// 11-bit weights and its rounding (each weighted row truncated before the
// two are added and rounded). Anything else goes to cv::resize itself.
// `widest` off keeps to 128-bit vector code where the processor has wider.
void reduceBilinear(const cv::Mat& src, cv::Mat& dst, cv::Size size, double fx = 0, double fy = 0, bool widest = true);

}  // namespace pf
