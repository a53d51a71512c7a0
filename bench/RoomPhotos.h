/*
 * Builds a random room scene from a seed, traces it and passes the result through a simulated
 * phone. makePhoto drives it: one seeded generator is split into six streams, a Scene is filled
 * with papers, sheets and solids, the Camera is posed on the page's corners, and clutter and
 * lights are placed with that pose. buildGrid then makes the height map, shadows adds visibility
 * and ambient maps to it, render reads both through Tracer, and develop turns linear radiance and
 * depth into 8 bits. Sheets name their paper by index in Scene::papers, so papers are appended and
 * must keep their positions. A Grid's visibility maps follow the order of Scene::lights in the
 * same way.
 */
#pragma once
// A fourth generator of document photos for measuring page detection, made
// as a small ray tracer of a room rather than by warping flat pictures.
//
// The scene is built in millimetres: a desk, table, bed or floor surface in
// the plane z = 0 whose look is computed where each camera ray lands (planks
// with growth rings and pores, weaves, knits, carpet, marble, granite,
// leather, laminate, tiles, black glass), filtered by that ray's footprint;
// sheets of paper whose bends are developable (each is bent about one
// direction of its plane by an angle that varies along it, so curls, letters
// folded in thirds, a receipt's roll and an open book's pages keep their
// length), with a folded-over dog-ear, rounded card corners, torn edges and
// punched holes cut from the sheet's own outline; and solid things traced
// exactly (boxes, cylinders, capsules, ellipsoids: books, mugs, pens, phones,
// keyboards, coins, fingers and the hand that holds the page).
//
// Light comes from placed sources with colour temperatures: ceiling panels,
// bulbs, a desk lamp's cone, a window's sky, the sun through blinds, a phone
// flash, each falling off with distance and angle. Shadows are traced across
// a height map of the scene, softened by how far the occluder stands above
// what it shades (so a curled corner's shadow is sharp where it touches and
// soft further out), with the phone's and the user's shadows cast from above;
// glossy stock, laminate and glass show the sources' reflections; a paper's
// brightness depends on what lies under it, and print on its back shows
// through. Ambient light is occluded near tall things and where paper meets
// the desk.
//
// The camera is a phone's: a pose with tilt up to about 40 degrees and any
// roll, a lens with a division-model distortion, depth of field from the
// rays' real depths, hand shake, vignetting, then the phone's pipeline:
// signal-dependent sensor noise, white balance, noise reduction that smears
// fine texture, local tone mapping, sharpening with halos and JPEG.
//
// `rooms::makePhoto(kind, seed, frame)` is a pure function of its arguments.
// The true corners are the printed page's corners (top-left, top-right,
// bottom-right, bottom-left as printed) in 3-D, projected through the same
// lens, outside the frame where the frame cuts the page; for an open book
// they are the spread's outer corners. `Photo::pageMask` is where the page's
// paper lies in the frame before anything in front of it covers it, and
// `Photo::recipe` names what went into the photo (no spaces).

#include "bench/PageScenes.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace rooms {

using Corners = scenes::Corners;

// The five kinds of background, in the order of scenes::backgroundName.
inline const std::array<const char*, 5> kKinds{"dark", "wood", "fabric", "light", "clutter"};

// Returned by makePhoto. The corners come from geometry and the mask from traced rays, so neither
// depends on noise, blur or JPEG in the image.
struct Photo {
    cv::Mat image;      // BGR, 8 bits
    Corners corners;    // the page as printed: TL, TR, BR, BL in image pixels
    // Holds just 0 or 255: it is set from the ray through each pixel's centre, and the extra rays
    // that render spends on outlines do not feed it.
    cv::Mat pageMask;   // 8 bits, 255 where the page lies in the frame
    // Groups are joined by slashes in the order document, desk, tilt, things lying about, lights,
    // then the phone's effects when the camera is on; parts within a group are mostly joined by
    // plus signs. makePhoto cuts it at 250 characters, so the last groups can be missing.
    std::string recipe; // what went into the photo, no spaces
};

// Switching the camera off leaves the scene as it is because develop has a random stream of its
// own, split off before anything is drawn.
struct Options {
    // Off: the scene's light is mapped to 8 bits plainly (no depth of field,
    // shake, vignetting, noise, noise reduction, tone mapping, sharpening or
    // JPEG); the scene itself is the same.
    bool camera = true;
};

namespace detail {

// ---------------------------------------------------------------- numbers

// splitmix64: small, fast and the same on every platform.
struct Rng {
    // The whole state. Copying an Rng copies its future, so functions take it by reference; a copy
    // would repeat the same draws.
    uint64_t s;
    // The multiplier is odd, so distinct seeds give distinct states, and the added constant keeps
    // seed 0 from starting at state 0.
    explicit Rng(uint64_t seed) : s(seed * 0x2545F4914F6CDD1Dull + 0x1234567ull) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's mantissa exactly, so the result lies in [0, 1) and cannot
    // reach 1. Code that scales it to an index or a range relies on that.
    double uni() { return double(next() >> 11) * 0x1.0p-53; }
    double uni(double a, double b) { return a + (b - a) * uni(); }
    // When b <= a it returns a and draws nothing, so the stream does not advance. range(3, 3) is 3
    // and leaves the next number unused.
    int range(int a, int b) { return b <= a ? a : a + int(next() % uint64_t(b - a + 1)); }  // inclusive
    bool chance(double p) { return uni() < p; }
    // Box-Muller with the second value of the pair thrown away, so each call takes two draws. The
    // floor under u keeps the logarithm finite and limits the result to about 7.4 in size.
    double normal() {
        double u = std::max(1e-12, uni()), v = uni();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * CV_PI * v);
    }
    // Picks an index in proportion to its weight; the weights need not add up to 1. With {6, 1.2,
    // 0.8} the total is 8; a draw of 0.8 gives q = 6.4, which is 0.4 after the first weight and
    // negative after the second, so the answer is 1. Callers switch on the index, so the order of
    // the weights is tied to the order of their cases.
    int weighted(std::initializer_list<double> w) {
        double total = 0;
        for (double x : w) total += x;
        double q = uni() * total;
        int k = 0;
        for (double x : w) {
            if ((q -= x) < 0) return k;
            ++k;
        }
        // Reached when rounding leaves q at zero or just above after the last weight; the last
        // index is then the right answer.
        return k - 1;
    }
    uint32_t u32() { return uint32_t(next() >> 32); }
    // The child is seeded from one draw of the parent. Code that uses the child can take more or
    // fewer numbers without shifting what the parent or its other children produce.
    Rng fork() { return Rng(next()); }
};

// Mixes the values one after another, so their order matters: kind 1 with seed 2 differs from kind
// 2 with seed 1. The frame's size is part of the seed, so asking for another size gives another
// scene and not the same one at another resolution.
inline uint64_t seedOf(int kind, int seed, cv::Size frame) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t v : {int64_t(kind), int64_t(seed), int64_t(frame.width), int64_t(frame.height), int64_t(0x52f0)}) {
        h ^= uint64_t(v);
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    }
    return h;
}

inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// A ramp from 0 at a to 1 at b with level ends. It divides by b - a, so the two must differ;
// halfway between them it gives 0.5.
inline double smooth(double a, double b, double x) {
    double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
inline double fract(double x) { return x - std::floor(x); }

// Serves as point, direction and colour. As a colour, x is blue, y green and z red, which is why
// luma weighs z with the factor for red.
struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    constexpr V3(double a, double b, double c) : x(a), y(b), z(c) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double k) const { return {x * k, y * k, z * k}; }
    V3 operator-() const { return {-x, -y, -z}; }
    V3& operator+=(const V3& o) { x += o.x, y += o.y, z += o.z; return *this; }
    V3& operator*=(double k) { x *= k, y *= k, z *= k; return *this; }
    V3 mul(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    double dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double norm() const { return std::sqrt(dot(*this)); }
    // A zero vector becomes straight up instead of dividing by zero, so code that uses the result
    // as a normal or a direction gets no NaN.
    V3 unit() const { double n = norm(); return n > 0 ? *this * (1 / n) : V3(0, 0, 1); }
    double luma() const { return 0.0722 * x + 0.7152 * y + 0.2126 * z; }  // colours are stored b, g, r
};
inline V3 lerp(const V3& a, const V3& b, double t) { return a + (b - a) * t; }

// Colours: linear light, stored blue, green, red as OpenCV's images are.
inline double toLinear(double v255) {
    double v = v255 / 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// Takes red, green and blue from 0 to 255 and stores them the other way round in linear light:
// rgb(255, 0, 0) is {0, 0, 1}. Colours meant for a Canvas are cv::Scalar in blue, green, red order
// without the conversion.
inline V3 rgb(double r, double g, double b) { return {toLinear(b), toLinear(g), toLinear(r)}; }
// Filled once on first use. Initialising a local static is thread safe, which matters because
// render's parallel rows reach this table through fetch.
inline const std::array<float, 256>& linearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = float(toLinear(i));
        return t;
    }();
    return table;
}
// A colour shifted in brightness and hue a little, as two copies of one
// product never quite match.
inline V3 vary(Rng& r, V3 c, double amount) {
    double k = 1 + r.uni(-amount, amount);
    return V3(c.x * k * (1 + r.uni(-amount, amount) * 0.5), c.y * k, c.z * k * (1 + r.uni(-amount, amount) * 0.5));
}

// The colour of light of a colour temperature, normalised to luminance 1.
inline V3 kelvin(double k) {
    static const double table[][4] = {{2500, 255, 159, 70},  {3000, 255, 180, 107}, {3500, 255, 196, 137},
                                      {4000, 255, 209, 163}, {4500, 255, 219, 186}, {5000, 255, 228, 206},
                                      {5500, 255, 236, 224}, {6000, 255, 243, 239}, {6500, 255, 249, 253},
                                      {7000, 245, 243, 255}, {8000, 227, 233, 255}, {9000, 214, 225, 255}};
    const int n = int(sizeof table / sizeof table[0]);
    // Temperatures outside the table take the colour of its nearest end, so 2000 K looks like 2500
    // K.
    k = std::clamp(k, table[0][0], table[n - 1][0]);
    // The search stops at the last but one row, so row i + 1 exists. For 3250 K it stops at the
    // 3000 K row and t is 250 / 500 = 0.5.
    int i = 0;
    while (i < n - 2 && table[i + 1][0] < k) ++i;
    double t = (k - table[i][0]) / (table[i + 1][0] - table[i][0]);
    V3 a = rgb(table[i][1], table[i][2], table[i][3]), b = rgb(table[i + 1][1], table[i + 1][2], table[i + 1][3]);
    V3 c = lerp(a, b, t);
    return c * (1 / c.luma());
}

// ---------------------------------------------------------------- noise

inline uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(x) * 0x8da6b343u) ^ (uint32_t(y) * 0xd8163841u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}
// Uses the upper 24 bits, giving a value in [0, 1) that stays fixed for a cell, such as a tile's
// tone or a board's offset.
inline double hashUnit(int x, int y, uint32_t seed) { return (hash2(x, y, seed) >> 8) * (1.0 / 16777216.0); }

// Gradient noise in about [-1, 1] with features one unit wide.
inline double gnoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const double dx = x - fx, dy = y - fy;
    // Sixteen gradient directions, picked by the lattice point's hash.
    static const std::array<std::array<double, 2>, 16> dirs = [] {
        std::array<std::array<double, 2>, 16> d{};
        for (int k = 0; k < 16; ++k) d[size_t(k)] = {std::cos(k * CV_PI / 8 + 0.2), std::sin(k * CV_PI / 8 + 0.2)};
        return d;
    }();
    auto grad = [&](int i, int j, double px, double py) {
        // The top four bits of the hash give an index from 0 to 15, exactly the size of the table.
        const auto& g = dirs[hash2(ix + i, iy + j, seed) >> 28];
        return g[0] * px + g[1] * py;
    };
    // This fade has zero first and second derivatives at 0 and 1, so neighbouring cells join
    // without a crease. That shows wherever slopes are taken from the noise, as for cloth folds.
    const double u = dx * dx * dx * (dx * (dx * 6 - 15) + 10), v = dy * dy * dy * (dy * (dy * 6 - 15) + 10);
    const double n00 = grad(0, 0, dx, dy), n10 = grad(1, 0, dx - 1, dy), n01 = grad(0, 1, dx, dy - 1),
                 n11 = grad(1, 1, dx - 1, dy - 1);
    // With unit gradients the blend reaches about 0.71 at most, and 1.4 brings that to roughly 1.
    return 1.4 * ((n00 + (n10 - n00) * u) + ((n01 + (n11 - n01) * u) - (n00 + (n10 - n00) * u)) * v);
}

// Octaves of gradient noise, each halving the feature size; octaves finer
// than the ray's footprint (in the same units) fade out as a lens would
// average them, so the variance falls where detail is too fine to see.
inline double fbm(double x, double y, uint32_t seed, int octaves, double footprint, double gain = 0.5) {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int k = 0; k < octaves; ++k) {
        norm += amp;
        const double w = clamp01(1 / (f * footprint) - 1);
        if (w <= 0) break;
        // Each octave is shifted and seeded differently. Without that all of them would be zero
        // together at the origin, since gradient noise vanishes on its lattice.
        sum += amp * w * gnoise(x * f + k * 17.3, y * f - k * 9.1, seed + uint32_t(k) * 101u);
        amp *= gain, f *= 2.03;
    }
    return sum / norm;
}

// Cellular noise: distance to the nearest and second-nearest of one random
// point per unit cell.
inline void cells(double x, double y, uint32_t seed, double& f1, double& f2, uint32_t& id) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    // Larger than any distance the search can meet, so the first point tested replaces f1.
    f1 = f2 = 9;
    id = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            // One hash supplies both coordinates of the cell's point: the low 16 bits place it in
            // x and the high 16 bits in y.
            const uint32_t h = hash2(ix + i, iy + j, seed);
            const double px = ix + i + (h & 0xffff) / 65536.0, py = iy + j + (h >> 16) / 65536.0;
            const double d = std::hypot(px - x, py - y);
            // The old nearest moves to second place before it is overwritten; swapping the two
            // assignments would lose it.
            if (d < f1) f2 = f1, f1 = d, id = h;
            else if (d < f2) f2 = d;
        }
}

// ---------------------------------------------------------------- print

inline const std::vector<std::string>& words() {
    static const std::vector<std::string> w = {
        "the", "of", "and", "to", "in", "for", "on", "with", "by", "at", "from", "as", "is", "are", "be", "this",
        "that", "will", "your", "our", "we", "you", "it", "not", "all", "any", "may", "shall", "please", "thank",
        "account", "payment", "amount", "date", "due", "invoice", "order", "number", "total", "balance", "service",
        "period", "contract", "agreement", "party", "terms", "conditions", "notice", "letter", "office", "department",
        "meeting", "report", "results", "annual", "quarter", "review", "project", "team", "customer", "client",
        "address", "street", "road", "city", "phone", "email", "reference", "subject", "dear", "sincerely", "regards",
        "information", "required", "following", "attached", "enclosed", "received", "request", "confirm", "provide",
        "available", "include", "section", "page", "year", "month", "week", "day", "time", "before", "after", "within",
        "between", "under", "above", "each", "every", "other", "new", "first", "last", "next", "current", "previous",
        "policy", "insurance", "tax", "income", "statement", "bank", "card", "transfer", "charge", "fee", "rate",
        "school", "student", "course", "class", "lesson", "exercise", "answer", "question", "study", "chapter",
        "history", "water", "house", "family", "people", "world", "children", "market", "company", "product", "price",
        "quality", "delivery", "shipping", "return", "receipt", "store", "item", "quantity", "discount", "member",
        "health", "patient", "doctor", "medical", "appointment", "signature", "approved", "valid", "until", "issued"};
    return w;
}

// Takes one draw per word, uniform over the list, so longer lists or new words change every page
// that follows from a given seed.
inline std::string pickWord(Rng& r) {
    const auto& w = words();
    return w[size_t(r.range(0, int(w.size()) - 1))];
}
// Changes only the letters a to z, whatever the locale, and lets an empty string through.
inline std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
    return s;
}
inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}
inline std::string digits(Rng& r, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + r.range(0, 9));
    return s;
}
inline std::string money(Rng& r, double lo, double hi) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", r.uni(lo, hi));
    return b;
}
// Days stop at 28, so every month gives a date that exists.
inline std::string dateText(Rng& r) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%02d.20%02d", r.range(1, 28), r.range(1, 12), r.range(15, 26));
    return b;
}

// The printed face of a document: 8-bit BGR, white where the stock is bare,
// drawn in millimetres at `ppm` texels per millimetre. Ink multiplies the
// stock's colour when the page is lit.
struct Canvas {
    cv::Mat img;
    double ppm;
    // Sizes are rounded up to whole texels and are at least 8 by 8, which keeps the bilinear
    // samplers inside the image. A page of 57.3 mm at 8 texels per mm is 458.4 texels and becomes
    // 459.
    Canvas(double wMM, double hMM, double ppm_)
        : img(cv::Size(std::max(8, int(std::ceil(wMM * ppm_))), std::max(8, int(std::ceil(hMM * ppm_)))), CV_8UC3,
              cv::Scalar::all(255)),
          ppm(ppm_) {}
    // The width after rounding to texels, so it can exceed the width asked for by less than one
    // texel unless the 8 texel minimum applied.
    double W() const { return img.cols / ppm; }
    double H() const { return img.rows / ppm; }
    // Points carry four fractional bits for OpenCV's sub-pixel drawing.
    cv::Point p(double x, double y) const { return {int(std::lround(x * ppm * 16)), int(std::lround(y * ppm * 16))}; }
    // Never thinner than one texel, so fine rules survive at low resolutions: 0.15 mm at 3 texels
    // per mm would otherwise round to 0.
    int px(double mm) const { return std::max(1, int(std::lround(mm * ppm))); }
    // A line width of 0 means filled. The final 4 tells OpenCV that the coordinates carry the four
    // fractional bits that p adds; the two must change together.
    void box(double x, double y, double w, double h, cv::Scalar c, double lineMM = 0) {
        cv::rectangle(img, p(x, y), p(x + w, y + h), c, lineMM > 0 ? px(lineMM) : cv::FILLED, cv::LINE_AA, 4);
    }
    void line(double x0, double y0, double x1, double y1, cv::Scalar c, double wMM) {
        cv::line(img, p(x0, y0), p(x1, y1), c, px(wMM), cv::LINE_AA, 4);
    }
    void disc(double x, double y, double r, cv::Scalar c, double lineMM = 0) {
        // The radius carries the same four fractional bits as the centre, hence the factor 16.
        cv::circle(img, p(x, y), int(std::lround(r * ppm * 16)), c, lineMM > 0 ? px(lineMM) : cv::FILLED, cv::LINE_AA, 4);
    }
    // Unfilled paths are left open, which is what pen strokes need; a closed outline must repeat
    // its first point.
    void poly(const std::vector<cv::Point2d>& mm, cv::Scalar c, bool filled, double lineMM = 0.3) {
        std::vector<cv::Point> q;
        for (auto& m : mm) q.push_back(p(m.x, m.y));
        if (filled) cv::fillPoly(img, std::vector<std::vector<cv::Point>>{q}, c, cv::LINE_AA, 4);
        else cv::polylines(img, std::vector<std::vector<cv::Point>>{q}, false, c, px(lineMM), cv::LINE_AA, 4);
    }
    // OpenCV's font scale is not a height, so the height of a capital H at scale 1 is measured
    // once per face and used to turn millimetres into a scale. The mask keeps just the eight face
    // numbers and drops the italic flag.
    static double capAtScaleOne(int face) {
        static const std::array<double, 8> caps = [] {
            std::array<double, 8> c{};
            for (int f = 0; f < 8; ++f) {
                int base = 0;
                c[size_t(f)] = cv::getTextSize("H", f, 1.0, 1, &base).height;
            }
            return c;
        }();
        return caps[size_t(face & 7)];
    }
    // Text with its baseline at y; returns its width in millimetres.
    double text(const std::string& s, double x, double y, double capMM, cv::Scalar c, int face = cv::FONT_HERSHEY_SIMPLEX,
                double weight = 1) {
        const double scale = capMM * ppm / capAtScaleOne(face);
        const int thick = std::max(1, int(std::lround(weight * capMM * ppm * 0.11)));
        int base = 0;
        const cv::Size sz = cv::getTextSize(s, face, scale, thick, &base);
        cv::putText(img, s, cv::Point(int(std::lround(x * ppm)), int(std::lround(y * ppm))), face, scale, c, thick, cv::LINE_AA);
        return sz.width / ppm;
    }
    // Must work out scale and thickness exactly as text does, since callers centre and right-align
    // with it before drawing.
    double width(const std::string& s, double capMM, int face = cv::FONT_HERSHEY_SIMPLEX, double weight = 1) const {
        const double scale = capMM * ppm / capAtScaleOne(face);
        const int thick = std::max(1, int(std::lround(weight * capMM * ppm * 0.11)));
        int base = 0;
        return cv::getTextSize(s, face, scale, thick, &base).width / ppm;
    }
};

// One set of settings passed through a page's text. Callers copy it and change the copy for small
// print or headings, leaving the body text as it was.
struct Type {
    double cap = 2.2;      // cap height, mm
    double leading = 5.0;  // baseline to baseline, mm
    int face = cv::FONT_HERSHEY_SIMPLEX;
    double weight = 1;
    cv::Scalar ink{35, 35, 35};
};

// Lines of running text from baseline y down to `bottom`; returns the next
// free baseline. Ragged right, the paragraph's last line shorter.
inline double paragraph(Canvas& c, Rng& r, double x, double y, double w, double bottom, const Type& t, int lines) {
    const double space = t.cap * 0.55;
    for (int l = 0; l < lines && y < bottom; ++l) {
        // The last line stops at 25 to 85 % of the width and the others at 90 to 100 %, which
        // gives the ragged edge.
        const double limit = l == lines - 1 ? w * r.uni(0.25, 0.85) : w * r.uni(0.9, 1.0);
        std::string line;
        double used = 0;
        bool first = l == 0;
        while (true) {
            std::string word = first ? capitalised(pickWord(r)) : pickWord(r);
            if (r.chance(0.06)) word += ",";
            first = false;
            const double ww = c.width(word, t.cap, t.face, t.weight);
            // The first word is accepted even if it is wider than the column, because otherwise a
            // narrow column would loop with no word ever fitting. The check after the addition
            // then ends that line.
            if (used + ww > limit && !line.empty()) break;
            line += (line.empty() ? "" : " ") + word;
            used += ww + space;
            if (used > limit) break;
        }
        c.text(line + (l == lines - 1 ? "." : ""), x, y, t.cap, t.ink, t.face, t.weight);
        y += t.leading;
    }
    return y;
}

// Handwriting: each word is a pen path of loops that rise to the x-height,
// now and then to an ascender or down to a descender, slanted, on a baseline
// that drifts.
inline double handwriting(Canvas& c, Rng& r, double x, double y, double w, double xh, cv::Scalar ink, double penMM,
                          int maxWords) {
    const double slant = r.uni(0.1, 0.45), drift = r.uni(-0.03, 0.03);
    double cx = x;
    for (int k = 0; k < maxWords; ++k) {
        const int letters = r.range(2, 8);
        const double adv = xh * r.uni(0.65, 0.95);
        if (cx + letters * adv > x + w) break;
        std::vector<cv::Point2d> path;
        double phase = r.uni(0, 6.28);
        for (int l = 0; l < letters; ++l) {
            // One shape per letter: about three in four stay small, the rest rise or dip.
            const int shape = r.weighted({6, 1.2, 0.8});  // small, ascender, descender
            for (int i = 0; i <= 8; ++i) {
                const double t = (l + i / 8.0);
                const double s = std::sin(phase + i / 8.0 * 2 * CV_PI);
                // The pen height is 0 at both ends of a letter and reaches the x-height in the
                // middle (i = 4). Letters therefore meet on the baseline and a word reads as one
                // joined stroke.
                double hgt = xh * (0.5 - 0.5 * std::cos(i / 8.0 * 2 * CV_PI));
                // Between points 2 and 5 an ascender follows its own arch, from the x-height up to
                // about 2.1 times it and back.
                if (shape == 1 && i >= 2 && i <= 5) hgt = xh * (1 + 1.3 * std::sin((i - 2) / 3.0 * CV_PI));
                // A descender goes below the baseline between points 3 and 6, by up to about 0.95
                // of the x-height.
                if (shape == 2 && i >= 3 && i <= 6) hgt = -xh * 1.1 * std::sin((i - 3) / 3.0 * CV_PI);
                const double px = cx + t * adv + 0.25 * xh * s;
                const double base = y + (px - x) * drift;
                // Height shifts the point to the right as well as up, which slants tall strokes
                // more than low ones.
                path.emplace_back(px + hgt * slant, base - hgt);
            }
            phase += r.uni(-0.6, 0.6);
        }
        c.poly(path, ink, false, penMM * r.uni(0.8, 1.2));
        if (r.chance(0.15)) c.disc(path.back().x + xh * 0.3, path.back().y, penMM * 0.7, ink);  // a dot or a full stop
        cx += letters * adv + xh * r.uni(0.9, 1.6);
    }
    return cx;
}

// Two sine waves of different pace trace 90 points. The curve stays between 5 and 95 % of h above
// y, so y acts as the line signed on.
inline void signature(Canvas& c, Rng& r, double x, double y, double w, cv::Scalar ink) {
    std::vector<cv::Point2d> path;
    const double h = w * r.uni(0.18, 0.3);
    const int n = 90;
    double a = r.uni(0, 6), f1 = r.uni(3, 7), f2 = r.uni(8, 15);
    for (int i = 0; i < n; ++i) {
        double t = i / double(n - 1);
        path.emplace_back(x + w * t + h * 0.35 * std::sin(a + t * f2), y - h * (0.5 + 0.45 * std::sin(a * 2 + t * f1) * std::cos(t * f2 * 0.5)));
    }
    c.poly(path, ink, false, 0.35);
    if (r.chance(0.6)) c.line(x - w * 0.05, y + h * 0.15, x + w * 1.05, y + h * 0.05, ink, 0.3);
}

// A photograph printed on the page: a sky, ridges of land one behind the
// other, each hazier with distance, textured fields, a few trees and
// buildings on them.
inline void picture(Canvas& c, Rng& r, double x, double y, double w, double h) {
    const cv::Rect roi = cv::Rect(int(x * c.ppm), int(y * c.ppm), int(w * c.ppm), int(h * c.ppm)) &
                         cv::Rect(0, 0, c.img.cols, c.img.rows);
    if (roi.area() <= 0) return;
    cv::Mat sub = c.img(roi);
    const cv::Vec3d skyTop(r.uni(150, 235), r.uni(90, 190), r.uni(30, 130)), skyLow(r.uni(190, 250), r.uni(180, 240), r.uni(150, 235));
    const int layers = r.range(2, 4);
    std::vector<cv::Vec3d> ground;
    std::vector<double> level, amp, freq;
    for (int k = 0; k < layers; ++k) {
        // Runs from 1 / layers for the farthest land to 1 for the nearest, and drives colour
        // strength here and haze below.
        const double near = double(k + 1) / layers;
        ground.emplace_back(r.uni(20, 110) * (0.6 + 0.6 * near), r.uni(60, 160), r.uni(30, 150) * (0.5 + 0.5 * near));
        level.push_back(r.uni(0.3, 0.55) + 0.35 * k / layers);
        amp.push_back(r.uni(0.03, 0.12) / (1 + k));
        freq.push_back(r.uni(2, 6) * (1 + k));
    }
    const uint32_t seed = r.u32();
    for (int j = 0; j < sub.rows; ++j)
        for (int i = 0; i < sub.cols; ++i) {
            const double u = double(i) / sub.cols, v = double(j) / sub.rows;
            cv::Vec3d col = skyTop + (skyLow - skyTop) * v;
            col += cv::Vec3d::all(18 * std::max(0.0, fbm(u * 4, v * 8, seed + 40, 4, 0.002)));  // clouds
            // Ridges are painted from far to near, each replacing what was there below its own
            // skyline. Reversing the loop would put the distant hills in front.
            for (int k = 0; k < layers; ++k) {
                const double ridge = level[size_t(k)] + amp[size_t(k)] * fbm(u * freq[size_t(k)], 0.3 * k, seed + uint32_t(k), 4, 0.001);
                if (v < ridge) continue;
                // With three layers the haze is 0.37, 0.18 and 0, so the nearest land keeps its
                // full colour.
                const double haze = 0.55 * (1 - double(k + 1) / layers);
                const double tex = 1 + 0.25 * fbm(u * 40 * (k + 1), v * 25 * (k + 1), seed + 10 + uint32_t(k), 3, 0.002);
                col = (ground[size_t(k)] * tex) * (1 - haze) + skyLow * haze;
            }
            sub.at<cv::Vec3b>(j, i) = cv::Vec3b(cv::saturate_cast<uchar>(col[0]), cv::saturate_cast<uchar>(col[1]), cv::saturate_cast<uchar>(col[2]));
        }
    for (int k = r.range(3, 14); k > 0; --k) {  // trees and houses on the nearest land
        // Taken from the nearest ridge's level plus a margin, so trees and houses tend to stand on
        // land and not in the sky.
        const double ex = x + w * r.uni(0.02, 0.98), ey = y + h * r.uni(level.back() + 0.05, 0.98), size = std::min(w, h) * r.uni(0.02, 0.09);
        if (r.chance(0.7)) {
            const cv::Scalar leaf(r.uni(10, 50), r.uni(40, 110), r.uni(10, 60));
            c.box(ex - size * 0.08, ey - size * 0.4, size * 0.16, size * 0.8, cv::Scalar(30, 45, 60));
            cv::ellipse(c.img, c.p(ex, ey - size), cv::Size(int(size * 0.6 * c.ppm * 16), int(size * 0.9 * c.ppm * 16)), 0, 0, 360, leaf, cv::FILLED, cv::LINE_AA, 4);
        } else {
            const cv::Scalar wall(r.uni(120, 230), r.uni(120, 230), r.uni(120, 230)), roof(r.uni(20, 80), r.uni(30, 80), r.uni(60, 160));
            c.box(ex - size, ey - size, size * 2, size, wall);
            c.poly({{ex - size * 1.15, ey - size}, {ex, ey - size * 1.7}, {ex + size * 1.15, ey - size}}, roof, true);
        }
    }
}

