/*
 * Works on 8-bit matrices and keeps no state between calls. DX_REQUIRE turns a broken precondition
 * into an exception before any pixel is written. Both thresholds build an integral image and
 * compare each pixel with the sum of its window, the two blends share one body, and the stretch
 * and the banding compute a table of 256 levels and then look pixels up. The merge and the outline
 * change the matrices they are given, and the merge runs serially because each visit may use what
 * earlier visits wrote.
 */
#include "DXPhotoEngine/DXImageExtOpenCV.h"

#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

DXImageExtOpenCVError::DXImageExtOpenCVError(const std::string& routine, const std::string& condition)
    : std::runtime_error(routine + " (DXImageExtOpenCV): " + condition), routine_(routine), condition_(condition) {}

namespace DXImageExtOpenCV {

namespace {

// The text of the condition becomes part of the error message, so rewording a check changes what
// is logged. The do-while makes the macro one statement, usable after an if without braces.
#define DX_REQUIRE(routine, cond) \
    do {                          \
        if (!(cond)) throw DXImageExtOpenCVError(routine, #cond); \
    } while (0)

// Integral image with wrap-around 32-bit sums: S[y][x] is the sum of the
// input above row y and left of column x, modulo 2^32. Differences of four
// entries are exact for any window whose own sum fits in 32 bits, however
// large the page.
// Built in two parallel passes (running sums along each row, then down
// each column); sums modulo 2^32 do not depend on the order of addition.
cv::Mat integral32(const cv::Mat& grey) {
    cv::Mat S(grey.rows + 1, grey.cols + 1, CV_32S);
    // The matrix type is signed, but the sums are added through an unsigned view, because unsigned
    // overflow wraps by definition while signed overflow is undefined.
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(S.ptr<std::int32_t>(y)); };
    std::fill(row(0), row(0) + S.cols, 0u);
    // For the input rows (1, 2) and (3, 4) this pass leaves (0, 1, 3) and (0, 3, 7); the column
    // pass turns the second into (0, 4, 10), and 10 is the sum of all four pixels.
    cv::parallel_for_(cv::Range(0, grey.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* in = grey.ptr<std::uint8_t>(y);
            std::uint32_t* out = row(y + 1);
            std::uint32_t run = 0;
            out[0] = 0;
            for (int x = 0; x < grey.cols; ++x) out[x + 1] = run += in[x];
        }
    });
    // Column stripes of 256 sums keep each thread's rows in cache.
    constexpr int kStripe = 256;
    // Rounded up so that a partial last stripe is counted: 600 columns give 3 stripes, the last
    // covering 512 to 599. Stripes share no column, so threads never write the same element.
    const int stripes = (S.cols + kStripe - 1) / kStripe;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int stripe = range.start; stripe < range.end; ++stripe) {
            const int x0 = stripe * kStripe, x1 = std::min(S.cols, x0 + kStripe);
            // Row 0 is zero, so row 1 is already final and adding starts at row 2. Each row needs
            // the finished row above it, so within a stripe the rows must run downwards.
            for (int y = 2; y < S.rows; ++y) {
                const std::uint32_t* above = row(y - 1);
                std::uint32_t* out = row(y);
                for (int x = x0; x < x1; ++x) out[x] += above[x];
            }
        }
    });
    return S;
}

// Size and sum of one clipped window. The count can be 0, so callers compare products or test it
// before dividing.
struct Window {
    std::uint32_t count, sum;
};

// The window of (y, x): rows y1 .. y2 − 1 and columns x1 .. x2 − 1.
inline Window windowAt(const cv::Mat& S, int rows, int cols, int half, int y, int x) {
    // Windows shrink at the borders instead of reading outside: with half 50 and y 10 on a tall
    // page, the rows run from 0 to 59, which is 60 rows instead of 100. A half of 0 gives an empty
    // window.
    int y1 = std::max(y - half, 0), y2 = std::min(y + half, rows - 1);
    int x1 = std::max(x - half, 0), x2 = std::min(x + half, cols - 1);
    auto at = [&](int r, int c) { return std::uint32_t(S.ptr<std::int32_t>(r)[c]); };
    // Intermediate results may wrap below zero; the final value is still right as long as the
    // window's own sum fits. That holds for up to 16,843,009 pixels of level 255.
    std::uint32_t sum = at(y2, x2) - at(y1, x2) - at(y2, x1) + at(y1, x1);
    return {std::uint32_t((x2 - x1) * (y2 - y1)), sum};
}

