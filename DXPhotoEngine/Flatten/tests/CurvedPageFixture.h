#pragma once
// Generated photos of text pages for the flattening tests and benchmark: a
// flat page of horizontal text lines (dark word blocks on paper), bent by a
// smooth curl that bows every line, then seen in mild perspective. Also a
// measure of how straight the text lines of an image are.

#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace flattentest {

struct PageLayout {
    cv::Size size{840, 1120};  // photo size in pixels
    int lines = 10;
    double lineSpacing = 0.085;  // fraction of the height
    double textHeight = 0.013;   // fraction of the height
    double marginX = 0.12, marginTop = 0.12;
    double alpha = 0.4, beta = -0.4;  // slopes of the paper's curl at its two ends
    double tilt = -0.08, turn = 0.05;  // camera rotation about the x and y axes, radians
    unsigned seed = 7;
};

// Flat page, red-green-blue-alpha.
inline cv::Mat flatPage(const PageLayout& layout) {
    const int W = layout.size.width, H = layout.size.height;
    cv::Mat page(H, W, CV_8UC4, cv::Scalar(236, 232, 224, 255));
    std::mt19937 rng(layout.seed);
    std::uniform_int_distribution<int> wordWidth(int(W * 0.05), int(W * 0.11));
    std::uniform_int_distribution<int> gap(int(W * 0.014), int(W * 0.02));
    const int textH = std::max(2, int(H * layout.textHeight));
    for (int i = 0; i < layout.lines; ++i) {
        int y = int(H * (layout.marginTop + i * layout.lineSpacing));
        int x = int(W * layout.marginX);
        const int right = int(W * (1 - layout.marginX));
        while (x < right) {
            int w = std::min(wordWidth(rng), right - x);
            if (w < W * 0.03) break;
            cv::rectangle(page, cv::Rect(x, y, w, textH), cv::Scalar(30, 30, 40, 255), cv::FILLED);
            x += w + gap(rng);
        }
    }
    return page;
}

// The page as a camera sees it when the paper curls: the flat page lies on
// the surface z = f(x), a cubic along the text lines with f(0) = f(1) = 0
// and slopes alpha, beta at the two ends (page width 1), seen by a pinhole
// camera (focal length 1.2 in units of half the larger photo side) that is
// slightly tilted and turned. Every photo pixel's ray is intersected with
// the surface (Newton steps from the flat-page hit) and samples the flat
// page there.
inline cv::Mat curvedPhoto(const PageLayout& layout) {
    const double pageAspect = double(layout.size.height) / layout.size.width;
    const int textureWidth = 900;
    PageLayout flatLayout = layout;
    flatLayout.size = cv::Size(textureWidth, int(textureWidth * pageAspect));
    cv::Mat page = flatPage(flatLayout);

    const double alpha = layout.alpha, beta = layout.beta;
    auto f = [&](double x) { return (((alpha + beta) * x + (-2 * alpha - beta)) * x + alpha) * x; };
    auto df = [&](double x) { return (3 * (alpha + beta) * x + 2 * (-2 * alpha - beta)) * x + alpha; };

    cv::Matx33d R;
    cv::Rodrigues(cv::Vec3d(layout.tilt, layout.turn, 0), R);
    // Centre the page and let it overfill the frame a little.
    const double depth = 1.2 * std::max(1.0, pageAspect) / 2.1;
    cv::Vec3d t = cv::Vec3d(0, 0, depth) - R * cv::Vec3d(0.5, pageAspect / 2, 0);
    const cv::Matx33d Rt = R.t();
    const cv::Vec3d b = Rt * t;

    const int W = layout.size.width, H = layout.size.height;
    const double unit = std::max(W, H) / 2.0;
    cv::Mat mapX(H, W, CV_32F), mapY(H, W, CV_32F);
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
            cv::Vec3d d((u - W / 2.0) / unit / 1.2, (v - H / 2.0) / unit / 1.2, 1.0);
            cv::Vec3d a = Rt * d;
            double s = b[2] / a[2];
            for (int i = 0; i < 6; ++i) {
                double x = s * a[0] - b[0];
                double g = (s * a[2] - b[2]) - f(x);
                double dg = a[2] - df(x) * a[0];
                if (dg == 0) break;
                s -= g / dg;
            }
            mapX.at<float>(v, u) = float((s * a[0] - b[0]) * textureWidth);
            mapY.at<float>(v, u) = float((s * a[1] - b[1]) * textureWidth);
        }
    cv::Mat photo;
    cv::remap(page, photo, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return photo;
}

// Dark ink (grey below darkBelow) joined sideways by joinWidth pixels into
// runs: the ink mask, and the labels and statistics of the joined runs.
struct InkRuns {
    cv::Mat dark, labels, stats;
    int count = 0;  // labels, background included
};

inline InkRuns inkRuns(const cv::Mat& rgba, double darkBelow, int joinWidth) {
    InkRuns runs;
    cv::Mat grey, joined, centroids;
    cv::cvtColor(rgba, grey, rgba.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    cv::threshold(grey, runs.dark, darkBelow, 255, cv::THRESH_BINARY_INV);
    cv::dilate(runs.dark, joined, cv::Mat::ones(1, std::max(3, joinWidth), CV_8U));
    runs.count = cv::connectedComponentsWithStats(joined, runs.labels, runs.stats, centroids, 8, CV_32S);
    return runs;
}

// Mean absolute vertical distance of the points from their least-squares
// straight line (points with distinct x).
inline double deviationFromLine(const std::vector<cv::Point2d>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : points) {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        sxy += p.x * p.y;
    }
    const double m = double(points.size());
    const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    const double offset = (sy - slope * sx) / m;
    double deviation = 0;
    for (const auto& p : points) deviation += std::abs(p.y - (offset + slope * p.x));
    return deviation / m;
}

// Mean, over the text lines found, of the mean absolute vertical distance
// between the line's centre (per column) and its least-squares straight
// line. Lines shorter than half the image are ignored; count receives the
// number of lines measured.
inline double lineCurvature(const cv::Mat& rgba, int* count = nullptr) {
    const InkRuns runs = inkRuns(rgba, 110, rgba.cols / 20);
    const cv::Mat &dark = runs.dark, &labels = runs.labels, &stats = runs.stats;
    const int n = runs.count;
    double total = 0;
    int measured = 0;
    for (int label = 1; label < n; ++label) {
        if (stats.at<int>(label, cv::CC_STAT_WIDTH) < rgba.cols / 2) continue;
        std::vector<cv::Point2d> centres;
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        for (int x = box.x; x < box.x + box.width; ++x) {
            double sum = 0, weight = 0;
            for (int y = box.y; y < box.y + box.height; ++y)
                if (labels.at<int>(y, x) == label && dark.at<uchar>(y, x)) {
                    sum += y;
                    weight += 1;
                }
            if (weight > 0) centres.emplace_back(x, sum / weight);
        }
        if (centres.size() < 10) continue;
        total += deviationFromLine(centres);
        ++measured;
    }
    if (count) *count = measured;
    return measured ? total / measured : 0.0;
}

}  // namespace flattentest
