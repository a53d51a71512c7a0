// The renderer's OpenCV page filters: grey, contrast, black and white and the
// "Magical" colour page.

#include "DXPhotoEngine/DXFilter.h"

#include "DXPhotoEngine/DXFilterSupport.h"
#include "DXPhotoEngine/DXImageExtOpenCV.h"
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

using dxfilter::guarded;

namespace {

// "Magical" filter working sizes.
constexpr int kSmallSide = 320;
constexpr int kLargeSide = 1279;
constexpr double kSmallTarget = 640;
constexpr double kMidTarget = 1920;
constexpr int kWindowDivisor = 32, kMinWindow = 48, kMaxWindow = 204;
constexpr int kMinKernel = 10, kMaxKernel = 41;
constexpr int kMergeThreshold = 253, kMergeTolerance = 30;
// Black and white: the unsharp mask of the tonal grey.
constexpr double kBlackWhiteIntensity = 2.0, kBlackWhiteRadius = 1.0;

pf::ImagePtr receiverOr(const pf::ImagePtr& image, const pf::ImagePtr& result) { return result ? result : image; }

// OpenCV's min-max stretch of values lo..hi to 0..255, as a table of every
// 8-bit value (those outside lo..hi never occur). Made by cv::normalize on a
// row holding lo, hi and the values between, so it is the very mapping
// cv::normalize gives a matrix whose extremes are lo and hi.
std::array<std::uint8_t, 256> stretchTable(int lo, int hi) {
    cv::Mat row(1, 256, CV_8U), out;
    for (int v = 0; v < 256; ++v) row.at<std::uint8_t>(v) = std::uint8_t(std::clamp(v, lo, hi));
    cv::normalize(row, out, 0, 255, cv::NORM_MINMAX, CV_8U);
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = out.at<std::uint8_t>(v);
    return table;
}

// The table of the stretch, clamp and stretch below for values whose
// extremes are smin and smax.
std::array<std::uint8_t, 256> stretchClampStretchTable(int smin, int smax, std::uint8_t lo, std::uint8_t hi) {
    const auto first = stretchTable(smin, smax);
    auto clamp = [&](int v) { return std::max(std::min(int(first[v]), int(hi)), int(lo)); };
    const auto second = stretchTable(clamp(smin), clamp(smax));
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = second[clamp(v)];
    return table;
}

// A channel value drawn without alpha: over black, the fourth byte 255.
inline std::uint8_t overBlack(unsigned value, unsigned alpha) {
    return alpha == 255 ? std::uint8_t(value) : std::uint8_t((value * alpha + 127) / 255);
}

// Stretch, clamp and stretch again over all values of all channels (the
// fourth byte, 255, included), as the contrast filters do. Both stretches
// and the clamp are monotonic, so the extremes of the second stretch are the
// first's extremes carried through the clamp, and the three steps fold into
// one table applied in one pass. colours(y, x, c) gives the N distinct
// colour values of a pixel of the page drawn over black: 3, or 1 for a grey
// page whose three channels are equal.
template <int N, class Colours>
pf::ImagePtr foldedStretch(cv::Size size, Colours colours, std::uint8_t lo, std::uint8_t hi) {
    std::mutex lock;
    int smin = 255, smax = 255;  // the fourth byte is 255 everywhere
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        int lmin = 255, lmax = 0;
        std::uint8_t c[N];
        for (int y = rows.start; y < rows.end; ++y)
            for (int x = 0; x < size.width; ++x) {
                colours(y, x, c);
                for (int k = 0; k < N; ++k) {
                    lmin = std::min(lmin, int(c[k]));
                    lmax = std::max(lmax, int(c[k]));
                }
            }
        std::lock_guard guard(lock);
        smin = std::min(smin, lmin);
        smax = std::max(smax, lmax);
    });
    const auto table = stretchClampStretchTable(smin, smax, lo, hi);
    cv::Mat out(size, CV_8UC4);
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        std::uint8_t c[N];
        for (int y = rows.start; y < rows.end; ++y) {
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < size.width; ++x, o += 4) {
                colours(y, x, c);
                for (int k = 0; k < 3; ++k) o[k] = table[c[N == 1 ? 0 : k]];
                o[3] = table[255];
            }
        }
    });
    return std::make_shared<const pf::Image>(std::move(out), 1.0, pf::ImageOrientation::Up);
}

