/*
 * Turns a bitmap into outlines in one pass: grey conversion, contrast stretch, edge detection,
 * contour tracing, then filtering and simplifying of each contour. No state is kept between calls.
 */
#include "Platform/Vision/ContourDetection.h"

#include <opencv2/imgproc.hpp>

namespace pf {

std::optional<ContoursObservation> DetectContoursRequest::perform(const cv::Mat& bgra) const {
    if (bgra.empty()) return std::nullopt;
    cv::Mat grey;
    if (bgra.channels() == 4)
        cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    else if (bgra.channels() == 3)
        cv::cvtColor(bgra, grey, cv::COLOR_BGR2GRAY);
    else
        grey = bgra;
    // With a factor of 2 the offset is -128: grey 128 stays, 100 becomes 72, and 200 saturates at
    // 255.
    grey.convertTo(grey, CV_8U, contrastAdjustment, 128.0 * (1.0 - contrastAdjustment));
    if (detectsDarkOnLight) cv::bitwise_not(grey, grey);
    cv::Mat edges;
    cv::Canny(grey, edges, 50, 150);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    ContoursObservation out;
    double w = grey.cols, h = grey.rows;
    // In pixels: a 400 by 300 image with the fraction 0.02 drops contours shorter than 28.
    double minLength = 2 * (w + h) * minimumPerimeterFraction;
    for (const auto& c : contours) {
        if (cv::arcLength(c, false) < minLength) continue;
        std::vector<cv::Point> simple;
        cv::approxPolyDP(c, simple, 1.5, false);
        std::vector<Point> path;
        path.reserve(simple.size());
        for (const auto& p : simple) path.push_back({p.x / w, 1.0 - p.y / h});
        out.normalizedPath.push_back(std::move(path));
    }
    return out;
}

}  // namespace pf