void checkThresholdInput(const char* routine, const cv::Mat& inputMat) {
    DX_REQUIRE(routine, !inputMat.empty());
    DX_REQUIRE(routine, inputMat.depth() == CV_8U);
    DX_REQUIRE(routine, inputMat.channels() == 1);
}

// Outputs of the thresholds: a CV_8UC1 matrix of the input's size, reused
// when the caller passes one.
void prepareOutput(const cv::Mat& input, cv::Mat& output) {
    // A reused matrix keeps its old contents here, which is harmless because the thresholds then
    // write every pixel.
    if (output.empty() || output.type() != CV_8UC1 || output.size() != input.size())
        output = cv::Mat::zeros(input.size(), CV_8UC1);
}

int defaultWindow(const cv::Mat& m, int windowSize) {
    // An 800 by 600 page gets 800 / 8 = 100. A page whose longer side is below 8 gets 0, and so
    // empty windows.
    return windowSize > 0 ? windowSize : std::max(m.rows, m.cols) / 8;
}

// Spreads pixels at or below the threshold in two sweeps over mask and image. A taken pixel
// receives both the mask value and the colour of its source, so it can act as a source itself
// later in the same sweep. The result therefore depends on the visiting order, and the loops can't
// simply be made parallel.
template <int CN>
void mergePasses(cv::Mat& img, cv::Mat& mask, int threshold, int tolerance) {
    using Pixel = cv::Vec<std::uint8_t, CN>;
    const int rows = mask.rows, cols = mask.cols;
    auto distance = [](const Pixel& a, const Pixel& b) {
        // Channel differences are added up, so the tolerance applies to their total, alpha
        // included for four channels.
        int d = 0;
        for (int k = 0; k < CN; ++k) d += std::abs(int(a[k]) - int(b[k]));
        return d;
    };
    auto visit = [&](int r, int c, int dr, int dc) {
        std::uint8_t u = mask.at<std::uint8_t>(r, c);
        if (u > threshold) return;
        const Pixel v = img.at<Pixel>(r, c);
        // Looks at six pixels ahead of the sweep: the current row and the next two, at one and two
        // columns away. The source pixel itself is never a target.
        for (int i = 0; i < 3; ++i) {
            int nr = r + i * dr;
            std::uint8_t* m = mask.ptr<std::uint8_t>(nr);
            Pixel* p = img.ptr<Pixel>(nr);
            for (int j = 1; j <= 2; ++j) {
                int nc = c + j * dc;
                // Because the source colour is copied along, a slow gradient is not followed step
                // by step. With grey levels 50, 60, 70 and tolerance 15, 50 takes over 60, but 70
                // is then compared with 50 and stays out.
                if (m[nc] > threshold && distance(p[nc], v) < tolerance) {
                    m[nc] = u;
                    p[nc] = v;
                }
            }
        }
    };
    // The margin of two keeps every row and column offset of visit inside the matrix, in both
    // directions.
    for (int r = 2; r <= rows - 3; ++r)
        for (int c = 2; c <= cols - 3; ++c) visit(r, c, 1, 1);
    // The reverse sweep reaches pixels above and to the left, and starts from what the forward
    // sweep has already merged.
    for (int r = rows - 3; r >= 2; --r)
        for (int c = cols - 3; c >= 2; --c) visit(r, c, -1, -1);
}

