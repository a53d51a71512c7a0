// The line-segment search follows the library's line-segment detector (its
// lsd.cpp) step for step, with the same arithmetic in the same order so that
// it finds the very same segments; that file carries this notice:
//
//                           License Agreement
//                For Open Source Computer Vision Library
//
// Copyright (C) 2013, OpenCV Foundation, all rights reserved.
// Third party copyrights are property of their respective owners.
//
// Redistribution and use in source and binary forms, with or without modification,
// are permitted provided that the following conditions are met:
//
//   * Redistributions of source code must retain the above copyright notice,
//     this list of conditions and the following disclaimer.
//
//   * Redistributions in binary form must reproduce the above copyright notice,
//     this list of conditions and the following disclaimer in the documentation
//     and/or other materials provided with the distribution.
//
//   * The name of the copyright holders may not be used to endorse or promote products
//     derived from this software without specific prior written permission.
//
// This software is provided by the copyright holders and contributors "as is" and
// any express or implied warranties, including, but not limited to, the implied
// warranties of merchantability and fitness for a particular purpose are disclaimed.
// In no event shall the Intel Corporation or contributors be liable for any direct,
// indirect, incidental, special, exemplary, or consequential damages
// (including, but not limited to, procurement of substitute goods or services;
// loss of use, data, or profits; or business interruption) however caused
// and on any theory of liability, whether in contract, strict liability,
// or tort (including negligence or otherwise) arising in any way out of
// the use of this software, even if advised of the possibility of such damage.

#include "Platform/Vision/LineSegments.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pf {

namespace {

// The image is searched at this scale, after a Gaussian blur of
// kSigmaScale / kScale pixels.
constexpr double kScale = 0.8, kSigmaScale = 0.6;
// Levels of gradient strength the pixels are ordered by.
constexpr int kBins = 1024;

const double kDegree = CV_PI / 180;
const double kThreeHalfPi = (3 * CV_PI) / 2, kTwoPi = 2 * CV_PI;

// Pixel states during one search.
constexpr std::uint8_t kFree = 0, kTaken = 1;

struct RegionPoint {
    int x, y;
    double angle, norm;
};

double angleDifference(double a, double b) {
    double d = a - b;
    while (d <= -CV_PI) d += kTwoPi;
    while (d > CV_PI) d -= kTwoPi;
    return std::fabs(d);
}

// Whether a pixel's gradient direction lies within `prec` of `theta`, both
// in [0, 2π): the difference is taken the short way round.
inline bool aligned(double a, double theta, double prec) {
    double d = theta - a;
    if (d < 0) d = -d;
    if (d > kThreeHalfPi) {
        d -= kTwoPi;
        if (d < 0) d = -d;
    }
    return d <= prec;
}

// The region's axis: the direction of the smallest moment of inertia of its
// pixels weighted by gradient strength about (x, y), turned to agree with
// the gradient's side.
double regionAxis(const std::vector<RegionPoint>& reg, double x, double y, double regAngle, double prec) {
    double ixx = 0.0, iyy = 0.0, ixy = 0.0;
    for (const RegionPoint& r : reg) {
        const double rx = r.x, ry = r.y;
        const double weight = r.norm;
        const double dx = rx - x, dy = ry - y;
        ixx += dy * dy * weight;
        iyy += dx * dx * weight;
        ixy -= dx * dy * weight;
    }
    const double lambda = 0.5 * (ixx + iyy - std::sqrt((ixx - iyy) * (ixx - iyy) + 4.0 * ixy * ixy));
    double theta = (std::fabs(ixx) > std::fabs(iyy)) ? double(cv::fastAtan2(float(lambda - ixx), float(ixy)))
                                                     : double(cv::fastAtan2(float(ixy), float(lambda - iyy)));
    theta *= kDegree;
    if (angleDifference(theta, regAngle) > prec) theta += CV_PI;
    return theta;
}

// The segment along a region's axis from its first to its last pixel along
// it, through the region's centre weighted by gradient strength.
cv::Vec4d regionSegment(const std::vector<RegionPoint>& reg, double regAngle, double prec) {
    double x = 0, y = 0, sum = 0;
    for (const RegionPoint& r : reg) {
        const double weight = r.norm;
        x += double(r.x) * weight;
        y += double(r.y) * weight;
        sum += weight;
    }
    x /= sum;
    y /= sum;
    const double theta = regionAxis(reg, x, y, regAngle, prec);
    const double dx = std::cos(theta), dy = std::sin(theta);
    double lMin = 0, lMax = 0;
    for (const RegionPoint& r : reg) {
        const double l = (double(r.x) - x) * dx + (double(r.y) - y) * dy;
        if (l > lMax) lMax = l;
        else if (l < lMin) lMin = l;
    }
    return {x + lMin * dx, y + lMin * dy, x + lMax * dx, y + lMax * dy};
}

// The level-line direction of a block's gradient (gx, gy), radians.
double levelLineAngle(int gx, int gy) { return cv::fastAtan2(float(gx), float(-gy)) * kDegree; }

// Most blocks of a photo have small gradients: their directions are looked
// up, the same values computed once, instead of computed for every block.
constexpr int kTableReach = 16;
struct AngleTable {
    double angle[2 * kTableReach + 1][2 * kTableReach + 1];
    AngleTable() {
        for (int gy = -kTableReach; gy <= kTableReach; ++gy)
            for (int gx = -kTableReach; gx <= kTableReach; ++gx)
                angle[gy + kTableReach][gx + kTableReach] = levelLineAngle(gx, gy);
    }
};

}  // namespace

