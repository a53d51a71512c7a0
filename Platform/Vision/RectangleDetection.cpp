#include "Platform/Vision/RectangleDetection.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace pf {

namespace {

constexpr int kWorkingSide = 480;  // longer side the search runs at

using Quad = std::array<cv::Point2d, 4>;  // image pixels, y down: tl, tr, br, bl

cv::Mat toGrey(const cv::Mat& image) {
    cv::Mat grey;
    if (image.channels() == 4) cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else grey = image;
    return grey;
}

// Corners in image order: clockwise from the one nearest the upper left.
Quad orderCorners(const std::vector<cv::Point2d>& pts) {
    cv::Point2d c(0, 0);
    for (auto& p : pts) c += p * 0.25;
    Quad q{pts[0], pts[1], pts[2], pts[3]};
    std::sort(q.begin(), q.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
    });
    // atan2 with y down sorts clockwise on screen; start at min x + y.
    int start = 0;
    for (int i = 1; i < 4; ++i)
        if (q[i].x + q[i].y < q[start].x + q[start].y) start = i;
    std::rotate(q.begin(), q.begin() + start, q.end());
    return q;
}

double cornerDeviation(const Quad& q) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
        double c = a.dot(b) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y) + 1e-12);
        double angle = std::acos(std::clamp(c, -1.0, 1.0)) * 180 / CV_PI;
        worst = std::max(worst, std::abs(angle - 90));
    }
    return worst;
}

RectangleObservation toObservation(const Quad& q, cv::Size size, double confidence) {
    auto norm = [&](const cv::Point2d& p) { return Point{p.x / size.width, 1.0 - p.y / size.height}; };
    RectangleObservation o;
    o.topLeft = norm(q[0]);
    o.topRight = norm(q[1]);
    o.bottomRight = norm(q[2]);
    o.bottomLeft = norm(q[3]);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (auto p : {o.topLeft, o.topRight, o.bottomRight, o.bottomLeft}) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    o.boundingBox = Rect(x0, y0, x1 - x0, y1 - y0);
    o.confidence = float(confidence);
    return o;
}

bool passes(const Quad& q, cv::Size size, const RectangleDetectionOptions& options) {
    double top = cv::norm(q[1] - q[0]), right = cv::norm(q[2] - q[1]);
    double bottom = cv::norm(q[3] - q[2]), left = cv::norm(q[0] - q[3]);
    double w = (top + bottom) / 2, h = (left + right) / 2;
    double shorter = std::min(w, h), longer = std::max(w, h);
    if (longer <= 0) return false;
    double aspect = shorter / longer;
    if (aspect < options.minimumAspectRatio - 1e-6 || aspect > options.maximumAspectRatio + 1e-6) return false;
    double minSide = std::min(size.width, size.height);
    if (longer < options.minimumSize * minSide) return false;
    return cornerDeviation(q) <= options.quadratureTolerance;
}

}  // namespace

std::vector<RectangleObservation> detectRectangles(const cv::Mat& image, const RectangleDetectionOptions& options) {
    std::vector<RectangleObservation> out;
    try {
        if (image.empty() || image.depth() != CV_8U) return out;
        cv::Mat grey = toGrey(image);
        double scale = double(kWorkingSide) / std::max(grey.cols, grey.rows);
        cv::Mat small;
        if (scale < 1) cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        else scale = 1, small = grey;
        cv::GaussianBlur(small, small, cv::Size(5, 5), 0);
        cv::Mat edges;
        cv::Canny(small, edges, 30, 90);
        cv::dilate(edges, edges, cv::Mat());
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        struct Found { Quad quad; double confidence; };
        std::vector<Found> found;
        const double frameArea = double(small.total());
        for (auto& c : contours) {
            std::vector<cv::Point> hull, poly;
            cv::convexHull(c, hull);
            double area = cv::contourArea(hull);
            if (area < 0.02 * frameArea) continue;
            cv::approxPolyDP(hull, poly, 0.02 * cv::arcLength(hull, true), true);
            if (poly.size() != 4) continue;
            std::vector<cv::Point2d> pts;
            for (auto& p : poly) pts.emplace_back((p.x + 0.5) / scale - 0.5, (p.y + 0.5) / scale - 0.5);
            Quad q = orderCorners(pts);
            if (!passes(q, grey.size(), options)) continue;
            double confidence = std::clamp(1.0 - cornerDeviation(q) / 90.0, 0.0, 1.0);
            if (confidence < options.minimumConfidence) continue;
            found.push_back({q, confidence * std::sqrt(area / frameArea)});
        }
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.confidence > b.confidence; });
        for (auto& f : found) {
            if (options.maximumObservations > 0 && int(out.size()) >= options.maximumObservations) break;
            out.push_back(toObservation(f.quad, grey.size(), std::clamp(f.confidence, 0.0, 1.0)));
        }
    } catch (const cv::Exception&) {
        out.clear();
    }
    return out;
}

RectangleTracker::RectangleTracker(RectangleObservation initial) : current_(initial) {}

std::optional<RectangleObservation> RectangleTracker::track(const cv::Mat& frame) {
    RectangleDetectionOptions options;
    options.maximumObservations = 0;
    options.minimumAspectRatio = 0.1f;
    options.minimumSize = 0.1f;
    options.quadratureTolerance = 45;
    auto found = detectRectangles(frame, options);
    const RectangleObservation* best = nullptr;
    double bestDistance = 0.15;  // summed corner distance allowed, image fractions per corner
    for (const auto& o : found) {
        double d = 0;
        for (auto [a, b] : {std::pair{o.topLeft, current_.topLeft}, {o.topRight, current_.topRight},
                            {o.bottomRight, current_.bottomRight}, {o.bottomLeft, current_.bottomLeft}})
            d = std::max(d, std::hypot(a.x - b.x, a.y - b.y));
        if (d < bestDistance) bestDistance = d, best = &o;
    }
    if (!best) return std::nullopt;
    current_ = *best;
    return current_;
}

}  // namespace pf
