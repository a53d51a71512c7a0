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

// Stretch, clamp and stretch again over all values of all channels (the
// fourth byte included), as the contrast filters do, on the page drawn
// opaque over black. Both stretches and the clamp are monotonic, so the
// extremes of the second stretch are the first's extremes carried through
// the clamp, and the three steps fold into one table applied in one pass.
pf::ImagePtr stretchClampStretch(const pf::ImagePtr& rendered, std::uint8_t lo, std::uint8_t hi) {
    const cv::Mat& src = rendered->mat();
    if (src.type() != CV_8UC4) {
        cv::Mat A = pf::imageToMat(*rendered, false), B, O;
        cv::normalize(A, B, 0, 255, cv::NORM_MINMAX, CV_8U);
        DXFilter::thresholdMinAndMax(B, lo, hi);
        cv::normalize(B, O, 0, 255, cv::NORM_MINMAX, CV_8U);
        return pf::matToImage(O);
    }
    // A pixel drawn without alpha: its colour over black, fourth byte 255.
    auto opaqueOverBlack = [](const std::uint8_t* p, int k) -> std::uint8_t {
        const unsigned a = p[3];
        return a == 255 ? p[k] : std::uint8_t((p[k] * a + 127) / 255);
    };
    std::mutex lock;
    int smin = 255, smax = 255;  // the fourth byte is 255 everywhere
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        int lmin = 255, lmax = 0;
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* p = src.ptr<std::uint8_t>(y);
            for (int x = 0; x < src.cols; ++x, p += 4)
                for (int k = 0; k < 3; ++k) {
                    const int v = opaqueOverBlack(p, k);
                    lmin = std::min(lmin, v);
                    lmax = std::max(lmax, v);
                }
        }
        std::lock_guard guard(lock);
        smin = std::min(smin, lmin);
        smax = std::max(smax, lmax);
    });
    const auto first = stretchTable(smin, smax);
    auto clamp = [&](int v) { return std::max(std::min(int(first[v]), int(hi)), int(lo)); };
    const auto second = stretchTable(clamp(smin), clamp(smax));
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = second[clamp(v)];
    cv::Mat out(src.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* p = src.ptr<std::uint8_t>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < src.cols; ++x, p += 4, o += 4) {
                for (int k = 0; k < 3; ++k) o[k] = table[opaqueOverBlack(p, k)];
                o[3] = table[255];
            }
        }
    });
    return std::make_shared<const pf::Image>(std::move(out), 1.0, pf::ImageOrientation::Up);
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
        auto I = pf::CIImage::withImage(*image);
        auto tonal = I->applyingFilter("CIPhotoEffectTonal");
        auto unsharp = tonal ? tonal->applyingFilter("CIUnsharpMask", {{"inputIntensity", 2.0}, {"inputRadius", 1.0}})
                             : nullptr;
        auto rendered = dxfilter::render(unsharp, I->extent());
        if (!rendered) return image;
        return stretchClampStretch(rendered, 85, 170);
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
        // A grey page is drawn into colour first: the grey conversion below
        // takes three or four channels.
        cv::Mat C = pf::imageToRGBAMat(*image, false);
        if (C.empty()) return image;
        const int R0 = C.rows, W0 = C.cols;
        const HueUpWorkingSize ws = hueUpWorkingSize(W0, R0);
        if (ws.scaled) cv::resize(C, C, cv::Size(ws.cols, ws.rows), 0, 0, cv::INTER_LINEAR);

        cv::Mat G, T, D;
        cv::cvtColor(C, G, cv::COLOR_RGB2GRAY);
        DXImageExtOpenCV::thresholdIterator(G, T, ws.window);
        const int k = ws.kernelSide;
        cv::Mat K = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k), cv::Point(-1, -1));
        cv::dilate(T, D, K, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        {
            cv::Mat scratch = C.clone();
            DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, D, kMergeThreshold, kMergeTolerance);
        }
        cv::Mat diff;
        cv::subtract(T, D, diff);      // saturating: 0 where D ≥ T
        cv::subtract(cv::Scalar::all(255), diff, D);
        {
            cv::Mat scratch = C.clone();
            DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, D, kMergeThreshold, kMergeTolerance);
        }
        DXImageExtOpenCV::drawFrameOutline(T, k, cv::Scalar::all(255));
        cv::GaussianBlur(T, T, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        if (ws.scaled) {
            cv::resize(T, T, cv::Size(W0, R0), 0, 0, cv::INTER_LINEAR);
            cv::resize(D, D, cv::Size(W0, R0), 0, 0, cv::INTER_LINEAR);
        }

        auto Tm = pf::CIImage::withMat(T), Dm = pf::CIImage::withMat(D);
        auto O = pf::CIImage::withImage(*image);
        auto Db = Dm->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 3.0}});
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
