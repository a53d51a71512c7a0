// The engine's kernels, written as whole-matrix operations: one function per
// kernel name of the compiled library and of the enhance kernel source.
// Pixels are 8-bit BGRA; thresholds arrive on the 0..1 scale.

#include "DXPhotoEngine/Kernels/DXEngineKernels.h"

#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/CIKernel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

pf::CIImagePtr imageArg(const std::vector<pf::FilterValue>& args, std::size_t i) {
    // A position past the end of the list gives null, which the kernels answer with a null result.
    return i < args.size() ? pf::filterImage(args[i]) : nullptr;
}

double numberArg(const std::vector<pf::FilterValue>& args, std::size_t i, double fallback) {
    // The fallback covers both a missing argument and one that yields no number.
    return i < args.size() ? pf::filterNumber(args[i]).value_or(fallback) : fallback;
}

// The fourth channel of from written into to, in place.
void copyAlpha(const cv::Mat& from, cv::Mat& to) {
    // The pair means channel 3 to channel 3. mixChannels does not allocate its output, so the
    // target must already have the source's size and depth.
    const int alpha[] = {3, 3};
    cv::mixChannels(&from, 1, &to, 1, alpha, 1);
}

// Finite pixels of an image over the kernel's extent.
cv::Mat pixelsOver(const pf::CIImagePtr& image, const pf::Rect& extent) { return image->pixelsIn(extent); }

// A grey mask (0 or 255 per pixel) as opaque BGRA.
pf::CIImagePtr maskImage(const cv::Mat& mask, const pf::Rect& extent, const cv::Mat& alphaFrom) {
    cv::Mat out;
    cv::cvtColor(mask, out, cv::COLOR_GRAY2BGRA);
    // cvtColor fills alpha with 255; this replaces it with the source's alpha, so a transparent
    // pixel stays transparent in the mask.
    copyAlpha(alphaFrom, out);
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

// The largest or smallest colour channel of every BGRA pixel, in one
// parallel pass.
template <class Pick>
cv::Mat channelExtreme(const cv::Mat& bgra, Pick pick) {
    // Expects 8-bit pixels with four channels. Rows are shared out among threads, and each output
    // row is written by one thread, so no locking is needed.
    cv::Mat v(bgra.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, bgra.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* p = bgra.ptr<std::uint8_t>(y);
            std::uint8_t* o = v.ptr<std::uint8_t>(y);
            // The pick runs over blue and green, then over that result and red; the fourth byte,
            // alpha, is left out.
            for (int x = 0; x < bgra.cols; ++x, p += 4) o[x] = pick(pick(p[0], p[1]), p[2]);
        }
    });
    return v;
}

