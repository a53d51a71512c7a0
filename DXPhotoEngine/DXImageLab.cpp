/*
 * Finds polygon outlines in a photograph and turns photographed ink into cut-outs, with OpenCV for
 * the matrix work and the platform's image filters for rendering. The four cut-outs share one
 * path: cutoutInput re-renders the photograph or ends early, rgbaAndGrey supplies colours and
 * grey, a mask is built from contrast, lightness or saturation, and withAlpha writes it over the
 * alpha channel. Mask polarity matters on the way: a mask that is bright for paper must be
 * inverted before it becomes alpha, where 0 is transparent.
 */
#include "DXPhotoEngine/DXImageLab.h"

#include "DXPhotoEngine/DXFilterSupport.h"
#include "DXPhotoEngine/DXImageExtOpenCV.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

using dxfilter::guarded;

namespace {

// Corner finder.
constexpr int kEdgeBlock = 49;
constexpr double kEdgeConstant = 19;
constexpr double kApproxEpsilon = 0.02;

// Cut-outs.
constexpr int kMinCutoutSide = 10;
constexpr int kFrameThickness = 8;

cv::Mat greyOf(const cv::Mat& m) {
    if (m.channels() == 1) return m;
    cv::Mat g;
    cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
    return g;
}

// The photograph as RGBA with its grey copy: RGBA gives Y by RGBA-to-grey,
// RGB by RGB-to-grey, a grey bitmap is Y itself; the colour matrix is
// extended to four channels (alpha 255) where needed.
void rgbaAndGrey(const cv::Mat& C, cv::Mat& rgba, cv::Mat& Y) {
    // Four-channel and one-channel inputs are not copied: rgba or Y then shares C's pixels, so a
    // later write to one shows in the other.
    switch (C.channels()) {
        case 4:
            rgba = C;
            cv::cvtColor(C, Y, cv::COLOR_RGBA2GRAY);
            break;
        case 3:
            cv::cvtColor(C, Y, cv::COLOR_RGB2GRAY);
            cv::cvtColor(C, rgba, cv::COLOR_RGB2RGBA);
            break;
        default:
            Y = C;
            cv::cvtColor(C, rgba, cv::COLOR_GRAY2RGBA);
            break;
    }
}

// Passing rgba by value copies only the matrix header, so the caller's alpha channel is
// overwritten too. alpha needs the same size and 8-bit depth.
pf::ImagePtr withAlpha(cv::Mat rgba, const cv::Mat& alpha) {
    cv::insertChannel(alpha, rgba, 3);
    return DXImageExtOpenCV::matToImageWithAlpha(rgba);
}

cv::Mat lut(const std::function<std::uint8_t(int)>& fn) {
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) table.at<std::uint8_t>(v) = fn(v);
    return table;
}

// Softens the mask outwards only. A stroke pixel at 255 stays 255, while a 0 pixel beside a
// straight edge rises to about 64; a plain blur would also thin the strokes.
cv::Mat maxWithBlur(const cv::Mat& B) {
    cv::Mat blurred, out;
    cv::GaussianBlur(B, blurred, cv::Size(3, 3), 0);
    cv::max(B, blurred, out);
    return out;
}

// The matrix of a preprocessed photograph, or why there is none.
struct CutoutInput {
    pf::ImagePtr early;  // the result when the cut-out ends early
    cv::Mat C;
};

// Three ways out: an empty image when nothing was rendered, the rendered photograph when a side is
// under 10 pixels, or a matrix to work on with early left null.
CutoutInput cutoutInput(const pf::ImagePtr& image) {
    auto P = DXImageLab::preprocessImage(image);
    if (!P) return {pf::emptyImage(), {}};
    cv::Mat C = pf::imageToMat(*P, true);
    if (C.cols < kMinCutoutSide || C.rows < kMinCutoutSide) return {P, {}};
    return {nullptr, C};
}

}  // namespace