// Painting order makes the figure: shoulders as the upper half of an ellipse, then hair, then a
// narrower face over the hair, which leaves hair showing as a rim. Ellipse sizes carry four
// fractional bits like the points.
inline void portrait(Canvas& c, Rng& r, double x, double y, double w, double h) {
    c.box(x, y, w, h, cv::Scalar(r.uni(170, 235), r.uni(170, 230), r.uni(160, 225)));
    const cv::Scalar skin = cv::Scalar(r.uni(60, 170), r.uni(90, 190), r.uni(140, 230)), hair(r.uni(10, 60), r.uni(15, 70), r.uni(20, 90));
    cv::ellipse(c.img, c.p(x + w / 2, y + h * 1.02), cv::Size(int(w * 0.55 * c.ppm * 16), int(h * 0.32 * c.ppm * 16)), 0, 180, 360,
                cv::Scalar(r.uni(20, 120), r.uni(20, 120), r.uni(20, 120)), cv::FILLED, cv::LINE_AA, 4);
    cv::ellipse(c.img, c.p(x + w / 2, y + h * 0.36), cv::Size(int(w * 0.3 * c.ppm * 16), int(h * 0.2 * c.ppm * 16)), 0, 0, 360, hair, cv::FILLED, cv::LINE_AA, 4);
    cv::ellipse(c.img, c.p(x + w / 2, y + h * 0.45), cv::Size(int(w * 0.24 * c.ppm * 16), int(h * 0.25 * c.ppm * 16)), 0, 0, 360, skin, cv::FILLED, cv::LINE_AA, 4);
}

// Bars and gaps have random widths and encode nothing. The last bar can pass x + w by less than
// its own width.
inline void barcode(Canvas& c, Rng& r, double x, double y, double w, double h, cv::Scalar ink) {
    double cx = x;
    while (cx < x + w) {
        const double bw = r.uni(0.25, 0.9) * w / 60;
        if (r.chance(0.55)) c.box(cx, y, bw, h, ink);
        cx += bw;
    }
}

// The modules are random, so the symbol cannot be read; only its look matters.
inline void qrCode(Canvas& c, Rng& r, double x, double y, double side, cv::Scalar ink) {
    const int n = 25;
    const double m = side / n;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (r.chance(0.5)) c.box(x + i * m, y + j * m, m, m, ink);
    // The three finder marks go on last, over the random modules. A white square clears 7 by 7
    // modules, the outline is drawn half a module in so that its one-module line fills the outer
    // ring, and a 3 by 3 block sits in the middle.
    for (auto [fx, fy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        c.box(x + fx * m, y + fy * m, 7 * m, 7 * m, cv::Scalar::all(255));
        c.box(x + fx * m + 0.5 * m, y + fy * m + 0.5 * m, 6 * m, 6 * m, ink, m);
        c.box(x + (fx + 2) * m, y + (fy + 2) * m, 3 * m, 3 * m, ink);
    }
}

inline cv::Scalar brandColour(Rng& r) {
    static const cv::Scalar palette[] = {{160, 70, 20},  {40, 40, 190}, {60, 140, 30},  {20, 120, 220}, {120, 40, 110},
                                         {150, 120, 0},  {30, 30, 30},  {180, 110, 60}, {50, 90, 170},  {90, 60, 20}};
    // The upper index must match the ten entries of the palette.
    return palette[r.range(0, 9)];
}

inline void logo(Canvas& c, Rng& r, double x, double y, double size, cv::Scalar colour) {
    switch (r.range(0, 3)) {
        case 0: c.disc(x + size / 2, y + size / 2, size / 2, colour); break;
        case 1: c.poly({{x, y + size}, {x + size / 2, y}, {x + size, y + size}}, colour, true); break;
        case 2: c.box(x, y, size, size, colour); c.box(x + size * 0.25, y + size * 0.25, size * 0.5, size * 0.5, cv::Scalar::all(255)); break;
        default: c.disc(x + size / 2, y + size / 2, size / 2, colour, size * 0.15); c.disc(x + size / 2, y + size / 2, size / 5, colour); break;
    }
}

// A rubber stamp: rings and capitals in one colour, pressed unevenly and at
// an angle, multiplied into the print rather than covering it.
inline void stamp(Canvas& c, Rng& r, double x, double y, double radius) {
    // Half a side is at least 1.2 radii. The rectangular stamp's corners lie about 1.10 radii from
    // the middle, so they stay inside at any turn.
    const int side = int(radius * 2.4 * c.ppm) + 4;
    Canvas s(side / c.ppm, side / c.ppm, c.ppm);
    const double m = side / c.ppm / 2;
    const cv::Scalar ink = r.chance(0.6) ? cv::Scalar(70, 50, 200) : cv::Scalar(170, 70, 40);
    const bool round = r.chance(0.65);
    if (round) {
        s.disc(m, m, radius, ink, 0.6);
        s.disc(m, m, radius * 0.72, ink, 0.35);
    } else {
        s.box(m - radius, m - radius * 0.45, radius * 2, radius * 0.9, ink, 0.6);
    }
    const std::string word = upper(pickWord(r));
    const double cap = radius * 0.28;
    s.text(word, m - s.width(word, cap, cv::FONT_HERSHEY_DUPLEX) / 2, m + cap / 2, cap, ink, cv::FONT_HERSHEY_DUPLEX, 1.3);
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(side / 2.f, side / 2.f), r.uni(-35, 35), 1), turned;
    // The corners uncovered by the turn are filled with white, which the multiplication below
    // treats as no ink.
    cv::warpAffine(s.img, turned, rot, s.img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    const uint32_t seed = r.u32();
    const int ox = int((x - m) * c.ppm), oy = int((y - m) * c.ppm);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const int X = ox + i, Y = oy + j;
            // Stamps may hang over the page's edge; texels outside are skipped because at does no
            // bounds check in release builds.
            if (X < 0 || Y < 0 || X >= c.img.cols || Y >= c.img.rows) continue;
            const double pressure = clamp01(0.75 + 0.6 * gnoise(i * 0.08, j * 0.08, seed));
            cv::Vec3b& d = c.img.at<cv::Vec3b>(Y, X);
            const cv::Vec3b sv = turned.at<cv::Vec3b>(j, i);
            // With page 200, stamp 100 and pressure 0.5 the factor is (255 - 155 * 0.5) / 255 =
            // 0.70 and the page becomes 139. Pressure 0 leaves the page alone.
            for (int k = 0; k < 3; ++k) d[k] = uchar(d[k] * (255 - (255 - sv[k]) * pressure) / 255);
        }
}

// Row 0 is the header and is counted in rows, so the table is exactly rows * rowH high; callers
// test for room with that product.
inline void table(Canvas& c, Rng& r, double x, double y, double w, int rows, int cols, double rowH, const Type& t,
                  cv::Scalar header, bool ruledColumns) {
    std::vector<double> colX{x};
    double left = w;
    for (int k = 0; k < cols; ++k) {
        // The first column takes 35 to 50 % and the rest share what is left equally. With a width
        // of 160, four columns and a first of 64, the others come out as 96 / 3, 64 / 2 and 32 /
        // 1, each 32.
        const double cw = k == 0 ? w * r.uni(0.35, 0.5) : left / (cols - k);
        colX.push_back(colX.back() + cw);
        left -= cw;
    }
    c.box(x, y, w, rowH, header);
    for (int j = 0; j <= rows; ++j) c.line(x, y + j * rowH, x + w, y + j * rowH, t.ink, j == 0 || j == 1 || j == rows ? 0.3 : 0.12);
    if (ruledColumns)
        for (double cx : colX) c.line(cx, y, cx, y + rows * rowH, t.ink, 0.15);
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k) {
            std::string cell = j == 0 ? capitalised(pickWord(r)) : k == 0 ? capitalised(pickWord(r)) + " " + pickWord(r)
                                                                       : k == cols - 1 ? money(r, 1, 900) : digits(r, r.range(1, 3));
            // The cell's text has already been made at this point, so a blank cell uses up its
            // random words too. Header cells are left out of the test and are always filled.
            if (j > 0 && r.chance(0.08)) continue;
            c.text(cell, colX[size_t(k)] + 1.2, y + (j + 0.72) * rowH, t.cap, t.ink, j == 0 ? cv::FONT_HERSHEY_DUPLEX : t.face, t.weight);
        }
}

inline void barChart(Canvas& c, Rng& r, double x, double y, double w, double h, const Type& t, cv::Scalar colour) {
    c.line(x, y + h, x + w, y + h, t.ink, 0.25);
    c.line(x, y, x, y + h, t.ink, 0.25);
    const int bars = r.range(4, 10);
    const cv::Scalar second = brandColour(r);
    for (int k = 0; k < bars; ++k) {
        const double bh = h * r.uni(0.15, 0.95), bw = w / bars * 0.6;
        // Every third bar takes the second colour. Bars fill 60 % of their slot and start a fifth
        // of the way in, so they sit centred.
        c.box(x + (k + 0.2) * w / bars, y + h - bh, bw, bh, k % 3 == 2 ? second : colour);
    }
}

// ---------------------------------------------------------------- documents

// A document's stock and print, as the ray tracer samples it.
struct Paper {
    std::vector<cv::Mat> print;  // BGR pyramid, level 0 at ppm texels per mm
    double ppm = 6;
    V3 stock;                    // linear reflectance of bare paper
    V3 back;                     // reflectance of the back side (a folded flap shows it)
    cv::Mat through;             // 8-bit print on the back, mirrored, at throughPpm; may be empty
    double throughPpm = 2, throughAmount = 0;
    double formation = 0.02;     // cloudiness of the fibres
    double gloss = 0.0;          // specular weight
    double rough = 0.25;         // width of the sources' reflections, radians
    double translucency = 0.12;  // share of light reaching what lies beneath and back
    uint32_t seed = 0;
};

// Makes the smaller copies that keep distant print from shimmering: up to four levels, each half
// the last, stopping once one is 64 texels wide or less. Level 0 shares its pixels with the
// canvas, so all drawing must be done before this call; later strokes would reach level 0 but not
// the others.
inline void finish(Paper& p, Canvas& c) {
    p.ppm = c.ppm;
    p.print.clear();
    p.print.push_back(c.img);
    while (p.print.back().cols > 64 && p.print.size() < 4) {
        cv::Mat down;
        cv::pyrDown(p.print.back(), down);
        p.print.push_back(down);
    }
}

// Print faint enough to be the back of the page seen through it.
inline void showThrough(Paper& p, Rng& r, double W, double H, double amount) {
    Canvas back(W, H, 2.0);
    Type t;
    t.cap = 2.4, t.leading = 5.5, t.weight = 1.4;
    double y = r.uni(15, 30);
    while (y < H - 20) y = paragraph(back, r, 20, y, W - 40, H - 20, t, r.range(3, 9)) + t.leading;
    cv::flip(back.img, back.img, 1);
    cv::cvtColor(back.img, p.through, cv::COLOR_BGR2GRAY);
    p.throughPpm = 2.0;
    p.throughAmount = amount;
}

// What the paper is made of, apart from its print. makeDocument copies these values into the Paper
// after the page has been drawn.
struct Stock {
    const char* name;
    V3 colour;
    double formation, translucency;
};
// The weights add up to 100, so they read as percentages; index 0 has no case of its own and takes
// the white default. Recycled and grey have a translucency of 0.1, which is just too low for
// makeDocument to give them show-through.
inline Stock officeStock(Rng& r) {
    switch (r.weighted({60, 14, 8, 6, 5, 4, 3})) {
        case 1: return {"ivory", vary(r, rgb(246, 242, 228), 0.02), 0.02, 0.12};
        case 2: return {"recycled", vary(r, rgb(226, 222, 210), 0.03), 0.05, 0.1};
        case 3: return {"legal", vary(r, rgb(250, 240, 170), 0.03), 0.02, 0.12};
        case 4: return {"blue", vary(r, rgb(210, 228, 245), 0.03), 0.02, 0.12};
        case 5: return {"pink", vary(r, rgb(250, 215, 220), 0.03), 0.02, 0.12};
        case 6: return {"grey", vary(r, rgb(205, 205, 200), 0.03), 0.03, 0.1};
        default: return {"white", vary(r, rgb(244, 245, 247), 0.015), 0.015, 0.13};
    }
}

// The order is shared with the name table in docName and the weights in pickDoc. A new kind has to
// be added at the same place in all three.
enum class Doc { Letter, Invoice, Report, Form, Receipt, IdCard, BusinessCard, Book, Notebook, Magazine, Worksheet, Photo, Certificate };

inline const char* docName(Doc d) {
    static const char* names[] = {"letter", "invoice", "report", "form", "receipt", "idcard", "bizcard",
                                  "book", "notebook", "magazine", "worksheet", "photo", "certificate"};
    return names[int(d)];
}

// Which document a user scans, in about the proportions they do.
inline Doc pickDoc(Rng& r) {
    // Thirteen weights, one per Doc value in the order of the enum; the index is cast straight to
    // Doc. They add up to 96, so they are close to percentages without being exact.
    return Doc(r.weighted({15, 12, 9, 8, 11, 5, 4, 7, 9, 5, 6, 3, 2}));
}

struct SheetSize {
    double W, H;
    const char* name;
};
inline SheetSize officeSize(Rng& r) {
    switch (r.weighted({60, 30, 10})) {
        case 1: return {215.9, 279.4, "usletter"};
        case 2: return {148, 210, "a5"};
        default: return {210, 297, "a4"};
    }
}

// Limits the longer side to 2000 texels. A4 gives 2000 / 297 = 6.7, so the wanted 6 stands; a
// receipt 320 mm long that asks for 8 gets 6.25.
inline double ppmFor(double W, double H, double want = 6.0) { return std::min(want, 2000.0 / std::max(W, H)); }

// Office print: a letterhead, an address, paragraphs, a signature; or the
// boxes and tables of an invoice or form; or a report's columns and charts.
inline void officePrint(Canvas& c, Rng& r, Doc kind, std::string& recipe) {
    const double W = c.W(), H = c.H();
    const double margin = r.uni(14, 25);
    Type body;
    body.cap = r.uni(1.9, 2.5);
    body.leading = body.cap * r.uni(2.0, 2.4);
    body.face = r.chance(0.3) ? cv::FONT_HERSHEY_COMPLEX : r.chance(0.3) ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_SIMPLEX;
    body.weight = r.uni(0.8, 1.2);
    const cv::Scalar brand = brandColour(r);
    double y = margin;
    // Letterhead: a coloured band or a logo with the sender's name, in colour.
    if (kind != Doc::Report || r.chance(0.4)) {
        if (r.chance(0.3)) {
            // The band is drawn first because the logo and name go over it or below it; y then
            // restarts lower to clear it.
            c.box(0, 0, W, r.uni(8, 22), brand);
            y = r.uni(28, 40);
            recipe += "+band";
        }
        const double lx = r.chance(0.7) ? margin : W - margin - 18;
        logo(c, r, lx, y - 4, r.uni(10, 16), brand);
        const std::string name = upper(pickWord(r)) + " " + upper(pickWord(r));
        c.text(name, lx + 20 > W - margin - 40 ? margin : lx + 20, y + 6, r.uni(3, 5), brand, cv::FONT_HERSHEY_DUPLEX, 1.4);
        Type small = body;
        small.cap = 1.6;
        small.leading = 3.6;
        small.ink = brand;
        paragraph(c, r, W - margin - 55, y, 55, y + 20, small, 3);
        y += r.uni(22, 32);
    }
    if (kind == Doc::Letter) {
        paragraph(c, r, margin, y, 70, y + 30, body, 4);
        c.text(dateText(r), W - margin - 25, y + 30, body.cap, body.ink, body.face);
        y += 42;
        c.text(capitalised(pickWord(r)) + " " + pickWord(r) + " " + digits(r, 6), margin, y, body.cap, body.ink, body.face, 1.8);
        y += body.leading * 2;
        c.text("Dear " + capitalised(pickWord(r)) + ",", margin, y, body.cap, body.ink, body.face);
        y += body.leading * 1.6;
        // Keeps 45 mm above the bottom margin free for the closing words, the signature and the
        // typed name, which are placed relative to the y where the text ended.
        const double bottom = H - margin - 45;
        while (y < bottom) y = paragraph(c, r, margin, y, W - 2 * margin, bottom, body, r.range(3, 8)) + body.leading * 0.6;
        c.text("Sincerely,", margin, y, body.cap, body.ink, body.face);
        if (r.chance(0.7)) signature(c, r, margin, y + 16, r.uni(35, 60), cv::Scalar(r.uni(90, 160), 40, 20)), recipe += "+signed";
        c.text(capitalised(pickWord(r)) + " " + capitalised(pickWord(r)), margin, y + 24, body.cap, body.ink, body.face);
    } else if (kind == Doc::Invoice || kind == Doc::Form) {
        Type small = body;
        small.cap = body.cap * 0.85;
        small.leading = small.cap * 2.2;
        c.text(kind == Doc::Invoice ? "INVOICE" : upper(pickWord(r)) + " FORM", margin, y + 4, r.uni(4, 6), brand, cv::FONT_HERSHEY_DUPLEX, 1.5);
        y += 14;
        // Labelled boxes, as a form has.
        const int boxRows = kind == Doc::Form ? r.range(4, 8) : r.range(1, 3);
        // Rows of boxes end at 60 % of the height even if more were drawn by lot, which leaves
        // space for the table and total.
        for (int k = 0; k < boxRows && y < H * 0.6; ++k) {
            const int n = r.range(1, 3);
            // Boxes share the width between the margins less 4 mm for each gap. On A4 with margins
            // of 20 mm, three boxes are (170 - 8) / 3 = 54 mm wide.
            const double bw = (W - 2 * margin - (n - 1) * 4) / n;
            for (int i = 0; i < n; ++i) {
                const double bx = margin + i * (bw + 4);
                c.text(capitalised(pickWord(r)) + " " + pickWord(r), bx, y, small.cap, small.ink, small.face);
                c.box(bx, y + 1.5, bw, 8, small.ink, 0.2);
                if (r.chance(0.5)) handwriting(c, r, bx + 2, y + 7.5, bw - 4, 2.2, cv::Scalar(r.uni(90, 170), 40, 25), 0.3, 6);
            }
            y += 15;
        }
        if (kind == Doc::Form && r.chance(0.7))
            for (int k = 0; k < r.range(2, 5); ++k) {
                c.box(margin, y - 3, 3.5, 3.5, small.ink, 0.2);
                if (r.chance(0.5)) c.poly({{margin + 0.5, y - 1.5}, {margin + 1.5, y}, {margin + 4, y - 4.5}}, cv::Scalar(150, 40, 20), false, 0.35);
                c.text(capitalised(pickWord(r)) + " " + pickWord(r) + " " + pickWord(r), margin + 6, y, small.cap, small.ink, small.face);
                y += small.leading * 1.3;
            }
        const int rows = r.range(4, 14);
        const double rowH = r.uni(5.5, 8);
        // The table is left out, with its total, unless it ends at least 20 mm above the bottom
        // margin.
        if (y + rows * rowH < H - margin - 20) {
            // Mixes 30 % of the brand colour with 70 % white (255 * 0.7 is about 178), so dark
            // text stays readable on the header.
            cv::Scalar tint = r.chance(0.5) ? cv::Scalar(brand[0] * 0.3 + 178, brand[1] * 0.3 + 178, brand[2] * 0.3 + 178) : cv::Scalar::all(225);
            table(c, r, margin, y, W - 2 * margin, rows, r.range(3, 5), rowH, small, tint, r.chance(0.6));
            y += rows * rowH + 6;
            recipe += "+table";
            c.text("Total " + money(r, 50, 5000), W - margin - 45, y + 4, body.cap * 1.2, body.ink, cv::FONT_HERSHEY_DUPLEX, 1.5);
            y += 12;
        }
        if (y < H - margin - 30) paragraph(c, r, margin, y + 6, W - 2 * margin, H - margin - 12, small, r.range(2, 6));
        if (r.chance(0.35)) stamp(c, r, W * r.uni(0.5, 0.8), H * r.uni(0.6, 0.85), r.uni(12, 20)), recipe += "+stamp";
        if (r.chance(0.25)) qrCode(c, r, W - margin - 22, H - margin - 26, 20, cv::Scalar::all(20));
    } else {  // report: headings, one or two columns, a chart or a photo
        c.text(capitalised(pickWord(r)) + " " + pickWord(r) + " " + pickWord(r), margin, y + 6, r.uni(4, 7), r.chance(0.5) ? brand : body.ink,
               cv::FONT_HERSHEY_DUPLEX, 1.4);
        y += 18;
        const int columns = r.chance(0.35) ? 2 : 1;
        const double gap = 6, cw = (W - 2 * margin - gap * (columns - 1)) / columns;
        if (columns == 2) recipe += "+columns";
        // Columns are filled one after the other from the same starting height, each with its own
        // running cy.
        for (int col = 0; col < columns; ++col) {
            double cy = y;
            const double x = margin + col * (cw + gap);
            while (cy < H - margin - 10) {
                // A chart or a picture is placed only when more than 50 mm remain; otherwise the
                // choice falls through to a paragraph. Each branch moves cy down, which is what
                // ends the loop.
                const int what = r.weighted({8, 1, 1, 0.7});
                if (what == 1 && cy + 50 < H - margin) {
                    barChart(c, r, x + 4, cy, cw - 8, r.uni(30, 50), body, brand);
                    cy += 60;
                } else if (what == 2 && cy + 50 < H - margin) {
                    const double ph = r.uni(30, 60);
                    picture(c, r, x, cy - body.cap, cw, ph);
                    cy += ph + body.leading;
                } else if (what == 3) {
                    c.text(capitalised(pickWord(r)) + " " + pickWord(r), x, cy + 2, body.cap * 1.3, body.ink, cv::FONT_HERSHEY_DUPLEX, 1.5);
                    cy += body.leading * 1.8;
                } else {
                    cy = paragraph(c, r, x, cy, cw, H - margin - 10, body, r.range(3, 9)) + body.leading * 0.5;
                }
            }
        }
        c.text(std::to_string(r.range(1, 40)), W / 2, H - margin * 0.6, body.cap, body.ink, body.face);
    }
}

// Prices and the total are right-aligned by measuring them first. Items fill the strip down to a
// fixed distance from its end, so longer receipts simply list more.
inline void receiptPrint(Canvas& c, Rng& r) {
    const double W = c.W(), H = c.H();
    const double m = 4;
    Type t;
    t.cap = r.uni(1.8, 2.3);
    t.leading = t.cap * 1.9;
    t.face = cv::FONT_HERSHEY_PLAIN;
    t.weight = 1.3;
    const double fade = r.uni(0, 1);
    // Squaring the fade favours dark print: a draw of 0.5 gives ink 50 and only a draw near 1
    // gives the pale 110.
    t.ink = cv::Scalar::all(30 + 80 * fade * fade);
    double y = 10;
    const std::string shop = upper(pickWord(r)) + " " + upper(pickWord(r));
    c.text(shop, (W - c.width(shop, 3.6, cv::FONT_HERSHEY_DUPLEX, 1.5)) / 2, y, 3.6, t.ink, cv::FONT_HERSHEY_DUPLEX, 1.5);
    y += 7;
    for (int k = 0; k < 3; ++k) {
        const std::string l = capitalised(pickWord(r)) + " " + digits(r, 2) + " " + capitalised(pickWord(r));
        c.text(l, (W - c.width(l, t.cap, t.face)) / 2, y, t.cap, t.ink, t.face, t.weight);
        y += t.leading;
    }
    y += t.leading * 0.5;
    c.text(dateText(r) + "  " + digits(r, 2) + ":" + digits(r, 2), m, y, t.cap, t.ink, t.face, t.weight);
    y += t.leading * 1.5;
    // The last 38 mm are kept for the total and the barcode.
    const double stop = H - 38;
    while (y < stop) {
        c.text(upper(pickWord(r)) + (r.chance(0.5) ? " " + upper(pickWord(r)) : ""), m, y, t.cap, t.ink, t.face, t.weight);
        const std::string price = money(r, 0.5, 60);
        c.text(price, W - m - c.width(price, t.cap, t.face), y, t.cap, t.ink, t.face, t.weight);
        y += t.leading;
        if (r.chance(0.12)) {
            std::string dashes(size_t((W - 2 * m) / (t.cap * 0.95)), '-');
            c.text(dashes, m, y, t.cap, t.ink, t.face, 1);
            y += t.leading;
        }
    }
    c.text("TOTAL", m, y + 3, t.cap * 1.5, t.ink, cv::FONT_HERSHEY_DUPLEX, 1.5);
    const std::string total = money(r, 5, 300);
    c.text(total, W - m - c.width(total, t.cap * 1.5, cv::FONT_HERSHEY_DUPLEX, 1.5), y + 3, t.cap * 1.5, t.ink, cv::FONT_HERSHEY_DUPLEX, 1.5);
    // The barcode starts 9 mm below y and is 10 mm high, so it is left out when fewer than 25 mm
    // remain.
    if (H - y > 25) barcode(c, r, m + 4, y + 9, W - 2 * m - 8, 10, t.ink);
}

// Draws in fixed millimetre positions that suit a card about 85 by 54 mm. The whole face is
// covered with the ground colour first, so the card's colour belongs to the print and not to the
// stock.
inline void cardPrint(Canvas& c, Rng& r, bool id, cv::Scalar& ground) {
    const double W = c.W(), H = c.H();
    const cv::Scalar brand = brandColour(r);
    if (id) {
        // Guilloche ground in pale colours, a portrait, fields, a chip.
        ground = cv::Scalar(r.uni(180, 245), r.uni(180, 245), r.uni(180, 245));
        c.box(0, 0, W, H, ground);
        const cv::Scalar wave(ground[0] * 0.85, ground[1] * 0.85, ground[2] * 0.85);
        // Fourteen fine waves, each shifted one radian from the last, in a shade 15 % darker than
        // the ground.
        for (int k = 0; k < 14; ++k) {
            std::vector<cv::Point2d> path;
            for (int i = 0; i <= 80; ++i) path.emplace_back(W * i / 80.0, H * (0.1 + k * 0.065) + 2 * std::sin(i * 0.3 + k));
            c.poly(path, wave, false, 0.15);
        }
        c.box(0, 0, W, 9, brand);
        c.text(upper(pickWord(r)) + " " + upper(pickWord(r)), 4, 6.2, 3.2, cv::Scalar::all(255), cv::FONT_HERSHEY_DUPLEX, 1.4);
        portrait(c, r, 4, 13, 24, 31);
        Type t;
        t.cap = 1.7;
        double y = 16;
        for (int k = 0; k < 5; ++k) {
            c.text(upper(pickWord(r)), 32, y, 1.1, brand, cv::FONT_HERSHEY_SIMPLEX);
            c.text(capitalised(pickWord(r)) + " " + digits(r, r.range(2, 7)), 32, y + 3.2, t.cap, t.ink, cv::FONT_HERSHEY_DUPLEX);
            y += 7.2;
        }
        if (r.chance(0.5)) {
            c.box(W - 16, H - 18, 11, 9, cv::Scalar(60, 170, 210));
            c.box(W - 16, H - 18, 11, 9, cv::Scalar(30, 110, 150), 0.2);
        }
        signature(c, r, 32, H - 3, 20, cv::Scalar(120, 40, 20));
    } else {
        ground = r.chance(0.7) ? cv::Scalar::all(r.uni(235, 255)) : r.chance(0.5) ? cv::Scalar::all(r.uni(25, 60)) : brand;
        c.box(0, 0, W, H, ground);
        // Decides between light and dark lettering by the sum of the three channels. Each colour
        // of the brand palette adds up to 360 or less, so a card in a brand colour gets light
        // lettering.
        const bool darkCard = ground[0] + ground[1] + ground[2] < 400;
        const cv::Scalar ink = darkCard ? cv::Scalar::all(240) : cv::Scalar::all(30);
        logo(c, r, 6, 6, 10, darkCard ? cv::Scalar::all(230) : brand);
        c.text(capitalised(pickWord(r)) + " " + capitalised(pickWord(r)), 6, H * 0.55, 3.2, ink, cv::FONT_HERSHEY_DUPLEX, 1.4);
        c.text(capitalised(pickWord(r)), 6, H * 0.55 + 5, 2.0, darkCard ? ink : brand, cv::FONT_HERSHEY_SIMPLEX);
        for (int k = 0; k < 3; ++k)
            c.text("+" + digits(r, 2) + " " + digits(r, 3) + " " + digits(r, 4), 6, H * 0.72 + k * 4, 1.6, ink, cv::FONT_HERSHEY_SIMPLEX);
        if (r.chance(0.4)) c.box(0, H - 3, W, 3, darkCard ? cv::Scalar::all(200) : brand);
    }
}