LineSegments::LineSegments(const cv::Mat& grey) {
    if (grey.empty()) return;
    CV_Assert(grey.type() == CV_8UC1);
    const double sigma = kSigmaScale / kScale;
    const double sprec = 3;
    const int h = int(std::ceil(sigma * std::sqrt(2 * sprec * std::log(10.0))));
    cv::Mat blurred, scaled;
    cv::GaussianBlur(grey, blurred, cv::Size(1 + 2 * h, 1 + 2 * h), sigma);
    cv::resize(blurred, scaled, cv::Size(), kScale, kScale, cv::INTER_LINEAR_EXACT);
    // Pixels are numbered in 32 bits.
    CV_Assert(double(scaled.cols) * scaled.rows < double(INT32_MAX));
    width_ = scaled.cols;
    height_ = scaled.rows;

    // The gradient of each 2 × 2 block, placed at its top left pixel; the
    // last row and column have none. Its direction is that of the level
    // line, the gradient turned by 90 degrees.
    const std::size_t n = std::size_t(width_) * height_;
    norm_.assign(n, 0.0);
    angle_.assign(n, 0.0);
    double maxNorm = -1;
    static const AngleTable table;
    for (int y = 0; y < height_ - 1; ++y) {
        const uchar* row = scaled.ptr<uchar>(y);
        const uchar* next = scaled.ptr<uchar>(y + 1);
        double* normRow = norm_.data() + std::size_t(y) * width_;
        double* angleRow = angle_.data() + std::size_t(y) * width_;
        for (int x = 0; x < width_ - 1; ++x) {
            const int da = next[x + 1] - row[x];
            const int bc = row[x + 1] - next[x];
            const int gx = da + bc, gy = da - bc;
            const double norm = std::sqrt((gx * gx + gy * gy) / 4.0);
            normRow[x] = norm;
            // A flat block never has a direction, whatever the threshold.
            if (norm > 0)
                angleRow[x] = std::abs(gx) <= kTableReach && std::abs(gy) <= kTableReach
                                  ? table.angle[gy + kTableReach][gx + kTableReach]
                                  : levelLineAngle(gx, gy);
            if (norm > maxNorm) maxNorm = norm;
        }
    }
    maxNorm_ = std::max(maxNorm, 0.0);

    // Levels relative to the strongest gradient. The detector orders by the
    // strongest gradient above its threshold, which is this one whenever any
    // pixel passes it (and when none does there is nothing to find).
    const double binCoef = (maxNorm > 0) ? double(kBins - 1) / maxNorm : 0;
    order_.reserve(std::size_t(std::max(0, width_ - 1)) * std::max(0, height_ - 1));
    for (int y = 0; y < height_ - 1; ++y) {
        const double* normRow = norm_.data() + std::size_t(y) * width_;
        for (int x = 0; x < width_ - 1; ++x) order_.push_back({int(normRow[x] * binCoef), y * width_ + x});
    }
    // The same sort as the detector's, on the same keys in the same first
    // order, so that pixels of one level come out in the same order too.
    std::sort(order_.begin(), order_.end(), [](const Ordered& a, const Ordered& b) { return a.bin > b.bin; });
}