// The stretch of a rendered colour page.
pf::ImagePtr stretchClampStretch(const pf::ImagePtr& rendered, std::uint8_t lo, std::uint8_t hi) {
    const cv::Mat& src = rendered->mat();
    if (src.type() != CV_8UC4) {
        cv::Mat A = pf::imageToMat(*rendered, false), B, O;
        cv::normalize(A, B, 0, 255, cv::NORM_MINMAX, CV_8U);
        DXFilter::thresholdMinAndMax(B, lo, hi);
        cv::normalize(B, O, 0, 255, cv::NORM_MINMAX, CV_8U);
        return pf::matToImage(O);
    }
    return foldedStretch<3>(
        src.size(),
        [&](int y, int x, std::uint8_t* c) {
            const std::uint8_t* p = src.ptr<std::uint8_t>(y) + 4 * x;
            for (int k = 0; k < 3; ++k) c[k] = overBlack(p[k], p[3]);
        },
        lo, hi);
}

}  // namespace

void DXFilter::thresholdMinAndMax(cv::Mat& mat, std::uint8_t min, std::uint8_t max) {
    if (mat.empty() || mat.depth() != CV_8U || (mat.channels() != 1 && mat.channels() != 4)) return;
    // v = max(min(v, upper), lower): a lower bound above the upper one wins.
    cv::min(mat, cv::Scalar::all(max), mat);
    cv::max(mat, cv::Scalar::all(min), mat);
}

pf::ImagePtr DXFilter::grayScale(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("grayScale", [&] {
        auto I = pf::CIImage::withImage(*image);
        auto out = I->applyingFilter("CIPhotoEffectTonal");
        return receiverOr(image, dxfilter::render(out, I->extent()));
    });
}

pf::ImagePtr DXFilter::contrastAndLighten(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("contrastAndLighten", [&]() -> pf::ImagePtr {
        auto I = pf::CIImage::withImage(*image);
        auto controls = I->applyingFilter("CIColorControls", {{pf::kCIInputBrightnessKey, 0.1},
                                                              {pf::kCIInputSaturationKey, 1.0},
                                                              {pf::kCIInputContrastKey, 1.1}});
        auto sharp = controls ? controls->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 0.5}}) : nullptr;
        if (!sharp) return image;
        auto rendered = dxfilter::render(sharp, I->extent());
        if (!rendered) return image;
        return stretchClampStretch(rendered, 40, 215);
    });
}

pf::ImagePtr DXFilter::blackWhiteWithContrastAndLighten(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("blackWhiteWithContrastAndLighten", [&]() -> pf::ImagePtr {
        // The tonal grey has three equal colour channels and the unsharp mask
        // works on each alone, so the chain runs on the one luma channel and
        // the page's alpha, with the same values.
        auto I = pf::CIImage::withImage(*image);
        const cv::Mat& px = I->pixels();
        cv::Mat luma, blurred, sharp;
        cv::cvtColor(px, luma, cv::COLOR_BGRA2GRAY);
        cv::GaussianBlur(luma, blurred, cv::Size(0, 0), kBlackWhiteRadius, kBlackWhiteRadius, cv::BORDER_REPLICATE);
        cv::addWeighted(luma, 1 + kBlackWhiteIntensity, blurred, -kBlackWhiteIntensity, 0, sharp);
        blurred.release();
        if (pf::isOpaqueBGRA(px)) {
            // Drawn over black, an opaque page keeps its values: the extremes
            // and the table apply to the luma as it is, with OpenCV's calls.
            double smin = 0;
            cv::minMaxLoc(sharp, &smin);
            auto table = stretchClampStretchTable(int(smin), 255, 85, 170);
            cv::LUT(sharp, cv::Mat(1, 256, CV_8U, table.data()), sharp);
            cv::Mat out;
            cv::cvtColor(sharp, out, cv::COLOR_GRAY2BGRA);
            if (table[255] != 255) cv::insertChannel(cv::Mat(out.size(), CV_8UC1, cv::Scalar(table[255])), out, 3);
            return std::make_shared<const pf::Image>(std::move(out), 1.0, pf::ImageOrientation::Up);
        }
        return foldedStretch<1>(
            sharp.size(),
            [&](int y, int x, std::uint8_t* c) {
                c[0] = overBlack(sharp.ptr<std::uint8_t>(y)[x], px.ptr<std::uint8_t>(y)[4 * x + 3]);
            },
            85, 170);
    });
}

