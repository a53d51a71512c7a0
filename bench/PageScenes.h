#pragma once
// Generated photos of pages for measuring page detection: a page with text
// laid in perspective, at any rotation, on one of five kinds of surface
// (dark, wood, fabric, light desk, clutter), under a lighting gradient and
// sometimes a shadow band, with a corner sometimes cut by the frame, then
// blurred, noised and JPEG-compressed as a phone camera would. To keep it
// from being kind: paper that is uneven or not quite flat, text running close
// to the page's edge, a fingertip on a side, lens vignetting, dim low-contrast
// light, phone sharpening halos and heavy JPEG. Beside it: the
// Jaccard index of a found outline against the true page, measured in the
// page's own frame (the outline is mapped by the homography that takes the
// true corners to an upright rectangle), and the textbook detector (grey,
// blur, Canny, the largest four-point contour) to compare against.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace scenes {

enum Background { Dark = 0, Wood, Fabric, Light, Clutter, kBackgroundCount };

inline const char* backgroundName(int b) {
    static const char* names[] = {"dark", "wood", "fabric", "light", "clutter"};
    return b >= 0 && b < kBackgroundCount ? names[b] : "?";
}

using Corners = std::array<cv::Point2f, 4>;  // top left, top right, bottom right, bottom left

struct Scene {
    cv::Mat image;   // BGR, 8 bit
    Corners corners; // the true page, image pixels
    int background = 0;
};

namespace detail {

struct Rng {
    std::mt19937 gen;
    explicit Rng(unsigned seed) : gen(seed) {}
    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); }
    int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
    bool chance(double p) { return uni(0, 1) < p; }
};

// Smooth noise in [-1, 1] with features about `cell` pixels wide.
inline cv::Mat smoothNoise(Rng& rng, cv::Size size, double cell) {
    int w = std::max(2, int(size.width / cell) + 2), h = std::max(2, int(size.height / cell) + 2);
    cv::Mat small(h, w, CV_32F);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) small.at<float>(y, x) = float(rng.uni(-1, 1));
    cv::Mat big;
    cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
    return big;
}

inline cv::Vec3f randomColour(Rng& rng, double lo, double hi, double saturation) {
    double v = rng.uni(lo, hi);
    cv::Vec3f c;
    for (int k = 0; k < 3; ++k) c[k] = float(std::clamp(v * (1 + rng.uni(-saturation, saturation)), 0.0, 255.0));
    return c;
}

inline cv::Mat fill(cv::Size size, cv::Vec3f colour) { return cv::Mat(size, CV_32FC3, cv::Scalar(colour[0], colour[1], colour[2])); }

// Adds `amount` × noise to every channel.
inline void addField(cv::Mat& img, const cv::Mat& field, double amount) {
    cv::Mat f3;
    cv::merge(std::vector<cv::Mat>{field, field, field}, f3);
    img += f3 * amount;
}

inline cv::Mat darkSurface(Rng& rng, cv::Size size) {
    cv::Mat img = fill(size, randomColour(rng, 15, 75, 0.4));
    addField(img, smoothNoise(rng, size, 80), rng.uni(3, 12));
    addField(img, smoothNoise(rng, size, 3), rng.uni(2, 8));
    return img;
}

inline cv::Mat woodSurface(Rng& rng, cv::Size size) {
    // Grain runs along one direction, warped by low-frequency noise; planks
    // are separated by dark seams.
    cv::Vec3f base(float(rng.uni(40, 90)), float(rng.uni(80, 130)), float(rng.uni(120, 190)));
    double angle = rng.uni(0, CV_PI), ca = std::cos(angle), sa = std::sin(angle);
    double freq = rng.uni(0.05, 0.25), plank = rng.uni(120, 400), seamWidth = rng.uni(1.5, 5);
    cv::Mat warp = smoothNoise(rng, size, 150), fine = smoothNoise(rng, size, 6);
    cv::Mat img(size, CV_32FC3);
    std::vector<double> plankShade(64);
    for (auto& s : plankShade) s = rng.uni(0.8, 1.15);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double u = x * ca + y * sa, v = -x * sa + y * ca + 4000;
            double g = std::sin(u * freq * 0.1 + warp.at<float>(y, x) * 6 + v * 0.002) * 0.5 +
                       std::sin(u * freq + warp.at<float>(y, x) * 20) * 0.3 + fine.at<float>(y, x) * 0.3;
            int idx = int(v / plank);
            double inPlank = std::fmod(v, plank);
            double shade = plankShade[idx % 64] * (1 + 0.12 * g);
            if (inPlank < seamWidth) shade *= 0.45;
            img.at<cv::Vec3f>(y, x) = base * float(shade);
        }
    return img;
}