// Marks pixels darker than their surroundings, traces the marks and simplifies each outline.
// Outlines come in the order OpenCV lists them, not by size, so a small limit may leave out the
// largest.
std::vector<DXPolygon> DXImageLab::findTurningPoints(const pf::ImagePtr& image, std::size_t limited, double szie) {
    std::vector<DXPolygon> result;
    if (!pf::hasBitmap(image) || image->size().width < 1 || image->size().height < 1) return result;
    try {
        cv::Mat G = greyOf(pf::imageToMat(*image, false)), T, D;
        cv::adaptiveThreshold(G, T, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, kEdgeBlock, kEdgeConstant);
        // Growing each mark by one pixel all round bridges small gaps, which would otherwise split
        // one page edge into several outlines.
        cv::dilate(T, D, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)), cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        std::vector<std::vector<cv::Point>> outlines;
        cv::findContours(D, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        // The 64-bit product keeps large bitmaps from overflowing. For 1000 × 800 pixels and szie
        // 0.1 the least area is 80000.
        const double minArea = std::abs(double(std::int64_t(G.rows) * G.cols) * szie);
        for (const auto& outline : outlines) {
            if (cv::contourArea(outline) < minArea) continue;
            std::vector<cv::Point> approx;
            cv::approxPolyDP(outline, approx, kApproxEpsilon * cv::arcLength(outline, true), true);
            if (approx.size() < 3) continue;
            DXPolygon polygon;
            for (const auto& p : approx) polygon.push_back({double(p.x), double(p.y)});
            result.push_back(std::move(polygon));
            if (result.size() >= limited) break;
        }
    } catch (const cv::Exception& e) {
        pf::consoleLine(std::string("findTurningPoints: ") + e.what());
        result.clear();
    }
    return result;
}

void DXImageLab::drawApprox(const DXPolygon& polygon, cv::Mat& image) {
    if (polygon.empty() || image.empty()) return;
    auto at = [&](std::size_t i) { return cv::Point(int(std::lround(polygon[i].x)), int(std::lround(polygon[i].y))); };
    const cv::Scalar red(255, 0, 0, 0);
    cv::line(image, at(polygon.size() - 1), at(0), red, 3, cv::LINE_8);
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) cv::line(image, at(i), at(i + 1), red, 3, cv::LINE_8);
}

// The search reads the image itself, not M, so lines already drawn cannot be found as outlines.
// Both convert it alike, which makes the corners fit M.
pf::ImagePtr DXImageLab::drawRectangles(const pf::ImagePtr& image, std::size_t limited, double size) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("drawRectangles", [&] {
        cv::Mat M = pf::imageToMat(*image, false);
        for (const auto& polygon : findTurningPoints(image, limited, size)) drawApprox(polygon, M);
        return pf::matToImage(M);
    });
}

pf::ImagePtr DXImageLab::preprocessImage(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    auto I = pf::CIImage::withImage(*image);
    return dxfilter::render(I, I->extent());
}

pf::ImagePtr DXImageLab::detectSignatureImageV2(const pf::ImagePtr& image) {
    auto input = cutoutInput(image);
    if (input.early) return input.early;
    return guarded("detectSignatureImageV2", [&] {
        cv::Mat C, Y;
        rgbaAndGrey(input.C, C, Y);
        std::vector<cv::Mat> ch;
        cv::split(C, ch);
        const double x = cv::mean(Y)[0];
        cv::Mat B;
        if (x >= 220 || x <= 35) {
            // A nearly white or nearly black photograph.
            cv::adaptiveThreshold(Y, B, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 11, 5);
        } else {
            // A 15-pixel square reaches past thin strokes to the paper beside them, so the
            // dilation below estimates the paper. The middle of a wider stroke is taken for paper.
            const cv::Mat K15 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15));
            for (int k = 0; k < 3; ++k) {
                // The channel with the paper's local brightness taken out.
                cv::Mat E, N;
                // With paper at 200 and ink at 60 nearby, E is 200 for both, the difference is 0
                // or 140, and N becomes 255 for the paper and 115 for the ink.
                cv::dilate(ch[k], E, K15);
                cv::absdiff(E, ch[k], N);
                cv::subtract(cv::Scalar::all(255), N, N);
                cv::normalize(N, N, 0, 255, cv::NORM_MINMAX, CV_8U);
                cv::threshold(N, N, 128, 255, cv::THRESH_TOZERO);
                // The minimum keeps ink that is dark in one channel only, such as blue ink in the
                // red channel.
                if (B.empty()) B = N;
                else cv::min(B, N, B);
            }
            DXImageExtOpenCV::relativeMergeBelowThreshold(C, B, int(std::max(0.4 * x, 100.0)), 40);
            // The frame is drawn at paper level while B is still bright for paper, so the
            // inversion below makes it transparent. Drawn afterwards, it would be opaque.
            DXImageExtOpenCV::drawFrameOutline(B, kFrameThickness, cv::Scalar::all(255));
            cv::subtract(cv::Scalar::all(255), B, B);
            // Removes faint leftovers: a B of 180 inverts to 75 and becomes 0, while 100 inverts
            // to 155 and keeps that strength.
            cv::threshold(B, B, 90, 255, cv::THRESH_TOZERO);
        }
        return withAlpha(C, maxWithBlur(B));
    });
}