// Per-pixel bodies of the blends; x = mask / 255 as a 32-bit float.
cv::Mat blendBody(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& mask) {
    const int cn = src1.channels();
    cv::Mat out(src1.rows, src1.cols, src1.type());
    cv::parallel_for_(cv::Range(0, src1.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const std::uint8_t* a = src1.ptr<std::uint8_t>(y);
            const std::uint8_t* b = src2.ptr<std::uint8_t>(y);
            const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < src1.cols; ++x) {
                const float w = float(m[x] / 255.0);
                if (cn == 1) {
                    // Grey truncates the weighted sum, while colour rounds each part before
                    // adding. For mask 128 and levels 3 and 2 the parts are 1.51 and 1.00: grey
                    // gives 2, colour gives 2 + 1 = 3.
                    o[x] = cv::saturate_cast<std::uint8_t>(int(a[x] * w + (1 - w) * b[x]));
                    continue;
                }
                for (int k = 0; k < cn; ++k) {
                    int av = std::clamp(int(std::nearbyint(w * a[x * cn + k])), 0, 255);
                    int bv = std::clamp(int(std::nearbyint((1 - w) * b[x * cn + k])), 0, 255);
                    o[x * cn + k] = std::uint8_t(std::min(av + bv, 255));
                }
            }
        }
    });
    return out;
}

}  // namespace

// Piecewise linear, and the pieces meet at their ends, so neighbouring windows with similar means
// get similar ratios. A mean of 110 gives 0.20, and 145 gives 0.21 − 0.06 = 0.15.
double iteratorRatio(double m) {
    if (m <= 100) return 0.21;
    if (m < 120) return 0.21 + (m - 100) * (0.19 - 0.21) / 20;
    if (m < 140) return 0.19 + (m - 120) * (0.21 - 0.19) / 20;
    if (m < 150) return 0.21 + (m - 140) * (-0.12) / 10;
    // Also the ratio of an empty window, whose mean is not a number.
    return 0.09;
}

void thresholdIntegral(const cv::Mat& inputMat, cv::Mat& outputMat, int windowSize, double ratio) {
    checkThresholdInput("thresholdIntegral", inputMat);
    // The sums are complete before any output is written, and each pixel is read before its own
    // result is stored, so input and output may be the same matrix.
    cv::Mat sumMat = integral32(inputMat);
    DX_REQUIRE("thresholdIntegral", sumMat.depth() == CV_32S);
    prepareOutput(inputMat, outputMat);
    const int half = defaultWindow(inputMat, windowSize) / 2;
    const double T = ratio > 0 ? 1 - ratio : 0.85;
    const int rows = inputMat.rows, cols = inputMat.cols;
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const std::uint8_t* in = inputMat.ptr<std::uint8_t>(y);
            std::uint8_t* out = outputMat.ptr<std::uint8_t>(y);
            for (int x = 0; x < cols; ++x) {
                Window w = windowAt(sumMat, rows, cols, half, y, x);
                // Multiplying by the count avoids a division, and an empty window gives 0 ≥ 0,
                // hence 255. With a mean of 200 over 10,000 pixels and T 0.85 the limit is about
                // 1,700,000: level 170 becomes 255, level 169 becomes 0.
                double lhs = double(in[x]) * w.count;
                out[x] = lhs >= std::trunc(T * w.sum) ? 255 : 0;
            }
        }
    });
}

void thresholdIterator(const cv::Mat& inputMat, cv::Mat& outputMat, int windowSize) {
    checkThresholdInput("thresholdIterator", inputMat);
    cv::Mat sumMat = integral32(inputMat);
    DX_REQUIRE("thresholdIterator", sumMat.depth() == CV_32S);
    prepareOutput(inputMat, outputMat);
    const int half = defaultWindow(inputMat, windowSize) / 2;
    const int rows = inputMat.rows, cols = inputMat.cols;
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const std::uint8_t* in = inputMat.ptr<std::uint8_t>(y);
            std::uint8_t* out = outputMat.ptr<std::uint8_t>(y);
            for (int x = 0; x < cols; ++x) {
                Window w = windowAt(sumMat, rows, cols, half, y, x);
                // The empty window is caught first, so there is no division by zero.
                double r = w.count == 0 ? 0.09 : iteratorRatio(double(w.sum) / w.count);
                double p = in[x];
                // For a mean of 100 the ratio is 0.21 and the limit about 79, so level 78 is ink
                // and level 80 is not. Both comparisons are strict, so an empty window gives 255.
                bool ink = p * w.count < std::trunc((1 - r) * w.sum) || (p + 35) * w.count < double(w.sum);
                out[x] = ink ? 0 : 255;
            }
        }
    });
}

