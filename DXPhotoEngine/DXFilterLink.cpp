// The link filters: chains that treat text, people and coloured regions of
// a page differently, with the masks they are built from.

#include "DXPhotoEngine/DXFilter.h"

#include "DXPhotoEngine/DXFilterSupport.h"
#include "DXPhotoEngine/DXImageExtOpenCV.h"
#include "Platform/Vision/PersonSegmentation.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "Platform/Vision/TextRectangleDetector.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

using dxfilter::blendWithMask;
using dxfilter::guarded;

namespace {

constexpr double kPreprocessSharpness = 0.6;
constexpr int kMinMaskSide = 10;  // colour masks need more than 9 pixels a side
constexpr int kTextShortSide = 480, kTextEnlargedShortSide = 720;
constexpr int kTextLongSide = 1296, kTextReducedLongSide = 1080;
constexpr double kBlurThreshold = 38;
constexpr double kIntegralRatio = 0.25;

pf::CIImagePtr screen(const pf::CIImagePtr& a, const pf::CIImagePtr& b) {
    return a ? a->applyingFilter("CIScreenBlendMode", {{pf::kCIInputBackgroundImageKey, b}}) : nullptr;
}

pf::CIImagePtr maximum(const pf::CIImagePtr& a, const pf::CIImagePtr& b) {
    return a ? a->applyingFilter("CIMaximumCompositing", {{pf::kCIInputBackgroundImageKey, b}}) : nullptr;
}

pf::CIImagePtr blur(const pf::CIImagePtr& a, double radius) {
    return a ? a->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, radius}}) : nullptr;
}

constexpr double kSoftMaskRadius = 7, kSoftMaskShare = 0.5;

// The mean of the blurred and the sharp mask.
pf::CIImagePtr softMask(const pf::CIImagePtr& M) {
    return blendWithMask(blur(M, kSoftMaskRadius), M, dxfilter::grey(kSoftMaskShare));
}

// The same for a grey mask bitmap: its three colour channels are equal and
// its alpha 255, and the blur and the blend work on each channel alone, so
// they run on the one channel before it is expanded.
pf::CIImagePtr softMaskOfGrey(const pf::Image& mask) {
    const cv::Mat& M = mask.mat();
    if (M.type() != CV_8UC1) return softMask(pf::CIImage::withImage(mask));
    const double m = pf::blendMaskWeight(pf::CIColor{kSoftMaskShare, kSoftMaskShare, kSoftMaskShare, 1});
    cv::Mat blurred, out;
    cv::GaussianBlur(M, blurred, cv::Size(0, 0), kSoftMaskRadius, kSoftMaskRadius, cv::BORDER_REPLICATE);
    cv::addWeighted(blurred, m, M, 1 - m, 0, out);
    return pf::CIImage::withMat(out);
}

// Lighten: dark pixels take the twice screened value, bright ones keep p.
pf::CIImagePtr lightened(const pf::CIImagePtr& p) {
    auto S1 = screen(p, p);
    auto S2 = screen(S1, S1);
    return blendWithMask(p, S2, p);
}

}  // namespace

pf::ImagePtr DXFilter::preprocess(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("preprocess", [&] {
        auto I = pf::CIImage::withImage(*image);
        auto out = I->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, kPreprocessSharpness}});
        return dxfilter::render(out, I->extent());
    });
}

std::vector<pf::Rect> DXFilter::findTextRects(const pf::ImagePtr& image) {
    std::vector<pf::Rect> rects;
    if (!pf::hasBitmap(image)) return rects;
    auto observations = pf::detectTextRectangles(*image);
    if (!observations) return rects;
    const double W = image->size().width, H = image->size().height;
    const pf::Rect page{0, 0, W, H};
    for (const auto& obs : *observations) {
        for (const auto& b : obs.characterBoxes) {
            pf::Rect r{std::floor(W * b.minX()), std::floor(H * (1 - b.height() - b.minY())),
                       std::min(std::ceil(W * b.width()), W), std::min(std::ceil(H * b.height()), H)};
            // A box reaching outside the page is clipped to it; what is left
            // empty is skipped.
            r = r.intersection(page);
            if (r.width() >= 1 && r.height() >= 1) rects.push_back(r);
        }
    }
    return rects;
}

std::vector<std::vector<cv::Point>> DXFilter::findFaceContours(const pf::ImagePtr&) { return {}; }

pf::ImagePtr DXFilter::imageMaskByHumanArea(const pf::ImagePtr& image, bool atImageSize) {
    // Without a person-segmentation model there is no mask, and the link
    // filters use the colour mask alone.
    if (!image) return nullptr;
    return pf::findHumanImage(*image, atImageSize);
}

pf::ImagePtr DXFilter::imageMaskByColorfulAlpha(const pf::ImagePtr& image, std::uint8_t cap) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("imageMaskByColorfulAlpha", [&]() -> pf::ImagePtr {
        if (image->mat().cols < kMinMaskSide || image->mat().rows < kMinMaskSide) return nullptr;
        // Saturation and value do not depend on the channel order, and the
        // value is the largest colour channel: one HSV conversion of the
        // stored BGRA pixels gives both, without an RGBA copy.
        cv::Mat bgra = image->mat();
        if (bgra.type() != CV_8UC4) bgra = pf::imageToRGBAMat(*image, true);
        cv::Mat hsv, V, S;
        cv::cvtColor(bgra, hsv, cv::COLOR_BGR2HSV);
        cv::extractChannel(hsv, V, 2);
        cv::extractChannel(hsv, S, 1);
        cv::threshold(V, V, 59, 255, cv::THRESH_BINARY);
        cv::Mat table(1, 256, CV_8U);
        for (int s = 0; s < 256; ++s)
            table.at<std::uint8_t>(s) = s <= 29 ? 0 : std::uint8_t(float(s - 30) / 225.f * 255.f);
        cv::LUT(S, table, S);
        cv::Mat M;
        cv::min(V, S, M);
        cv::threshold(M, M, cap, 255, cv::THRESH_TRUNC);
        cv::normalize(M, M, 0, 255, cv::NORM_MINMAX, CV_8U);
        return pf::matToImage(M);
    });
}