inline cv::Mat fabricSurface(Rng& rng, cv::Size size) {
    // A woven cloth: fine threads both ways, often a plaid or stripe print.
    cv::Vec3f a = randomColour(rng, 60, 200, 0.6), b = randomColour(rng, 40, 220, 0.6);
    double angle = rng.uni(0, CV_PI), ca = std::cos(angle), sa = std::sin(angle);
    double thread = rng.uni(2.5, 6), stripe = rng.uni(30, 120);
    int pattern = rng.integer(0, 2);  // plain, stripes, plaid
    cv::Mat soft = smoothNoise(rng, size, 60);
    cv::Mat img(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double u = x * ca + y * sa, v = -x * sa + y * ca;
            double weave = 0.5 + 0.25 * std::sin(u * 2 * CV_PI / thread) * std::sin(v * 2 * CV_PI / thread);
            double mix = 0;
            if (pattern == 1) mix = std::fmod(std::abs(u), stripe) < stripe / 2 ? 1 : 0;
            if (pattern == 2)
                mix = 0.5 * (std::fmod(std::abs(u), stripe) < stripe / 3) + 0.5 * (std::fmod(std::abs(v), stripe) < stripe / 3);
            cv::Vec3f c = a * float(1 - mix) + b * float(mix);
            img.at<cv::Vec3f>(y, x) = c * float(0.75 + 0.5 * weave + 0.08 * soft.at<float>(y, x));
        }
    return img;
}

inline cv::Mat lightSurface(Rng& rng, cv::Size size) {
    // A white, grey or beige desk only a little darker than paper.
    cv::Mat img = fill(size, randomColour(rng, 175, 235, 0.08));
    addField(img, smoothNoise(rng, size, 120), rng.uni(2, 8));
    addField(img, smoothNoise(rng, size, 4), rng.uni(1, 4));
    return img;
}

// A page's upright image (BGR float): paper with lines of text, sometimes a
// heading, a picture or a table.
inline cv::Mat pageImage(Rng& rng, cv::Size size, bool varied = false) {
    cv::Vec3f paper = randomColour(rng, 215, 252, 0.04);
    cv::Mat img = fill(size, paper);
    addField(img, smoothNoise(rng, size, 200), rng.uni(0, 5));
    // Uneven paper: creases and waves that catch the light.
    if (varied && rng.chance(0.4)) addField(img, smoothNoise(rng, size, size.width * rng.uni(0.1, 0.3)), rng.uni(4, 14));
    // Usually a printed margin; sometimes text runs almost to the edge.
    double margin = size.width * (varied && rng.chance(0.25) ? rng.uni(0.015, 0.04) : rng.uni(0.06, 0.14));
    double y = margin;
    double lineH = size.height * rng.uni(0.012, 0.025);
    cv::Scalar ink = rng.chance(0.85) ? cv::Scalar(40, 40, 40) : cv::Scalar(130, 60, 20);
    while (y < size.height - margin - lineH) {
        double r = rng.uni(0, 1);
        if (r < 0.06) {  // a picture
            double h = size.height * rng.uni(0.1, 0.25);
            cv::Rect box(int(margin), int(y), int(size.width - 2 * margin), int(std::min(h, size.height - margin - y)));
            cv::rectangle(img, box, cv::Scalar(rng.uni(40, 200), rng.uni(40, 200), rng.uni(40, 200)), cv::FILLED);
            y += h + lineH;
        } else if (r < 0.1) {  // a table
            double h = size.height * rng.uni(0.08, 0.2);
            int rows = rng.integer(3, 8), cols = rng.integer(2, 5);
            for (int i = 0; i <= rows; ++i) {
                int yy = int(y + h * i / rows);
                if (yy < size.height - margin)
                    cv::line(img, cv::Point(int(margin), yy), cv::Point(int(size.width - margin), yy), ink, 2);
            }
            for (int j = 0; j <= cols; ++j) {
                int xx = int(margin + (size.width - 2 * margin) * j / cols);
                cv::line(img, cv::Point(xx, int(y)), cv::Point(xx, int(std::min(y + h, size.height - margin))), ink, 2);
            }
            y += h + lineH;
        } else if (r < 0.3) {
            y += lineH * rng.uni(1, 3);  // paragraph gap
        } else {
            double x = margin;
            double end = size.width - margin - (rng.chance(0.2) ? rng.uni(0, size.width * 0.4) : 0);
            while (x < end) {
                double word = lineH * rng.uni(1, 5);
                cv::rectangle(img, cv::Rect(int(x), int(y + lineH * 0.15), int(std::min(word, end - x)), int(lineH * 0.6)),
                              ink, cv::FILLED);
                x += word + lineH * 0.6;
            }
            y += lineH * 1.7;
        }
    }
    return img;
}