void relativeMergeBelowThreshold(cv::Mat& img, cv::Mat& mask, int threshold, int tolerance) {
    const char* routine = "relativeMergeBelowThreshold";
    DX_REQUIRE(routine, !img.empty());
    DX_REQUIRE(routine, img.depth() == CV_8U);
    DX_REQUIRE(routine, !mask.empty());
    DX_REQUIRE(routine, mask.depth() == CV_8U);
    DX_REQUIRE(routine, mask.channels() == 1);
    // The loops run over the mask and index the image alike.
    DX_REQUIRE(routine, img.size() == mask.size());
    // Below five rows or columns no pixel has the margin of two that the passes need; image and
    // mask stay as they are.
    if (mask.rows < 5 || mask.cols < 5) return;
    switch (img.channels()) {
        case 1: mergePasses<1>(img, mask, threshold, tolerance); break;
        case 3: mergePasses<3>(img, mask, threshold, tolerance); break;
        case 4: mergePasses<4>(img, mask, threshold, tolerance); break;
        // Other channel counts also leave both matrices unchanged, without an error.
        default: break;
    }
}

cv::Mat blendWithMask(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& mask) {
    DX_REQUIRE("blendWithMask", src1.depth() == CV_8U && src2.depth() == CV_8U);
    int cn = src1.channels();
    // An unsupported channel count gives an empty matrix rather than an exception, so callers must
    // test for it. The checks below do throw.
    if (cn != 1 && cn != 3 && cn != 4) return {};
    const char* routine = "blendWithMask2";
    DX_REQUIRE(routine, src1.cols == src2.cols && src1.cols == mask.cols && src1.rows == src2.rows && src1.rows == mask.rows);
    DX_REQUIRE(routine, src1.channels() == src2.channels());
    DX_REQUIRE(routine, mask.channels() == 1 && mask.depth() == CV_8U);
    return blendBody(src1, src2, mask);
}

// Unlike blendWithMask, this accepts any channel count the two sources share, and every mismatch
// throws.
cv::Mat MatBlendWithMask(const cv::Mat& src1, const cv::Mat& src2, const cv::Mat& mask) {
    const char* routine = "MatBlendWithMask";
    DX_REQUIRE(routine, src1.size() == src2.size() && src1.size() == mask.size());
    DX_REQUIRE(routine, src1.channels() == src2.channels() && mask.channels() == 1);
    // Every pixel is written: 4-channel matrices blend like 3-channel ones
    // instead of being left unset.
    DX_REQUIRE(routine, src1.depth() == CV_8U && src2.depth() == CV_8U && mask.depth() == CV_8U);
    return blendBody(src1, src2, mask);
}

void clampAndFit(const cv::Mat& src, cv::Mat& dst, int vMin, int vMax) {
    DX_REQUIRE("clampAndFit", src.channels() == 1 && src.type() == CV_8UC1);
    DX_REQUIRE("clampAndFit", vMax >= vMin);
    cv::Mat table(1, 256, CV_8U);
    for (int l = 0; l < 256; ++l) {
        std::uint8_t v;
        // The ends are settled first, so equal limits never reach the division: with both at 100,
        // level 100 gives 0 and 101 gives 255. With limits 50 and 200, level 125 gives 0.5 · 255,
        // truncated to 127.
        if (unsigned(l) <= unsigned(vMin)) v = 0;
        else if (unsigned(l) >= unsigned(vMax)) v = 255;
        else v = std::uint8_t(std::trunc(double(float(l - vMin) / float(vMax - vMin)) * 255.0));
        table.at<std::uint8_t>(l) = v;
    }
    cv::Mat out;
    cv::LUT(src, table, out);
    // The result is built apart and then assigned, so src and dst may be the same matrix.
    dst = out;
}

