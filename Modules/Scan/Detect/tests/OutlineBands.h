#pragma once

// Masks round a true page outline, for the generators' own tests: the
// outline scaled about its centre, and the band between two such scalings
// (just inside or just outside the page).

#include <opencv2/imgproc.hpp>

#include <array>
#include <vector>

namespace fwtest {

using OutlineCorners = std::array<cv::Point2f, 4>;

inline std::vector<cv::Point> scaledOutline(const OutlineCorners& c, float k) {
    cv::Point2f mid = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    std::vector<cv::Point> out;
    for (auto p : c) out.emplace_back(mid + (p - mid) * k);
    return out;
}

// Pixels of `frame` between the outline scaled by `from` and by `to` (from < to).
inline cv::Mat outlineBand(cv::Size frame, const OutlineCorners& c, float from, float to) {
    cv::Mat outer = cv::Mat::zeros(frame, CV_8U), inner = cv::Mat::zeros(frame, CV_8U);
    cv::fillConvexPoly(outer, scaledOutline(c, to), cv::Scalar(255));
    cv::fillConvexPoly(inner, scaledOutline(c, from), cv::Scalar(255));
    return cv::Mat(outer - inner);
}

}  // namespace fwtest