pf::ImagePtr DXImageLab::detectSignatureImageV1(const pf::ImagePtr& image) {
    auto input = cutoutInput(image);
    if (input.early) return input.early;
    return guarded("detectSignatureImageV1", [&] {
        cv::Mat C, Y;
        rgbaAndGrey(input.C, C, Y);
        std::vector<cv::Mat> ch;
        cv::split(C, ch);
        const double x = cv::mean(Y)[0];
        cv::Mat B;
        if (x >= 230 || x <= 25) {
            cv::adaptiveThreshold(Y, B, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, 11, 5);
        } else if (x < 85) {
            // In a dark photograph the light pixels are kept: a grey above 108 gives alpha 255,
            // the opposite of the other two branches.
            cv::threshold(Y, B, 108, 255, cv::THRESH_BINARY);
        } else {
            // B is 255 only where all three channels exceed 148, and the inversion makes the rest
            // opaque. A blue of (40, 60, 180) fails in red and counts as ink.
            for (int k = 0; k < 3; ++k) {
                cv::Mat bright;
                cv::threshold(ch[k], bright, 148, 255, cv::THRESH_BINARY);
                if (B.empty()) B = bright;
                else cv::min(B, bright, B);
            }
            cv::subtract(cv::Scalar::all(255), B, B);
        }
        return withAlpha(C, maxWithBlur(B));
    });
}

pf::ImagePtr DXImageLab::detectStampImageV2(const pf::ImagePtr& image) {
    auto input = cutoutInput(image);
    if (input.early) return input.early;
    return guarded("detectStampImageV2", [&] {
        cv::Mat C, Y, H;
        rgbaAndGrey(input.C, C, Y);
        // The data is red first but is read as blue first. That shifts only the hue, which is not
        // used here.
        cv::cvtColor(C, H, cv::COLOR_BGR2HSV);
        std::vector<cv::Mat> hsv;
        cv::split(H, hsv);
        cv::Mat S, V, A;
        // Levels up to 80 give 0 and the rest stretch to 255: 167 gives int(87 / 175 × 255) = 126.
        cv::LUT(hsv[2], lut([](int v) { return std::uint8_t(v <= 79 ? 0 : int((v - 80) / 175.0 * 255)); }), V);
        cv::LUT(hsv[1], lut([](int s) { return std::uint8_t(s <= 39 ? 0 : int((s - 40) / 215.0 * 255)); }), S);
        cv::min(V, S, A);
        // Capping at 160 before the stretch brings all stronger levels to full opacity: with a
        // minimum of 0, 160 maps to 255 and 80 to about 128.
        cv::threshold(A, A, 160, 255, cv::THRESH_TRUNC);
        cv::normalize(A, A, 0, 255, cv::NORM_MINMAX, CV_8U);
        cv::GaussianBlur(A, A, cv::Size(5, 5), 0);
        return withAlpha(C, A);
    });
}

pf::ImagePtr DXImageLab::detectStampImageV1(const pf::ImagePtr& image) {
    auto input = cutoutInput(image);
    if (input.early) return input.early;
    return guarded("detectStampImageV1", [&] {
        cv::Mat C, Y, H;
        rgbaAndGrey(input.C, C, Y);
        cv::cvtColor(C, H, cv::COLOR_BGR2HLS);
        std::vector<cv::Mat> hls;
        cv::split(H, hls);
        cv::Mat L, A;
        cv::LUT(hls[1], lut([](int l) {
                    // A triangle peaking at lightness 128 and cut at 160, so only 81 to 174 give
                    // more than 0. For 104, f is 208 and the result int(48 / 95 × 255) = 128.
                    int f = l <= 127 ? 2 * l : l == 128 ? 255 : 510 - 2 * l;
                    return std::uint8_t(f <= 159 ? 0 : int((f - 160) / 95.0 * 255));
                }),
                L);
        cv::min(L, hls[2], A);
        cv::normalize(A, A, 0, 255, cv::NORM_MINMAX, CV_8U);
        cv::GaussianBlur(A, A, cv::Size(5, 5), 0);
        return withAlpha(C, A);
    });
}

