/*
 * Straightens text lines by building a map that holds a source position for every output pixel,
 * then resampling the image through it. spanDistortionMap walks a top guide, the spans and a
 * bottom guide in order; denseLine gives each a point per column, and fillRows blends each pair of
 * neighbours over the rows between them. The previous line is carried from step to step, so rows
 * are filled only where the lines run downwards. Entries left unfilled map to themselves, and the
 * map is blurred before bilinear sampling.
 */
#include "DXPhotoEngine/Flatten/SpanDistortion.h"

#include "Platform/Foundation/Console.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace dewarp {

namespace {

// a / b, or 0 where b is 0: degenerate rows, columns and segments take
// their first value instead of producing NaN.
double fraction(double a, double b) { return b == 0 ? 0.0 : a / b; }

// Nearest integer, ties to even, limited to 0..255.
int roundByte(double v) {
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);
    return int(std::clamp(r, 0.0, 255.0));
}

// Saturates because two parts rounded separately can exceed a byte: halves of 255 each round from
// 127.5 to 128 and add up to 256.
int addByte(int a, int b) { return std::min(a + b, 255); }

// Fills rows ya to yb, both included, in three passes, the middle one last so that it wins where
// columns meet. Both lines need at least one point. A line's own row is written by the call that
// ends there and again by the one that starts there.
void fillRows(cv::Mat& mapX, cv::Mat& mapY, const DenseLine& prev, const DenseLine& cur, int ya, int yb) {
    const int C = mapX.cols;
    const int R = mapX.rows;
    const int pa = int(prev.x0), ca = int(cur.x0);
    const int pb = int(std::min(prev.x1, double(C - 1)));
    const int cb = int(std::min(cur.x1, double(C - 1)));
    // t runs from 0 at ya, purely prev, to 1 at yb, purely cur; a single row gets t = 0.
    auto rows = [&](auto&& pass) {
        for (int y = ya; y <= yb; ++y) {
            if (y < 0 || y >= R) continue;  // never write outside the map
            pass(y, fraction(y - ya, yb - ya));
        }
    };
    // Columns outside the map are dropped here, so the passes need no exact bounds of their own.
    auto put = [&](int y, int x, double vx, double vy) {
        if (x < 0 || x >= C) return;
        mapX.at<double>(y, x) = vx;
        mapY.at<double>(y, x) = vy;
    };
    // Left of the lines: from the left edge to the blended first point.
    rows([&](int y, double t) {
        // The line's start column moves with the row: from 10 to 20 over rows 0 to 4, row 1 has t
        // = 0.25 and starts at 12.
        int xl = int(t * (ca - pa) + pa);
        if (xl < 1) return;
        cv::Point2d q = prev.points.front() + (cur.points.front() - prev.points.front()) * t;
        for (int m = 0; m < xl && m < C; ++m) put(y, m, q.x * m / xl, q.y);
    });
    // Right of the lines: from the blended last point to the right edge.
    rows([&](int y, double t) {
        // Source x is stretched from the line's last point to the image's last column. If the line
        // ends there, the divisor is 0 and fraction keeps q.x.
        int xr = int(t * (cb - pb) + pb);
        if (xr >= C) return;
        cv::Point2d q = prev.points.back() + (cur.points.back() - prev.points.back()) * t;
        for (int m = 0; m <= C - 1 - xr; ++m)
            put(y, xr + m, q.x + (C - 1 - q.x) * fraction(m, C - 1 - xr), q.y);
    });
    // Between: blend the two lines point by point.
    rows([&](int y, double t) {
        int lo = int(std::clamp(t * (ca - pa) + pa, 0.0, double(C - 1)));
        int hi = int(std::clamp(t * (cb - pb) + pb, 0.0, double(C - 1)));
        if (hi < lo) return;
        auto at = [](const PointList& pts, double index) {
            int i = std::clamp(int(index), 0, int(pts.size()) - 1);
            return pts[size_t(i)];
        };
        for (int m = 0; m <= hi - lo; ++m) {
            // Lines of different lengths are matched by relative position, not by column: halfway
            // across the row reads the middle of both.
            double s = fraction(m, hi - lo);
            cv::Point2d a = at(prev.points, s * (pb - pa));
            cv::Point2d b = at(cur.points, s * (cb - ca));
            put(y, lo + m, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        }
    });
}

}  // namespace

// Returns an empty point list when fewer than two samples or columns are available; callers test
// for that before using the line.
DenseLine denseLine(const PointList& points) {
    DenseLine line;
    const size_t n = points.size();
    if (n < 2) return line;
    PointList data = points;
    cv::Mat rows(int(n), 2, CV_64F, data.data());
    cv::PCA pca(rows, cv::noArray(), cv::PCA::DATA_AS_ROW, 1);
    cv::Point2d m(pca.mean.at<double>(0), pca.mean.at<double>(1));
    cv::Point2d v(pca.eigenvectors.at<double>(0, 0), pca.eigenvectors.at<double>(0, 1));
    double smin = 0, smax = 0;
    for (size_t i = 0; i < n; ++i) {
        double s = v.dot(points[i]);
        if (i == 0 || s < smin) smin = s;
        if (i == 0 || s > smax) smax = s;
    }
    // c is the mean's own position along the axis, so smin - c and smax - c are offsets from the
    // mean.
    double c = m.dot(v);
    line.x0 = m.x + v.x * (smin - c);
    line.x1 = m.x + v.x * (smax - c);
    line.y0 = int(m.y);

    const int first = int(line.x0);
    const int last = int(line.x1 + 0.5);
    PointList resampled;
    if (first < last) {
        // seg only moves forward, which relies on points ordered by rising x. Columns beyond
        // either end extend the nearest segment. Between (10, 5) and (20, 7), column 15 gives (15,
        // 6).
        size_t seg = 0;  // segment (points[seg], points[seg + 1])
        for (int u = first; u <= last; ++u) {
            while (seg + 2 < n && u > points[seg + 1].x) ++seg;
            const cv::Point2d& a = points[seg];
            const cv::Point2d& b = points[seg + 1];
            resampled.push_back(a + (b - a) * fraction(u - a.x, b.x - a.x));
        }
    }
    // x0 becomes the whole column of the first resampled point, otherwise points[k] would not
    // belong to column x0 + k.
    if (resampled.size() >= 2) {
        line.x0 = first;
        line.x1 = first + double(resampled.size()) - 1;
        line.points = std::move(resampled);
    }
    return line;
}