// Draws other things lying on the desk: papers, books, sticky notes, pens,
// mugs. Drawn before the page, except pens, which may cross it later.
inline void drawClutter(Rng& rng, cv::Mat& img, int count, bool pensOnly = false) {
    cv::Size size = img.size();
    for (int i = 0; i < count; ++i) {
        int kind = pensOnly ? 4 : rng.integer(0, 4);
        cv::Point2f centre(float(rng.uni(0, size.width)), float(rng.uni(0, size.height)));
        double angle = rng.uni(0, 360);
        if (kind <= 1) {  // another paper or a book
            cv::Size2f s(float(rng.uni(0.15, 0.5) * size.width), float(rng.uni(0.15, 0.5) * size.height));
            cv::Vec3f c = kind == 0 ? randomColour(rng, 200, 250, 0.05) : randomColour(rng, 30, 200, 0.7);
            cv::Point2f p[4];
            cv::RotatedRect(centre, s, float(angle)).points(p);
            std::vector<cv::Point> poly(p, p + 4);
            cv::fillConvexPoly(img, poly, cv::Scalar(c[0], c[1], c[2]), cv::LINE_AA);
            if (kind == 0) {  // a few text lines on it
                for (int k = 0; k < 8; ++k) {
                    cv::Point2f a = p[0] + (p[1] - p[0]) * float(0.1 + 0.1 * k) + (p[3] - p[0]) * 0.15f;
                    cv::Point2f b = a + (p[3] - p[0]) * 0.6f;
                    cv::line(img, a, b, cv::Scalar(60, 60, 60), 2, cv::LINE_AA);
                }
            }
        } else if (kind == 2) {  // sticky note
            cv::Vec3f c(float(rng.uni(60, 120)), float(rng.uni(200, 250)), float(rng.uni(220, 255)));
            cv::Point2f p[4];
            cv::RotatedRect(centre, cv::Size2f(90, 90), float(angle)).points(p);
            std::vector<cv::Point> poly(p, p + 4);
            cv::fillConvexPoly(img, poly, cv::Scalar(c[0], c[1], c[2]), cv::LINE_AA);
        } else if (kind == 3) {  // mug seen from above
            cv::circle(img, centre, int(rng.uni(40, 90)), cv::Scalar(rng.uni(20, 240), rng.uni(20, 240), rng.uni(20, 240)),
                       cv::FILLED, cv::LINE_AA);
        } else {  // pen
            cv::Point2f d(float(std::cos(angle) * 120), float(std::sin(angle) * 120));
            cv::line(img, centre - d, centre + d, cv::Scalar(rng.uni(0, 200), rng.uni(0, 200), rng.uni(0, 200)),
                     rng.integer(6, 12), cv::LINE_AA);
        }
    }
}

// A fingertip holding the page down: a skin-coloured capsule from a point on
// the page's side out past the side, shaded towards its rim.
inline void drawFinger(Rng& rng, cv::Mat& img, const std::array<cv::Point2f, 4>& page) {
    int side = rng.integer(0, 3);
    cv::Point2f a = page[side], b = page[(side + 1) % 4];
    cv::Point2f at = a + (b - a) * float(rng.uni(0.15, 0.85));
    cv::Point2f centre = (page[0] + page[1] + page[2] + page[3]) * 0.25f;
    cv::Point2f out = at - centre;
    out *= float(1 / std::max(1e-3, cv::norm(out)));
    const double width = rng.uni(0.035, 0.06) * std::max(img.cols, img.rows);
    cv::Point2f tip = at - out * float(width * rng.uni(0.3, 1.0));
    cv::Point2f root = tip + out * float(width * rng.uni(3, 6));
    cv::Vec3f skin(float(rng.uni(90, 150)), float(rng.uni(130, 180)), float(rng.uni(180, 235)));
    cv::Mat mask(img.size(), CV_32F, cv::Scalar(0));
    cv::line(mask, tip, root, cv::Scalar(1), int(width), cv::LINE_AA);
    cv::circle(mask, tip, int(width / 2), cv::Scalar(1), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), width * 0.08);
    cv::Mat shade;
    cv::GaussianBlur(mask, shade, cv::Size(0, 0), width * 0.3);
    for (int y = 0; y < img.rows; ++y) {
        const float* m = mask.ptr<float>(y);
        const float* sh = shade.ptr<float>(y);
        auto* p = img.ptr<cv::Vec3f>(y);
        for (int x = 0; x < img.cols; ++x)
            if (m[x] > 0) p[x] = p[x] * (1 - m[x]) + skin * (m[x] * (0.6f + 0.4f * std::min(1.f, sh[x])));
    }
}

