#pragma once
// Generated photos of book pages for the flattening tests and benchmark.
//
// The paper is bent with a model the fitter does not use: the page is
// wrapped, without stretching, round a circular cylinder whose axis runs
// down the page (a page lifting out of a book's gutter), and seen by a
// pinhole camera that looks at it at an angle, with an in-plane tilt. The
// page carries printed words (not blocks) inside a margin and lies on a
// background (plain, dark, wood-like or noisy) that shows all round it.
// The same page seen flat by the same camera is the reference for how
// straight its lines can get. bookLineBend measures the bend of the text
// lines of any photo without knowing the model.

#include "DXPhotoEngine/Flatten/tests/CurvedPageFixture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace flattentest {

enum class BookBackground { Desk, Dark, Wood, Noise };

struct BookPageSpec {
    cv::Size photo{1500, 2000};
    int lines = 30;
    double fontScale = 1.0;      // relative letter size at a given line pitch
    double margin = 0.1;         // page margin, fraction of the page width
    double arc = 0.9;            // angle of paper round the cylinder, radians
    double arcCentre = 0.35;     // where along the page the cylinder is lowest (0..1)
    double curlSign = 1;         // +1 edges away from the camera, -1 towards it
    double pitch = 0.25, yaw = 0.08, tilt = 0.03;  // camera angles, radians
    double fill = 0.8;           // page height as a fraction of the photo height
    BookBackground background = BookBackground::Desk;
    double noise = 4;            // sensor noise, grey levels
    unsigned seed = 1;
};

// A varied spec for a given number of lines; seed picks the rest.
inline BookPageSpec randomBookPage(int lines, unsigned seed) {
    std::mt19937 rng(seed * 7919u + unsigned(lines));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    BookPageSpec s;
    s.lines = lines;
    s.seed = seed;
    const cv::Size sizes[] = {{1200, 1600}, {1500, 2000}, {2250, 3000}, {3000, 4000}};
    s.photo = sizes[std::uniform_int_distribution<int>(0, 3)(rng)];
    s.fontScale = uniform(0.8, 1.15);
    s.margin = uniform(0.07, 0.13);
    s.arc = uniform(0.8, 1.4);
    s.arcCentre = uniform(0.15, 0.85);
    s.curlSign = uniform(0, 1) < 0.7 ? 1 : -1;
    s.pitch = uniform(-0.3, 0.3);
    s.yaw = uniform(-0.12, 0.12);
    s.tilt = uniform(-0.06, 0.06);
    s.fill = uniform(0.72, 0.85);
    s.background = BookBackground(std::uniform_int_distribution<int>(0, 3)(rng));
    s.noise = uniform(2, 7);
    return s;
}

namespace detail {

constexpr double kPageAspect = 1.42;  // page height / width
constexpr int kTextureWidth = 1400;

// The flat printed page: grey 0 ink on paper, one channel.
inline cv::Mat bookTexture(const BookPageSpec& s) {
    const int W = kTextureWidth, H = int(kTextureWidth * kPageAspect);
    cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
    std::mt19937 rng(s.seed);
    const int left = int(W * s.margin), right = W - int(W * s.margin);
    const int top = int(W * s.margin * 1.2), bottom = H - int(W * s.margin * 1.4);
    const double pitch = double(bottom - top) / s.lines;
    // Letters about 40% of the line pitch tall, but no larger than book
    // type: sparse pages get wider line spacing, not huge letters.
    const double letterHeight = std::min(pitch * 0.4, W / 48.0) * s.fontScale;
    const double scale = std::max(0.25, letterHeight / 22.0);
    const int thickness = std::max(1, int(std::lround(scale * 1.6)));
    std::uniform_int_distribution<int> wordLength(1, 9), letter(0, 25), paragraph(6, 14);
    int untilBreak = paragraph(rng);
    for (int i = 0; i < s.lines; ++i) {
        const int baseline = int(top + (i + 0.75) * pitch);
        // Paragraph ends stop short; the next line is indented.
        const bool last = --untilBreak == 0;
        const int lineEnd = last ? left + int((right - left) * std::uniform_real_distribution<double>(0.3, 0.7)(rng))
                                 : right;
        int x = left;
        while (true) {
            std::string word;
            for (int k = wordLength(rng); k > 0; --k) word += char('a' + letter(rng));
            int base = 0;
            cv::Size size = cv::getTextSize(word, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base);
            if (x + size.width > lineEnd) break;
            cv::putText(page, word, {x, baseline}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(20), thickness,
                        cv::LINE_AA);
            x += size.width + int(size.height * 0.6);
        }
        if (last) untilBreak = paragraph(rng);
    }
    return page;
}

inline cv::Mat bookBackground(const BookPageSpec& s, std::mt19937& rng) {
    const cv::Size size = s.photo;
    cv::Mat bg(size, CV_8UC3);
    switch (s.background) {
    case BookBackground::Desk: bg.setTo(cv::Scalar(150, 160, 170)); break;
    case BookBackground::Dark: bg.setTo(cv::Scalar(35, 30, 28)); break;
    case BookBackground::Wood: {
        for (int y = 0; y < size.height; ++y) {
            const double grain = 0.5 + 0.5 * std::sin(y * 0.05 + 3 * std::sin(y * 0.003));
            bg.row(y).setTo(cv::Scalar(40 + 30 * grain, 80 + 40 * grain, 120 + 50 * grain));
        }
        break;
    }
    case BookBackground::Noise: {
        // A fine, low-contrast texture (carpet, cloth).
        cv::Mat grain(size, CV_8UC3);
        cv::randn(grain, cv::Scalar(110, 115, 120), cv::Scalar::all(18));
        cv::GaussianBlur(grain, bg, cv::Size(0, 0), 1.5);
        break;
    }
    }
    (void)rng;
    return bg;
}

}  // namespace detail