// Draws one page of the spread. The margins are mirrored: inner is the side at the gutter, which
// is the right side of a left page, and the page number goes to the outer side.
inline void bookPrint(Canvas& c, Rng& r, bool left, const Type& t, int number) {
    const double W = c.W(), H = c.H();
    const double outer = r.uni(12, 18), inner = r.uni(15, 22), top = r.uni(14, 20), bottom = r.uni(18, 25);
    const double x0 = left ? outer : inner, x1 = W - (left ? inner : outer);
    Type head = t;
    head.cap = t.cap * 0.8;
    const std::string running = upper(pickWord(r) + " " + pickWord(r));
    c.text(running, (x0 + x1) / 2 - c.width(running, head.cap) / 2, top - 6, head.cap, t.ink, t.face);
    double y = top + t.cap;
    while (y < H - bottom) y = paragraph(c, r, x0 + (r.chance(0.5) ? 4 : 0), y, x1 - x0, H - bottom, t, r.range(4, 12));
    c.text(std::to_string(number), left ? x0 : x1 - 6, H - bottom * 0.45, t.cap, t.ink, t.face);
}

// Ruling first, writing second, so the ink lies over the lines. Squared paper is ruled from the
// top edge, lined paper leaves a head margin.
inline void notebookPrint(Canvas& c, Rng& r, bool grid, std::string& recipe) {
    const double W = c.W(), H = c.H();
    const double pitch = grid ? 5 : r.uni(6, 8.5);
    const cv::Scalar rule = grid ? cv::Scalar(200, 185, 160) : cv::Scalar(215, 170, 140);
    const double top = grid ? 0 : r.uni(18, 30);
    for (double y = top + pitch; y < H; y += pitch) c.line(0, y, W, y, rule, 0.15);
    if (grid)
        for (double x = pitch; x < W; x += pitch) c.line(x, 0, x, H, rule, 0.15);
    const double margin = grid ? 12 : r.uni(20, 32);
    if (!grid || r.chance(0.7)) c.line(margin, 0, margin, H, cv::Scalar(110, 110, 230), 0.25);
    const cv::Scalar ink = r.chance(0.6) ? cv::Scalar(r.uni(120, 190), r.uni(30, 70), r.uni(10, 40)) : cv::Scalar::all(r.uni(20, 60));
    // Starts a whole number of pitches below the top, so each line of writing lands on a rule;
    // drawing at y - 0.6 lifts it just clear.
    double y = top + pitch * r.range(1, 3);
    const double pen = r.uni(0.25, 0.5), xh = pitch * r.uni(0.3, 0.42);
    // Fills 30 to 100 % of the lines left, so some pages are half empty.
    const int lines = int((H - y) / pitch * r.uni(0.3, 1.0));
    for (int l = 0; l < lines; ++l, y += pitch) {
        if (r.chance(0.12)) continue;
        handwriting(c, r, margin + 2 + (r.chance(0.15) ? 8 : 0), y - 0.6, W - margin - 8, xh, ink, pen, r.range(2, 12));
    }
    recipe += grid ? "+squared" : "+ruled";
}

// With bleed the picture runs to the page's edges; otherwise it keeps 12 mm margins like the text
// below.
inline void magazinePrint(Canvas& c, Rng& r) {
    const double W = c.W(), H = c.H();
    const double split = H * r.uni(0.3, 0.6);
    const bool bleed = r.chance(0.6);
    picture(c, r, bleed ? 0 : 12, bleed ? 0 : 12, bleed ? W : W - 24, split);
    const cv::Scalar brand = brandColour(r);
    c.text(capitalised(pickWord(r)) + " " + pickWord(r), 12, split + 14, r.uni(6, 10), brand, cv::FONT_HERSHEY_TRIPLEX, 1.6);
    Type t;
    t.cap = 1.7, t.leading = 3.8, t.face = cv::FONT_HERSHEY_COMPLEX;
    const int columns = r.range(2, 3);
    const double cw = (W - 24 - (columns - 1) * 5) / columns;
    // 80 lines is more than any column here can hold; the bottom limit of H - 14 is what ends the
    // text.
    for (int k = 0; k < columns; ++k) paragraph(c, r, 12 + k * (cw + 5), split + 26, cw, H - 14, t, 80);
    if (r.chance(0.5)) c.box(0, H - 8, W, 8, brand);
}

// Each question is followed by its ruled answer lines, and y carries on from where paragraph
// stopped. Handwriting sits slightly above its rule and is missing from about a quarter of the
// lines.
inline void worksheetPrint(Canvas& c, Rng& r) {
    const double W = c.W(), H = c.H(), m = r.uni(15, 22);
    Type t;
    t.cap = 2.3, t.leading = 5.2;
    c.text(capitalised(pickWord(r)) + " " + pickWord(r), m, m + 4, 5, t.ink, cv::FONT_HERSHEY_DUPLEX, 1.4);
    c.text("Name", W - m - 70, m + 4, 2.2, t.ink);
    c.line(W - m - 58, m + 5, W - m, m + 5, t.ink, 0.2);
    double y = m + 20;
    const cv::Scalar pen = r.chance(0.5) ? cv::Scalar(170, 50, 20) : cv::Scalar::all(60);
    int q = 1;
    while (y < H - m - 20) {
        c.text(std::to_string(q++) + ".", m, y, t.cap, t.ink, cv::FONT_HERSHEY_DUPLEX);
        y = paragraph(c, r, m + 8, y, W - 2 * m - 8, H - m, t, r.range(1, 3));
        const int answerLines = r.range(1, 3);
        for (int k = 0; k < answerLines; ++k) {
            c.line(m + 8, y + 2, W - m, y + 2, cv::Scalar::all(150), 0.15);
            if (r.chance(0.75)) handwriting(c, r, m + 10, y + 1.2, W - 2 * m - 14, 2.3, pen, 0.35, r.range(2, 10));
            y += 8;
        }
        y += 5;
    }
}

// Built around the middle of the page: title and name are centred by measuring them with the same
// face and weight they are drawn in.
inline void certificatePrint(Canvas& c, Rng& r) {
    const double W = c.W(), H = c.H();
    const cv::Scalar brand = brandColour(r);
    c.box(6, 6, W - 12, H - 12, brand, 1.2);
    c.box(9, 9, W - 18, H - 18, brand, 0.3);
    const std::string title = upper("certificate of " + pickWord(r));
    c.text(title, W / 2 - c.width(title, 8, cv::FONT_HERSHEY_TRIPLEX, 1.3) / 2, H * 0.25, 8, brand, cv::FONT_HERSHEY_TRIPLEX, 1.3);
    const std::string name = capitalised(pickWord(r)) + " " + capitalised(pickWord(r));
    c.text(name, W / 2 - c.width(name, 9, cv::FONT_HERSHEY_SCRIPT_COMPLEX) / 2, H * 0.5, 9, cv::Scalar::all(30), cv::FONT_HERSHEY_SCRIPT_COMPLEX);
    Type t;
    t.cap = 2.6, t.leading = 6;
    paragraph(c, r, W * 0.2, H * 0.62, W * 0.6, H * 0.8, t, 3);
    stamp(c, r, W * 0.8, H * 0.8, 16);
    signature(c, r, W * 0.2, H * 0.85, 40, cv::Scalar(120, 40, 20));
}

// A document of the chosen kind: its size in mm and its paper.
struct Made {
    Paper paper;
    double W = 210, H = 297, thick = 0.1;
    double cornerRadius = 0;
    std::string recipe;
};

// Each case sets the size, draws a canvas and hands it to finish. The stock is held in a local
// variable that a case may replace, and is copied into the paper after the switch; writing to
// p.stock inside a case would be overwritten.
inline Made makeDocument(Doc kind, Rng& r) {
    Made m;
    m.recipe = docName(kind);
    Paper& p = m.paper;
    p.seed = r.u32();
    // Drawn for every kind, even those that replace it.
    Stock stock = officeStock(r);
    p.rough = r.uni(0.3, 0.5);
    p.gloss = r.uni(0.1, 0.3);
    auto sized = [&](SheetSize s) { m.W = s.W, m.H = s.H; m.recipe += std::string("-") + s.name; };
    switch (kind) {
        case Doc::Letter: case Doc::Invoice: case Doc::Report: case Doc::Form: {
            sized(officeSize(r));
            Canvas c(m.W, m.H, ppmFor(m.W, m.H));
            officePrint(c, r, kind, m.recipe);
            finish(p, c);
            break;
        }
        case Doc::Receipt: {
            m.W = r.chance(0.6) ? r.uni(57, 60) : r.uni(76, 80);
            // At least 90 mm and at least 1.4 times the width: a strip 80 mm wide is 112 mm long
            // or more.
            m.H = r.uni(std::max(90.0, m.W * 1.4), 320);
            m.thick = 0.06;
            stock = {"thermal", vary(r, rgb(242, 243, 240), 0.02), 0.01, 0.2};
            Canvas c(m.W, m.H, ppmFor(m.W, m.H, 8));
            receiptPrint(c, r);
            finish(p, c);
            p.gloss = 0.35, p.rough = 0.25;
            break;
        }
        case Doc::IdCard: case Doc::BusinessCard: {
            const bool id = kind == Doc::IdCard;
            m.W = id ? 85.6 : r.chance(0.5) ? 85 : 89;
            // The height is chosen from the width just drawn, so the two belong to one card
            // format: 85 goes with 55 and 89 with 51.
            m.H = id ? 53.98 : m.W == 85 ? 55 : 51;
            m.thick = id ? 0.76 : 0.35;
            m.cornerRadius = id ? 3.2 : r.chance(0.2) ? 3 : 0.3;
            // A fixed 14 texels per mm, finer than for full pages because a card is small and
            // fills more of the frame per millimetre; 85.6 mm is still just 1199 texels.
            Canvas c(m.W, m.H, 14);
            cv::Scalar ground;
            cardPrint(c, r, id, ground);
            finish(p, c);
            // A neutral stock, because the ground colour was printed over the whole card; a tinted
            // stock would multiply it a second time.
            stock = {id ? "plastic" : "card", V3(0.86, 0.86, 0.86), id ? 0.0 : 0.015, id ? 0.0 : 0.03};
            p.gloss = id ? r.uni(0.6, 1.0) : r.uni(0.05, 0.4);
            p.rough = id ? r.uni(0.05, 0.15) : r.uni(0.2, 0.45);
            break;
        }
        // No print is made here, so the pyramid stays empty until makePhoto draws and finishes
        // each leaf. Sampling this paper before that would index an empty vector.
        case Doc::Book: {  // the pages are made by the book itself; this is the first leaf's look
            m.W = r.uni(120, 160), m.H = m.W * r.uni(1.4, 1.6);
            stock = {"bookpaper", vary(r, rgb(238, 230, 210), 0.03), 0.03, 0.18};
            break;
        }
        case Doc::Notebook: {
            const int s = r.weighted({4, 3, 2});
            m.W = s == 0 ? 210 : s == 1 ? 148 : 176, m.H = s == 0 ? 297 : s == 1 ? 210 : 250;
            Canvas c(m.W, m.H, ppmFor(m.W, m.H));
            notebookPrint(c, r, r.chance(0.4), m.recipe);
            finish(p, c);
            stock = {"notebook", vary(r, rgb(245, 245, 240), 0.02), 0.02, 0.16};
            break;
        }
        case Doc::Magazine: {
            m.W = r.uni(200, 230), m.H = m.W * r.uni(1.28, 1.36);
            Canvas c(m.W, m.H, ppmFor(m.W, m.H));
            magazinePrint(c, r);
            finish(p, c);
            stock = {"coated", vary(r, rgb(246, 246, 244), 0.01), 0.005, 0.18};
            p.gloss = r.uni(0.5, 1.0), p.rough = r.uni(0.08, 0.2);
            m.thick = 0.07;
            break;
        }
        case Doc::Worksheet: {
            sized(officeSize(r));
            Canvas c(m.W, m.H, ppmFor(m.W, m.H));
            worksheetPrint(c, r);
            finish(p, c);
            break;
        }
        case Doc::Photo: {
            m.W = r.chance(0.6) ? 152 : 127, m.H = m.W == 152 ? 102 : 89;
            m.thick = 0.25;
            Canvas c(m.W, m.H, 8);
            picture(c, r, 0, 0, m.W, m.H);
            if (r.chance(0.3)) {
                // The picture is copied before the canvas is painted white, then shrunk into a
                // frame that leaves 4 mm all round. Without the copy the white box would wipe it
                // out.
                cv::Mat inner = c.img.clone();
                c.box(0, 0, m.W, m.H, cv::Scalar::all(250));
                cv::Rect keep(int(4 * c.ppm), int(4 * c.ppm), c.img.cols - int(8 * c.ppm), c.img.rows - int(8 * c.ppm));
                cv::resize(inner, inner, keep.size());
                inner.copyTo(c.img(keep));
                m.recipe += "+border";
            }
            finish(p, c);
            stock = {"photopaper", V3(0.85, 0.85, 0.85), 0.0, 0.02};
            p.gloss = r.uni(0.5, 1.0), p.rough = r.uni(0.05, 0.2);
            break;
        }
        case Doc::Certificate: {
            m.W = 297, m.H = 210;
            Canvas c(m.W, m.H, ppmFor(m.W, m.H));
            certificatePrint(c, r);
            finish(p, c);
            stock = {"ivory", vary(r, rgb(248, 243, 225), 0.02), 0.03, 0.08};
            m.thick = 0.2;
            break;
        }
    }
    p.stock = stock.colour;
    // The back is slightly darker than the face; it is seen only on a folded-over corner.
    p.back = stock.colour * 0.97;
    p.formation = stock.formation;
    p.translucency = stock.translucency;
    if (kind != Doc::Receipt && kind != Doc::IdCard && kind != Doc::BusinessCard && kind != Doc::Photo)
        m.recipe += std::string("-") + stock.name;
    // Only stocks that pass enough light get print on the back. Books are left out because their
    // leaves get their own paper later.
    if (stock.translucency > 0.1 && kind != Doc::Book && r.chance(0.3)) {
        showThrough(p, r, m.W, m.H, r.uni(0.02, 0.07));
        m.recipe += "+thin";
    }
    return m;
}

// Plain papers lying about: a few lines of print or writing, quickly drawn.
inline Paper quickPaper(Rng& r, double W, double H, V3 stock, int style) {
    Paper p;
    p.seed = r.u32();
    Canvas c(W, H, std::min(3.0, 1500.0 / std::max(W, H)));
    if (style == 0) {
        Type t;
        t.cap = r.uni(1.8, 2.6), t.leading = t.cap * 2.2;
        double y = r.uni(12, 30);
        while (y < H - 15) y = paragraph(c, r, 15, y, W - 30, H - 15, t, r.range(2, 7)) + t.leading;
    } else if (style == 1) {
        handwriting(c, r, 4, H * 0.35, W - 8, std::min(W, H) * 0.07, cv::Scalar(r.uni(20, 150), 40, 30), 0.5, 4);
        handwriting(c, r, 4, H * 0.6, W - 8, std::min(W, H) * 0.07, cv::Scalar(r.uni(20, 150), 40, 30), 0.5, 4);
    }
    finish(p, c);
    p.stock = stock;
    p.back = stock * 0.95;
    p.formation = 0.03;
    return p;
}


// ---------------------------------------------------------------- sheets

inline cv::Point2d turnLeft(cv::Point2d a) { return {-a.y, a.x}; }

// How a sheet bends: along the material direction `a` from a pivot, the
// sheet's angle to the desk at material distance s is theta(s); footprint
// and height follow by integration, so the sheet keeps its length whatever
// it does (a curl, a crease, a book page rising from its gutter).
struct Profile {
    // While this is true the lookups return the distance unchanged with height and angle 0, and
    // traceSheet takes its one-plane path.
    bool flat = true;
    double s0 = 0, ds = 0.5;
    std::vector<float> tS, zS, aS;  // footprint offset, height and angle at material samples
    double t0 = 0, dt = 0.5;
    std::vector<float> sT, zT, aT;  // material distance, height and angle at footprint samples
    // steepest is the largest slope plus a little slack, and shortest the footprint covered by 1
    // mm of paper at that slope. traceSheet sizes its steps by them, so they must not be
    // underestimated.
    double zmax = 0, steepest = 0, shortest = 1;
    // The sheet counts as lifted where it is more than 0.02 mm above its lowest point. Rays
    // outside this range need no marching.
    double liftLo = 0, liftHi = 0;  // footprint range where the sheet stands off its base

    // theta gives the angle in radians at material distance s from the pivot, positive where the
    // paper rises with s. The range should contain 0, because the sample nearest s = 0 is pinned
    // to footprint 0 and the curve is integrated outwards from it both ways.
    void build(double smin, double smax, const std::function<double(double)>& theta) {
        flat = false;
        s0 = smin;
        const int n = std::max(2, int(std::ceil((smax - smin) / ds)) + 1);
        tS.assign(size_t(n), 0), zS.assign(size_t(n), 0), aS.assign(size_t(n), 0);
        const int i0 = std::clamp(int(std::lround(-smin / ds)), 0, n - 1);
        // Holding the angle within 1.35 radians (77 degrees) keeps its cosine above 0.21. The
        // footprint then grows with every sample, so it can be inverted into the second table; a
        // vertical or overhanging sheet could not be.
        auto ang = [&](double s) { return std::clamp(theta(s), -1.35, 1.35); };
        for (int i = 0; i < n; ++i) aS[size_t(i)] = float(ang(s0 + i * ds));
        for (int i = i0 + 1; i < n; ++i) {
            // The angle is taken halfway between two samples, which follows a curve better than
            // either end. At 60 degrees each 0.5 mm of paper covers 0.25 mm of desk and rises 0.43
            // mm.
            const double a = ang(s0 + (i - 0.5) * ds);
            tS[size_t(i)] = float(tS[size_t(i - 1)] + std::cos(a) * ds), zS[size_t(i)] = float(zS[size_t(i - 1)] + std::sin(a) * ds);
        }
        for (int i = i0 - 1; i >= 0; --i) {
            const double a = ang(s0 + (i + 0.5) * ds);
            tS[size_t(i)] = float(tS[size_t(i + 1)] - std::cos(a) * ds), zS[size_t(i)] = float(zS[size_t(i + 1)] - std::sin(a) * ds);
        }
        // Shifts the whole curve so that its lowest point is 0. The sheet then rests on its z0
        // however it bends, and the pivot may end up above it.
        const float low = *std::min_element(zS.begin(), zS.end());
        for (auto& z : zS) z -= low;
        zmax = *std::max_element(zS.begin(), zS.end());
        steepest = 0;
        for (float an : aS) steepest = std::max(steepest, std::abs(std::tan(double(an))));
        // Slack for slopes between samples and for rounding to float.
        steepest += 0.05;
        shortest = std::cos(std::atan(steepest));
        liftLo = 1e18, liftHi = -1e18;
        for (size_t i = 0; i < zS.size(); ++i)
            if (zS[i] > 0.02) liftLo = std::min(liftLo, double(tS[i])), liftHi = std::max(liftHi, double(tS[i]));
        t0 = tS.front();
        // Resamples the curve at even footprint steps. Both t and tS grow, so j only moves forward
        // and one pass is enough.
        const int m = std::max(2, int(std::ceil((tS.back() - t0) / dt)) + 1);
        sT.assign(size_t(m), 0), zT.assign(size_t(m), 0), aT.assign(size_t(m), 0);
        int j = 0;
        for (int k = 0; k < m; ++k) {
            const double t = t0 + k * dt;
            while (j < n - 2 && tS[size_t(j + 1)] < t) ++j;
            // Guards the division in case two neighbouring samples coincide.
            const double span = std::max(1e-9, double(tS[size_t(j + 1)] - tS[size_t(j)]));
            const double f = std::clamp((t - tS[size_t(j)]) / span, 0.0, 1.0);
            sT[size_t(k)] = float(s0 + (j + f) * ds);
            zT[size_t(k)] = float(zS[size_t(j)] + (zS[size_t(j + 1)] - zS[size_t(j)]) * f);
            aT[size_t(k)] = float(aS[size_t(j)] + (aS[size_t(j + 1)] - aS[size_t(j)]) * f);
        }
    }
    // Reads three parallel tables at the fractional index k. Needs at least two entries, which
    // build guarantees; an index beyond either end gives the end value.
    static void lookup(const std::vector<float>& a, const std::vector<float>& b, const std::vector<float>& c, double k,
                       double& va, double& vb, double& vc) {
        const int last = int(a.size()) - 1;
        const int i = std::clamp(int(std::floor(k)), 0, last - 1);
        const double f = std::clamp(k - i, 0.0, 1.0);
        va = a[size_t(i)] + (a[size_t(i + 1)] - a[size_t(i)]) * f;
        vb = b[size_t(i)] + (b[size_t(i + 1)] - b[size_t(i)]) * f;
        vc = c[size_t(i)] + (c[size_t(i + 1)] - c[size_t(i)]) * f;
    }
    // Material distance, height and angle above footprint offset t.
    void atT(double t, double& s, double& z, double& a) const {
        if (flat) { s = t, z = 0, a = 0; return; }
        const double k = (t - t0) / dt, last = double(sT.size() - 1);
        lookup(sT, zT, aT, std::clamp(k, 0.0, last), s, z, a);
        // Beyond the table the paper distance goes on growing as along a straight sheet. Otherwise
        // all spots past the end would map onto the last sample and could be taken for paper.
        if (k < 0) s += (t - t0) / std::max(0.2, std::cos(a));
        if (k > last) s += (t - t0 - last * dt) / std::max(0.2, std::cos(a));
    }
    // Footprint offset, height and angle of material distance s.
    void atS(double s, double& t, double& z, double& a) const {
        if (flat) { t = s, z = 0, a = 0; return; }
        const double k = (s - s0) / ds, last = double(tS.size() - 1);
        lookup(tS, zS, aS, std::clamp(k, 0.0, last), t, z, a);
        if (k < 0) t += (s - s0) * std::cos(a);
        if (k > last) t += (s - s0 - last * ds) * std::cos(a);
    }
};

