/*
 * Draws sampled spans onto a copy of a picture for visual checking. Each span is converted from
 * normalised to pixel coordinates, its principal axis is found by PCA, and the extreme projections
 * of its samples set the ends of the axis line.
 */
#include "DXPhotoEngine/Flatten/SpanPoints.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace dewarp {

namespace {

// Spans take these in turn by index modulo 24, so span 24 has the colour of span 0 again.
const std::array<cv::Scalar, kSpanColourCount> kSpanColours = {{
    {255, 0, 0, 0},   {255, 63, 0, 0},  {255, 127, 0, 0}, {255, 191, 0, 0},
    {255, 255, 0, 0}, {191, 255, 0, 0}, {127, 255, 0, 0}, {63, 255, 0, 0},
    {0, 255, 0, 0},   {0, 255, 63, 0},  {0, 255, 127, 0}, {0, 255, 191, 0},
    {0, 255, 255, 0}, {0, 191, 255, 0}, {0, 127, 255, 0}, {0, 63, 255, 0},
    {0, 0, 255, 0},   {63, 0, 255, 0},  {127, 0, 255, 0}, {191, 0, 255, 0},
    {255, 0, 255, 0}, {255, 0, 191, 0}, {255, 0, 127, 0}, {255, 0, 63, 0},
}};

// Nearest integer, ties to even.
cv::Point roundPoint(const cv::Point2d& p) {
    return {int(std::nearbyint(p.x)), int(std::nearbyint(p.y))};
}

}  // namespace

const std::array<cv::Scalar, kSpanColourCount>& spanColours() { return kSpanColours; }

cv::Mat drawSpanPoints(const cv::Mat& picture, const std::vector<PointList>& spanSamples) {
    cv::Mat out = picture.clone();
    for (size_t i = 0; i < spanSamples.size(); ++i) {
        // A copy, because toPixels converts in place and the caller's samples must stay
        // normalised.
        PointList points = spanSamples[i];
        if (points.empty()) continue;
        toPixels(out.size(), points);
        // Views the points without copying, so the conversion to pixels has to come first.
        cv::Mat data(int(points.size()), 2, CV_64F, points.data());
        cv::PCA pca(data, cv::noArray(), cv::PCA::DATA_AS_ROW, 1);
        cv::Point2d mean(pca.mean.at<double>(0), pca.mean.at<double>(1));
        cv::Point2d v(pca.eigenvectors.at<double>(0, 0), pca.eigenvectors.at<double>(0, 1));
        double smin = 0, smax = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            double s = v.dot(points[k]);
            if (k == 0 || s < smin) smin = s;
            if (k == 0 || s > smax) smax = s;
        }
        // The mean's position along the axis; subtracting it turns smin and smax into offsets from
        // the mean.
        double c = mean.dot(v);
        const cv::Scalar& colour = kSpanColours[i % kSpanColourCount];
        for (const auto& p : points)
            cv::circle(out, roundPoint(p), kSpanPointRadius, colour, -1, cv::LINE_AA, 0);
        // Drawn after the dots so that they do not cover it.
        cv::line(out, roundPoint(mean + v * (smin - c)), roundPoint(mean + v * (smax - c)),
                 cv::Scalar(255, 255, 255, 0), 1, cv::LINE_AA, 0);
    }
    return out;
}

}  // namespace dewarp