// The photo, red-green-blue-alpha. bent = false gives the same page seen
// flat by the same camera.
inline cv::Mat bookPagePhoto(const BookPageSpec& s, bool bent = true) {
    const double a = detail::kPageAspect;
    const double Rc = 1.0 / s.arc;  // the page's width is 1 (arc length)
    const double sigma = s.curlSign;
    cv::Matx33d Rx(1, 0, 0, 0, std::cos(s.pitch), -std::sin(s.pitch), 0, std::sin(s.pitch), std::cos(s.pitch));
    cv::Matx33d Ry(std::cos(s.yaw), 0, std::sin(s.yaw), 0, 1, 0, -std::sin(s.yaw), 0, std::cos(s.yaw));
    cv::Matx33d Rz(std::cos(s.tilt), -std::sin(s.tilt), 0, std::sin(s.tilt), std::cos(s.tilt), 0, 0, 0, 1);
    const cv::Matx33d R = Rz * Rx * Ry;
    // Page frame: x along the lines (the lowest point of the cylinder at
    // x = 0), y down the page (centred), z away from the camera. The camera
    // looks at the middle of the page from distance D.
    const double D = 2.5;
    const double midX = (0.5 - s.arcCentre);
    const cv::Vec3d pageMiddle(bent ? Rc * std::sin(midX / Rc) : midX, 0,
                               bent ? sigma * Rc * (1 - std::cos(midX / Rc)) : 0);
    const cv::Vec3d t = cv::Vec3d(0, 0, D) - R * pageMiddle;
    const cv::Matx33d Rt = R.t();
    const cv::Vec3d b = Rt * t;
    const double focal = s.fill * s.photo.height * D / a;
    const double cx = s.photo.width / 2.0, cy = s.photo.height / 2.0;

    const cv::Mat texture = detail::bookTexture(s);
    const double tw = texture.cols, th = texture.rows;
    // Maps on a grid four times coarser, enlarged afterwards.
    const int step = 4;
    const int gw = s.photo.width / step + 2, gh = s.photo.height / step + 2;
    cv::Mat mapX(gh, gw, CV_32F), mapY(gh, gw, CV_32F), shade(gh, gw, CV_32F);
    for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) {
            const cv::Vec3d d((gx * step - cx) / focal, (gy * step - cy) / focal, 1.0);
            const cv::Vec3d r = Rt * d;  // ray direction in the page frame: p = s r - b
            double u = -10, v = -10, light = 1;
            if (!bent) {
                const double hit = b[2] / r[2];
                if (hit > 0) {
                    u = hit * r[0] - b[0] + s.arcCentre;
                    v = hit * r[1] - b[1];
                }
            } else {
                // Circle x^2 + (z - sigma Rc)^2 = Rc^2 in the x-z plane.
                const double zc = sigma * Rc;
                const double A = r[0] * r[0] + r[2] * r[2];
                const double B = -2 * (r[0] * b[0] + r[2] * (b[2] + zc));
                const double C = b[0] * b[0] + (b[2] + zc) * (b[2] + zc) - Rc * Rc;
                const double disc = B * B - 4 * A * C;
                if (disc >= 0) {
                    const double roots[2] = {(-B - std::sqrt(disc)) / (2 * A), (-B + std::sqrt(disc)) / (2 * A)};
                    for (double hit : roots) {
                        if (hit <= 0) continue;
                        const double x = hit * r[0] - b[0], z = hit * r[2] - b[2];
                        const double cosTheta = (Rc - sigma * z) / Rc;
                        if (cosTheta <= 0) continue;
                        const double arcU = Rc * std::atan2(x, Rc - sigma * z) + s.arcCentre;
                        const double arcV = hit * r[1] - b[1];
                        if (arcU < 0 || arcU > 1 || std::abs(arcV) > a / 2) continue;
                        u = arcU;
                        v = arcV;
                        // Light from the camera side: darker where the paper turns away.
                        light = 0.7 + 0.3 * cosTheta;
                        break;
                    }
                }
            }
            const bool onPage = u >= 0 && u <= 1 && std::abs(v) <= a / 2;
            mapX.at<float>(gy, gx) = onPage ? float(u * tw) : -1000.f;
            mapY.at<float>(gy, gx) = onPage ? float((v / a + 0.5) * th) : -1000.f;
            shade.at<float>(gy, gx) = float(light);
        }
    cv::Mat fullX, fullY, fullShade;
    const cv::Size big(gw * step, gh * step);
    cv::resize(mapX, fullX, big, 0, 0, cv::INTER_LINEAR);
    cv::resize(mapY, fullY, big, 0, 0, cv::INTER_LINEAR);
    cv::resize(shade, fullShade, big, 0, 0, cv::INTER_LINEAR);
    const cv::Rect frame(0, 0, s.photo.width, s.photo.height);
    fullX = fullX(frame);
    fullY = fullY(frame);
    fullShade = fullShade(frame);

    cv::Mat paper, mask;
    cv::remap(texture, paper, fullX, fullY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    const cv::Mat white(texture.size(), CV_8UC1, cv::Scalar(255));
    cv::remap(white, mask, fullX, fullY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));

    std::mt19937 rng(s.seed + 17);
    cv::Mat photo = detail::bookBackground(s, rng);
    const cv::Vec3f paperTint(238, 240, 244);  // blue, green, red: slightly warm paper
    for (int y = 0; y < photo.rows; ++y) {
        cv::Vec3b* out = photo.ptr<cv::Vec3b>(y);
        const uchar* ink = paper.ptr<uchar>(y);
        const uchar* m = mask.ptr<uchar>(y);
        const float* light = fullShade.ptr<float>(y);
        for (int x = 0; x < photo.cols; ++x) {
            const float k = m[x] / 255.f;
            if (k <= 0) continue;
            const float level = ink[x] / 255.f * light[x];
            for (int c = 0; c < 3; ++c)
                out[x][c] = cv::saturate_cast<uchar>((1 - k) * out[x][c] + k * (10 + level * (paperTint[c] - 10)));
        }
    }
    if (s.noise > 0) {
        cv::Mat noise(photo.size(), CV_16SC3);
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(s.noise));
        cv::Mat wide;
        photo.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(photo, CV_8UC3);
    }
    cv::Mat rgba;
    cv::cvtColor(photo, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// Mean, over the text lines found, of the mean absolute distance (pixels)
// between a line's ink centre and the line's least-squares straight line.
// The ink centre is taken over bins of columns several letters wide, so that
// letter shapes (ascenders, descenders) average out. A text line is a run
// of dark ink joined sideways that spans at least a fifth of the image,
// does not touch the image's border (the background does) and is not
// taller than a tenth of the image.
inline double bookLineBend(const cv::Mat& rgba, int* count = nullptr) {
    const InkRuns runs = inkRuns(rgba, 90, rgba.cols / 40);
    const cv::Mat &dark = runs.dark, &labels = runs.labels, &stats = runs.stats;
    const int n = runs.count;
    double total = 0;
    int measured = 0;
    for (int label = 1; label < n; ++label) {
        const int left = stats.at<int>(label, cv::CC_STAT_LEFT), top = stats.at<int>(label, cv::CC_STAT_TOP);
        const int width = stats.at<int>(label, cv::CC_STAT_WIDTH), height = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        if (width < rgba.cols / 5 || height > rgba.rows / 10) continue;
        if (left == 0 || top == 0 || left + width >= rgba.cols || top + height >= rgba.rows) continue;
        // Bins four line thicknesses wide (the joined run's area over its
        // width; its box also holds its bend and tilt), whole bins only (a
        // partly covered end bin is biased by its letters).
        const double thickness = double(stats.at<int>(label, cv::CC_STAT_AREA)) / width;
        const int binWidth = std::max(8, int(4 * thickness));
        const int bins = width / binWidth;
        std::vector<double> sum(size_t(bins), 0.0), weight(size_t(bins), 0.0);
        for (int y = top; y < top + height; ++y) {
            const int* l = labels.ptr<int>(y);
            const uchar* d = dark.ptr<uchar>(y);
            for (int x = left; x < left + bins * binWidth; ++x)
                if (l[x] == label && d[x]) {
                    sum[size_t((x - left) / binWidth)] += y;
                    weight[size_t((x - left) / binWidth)] += 1;
                }
        }
        std::vector<cv::Point2d> centres;
        for (int b = 0; b < bins; ++b)
            if (weight[size_t(b)] > 0) centres.emplace_back(left + (b + 0.5) * binWidth, sum[size_t(b)] / weight[size_t(b)]);
        if (centres.size() < 4) continue;
        total += deviationFromLine(centres);
        ++measured;
    }
    if (count) *count = measured;
    return measured ? total / measured : 0.0;
}

}  // namespace flattentest
