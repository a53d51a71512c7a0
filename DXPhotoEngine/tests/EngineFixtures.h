#pragma once
// Generated test images for the engine: document pages with a shadow and
// text, and photographs of a page lying on a darker textured surface.

#include "Platform/Graphics/Image.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <random>

namespace enginetest {

// Paper ~235 lit from the left, falling to ~150 on the right (a shadow), with
// dark text lines. BGRA.
inline cv::Mat documentPage(int w, int h, bool withText = true) {
    cv::Mat page(h, w, CV_8UC4);
    for (int x = 0; x < w; ++x) {
        double v = 235 - 85.0 * x / std::max(1, w - 1);
        page.col(x).setTo(cv::Scalar(v - 4, v, v + 3, 255));
    }
    if (withText) {
        const double scale = h / 600.0;
        for (int line = 0; line < 8; ++line) {
            int y = int(h * (0.15 + 0.09 * line));
            cv::putText(page, "The quick brown fox jumps over", cv::Point(int(w * 0.08), y), cv::FONT_HERSHEY_SIMPLEX,
                        0.9 * scale, cv::Scalar(35, 35, 35, 255), std::max(1, int(2 * scale)), cv::LINE_AA);
        }
    }
    return page;
}

inline pf::ImagePtr documentImage(int w, int h, bool withText = true) {
    return std::make_shared<const pf::Image>(documentPage(w, h, withText), 1.0, pf::ImageOrientation::Up);
}

// A textured brown surface.
inline cv::Mat texturedBackground(int w, int h, unsigned seed = 7) {
    cv::Mat noise(h, w, CV_8UC1);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, 255);
    for (int y = 0; y < h; ++y) {
        auto* p = noise.ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x) p[x] = std::uint8_t(d(rng));
    }
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
    cv::Mat bg(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y) {
        const auto* n = noise.ptr<std::uint8_t>(y);
        auto* o = bg.ptr<cv::Vec4b>(y);
        for (int x = 0; x < w; ++x) {
            int t = (n[x] - 128) / 3;
            o[x] = cv::Vec4b(cv::saturate_cast<uchar>(45 + t), cv::saturate_cast<uchar>(70 + t),
                             cv::saturate_cast<uchar>(95 + t), 255);
        }
    }
    return bg;
}

// A page (BGRA) laid onto the surface with its corners at tl, tr, br, bl.
inline cv::Mat photographedPage(const cv::Mat& page, int w, int h, const std::array<cv::Point2f, 4>& corners) {
    cv::Mat photo = texturedBackground(w, h);
    cv::Point2f src[4] = {{0, 0}, {float(page.cols), 0}, {float(page.cols), float(page.rows)}, {0, float(page.rows)}};
    cv::Point2f dst[4] = {corners[0], corners[1], corners[2], corners[3]};
    cv::Mat H = cv::getPerspectiveTransform(src, dst);
    cv::Mat warped, mask;
    cv::warpPerspective(page, warped, H, photo.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, H, photo.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    warped.copyTo(photo, mask > 128);
    return photo;
}

inline pf::ImagePtr imageOf(cv::Mat bgra) {
    return std::make_shared<const pf::Image>(std::move(bgra), 1.0, pf::ImageOrientation::Up);
}

}  // namespace enginetest

namespace enginetest {

// A camera photo of a page with a coloured picture, a red stamp and a blue
// signature, lying on the textured surface: every filter's colour, text and
// shadow paths have something to work on. Deterministic for a given size.
inline cv::Mat photoWithColour(int w, int h) {
    cv::Mat page = documentPage(int(w * 0.8), int(h * 0.85));
    const int pw = page.cols, ph = page.rows;
    cv::Rect picture(int(pw * 0.55), int(ph * 0.55), int(pw * 0.35), int(ph * 0.3));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            page.at<cv::Vec4b>(picture.y + y, picture.x + x) =
                cv::Vec4b(cv::saturate_cast<uchar>(60 + 150 * x / picture.width), 140,
                          cv::saturate_cast<uchar>(210 - 150 * y / picture.height), 255);
    cv::circle(page, cv::Point(int(pw * 0.25), int(ph * 0.8)), std::max(4, ph / 12), cv::Scalar(30, 30, 200, 255),
               std::max(2, ph / 120), cv::LINE_AA);
    cv::line(page, cv::Point(int(pw * 0.1), int(ph * 0.93)), cv::Point(int(pw * 0.45), int(ph * 0.9)),
             cv::Scalar(160, 40, 20, 255), std::max(1, ph / 200), cv::LINE_AA);
    const float mx = float(w - pw) / 2, my = float(h - ph) / 2;
    return photographedPage(page, w, h,
                            {cv::Point2f(mx + w * 0.02f, my), cv::Point2f(mx + pw - w * 0.01f, my + h * 0.015f),
                             cv::Point2f(mx + pw, my + ph), cv::Point2f(mx - w * 0.01f, my + ph - h * 0.01f)});
}

}  // namespace enginetest