pf::ImagePtr DXFilter::textLink(const pf::ImagePtr& image, bool mayReduce) {
    if (!pf::hasBitmap(image)) return nullptr;
    return textLinkWithRects(image, findTextRects(image), mayReduce);
}

pf::ImagePtr DXFilter::textLinkWithRects(const pf::ImagePtr& image, const std::vector<pf::Rect>& boxes,
                                         bool mayReduce) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("textLink", [&]() -> pf::ImagePtr {
        const cv::Size original(image->pixelWidth(), image->pixelHeight());
        const int shorter = std::min(original.width, original.height),
                  longer = std::max(original.width, original.height);
        double c = 0;
        if (shorter < kTextShortSide) c = double(kTextEnlargedShortSide) / shorter;
        else if (mayReduce && longer > kTextLongSide) c = double(kTextReducedLongSide) / longer;
        cv::Mat G;
        const cv::Mat stored = c > 0 ? cv::Mat() : pf::opaqueStoredBGRA(*image);
        if (!stored.empty()) {
            // The BGRA weights on RGBA pixels are the RGBA weights on the
            // stored BGRA ones: no RGBA copy of the page.
            cv::cvtColor(stored, G, cv::COLOR_RGBA2GRAY);
        } else {
            G = pf::imageToRGBAMat(*image, false);
            if (c > 0) cv::resize(G, G, cv::Size(int(G.cols * c), int(G.rows * c)), 0, 0, cv::INTER_LINEAR);
            // The four-channel BGRA conversion on RGBA pixels, as they stand.
            cv::cvtColor(G, G, cv::COLOR_BGRA2GRAY);
        }

        cv::Mat B;
        cv::GaussianBlur(G, B, cv::Size(15, 15), 0);
        cv::threshold(B, B, kBlurThreshold, 255, cv::THRESH_BINARY);

        const cv::Rect bounds(0, 0, G.cols, G.rows);
        for (const auto& box : boxes) {
            double k = c > 0 ? c : 1.0;
            cv::Rect r(int(box.minX() * k), int(box.minY() * k), int(box.width() * k), int(box.height() * k));
            r &= bounds;
            if (r.area() <= 0) continue;
            double t = std::max(0.8 * cv::mean(G(r))[0] - 16, 16.0);
            cv::Mat local;
            cv::threshold(G(r), local, t, 255, cv::THRESH_BINARY);
            local.copyTo(B(r));
        }

        cv::Mat A;
        DXImageExtOpenCV::thresholdIntegral(G, A, std::max(G.cols, G.rows) / 10, kIntegralRatio);
        cv::min(B, A, G);
        if (c > 0) cv::resize(G, G, original, 0, 0, cv::INTER_LINEAR);
        cv::GaussianBlur(G, G, cv::Size(3, 3), 0);
        return pf::matToImage(G);
    });
}

pf::ImagePtr DXFilter::blackLink(const pf::ImagePtr& image) {
    auto P = preprocess(image);
    if (!P) return nullptr;
    auto T = textLink(P, false);
    if (!T) return nullptr;
    auto H = imageMaskByHumanArea(P, true);
    auto C = imageMaskByColorfulAlpha(P, 100);
    if (!C) return T;
    return guarded("blackLink", [&]() -> pf::ImagePtr {
        auto p = pf::CIImage::withImage(*P), t = pf::CIImage::withImage(*T);
        auto F = H ? softMask(maximum(pf::CIImage::withImage(*H), pf::CIImage::withImage(*C))) : softMaskOfGrey(*C);
        auto out = blendWithMask(p->applyingFilter("CIPhotoEffectTonal"), t, F);
        return dxfilter::render(out, p->extent());
    });
}

pf::ImagePtr DXFilter::lightenAuto(const pf::ImagePtr& image) {
    auto P = preprocess(image);
    if (!P) return nullptr;
    auto T = textLink(P, false);
    if (!T) return nullptr;
    auto H = imageMaskByHumanArea(P, true);
    auto C = imageMaskByColorfulAlpha(P, 100);
    return guarded("lightenAuto", [&]() -> pf::ImagePtr {
        auto p = pf::CIImage::withImage(*P), t = pf::CIImage::withImage(*T);
        pf::CIImagePtr F;
        if (H && C) F = softMask(maximum(pf::CIImage::withImage(*H), pf::CIImage::withImage(*C)));
        else if (H) F = softMask(pf::CIImage::withImage(*H));
        else if (C) F = softMaskOfGrey(*C);
        auto L = lightened(p);
        auto U = blendWithMask(p, t, dxfilter::grey(0.3));
        auto D = blendWithMask(t, U, t);
        auto R = F ? blendWithMask(L, D, F) : blendWithMask(L, p, D);
        auto N = blendWithMask(L, R, p);
        return dxfilter::render(blendWithMask(N, R, R), p->extent());
    });
}

pf::ImagePtr DXFilter::lightenWithoutContrast(const pf::ImagePtr& image) {
    auto P = preprocess(image);
    if (!P) return nullptr;
    return guarded("lightenWithoutContrast", [&] {
        auto p = pf::CIImage::withImage(*P);
        return dxfilter::render(lightened(p), p->extent());
    });
}