// Bends the layer (and its mask) by a smooth displacement of up to `amount`
// pixels: a page that is not quite flat, its sides gently wavy or curled.
inline void bend(Rng& rng, cv::Mat& layer, cv::Mat& mask, double amount) {
    cv::Size size = layer.size();
    cv::Mat dx = smoothNoise(rng, size, std::max(size.width, size.height) * rng.uni(0.15, 0.4)) * amount;
    cv::Mat dy = smoothNoise(rng, size, std::max(size.width, size.height) * rng.uni(0.15, 0.4)) * amount;
    cv::Mat mx(size, CV_32F), my(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) mx.at<float>(y, x) = x + dx.at<float>(y, x), my.at<float>(y, x) = y + dy.at<float>(y, x);
    cv::remap(layer, layer, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::remap(mask, mask, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
}

}  // namespace detail

// How hard the photos are: Plain keeps to pages, surfaces, lighting and the
// camera's blur, noise and JPEG (the photos the unit tests were written
// against); Varied adds the rest listed at the top.
enum class Variety { Plain, Varied };

// One photo of a page. The same background, seed and variety always give the
// same photo.
inline Scene makeScene(int background, unsigned seed, cv::Size size = {1600, 1200}, Variety variety = Variety::Varied) {
    const bool varied = variety == Variety::Varied;
    using namespace detail;
    Rng rng(seed * 7919u + unsigned(background) * 104729u + 17u);
    Scene scene;
    scene.background = background;
    cv::Mat img;
    switch (background) {
    case Dark: img = darkSurface(rng, size); break;
    case Wood: img = woodSurface(rng, size); break;
    case Fabric: img = fabricSurface(rng, size); break;
    case Light: img = lightSurface(rng, size); break;
    default: {
        int under = rng.integer(0, 3);
        img = under == 0 ? darkSurface(rng, size) : under == 1 ? woodSurface(rng, size) : under == 2 ? lightSurface(rng, size) : fabricSurface(rng, size);
        drawClutter(rng, img, rng.integer(4, 9));
    } break;
    }

    // The page: A4, letter, or a receipt or card-like shape, 18-65 % of the
    // frame, in perspective, at any rotation.
    double aspect = rng.chance(0.7) ? 1.414 : rng.chance(0.5) ? 1.294 : rng.uni(1.0, 2.2);
    double areaShare = rng.uni(0.18, 0.65);
    double pageW = std::sqrt(areaShare * size.area() / aspect), pageH = pageW * aspect;
    cv::Size pagePx(int(std::round(pageW)), int(std::round(pageH)));
    cv::Mat page = pageImage(rng, pagePx, varied);
    bool cutCorner = rng.chance(0.15);
    Corners corners;
    for (int attempt = 0; attempt < 200; ++attempt) {
        double angle = rng.chance(0.3) ? rng.uni(-0.15, 0.15) + CV_PI / 2 * rng.integer(0, 3) : rng.uni(0, 2 * CV_PI);
        double ca = std::cos(angle), sa = std::sin(angle);
        cv::Point2f centre(float(size.width * rng.uni(0.3, 0.7)), float(size.height * rng.uni(0.3, 0.7)));
        // Perspective: the far side shrinks, plus some independent jitter.
        double tiltX = rng.uni(-0.2, 0.2), tiltY = rng.uni(-0.2, 0.2), jitter = rng.uni(0, 0.04);
        const double ux[4] = {-0.5, 0.5, 0.5, -0.5}, uy[4] = {-0.5, -0.5, 0.5, 0.5};
        bool inside = true;
        int outside = 0;
        for (int k = 0; k < 4; ++k) {
            double f = 1 + tiltX * uy[k] * 2 * 0.5 + tiltY * ux[k] * 2 * 0.5;
            double x = ux[k] * pageW * f * (1 + tiltX * uy[k]) + rng.uni(-jitter, jitter) * pageW;
            double y = uy[k] * pageH * (1 + tiltY * ux[k]) + rng.uni(-jitter, jitter) * pageH;
            corners[k] = cv::Point2f(float(centre.x + x * ca - y * sa), float(centre.y + x * sa + y * ca));
            bool in = corners[k].x >= 2 && corners[k].y >= 2 && corners[k].x < size.width - 2 && corners[k].y < size.height - 2;
            inside &= in;
            outside += !in;
        }
        // Cut: exactly one corner outside, by at most 15 % of the page side.
        if (cutCorner && outside == 1) {
            bool modest = true;
            for (auto& c : corners)
                modest &= c.x > -0.15 * pageW && c.y > -0.15 * pageW && c.x < size.width + 0.15 * pageW &&
                          c.y < size.height + 0.15 * pageW;
            if (modest) break;
        }
        if (!cutCorner && inside) break;
        if (attempt == 199) cutCorner = false;  // keep the last candidate pulled inward
        if (attempt > 150) pageW *= 0.97, pageH *= 0.97;
    }
    // The last attempt may still be off-frame: shrink it about the centroid.
    if (!cutCorner) {
        cv::Point2f c = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
        for (int iter = 0; iter < 50; ++iter) {
            bool inside = true;
            for (auto& p : corners) inside &= p.x >= 2 && p.y >= 2 && p.x < size.width - 2 && p.y < size.height - 2;
            if (inside) break;
            for (auto& p : corners) p = c + (p - c) * 0.95f;
        }
    }
    cv::Point2f src[4] = {{0, 0}, {float(pagePx.width), 0}, {float(pagePx.width), float(pagePx.height)}, {0, float(pagePx.height)}};
    cv::Mat H = cv::getPerspectiveTransform(src, corners.data());

    // Shadow under the page, then the page with an anti-aliased outline.
    cv::Mat mask(pagePx, CV_32F, cv::Scalar(1)), warpedMask, warpedPage;
    cv::warpPerspective(mask, warpedMask, H, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    cv::warpPerspective(page, warpedPage, H, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    if (varied && rng.chance(0.35)) bend(rng, warpedPage, warpedMask, rng.uni(1, 0.004 * std::max(size.width, size.height)));
    if (rng.chance(0.7)) {
        cv::Mat shadow;
        double r = rng.uni(3, 15);
        cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, rng.uni(-r, r), 0, 1, rng.uni(-r, r));
        cv::warpAffine(warpedMask, shadow, shift, size);
        cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), r);
        cv::Mat s3;
        cv::merge(std::vector<cv::Mat>{shadow, shadow, shadow}, s3);
        img = img.mul(cv::Scalar(1, 1, 1) - s3 * rng.uni(0.2, 0.5));
    }
    {
        cv::Mat m3;
        cv::merge(std::vector<cv::Mat>{warpedMask, warpedMask, warpedMask}, m3);
        img = img.mul(cv::Scalar(1, 1, 1) - m3) + warpedPage.mul(m3);
    }
    if (background == Clutter && rng.chance(0.4)) drawClutter(rng, img, 1, true);  // a pen lying across
    if (varied && rng.chance(0.25)) drawFinger(rng, img, corners);

    // Lighting: a gradient across the frame, sometimes a shadow band with
    // soft edges (an arm, the phone).
    cv::Mat light(size, CV_32F);
    double ga = rng.uni(0, 2 * CV_PI), strength = rng.uni(0.05, 0.45);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double t = ((x - size.width / 2.0) * std::cos(ga) + (y - size.height / 2.0) * std::sin(ga)) / size.width;
            light.at<float>(y, x) = float(1 - strength * (0.5 + t));
        }
    if (rng.chance(0.4)) {
        double ba = rng.uni(0, CV_PI), off = rng.uni(-0.3, 0.3) * size.width, width = rng.uni(0.08, 0.3) * size.width;
        double depth = rng.uni(0.25, 0.55), soft = rng.uni(3, 40);
        cv::Mat band(size, CV_32F);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                double d = (x - size.width / 2.0) * std::cos(ba) + (y - size.height / 2.0) * std::sin(ba) - off;
                band.at<float>(y, x) = std::abs(d) < width / 2 ? 1.f : 0.f;
            }
        cv::GaussianBlur(band, band, cv::Size(0, 0), soft);
        light = light.mul(1 - band * depth);
    }
    // Lens vignetting: darker towards the frame's corners.
    if (varied && rng.chance(0.6)) {
        const double v = rng.uni(0.1, 0.4), cx = size.width / 2.0, cy = size.height / 2.0, r2 = cx * cx + cy * cy;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                light.at<float>(y, x) *= float(1 - v * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2);
    }
    cv::Mat l3;
    cv::merge(std::vector<cv::Mat>{light, light, light}, l3);
    img = img.mul(l3);
    // Dim, hazy light: the whole range squeezed towards its mean.
    if (varied && rng.chance(0.2)) {
        cv::Scalar mean = cv::mean(img);
        img = (img - mean) * rng.uni(0.45, 0.75) + mean;
    }

    // Camera: blur, sensor noise, a phone's sharpening halo, JPEG.
    double blur = rng.uni(0, 1.8);
    if (blur > 0.3) cv::GaussianBlur(img, img, cv::Size(0, 0), blur);
    // Drawn from a generator seeded by the photo's own, not OpenCV's global
    // one, so that a photo is the same whichever photos were made before it.
    cv::Mat noise(size, CV_32FC3);
    const double sigma = rng.uni(1, 7);
    cv::RNG sensor(std::uint64_t(rng.gen()) << 32 | rng.gen());
    sensor.fill(noise, cv::RNG::NORMAL, 0, sigma);
    img += noise;
    if (varied && rng.chance(0.4)) {
        cv::Mat soft;
        cv::GaussianBlur(img, soft, cv::Size(0, 0), rng.uni(1, 3));
        const double k = rng.uni(0.3, 1.0);
        img = img * (1 + k) - soft * k;
    }
    cv::Mat out;
    img.convertTo(out, CV_8UC3);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, varied ? (rng.chance(0.3) ? rng.integer(35, 60) : rng.integer(60, 95)) : rng.integer(55, 95)});
    scene.image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    scene.corners = corners;
    return scene;
}

