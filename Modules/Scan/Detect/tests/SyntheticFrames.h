#pragma once
// Camera frames of a page on a desk, made to order: the page's four corners
// in frame pixels (clockwise from top left), a background kind and a seed for
// the texture, lighting and noise. Used by the detection tests and the
// live-path benchmark.

#include <opencv2/imgproc.hpp>

#include <array>
#include <random>

namespace fwtest {

enum class Desk { Dark, Wood, Fabric, Light };

inline cv::Mat deskTexture(cv::Size size, Desk desk, unsigned seed) {
    std::mt19937 rng(seed);
    cv::Mat bgr(size, CV_8UC3);
    cv::Mat noise(size, CV_32F);
    cv::randn(noise, 0, 1);
    switch (desk) {
        case Desk::Dark: bgr.setTo(cv::Scalar(40, 38, 36)); break;
        case Desk::Light: bgr.setTo(cv::Scalar(170, 175, 178)); break;
        case Desk::Wood: {
            for (int y = 0; y < size.height; ++y) {
                double grain = 20 * std::sin(y * 0.07 + std::sin(y * 0.013) * 3);
                bgr.row(y).setTo(cv::Scalar(60 + grain, 95 + grain, 140 + grain));
            }
            break;
        }
        case Desk::Fabric: {
            cv::Mat weave(size, CV_8UC3);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    int v = ((x / 3 + y / 3) % 2) ? 110 : 90;
                    weave.at<cv::Vec3b>(y, x) = cv::Vec3b(v + 30, v, v - 20);
                }
            bgr = weave;
            break;
        }
    }
    cv::Mat noise8;
    noise.convertTo(noise8, CV_8U, 6, 128);
    cv::Mat noise3;
    cv::cvtColor(noise8, noise3, cv::COLOR_GRAY2BGR);
    cv::addWeighted(bgr, 1.0, noise3, 1.0, -128, bgr);
    (void)rng;
    return bgr;
}

// A BGRA frame with a white page (text lines on it) at `corners`.
inline cv::Mat pageFrame(cv::Size size, const std::array<cv::Point2f, 4>& corners, Desk desk = Desk::Dark,
                         unsigned seed = 1) {
    cv::Mat frame = deskTexture(size, desk, seed);
    cv::Mat page(594, 420, CV_8UC3, cv::Scalar(235, 238, 240));
    std::mt19937 rng(seed * 7 + 3);
    std::uniform_int_distribution<int> len(150, 340);
    for (int y = 60; y < 540; y += 22) cv::line(page, {40, y}, {40 + len(rng), y}, cv::Scalar(70, 70, 70), 3);
    std::array<cv::Point2f, 4> src = {cv::Point2f(0, 0), cv::Point2f(420, 0), cv::Point2f(420, 594),
                                      cv::Point2f(0, 594)};
    cv::Mat h = cv::getPerspectiveTransform(src.data(), corners.data());
    cv::Mat mask(page.size(), CV_8U, cv::Scalar(255)), warpedMask, warped;
    cv::warpPerspective(page, warped, h, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(mask, warpedMask, h, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    warped.copyTo(frame, warpedMask);
    // A soft lighting gradient across the frame.
    cv::Mat gradient(size, CV_32F);
    for (int x = 0; x < size.width; ++x) gradient.col(x).setTo(0.85 + 0.15 * x / double(size.width));
    cv::Mat f;
    frame.convertTo(f, CV_32FC3);
    std::vector<cv::Mat> ch;
    cv::split(f, ch);
    for (auto& c : ch) c = c.mul(gradient);
    cv::merge(ch, f);
    f.convertTo(frame, CV_8UC3);
    cv::Mat bgra;
    cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

// An upright page centred at (cx, cy) of `height` pixels, A4 in shape,
// tilted by a small perspective.
inline std::array<cv::Point2f, 4> pageAt(float cx, float cy, float height, float tilt = 0.06f) {
    float w = height / 1.414f, h = height;
    return {cv::Point2f(cx - w / 2 + w * tilt, cy - h / 2), cv::Point2f(cx + w / 2 - w * tilt, cy - h / 2),
            cv::Point2f(cx + w / 2, cy + h / 2), cv::Point2f(cx - w / 2, cy + h / 2)};
}

}  // namespace fwtest