// The largest colour channel is the value V of the HSV model.
cv::Mat channelMax(const cv::Mat& bgra) {
    return channelExtreme(bgra, [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
}

cv::Mat channelMin(const cv::Mat& bgra) {
    return channelExtreme(bgra, [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
}

pf::CIImagePtr between(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    cv::Mat px = pixelsOver(img, extent), grey, mask;
    cv::cvtColor(px, grey, cv::COLOR_BGRA2GRAY);
    double lo = numberArg(args, 1, 0), hi = numberArg(args, 2, 1);
    // Both ends are included, and the bounds are compared with grey levels directly. With the
    // defaults 0 and 1 only the two darkest levels become white; a lower bound above the upper one
    // gives an all-black mask.
    cv::inRange(grey, cv::Scalar(lo), cv::Scalar(hi), mask);
    return maskImage(mask, extent, px);
}

pf::CIImagePtr dilation(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    // The cast drops a fraction, so 2.9 counts as 2.
    int radius = int(numberArg(args, 1, 0));
    cv::Mat px = pixelsOver(img, extent);
    // The clone gives the new image a pixel buffer of its own.
    if (radius <= 0) return std::make_shared<const pf::CIImage>(px.clone(), extent);
    cv::Mat out;
    // The square's side is 2r + 1, so radius 1 looks at 3 by 3 pixels and radius 2 at 5 by 5. The
    // maximum is taken per channel, alpha included, so on a coloured image the channels of one
    // result pixel can come from different neighbours. Repeating the edge pixels brings no foreign
    // value into the maximum.
    cv::dilate(px, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1)),
               cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

pf::CIImagePtr brightnessBinary(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    cv::Mat px = pixelsOver(img, extent), mask;
    // White means strictly above the limit: 0.5 becomes 127.5, so a pixel whose largest channel is
    // 128 turns white and one with 127 turns black.
    cv::threshold(channelMax(px), mask, numberArg(args, 1, 0.5) * 255.0, 255, cv::THRESH_BINARY);
    return maskImage(mask, extent, px);
}

pf::CIImagePtr saturationBinary(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    cv::Mat px = pixelsOver(img, extent), hsv, sat, mask;
    cv::cvtColor(px, hsv, cv::COLOR_BGR2HSV);
    // In 8-bit HSV, channel 1 is saturation on the full 0..255 scale. The colour (50, 100, 200)
    // has (200 - 50) / 200 = 0.75, about 191, and passes a threshold of 0.5. Black has saturation
    // 0.
    cv::extractChannel(hsv, sat, 1);
    cv::threshold(sat, mask, numberArg(args, 1, 0.5) * 255.0, 255, cv::THRESH_BINARY);
    return maskImage(mask, extent, px);
}

// Each colour channel: 1 − min(v, t).
pf::CIImagePtr trunkInvert(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    cv::Mat px = pixelsOver(img, extent), out;
    double t = numberArg(args, 1, 0.5) * 255.0;
    // With t = 0.4 the cap is 102: a channel of 200 is cut to 102 and inverted to 153, while 50
    // stays and becomes 205. No colour channel therefore ends darker than the inverse of the cap.
    cv::min(px, cv::Scalar(t, t, t, 255), out);
    cv::subtract(cv::Scalar(255, 255, 255, 0), out, out);
    // Has to follow the subtraction, where alpha is taken from 0 and saturates to 0.
    copyAlpha(px, out);
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

pf::CIImagePtr grayColorDetect(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    cv::Mat px = pixelsOver(img, extent), spread, mask;
    // The largest channel is never below the smallest, so the 8-bit difference loses nothing.
    cv::subtract(channelMax(px), channelMin(px), spread);
    // The inverted threshold whitens values up to the limit. The default 0.01 becomes 2.55, so a
    // spread of 2 levels counts as colourless and 3 does not.
    cv::threshold(spread, mask, numberArg(args, 1, 0.01) * 255.0, 255, cv::THRESH_BINARY_INV);
    return maskImage(mask, extent, px);
}

// Scaling a colour keeps its HSV hue and saturation and sets its value, so
// out = image · (V(background) / V(image)); black pixels take the grey of
// the background value.
pf::CIImagePtr hsvValueBlend(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0), back = imageArg(args, 1);
    if (!img || !back) return nullptr;
    // Both images are read over the same extent, which lets the loop below walk the two matrices
    // with the same row and column.
    cv::Mat px = pixelsOver(img, extent), bg = pixelsOver(back, extent);
    cv::Mat out(px.size(), CV_8UC4);
    // One pass in 32-bit floats: the ratio of the values, then each colour
    // channel times the ratio, rounded to nearest.
    cv::parallel_for_(cv::Range(0, px.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* p = px.ptr<std::uint8_t>(y);
            const std::uint8_t* b = bg.ptr<std::uint8_t>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < px.cols; ++x, p += 4, b += 4, o += 4) {
                const std::uint8_t vImg = std::max(std::max(p[0], p[1]), p[2]);
                const std::uint8_t vBg = std::max(std::max(b[0], b[1]), b[2]);
                if (vImg == 0) {
                    // Black has no ratio to scale by, and this branch also keeps the division
                    // below away from zero.
                    o[0] = o[1] = o[2] = vBg;
                } else {
                    const float ratio = float(vBg) / float(vImg);
                    // The pixel (50, 100, 200) over a background value of 100 has the ratio 0.5
                    // and becomes (25, 50, 100). The largest channel lands on the background's
                    // value, so the result stays within 0..255.
                    for (int k = 0; k < 3; ++k) o[k] = cv::saturate_cast<std::uint8_t>(float(p[k]) * ratio);
                }
                // Alpha comes from the image; the background's alpha has no effect.
                o[3] = p[3];
            }
        }
    });
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

// Levels: (v − low) / (high − low) per colour channel.
pf::CIImagePtr enhance(const pf::Rect& extent, const std::vector<pf::FilterValue>& args) {
    auto img = imageArg(args, 0);
    if (!img) return nullptr;
    double lo = numberArg(args, 1, 0.25), hi = numberArg(args, 2, 0.75);
    // Equal bounds would divide by zero below, and reversed ones would give a negative gain.
    if (hi <= lo) return nullptr;
    // The bounds 0.25 and 0.75 give a gain of 2 and an offset of -127.5. Level 150 goes to about
    // 172, while 63 and below reach 0 and 192 and above reach 255, because transform saturates.
    double gain = 1.0 / (hi - lo), offset = -lo * gain * 255.0;
    cv::Mat px = pixelsOver(img, extent), out;
    // Four rows of five: each row makes one output channel, with the constant term in the last
    // column. The last row passes alpha through unchanged.
    const float m[] = {float(gain), 0, 0, 0, float(offset), 0, float(gain), 0, 0, float(offset),
                       0, 0, float(gain), 0, float(offset), 0, 0, 0, 1, 0};
    cv::transform(px, out, cv::Matx<float, 4, 5>(m));
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

}  // namespace

void DXRegisterEngineKernels() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The names have to match the strings that the filters in DXCustomFilters.cpp pass to
        // loadMetalKernel, including hsv_value_blend, which has no dx_ prefix.
        pf::CIKernel::registerFunction("dx_between", between);
        pf::CIKernel::registerFunction("dx_dilation", dilation);
        pf::CIKernel::registerFunction("dx_threshold_brightness_binary", brightnessBinary);
        pf::CIKernel::registerFunction("dx_threshold_trunk_invert", trunkInvert);
        pf::CIKernel::registerFunction("dx_threshold_saturation_binary", saturationBinary);
        pf::CIKernel::registerFunction("dx_gray_color_detect", grayColorDetect);
        pf::CIKernel::registerFunction("hsv_value_blend", hsvValueBlend);
        pf::CIKernel::registerFunction("dx_enhance", enhance);
    });
}