void rainbowFit(const cv::Mat& src, cv::Mat& dst, int chunkComponent, int chunkNumber) {
    DX_REQUIRE("rainbowFit", src.depth() == CV_8U);
    DX_REQUIRE("rainbowFit", src.channels() == 3 || src.channels() == 4);
    DX_REQUIRE("rainbowFit", chunkComponent * 3 * chunkNumber < 255);
    // The chunk width must be positive for the banding to divide by it.
    DX_REQUIRE("rainbowFit", chunkComponent > 0 && chunkNumber >= 0);
    // A chunk spans three component widths, one for each colour channel. Component 5 and number 10
    // give chunks of 15 levels and lo = (255 − 150) / 2 = 52. Number 0 gives lo = 127 and an empty
    // band, so the image is unchanged.
    const int e = 3 * chunkComponent;
    const int lo = (255 - e * chunkNumber) / 2;
    // One table per colour channel; values outside the band stay as they are.
    std::array<std::array<std::uint8_t, 256>, 3> table{};
    for (int k = 0; k < 3; ++k)
        for (int g = 0; g < 256; ++g) {
            if (g > lo && g < 255 - lo) {
                // Integer division finds the start of the chunk. The position inside it is
                // squeezed to a third and shifted by one component per channel: with the numbers
                // above, level 60 has base 52 and becomes 54, 59 and 64.
                int base = lo + ((g - lo) / e) * e;
                float v = float(g - base) / float(e) * float(chunkComponent) + float(k * chunkComponent) + float(base);
                table[k][g] = std::uint8_t(int(v) & 0xFF);
            } else {
                table[k][g] = std::uint8_t(g);
            }
        }
    cv::Mat out(src.size(), src.type());
    const int cn = src.channels();
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* s = src.ptr<std::uint8_t>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < src.cols; ++x) {
                for (int k = 0; k < 3; ++k) o[x * cn + k] = table[k][s[x * cn + k]];
                // Alpha is copied, not banded.
                if (cn == 4) o[x * cn + 3] = s[x * cn + 3];
            }
        }
    });
    dst = out;
}

// OpenCV's largest line thickness.
constexpr int kMaxLineThickness = 32767;

void drawFrameOutline(cv::Mat& image, int thickness, const cv::Scalar& colour) {
    if (image.empty() || thickness < 1) return;
    // The far corners lie at cols and rows, one past the last pixel; OpenCV clips whatever falls
    // outside the matrix.
    std::vector<cv::Point> pts = {{0, 0},
                                  {int(std::lround(float(image.cols))), 0},
                                  {int(std::lround(float(image.cols))), int(std::lround(float(image.rows)))},
                                  {0, int(std::lround(float(image.rows)))}};
    // The cap matters because OpenCV raises an error for a thicker line.
    cv::polylines(image, pts, true, colour, std::min(thickness, kMaxLineThickness), cv::LINE_8, 0);
}

cv::Mat lightnessChannel(const cv::Mat& colour) {
    cv::Mat src = colour;
    // The colour conversion needs three or four channels.
    if (src.channels() == 1) cv::cvtColor(src, src, cv::COLOR_GRAY2BGR);
    cv::Mat hls;
    // Lightness is the mean of the largest and smallest colour component, so swapping red and blue
    // would not alter it: (10, 200, 90) gives 105.
    cv::cvtColor(src, hls, cv::COLOR_BGR2HLS);
    cv::Mat l;
    cv::extractChannel(hls, l, 1);
    return l;
}

pf::ImagePtr matToImageWithAlpha(const cv::Mat& matrix) {
    DX_REQUIRE("matToImageWithAlpha", matrix.channels() == 4 && matrix.depth() == CV_8U);
    // A view into a larger matrix has gaps between its rows; cloning gives matToImage one unbroken
    // block.
    return pf::matToImage(matrix.isContinuous() ? matrix : matrix.clone());
}

}  // namespace DXImageExtOpenCV