DXFilter::HueUpWorkingSize DXFilter::hueUpWorkingSize(int W0, int R0) {
    HueUpWorkingSize ws{false, 1.0f, W0, R0, 0, 0};
    if (R0 < kSmallSide || W0 < kSmallSide) {
        ws.scaled = true;
        ws.scale = float(kSmallTarget / std::min(R0, W0));
    } else if (R0 > kLargeSide || W0 > kLargeSide) {
        ws.scaled = false;
    } else {
        ws.scaled = true;
        ws.scale = float(kMidTarget / std::max(R0, W0));
    }
    if (ws.scaled) {
        ws.cols = int(float(W0) * ws.scale);
        ws.rows = int(float(R0) * ws.scale);
    }
    ws.window = std::clamp(std::max(ws.rows, ws.cols) / kWindowDivisor, kMinWindow, kMaxWindow);
    int k = int(std::ceil(ws.window / 5.0));
    ws.kernelSide = std::min(std::max(k, kMinKernel), kMaxKernel);
    return ws;
}

pf::ImagePtr DXFilter::contrastAndLightenForHueUp(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    if (image->size().width <= 10 || image->size().height <= 10) return image;
    return guarded("contrastAndLightenForHueUp", [&]() -> pf::ImagePtr {
        const int R0 = image->pixelHeight(), W0 = image->pixelWidth();
        const HueUpWorkingSize ws = hueUpWorkingSize(W0, R0);
        // An opaque page at working size is read as stored: the merge below
        // compares colours by the sum of channel differences, which does not
        // depend on their order, and the grey weights follow the order.
        cv::Mat C = ws.scaled ? cv::Mat() : pf::opaqueStoredBGRA(*image);
        cv::Mat G, T, D;
        if (!C.empty()) {
            cv::cvtColor(C, G, cv::COLOR_BGRA2GRAY);
        } else {
            // A grey page is drawn into colour first: the grey conversion
            // below takes three or four channels.
            C = pf::imageToRGBAMat(*image, false);
            if (C.empty()) return image;
            if (ws.scaled) cv::resize(C, C, cv::Size(ws.cols, ws.rows), 0, 0, cv::INTER_LINEAR);
            cv::cvtColor(C, G, cv::COLOR_RGB2GRAY);
        }
        DXImageExtOpenCV::thresholdIterator(G, T, ws.window);
        const int k = ws.kernelSide;
        cv::Mat K = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k), cv::Point(-1, -1));
        cv::dilate(T, D, K, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        // The merges write into a copy of the page; only the mask they
        // spread is kept. One scratch buffer serves both.
        cv::Mat scratch = C.clone();
        DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, D, kMergeThreshold, kMergeTolerance);
        cv::Mat diff;
        cv::subtract(T, D, diff);      // saturating: 0 where D ≥ T
        cv::subtract(cv::Scalar::all(255), diff, D);
        C.copyTo(scratch);
        DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, D, kMergeThreshold, kMergeTolerance);
        scratch.release();
        DXImageExtOpenCV::drawFrameOutline(T, k, cv::Scalar::all(255));
        cv::GaussianBlur(T, T, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        if (ws.scaled) {
            cv::resize(T, T, cv::Size(W0, R0), 0, 0, cv::INTER_LINEAR);
            cv::resize(D, D, cv::Size(W0, R0), 0, 0, cv::INTER_LINEAR);
        }

        // The mask is grey and opaque: blurring its one channel and then
        // expanding it gives the blur of the expanded mask.
        auto Tm = pf::CIImage::withMat(T);
        cv::Mat Dblur;
        cv::GaussianBlur(D, Dblur, cv::Size(0, 0), 3.0, 3.0, cv::BORDER_REPLICATE);
        auto Db = pf::CIImage::withMat(Dblur);
        D.release();
        auto O = pf::CIImage::withImage(*image);
        auto hsv = DXFilterConstructor::filterWithName("DXHsvValueBlendFilter");
        if (!hsv) return nullptr;
        hsv->setValue(O, pf::kCIInputImageKey);
        hsv->setValue(Tm, pf::kCIInputBackgroundImageKey);
        auto H = hsv->outputImage();
        auto Tc = Tm->applyingFilter("CIColorClamp", {{"inputMinComponents", pf::CIVector{0.15, 0.15, 0.15, 0.15}},
                                                      {"inputMaxComponents", pf::CIVector{0.95, 0.95, 0.95, 0.95}}});
        auto dodge = Tc ? Tc->applyingFilter("CIColorDodgeBlendMode", {{pf::kCIInputBackgroundImageKey, O}}) : nullptr;
        auto overlay = O->applyingFilter("CIOverlayBlendMode", {{pf::kCIInputBackgroundImageKey, O}});
        auto M1 = dxfilter::blendWithMask(H, dodge, dxfilter::grey(0.4));
        auto M2 = dxfilter::blendWithMask(M1, overlay, Db);
        auto F = dxfilter::blendWithMask(M2, O, dxfilter::grey(0.97));
        if (!F) return nullptr;
        return dxfilter::render(F, O->extent());
    });
}