// Combines several tests into D, which is dark for ink: a minimum adds ink found by another test,
// a maximum turns pixels back to white. The order of the steps decides which test wins.
pf::ImagePtr DXImageLab::extractBlackImage(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return pf::emptyImage();
    return guarded("extractBlackImage", [&]() -> pf::ImagePtr {
        auto I = pf::CIImage::withImage(*image);
        auto blurred = I->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 0.5}});
        auto sharp = blurred ? blurred->applyingFilter("CISharpenLuminance") : nullptr;
        auto Q = sharp ? dxfilter::render(sharp, sharp->extent()) : nullptr;
        if (!Q) return pf::emptyImage();
        cv::Mat C, Y;
        rgbaAndGrey(pf::imageToMat(*Q, true), C, Y);
        if (C.cols < kMinCutoutSide || C.rows < kMinCutoutSide) return Q;
        std::vector<cv::Mat> ch;
        cv::split(C, ch);
        cv::Mat E, A, D, bright;
        // The brightest channel keeps black ink dark, while a red of (200, 30, 30) reads as 200
        // and moves towards paper.
        cv::max(ch[0], ch[1], E);
        cv::max(E, ch[2], E);
        cv::adaptiveThreshold(E, A, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 45, 18);
        DXImageExtOpenCV::thresholdIterator(E, D, 0);
        cv::min(D, A, D);
        DXImageExtOpenCV::drawFrameOutline(D, kFrameThickness, cv::Scalar::all(255));
        cv::threshold(E, bright, 200, 255, cv::THRESH_BINARY);
        cv::max(D, bright, D);
        cv::Mat R, G;
        cv::GaussianBlur(C, R, cv::Size(5, 5), 0);
        const double m = cv::mean(E)[0];
        cv::threshold(E, G, 0.75 * m, 255, cv::THRESH_BINARY);
        cv::max(G, D, G);
        DXImageExtOpenCV::relativeMergeBelowThreshold(R, G, 180, 40);
        cv::min(D, G, D);
        return pf::matToImage(D);
    });
}

pf::ImagePtr DXImageLab::blendWithBack(const pf::ImagePtr& back, const pf::ImagePtr& fore) {
    if (pf::hasBitmap(back) && pf::hasBitmap(fore)) {
        auto out = guarded("blendWithBack", [&] {
            auto b = pf::CIImage::withImage(*back), f = pf::CIImage::withImage(*fore);
            auto blended = b->applyingFilter("CIOverlayBlendMode", {{pf::kCIInputBackgroundImageKey, f}});
            return blended ? dxfilter::render(blended, blended->extent()) : nullptr;
        });
        if (out) return out;
    }
    if (back) return back;
    if (fore) return fore;
    return pf::emptyImage();
}

pf::ImagePtr DXImageLab::gray(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("gray", [&]() -> pf::ImagePtr {
        // The result has one pixel per point: a bitmap at scale 2 is averaged down to half its
        // width and height.
        const int w = int(image->size().width), h = int(image->size().height);
        if (w < 1 || h < 1) return nullptr;
        cv::Mat up = image->uprightBGRA(), grey;
        if (up.cols != w || up.rows != h) cv::resize(up, up, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        // A grey bitmap without alpha: transparent areas come out black.
        cv::Mat alpha, alpha4;
        cv::extractChannel(up, alpha, 3);
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha, alpha}, alpha4);
        cv::multiply(up, alpha4, up, 1.0 / 255.0);
        cv::cvtColor(up, grey, cv::COLOR_BGRA2GRAY);
        return std::make_shared<const pf::Image>(std::move(grey), 1.0, pf::ImageOrientation::Up);
    });
}

pf::ImagePtr DXImageLab::imageApplyingAlpha(const pf::ImagePtr& image, double alpha) {
    if (!pf::hasBitmap(image)) return nullptr;
    return guarded("imageApplyingAlpha", [&] {
        // Multiply onto a clear context leaves the colours; alpha scales.
        cv::Mat up = image->uprightBGRA(), a;
        cv::extractChannel(up, a, 3);
        a.convertTo(a, CV_8U, std::clamp(alpha, 0.0, 1.0));
        cv::insertChannel(a, up, 3);
        return std::make_shared<const pf::Image>(std::move(up), image->scale(), pf::ImageOrientation::Up);
    });
}

// Takes the mean squared Laplacian of the middle 60 % of the frame as its edge energy. OpenCV
// failures count as no.
bool DXImageLab::detectCenterBlur(const cv::Mat& frame) {
    if (frame.cols < 2 || frame.rows < 2) return false;
    try {
        const int cw = int(0.6 * frame.cols), ch = int(0.6 * frame.rows);
        if (cw < 1 || ch < 1) return false;
        cv::Rect centre(int((frame.cols - cw) * 0.5), int((frame.rows - ch) * 0.5), cw, ch);
        // The clone keeps the blur from writing into the caller's frame and from reading pixels
        // beyond the crop.
        cv::Mat crop = frame(centre).clone(), lap;
        cv::GaussianBlur(crop, crop, cv::Size(5, 5), 0);
        cv::Laplacian(crop, lap, CV_64F, 1);
        cv::multiply(lap, lap, lap);
        cv::Mat first;
        cv::extractChannel(lap, first, 0);
        const double s = cv::sum(first)[0] / cw / ch;
        // Both ends are limits: energy above 165 is refused just like energy below 75.
        return s >= 75 && s <= 165;
    } catch (const cv::Exception&) {
        return false;
    }
}