cv::Mat spanDistortionMap(const cv::Mat& input, const std::vector<PointList>& spanSamples) {
    // This copy is returned unchanged when the image is empty or the top guide gives no line.
    cv::Mat out = input.clone();
    const int R = input.rows, C = input.cols;
    if (R < 1 || C < 1) return out;
    const cv::Size size(C, R);

    PointList top, bottom;
    // The top guide is in pixels because it goes straight to denseLine; the bottom one is
    // normalised because it joins the spans, which are converted in the loop.
    for (int k = 0; k < kGuideLinePoints; ++k) {
        top.emplace_back(C * 0.1 * k, 0.0);
        bottom.emplace_back(0.1 * k, 1.0);
    }
    DenseLine prev = denseLine(top);
    if (prev.points.empty()) return out;

    std::vector<PointList> lines = spanSamples;
    lines.push_back(bottom);

    cv::Mat mapX = cv::Mat::zeros(R, C, CV_64F), mapY = cv::Mat::zeros(R, C, CV_64F);
    for (const auto& samples : lines) {
        PointList pixels = samples;
        toPixels(size, pixels);
        DenseLine cur = denseLine(pixels);
        // A line that is too short or has the same mean row as its predecessor is skipped, and
        // prev stays for the next one.
        if (cur.points.size() < 2 || cur.y0 == prev.y0) continue;
        std::ostringstream msg;
        msg << "dls x0=" << int(prev.x0) << " x1=" << int(cur.x0) << " y0=" << std::min(prev.y0, R - 1);
        pf::consoleLine(msg.str());
        // The bottom guide can lie below the image: with 100 rows and 200 columns its row is 50 +
        // 100 = 150, limited to 99 here.
        int ya = std::min(prev.y0, R - 1), yb = std::min(cur.y0, R - 1);
        if (yb >= ya) fillRows(mapX, mapY, prev, cur, ya, yb);
        prev = std::move(cur);
    }

    for (int y = 0; y < R; ++y) {
        double* mx = mapX.ptr<double>(y);
        double* my = mapY.ptr<double>(y);
        for (int x = 0; x < C; ++x) {
            // Both coordinates at zero count as not filled, so such a pixel maps to itself.
            if (mx[x] == 0 && my[x] == 0) {
                mx[x] = x;
                my[x] = y;
                continue;
            }
            // NaN is tested first because clamp would let it through; it goes to the last column
            // or row.
            mx[x] = std::isnan(mx[x]) ? C - 1 : std::clamp(mx[x], 0.0, double(C - 1));
            my[x] = std::isnan(my[x]) ? R - 1 : std::clamp(my[x], 0.0, double(R - 1));
        }
    }
    // Softens the seams between passes and between lines. A sigma of 0 lets OpenCV derive it from
    // the kernel size.
    cv::GaussianBlur(mapX, mapX, cv::Size(kDistortionBlurKernel, kDistortionBlurKernel), 0, 0);
    cv::GaussianBlur(mapY, mapY, cv::Size(kDistortionBlurKernel, kDistortionBlurKernel), 0, 0);

    const int channels = input.channels();
    for (int y = 0; y < R; ++y) {
        const double* mx = mapX.ptr<double>(y);
        const double* my = mapY.ptr<double>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < C; ++x) {
            double X = std::clamp(mx[x], 0.0, double(C - 1)), Y = std::clamp(my[x], 0.0, double(R - 1));
            int x0 = int(X), y0 = int(Y);
            // In the last column or row both neighbours coincide, fraction returns 0 and the whole
            // weight falls on the first.
            int x1 = std::min(x0 + 1, C - 1), y1 = std::min(y0 + 1, R - 1);
            double fx = fraction(X - x0, x1 - x0), fy = fraction(Y - y0, y1 - y0);
            const uchar* r0 = input.ptr<uchar>(y0);
            const uchar* r1 = input.ptr<uchar>(y1);
            for (int ch = 0; ch < channels; ++ch) {
                // Blends along x in both rows, then along y, rounding to a byte at each step: 100
                // and 200 at fx 0.25 give 75 + 50 = 125.
                int topV = addByte(roundByte((1 - fx) * r0[x0 * channels + ch]),
                                   roundByte(fx * r0[x1 * channels + ch]));
                int bottomV = addByte(roundByte((1 - fx) * r1[x0 * channels + ch]),
                                      roundByte(fx * r1[x1 * channels + ch]));
                o[x * channels + ch] = uchar(addByte(roundByte((1 - fy) * topV), roundByte(fy * bottomV)));
            }
        }
    }
    return out;
}

}  // namespace dewarp