// How far the outline's worst corner is from a right angle, degrees.
inline double cornerDeviation(const Corners& c) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = c[(i + 3) % 4] - c[i], b = c[(i + 1) % 4] - c[i];
        double cs = a.dot(b) / (cv::norm(a) * cv::norm(b) + 1e-12);
        worst = std::max(worst, std::abs(std::acos(std::clamp(cs, -1.0, 1.0)) * 180 / CV_PI - 90));
    }
    return worst;
}

// Jaccard index of a found outline against the true page, both mapped into
// the page's own upright frame (so a page far from the camera counts as
// much as a near one). Nothing found scores 0.
inline double jaccard(const Corners& truth, const std::optional<Corners>& found) {
    if (!found) return 0;
    const double side = 1000;
    double w = std::max(cv::norm(truth[1] - truth[0]), cv::norm(truth[2] - truth[3]));
    double h = std::max(cv::norm(truth[3] - truth[0]), cv::norm(truth[2] - truth[1]));
    cv::Point2f ref[4] = {{0, 0}, {float(side), 0}, {float(side), float(side * h / w)}, {0, float(side * h / w)}};
    cv::Mat H = cv::getPerspectiveTransform(truth.data(), ref);
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(std::vector<cv::Point2f>(found->begin(), found->end()), mapped, H);
    std::vector<cv::Point2f> hull, truthPoly(ref, ref + 4), inter;
    cv::convexHull(mapped, hull);
    double ah = cv::contourArea(hull), at = cv::contourArea(truthPoly);
    if (ah <= 0) return 0;
    double ai = cv::intersectConvexConvex(hull, truthPoly, inter, true);
    double u = ah + at - ai;
    return u > 0 ? std::clamp(ai / u, 0.0, 1.0) : 0;
}

// The textbook page finder: the photo scaled to 500 pixels high, grey,
// 5 × 5 Gaussian blur, Canny 75/200, and the largest contour whose polygon
// approximation (2 % of its perimeter) has four points.
inline std::optional<Corners> textbookDetect(const cv::Mat& bgr) {
    double k = 500.0 / bgr.rows;
    cv::Mat small, grey, edges;
    cv::resize(bgr, small, cv::Size(), k, k, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Canny(grey, edges, 75, 200);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::sort(contours.begin(), contours.end(),
              [](const auto& a, const auto& b) { return cv::contourArea(a) > cv::contourArea(b); });
    for (const auto& c : contours) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(c, approx, 0.02 * cv::arcLength(c, true), true);
        if (approx.size() == 4) {
            Corners out;
            for (int i = 0; i < 4; ++i) out[i] = cv::Point2f(float(approx[i].x / k), float(approx[i].y / k));
            return out;
        }
    }
    return std::nullopt;
}

}  // namespace scenes