// A sheet of paper or card: its material frame (u right, v down the printed
// face, millimetres) laid on the desk by the footprint axes e1, e2 (e2 is e1
// turned clockwise seen from above, so the print is not mirrored), lifted by
// z0 and bent by its profile.
struct Sheet {
    double W = 210, H = 297, thick = 0.1, z0 = 0;
    // O is where the material point (0, 0), the print's top left corner, would lie on the desk if
    // the sheet were flat. With the default axes v runs towards -y, so the print reads correctly
    // from above.
    cv::Point2d O{0, 0}, e1{1, 0}, e2{0, -1};
    // The direction of bending in material coordinates, of unit length, and the material point
    // where the profile's distance is 0.
    cv::Point2d a{1, 0}, pivot{0, 0};
    Profile bend;
    double cornerR = 0;
    // Counts clockwise from the top left as printed: 0 top left, 1 top right, 2 bottom right, 3
    // bottom left; -1 for none.
    int dogCorner = -1;
    // How much of the horizontal and the vertical edge the folded corner takes up, in millimetres.
    // Both must be above 0 when dogCorner is set, since they are divided by.
    double dogA = 0, dogB = 0;
    int torn = -1;  // side with a torn edge: 0 top, 1 right, 2 bottom, 3 left
    double tornAmp = 0;
    uint32_t tornSeed = 0;
    std::vector<cv::Vec3d> holes;  // u, v, radius
    // Index into Scene::papers.
    int paper = 0;
    // Set on the page being photographed, both leaves for a book. The page mask is made from these
    // sheets.
    bool target = false;
    // Stacking order for what shows through and for dark edges; the actual height comes from z0. A
    // sheet on a lower layer is treated as lying beneath one on a higher layer.
    int layer = 0;
    double lift = 0;  // how far its edges stand off what it lies on
    // Extent on the desk, filled by bound. Any change to position, axes, bend or size afterwards
    // needs another call, because tracing, shadows and contact skip whatever lies outside it.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    // Centres the sheet as if it were flat; a bend shifts its real middle, which makePhoto
    // corrects for the page by moving O.
    void place(cv::Point2d centre, double angle) {
        e1 = {std::cos(angle), std::sin(angle)};
        // e1 turned a quarter clockwise: at angle 0 e1 is (1, 0) and e2 is (0, -1). Turning the
        // other way would mirror the print.
        e2 = {e1.y, -e1.x};
        O = centre - e1 * (W / 2) - e2 * (H / 2);
    }
    // Returns the top face, thickness included. Corner positions come from here, so they follow
    // the bend but ignore folded corners, tears and holes.
    V3 world(double u, double v) const {
        const cv::Point2d d = cv::Point2d(u, v) - pivot, ap = turnLeft(a);
        double t, z, ang;
        bend.atS(d.dot(a), t, z, ang);
        const cv::Point2d q = pivot + a * t + ap * d.dot(ap);
        return {O.x + e1.x * q.x + e2.x * q.y, O.y + e1.y * q.x + e2.y * q.y, z0 + z + thick};
    }
    // The material point above world (x, y), the sheet's top height there
    // and its angle to the desk.
    void material(double x, double y, double& u, double& v, double& z, double& ang) const {
        // Undoes world step by step: into the sheet's axes relative to the pivot, split into parts
        // along and across the bend, the along part converted by the profile, and back to u and v.
        // The result may lie outside the sheet; part decides whether there is paper.
        const double wx = x - O.x, wy = y - O.y;
        const double qx = wx * e1.x + wy * e1.y - pivot.x, qy = wx * e2.x + wy * e2.y - pivot.y;
        const double along = qx * a.x + qy * a.y, tau = qy * a.x - qx * a.y;
        double s, zz;
        bend.atT(along, s, zz, ang);
        u = pivot.x + a.x * s - a.y * tau, v = pivot.y + a.y * s + a.x * tau;
        z = z0 + zz + thick;
    }
    void material(double x, double y, double& u, double& v, double& z) const {
        double ang;
        material(x, y, u, v, z, ang);
    }
    // Tilts the upright normal backwards along the bend's direction by the sheet's angle. The
    // result has unit length because a, e1 and e2 do.
    V3 normal(double ang) const {
        if (ang == 0) return {0, 0, 1};
        const cv::Point2d aw = e1 * a.x + e2 * a.y;
        const double sn = std::sin(ang);
        return {-sn * aw.x, -sn * aw.y, std::cos(ang)};
    }
    // Tests the rectangle first, then takes away the torn edge, the rounded corners and the holes.
    // It knows nothing of a folded corner; part handles that.
    bool inOutline(double u, double v) const {
        if (u < 0 || v < 0 || u > W || v > H) return false;
        if (torn >= 0) {
            const double along = torn % 2 ? v : u, depth = torn == 0 ? v : torn == 1 ? W - u : torn == 2 ? H - v : u;
            // The tear eats between about a tenth and the whole of tornAmp into the side. The
            // noise depends on the position along the edge alone, so the shape is the same for
            // every ray.
            const double edge = tornAmp * (0.55 + 0.45 * fbm(along * 0.35, 0.5, tornSeed, 4, 0.05));
            if (depth < edge) return false;
        }
        if (cornerR > 0) {
            // Both distances are above 0 only in the corner squares, so straight edges pass. With
            // radius 3 the point (1, 1) gives dx = dy = 2 and 8 < 9, which is paper, while (0.5,
            // 0.5) gives 12.5 and is cut off.
            const double dx = std::max({cornerR - u, u - (W - cornerR), 0.0}), dy = std::max({cornerR - v, v - (H - cornerR), 0.0});
            if (dx * dx + dy * dy > cornerR * cornerR) return false;
        }
        for (const auto& h : holes)
            if ((u - h[0]) * (u - h[0]) + (v - h[1]) * (v - h[1]) < h[2] * h[2]) return false;
        return true;
    }
    // 0: no paper here; 1: the printed face; 2: the back of a folded-over
    // corner, at material point (mu, mv).
    int part(double u, double v, double& mu, double& mv) const {
        mu = u, mv = v;
        if (dogCorner >= 0) {
            static const double cu[] = {0, 1, 1, 0}, cv_[] = {0, 0, 1, 1};
            const cv::Point2d c(cu[dogCorner] * W, cv_[dogCorner] * H);
            const cv::Point2d d1(dogCorner == 0 || dogCorner == 3 ? 1 : -1, 0), d2(0, dogCorner < 2 ? 1 : -1);
            const cv::Point2d A = c + d1 * dogA, B = c + d2 * dogB;
            cv::Point2d n = turnLeft(B - A);
            n *= 1 / std::hypot(n.x, n.y);
            auto inTriangle = [&](cv::Point2d p) {
                const double x = (p - c).dot(d1), y = (p - c).dot(d2);
                return x >= 0 && y >= 0 && x / dogA + y / dogB < 1;
            };
            // r is the mirror image of the point across the crease. If r lies in the corner's
            // triangle, the flap covers this point and shows its back at r. With both sides 20 mm
            // at the top left, (15, 15) mirrors to (5, 5), and 5/20 + 5/20 < 1, so the flap is
            // there.
            const cv::Point2d p(u, v), r = p - n * (2 * (p - A).dot(n));
            if (inTriangle(r)) {
                mu = r.x, mv = r.y;
                return inOutline(u, v) ? 2 : 0;
            }
            // The point itself lies in the folded-away corner, so the ray goes on to whatever is
            // beneath. (5, 5) in the same example ends here.
            if (inTriangle(p)) return 0;
        }
        return inOutline(u, v) ? 1 : 0;
    }
    // Samples the four edges at 17 points each through world, so it must run after the sheet has
    // been placed and bent. The extra millimetre covers the edge between samples.
    void bound() {
        minX = minY = 1e18, maxX = maxY = -1e18;
        for (int k = 0; k <= 16; ++k)
            for (int side = 0; side < 4; ++side) {
                const double f = k / 16.0;
                const double u = side == 0 ? f * W : side == 1 ? W : side == 2 ? (1 - f) * W : 0;
                const double v = side == 0 ? 0 : side == 1 ? f * H : side == 2 ? H : (1 - f) * H;
                const V3 p = world(u, v);
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
        minX -= 1, minY -= 1, maxX += 1, maxY += 1;
    }
    double top() const { return z0 + bend.zmax + thick; }
};

// t is the distance along the ray. For part 2, u and v are the place on the folded corner and not
// the place beneath it, so the right bit of print is looked up.
struct SheetHit {
    double t = 0, u = 0, v = 0;
    int part = 0;
    V3 n;
};

// Where a ray first meets a sheet's top: a flat sheet is one plane; a bent
// one is marched from the height of its highest point down to its lowest.
inline bool traceSheet(const Sheet& sh, const V3& o, const V3& d, double tMax, SheetHit& h) {
    // Sheets are visible from above only; level and rising rays miss.
    if (d.z >= -1e-6) return false;
    const double zTop = sh.top(), zBot = sh.z0 + sh.thick;
    // tA and tB are where the ray passes the height of the sheet's highest and lowest points. Any
    // hit lies between them, and the box test below uses just that stretch.
    const double tA = (zTop - o.z) / d.z, tB = (zBot - o.z) / d.z;
    if (tA > tMax || tB < 0) return false;
    const double xa = o.x + d.x * tA, xb = o.x + d.x * tB, ya = o.y + d.y * tA, yb = o.y + d.y * tB;
    if (std::max(xa, xb) < sh.minX || std::min(xa, xb) > sh.maxX || std::max(ya, yb) < sh.minY || std::min(ya, yb) > sh.maxY)
        return false;
    double u, v, z, ang;
    // Turns a crossing of the sheet's surface into a hit only where there is paper; holes, tears
    // and folded-away corners let the ray through.
    auto accept = [&](double t) {
        sh.material(o.x + d.x * t, o.y + d.y * t, u, v, z, ang);
        double mu, mv;
        const int part = sh.part(u, v, mu, mv);
        if (!part) return false;
        h.t = t, h.u = mu, h.v = mv, h.part = part, h.n = sh.normal(ang);
        return true;
    };
    if (sh.bend.flat) return tB <= tMax && accept(tB);
    // The gap between the ray and the sheet below it shrinks no faster than
    // the ray descends plus the sheet's steepest rise along the ray, so a
    // step of gap / that rate never passes the first crossing.
    const double rate = -d.z + sh.bend.steepest * std::hypot(d.x, d.y);
    // Outside the footprint range where the sheet is lifted it is a plane at
    // its base; march only where the ray is over the lifted range.
    auto along = [&](double t) {
        // Distance along the bend at ray distance t. It is linear in t, so two evaluations give
        // the line and the ray's entry into the lifted range follows by division.
        const double wx = o.x + d.x * t - sh.O.x, wy = o.y + d.y * t - sh.O.y;
        const double qx = wx * sh.e1.x + wy * sh.e1.y - sh.pivot.x, qy = wx * sh.e2.x + wy * sh.e2.y - sh.pivot.y;
        return qx * sh.a.x + qy * sh.a.y;
    };
    const double a0 = along(0), slope = along(1) - a0;
    double enter = -1e18, leave = 1e18;
    // One millimetre of margin keeps the start of the rise inside the marched stretch.
    const double lo = sh.bend.liftLo - 1, hi = sh.bend.liftHi + 1;
    if (std::abs(slope) > 1e-12) {
        enter = (lo - a0) / slope, leave = (hi - a0) / slope;
        if (enter > leave) std::swap(enter, leave);
    } else if (a0 < lo || a0 > hi) {
        // The ray runs parallel to the bend's axis and outside the lifted range, so the loop below
        // gets an empty stretch.
        enter = 1e18, leave = -1e18;
    }
    const double tFlat = tB;
    // Whether the ray comes down to the base where the sheet really lies flat. Only then may the
    // plane stand in for the bent surface after the march.
    const bool flatThere = along(tFlat) < lo || along(tFlat) > hi;
    double t = std::max({tA, 0.0, enter});
    const double stop = std::min({tB, tMax, leave}) + 1e-9;
    while (t <= stop) {
        sh.material(o.x + d.x * t, o.y + d.y * t, u, v, z, ang);
        const double gap = o.z + d.z * t - z;
        // Close enough to count as touching, in millimetres. A smaller value costs more steps, a
        // larger one moves curled edges visibly.
        if (gap < 0.005) {
            if (accept(t)) return true;
            // Off the sheet's outline: the footprint must move at least the
            // material's distance to the outline (shortened by the steepest
            // bend) before the ray can be over paper again.
            const double out = std::max({-u, u - sh.W, -v, v - sh.H, 0.3});
            t += out * sh.bend.shortest / std::max(0.02, std::hypot(d.x, d.y));
            continue;
        }
        // The floor on the step keeps grazing rays from creeping forward for ever as the gap
        // shrinks.
        t += std::max(gap / rate, 1e-4);
    }
    return flatThere && tFlat <= tMax && accept(tFlat);
}

// ---------------------------------------------------------------- solids

enum class Shape { Box, Cylinder, Capsule, Ellipsoid };
// Picks a special treatment in Tracer::solidLook. Plastic, Ceramic and Rubber have none there and
// differ by their material values alone.
enum class Finish { Plastic, Ceramic, Metal, Skin, Screen, Keys, Cover, Mug, Pen, Rubber };

struct Material {
    Finish finish = Finish::Plastic;
    // second is the other colour a finish needs: the gaps between keys, a cover's band, the drink
    // in a mug, the end of a pen, the border of a screen.
    V3 albedo{0.2, 0.2, 0.2}, second{0.05, 0.05, 0.05};
    // spec scales the 4 % mirror reflection of a plain surface and may exceed 1; coins use 8 to
    // look metallic. rough is the reflection's width in radians.
    double spec = 0.5, rough = 0.3;
    uint32_t seed = 0;
};

// Boxes and ellipsoids stand upright (their third axis is the desk's
// normal); cylinders too; capsules lie any way.
struct Solid {
    // The meaning of c, b and half depends on the shape, as noted beside them. The helper
    // functions below set these and call bound; a solid changed by hand afterwards needs bound
    // again.
    Shape shape = Shape::Box;
    V3 c;                         // centre; a cylinder's base centre; a capsule's first end
    V3 b;                         // a capsule's second end
    V3 ax{1, 0, 0}, ay{0, 1, 0};  // horizontal axes
    V3 half;                      // box half sizes; ellipsoid radii; cylinder (radius, -, height)
    double r = 0;                 // capsule radius
    Material mat;
    std::string name;
    // Centre of a sphere that encloses the solid, with its radius in br. Both traceSolid and
    // buildGrid discard the solid by it before looking closer.
    V3 bc;
    double br = 0;
    void bound() {
        switch (shape) {
            case Shape::Box: bc = c, br = half.norm(); break;
            case Shape::Ellipsoid: bc = c, br = std::max({half.x, half.y, half.z}); break;
            case Shape::Cylinder: bc = c + V3(0, 0, half.z / 2), br = std::hypot(half.x, half.z / 2); break;
            case Shape::Capsule: bc = (c + b) * 0.5, br = (b - c).norm() / 2 + r; break;
        }
    }
    // Lowest and highest point above (x, y), if any.
    bool column(double x, double y, double& lo, double& hi) const {
        const V3 p(x, y, 0);
        switch (shape) {
            case Shape::Box: {
                const V3 q = p - c;
                if (std::abs(q.dot(ax)) > half.x || std::abs(q.dot(ay)) > half.y) return false;
                lo = c.z - half.z, hi = c.z + half.z;
                return true;
            }
            case Shape::Ellipsoid: {
                const V3 q = p - c;
                // What is left of the unit sphere's height at this spot; 0 or less means the
                // column misses the ellipsoid.
                const double u = q.dot(ax) / half.x, v = q.dot(ay) / half.y, w = 1 - u * u - v * v;
                if (w <= 0) return false;
                lo = c.z - half.z * std::sqrt(w), hi = c.z + half.z * std::sqrt(w);
                return true;
            }
            case Shape::Cylinder:
                if (std::hypot(x - c.x, y - c.y) > half.x) return false;
                lo = c.z, hi = c.z + half.z;
                return true;
            case Shape::Capsule: {
                const double bx = b.x - c.x, by = b.y - c.y, l2 = bx * bx + by * by;
                // Nearest point of the axis as seen from above, limited to its ends. The sphere
                // around that point stands for the capsule here, also when the axis slopes.
                const double h = l2 > 0 ? std::clamp(((x - c.x) * bx + (y - c.y) * by) / l2, 0.0, 1.0) : 0;
                const V3 q = c + (b - c) * h;
                const double d2 = (x - q.x) * (x - q.x) + (y - q.y) * (y - q.y);
                if (d2 >= r * r) return false;
                const double dz = std::sqrt(r * r - d2);
                lo = q.z - dz, hi = q.z + dz;
                return true;
            }
        }
        return false;
    }
};

struct SolidHit {
    double t = 0;
    V3 n, local;  // local: box/ellipsoid coordinates; cylinder (dx, dy, height); capsule (along, 0, 0)
    int face = 0; // box: 0..5 as +x -x +y -y +z -z; cylinder: 0 side, 1 top
};

// Expects a unit direction. Each shape reports the first crossing in front of the origin and
// within tMax; h may be partly written even when the result is false, so only a true result makes
// it valid.
inline bool traceSolid(const Solid& s, const V3& o, const V3& d, double tMax, SolidHit& h) {
    const V3 oc = o - s.bc;
    const double bq = oc.dot(d), cq = oc.dot(oc) - s.br * s.br;
    // The quick way out: the origin is outside the sphere, and either the sphere lies behind or
    // the ray passes it by.
    if (cq > 0 && (bq > 0 || bq * bq < cq)) return false;
    switch (s.shape) {
        case Shape::Box: {
            const V3 az(0, 0, 1), q = o - s.c;
            const double lo[3] = {q.dot(s.ax), q.dot(s.ay), q.z}, ld[3] = {d.dot(s.ax), d.dot(s.ay), d.z};
            const double hs[3] = {s.half.x, s.half.y, s.half.z};
            // tn collects the latest entry over the three pairs of faces and tf the earliest exit.
            // The ray is inside the box only between them, so tn > tf is a miss.
            double tn = -1e18, tf = 1e18;
            int face = 0;
            for (int k = 0; k < 3; ++k) {
                if (std::abs(ld[k]) < 1e-12) {
                    if (std::abs(lo[k]) > hs[k]) return false;
                    continue;
                }
                double t1 = (-hs[k] - lo[k]) / ld[k], t2 = (hs[k] - lo[k]) / ld[k];
                // Faces are numbered in pairs, even for the positive side and odd for the
                // negative, which is how the normal's axis and sign are recovered below.
                int f = 2 * k + 1;  // entering through the negative face
                if (t1 > t2) std::swap(t1, t2), f = 2 * k;
                if (t1 > tn) tn = t1, face = f;
                tf = std::min(tf, t2);
            }
            // tn < 0 also rejects a ray that starts inside the box.
            if (tn > tf || tn < 0 || tn > tMax) return false;
            h.t = tn, h.face = face;
            const V3 axes[3] = {s.ax, s.ay, az};
            h.n = axes[face / 2] * (face % 2 ? -1 : 1);
            h.local = V3(lo[0] + ld[0] * tn, lo[1] + ld[1] * tn, lo[2] + ld[2] * tn);
            return true;
        }
        case Shape::Ellipsoid: {
            const V3 q = o - s.c;
            const V3 lo(q.dot(s.ax) / s.half.x, q.dot(s.ay) / s.half.y, q.z / s.half.z),
                ld(d.dot(s.ax) / s.half.x, d.dot(s.ay) / s.half.y, d.z / s.half.z);
            // Dividing by the radii turns the ellipsoid into a unit sphere. The scaled direction
            // no longer has length 1, hence A, but t still measures distance along the real ray.
            const double A = ld.dot(ld), B = lo.dot(ld), C = lo.dot(lo) - 1, disc = B * B - A * C;
            if (disc < 0) return false;
            const double t = (-B - std::sqrt(disc)) / A;
            if (t < 0 || t > tMax) return false;
            const V3 p = lo + ld * t;
            h.t = t, h.local = p, h.face = 0;
            // Dividing by the radii once more gives the gradient, which is the true normal; the
            // scaled position alone would lean the wrong way on a flat ellipsoid.
            h.n = (s.ax * (p.x / s.half.x) + s.ay * (p.y / s.half.y) + V3(0, 0, p.z / s.half.z)).unit();
            return true;
        }
        case Shape::Cylinder: {
            const double R = s.half.x, top = s.c.z + s.half.z;
            double best = 1e18;
            const double ox = o.x - s.c.x, oy = o.y - s.c.y;
            const double A = d.x * d.x + d.y * d.y, B = ox * d.x + oy * d.y, C = ox * ox + oy * oy - R * R, disc = B * B - A * C;
            if (disc >= 0 && A > 1e-12) {
                // Only the near side of the wall is tried, and it counts if the crossing lies
                // between base and top.
                const double t = (-B - std::sqrt(disc)) / A, z = o.z + d.z * t;
                if (t > 0 && z >= s.c.z && z <= top) best = t, h.face = 0;
            }
            if (d.z < 0) {
                // The top disc is tested for descending rays and wins if it is nearer than the
                // wall. There is no test for the base.
                const double t = (top - o.z) / d.z;
                const double x = ox + d.x * t, y = oy + d.y * t;
                if (t > 0 && t < best && x * x + y * y <= R * R) best = t, h.face = 1;
            }
            if (best > tMax) return false;
            h.t = best;
            const V3 p = o + d * best;
            h.local = V3(p.x - s.c.x, p.y - s.c.y, p.z - s.c.z);
            h.n = h.face == 1 ? V3(0, 0, 1) : V3(h.local.x, h.local.y, 0).unit();
            return true;
        }
        case Shape::Capsule: {
            const V3 ba = s.b - s.c, oa = o - s.c;
            const double baba = ba.dot(ba), bard = ba.dot(d), baoa = ba.dot(oa), rdoa = d.dot(oa), oaoa = oa.dot(oa);
            // First the endless cylinder around the axis. A is close to 0 when the ray runs along
            // the axis, and such a ray is treated as a miss.
            const double A = baba - bard * bard, B = baba * rdoa - baoa * bard, C = baba * oaoa - baoa * baoa - s.r * s.r * baba;
            double disc = B * B - A * C, t = -1;
            if (disc >= 0 && A > 1e-12) {
                t = (-B - std::sqrt(disc)) / A;
                const double y = baoa + t * bard;
                // y is the position along the axis times its squared length, so 0 and baba are the
                // two ends. Beyond them the rounded end is tested instead, as a sphere.
                if (y <= 0 || y >= baba) {
                    const V3 oc2 = y <= 0 ? oa : o - s.b;
                    const double b2 = d.dot(oc2), c2 = oc2.dot(oc2) - s.r * s.r, h2 = b2 * b2 - c2;
                    t = h2 > 0 ? -b2 - std::sqrt(h2) : -1;
                }
            }
            if (t < 0 || t > tMax) return false;
            const V3 p = o + d * t, pa = p - s.c;
            const double along = std::clamp(pa.dot(ba) / baba, 0.0, 1.0);
            h.t = t, h.face = 0, h.local = V3(along, 0, 0);
            // From the nearest axis point to the hit, divided by the radius, so it already has
            // unit length.
            h.n = (pa - ba * along) * (1 / s.r);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- surfaces

struct SurfaceSample {
    V3 albedo;
    double spec = 0.5, rough = 0.3;
    // Height change per millimetre along world x and y. The tracer builds the normal as (-sx, -sy,
    // 1), so 0 leaves the surface level.
    double sx = 0, sy = 0;  // slopes of the surface, tilting its normal
};

enum class Tex { Planks, Laminate, Marble, Granite, Leather, Glass, Weave, Knit, Carpet, Tile, Concrete, Slate, Felt };

// A desk, table, bed or floor, evaluated where each ray lands, its detail
// filtered by the ray's footprint (mm).
struct Surface {
    Tex tex = Tex::Laminate;
    std::string name;
    V3 c1, c2, c3;
    std::vector<V3> palette;
    // scale is the main feature size in mm (board width, tile, grain, thread) and scale2 a second
    // one (board length, stripe width). ca and sa are the cosine and sine of the pattern's turn.
    double scale = 100, scale2 = 1000, ca = 1, sa = 0;
    double spec = 0.5, rough = 0.3, bump = 0, amount = 1;
    // Depends on the texture: the groove's width class for planks, the grout's width in mm for
    // tiles, and for a weave bit 0 for twill with the colour scheme in the bits above.
    int pattern = 0;
    uint32_t seed = 1;

    void turn(double angle) { ca = std::cos(angle), sa = std::sin(angle); }

    // A pure function of the place and the footprint, so rays on different threads agree. Each
    // noise call divides the footprint by the same length as the coordinates, which is what lets
    // fbm drop detail at the right distance.
    SurfaceSample at(double x, double y, double fp) const {
        SurfaceSample s;
        s.spec = spec, s.rough = rough;
        // Coordinates along and across the pattern. Textures without a direction use x and y
        // directly.
        const double u = x * ca + y * sa, w = -x * sa + y * ca;
        switch (tex) {
            case Tex::Planks: planks(u, w, fp, s); break;
            case Tex::Laminate: {
                const double mottle = fbm(x / 90, y / 90, seed, 3, fp / 90);
                const double speck = fbm(x / 0.6, y / 0.6, seed + 7, 2, fp / 0.6);
                s.albedo = c1 * (1 + amount * (0.05 * mottle + 0.06 * speck));
                if (bump > 0) {  // orange-peel texture of a plastic or painted top
                    // Slopes come from the difference between two heights 0.4 mm apart.
                    const double e = 0.4;
                    const double h0 = fbm(x / 1.5, y / 1.5, seed + 3, 2, fp / 1.5);
                    s.sx = bump * (fbm((x + e) / 1.5, y / 1.5, seed + 3, 2, fp / 1.5) - h0) / e;
                    s.sy = bump * (fbm(x / 1.5, (y + e) / 1.5, seed + 3, 2, fp / 1.5) - h0) / e;
                }
                break;
            }
            case Tex::Marble: {
                const double turb = fbm(x / 120, y / 120, seed, 6, fp / 120, 0.55);
                const double v = std::sin(u / scale * 2 * CV_PI + 9 * turb);
                // The sine passes through 0 in thin bands, and the tenth power narrows them to
                // veins. Turbulence inside the sine makes them wander; they fade out as the
                // footprint nears 3 mm.
                const double vein = std::pow(1 - std::abs(v), 10) * clamp01(1 - fp / 3);
                const double fine = std::pow(1 - std::abs(std::sin(w / (scale * 0.37) + 14 * fbm(x / 40, y / 40, seed + 5, 5, fp / 40))), 26);
                s.albedo = lerp(c1 * (1 + 0.04 * fbm(x / 30, y / 30, seed + 9, 4, fp / 30)), c2, std::min(1.0, 0.85 * vein + 0.45 * fine));
                break;
            }
            case Tex::Granite: {
                double f1, f2;
                uint32_t id;
                cells(x / scale, y / scale, seed, f1, f2, id);
                // Full contrast while the footprint is up to half a grain and none once it covers
                // a whole one, with the mean colour taking over. For grains of 1 mm and a
                // footprint of 0.75 mm the weight is 0.5.
                const double visible = clamp01(2 - 2 * fp / scale);
                const V3 grain = palette[id % palette.size()];
                const V3 mean = (palette[0] + palette[1 % palette.size()] + palette[2 % palette.size()]) * (1.0 / 3);
                s.albedo = lerp(mean, grain, visible) * (1 + 0.1 * fbm(x / 0.5, y / 0.5, seed + 2, 2, fp / 0.5));
                break;
            }
            case Tex::Leather: {
                double f1, f2;
                uint32_t id;
                cells(x / scale, y / scale, seed, f1, f2, id);
                // Where the two nearest cell points are almost equally far the place lies on a
                // cell border, and that network of borders forms the creases.
                const double crease = 1 - smooth(0.0, 0.18, f2 - f1), visible = clamp01(2 - 2.5 * fp / scale);
                s.albedo = c1 * (1 - 0.35 * crease * visible) * (1 + 0.08 * fbm(x / 40, y / 40, seed + 1, 3, fp / 40));
                s.rough = rough + 0.2 * crease;
                break;
            }
            case Tex::Glass: {
                // Finger marks: they widen and strengthen the reflection and leave the glass's own
                // colour alone.
                const double smudge = clamp01(0.5 + fbm(x / 25, y / 25, seed, 4, fp / 25));
                s.albedo = c1 * (1 + 0.3 * fbm(x / 200, y / 200, seed + 1, 2, fp / 200));
                s.rough = rough + 0.12 * smudge * smudge;
                s.spec = spec * (1 + 0.3 * smudge);
                break;
            }
            case Tex::Weave: weave(x, y, u, w, fp, s); break;
            case Tex::Knit: {
                const double fu = fract(u / scale), fw = fract(w / (scale * 1.25));
                // The two halves of a stitch lean towards each other, which gives the V shape of
                // knitted loops.
                const double leg = fu < 0.5 ? fract(fu * 2 + fw * 0.7) : fract((1 - fu) * 2 + fw * 0.7);
                const double shade = std::pow(std::sin(CV_PI * leg), 0.6) * (0.75 + 0.25 * std::sin(CV_PI * fw));
                const double visible = clamp01(2 - 2.5 * fp / scale);
                const V3 yarn = lerp(c1, c2, clamp01(0.5 + 0.8 * fbm(x / 6, y / 6, seed, 3, fp / 6)) * amount);
                s.albedo = yarn * (1 - 0.45 * visible + 0.45 * visible * shade + 0.06 * fbm(x / 0.8, y / 0.8, seed + 3, 2, fp / 0.8));
                s.sx = 0.3 * visible * std::cos(CV_PI * leg) * (fu < 0.5 ? 1 : -1);
                break;
            }
            case Tex::Carpet: {
                double f1, f2;
                uint32_t id;
                cells(x / scale, y / scale, seed, f1, f2, id);
                const double tuft = clamp01(2 - 2.5 * fp / scale);
                // The low eight bits of the tuft's hash choose its mix of the two colours, so
                // neighbouring tufts differ.
                const double heather = (id & 255) / 255.0;
                const V3 fibre = lerp(c1, c2, heather * amount);
                s.albedo = lerp((c1 + c2) * 0.5, fibre * (1 - 0.5 * f1), tuft) * (1 + 0.12 * fbm(x / 60, y / 60, seed + 4, 3, fp / 60));
                break;
            }
            case Tex::Tile: {
                // The grout width as a share of the tile. With pattern 4 and tiles of 200 mm, g is
                // 0.02 and each tile gives up 0.01, or 2 mm, along each side.
                const double fu = fract(u / scale), fw = fract(w / scale), g = pattern / scale;
                const double edge = std::min({fu, 1 - fu, fw, 1 - fw});
                // The edge of the grout is softened over one footprint, so distant joints blur
                // instead of flickering.
                const double grout = 1 - smooth(g * 0.5, g * 0.5 + fp / scale + 0.002, edge);
                const int iu = int(std::floor(u / scale)), iw = int(std::floor(w / scale));
                const V3 tile = c1 * (1 + 0.06 * (hashUnit(iu, iw, seed) - 0.5)) * (1 + 0.03 * fbm(x / 20, y / 20, seed + 2, 4, fp / 20));
                s.albedo = lerp(tile, c2, grout);
                s.spec = spec * (1 - grout), s.rough = rough + 0.4 * grout;
                break;
            }
            case Tex::Concrete: {
                double f1, f2;
                uint32_t id;
                cells(x / 3.0, y / 3.0, seed, f1, f2, id);
                // About one cell in seven holds a pore, a dark dot at the cell's point, gone once
                // a ray covers 3 mm.
                const double pore = (id % 7 == 0) ? (1 - smooth(0.05, 0.12, f1)) * clamp01(2 - fp / 1.5) : 0;
                s.albedo = c1 * (1 + 0.12 * fbm(x / 80, y / 80, seed + 1, 5, fp / 80, 0.6) + 0.07 * fbm(x / 1.0, y / 1.0, seed + 2, 2, fp)) * (1 - 0.5 * pore);
                break;
            }
            case Tex::Slate: {
                const double layers = fbm(u / 200, w / 25, seed, 5, fp / 25, 0.6);
                s.albedo = lerp(c1, c2, clamp01(0.5 + layers)) * (1 + 0.08 * fbm(x / 2, y / 2, seed + 1, 3, fp / 2));
                break;
            }
            case Tex::Felt: {
                const double fibres = fbm(x / 0.7, y / 0.7, seed, 3, fp / 0.7, 0.6);
                s.albedo = c1 * (1 + 0.15 * fibres + 0.05 * fbm(x / 50, y / 50, seed + 1, 3, fp / 50));
                break;
            }
        }
        return s;
    }

    // Boards along u, `scale` wide and `scale2` long, butt joints staggered;
    // growth rings from a log axis beside each board, late wood darker,
    // pores as streaks along the grain, grooves between boards.
    void planks(double u, double w, double fp, SurfaceSample& s) const {
        const int j = int(std::floor(w / scale));
        const double wf = w - j * scale;
        // Each row of boards starts at its own offset, which staggers the butt joints.
        const double shift = hashUnit(j, 7, seed) * scale2;
        const int seg = int(std::floor((u + shift) / scale2));
        const double uf = u + shift - seg * scale2;
        // One hash per board. Its bits set tone, log centre, ring spacing and arches, so two
        // neighbouring boards look cut from different wood while rays on the same board agree.
        const uint32_t id = hash2(j, seg, seed);
        const double tone = ((id & 1023) / 1023.0 - 0.5) * amount;
        // Places the log's centre between one board width before the board's edge and two after
        // it. Inside the board the rings part to both sides, outside they run one way.
        const double centre = ((id >> 10 & 1023) / 1023.0 * 3 - 1) * scale, spacing = 2.5 + (id >> 20 & 255) / 255.0 * 6;
        // Flat-sawn boards show the rings as arches repeating along the board.
        const double archLength = 300 + (id >> 18 & 511), along = (fract((uf + (id & 4095)) / archLength) - 0.5) * archLength;
        const double arch = (id >> 28 & 1) ? 40 / (archLength * archLength / 4) : 0.0;
        // The distance from the log's centre. On about half the boards it grows by up to 40 mm
        // towards the ends of each arch, which bends the straight lines into arches.
        const double dist = std::abs(wf - centre) + arch * along * along + 3 * fbm(u / 250, wf / 60, seed + uint32_t(j), 3, fp / 60);
        // Rings grow unevenly from year to year: their spacing wanders.
        const double ring = fract(dist / spacing + 1.5 * fbm(dist / (spacing * 6), u / 900, seed + 17, 3, fp / spacing));
        const double vis = clamp01(1.5 - 1.5 * fp / spacing);
        // Late wood darkens over 60 to 92 % of a ring and ends quickly at 100 %, so each ring has
        // one soft and one sharp side. A hash per ring varies the strength.
        const double late = smooth(0.6, 0.92, ring) * (1 - smooth(0.92, 1.0, ring)) * vis * (0.5 + 0.5 * hashUnit(int(dist / spacing), j, seed));
        const double pores = fbm(u / 6, w / 0.35, seed + 11, 2, fp / 0.35);
        const double mottle = fbm(u / 120, w / 30, seed + 13, 3, fp / 30) + 0.7 * fbm(u / 600, w / 25, seed + 19, 2, fp / 25);
        V3 c = lerp(c1, c2, clamp01(0.25 + tone * 0.8 + 0.32 * late + 0.15 * mottle));
        c *= 1 + 0.1 * pores;
        // grooves between boards and at butt joints
        const double groove = pattern > 0 ? pattern * 0.3 : 0.6;
        // Distance to the nearest joint. Lengths above 5000 mean boards without butt joints, and
        // surfaceFor passes 1e9 for those.
        const double dEdge = std::min({wf, scale - wf, scale2 > 5000 ? 1e9 : std::min(uf, scale2 - uf)});
        const double seam = 1 - smooth(groove * 0.5, groove * 0.5 + std::max(0.3, fp), dEdge);
        c = c * (1 - 0.6 * seam);
        s.albedo = c;
        s.rough = rough + 0.3 * seam;
        // Tilts the normal within 2.5 mm of the long edges, so light catches them. Butt joints are
        // left level, and the slope is turned from board to world axes.
        if (dEdge < 2.5 && std::min(wf, scale - wf) <= dEdge) {
            const double g = (wf < scale / 2 ? -1 : 1) * 0.25 * (1 - dEdge / 2.5);
            s.sx = -g * sa, s.sy = g * ca;
        }
    }

    // Threads at `scale` pitch over and under one another (plain or twill),
    // coloured by a print or by coloured threads (stripes, gingham, plaid),
    // on cloth that lies in soft folds.
    void weave(double x, double y, double u, double w, double fp, SurfaceSample& s) const {
        const double p = scale;
        const double cu = u / p, cw = w / p;
        const int iu = int(std::floor(cu)), iw = int(std::floor(cw));
        const double fu = cu - iu, fw = cw - iw;
        const bool twill = pattern & 1;
        // Twill shifts the over-two, under-two step by one thread per row, which makes the
        // diagonal; plain weave alternates. The double modulo gives 0 to 3 for negative thread
        // numbers as well.
        const bool warpUp = twill ? ((iu + iw) % 4 + 4) % 4 < 2 : ((iu + iw) & 1) == 0;
        const double vis = clamp01(2 - 2.5 * fp / p);
        const double across = warpUp ? fw : fu;
        // Darkest, at 65 %, between threads and full on top of them; the contrast goes as vis
        // falls to 0.
        const double shade = 1 - vis * (0.35 - 0.35 * std::sin(CV_PI * across));
        V3 warpC = c1, weftC = c1;
        // 0 is a single colour, 1 stripes from the warp, 2 and 3 coloured threads both ways when a
        // palette exists, and 3 adds the blossoms. Pattern 5 is thus twill with colour scheme 2.
        const int colour = pattern >> 1;
        const size_t n = palette.size();
        if (n > 0 && colour >= 1) {
            const double band = scale2;
            const int bw = int(std::floor(w / band)), bu = int(std::floor(u / band));
            // Wraps the stripe number into the palette, again with a second modulo for stripes on
            // the negative side.
            warpC = palette[size_t(((bw % int(n)) + int(n)) % int(n))];
            if (colour >= 2) weftC = palette[size_t(((bu % int(n)) + int(n)) % int(n))];
        }
        // When single threads can no longer be seen the two colours mix half and half. That is
        // what turns crossing stripes into gingham at a distance.
        V3 c = (warpUp ? warpC : weftC) * (1 - 0.5 * (1 - vis)) + (warpUp ? weftC : warpC) * (0.5 * (1 - vis));
        if (colour == 3) {  // a printed pattern of blossoms
            const double blot = fbm(x / 25, y / 25, seed + 3, 3, fp / 25);
            c = lerp(c, c3, smooth(0.25, 0.32, blot));
        }
        c *= shade * (1 + 0.05 * fbm(x / 0.5, y / 0.5, seed + 5, 2, fp / 0.5));
        s.albedo = c;
        if (bump > 0) {  // folds of the cloth
            // The height of the cloth. The absolute value gives ridges with creases, and the
            // second term rounds, broader swells.
            auto fold = [&](double X, double Y) {
                const double a = fbm(X / 140, Y / 60, seed + 21, 3, fp / 60), b = fbm(X / 50, Y / 110, seed + 22, 2, fp / 50);
                return bump * (12 * std::abs(a) + 6 * b);
            };
            const double e = 2.0, h0 = fold(u, w);
            const double gu = (fold(u + e, w) - h0) / e, gw = (fold(u, w + e) - h0) / e;
            // The slopes were taken along the weave and are turned back to world x and y here.
            s.sx = gu * ca - gw * sa, s.sy = gu * sa + gw * ca;
        }
    }
};


// ---------------------------------------------------------------- light

struct Light {
    std::string name;
    bool directional = false;
    V3 pos, dir;         // a near source's centre; or the direction towards a distant one
    V3 colour;           // colour times strength
    double radius = 10;  // mm; radians for a distant source
    V3 aim{0, 0, -1};
    // 0 shines equally in all directions; higher values narrow the beam.
    double cone = 0;     // a shade's spread: emission ~ cos^cone of the angle off its aim
    // The sun through a window: the opening and its blind's slats.
    bool window = false;
    V3 winO, winU, winN;  // a lower corner, its horizontal direction, its normal into the room
    // slat is the blind's pitch in mm, 0 for no blind, and slatOpen the open share of each pitch.
    double winW = 0, winH = 0, slat = 0, slatOpen = 1;

    // Direction towards the source, the irradiance it brings at normal
    // incidence, and its angular radius, seen from p.
    void towards(const V3& p, V3& l, V3& e, double& alpha) const {
        if (directional) {
            l = dir, e = colour, alpha = radius;
            return;
        }
        const V3 d = pos - p;
        // Distances below 1 mm count as 1 mm, which keeps the inverse square finite at the source.
        const double r2 = std::max(1.0, d.dot(d)), r = std::sqrt(r2);
        l = d * (1 / r);
        double k = 1 / r2;
        // -l is the direction from the lamp to p. Places behind the shade's aim get 0.
        if (cone > 0) k *= std::pow(std::max(0.0, -l.dot(aim)), cone);
        e = colour * k, alpha = radius / r;
    }
    // Share of the sun passing the window and its slats to reach p.
    double through(const V3& p) const {
        if (!window) return 1;
        const double dn = dir.dot(winN);
        // dir points to the sun and winN into the room, so they must oppose each other. Otherwise
        // the light cannot come in through this wall.
        if (dn >= -1e-6) return 0;
        const double lambda = (winO - p).dot(winN) / dn;
        const V3 q = p + dir * lambda;
        // h and z are where the line to the sun crosses the opening. The edge softens with the
        // distance to it: at 1000 mm and a radius of 0.0047 the soft band is 4.7 mm to each side.
        const double h = (q - winO).dot(winU), z = q.z - winO.z, pen = std::max(0.5, lambda * radius);
        double k = smooth(-pen, pen, h) * smooth(-pen, pen, winW - h) * smooth(-pen, pen, z) * smooth(-pen, pen, winH - z);
        if (slat > 0) {
            const double f = fract(z / slat), soft = std::min(0.45, pen / slat);
            // Light passes where the position within one slat pitch lies between 0 and slatOpen,
            // with the same softness limited to 0.45 of a pitch.
            k *= smooth(-soft, soft, slatOpen - f) * smooth(-soft, soft, f);
        }
        return k;
    }
};

// Things above the desk that shadow it without being seen: the phone, the
// user's head, shoulders and arm. Each is a flat outline at a height.
struct Blocker {
    std::vector<V3> outline;
    double opacity = 1;
};

// Filled by makePhoto and read only from buildGrid on. Adding a light after shadows has run would
// leave Grid::vis too short for shade.
struct Scene {
    Surface desk;
    std::vector<Paper> papers;
    std::vector<Sheet> sheets;
    std::vector<Solid> solids;
    std::vector<Light> lights;
    std::vector<Blocker> blockers;
    V3 ambient;
};

// ---------------------------------------------------------------- camera

// A pinhole with a division-model lens: a ray leaves pixel p along the
// undistorted direction p / (1 + k |p|^2) (in focal units from the centre).
struct Camera {
    V3 C, ex{1, 0, 0}, ey{0, -1, 0}, ez{0, 0, -1};
    double f = 1200, cx = 800, cy = 600, k = 0;
    // The inverse of project. Pixel centres are at half values, so callers add 0.5.
    V3 ray(double px, double py) const {
        const double xd = (px - cx) / f, yd = (py - cy) / f, s = 1 / (1 + k * (xd * xd + yd * yd));
        return (ex * (xd * s) + ey * (yd * s) + ez).unit();
    }
    // Used for the true corners, so it must match ray exactly. It solves r = d / (1 + k d^2) for
    // d: with k = -0.05 a point at 0.5 focal units lands at 0.494, and 0.494 / (1 - 0.05 * 0.244)
    // is 0.5 again.
    cv::Point2d project(const V3& p) const {
        const V3 q = p - C;
        // A point at or behind the camera is given a tiny depth instead of a division by zero or a
        // flipped sign.
        const double zc = std::max(1e-6, q.dot(ez)), xu = q.dot(ex) / zc, yu = q.dot(ey) / zc, ru = std::hypot(xu, yu);
        double scale = 1;
        if (k != 0 && ru > 1e-12) {
            const double disc = 1 - 4 * k * ru * ru;
            // If no real solution exists the point is placed at the radius where the mapping turns
            // back.
            scale = (disc > 0 ? (1 - std::sqrt(disc)) / (2 * k * ru) : 1 / (2 * k * ru)) / ru;
        }
        return {cx + f * xu * scale, cy + f * yu * scale};
    }
    // Measured along the viewing axis and not along the ray, which is what the blur from defocus
    // depends on.
    double depth(const V3& p) const { return (p - C).dot(ez); }
    // Looking at `target` from `distance` along a direction `tilt` off the
    // vertical towards azimuth `towards`, turned by `roll` about the axis.
    void aim(const V3& target, double distance, double tilt, double towards, double roll) {
        const V3 back(std::sin(tilt) * std::cos(towards), std::sin(tilt) * std::sin(towards), std::cos(tilt));
        C = target + back * distance;
        ez = -back;
        const V3 ref(-std::sin(towards), std::cos(towards), 0);
        const V3 x0 = (ref - ez * ref.dot(ez)).unit(), y0 = ez.cross(x0);
        ex = x0 * std::cos(roll) + y0 * std::sin(roll);
        ey = ez.cross(ex);
    }
};

// ---------------------------------------------------------------- height map

// The scene seen from straight above: for each cell of the desk, the lowest
// and highest solid or paper over it, then per light the share of the source
// that each cell's top sees, and the ambient light it gets.
struct Grid {
    double x0 = 0, y0 = 0, cell = 1;
    int w = 1, h = 1;
    // Lowest and highest point per cell, the highest point within 4 and within 16 cells, and the
    // share of ambient light.
    cv::Mat lo, hi, max9, max33, ao;
    std::vector<cv::Mat> vis;
    double zTop = 0;

    // Bilinear between cell centres, hence the half cell. Places outside take the value at the
    // border, and the limit of 1.001 leaves room for the neighbour on the right and below.
    float at(const cv::Mat& m, double x, double y) const {
        const double gx = std::clamp((x - x0) / cell - 0.5, 0.0, w - 1.001), gy = std::clamp((y - y0) / cell - 0.5, 0.0, h - 1.001);
        const int i = int(gx), j = int(gy);
        const double fx = gx - i, fy = gy - j;
        const float* r0 = m.ptr<float>(j);
        const float* r1 = m.ptr<float>(std::min(j + 1, h - 1));
        const int i1 = std::min(i + 1, w - 1);
        return float((r0[i] * (1 - fx) + r0[i1] * fx) * (1 - fy) + (r1[i] * (1 - fx) + r1[i1] * fx) * fy);
    }
};

// Gaussian blur by sigma cells, on a reduced copy when sigma is large.
inline cv::Mat blurred(const cv::Mat& m, double sigma) {
    if (sigma < 0.3) return m.clone();
    cv::Mat out;
    if (sigma < 4) {
        cv::GaussianBlur(m, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        return out;
    }
    // For sigma 20 the map is shrunk tenfold and blurred by 2, which costs far less than the full
    // blur and looks the same once enlarged.
    const double k = std::min(16.0, std::floor(sigma / 2));
    cv::Mat small;
    cv::resize(m, small, cv::Size(std::max(2, int(m.cols / k)), std::max(2, int(m.rows / k))), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / k, sigma / k, cv::BORDER_REPLICATE);
    cv::resize(small, out, m.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

// Sizes the map from where rays through the frame's border meet the desk, then drops every sheet
// and solid into it. All objects must be in the scene with their bounds set before this.
inline Grid buildGrid(const Scene& sc, const Camera& cam, cv::Size frame) {
    Grid g;
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (int k = 0; k <= 32; ++k)
        for (int side = 0; side < 4; ++side) {
            const double f = k / 32.0;
            const double px = side == 0 ? f * frame.width : side == 1 ? frame.width : side == 2 ? (1 - f) * frame.width : 0;
            const double py = side == 0 ? 0 : side == 1 ? f * frame.height : side == 2 ? frame.height : (1 - f) * frame.height;
            const V3 d = cam.ray(px, py);
            // Rays that are level or nearly so would land far away or never, so they are cut at
            // 4000 mm.
            const double t = d.z < -0.05 ? -cam.C.z / d.z : 4000;
            const V3 p = cam.C + d * std::min(t, 4000.0);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    // Keeps objects just outside the frame in the map, so their shadows can still fall into it.
    const double margin = 80;
    minX = std::max(minX - margin, cam.C.x - 3000), maxX = std::min(maxX + margin, cam.C.x + 3000);
    minY = std::max(minY - margin, cam.C.y - 3000), maxY = std::min(maxY + margin, cam.C.y + 3000);
    // About one cell for every two pixels of the frame.
    g.cell = std::max(0.5, std::sqrt((maxX - minX) * (maxY - minY) / (0.47 * frame.area())));
    g.x0 = minX, g.y0 = minY;
    g.w = std::max(8, int(std::ceil((maxX - minX) / g.cell))), g.h = std::max(8, int(std::ceil((maxY - minY) / g.cell)));
    // A cell nothing covers has its lowest point far above its highest, so no interval of heights
    // can overlap it. The -1 keeps it below every ray, which start above 0.
    g.lo = cv::Mat(g.h, g.w, CV_32F, cv::Scalar(1e6));
    g.hi = cv::Mat(g.h, g.w, CV_32F, cv::Scalar(-1));
    // Visits the cells a bounding box touches, limited to the grid, and passes each one's centre
    // in world millimetres.
    auto cellsOver = [&](double ax, double bx, double ay, double by, auto&& fn) {
        const int i0 = std::max(0, int((ax - g.x0) / g.cell)), i1 = std::min(g.w - 1, int((bx - g.x0) / g.cell) + 1);
        const int j0 = std::max(0, int((ay - g.y0) / g.cell)), j1 = std::min(g.h - 1, int((by - g.y0) / g.cell) + 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) fn(i, j, g.x0 + (i + 0.5) * g.cell, g.y0 + (j + 0.5) * g.cell);
    };
    for (const Sheet& s : sc.sheets)
        cellsOver(s.minX, s.maxX, s.minY, s.maxY, [&](int i, int j, double x, double y) {
            double u, v, z, mu, mv;
            s.material(x, y, u, v, z);
            if (!s.part(u, v, mu, mv)) return;
            float& hi = g.hi.at<float>(j, i);
            float& lo = g.lo.at<float>(j, i);
            // The sheet's underside is placed a little lower than it is, so thin paper is not
            // slipped through between two steps of a shadow ray. Objects sharing a cell merge into
            // one span from the lowest to the highest.
            hi = std::max(hi, float(z)), lo = std::min(lo, float(z - s.thick - 0.05));
        });
    for (const Solid& s : sc.solids)
        cellsOver(s.bc.x - s.br, s.bc.x + s.br, s.bc.y - s.br, s.bc.y + s.br, [&](int i, int j, double x, double y) {
            double lo, hi;
            if (!s.column(x, y, lo, hi)) return;
            float& H = g.hi.at<float>(j, i);
            float& L = g.lo.at<float>(j, i);
            H = std::max(H, float(hi)), L = std::min(L, float(lo));
        });
    double top = 0;
    cv::minMaxLoc(g.hi, nullptr, &top);
    g.zTop = std::max(0.0, top);
    // Windows of 9 and 33 cells reach 4 and 16 cells to each side. shadows skips by those
    // distances, so the sizes and the steps must change together.
    cv::dilate(g.hi, g.max9, cv::getStructuringElement(cv::MORPH_RECT, {9, 9}));
    cv::dilate(g.hi, g.max33, cv::getStructuringElement(cv::MORPH_RECT, {33, 33}));
    return g;
}

// Per light: march from each cell's top towards the source across the
// height map (skipping stretches whose highest point lies below the ray);
// soften each shadow by the distance to what casts it times the source's
// angular size, averaged over its neighbourhood; then the blockers above,
// each cast along the light and softened by its own height.
inline void shadows(const Scene& sc, Grid& g, const V3& centre) {
    g.vis.clear();
    // Starts the ray above its own cell, since otherwise a sloping sheet would shade itself from
    // one cell to the next. It grows with the cell because the steps in height do.
    const double bias = 0.2 + 0.3 * g.cell;
    for (const Light& L : sc.lights) {
        cv::Mat hard(g.h, g.w, CV_32F, cv::Scalar(1)), dist(g.h, g.w, CV_32F, cv::Scalar(0));
        cv::parallel_for_(cv::Range(0, g.h), [&](const cv::Range& rows) {
            for (int j = rows.start; j < rows.end; ++j)
                for (int i = 0; i < g.w; ++i) {
                    const double x = g.x0 + (i + 0.5) * g.cell, y = g.y0 + (j + 0.5) * g.cell;
                    const double h0 = std::max(0.0f, g.hi.at<float>(j, i));
                    V3 l, e;
                    double alpha;
                    L.towards(V3(x, y, h0), l, e, alpha);
                    // A source at or below the horizon gives the cell no light.
                    if (l.z <= 0.01) { hard.at<float>(j, i) = 0; continue; }
                    const double lxy = std::hypot(l.x, l.y);
                    // The source is straight above, so no other cell can be in the way.
                    if (lxy < 1e-6) continue;
                    const double dx = l.x / lxy, dy = l.y / lxy, slope = l.z / lxy;
                    const double reach = L.directional ? 1e18 : std::hypot(L.pos.x - x, L.pos.y - y);
                    double s = g.cell;
                    while (s < reach) {
                        // The ray's height at the start and the end of this step; a cell blocks it
                        // if its span overlaps that interval.
                        const double zA = h0 + bias + (s - g.cell) * slope, zB = h0 + bias + s * slope;
                        // The ray has risen above everything in the scene, so the rest of the way
                        // is clear.
                        if (zA > g.zTop) break;
                        const int qi = int((x + dx * s - g.x0) / g.cell), qj = int((y + dy * s - g.y0) / g.cell);
                        if (qi < 0 || qj < 0 || qi >= g.w || qj >= g.h) break;
                        // Nothing within 16 cells reaches up to the ray, and the ray only rises,
                        // so 16 steps can be taken at once. The finer window below allows 4.
                        if (g.max33.at<float>(qj, qi) < zA) { s += 16 * g.cell; continue; }
                        if (g.max9.at<float>(qj, qi) < zA) { s += 4 * g.cell; continue; }
                        if (g.hi.at<float>(qj, qi) >= zA && g.lo.at<float>(qj, qi) <= zB) {
                            hard.at<float>(j, i) = 0;
                            // Distance to the blocker along the ray and not along the desk; it
                            // decides how soft the edge becomes.
                            dist.at<float>(j, i) = float(s * std::sqrt(1 + slope * slope));
                            break;
                        }
                        s += g.cell;
                    }
                }
        });
        V3 l, e;
        double alpha;
        L.towards(centre, l, e, alpha);
        const double tanA = std::tan(std::min(alpha, 1.2));
        cv::Mat blocked = 1 - hard, sumD, count;
        // A window of about 60 mm, made odd as a centred filter needs and kept between 9 and 121
        // cells. With cells of 0.5 mm it is 120 | 1 = 121.
        const int win = std::clamp(int(60 / g.cell) | 1, 9, 121);
        cv::boxFilter(dist, sumD, -1, {win, win}, {-1, -1}, false, cv::BORDER_REPLICATE);
        cv::boxFilter(blocked, count, -1, {win, win}, {-1, -1}, false, cv::BORDER_REPLICATE);
        // The two averages divided give the mean distance of the blocked cells alone, carried also
        // to the lit cells near the edge. A blocker 20 mm away, a tangent of 0.2 and cells of 0.5
        // mm give 20 * 0.7 * 0.2 / 0.5 = 5.6 cells of blur.
        cv::Mat sigma = sumD / cv::max(count, 1e-3) * (0.7 * tanA / g.cell);
        static const double levels[] = {0, 1, 2, 4, 8, 16, 32, 64};
        std::vector<cv::Mat> soft;
        double sMax = 0;
        cv::minMaxLoc(sigma, nullptr, &sMax);
        // Makes only as many blurred copies as the largest blur needs, the last one at or above it
        // unless the list ends first.
        for (double lv : levels) {
            soft.push_back(blurred(hard, lv));
            if (lv > sMax) break;
        }
        cv::Mat vis(g.h, g.w, CV_32F);
        for (int j = 0; j < g.h; ++j)
            for (int i = 0; i < g.w; ++i) {
                // Each cell mixes the two copies whose blur lies on either side of its own; 5.6
                // cells take 60 % of the copy at 4 and 40 % of the one at 8.
                const double sg = std::min(double(sigma.at<float>(j, i)), levels[soft.size() - 1]);
                int k = 0;
                while (k + 1 < int(soft.size()) && levels[k + 1] <= sg) ++k;
                const int k1 = std::min(k + 1, int(soft.size()) - 1);
                const double f = k1 == k ? 0 : (sg - levels[k]) / (levels[k1] - levels[k]);
                vis.at<float>(j, i) = float(soft[size_t(k)].at<float>(j, i) * (1 - f) + soft[size_t(k1)].at<float>(j, i) * f);
            }
        for (const Blocker& b : sc.blockers) {
            std::vector<cv::Point> poly;
            double height = 0;
            bool ok = true;
            for (const V3& p : b.outline) {
                cv::Point2d q;
                if (L.directional) {
                    if (L.dir.z <= 0.01) { ok = false; break; }
                    // Slides the corner along the light down to the desk.
                    q = {p.x - L.dir.x * p.z / L.dir.z, p.y - L.dir.y * p.z / L.dir.z};
                } else {
                    // A corner level with the light or above it casts no shadow downwards, so the
                    // whole blocker is skipped for this light. This is what happens with the
                    // flash, which sits at the camera.
                    if (p.z >= L.pos.z - 5) { ok = false; break; }
                    // With the light at 1500 mm and the corner at 300 mm, k is 1500 / 1200 = 1.25:
                    // the shadow lies a quarter farther from the light's foot than the corner.
                    const double k = L.pos.z / (L.pos.z - p.z);
                    q = {L.pos.x + (p.x - L.pos.x) * k, L.pos.y + (p.y - L.pos.y) * k};
                }
                height += p.z / b.outline.size();
                poly.emplace_back(int(std::lround((q.x - g.x0) / g.cell * 16)), int(std::lround((q.y - g.y0) / g.cell * 16)));
            }
            if (!ok || poly.size() < 3) continue;
            cv::Mat mask = cv::Mat::zeros(g.h, g.w, CV_32F);
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(1), cv::LINE_AA, 4);
            // The mean height divided by the light's steepness is the length of the slanted path,
            // which takes the place of the traced distance used above.
            const double sg = 0.7 * (height / std::max(0.05, l.z)) * tanA / g.cell;
            // Multiplied in, so where several shadows overlap the light that is left shrinks step
            // by step and cannot go below 0.
            vis = vis.mul(1 - blurred(mask, std::min(sg, 200.0)) * b.opacity);
        }
        g.vis.push_back(vis);
    }
    // Ambient light: less of the sky reaches a cell below its neighbours.
    cv::Mat top = cv::max(g.hi, 0), occl = cv::Mat::zeros(g.h, g.w, CV_32F);
    // Compares each cell with the mean height around it at three reaches: the small one darkens
    // the foot of thin things, the large one the surroundings of mugs and books. A rise of 1.5
    // times the reach counts fully, each reach adds a third, and at least a tenth of the ambient
    // light remains.
    for (double mm : {2.0, 8.0, 30.0}) {
        cv::Mat around = blurred(top, mm / g.cell), rise;
        rise = (around - top) * (1 / (1.5 * mm));
        rise = cv::min(cv::max(rise, 0), 1);
        occl += rise * (1 / 3.0);
    }
    g.ao = 1 - occl * 0.9;
}

// ---------------------------------------------------------------- tracing

inline V3 fetch(const cv::Mat& m, double x, double y) {
    const auto& L = linearTable();
    x = std::clamp(x - 0.5, 0.0, m.cols - 1.001), y = std::clamp(y - 0.5, 0.0, m.rows - 1.001);
    const int i = int(x), j = int(y), i1 = std::min(i + 1, m.cols - 1), j1 = std::min(j + 1, m.rows - 1);
    const double fx = x - i, fy = y - j;
    const cv::Vec3b a = m.at<cv::Vec3b>(j, i), b = m.at<cv::Vec3b>(j, i1), c = m.at<cv::Vec3b>(j1, i), d = m.at<cv::Vec3b>(j1, i1);
    V3 out;
    for (int k = 0; k < 3; ++k) {
        const double v = (L[a[k]] * (1 - fx) + L[b[k]] * fx) * (1 - fy) + (L[c[k]] * (1 - fx) + L[d[k]] * fx) * fy;
        (k == 0 ? out.x : k == 1 ? out.y : out.z) = v;
    }
    return out;
}
// Returns 0 to 1 without conversion to linear light, since it serves as an amount of ink. It reads
// the next texel right and down, so the image must be at least 2 by 2.
inline double fetchGrey(const cv::Mat& m, double x, double y) {
    x = std::clamp(x, 0.0, m.cols - 1.001), y = std::clamp(y, 0.0, m.rows - 1.001);
    const int i = int(x), j = int(y);
    const double fx = x - i, fy = y - j;
    return ((m.at<uchar>(j, i) * (1 - fx) + m.at<uchar>(j, i + 1) * fx) * (1 - fy) +
            (m.at<uchar>(j + 1, i) * (1 - fx) + m.at<uchar>(j + 1, i + 1) * fx) * fy) / 255.0;
}

// Holds references, so scene, grid and camera must outlive it and stay unchanged. All its methods
// are const and share no state, which is what allows render to call trace from many threads.
struct Tracer {
    const Scene& sc;
    const Grid& g;
    const Camera& cam;

    struct Sample {
        V3 radiance;
        double depth = 0;
        // 0 for the desk, 1 and up for solids, 1000 and up for sheets with four numbers each so
        // that a folded flap differs from the face. It relies on fewer than 1000 solids; render
        // compares it to find outlines.
        int id = 0;
        bool page = false;
    };

    struct Look {
        V3 albedo;
        double spec = 0, rough = 0.3;
        bool skin = false;
        V3 glow;  // light given off (a phone's screen)
    };

    // What lies under a sheet at (x, y): the reflectance seen through it.
    V3 beneath(double x, double y, int layer, double fp) const {
        for (int k = int(sc.sheets.size()) - 1; k >= 0; --k) {
            const Sheet& s = sc.sheets[size_t(k)];
            if (s.layer >= layer || x < s.minX || x > s.maxX || y < s.minY || y > s.maxY) continue;
            double u, v, z, mu, mv;
            s.material(x, y, u, v, z);
            if (s.part(u, v, mu, mv)) return sc.papers[size_t(s.paper)].stock;
        }
        return sc.desk.at(x, y, fp).albedo;
    }

    // Darkening where a sheet's edge meets what it lies on.
    double contact(const V3& p, int layer) const {
        double k = 1;
        for (const Sheet& s : sc.sheets) {
            if (s.layer <= layer || p.x < s.minX - 4 || p.x > s.maxX + 4 || p.y < s.minY - 4 || p.y > s.maxY + 4) continue;
            // Only sheets whose base is close to this height count, so a page held up in the hand
            // leaves no line on the desk.
            if (s.z0 - p.z > 3 || s.z0 - p.z < -1) continue;
            double u, v, z;
            s.material(p.x, p.y, u, v, z);
            const double du = std::max({-u, u - s.W, 0.0}), dv = std::max({-v, v - s.H, 0.0}), d = std::hypot(du, dv);
            if (d <= 0 || d > 4) continue;
            const double reach = 0.35 + 0.8 * s.lift + 0.5 * s.thick;
            // Strongest at the edge and fading over reach. A sheet 0.1 mm thick lying flat has a
            // reach of 0.4 mm and leaves 65 % at the edge and 87 % at 0.4 mm from it. More lift
            // widens the line.
            k *= 1 - (0.3 + 0.25 * std::min(1.0, s.thick * 2)) * std::exp(-d / reach);
        }
        return k;
    }

    // p is the place hit, n its normal turned towards the viewer and d the direction of the ray.
    // The result is linear light: diffuse light times colour, plus reflections, plus the surface's
    // own glow.
    V3 shade(const V3& p, const V3& n, const V3& d, const Look& m, double ao) const {
        V3 diffuse = sc.ambient * (ao * (0.6 + 0.4 * std::max(0.0, n.z))), specular;
        const double nv = std::max(0.0, -n.dot(d));
        const V3 refl = d - n * (2 * d.dot(n));
        // Schlick's approximation: 4 % reflection seen straight on, scaled by spec, growing
        // towards a full mirror at grazing angles.
        const double f0 = 0.04 * m.spec, fres = f0 + (1 - f0) * std::pow(1 - nv, 5) * std::min(1.0, m.spec);
        for (size_t k = 0; k < sc.lights.size(); ++k) {
            const Light& L = sc.lights[k];
            V3 l, e;
            double alpha;
            L.towards(p, l, e, alpha);
            double nl = n.dot(l);
            // Lets light reach a little past the edge of shadow, as skin does, and rescales so
            // that full light stays 1.
            if (m.skin) nl = (nl + 0.35) / 1.35;
            if (nl <= 0) continue;
            const double v = g.at(g.vis[k], p.x, p.y) * L.through(p);
            if (v <= 0) continue;
            diffuse += e * (nl * v);
            if (m.spec > 0) {
                const double delta = std::acos(std::clamp(refl.dot(l), -1.0, 1.0));
                // The source's size and the surface's roughness add as squares into one width.
                // Dividing by it spreads the same energy, so a rough surface shows a wide pale
                // glow and a smooth one a small bright spot.
                const double w2 = alpha * alpha + m.rough * m.rough;
                specular += e * (v * fres * std::exp(-delta * delta / w2) / w2);
            }
        }
        // Surroundings that are not traced reflect as an even ambient colour.
        specular += sc.ambient * (fres * ao * 0.8);
        return m.albedo.mul(diffuse) + specular + m.glow;
    }

    // Starts from stock times print, then adds in turn print from the back, the cloudiness of the
    // fibres and whatever shines through from beneath.
    Look sheetLook(const Sheet& s, const SheetHit& h, const V3& p, double fp) const {
        const Paper& pa = sc.papers[size_t(s.paper)];
        Look m;
        const double tpp = fp * pa.ppm;
        // Picks the level at which one ray covers about one texel. A footprint of 0.5 mm at 6
        // texels per mm is 3 texels; log2(3 / 1.2) is 1.3, so level 1 is used with 3 texels per
        // mm.
        const int level = std::clamp(int(std::floor(std::log2(std::max(1.0, tpp / 1.2)))), 0, int(pa.print.size()) - 1);
        const double scale = pa.ppm / double(1 << level);
        const V3 print = fetch(pa.print[size_t(level)], h.u * scale, h.v * scale);
        // The back of a folded corner shows the back colour with just 5 % of the print's contrast.
        V3 albedo = h.part == 1 ? pa.stock.mul(print) : pa.back.mul(lerp(V3(1, 1, 1), print, 0.05));
        if (!pa.through.empty()) {
            const double b = fetchGrey(pa.through, h.u * pa.throughPpm, h.v * pa.throughPpm);
            // On the flap the viewer looks at the back itself, so its print counts eight times as
            // strongly.
            albedo *= 1 - pa.throughAmount * (1 - b) * (h.part == 1 ? 1 : 8);
        }
        albedo *= 1 + pa.formation * fbm(h.u / 4, h.v / 4, pa.seed, 4, fp / 4);
        // A thin sheet lets some light through to what lies beneath and back.
        if (pa.translucency > 0) {
            const V3 under = beneath(p.x, p.y, s.layer, fp);
            const double t2 = pa.translucency * pa.translucency;
            // Light crosses the sheet twice, hence the square, and bounces between sheet and
            // ground, which the denominator sums up. With paper 0.8, ground 0.5 and translucency
            // 0.12 it adds 0.0144 * 0.5 / 0.6 = 0.012.
            albedo = V3(albedo.x + t2 * under.x / (1 - albedo.x * under.x), albedo.y + t2 * under.y / (1 - albedo.y * under.y),
                        albedo.z + t2 * under.z / (1 - albedo.z * under.z));
        }
        m.albedo = albedo, m.spec = pa.gloss, m.rough = pa.rough;
        return m;
    }

    // Starts from the material's plain values and lets the finish change parts of the surface.
    // Face 4 is the top of a box, and local coordinates are measured from its centre.
    Look solidLook(const Solid& s, const SolidHit& h, const V3& p, double fp) const {
        Look m;
        const Material& mt = s.mat;
        m.albedo = mt.albedo, m.spec = mt.spec, m.rough = mt.rough;
        switch (mt.finish) {
            case Finish::Keys:
                if (h.face == 4) {
                    const double pitch = 19, gap = 2.5;
                    const double fx = fract((h.local.x + 300) / pitch), fy = fract((h.local.y + 300 + (std::floor((h.local.x + 300) / pitch)) * 0) / pitch);
                    // Distance in mm to the nearest border between keys: below 1.25 is the gap, up
                    // to 2.5 the key's darker rim, beyond that its top.
                    const double edge = std::min({fx, 1 - fx, fy, 1 - fy}) * pitch;
                    m.albedo = edge < gap / 2 ? mt.second : mt.albedo * (edge < gap ? 0.75 : 1.0);
                    if (edge > gap && fract(std::floor((h.local.x + 300) / pitch) * 0.37 + std::floor((h.local.y + 300) / pitch) * 0.61) < 0.5 &&
                        std::abs(fx - 0.4) < 0.12 && std::abs(fy - 0.4) < 0.15)
                        m.albedo = lerp(mt.albedo, V3(0.8, 0.8, 0.8), 0.6);
                }
                break;
            case Finish::Cover:
                // The top has a coloured band across it. Of the sides, the one at face 1 keeps the
                // cover's colour as the spine; the others show page edges with the boards dark
                // above and below.
                if (h.face == 4) {
                    const double band = h.local.y / (2 * s.half.y) + 0.5;
                    if (band > 0.62 && band < 0.75) m.albedo = mt.second;
                    m.albedo *= 1 + 0.05 * fbm(p.x / 2, p.y / 2, mt.seed, 3, fp / 2);
                } else if (h.face != 1) {  // page edges, cream with fine lines
                    const double lines = 0.9 + 0.1 * std::sin(h.local.z * 9);
                    m.albedo = rgb(232, 225, 205) * (h.local.z > s.half.z * 0.8 || h.local.z < -s.half.z * 0.8 ? 0.4 : lines);
                    m.spec = 0.1, m.rough = 0.5;
                }
                break;
            case Finish::Mug:
                if (h.face == 1) {
                    const double r = std::hypot(h.local.x, h.local.y);
                    // Inside a rim 4 mm wide the top disc is the drink, dark and smooth enough to
                    // mirror the lights. The mug is a solid cylinder, so the drink stands level
                    // with the rim.
                    if (r < s.half.x - 4) m.albedo = mt.second, m.spec = 1.0, m.rough = 0.05;
                }
                break;
            case Finish::Pen:
                // local.x runs from 0 to 1 along the pen, so the first 22 % take the second
                // colour.
                if (h.local.x < 0.22) m.albedo = mt.second;
                break;
            case Finish::Screen:
                if (h.face == 4) {
                    const double bx = s.half.x - std::abs(h.local.x), by = s.half.y - std::abs(h.local.y);
                    m.albedo = std::min(bx, by) < 3.5 ? mt.second : V3(0.005, 0.005, 0.006);
                    m.spec = 1.2, m.rough = 0.03;
                }
                break;
            case Finish::Metal:
                m.albedo = mt.albedo * (1 + 0.15 * fbm(p.x / 1.5, p.y / 1.5, mt.seed, 3, fp / 1.5));
                break;
            case Finish::Skin:
                m.skin = true;
                m.albedo = mt.albedo * (1 + 0.06 * fbm(p.x / 6, p.y / 6, mt.seed, 3, fp / 6));
                break;
            default: break;
        }
        return m;
    }

    // Finds the nearest surface, then works out its look and its light. Coordinates are pixels
    // with the centre of the first at (0.5, 0.5).
    Sample trace(double px, double py) const {
        Sample out;
        const V3 o = cam.C, d = cam.ray(px, py);
        // The desk is the first candidate; each solid or sheet must then beat the best distance so
        // far, which also lets the intersection tests give up early.
        double best = d.z < -1e-6 ? -o.z / d.z : 1e7;
        int what = 0;
        SolidHit sh, shBest;
        SheetHit ph, phBest;
        for (size_t i = 0; i < sc.solids.size(); ++i)
            if (traceSolid(sc.solids[i], o, d, best, sh)) best = sh.t, shBest = sh, what = 1 + int(i);
        for (size_t i = 0; i < sc.sheets.size(); ++i)
            if (traceSheet(sc.sheets[i], o, d, best, ph)) best = ph.t, phBest = ph, what = 1000 + int(i) * 4 + ph.part;
        for (const Sheet& s : sc.sheets)
            if (s.target && !out.page) out.page = traceSheet(s, o, d, 1e9, ph);
        const V3 p = o + d * best;
        out.depth = cam.depth(p);
        out.id = what;
        // The width of one pixel at this distance, in mm.
        const double pixel = best / cam.f;
        V3 n;
        Look m;
        double ao = g.at(g.ao, p.x, p.y);
        if (what >= 1000) {
            const Sheet& s = sc.sheets[size_t((what - 1000) / 4)];
            n = phBest.n;
            // A slanted surface stretches the footprint. The limit of 0.25 holds the stretch at
            // four times, so text seen at a flat angle is not blurred away completely.
            const double fp = pixel / std::max(0.25, -d.dot(n));
            m = sheetLook(s, phBest, p, fp);
            ao *= contact(p, s.layer);
        } else if (what >= 1) {
            const Solid& s = sc.solids[size_t(what - 1)];
            n = shBest.n;
            m = solidLook(s, shBest, p, pixel / std::max(0.25, -d.dot(n)));
        } else {
            const double fp = pixel / std::max(0.2, -d.z);
            const SurfaceSample ss = sc.desk.at(p.x, p.y, fp);
            n = V3(-ss.sx, -ss.sy, 1).unit();
            m.albedo = ss.albedo, m.spec = ss.spec, m.rough = ss.rough;
            // -1 stands for the desk itself, so sheets on layer 0 and up darken it beside their
            // edges.
            ao *= contact(p, -1);
        }
        // Makes the normal face the viewer; shade would otherwise take a surface bent away from
        // the camera for unlit.
        if (n.dot(d) > 0) n = -n;
        out.radiance = shade(p, n, d, m, ao);
        return out;
    }
};

// Every pixel traced once through its centre; where what was hit changes
// from one pixel to the next, four more rays on a rotated grid are averaged
// in, so outlines are smooth without tracing every pixel five times.
inline void render(const Tracer& tr, cv::Size frame, cv::Mat& radiance, cv::Mat& depth, cv::Mat& page) {
    radiance.create(frame, CV_32FC3), depth.create(frame, CV_32F), page.create(frame, CV_8U);
    cv::Mat ids(frame, CV_32S);
    cv::parallel_for_(cv::Range(0, frame.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const Tracer::Sample s = tr.trace(x + 0.5, y + 0.5);
                radiance.at<cv::Vec3f>(y, x) = cv::Vec3f(float(s.radiance.x), float(s.radiance.y), float(s.radiance.z));
                depth.at<float>(y, x) = float(s.depth);
                page.at<uchar>(y, x) = s.page ? 255 : 0;
                ids.at<int>(y, x) = s.id;
            }
    });
    cv::parallel_for_(cv::Range(0, frame.height), [&](const cv::Range& rows) {
        static const double offsets[4][2] = {{0.125, 0.375}, {0.625, 0.125}, {0.875, 0.625}, {0.375, 0.875}};
        for (int y = rows.start; y < rows.end; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const int id = ids.at<int>(y, x);
                // Compares with the four direct neighbours. Print and wood grain do not change the
                // id, so they are not refined here; their own filtering handles them.
                const bool edge = (x + 1 < frame.width && ids.at<int>(y, x + 1) != id) || (x > 0 && ids.at<int>(y, x - 1) != id) ||
                                  (y + 1 < frame.height && ids.at<int>(y + 1, x) != id) || (y > 0 && ids.at<int>(y - 1, x) != id);
                if (!edge) continue;
                cv::Vec3f sum = radiance.at<cv::Vec3f>(y, x);
                for (const auto& o : offsets) {
                    const V3 r = tr.trace(x + o[0], y + o[1]).radiance;
                    sum += cv::Vec3f(float(r.x), float(r.y), float(r.z));
                }
                // The centre ray and the four extra ones count equally. Depth and page mask keep
                // the value of the centre ray.
                radiance.at<cv::Vec3f>(y, x) = sum * 0.2f;
            }
    });
}


// ---------------------------------------------------------------- the phone

inline cv::Mat luminance(const cv::Mat& bgr) {
    cv::Mat y;
    cv::transform(bgr, y, cv::Matx13f(0.0722f, 0.7152f, 0.2126f));
    return y;
}
// Looks at every fourth pixel in both directions, a sixteenth of the image, which is enough for
// exposure. The result is at least 1e-6 because callers divide by it.
inline double percentile(const cv::Mat& grey, double q) {
    std::vector<float> v;
    v.reserve(size_t(grey.total() / 16 + 16));
    for (int y = 0; y < grey.rows; y += 4)
        for (int x = 0; x < grey.cols; x += 4) v.push_back(grey.at<float>(y, x));
    if (v.empty()) return 1;
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return std::max(1e-6f, v[k]);
}
inline void addToChannels(cv::Mat& bgr, const cv::Mat& delta) {
    cv::Mat d3;
    cv::merge(std::vector<cv::Mat>{delta, delta, delta}, d3);
    bgr += d3;
}
// The same factor for all three channels changes brightness and leaves the hue alone.
inline void scaleChannels(cv::Mat& bgr, const cv::Mat& k) {
    cv::Mat k3;
    cv::merge(std::vector<cv::Mat>{k, k, k}, k3);
    bgr = bgr.mul(k3);
}
// Values outside 0 to 1 are cut off. It walks the matrix as one long array, so the input must be
// continuous, as freshly created matrices are.
inline cv::Mat encodeSrgb(const cv::Mat& linear) {
    cv::Mat out(linear.size(), linear.type());
    const int n = int(linear.total() * linear.channels());
    const float* a = linear.ptr<float>();
    float* b = out.ptr<float>();
    for (int i = 0; i < n; ++i) {
        const float v = std::clamp(a[i], 0.f, 1.f);
        b[i] = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
    }
    return out;
}

// The light reaching the sensor becomes a phone's JPEG: the lens's depth of
// field and the hand's shake, vignetting and a little colour fringing, sensor
// noise that grows with the signal, white balance that leaves some of the
// cast, local tone mapping, a tone curve, noise reduction, sharpening
// and JPEG.
inline cv::Mat develop(cv::Mat img, const cv::Mat& depth, double focus, const Camera& cam, Rng& r, std::string& recipe, bool camera) {
    const cv::Size size = img.size();
    // Puts the 97th percentile of brightness at 0.82, which leaves room for reflections above it
    // and does not depend on how strong the lights are.
    double exposure = 0.82 / percentile(luminance(img), 0.97);
    // Returns before any random number is taken and before anything is added to the recipe.
    if (!camera) {
        cv::Mat out;
        encodeSrgb(img * exposure).convertTo(out, CV_8UC3, 255);
        return out;
    }
    exposure *= r.uni(0.8, 1.15);
    img *= exposure;
    // Depth of field: the blur circle of each pixel from its depth and the focus distance.
    const double aperture = r.uni(1.2, 3.2);
    const bool misfocus = r.chance(0.07);
    // Usually within a few per cent of the page's depth; in 7 % of photos clearly in front of it
    // or behind.
    const double focusAt = focus * (misfocus ? (r.chance(0.5) ? r.uni(0.7, 0.85) : r.uni(1.2, 1.5)) : 1 + 0.03 * r.normal());
    if (misfocus) recipe += "/misfocus";
    {
        cv::Mat sigma(size, CV_32F);
        double worst = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double d = std::max(1.0f, depth.at<float>(y, x));
                // The blur grows with the difference of the reciprocal depths. With aperture 2, f
                // = 1300 pixels, a depth of 400 mm and focus at 500 mm it is 0.5 * 2 * 1300 *
                // 0.0005 / 1.2 = 0.54 pixels.
                const double s = 0.5 * aperture * cam.f * std::abs(1 / d - 1 / focusAt) / 1.2;
                sigma.at<float>(y, x) = float(s);
                worst = std::max(worst, s);
            }
        static const double levels[] = {0, 0.7, 1.4, 2.8, 5.6, 11.2};
        std::vector<cv::Mat> versions{img};
        // Adds blurred copies until one is at least as soft as the worst pixel needs or the list
        // ends; a picture in focus therefore costs one blur or none. Each pixel then mixes the two
        // nearest copies.
        for (int k = 1; k < 6 && levels[k - 1] < worst; ++k) {
            cv::Mat b;
            cv::GaussianBlur(img, b, cv::Size(0, 0), levels[k]);
            versions.push_back(b);
        }
        if (versions.size() > 1) {
            cv::Mat out(size, CV_32FC3);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const double s = std::min(double(sigma.at<float>(y, x)), levels[versions.size() - 1]);
                    int k = 0;
                    while (k + 1 < int(versions.size()) && levels[k + 1] <= s) ++k;
                    const int k1 = std::min(k + 1, int(versions.size()) - 1);
                    const float f = k1 == k ? 0.f : float((s - levels[k]) / (levels[k1] - levels[k]));
                    out.at<cv::Vec3f>(y, x) = versions[size_t(k)].at<cv::Vec3f>(y, x) * (1 - f) + versions[size_t(k1)].at<cv::Vec3f>(y, x) * f;
                }
            img = out;
        }
        if (worst > 2.5) recipe += "/dof";
    }
    // Hand shake during the exposure: a short, slightly curved path.
    if (r.chance(0.3)) {
        const double len = r.chance(0.3) ? r.uni(3, 8) : r.uni(1, 3), ang = r.uni(0, CV_PI), bendK = r.uni(-0.4, 0.4);
        // Odd, so the kernel has a middle, and wide enough to hold the whole path with its round
        // pen.
        const int ks = int(std::ceil(len)) * 2 + 3;
        cv::Mat k = cv::Mat::zeros(ks, ks, CV_32F);
        for (int i = 0; i <= 40; ++i) {
            const double t = i / 40.0 - 0.5, a = ang + bendK * t;
            const double x = ks / 2.0 + std::cos(a) * t * len, y = ks / 2.0 + std::sin(a) * t * len;
            cv::circle(k, cv::Point(int(x * 16), int(y * 16)), 8, cv::Scalar(1), cv::FILLED, cv::LINE_AA, 4);
        }
        // The weights must add up to 1, or the shake would change the exposure.
        k /= cv::sum(k)[0];
        cv::filter2D(img, img, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
        if (len >= 3) recipe += "/shake";
    }
    // Lateral colour: red and blue imaged at slightly different scales.
    if (r.chance(0.35)) {
        std::vector<cv::Mat> ch;
        cv::split(img, ch);
        const double c = r.uni(0.0004, 0.0015);
        for (int k : {0, 2}) {
            // Blue shrinks and red grows about the middle while green stays, so the corners, which
            // follow the lens model, match the green image. With c = 0.001 the shift is 1 pixel at
            // 1000 pixels from the middle.
            const double sc = k == 0 ? 1 - c : 1 + c;
            cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(size.width / 2.f, size.height / 2.f), 0, sc);
            cv::warpAffine(ch[size_t(k)], ch[size_t(k)], m, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        }
        cv::merge(ch, img);
    }
    // What the lens-shading correction leaves of the vignetting.
    {
        const double v = r.uni(0.05, 0.35), half = std::hypot(size.width, size.height) / 2;
        cv::Mat k(size, CV_32F);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // 0 at the optical centre and about 1 in the corners, where the light is reduced
                // by the full v.
                const double q = std::hypot(x - cam.cx, y - cam.cy) / half;
                k.at<float>(y, x) = float(1 - v * q * q * (0.7 + 0.3 * q * q));
            }
        scaleChannels(img, k);
    }
    // Sensor noise: shot noise from the electrons collected, read noise
    // beneath it, spatially correlated a little by demosaicking.
    const double electrons = std::exp(r.uni(std::log(250.0), std::log(5000.0))), read = r.uni(0.001, 0.005);
    {
        cv::Mat noise(size, CV_32FC3);
        // Seeded from the photo's own stream, so the noise belongs to the seed as everything else
        // does.
        cv::RNG sensor(r.next());
        sensor.fill(noise, cv::RNG::NORMAL, 0, 1);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 0.55);
        // The small blur ties neighbouring pixels together but also weakens the noise to a little
        // over half; this roughly restores it.
        noise *= 1.9;
        cv::Mat variance, sd;
        cv::max(img, cv::Scalar::all(0), variance);
        // Variance is signal / electrons plus read noise squared. With 1000 electrons a signal of
        // 0.18 has a deviation of about 0.013, and black keeps the read noise.
        variance.convertTo(variance, -1, 1 / electrons, read * read);
        cv::sqrt(variance, sd);
        img += noise.mul(sd);
        char b[24];
        std::snprintf(b, sizeof b, "/e%d", int(electrons));
        recipe += b;
    }
    // White balance from the brighter half, at 55 to 95 % strength.
    {
        cv::Mat y = luminance(img);
        // Only pixels above the median are averaged, which leaves out dark objects and favours
        // paper.
        const double cut = percentile(y, 0.5);
        cv::Mat mask = y > cut;
        const cv::Scalar mean = cv::mean(img, mask);
        const double strength = r.uni(0.55, 0.95);
        std::vector<cv::Mat> ch;
        cv::split(img, ch);
        // Green is the reference. At strength 1 the bright half would become exactly neutral; at
        // less, part of the lamp's colour remains. If red averages twice the green, strength 0.5
        // scales it by 0.71.
        for (int k = 0; k < 3; ++k) ch[size_t(k)] *= std::pow(mean[1] / std::max(1e-6, mean[k]), strength);
        cv::merge(ch, img);
    }
    // Local tone mapping: the frame's large-scale brightness compressed
    // about mid grey, its detail kept or boosted.
    {
        // The small floor keeps the logarithm finite where noise has pushed values to 0 or below.
        cv::Mat y = cv::max(luminance(img), 1e-4), logY, base;
        cv::log(y, logY);
        base = blurred(logY, std::hypot(size.width, size.height) * r.uni(0.015, 0.05));
        const double c = r.uni(0.55, 0.9), detail = r.uni(1.0, 1.3), grey = std::log(0.18);
        // In logarithms a factor becomes a difference, so multiplying by c below 1 squeezes
        // large-scale contrast. An area four times as bright as mid grey with c = 0.75 becomes
        // 4^0.75 = 2.8 times as bright, while detail within it is kept or strengthened.
        cv::Mat mapped = (base - grey) * c + (logY - base) * detail + grey, ratio;
        cv::exp(mapped, mapped);
        ratio = mapped / y;
        scaleChannels(img, ratio);
        // Squeezing moves the overall brightness, so the 98.5th percentile is set back to 0.93.
        img *= 0.93 / percentile(luminance(img), 0.985);
    }
    // Tone curve and colour.
    img = encodeSrgb(img);
    {
        const double s = r.uni(0.05, 0.35), sat = r.uni(1.0, 1.25);
        cv::Mat y = luminance(img);
        // Mixes an S curve into the straight line: at y = 0.25 the curve gives 0.156, and with s =
        // 0.2 the result is 0.231. Shadows get darker and highlights lighter, with 0, 0.5 and 1
        // unchanged.
        cv::Mat curve = y.mul(y).mul(3 - 2 * y) * s + y * (1 - s), y3, c3;
        cv::merge(std::vector<cv::Mat>{y, y, y}, y3);
        cv::merge(std::vector<cv::Mat>{curve, curve, curve}, c3);
        // Rebuilds the colour as the new brightness plus the difference from the old one,
        // stretched by the saturation.
        img = c3 + (img - y3) * sat;
    }
    // Noise reduction, stronger with more noise: chroma smoothed widely,
    // luma smoothed where it differs little from its neighbours, which takes
    // fine texture with the noise.
    {
        // The noise expected at mid grey, which sets how large a brightness difference the filter
        // below may smooth over.
        const double level = std::sqrt(0.18 / electrons + read * read);
        cv::Mat y = luminance(img), y3, chroma, yNr;
        cv::merge(std::vector<cv::Mat>{y, y, y}, y3);
        chroma = img - y3;
        cv::GaussianBlur(chroma, chroma, cv::Size(0, 0), r.uni(1.2, 3.0));
        cv::bilateralFilter(y, yNr, 5, float(std::clamp(level * r.uni(2.5, 5.0), 0.015, 0.12)), r.uni(1.2, 2.5));
        cv::merge(std::vector<cv::Mat>{yNr, yNr, yNr}, y3);
        img = y3 + chroma;
    }
    // Sharpening, with the halos it leaves at edges.
    {
        cv::Mat y = luminance(img), soft;
        cv::GaussianBlur(y, soft, cv::Size(0, 0), r.uni(0.8, 1.8));
        addToChannels(img, (y - soft) * r.uni(0.3, 1.4));
    }
    cv::Mat out;
    img.convertTo(out, CV_8UC3, 255);
    // The first weight is 15 of 100, so about one photo in seven is saved at quality 70 to 80.
    const int q = r.weighted({15, 45, 40}) == 0 ? r.range(70, 80) : r.range(81, 96);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, q});
    recipe += "/jpeg" + std::to_string(q);
    // Encoded and decoded again, so the returned pixels carry the blocks and ringing of the
    // compression.
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// ---------------------------------------------------------------- what is photographed

inline Surface surfaceFor(int kind, Rng& r) {
    Surface s;
    s.seed = r.u32();
    s.turn(r.uni(0, CV_PI));
    auto lam = [&](const char* name, V3 c, double spec, double rough, double bump) {
        s.tex = Tex::Laminate, s.name = name, s.c1 = c, s.spec = spec, s.rough = rough, s.bump = bump, s.amount = r.uni(0.5, 1.5);
    };
    auto planks = [&](const char* name, V3 light, V3 dark) {
        s.tex = Tex::Planks, s.c1 = light, s.c2 = dark;
        const int layout = r.weighted({4, 4, 1.5, 1.5});
        static const char* layouts[] = {"floor", "table", "block", "veneer"};
        s.scale = layout == 0 ? r.uni(110, 200) : layout == 1 ? r.uni(90, 250) : layout == 2 ? r.uni(28, 45) : r.uni(300, 700);
        // 1e9 means boards without joints along their length; Surface::planks leaves out butt
        // joints above 5000.
        s.scale2 = layout == 0 ? r.uni(700, 1800) : layout == 2 ? r.uni(350, 900) : 1e9;
        s.pattern = layout == 0 ? r.range(2, 5) : layout == 2 ? 1 : r.range(1, 3);
        s.spec = r.uni(0.3, 1.0), s.rough = r.uni(0.08, 0.35), s.amount = r.uni(0.5, 1.2);
        s.name = std::string(name) + "-" + layouts[layout];
    };
    auto cloth = [&](const char* name, double pitch, int pattern, double bump) {
        s.tex = Tex::Weave, s.name = name, s.scale = pitch, s.pattern = pattern, s.bump = bump, s.spec = 0, s.rough = 0.8;
        s.scale2 = r.uni(5, 25);
    };
    switch (kind) {
        case 0: {  // dark
            switch (r.weighted({3, 2, 1.2, 1.5, 1.5, 1.2, 0.8, 1, 1.2})) {
                case 0: lam("black-laminate", rgb(1, 1, 1) * r.uni(25, 48), r.uni(0.4, 1.0), r.uni(0.12, 0.3), 0.01); s.c1 = rgb(r.uni(25, 48), r.uni(25, 48), r.uni(25, 50)); break;
                case 1: planks("walnut", rgb(105, 70, 45), rgb(48, 30, 20)); break;
                case 2: s.tex = Tex::Glass, s.name = "black-glass", s.c1 = rgb(9, 9, 11), s.spec = r.uni(1, 1.5), s.rough = 0.02; break;
                case 3:
                    s.tex = Tex::Granite, s.name = "black-granite", s.scale = r.uni(0.6, 1.8);
                    s.palette = {rgb(22, 22, 24), rgb(38, 36, 35), rgb(62, 60, 58), rgb(16, 16, 18), rgb(30, 29, 29), rgb(20, 20, 21)};
                    s.spec = 0.9, s.rough = 0.05;
                    break;
                case 4: s.tex = Tex::Leather, s.name = "leather-pad", s.c1 = vary(r, rgb(32, 28, 26), 0.2), s.scale = r.uni(0.7, 1.4), s.spec = 0.35, s.rough = 0.35; break;
                case 5: cloth("charcoal-cloth", r.uni(0.4, 1.2), r.range(0, 1), r.uni(0.2, 0.8)); s.c1 = vary(r, rgb(45, 46, 52), 0.25); break;
                case 6: s.tex = Tex::Slate, s.name = "slate", s.c1 = rgb(58, 60, 66), s.c2 = rgb(32, 34, 38), s.spec = 0.25, s.rough = 0.45; break;
                case 7: s.tex = Tex::Felt, s.name = "felt-mat", s.c1 = vary(r, rgb(40, 40, 44), 0.2), s.spec = 0, s.rough = 0.8; break;
                default: {
                    static const double paints[][3] = {{30, 40, 70}, {30, 60, 45}, {55, 55, 58}, {70, 35, 35}};
                    const auto& c = paints[r.range(0, 3)];
                    lam("dark-paint", vary(r, rgb(c[0], c[1], c[2]), 0.15), r.uni(0.3, 0.8), r.uni(0.15, 0.35), 0.03);
                }
            }
            break;
        }
        case 1: {  // wood
            static const double woods[][6] = {{205, 165, 118, 150, 105, 65}, {228, 192, 140, 188, 135, 82},  {172, 102, 66, 112, 60, 35},
                                              {155, 104, 68, 96, 62, 40},    {232, 208, 172, 200, 166, 122}, {172, 162, 150, 120, 112, 104},
                                              {196, 140, 90, 130, 80, 45}};
            static const char* names[] = {"oak", "pine", "cherry", "teak", "maple", "greywash", "beech"};
            // The weights follow the order of the rows in woods and of names; each row holds the
            // light colour and then the dark one.
            const int w = r.weighted({4, 2, 1.5, 1.5, 1.5, 1, 2});
            const auto& c = woods[w];
            planks(names[w], vary(r, rgb(c[0], c[1], c[2]), 0.08), vary(r, rgb(c[3], c[4], c[5]), 0.08));
            break;
        }
        case 2: {  // fabric
            static const double tints[][3] = {{235, 235, 232}, {200, 210, 225}, {225, 205, 200}, {180, 195, 175}, {150, 150, 160},
                                              {210, 190, 150}, {120, 60, 60},   {60, 80, 120},   {90, 110, 80}};
            auto tint = [&] { const auto& t = tints[r.range(0, 8)]; return vary(r, rgb(t[0], t[1], t[2]), 0.08); };
            switch (r.weighted({4, 2.5, 1.2, 1.5, 1.5, 1.2, 1})) {
                case 0: cloth("bedsheet", r.uni(0.18, 0.35), r.chance(0.3) ? 2 : 0, r.uni(0.6, 1.4)); s.c1 = tint();
                    s.palette = {s.c1, s.c1 * 0.8}; break;
                case 1: {
                    // Pattern 4 is plain weave and 5 twill, both with coloured threads in the two
                    // directions.
                    cloth(r.chance(0.5) ? "gingham" : "plaid", r.uni(0.4, 0.9), r.chance(0.5) ? 4 : 5, r.uni(0.1, 0.4));
                    const V3 a = tint(), b = tint();
                    s.c1 = a, s.palette = {a, b, lerp(a, b, 0.5), V3(0.8, 0.8, 0.8) * r.uni(0.3, 1)};
                    // The palette keeps its first two to four colours, which become the sequence
                    // of stripes.
                    s.palette.resize(size_t(r.range(2, 4)));
                    break;
                }
                case 2: cloth("denim", r.uni(0.5, 0.8), 1, r.uni(0.3, 0.8)); s.c1 = vary(r, rgb(55, 75, 115), 0.15); break;
                case 3: cloth("upholstery", r.uni(1.2, 2.5), r.range(0, 1), r.uni(0.05, 0.3)); s.c1 = tint(); break;
                case 4: s.tex = Tex::Knit, s.name = "knit", s.scale = r.uni(2.5, 5), s.c1 = tint(), s.c2 = s.c1 * r.uni(0.6, 0.9), s.spec = 0, s.rough = 0.9, s.amount = 1; break;
                case 5: s.tex = Tex::Carpet, s.name = "rug", s.scale = r.uni(1.2, 3), s.c1 = tint(), s.c2 = tint(), s.spec = 0, s.rough = 0.9, s.amount = r.uni(0.2, 0.8); break;
                default: cloth("print-cloth", r.uni(0.25, 0.5), 6, r.uni(0.3, 0.9)); s.c1 = tint(), s.c3 = tint(); break;
            }
            break;
        }
        case 3: {  // light
            switch (r.weighted({3, 2, 1.5, 1.2, 1, 1, 1, 0.8})) {
                case 0: lam("white-laminate", vary(r, rgb(232, 232, 228), 0.04), r.uni(0.3, 0.9), r.uni(0.12, 0.3), 0.01); break;
                case 1: s.tex = Tex::Marble, s.name = "marble", s.c1 = vary(r, rgb(232, 231, 228), 0.03), s.c2 = vary(r, rgb(150, 150, 156), 0.1),
                        s.scale = r.uni(150, 400), s.spec = 0.9, s.rough = 0.05; break;
                case 2: lam("grey-plastic", vary(r, rgb(205, 207, 210), 0.05), r.uni(0.2, 0.6), r.uni(0.2, 0.4), 0.05); break;
                case 3: s.tex = Tex::Tile, s.name = "tile", s.c1 = vary(r, rgb(228, 226, 220), 0.04), s.c2 = vary(r, rgb(175, 172, 165), 0.08),
                        s.scale = r.uni(100, 300), s.pattern = r.range(2, 5), s.spec = 0.8, s.rough = 0.08; break;
                case 4: s.tex = Tex::Concrete, s.name = "concrete", s.c1 = vary(r, rgb(198, 196, 190), 0.05), s.spec = 0.1, s.rough = 0.6; break;
                case 5: planks("birch", vary(r, rgb(236, 218, 188), 0.04), vary(r, rgb(214, 188, 150), 0.05)); break;
                case 6: cloth("white-sheet", r.uni(0.18, 0.3), 0, r.uni(0.6, 1.3)); s.c1 = vary(r, rgb(236, 236, 234), 0.02); break;
                default: s.tex = Tex::Felt, s.name = "beige-felt", s.c1 = vary(r, rgb(215, 205, 185), 0.04), s.spec = 0, s.rough = 0.8; break;
            }
            break;
        }
        default: {  // clutter lies on any desk
            // Clutter has no surface of its own. It calls this function again with a kind from 0
            // to 3, so the recursion goes one level deep.
            const int base = r.weighted({2.5, 3.5, 1.2, 2.8});
            return surfaceFor(base == 0 ? 0 : base == 1 ? 1 : base == 2 ? 2 : 3, r);
        }
    }
    return s;
}

// The sheet a made document is printed on, centred on the origin.
inline Sheet sheetOf(const Made& m, int paper) {
    Sheet s;
    s.W = m.W, s.H = m.H, s.thick = m.thick, s.cornerR = m.cornerRadius, s.paper = paper;
    return s;
}

// The direction must have unit length and, like the pivot, is given in the sheet's own
// coordinates. theta is sampled here and not kept, but the bounds must be recomputed afterwards.
inline void smoothBend(Sheet& s, cv::Point2d a, cv::Point2d pivot, double smin, double smax, const std::function<double(double)>& theta) {
    s.a = a, s.pivot = pivot;
    s.bend.build(smin, smax, theta);
}

// How the page lies: curled, creased from folding, wavy, a corner lifted or
// folded over, punched or torn.
inline void shapeSheet(Sheet& s, Doc doc, Rng& r, std::string& recipe) {
    const double W = s.W, H = s.H;
    s.lift = r.uni(0, 0.4);
    auto edgeCurl = [&](double R, double most) {
        const int side = r.range(0, 3);
        const cv::Point2d dirs[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        const cv::Point2d a = dirs[side];
        const double span = side % 2 ? W : H, along = side % 2 ? W : H;
        (void)along;
        const double start = span * r.uni(0.55, 0.85);
        const cv::Point2d centre(W / 2, H / 2);
        smoothBend(s, a, centre, -span, span, [=](double t) {
            // t is measured from the sheet's middle, start from the opposite edge. For a height of
            // 297 and a start at 70 % the curl begins 59 mm past the middle. It rises as an arc of
            // radius R until it reaches the angle most and runs straight from there.
            const double q = t - (start - span / 2);
            return q > 0 ? std::min(q / R, most) : 0.0;
        });
    };
    if (doc == Doc::Receipt) {
        if (r.chance(0.8)) {
            // A receipt keeps some of its roll even when smoothed out for the photo.
            const double R = r.uni(250, 600), most = r.uni(0.08, 0.3);
            const double p = H * r.uni(0.3, 0.7);
            // Bends the same way on both sides of a random point, an arc of radius R that becomes
            // straight once the angle reaches most.
            smoothBend(s, {0, 1}, {W / 2, p}, -p, H - p, [=](double t) { return std::clamp(t / R, -most, most); });
            recipe += "+rolled";
        }
        s.lift = r.uni(0.2, 1.5);
        return;
    }
    if (doc == Doc::IdCard || doc == Doc::BusinessCard) {
        s.lift = r.uni(0, 0.2);
        return;
    }
    if (doc == Doc::Photo) {
        if (r.chance(0.35)) edgeCurl(r.uni(60, 200), r.uni(0.1, 0.3)), recipe += "+curl";
        return;
    }
    const bool office = doc == Doc::Letter || doc == Doc::Invoice || doc == Doc::Form || doc == Doc::Worksheet;
    // Only office papers can be folded for an envelope; the first two weights are 0 for the
    // others, and those cases then cannot come up. For office papers the weights add up to 100.
    const int how = r.weighted({office ? 24.0 : 0.0, office ? 6.0 : 0.0, 14, 10, 7, 39});
    switch (how) {
        case 0: {  // folded in thirds for an envelope, opened again
            // The creases lie a sixth of the height to either side of the middle, which divides
            // the sheet into thirds, and each turns over 3 mm. The angle is -a1 before the first
            // crease, a0 between them and a2 after the second.
            const double a1 = r.uni(0.04, 0.3), a2 = r.uni(0.02, 0.25), a0 = r.uni(-0.03, 0.03), k = H / 6;
            smoothBend(s, {0, 1}, {W / 2, H / 2}, -H / 2, H / 2, [=](double t) {
                return a0 + (-a1 - a0) * (1 - smooth(-k - 1.5, -k + 1.5, t)) + (a2 - a0) * smooth(k - 1.5, k + 1.5, t);
            });
            recipe += "+folded3";
            break;
        }
        case 1: {  // folded once
            const double a1 = r.uni(0.05, 0.35);
            // Both halves rise away from the crease, which turns over 2 mm on each side of the
            // middle.
            smoothBend(s, {0, 1}, {W / 2, H / 2}, -H / 2, H / 2, [=](double t) { return t < 0 ? -a1 * smooth(-2, 0, t) : a1 * smooth(0, 2, t); });
            recipe += "+folded2";
            break;
        }
        case 2: edgeCurl(r.uni(25, 140), r.uni(0.25, 1.0)); recipe += "+curl"; break;
        case 3: {
            const double A = r.uni(0.02, 0.09), lambda = r.uni(70, 220), phase = r.uni(0, 6.3);
            const bool alongV = r.chance(0.5);
            smoothBend(s, alongV ? cv::Point2d(0, 1) : cv::Point2d(1, 0), {W / 2, H / 2}, -std::max(W, H), std::max(W, H),
                       [=](double t) { return A * std::sin(2 * CV_PI * t / lambda + phase); });
            recipe += "+wavy";
            break;
        }
        case 4: {  // a corner lifted
            const int c = r.range(0, 3);
            const double su = c == 0 || c == 3 ? -1 : 1, sv = c < 2 ? -1 : 1;
            // Points along the diagonal of a square towards the chosen corner, divided by the root
            // of 2 to have unit length. The bend starts at reach before the corner, so only that
            // corner comes up.
            const cv::Point2d a(su / std::sqrt(2.0), sv / std::sqrt(2.0));
            const double reach = r.uni(25, 70), R = r.uni(20, 80), most = r.uni(0.3, 0.9);
            const cv::Point2d corner((su + 1) / 2 * W, (sv + 1) / 2 * H);
            const double diag = std::hypot(W, H);
            smoothBend(s, a, corner - a * reach, -diag, diag, [=](double t) { return t > 0 ? std::min(t / R, most) : 0.0; });
            recipe += "+cornerup";
            break;
        }
        default: break;
    }
    if (doc != Doc::Book && doc != Doc::Magazine && r.chance(0.09)) {
        s.dogCorner = r.range(0, 3);
        s.dogA = r.uni(12, 35), s.dogB = s.dogA * r.uni(0.7, 1.4);
        recipe += "+dogear";
    }
    if (office && r.chance(0.1)) {
        const int n = r.chance(0.7) ? 2 : 4;
        const double gap = n == 2 ? 80 : r.uni(70, 85);
        // Holes 12 mm from the left edge, spread evenly about the middle of the height: two lie 40
        // mm above and below it.
        for (int k = 0; k < n; ++k) s.holes.push_back({12, H / 2 + (k - (n - 1) / 2.0) * gap / (n == 2 ? 1 : 1), 2.75});
        recipe += "+punched";
    }
    if (doc == Doc::Notebook && r.chance(0.45)) {
        // Side 3 is the left one, where the leaf was pulled out of its spiral; the row of holes
        // follows the same edge, and the tear can run into them.
        s.torn = 3, s.tornAmp = r.uni(1.5, 4), s.tornSeed = r.u32();
        for (double v = 8; v < H - 5; v += 8.47) s.holes.push_back({r.uni(6, 7), v, 2.4});
        recipe += "+torn";
    }
}

// This and the three helpers after it call bound themselves, so what they return is ready for the
// scene as long as nobody moves it.
inline Solid capsule(V3 a, V3 b, double radius, Material m, const char* name) {
    Solid s;
    s.shape = Shape::Capsule, s.c = a, s.b = b, s.r = radius, s.mat = m, s.name = name;
    s.bound();
    return s;
}
inline Solid box(V3 centre, double angle, V3 half, Material m, const char* name) {
    Solid s;
    s.shape = Shape::Box, s.c = centre, s.half = half, s.mat = m, s.name = name;
    s.ax = V3(std::cos(angle), std::sin(angle), 0), s.ay = V3(-std::sin(angle), std::cos(angle), 0);
    s.bound();
    return s;
}
inline Solid cylinder(V3 base, double radius, double height, Material m, const char* name) {
    Solid s;
    s.shape = Shape::Cylinder, s.c = base, s.half = V3(radius, radius, height), s.mat = m, s.name = name;
    s.bound();
    return s;
}
inline Solid ellipsoid(V3 centre, double angle, V3 radii, Material m, const char* name) {
    Solid s;
    s.shape = Shape::Ellipsoid, s.c = centre, s.half = radii, s.mat = m, s.name = name;
    s.ax = V3(std::cos(angle), std::sin(angle), 0), s.ay = V3(-std::sin(angle), std::cos(angle), 0);
    s.bound();
    return s;
}

// A hand at a page's edge: the palm and arm off the page, fingertips (or,
// holding it up, the thumb) on it. `edge` is a point of the edge, `inward`
// the unit direction into the page, `top` the page's height there.
inline void addHand(Scene& sc, Rng& r, V3 edge, cv::Point2d inward, double top, bool holding) {
    Material skin;
    skin.finish = Finish::Skin;
    // Squared when used, which makes lighter skin tones more frequent than an even spread would.
    const double tone = r.uni(0, 1);
    skin.albedo = lerp(rgb(224, 170, 138), rgb(105, 68, 48), tone * tone);
    skin.spec = 0.15, skin.rough = 0.4, skin.seed = r.u32();
    Material sleeve;
    sleeve.albedo = vary(r, rgb(r.uni(30, 200), r.uni(30, 200), r.uni(30, 200)), 0.1), sleeve.spec = 0.05, sleeve.rough = 0.8;
    const V3 in(inward.x, inward.y, 0), side(-inward.y, inward.x, 0);
    const double angle = std::atan2(inward.y, inward.x);
    if (holding) {
        // The thumb on top of the page, the palm under its edge.
        const V3 base = edge - in * 12 + V3(0, 0, top + 8);
        sc.solids.push_back(capsule(base, edge + in * r.uni(18, 32) + side * r.uni(-8, 8) + V3(0, 0, top + 8.5), 9, skin, "thumb"));
        sc.solids.push_back(ellipsoid(edge - in * 35 + V3(0, 0, top - 24), angle, V3(48, 42, 22), skin, "palm"));
        sc.solids.push_back(capsule(edge - in * 70 + V3(0, 0, top - 35), edge - in * 380 + V3(0, 0, top - 150), 36, sleeve, "arm"));
    } else {
        const double palmZ = r.uni(28, 40);
        const V3 palm = edge - in * r.uni(45, 70) + side * r.uni(-20, 20);
        const int fingers = r.range(2, 4);
        // Fingers are spaced evenly about the middle of the hand: for three of them the factors
        // are -1, 0 and 1.
        for (int k = 0; k < fingers; ++k) {
            const V3 tip = edge + in * r.uni(6, 24) + side * ((k - (fingers - 1) / 2.0) * r.uni(17, 21)) + V3(0, 0, top + 7.5);
            sc.solids.push_back(capsule(palm + side * ((k - (fingers - 1) / 2.0) * 16) + V3(0, 0, palmZ), tip, 8, skin, "finger"));
        }
        sc.solids.push_back(ellipsoid(palm + V3(0, 0, palmZ - 4), angle, V3(45, 48, 20), skin, "palm"));
        sc.solids.push_back(capsule(palm - in * 50 + V3(0, 0, palmZ), palm - in * 420 + V3(0, 0, palmZ + 90), 34, sleeve, "arm"));
    }
}

// Other things on the desk near the page, kept clear of its middle.
inline void addClutter(Scene& sc, Rng& r, int count, const std::function<bool(double, double, double)>& free,
                       const std::function<cv::Point2d()>& somewhere, int& layer, std::string& recipe) {
    for (int n = 0; n < count; ++n) {
        // Thirteen weights for the kinds 0 to 12; the last one has no case and takes the default.
        const int kind = r.weighted({3, 1.5, 2, 1, 1.2, 1, 0.8, 0.6, 1.2, 0.7, 0.8, 1, 0.4});
        cv::Point2d at = somewhere();
        const double ang = r.uni(0, 2 * CV_PI);
        Material m;
        m.seed = r.u32();
        auto colour = [&] { return vary(r, rgb(r.uni(20, 230), r.uni(20, 230), r.uni(20, 230)), 0.1); };
        bool placed = true;
        switch (kind) {
            case 0: case 1: case 11: {  // a paper, a sticky note, an envelope
                const bool note = kind == 1, envelope = kind == 11;
                const double W = note ? 76 : envelope ? r.uni(160, 230) : 210, H = note ? 76 : envelope ? r.uni(110, 160) : 297;
                if (!free(at.x, at.y, note ? 40 : 60)) { placed = false; break; }
                static const double notes[][3] = {{250, 238, 120}, {250, 190, 200}, {180, 230, 160}, {170, 215, 245}};
                const auto& nc = notes[r.range(0, 3)];
                const V3 stock = note ? rgb(nc[0], nc[1], nc[2]) : envelope ? (r.chance(0.5) ? rgb(205, 170, 125) : rgb(240, 240, 236)) : vary(r, rgb(240, 240, 238), 0.03);
                // The paper goes in first so that its index, the last one, can be given to the
                // sheet.
                sc.papers.push_back(quickPaper(r, W, H, stock, note ? 1 : envelope ? 2 : 0));
                Sheet s;
                s.W = W, s.H = H, s.thick = note ? 0.1 : 0.12, s.paper = int(sc.papers.size()) - 1;
                // A provisional layer above the page; makePhoto renumbers these sheets beneath it
                // once all are placed.
                s.layer = layer++;
                s.z0 = 0;
                s.lift = r.uni(0, 0.8);
                s.place(at, ang);
                s.bound();
                sc.sheets.push_back(s);
                recipe += note ? "+note" : envelope ? "+envelope" : "+paper";
                break;
            }
            case 2: case 3: {  // a pen or a pencil: may lie across the page
                const double len = kind == 2 ? r.uni(125, 150) : r.uni(120, 190), rad = kind == 2 ? r.uni(4, 5.5) : 3.6;
                const V3 dir(std::cos(ang), std::sin(ang), 0);
                // A pen may lie anywhere, and over the page it is raised by 0.4 mm to clear the
                // paper.
                const V3 c(at.x, at.y, rad + (free(at.x, at.y, 0) ? 0 : 0.4));
                m.finish = Finish::Pen, m.albedo = kind == 3 ? rgb(235, 190, 40) : colour(), m.second = kind == 3 ? rgb(230, 150, 150) : colour();
                m.spec = 0.8, m.rough = 0.15;
                sc.solids.push_back(capsule(c - dir * (len / 2), c + dir * (len / 2), rad, m, "pen"));
                recipe += kind == 2 ? "+pen" : "+pencil";
                break;
            }
            case 4: {  // a mug of coffee
                if (!free(at.x, at.y, 50)) { placed = false; break; }
                m.finish = Finish::Mug, m.albedo = r.chance(0.4) ? rgb(240, 240, 236) : colour(), m.second = rgb(40, 22, 12);
                m.spec = 1.0, m.rough = 0.08;
                // The handle is three capsules that start and end just inside the wall, each
                // beginning where the last one stopped, so no gaps show.
                const double R = r.uni(36, 45), Hm = r.uni(85, 105);
                sc.solids.push_back(cylinder(V3(at.x, at.y, 0), R, Hm, m, "mug"));
                const V3 out(std::cos(ang), std::sin(ang), 0);
                Material handle = m;
                handle.finish = Finish::Ceramic;
                const V3 h0 = V3(at.x, at.y, 0) + out * (R - 2);
                sc.solids.push_back(capsule(h0 + V3(0, 0, Hm * 0.78), h0 + out * 24 + V3(0, 0, Hm * 0.68), 5, handle, "handle"));
                sc.solids.push_back(capsule(h0 + out * 24 + V3(0, 0, Hm * 0.68), h0 + out * 22 + V3(0, 0, Hm * 0.3), 5, handle, "handle"));
                sc.solids.push_back(capsule(h0 + out * 22 + V3(0, 0, Hm * 0.3), h0 + V3(0, 0, Hm * 0.22), 5, handle, "handle"));
                recipe += "+mug";
                break;
            }
            case 5: {  // a phone lying face up
                if (!free(at.x, at.y, 45)) { placed = false; break; }
                m.finish = Finish::Screen, m.albedo = rgb(40, 40, 44), m.second = rgb(15, 15, 16), m.spec = 0.6, m.rough = 0.2;
                sc.solids.push_back(box(V3(at.x, at.y, 4.2), ang, V3(36, 75, 4.2), m, "phone"));
                recipe += "+phone";
                break;
            }
            case 6: {
                if (!free(at.x, at.y, 120)) { placed = false; break; }
                m.finish = Finish::Keys;
                const bool darkKeys = r.chance(0.6);
                m.albedo = darkKeys ? rgb(45, 45, 48) : rgb(225, 225, 222), m.second = darkKeys ? rgb(20, 20, 22) : rgb(160, 160, 162);
                m.spec = 0.3, m.rough = 0.3;
                sc.solids.push_back(box(V3(at.x, at.y, 11), ang, V3(r.uni(140, 220), 65, 11), m, "keyboard"));
                recipe += "+keyboard";
                break;
            }
            case 7: {
                if (!free(at.x, at.y, 40)) { placed = false; break; }
                m.albedo = r.chance(0.6) ? rgb(35, 35, 38) : rgb(225, 225, 225), m.spec = 0.6, m.rough = 0.2;
                sc.solids.push_back(ellipsoid(V3(at.x, at.y, 0), ang, V3(31, 58, 19), m, "mouse"));
                recipe += "+mouse";
                break;
            }
            case 8: {  // a closed book or notebook
                const double bw = r.uni(130, 220), bh = r.uni(180, 290), bt = r.uni(6, 40);
                if (!free(at.x, at.y, std::max(bw, bh) / 2 + 10)) { placed = false; break; }
                m.finish = Finish::Cover, m.albedo = colour(), m.second = colour(), m.spec = r.uni(0.1, 0.8), m.rough = r.uni(0.1, 0.4);
                sc.solids.push_back(box(V3(at.x, at.y, bt / 2), ang, V3(bw / 2, bh / 2, bt / 2), m, "book"));
                recipe += "+book";
                break;
            }
            case 9: {  // coins
                m.finish = Finish::Metal;
                const int coins = r.range(1, 4);
                for (int k = 0; k < coins; ++k) {
                    const cv::Point2d c = at + cv::Point2d(r.uni(-30, 30), r.uni(-30, 30));
                    // Each coin is tested by itself, because the group is scattered up to 30 mm
                    // around the chosen place.
                    if (!free(c.x, c.y, 14)) continue;
                    m.albedo = r.chance(0.5) ? rgb(200, 160, 80) : rgb(180, 180, 178);
                    m.spec = 8, m.rough = r.uni(0.1, 0.3);
                    sc.solids.push_back(cylinder(V3(c.x, c.y, 0), r.uni(9, 13), r.uni(1.6, 2.2), m, "coin"));
                }
                recipe += "+coins";
                break;
            }
            case 10: {  // a cable snaking off
                m.finish = Finish::Rubber, m.albedo = r.chance(0.6) ? rgb(28, 28, 30) : rgb(230, 230, 230), m.spec = 0.4, m.rough = 0.3;
                V3 p(at.x, at.y, 2);
                double heading = ang;
                // Sixteen pieces of 30 mm, each starting at the end of the last with a small
                // random turn. Where it runs is not tested, so it can cross the page.
                for (int k = 0; k < 16; ++k) {
                    heading += r.uni(-0.5, 0.5);
                    const V3 q = p + V3(std::cos(heading), std::sin(heading), 0) * 30;
                    sc.solids.push_back(capsule(p, q, 2, m, "cable"));
                    p = q;
                }
                recipe += "+cable";
                break;
            }
            default: {  // a stapler or a glasses case
                if (!free(at.x, at.y, 50)) { placed = false; break; }
                m.albedo = colour(), m.spec = 0.6, m.rough = 0.2;
                sc.solids.push_back(box(V3(at.x, at.y, 14), ang, V3(r.uni(70, 80), r.uni(18, 30), 14), m, "box"));
                recipe += "+case";
                break;
            }
        }
        (void)placed;
    }
}

// Where the light comes from: offices under ceiling panels, homes under
// warm bulbs, desks under a lamp, tables by a window, the sun through
// blinds, a phone's flash; often two together in different colours.
inline void addLights(Scene& sc, Rng& r, const V3& centre, const Camera& cam, std::string& recipe) {
    auto near = [&](const char* name, V3 pos, double radius, double kelvinK, double strength, double cone, V3 aim) {
        Light L;
        L.name = name, L.pos = pos, L.radius = radius, L.cone = cone, L.aim = aim.unit();
        L.colour = kelvin(kelvinK);
        V3 l, e;
        double a;
        L.towards(centre, l, e, a);
        // The light is measured at the page with its colour at strength 1 and then scaled to the
        // strength asked for. A lamp at 1500 mm delivers 1 / 2250000 of its colour, so it is
        // multiplied by 2250000. Exposure therefore does not depend on how far away a lamp was
        // placed.
        L.colour *= strength / std::max(1e-12, e.luma());
        sc.lights.push_back(L);
        char b[48];
        std::snprintf(b, sizeof b, "%s%d", name, int(kelvinK));
        // The recipe ends in a slash when the first light is added, so only later ones get a plus
        // sign.
        recipe += (recipe.back() == '/' ? "" : "+") + std::string(b);
    };
    auto far = [&](const char* name, double elevation, double azimuth, double radius, double kelvinK, double strength) {
        Light L;
        L.name = name, L.directional = true, L.radius = radius;
        L.dir = V3(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth), std::sin(elevation));
        L.colour = kelvin(kelvinK) * strength;
        sc.lights.push_back(L);
        char b[48];
        std::snprintf(b, sizeof b, "%s%d", name, int(kelvinK));
        recipe += (recipe.back() == '/' ? "" : "+") + std::string(b);
        // An index and not a reference, because adding another light may move the vector's
        // contents.
        return sc.lights.size() - 1;
    };
    auto above = [&](double up, double spread) {
        const double a = r.uni(0, 2 * CV_PI), d = r.uni(0, spread);
        return centre + V3(std::cos(a) * d, std::sin(a) * d, up);
    };
    recipe += "/";
    double ambient = r.uni(0.12, 0.35), ambientK = 4000;
    // Index 0 to 7 selects the setup; the last has no case and falls to the default, a ceiling
    // panel together with a window.
    switch (r.weighted({24, 20, 14, 12, 13, 6, 4, 7})) {
        case 0: near("ceiling", above(r.uni(1300, 2000), 1500), r.uni(200, 400), r.uni(3500, 5500), 1, 0, {0, 0, -1}); ambientK = 4500; break;
        case 1: far("window", r.uni(0.25, 0.9), r.uni(0, 2 * CV_PI), r.uni(0.25, 0.5), r.uni(5500, 8000), 1); ambient = r.uni(0.25, 0.5), ambientK = 7000; break;
        case 2: {
            const double a = r.uni(0, 2 * CV_PI), d = r.uni(200, 480);
            const V3 pos = centre + V3(std::cos(a) * d, std::sin(a) * d, r.uni(300, 550));
            near("lamp", pos, r.uni(25, 50), r.uni(2700, 4000), 1, r.uni(1.5, 5), (centre - pos).unit() * 0.6 + V3(0, 0, -0.4));
            ambient = r.uni(0.06, 0.2), ambientK = 3000;
            break;
        }
        case 3: {
            far("window", r.uni(0.25, 0.8), r.uni(0, 2 * CV_PI), r.uni(0.25, 0.5), r.uni(5500, 8000), 1);
            const double a = r.uni(0, 2 * CV_PI), d = r.uni(200, 480);
            const V3 pos = centre + V3(std::cos(a) * d, std::sin(a) * d, r.uni(300, 550));
            near("lamp", pos, r.uni(25, 50), r.uni(2700, 3300), r.uni(0.4, 1.2), r.uni(1.5, 5), (centre - pos).unit() * 0.6 + V3(0, 0, -0.4));
            ambient = r.uni(0.15, 0.35), ambientK = 5500;
            break;
        }
        case 4: near("bulb", above(r.uni(900, 1600), 1200), r.uni(30, 60), r.uni(2600, 3200), 1, 0, {0, 0, -1}); ambientK = 2900; break;
        case 5: {
            const double elev = r.uni(0.35, 1.0), az = r.uni(0, 2 * CV_PI);
            const size_t k = far("sun", elev, az, 0.0047, r.uni(4800, 5800), 1);
            // Valid only until the next light is added; all changes to the sun must come before
            // the sky is added below.
            Light& L = sc.lights[k];
            L.window = true;
            // Points from the sun's side into the room, against the sun's direction, as
            // Light::through requires.
            L.winN = V3(-std::cos(az), -std::sin(az), 0);
            L.winU = V3(-std::sin(az), std::cos(az), 0);
            const double dist = r.uni(500, 1400);
            L.winW = r.uni(500, 1400), L.winH = r.uni(500, 1200);
            const V3 foot = centre + V3(std::cos(az), std::sin(az), 0) * dist;
            // Place the opening so that its sunlit patch falls near the page.
            const double lift = dist * std::tan(elev);
            L.winO = foot - L.winU * (L.winW * r.uni(0.2, 0.8)) + V3(0, 0, lift - L.winH * r.uni(0.2, 0.8));
            if (r.chance(0.6)) L.slat = r.uni(25, 80), L.slatOpen = r.uni(0.35, 0.8), recipe += "+blinds";
            far("sky", r.uni(0.3, 0.8), az + r.uni(-0.4, 0.4), 0.45, r.uni(6500, 9000), r.uni(0.15, 0.35));
            ambient = r.uni(0.1, 0.25), ambientK = 6500;
            break;
        }
        case 6: near("flash", cam.C, 2, 5500, 1, 0, {0, 0, -1}); ambient = r.uni(0.05, 0.2), ambientK = 2800; break;
        default:
            near("ceiling", above(r.uni(1300, 2000), 1500), r.uni(200, 400), r.uni(3500, 4500), 1, 0, {0, 0, -1});
            far("window", r.uni(0.25, 0.8), r.uni(0, 2 * CV_PI), r.uni(0.25, 0.5), r.uni(5500, 8000), r.uni(0.3, 0.9));
            ambientK = 5000;
            break;
    }
    // kelvin has luminance 1, so ambient is directly the brightness relative to a main light of
    // strength 1.
    sc.ambient = kelvin(ambientK) * ambient;
}

// The camera's pose for a page: tilt mostly gentle, the page turned as the
// user held the phone, at a distance that fills the share of the frame
// wanted, centred near the middle; now and then pushed so one corner leaves
// the frame.
struct Pose {
    double tilt, towards, roll, distance, share;
    bool cut;
};

// The shoelace formula on the projected corners, taken in order round the page. Parts outside the
// frame count too, so the result can exceed 1.
inline double shareOf(const std::array<cv::Point2d, 4>& q, cv::Size frame) {
    double area = 0;
    for (int i = 0; i < 4; ++i) area += q[size_t(i)].cross(q[size_t((i + 1) % 4)]);
    return std::abs(area) / 2 / frame.area();
}

// Works by repeated small corrections, because perspective and lens distortion leave no simple
// formula. corners must be in order from the top left; cutCorner becomes the index of the corner
// outside the frame, or -1.
inline bool poseCamera(Camera& cam, const std::array<V3, 4>& corners, cv::Size frame, Rng& r, Pose& pose, int& cutCorner) {
    const V3 mid = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
    auto project = [&] {
        std::array<cv::Point2d, 4> q;
        for (int i = 0; i < 4; ++i) q[size_t(i)] = cam.project(corners[size_t(i)]);
        return q;
    };
    // Roll: the page's top edge turned to the angle wanted in the image.
    const double wanted = r.chance(0.7) ? r.range(0, 3) * CV_PI / 2 + r.normal() * 0.08 : r.uni(-CV_PI, CV_PI);
    double distance = 400;
    V3 target = mid;
    for (int it = 0; it < 3; ++it) {
        cam.aim(target, distance, pose.tilt, pose.towards, pose.roll);
        auto q = project();
        const cv::Point2d top = q[1] - q[0];
        const double now = std::atan2(top.y, top.x);
        // Turning the camera turns the page the other way in the image. Tilt distorts the angle a
        // little, so the correction is repeated.
        pose.roll += now - wanted;
    }
    // Distance and centring.
    const cv::Point2d goal(frame.width * (0.5 + r.uni(-0.08, 0.08)), frame.height * (0.5 + r.uni(-0.08, 0.08)));
    double share = pose.share;
    for (int attempt = 0; attempt < 30; ++attempt) {
        for (int it = 0; it < 8; ++it) {
            cam.aim(target, distance, pose.tilt, pose.towards, pose.roll);
            auto q = project();
            const double now = shareOf(q, frame);
            // The area seen shrinks with the square of the distance. If the page covers 0.2 of the
            // frame and 0.8 is wanted, the distance is halved.
            distance *= std::sqrt(now / share);
            cam.aim(target, distance, pose.tilt, pose.towards, pose.roll);
            q = project();
            const cv::Point2d c = (q[0] + q[1] + q[2] + q[3]) * 0.25, delta = goal - c;
            const double mmPerPx = distance / cam.f;
            // Converts the offset in pixels to millimetres at the page and moves the target the
            // opposite way, since a camera moved right shifts the picture left. Only the level
            // part is used, divided by the cosine of the tilt to make up for what is lost.
            const V3 move = (cam.ex * delta.x + cam.ey * delta.y) * mmPerPx;
            target = target - V3(move.x, move.y, 0) * (1 / std::max(0.3, std::cos(pose.tilt)));
        }
        cam.aim(target, distance, pose.tilt, pose.towards, pose.roll);
        auto q = project();
        const double m = 0.025 * std::min(frame.width, frame.height);
        bool inside = true;
        for (auto& p : q) inside &= p.x > m && p.y > m && p.x < frame.width - m && p.y < frame.height - m;
        if (inside) break;
        // A corner is still too near the border, so the page is made 8 % smaller and the whole
        // search repeated. After two rounds a share of 0.8 is down to 0.68.
        share *= 0.92;
    }
    pose.distance = distance;
    cutCorner = -1;
    if (!pose.cut) return true;
    // Push one corner out of the frame, the others staying in; if its
    // neighbours would leave too, push it less far.
    const int k = r.range(0, 3);
    const Camera keep = cam;
    const V3 keepTarget = target;
    // If another corner would leave the frame as well, the goal is halved and the push starts
    // again from the saved pose. Below 3 pixels it gives up and the page stays whole.
    for (double beyond = r.uni(0.02, 0.12) * std::hypot(frame.width, frame.height); beyond > 3; beyond /= 2) {
        cam = keep, target = keepTarget;
        for (int it = 0; it < 60; ++it) {
            auto q = project();
            const cv::Point2d c = (q[0] + q[1] + q[2] + q[3]) * 0.25, out = q[size_t(k)] - c;
            const cv::Point2d p = q[size_t(k)];
            // How far the corner lies beyond the nearest violated side, in pixels; negative while
            // it is inside.
            const double outside = std::max({-p.x, -p.y, p.x - frame.width, p.y - frame.height});
            bool othersIn = true;
            for (int i = 0; i < 4; ++i)
                if (i != k) {
                    const cv::Point2d o = q[size_t(i)];
                    othersIn &= o.x >= 2 && o.y >= 2 && o.x <= frame.width - 2 && o.y <= frame.height - 2;
                }
            if (!othersIn) break;
            if (outside >= beyond) {
                cutCorner = k;
                return true;
            }
            // Move the picture towards that corner by a small step.
            const cv::Point2d step = out * (0.015 * std::min(frame.width, frame.height) / std::hypot(out.x, out.y));
            const V3 move = (cam.ex * step.x + cam.ey * step.y) * (pose.distance / cam.f);
            target = target - V3(move.x, move.y, 0);
            cam.aim(target, pose.distance, pose.tilt, pose.towards, pose.roll);
        }
    }
    cam = keep;
    return true;
}

}  // namespace detail

// A name not listed gives 1600 by 1200. "mixed" draws a size from the seed through a generator of
// its own, so the same seed gives the same size each time.
inline cv::Size frameSize(const std::string& name, int seed = 0) {
    if (name == "16:9") return {1920, 1080};
    if (name == "9:16") return {1080, 1920};
    if (name == "portrait" || name == "3:4") return {1200, 1600};
    if (name == "12mp") return {2016, 1512};
    if (name == "mixed") {
        detail::Rng r(detail::seedOf(99, seed, {0, 0}));
        switch (r.weighted({6, 1.5, 1.5, 1})) {
            case 1: return {1920, 1080};
            case 2: return {1200, 1600};
            case 3: return {2016, 1512};
            default: return {1600, 1200};
        }
    }
    return {1600, 1200};
}

// The steps depend on one another: the page fixes the corners, the corners the camera, the camera
// the places of clutter and the flash, and everything together the height map. Throws
// std::invalid_argument for an unknown kind or a frame under 64 pixels on either side.
inline Photo makePhoto(int kind, int seed, cv::Size frame, Options options = {}) {
    using namespace detail;
    if (kind < 0 || kind >= int(kKinds.size())) throw std::invalid_argument("unknown kind of background");
    if (frame.width < 64 || frame.height < 64) throw std::invalid_argument("frame too small");
    Rng r(seedOf(kind, seed, frame));
    // The order of the forks decides which stream each part gets. A new one belongs at the end, or
    // all photos change.
    Rng docRng = r.fork(), deskRng = r.fork(), clutterRng = r.fork(), lightRng = r.fork(), poseRng = r.fork(), phoneRng = r.fork();
    Scene sc;
    std::string recipe;

    // The document and how it lies; when papers lie about, the page and
    // anything under it rest on them.
    const int clutterCount = kind == 4 ? clutterRng.range(5, 11) : clutterRng.chance(0.25) ? clutterRng.range(1, 2) : 0;
    // Loose papers lie on the desk and are up to 0.12 mm thick, so the page is raised to 0.14 mm
    // to stay above them.
    const double base = clutterCount > 0 ? 0.14 : 0.0;
    const Doc doc = pickDoc(docRng);
    Made made = makeDocument(doc, docRng);
    recipe = made.recipe;
    std::array<V3, 4> corners;
    std::vector<size_t> targets;
    int layer = 0;
    const double turn = docRng.uni(0, 2 * CV_PI);
    // The page's right and down directions on the desk; ey is ex turned clockwise, as Sheet
    // expects.
    const cv::Point2d ex(std::cos(turn), std::sin(turn)), ey(ex.y, -ex.x);
    bool held = false;
    if (doc == Doc::Book) {
        // An open book: two curved leaves rising from the gutter on a block of
        // pages inside the boards.
        Type t;
        t.cap = docRng.uni(1.7, 2.2), t.leading = t.cap * docRng.uni(2.1, 2.4), t.face = docRng.chance(0.6) ? cv::FONT_HERSHEY_COMPLEX : cv::FONT_HERSHEY_SIMPLEX;
        // Even, so the left page has the even number and the right one the next odd number.
        const int number = docRng.range(10, 400) * 2;
        const double W = made.W, H = made.H, block = docRng.uni(5, 25);
        const double rise = docRng.uni(0.3, 0.75), reach = docRng.uni(8, 22), droop = docRng.uni(0, 0.12);
        Material board;
        board.finish = Finish::Plastic, board.albedo = vary(docRng, rgb(docRng.uni(30, 200), docRng.uni(30, 200), docRng.uni(30, 200)), 0.1);
        board.spec = 0.3, board.rough = 0.4;
        // Centred on the gutter, which is the origin. The half width is a full page because the
        // spread is two pages wide.
        sc.solids.push_back(box(V3(0, 0, 1.5), turn, V3(W + 4, H / 2 + 4, 1.5), board, "boards"));
        Material pages;
        pages.finish = Finish::Cover, pages.albedo = made.paper.stock, pages.second = made.paper.stock;
        pages.spec = 0.1, pages.rough = 0.5;
        const double top = 3 + block;
        Solid stack = box(V3(0, 0, 3 + block / 2), turn, V3(W - 1, H / 2 - 0.5, block / 2), pages, "pageblock");
        sc.solids.push_back(stack);
        const cv::Point2d spineTop = -ey * (H / 2);
        for (int side = 0; side < 2; ++side) {
            Paper p = made.paper;
            Canvas c(W, H, ppmFor(W, H));
            bookPrint(c, docRng, side == 0, t, number + side);
            finish(p, c);
            p.seed = docRng.u32();
            sc.papers.push_back(p);
            Sheet s;
            // Half a millimetre below the top of the page block, since the profile's lowest point
            // is put at z0 and the rest of the leaf lies above it.
            s.W = W, s.H = H, s.thick = 0.08, s.paper = int(sc.papers.size()) - 1, s.z0 = top - 0.5;
            s.e1 = ex, s.e2 = ey;
            s.O = side == 0 ? spineTop - ex * W : spineTop;
            // Both leaves measure the bend from the gutter outwards, so one profile serves both:
            // the left leaf bends towards -u from its right edge, the right leaf towards +u from
            // its left.
            s.a = side == 0 ? cv::Point2d(-1, 0) : cv::Point2d(1, 0);
            s.pivot = side == 0 ? cv::Point2d(W, 0) : cv::Point2d(0, 0);
            // Steepest at the gutter and down to 37 % of that after reach millimetres; over the
            // last quarter the leaf dips slightly towards its outer edge.
            s.bend.build(0, W, [=](double q) { return rise * std::exp(-q / reach) - droop * smooth(W * 0.75, W, q); });
            s.target = true, s.layer = layer++;
            s.bound();
            sc.sheets.push_back(s);
            targets.push_back(sc.sheets.size() - 1);
        }
        const Sheet& L = sc.sheets[targets[0]];
        const Sheet& R = sc.sheets[targets[1]];
        // Left leaf for the left corners, right leaf for the right ones, taken from the bent
        // sheets, so they lie where the paper really ends.
        corners = {L.world(0, 0), R.world(W, 0), R.world(W, H), L.world(0, H)};
        recipe += "-spread";
    } else {
        sc.papers.push_back(made.paper);
        Sheet s = sheetOf(made, 0);
        shapeSheet(s, doc, docRng, recipe);
        // Now and then on a stack of other papers.
        const bool stack = docRng.chance(0.13) && doc != Doc::Receipt;
        held = !stack && doc != Doc::Receipt && docRng.chance(0.07);
        if (stack) {
            const int n = docRng.range(1, 3);
            for (int k = 0; k < n; ++k) {
                const double W = docRng.chance(0.7) ? made.W : 210, H = docRng.chance(0.7) ? made.H : 297;
                sc.papers.push_back(quickPaper(docRng, W, H, vary(docRng, rgb(240, 240, 236), 0.03), docRng.chance(0.2) ? 2 : 0));
                Sheet u;
                // Papers of 0.1 mm are spaced 0.12 mm apart, which leaves a small gap so that no
                // two tops share a plane. They get their layers before the page does and so count
                // as beneath it.
                u.W = W, u.H = H, u.thick = 0.1, u.paper = int(sc.papers.size()) - 1, u.layer = layer++, u.z0 = base + k * 0.12;
                u.lift = docRng.uni(0, 0.5);
                u.place(cv::Point2d(docRng.uni(-15, 15), docRng.uni(-15, 15)), turn + docRng.uni(-0.12, 0.12));
                u.bound();
                sc.sheets.push_back(u);
            }
            s.z0 = base + n * 0.12;
            recipe += "+stack" + std::to_string(n);
        }
        if (!stack) s.z0 = base;
        if (held) {
            s.z0 = docRng.uni(120, 320);
            const double droop = docRng.uni(0.05, 0.45), L = std::max(s.W, s.H);
            // Held at its bottom edge: the bend runs upwards from there and the sheet sinks more
            // the farther it reaches. It replaces any bend the page was given before, because
            // build fills the profile anew.
            smoothBend(s, {0, -1}, {s.W / 2, s.H}, -10, s.H + 10, [=](double q) { return -droop * std::pow(std::max(0.0, q) / L, 1.5); });
            recipe += "+held";
        }
        s.e1 = ex, s.e2 = ey;
        // A bend moves the middle of the sheet, so its real position is measured and O shifted to
        // bring it back over the origin. The axes must be set first, and bounds and corners
        // computed afterwards.
        const V3 centreNow = s.world(s.W / 2, s.H / 2);
        s.O = s.O - cv::Point2d(centreNow.x, centreNow.y);
        s.target = true, s.layer = layer++;
        s.bound();
        sc.sheets.push_back(s);
        targets.push_back(sc.sheets.size() - 1);
        // Where the printed page's corners are on the bent sheet. A folded-over corner still
        // counts at its unfolded place.
        corners = {s.world(0, 0), s.world(s.W, 0), s.world(s.W, s.H), s.world(0, s.H)};
        if (held) {
            const double at = docRng.uni(0.25, 0.75);
            const V3 e = s.world(s.W * at, s.H);
            addHand(sc, docRng, e, cv::Point2d(-ey.x, -ey.y), e.z, true);
        } else if (docRng.chance(0.08) && doc != Doc::IdCard && doc != Doc::BusinessCard) {
            const int side = docRng.range(0, 3);
            const double at = docRng.uni(0.2, 0.8);
            const double u = side == 0 ? at * s.W : side == 1 ? s.W : side == 2 ? at * s.W : 0;
            const double v = side == 0 ? 0 : side == 1 ? at * s.H : side == 2 ? s.H : at * s.H;
            const V3 e = s.world(u, v);
            // The direction into the page as printed, turned into desk coordinates by ex and ey in
            // the call below.
            const cv::Point2d inMaterial = side == 0 ? cv::Point2d(0, 1) : side == 1 ? cv::Point2d(-1, 0) : side == 2 ? cv::Point2d(0, -1) : cv::Point2d(1, 0);
            addHand(sc, docRng, e, ex * inMaterial.x + ey * inMaterial.y, e.z, false);
            recipe += "+fingers";
        }
    }

    // The desk.
    sc.desk = surfaceFor(kind, deskRng);
    recipe += "/" + sc.desk.name;

    // The camera.
    Camera cam;
    // The lens's axis is up to 1 % off the middle of the frame, as in real modules.
    cam.cx = frame.width / 2.0 + poseRng.uni(-0.01, 0.01) * frame.width, cam.cy = frame.height / 2.0 + poseRng.uni(-0.01, 0.01) * frame.height;
    const double equiv = poseRng.weighted({80, 10, 10}) == 1 ? 52 : poseRng.uni(24, 28);
    // In pixels: a frame 1600 wide with a value of 26 gives about 1202.
    cam.f = std::max(frame.width, frame.height) * equiv / 34.6;
    cam.k = poseRng.uni(-0.05, 0.025);
    Pose pose;
    // Mostly gentle, since small values of a normal draw are the most common, and never above 40
    // degrees. Converted to radians here.
    pose.tilt = std::min(40.0, std::abs(poseRng.normal()) * (held ? 16 : 13)) * CV_PI / 180;
    pose.towards = poseRng.uni(0, 2 * CV_PI), pose.roll = 0;
    // Receipts and cards are allowed to be smaller in the frame than full pages.
    const double sizeShare = doc == Doc::Receipt ? poseRng.uni(0.12, 0.45) : doc == Doc::IdCard || doc == Doc::BusinessCard ? poseRng.uni(0.15, 0.55)
                                                                                                                              : poseRng.uni(0.28, 0.8);
    pose.share = sizeShare;
    pose.cut = poseRng.chance(0.12);
    int cutCorner = -1;
    poseCamera(cam, corners, frame, poseRng, pose, cutCorner);
    {
        char b[40];
        std::snprintf(b, sizeof b, "/tilt%d", int(std::lround(pose.tilt * 180 / CV_PI)));
        recipe += b;
        if (equiv > 40) recipe += "/zoom2x";
        if (cutCorner >= 0) recipe += "-cut";
    }

    // Things around the page, placed where the camera sees the desk.
    {
        std::vector<cv::Point2f> footprint;
        for (const auto& c : corners) footprint.emplace_back(float(c.x), float(c.y));
        const cv::Point2d pageMid = (cv::Point2d(corners[0].x, corners[0].y) + cv::Point2d(corners[2].x, corners[2].y)) * 0.5;
        const double pageReach = std::hypot(corners[0].x - corners[2].x, corners[0].y - corners[2].y) / 2;
        auto free = [&](double x, double y, double radius) {
            const double inside = cv::pointPolygonTest(footprint, cv::Point2f(float(x), float(y)), true);
            // The distance is positive inside the page's outline and negative outside, so a place
            // is free when it lies more than radius beyond the edge. A radius of 0 just asks
            // whether it is off the page.
            return inside < -radius;
        };
        // Picks points of the frame, with a tenth to spare on each side, and follows their rays to
        // the desk. Places near the page's middle and rays close to level are refused; after 30
        // tries it settles for a spot beside the page.
        auto somewhere = [&]() {
            for (int it = 0; it < 30; ++it) {
                const double px = clutterRng.uni(-0.1, 1.1) * frame.width, py = clutterRng.uni(-0.1, 1.1) * frame.height;
                const V3 d = cam.ray(px, py);
                if (d.z > -0.05) continue;
                const V3 p = cam.C + d * (-cam.C.z / d.z);
                if (std::hypot(p.x - pageMid.x, p.y - pageMid.y) < pageReach * 0.6) continue;
                return cv::Point2d(p.x, p.y);
            }
            return pageMid + cv::Point2d(pageReach * 1.5, 0);
        };
        if (clutterCount > 0) {
            std::string things;
            // Collected in a string of its own because the list starts with a plus sign that is
            // cut off below.
            addClutter(sc, clutterRng, clutterCount, free, somewhere, layer, things);
            recipe += "/" + (things.empty() ? std::string("bare") : things.substr(1));
        }
        // Papers lying about are beneath the page and whatever it lies on.
        int below = -1000;
        // Sheets after the last target are loose papers. Layers from -1000 up put them under the
        // page and its stack, which start at 0, and keep their order among themselves.
        for (size_t i = targets.back() + 1; i < sc.sheets.size(); ++i) sc.sheets[i].layer = below++;
    }

    // Light, and the phone and its user between the light and the desk.
    const V3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
    addLights(sc, lightRng, centre, cam, recipe);
    {
        // Only a light well above the phone can throw its shadow onto the page; the flash sits at
        // the phone and is left out by name.
        const bool overhead = std::any_of(sc.lights.begin(), sc.lights.end(), [&](const Light& L) {
            return L.directional ? L.dir.z > 0.5 : L.pos.z > cam.C.z + 150 && L.name != "flash";
        });
        if (overhead && lightRng.chance(0.35)) {
            const bool landscape = frame.width >= frame.height;
            // Half the phone's length runs along the longer side of the picture, so a photo in
            // portrait gets an upright shadow.
            const V3 a = (landscape ? cam.ex : cam.ey) * 75, b = (landscape ? cam.ey : cam.ex) * 36;
            sc.blockers.push_back({{cam.C - a - b, cam.C + a - b, cam.C + a + b, cam.C - a + b}, 1});
            recipe += "+phoneshadow";
        }
        if (overhead && lightRng.chance(0.25)) {
            // The user stands on the side the camera leans towards, so head and shoulders are
            // placed behind the phone in that direction.
            const V3 back = V3(cam.C.x - centre.x, cam.C.y - centre.y, 0).unit();
            const V3 side(-back.y, back.x, 0);
            const V3 head = cam.C + back * lightRng.uni(180, 320) + V3(0, 0, lightRng.uni(200, 320));
            const V3 shoulders = head + back * 120 - V3(0, 0, 250);
            std::vector<V3> outline;
            for (int k = 0; k < 16; ++k) {
                const double a = k * 2 * CV_PI / 16;
                outline.push_back(head + side * (95 * std::cos(a)) + back * (115 * std::sin(a)));
            }
            sc.blockers.push_back({outline, 1});
            outline.clear();
            for (int k = 0; k < 16; ++k) {
                const double a = k * 2 * CV_PI / 16;
                outline.push_back(shoulders + side * (240 * std::cos(a)) + back * (120 * std::sin(a)));
            }
            sc.blockers.push_back({outline, 1});
            const V3 elbow = shoulders + side * 200, hand = cam.C + side * 40;
            sc.blockers.push_back({{elbow - back * 45, elbow + back * 45, hand + back * 35, hand - back * 35}, 1});
            recipe += "+usershadow";
        }
    }

    // Render, then the phone's processing.
    Grid grid = buildGrid(sc, cam, frame);
    shadows(sc, grid, centre);
    const Tracer tracer{sc, grid, cam};
    cv::Mat radiance, depth, page;
    render(tracer, frame, radiance, depth, page);
    std::string camRecipe;
    Photo photo;
    // Focuses on the middle of the page, measured along the lens's axis as in the depth map.
    // radiance is altered by this call and not used again.
    photo.image = develop(radiance, depth, cam.depth(centre), cam, phoneRng, camRecipe, options.camera);
    if (options.camera) recipe += camRecipe;
    for (int i = 0; i < 4; ++i) {
        // Uses the same lens model as the rays, so the corners fit the image to within sampling;
        // they are not limited to the frame.
        const cv::Point2d p = cam.project(corners[size_t(i)]);
        photo.corners[size_t(i)] = cv::Point2f(float(p.x), float(p.y));
    }
    photo.pageMask = page;
    for (char& c : recipe)
        if (c == ' ') c = '_';
    if (recipe.size() > 250) recipe.resize(250);
    photo.recipe = recipe;
    return photo;
}

// The name must match an entry of kKinds exactly, letter case included. Its position there is the
// number the other overload takes.
inline Photo makePhoto(const std::string& kind, int seed, cv::Size frame, Options options = {}) {
    const auto it = std::find(kKinds.begin(), kKinds.end(), kind);
    if (it == kKinds.end()) throw std::invalid_argument("unknown kind of background \"" + kind + "\"");
    return makePhoto(int(it - kKinds.begin()), seed, frame, options);
}

}  // namespace rooms