std::vector<cv::Vec4f> LineSegments::detect(double quant, double angleTolerance) const {
    std::vector<cv::Vec4f> lines;
    const double prec = CV_PI * angleTolerance / 180;
    const double p = angleTolerance / 180;
    const double rho = quant / std::sin(prec);  // least gradient with a direction
    if (width_ == 0 || !(maxNorm_ > rho)) return lines;

    const double logNT = 5 * (std::log10(double(width_)) + std::log10(double(height_))) / 2 + std::log10(11.0);
    // Fewer pixels than this cannot make a meaningful segment.
    const std::size_t minRegion = std::size_t(-logNT / std::log10(p));

    // Pixels without a direction are never taken into a region: they start
    // out as taken.
    std::vector<std::uint8_t> state(norm_.size(), kTaken);
    for (int y = 0; y < height_ - 1; ++y) {
        const std::size_t at = std::size_t(y) * width_;
        for (int x = 0; x < width_ - 1; ++x) state[at + x] = norm_[at + x] <= rho ? kTaken : kFree;
    }
    // Levels below the threshold's hold only pixels without a direction.
    const int lowestBin = int(rho * (double(kBins - 1) / maxNorm_));

    std::vector<RegionPoint> reg;
    for (const Ordered& o : order_) {
        if (o.bin < lowestBin) break;
        if (state[o.at] != kFree) continue;

        // Grow a region from this pixel over its neighbours (8-connected)
        // whose directions lie within prec of the region's mean direction,
        // updated as each pixel joins.
        reg.clear();
        double regAngle = angle_[o.at];
        reg.push_back({o.at % width_, o.at / width_, regAngle, norm_[o.at]});
        float sumdx = float(std::cos(regAngle));
        float sumdy = float(std::sin(regAngle));
        state[o.at] = kTaken;
        for (std::size_t i = 0; i < reg.size(); ++i) {
            const int px = reg[i].x, py = reg[i].y;
            const int x0 = std::max(px - 1, 0), x1 = std::min(px + 1, width_ - 1);
            const int y0 = std::max(py - 1, 0), y1 = std::min(py + 1, height_ - 1);
            for (int yy = y0; yy <= y1; ++yy) {
                const std::size_t row = std::size_t(yy) * width_;
                for (int xx = x0; xx <= x1; ++xx) {
                    const std::size_t at = row + xx;
                    if (state[at] != kFree || !aligned(angle_[at], regAngle, prec)) continue;
                    const double angle = angle_[at];
                    state[at] = kTaken;
                    reg.push_back({xx, yy, angle, norm_[at]});
                    sumdx += std::cos(float(angle));
                    sumdy += std::sin(float(angle));
                    regAngle = cv::fastAtan2(sumdy, sumdx) * kDegree;
                }
            }
        }
        if (reg.size() < minRegion) continue;

        cv::Vec4d s = regionSegment(reg, regAngle, prec);
        // From pixel corners to pixel centres, and back to the image's scale.
        for (int k = 0; k < 4; ++k) {
            s[k] += 0.5;
            s[k] /= kScale;
        }
        lines.push_back(cv::Vec4f(float(s[0]), float(s[1]), float(s[2]), float(s[3])));
    }
    return lines;
}

}  // namespace pf
