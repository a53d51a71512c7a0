// A third set of generated document photos for measuring page detection.
//
// A photo is made the way a phone photo of a document comes about: the
// document is printed at a resolution finer than the camera will see it
// (text in several fonts, headings, columns, tables, logos, pictures, stamps,
// signatures) on a paper with its own finish (colour, recycled flecks, print
// showing through from the back, folds, a dog-eared corner, a torn edge,
// punched holes, rounded card corners, a book's gutter). It is laid on a
// surface made in the same flat plane from procedural textures (planks,
// weaves, prints, stone, leather, cutting mats, other papers, desk clutter),
// and the plane is seen through a camera: a pose with tilt and roll gives the
// homography, a mild radial lens distortion bends it, then light falls on it
// (gradients, a window, the shadow of the phone or the hand, vignetting, a
// colour cast), the lens blurs, the sensor adds noise, the phone sharpens and
// the photo is stored as JPEG.
//
// `shots::makePhoto(background, seed, frame)` is a pure function of its
// arguments. The true corners are the page's printed corners (top-left,
// top-right, bottom-right, bottom-left of the page as printed) through the
// same homography and lens, possibly outside the frame when the frame cuts
// the page. `Photo::pageMask` is where the page's paper was drawn and
// `Photo::recipe` names what went into the photo (no spaces, so it can sit in
// a whitespace-separated file).

#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace shots {

using Corners = std::array<cv::Point2f, 4>;

// `image` and `pageMask` are sampled through the same maps, so a pixel in one matches the same
// pixel in the other. The mask is interpolated too, so values between 0 and 255 occur along the
// paper's edges. Torn sides, holes and a folded corner change the mask but not `corners`, which
// still name the corners of the whole printed rectangle.
struct Photo {
    cv::Mat image;     // BGR, 8 bits
    Corners corners;   // page as printed: TL, TR, BR, BL in image pixels
    cv::Mat pageMask;  // 8 bits, 255 where the page's paper is seen
    std::string recipe;
};

// The promise below holds because makePhoto applies the effects after its last random draw for
// geometry, document and surface. A new draw that depends on `effects` and sits earlier in
// makePhoto would shift the stream and break it.
struct Options {
    // Off: no light, blur, noise, sharpening or JPEG; the geometry, the
    // document and the surface are the same as with them on.
    bool effects = true;
};

// The order matters: makePhoto turns the name into its index here and switches on that number, so
// 0 must stay the dark surface, 1 wood, 2 fabric and 3 light, with clutter as the default branch.
inline const std::array<const char*, 5> kBackgrounds{"dark", "wood", "fabric", "light", "clutter"};

namespace detail {

// One generator is passed by reference through the whole photo. Each draw moves it on, so adding,
// removing or reordering a single draw changes everything made after it for the same seed. Draws
// inside a condition have the same effect, since one branch may use more numbers than the other.
struct Rng {
    cv::RNG g;
    explicit Rng(uint64_t s) : g(s) {}
    double u(double a, double b) { return g.uniform(a, b); }
    // cv::RNG::uniform leaves out its upper bound, hence the b + 1. When the range is empty or
    // holds one value, `a` comes back without a draw, so the stream does not move.
    int i(int a, int b) { return a >= b ? a : g.uniform(a, b + 1); }  // inclusive
    bool p(double q) { return g.uniform(0.0, 1.0) < q; }
    double n(double s) { return g.gaussian(s); }
    // The vector must not be empty: i(0, -1) would return 0 and index past the end. The result is
    // a reference into the vector, so the vector has to outlive its use; the callers here pass
    // static tables.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(i(0, int(v.size()) - 1))]; }
    // Index drawn with the given weights.
    int weighted(const std::vector<double>& w) {
        // Takes one draw between 0 and the sum of the weights and subtracts weights until it falls
        // below zero. With {3, 2, 2} the sum is 7; a draw of 5.5 goes to 2.5, 0.5 and then -1.5,
        // so index 2 is returned. The weights need not add up to one. The last return catches a
        // draw that rounding leaves at or just above zero.
        double t = 0;
        for (double x : w) t += x;
        double q = u(0, t);
        for (size_t k = 0; k < w.size(); ++k)
            if ((q -= w[k]) < 0) return int(k);
        return int(w.size()) - 1;
    }
};

// Folds the name, the seed and the frame size into one generator state, one value after the other.
// The order counts, so a frame of 1600 x 1200 and one of 1200 x 1600 start different streams for
// the same seed, and the same seed gives unrelated photos on different backgrounds.
inline uint64_t seedOf(const std::string& s, int seed, cv::Size f) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 1099511628211ull;
    };
    for (unsigned char c : s) mix(c);
    // The cast to 32 bits first keeps a negative seed from being sign-extended, so it enters as
    // its plain 32-bit pattern.
    mix(uint64_t(uint32_t(seed)));
    mix(uint64_t(f.width));
    mix(uint64_t(f.height));
    // Zero is replaced because a multiply-with-carry generator such as cv::RNG would stay at zero
    // for good.
    return h ? h : 1;
}

inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// `t` is not limited here: values outside 0..1 run past the two colours, so callers must keep it
// in range or clip the result.
inline cv::Scalar lerp(cv::Scalar a, cv::Scalar b, double t) { return a + (b - a) * t; }

// Moves blue, green and red independently by up to `a` either way, so the hue shifts as well as
// the brightness. It uses three draws, and the result stays within 0..255.
inline cv::Scalar jitter(cv::Scalar c, double a, Rng& r) {
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + r.u(-a, a), 0.0, 255.0);
    return c;
}

// A factor above 1 brightens, and a channel that reaches 255 stops there, so strongly brightened
// colours drift towards white. The fourth scalar channel is left alone.
inline cv::Scalar shade(cv::Scalar c, double k) {
    for (int k2 = 0; k2 < 3; ++k2) c[k2] = std::clamp(c[k2] * k, 0.0, 255.0);
    return c;
}

// Smooth noise about 0..1: random values on a grid of cellX x cellY pixels,
// interpolated, summed over octaves of half the cell and `persistence` of the
// amplitude each.
inline cv::Mat valueNoise(cv::Size size, double cellX, double cellY, int octaves, Rng& r, double persistence = 0.5) {
    cv::Mat sum(size, CV_32F, cv::Scalar(0));
    double amp = 1, total = 0;
    // An octave whose cell would be smaller than 1.5 pixels is left out, as the grid could no
    // longer be told from per-pixel noise. Callers give cells in millimetres times resolution, so
    // a low resolution silently gives fewer octaves, down to none at all.
    for (int o = 0; o < octaves && cellX >= 1.5 && cellY >= 1.5; ++o) {
        // Three spare cells leave room for the random offset below. For a width of 100 and a cell
        // of 30 the grid has 4 + 3 = 7 columns and is enlarged to 210 pixels; the offset is at
        // most 30, so the window of 100 always fits.
        int gw = int(std::ceil(size.width / cellX)) + 3, gh = int(std::ceil(size.height / cellY)) + 3;
        cv::Mat grid(gh, gw, CV_32F), big;
        r.g.fill(grid, cv::RNG::UNIFORM, cv::Scalar(0), cv::Scalar(1));
        cv::Size bigSize(int(gw * cellX), int(gh * cellY));
        cv::resize(grid, big, bigSize, 0, 0, cellX > 6 && cellY > 6 ? cv::INTER_CUBIC : cv::INTER_LINEAR);
        // Each octave is shifted by up to about one cell. Without that, the grid points of all
        // octaves would line up at the top-left corner and show as a regular pattern.
        int ox = r.i(0, std::max(0, bigSize.width - size.width - 1)) % std::max(1, int(cellX) + 1);
        int oy = r.i(0, std::max(0, bigSize.height - size.height - 1)) % std::max(1, int(cellY) + 1);
        cv::scaleAdd(big(cv::Rect(ox, oy, size.width, size.height)), amp, sum, sum);
        total += amp;
        amp *= persistence;
        cellX /= 2;
        cellY /= 2;
    }
    // Dividing by the sum of the amplitudes keeps the mean near 0.5 whatever the number of
    // octaves: two octaves at persistence 0.5 sum to 1.5. If no octave was added, the field is a
    // flat 0.5, which callers that subtract 0.5 see as no effect. Cubic interpolation can
    // overshoot, so values may lie slightly outside 0..1.
    if (total > 0) sum /= total;
    else sum.setTo(0.5);
    return sum;
}

// Stretches noise to use the whole 0..1 range (octave sums bunch round 0.5).
inline cv::Mat spread(const cv::Mat& n) {
    cv::Mat out;
    // The stretch depends on the smallest and largest value of this one field, so the same noise
    // value can map differently in two textures.
    cv::normalize(n, out, 0, 1, cv::NORM_MINMAX);
    return out;
}

// A float BGR texture from a 0..1 field between two colours.
inline cv::Mat colourise(const cv::Mat& t, cv::Scalar a, cv::Scalar b) {
    std::vector<cv::Mat> ch(3);
    // The result is not clipped. A field slightly outside 0..1 gives colours slightly outside the
    // two ends, and they are cut to range only when the texture is converted to 8 bits.
    for (int k = 0; k < 3; ++k) ch[k] = t * (b[k] - a[k]) + a[k];
    cv::Mat out;
    cv::merge(ch, out);
    return out;
}

// Multiplies every channel by a one-channel float field.
inline void multiplyBy(cv::Mat& img, const cv::Mat& s) {
    cv::Mat s3, f;
    cv::Mat ch[] = {s, s, s};
    cv::merge(ch, 3, s3);
    // `s` must be a CV_32F field of the image's size. For 8-bit images the product is rounded and
    // clipped back into the same pixels, because size and type do not change. castShadow depends
    // on that when it passes a view into the canvas.
    if (img.depth() == CV_8U) {
        img.convertTo(f, CV_32F);
        f = f.mul(s3);
        f.convertTo(img, CV_8U);
    } else {
        img = img.mul(s3);
    }
}

// A texture made axis-aligned by `make(size)` and turned by `deg`.
template <class F>
cv::Mat turned(cv::Size sz, double deg, F make) {
    double a = deg * CV_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    // The bounding box of the output turned by `deg`, so the texture still covers every corner
    // after the turn. For 100 x 50 at 90 degrees this is 50 x 100, plus 4 pixels for rounding.
    // `make` therefore has to accept a size other than the final one.
    cv::Size big(int(sz.width * c + sz.height * s) + 4, int(sz.width * s + sz.height * c) + 4);
    cv::Mat t = make(big);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(big.width / 2.f, big.height / 2.f), deg, 1.0);
    // The rotation matrix turns about the centre of the larger texture; this shift moves that
    // centre onto the centre of the output. Without it the output would show an off-centre part
    // and reflected borders.
    m.at<double>(0, 2) += sz.width / 2.0 - big.width / 2.0;
    m.at<double>(1, 2) += sz.height / 2.0 - big.height / 2.0;
    cv::Mat out;
    cv::warpAffine(t, out, m, sz, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
}

// ---------------------------------------------------------------- text

inline const std::vector<std::string>& vocabulary() {
    // Entries must not be empty, since words() may capitalise the first character. The list is
    // indexed by a random number, so adding or removing an entry changes the text of existing
    // seeds, and through the measured widths also the number of draws that follow.
    static const std::vector<std::string> w{
        "the", "of", "and", "to", "in", "a", "is", "for", "on", "that", "with", "as", "by", "this", "be", "are",
        "from", "at", "or", "we", "will", "your", "all", "has", "not", "our", "their", "which", "payment", "account",
        "invoice", "date", "order", "please", "service", "contract", "agreement", "section", "total", "amount",
        "number", "period", "report", "meeting", "review", "project", "schedule", "delivery", "customer", "office",
        "letter", "notice", "terms", "conditions", "provided", "following", "received", "balance", "statement",
        "reference", "department", "committee", "results", "analysis", "between", "within", "during", "after",
        "before", "should", "would", "could", "each", "other", "many", "some", "these", "those", "about", "under",
        "annual", "monthly", "support", "members", "information", "details", "request", "approved", "signed",
        "address", "phone", "policy", "insurance", "claim", "tax", "year", "2024", "2025", "12", "30", "150",
        "1.5", "no.", "page", "item", "price", "quantity", "unit", "note", "see", "also", "more", "than", "first",
        "second", "third", "new", "old", "time", "work", "school", "students", "class", "chapter", "history",
        "water", "light", "house", "garden", "river", "morning", "evening", "city", "north", "market", "study"};
    return w;
}

// `cap` is the height of a capital in pixels and the unit of the layout code: line steps, indents,
// cell padding and bullets are all multiples of it. Build fonts with font(), so that `scale`,
// `thick` and `cap` belong together.
struct Font {
    int face = cv::FONT_HERSHEY_SIMPLEX;
    double scale = 1;
    int thick = 1;
    double cap = 10;
};

inline Font font(int face, double capPx, bool bold = false) {
    int base = 0;
    // Masking with 15 removes the italic flag and leaves the plain face for measuring. The height
    // of "H" at scale 1 then gives the scale: if it measured 20 pixels, a wish for 10 would give
    // 0.5.
    cv::Size s = cv::getTextSize("H", face & 15, 1.0, 1, &base);
    Font f;
    f.face = face;
    f.scale = capPx / std::max(1, s.height);
    // Stroke width follows letter height, so text keeps its weight at any resolution. A capital of
    // 22 pixels gets 2 pixels normally (22 / 11) and 4 in bold (22 / 6 rounded); small text never
    // goes below 1.
    f.thick = std::max(1, int(std::lround(capPx / (bold ? 6.0 : 11.0))));
    f.cap = capPx;
    return f;
}

inline int textWidth(const std::string& t, const Font& f) {
    int base = 0;
    return cv::getTextSize(t, f.face, f.scale, f.thick, &base).width;
}

// `at` is the left end of the baseline, not the top of the text: the letters rise above it. That
// is why callers move y down before they draw a line. The position is cut to whole pixels.
inline void text(cv::Mat& img, const std::string& t, cv::Point2d at, const Font& f, cv::Scalar ink) {
    cv::putText(img, t, cv::Point(int(at.x), int(at.y)), f.face, f.scale, ink, f.thick, cv::LINE_AA);
}

// Adds random words until the next one would make the line wider than `width`, or until 40 words
// were tried. The word that does not fit is dropped. If not even the first word fits, the line is
// empty and nothing is drawn, so very narrow columns are harmless.
inline std::string words(Rng& r, const Font& f, double width, bool capital = true) {
    std::string line;
    for (int guard = 0; guard < 40; ++guard) {
        std::string w = r.pick(vocabulary());
        if (r.p(0.07)) w += r.p(0.6) ? "," : ".";
        if ((line.empty() && capital) || r.p(0.04)) w[0] = char(std::toupper(w[0]));
        std::string next = line.empty() ? w : line + " " + w;
        if (textWidth(next, f) > width) break;
        line = std::move(next);
    }
    return line;
}

// Paragraphs filling a column from y down to `bottom`; returns where it stopped.
inline double paragraphs(cv::Mat& img, double x, double y, double width, double bottom, const Font& f, cv::Scalar ink,
                         double leading, Rng& r, int maxParagraphs) {
    for (int p = 0; p < maxParagraphs && y + f.cap < bottom; ++p) {
        int lines = r.i(2, 9);
        for (int l = 0; l < lines && y + f.cap < bottom; ++l) {
            // At least two lines are drawn per paragraph, so the indented first line is never also
            // the shortened last one, and the width of the last line needs no correction for the
            // indent.
            double indent = l == 0 && r.p(0.5) ? f.cap * 2 : 0;
            double w = l == lines - 1 ? width * r.u(0.25, 0.9) : width - indent;
            // The loop tests y + cap before this step, so the last baseline can end up to cap *
            // (leading - 1) below `bottom`. At office()'s largest leading of 2.3 that is 1.3
            // capitals, which fits into the 8 mm it keeps free under the text.
            y += f.cap * leading;
            text(img, words(r, f, w, l == 0), {x + indent, y}, f, ink);
        }
        y += f.cap * leading * r.u(0.4, 1.0);
    }
    return y;
}

// A pen stroke like handwriting or a signature: loops travelling right.
inline void scribble(cv::Mat& img, cv::Point2d from, double width, double height, cv::Scalar ink, int thick, Rng& r,
                     bool flourish) {
    std::vector<cv::Point> pts;
    // One point for every two pixels of width, so a stroke of 100 pixels has 50 points; the
    // minimum of 20 also keeps the division by n - 1 sound for tiny strokes.
    const int n = std::max(20, int(width / 2));
    double w1 = r.u(6, 14) * CV_PI / n * (width / std::max(1.0, height * 4)) + r.u(0.15, 0.35);
    double ph = r.u(0, 6.28), amp = height * r.u(0.3, 0.5), drift = r.u(-0.15, 0.15) * height;
    for (int k = 0; k < n; ++k) {
        double t = double(k) / (n - 1);
        // The point moves right at a steady pace while it circles with sine and cosine. Where the
        // circling goes left faster than the stroke advances, the line crosses itself and forms
        // loops. The slower second sine varies their height, `drift` tilts the line and the small
        // gaussian terms make the hand unsteady.
        double loop = std::sin(k * w1 + ph);
        double x = from.x + t * width + amp * 0.5 * std::cos(k * w1 + ph) + r.n(0.3);
        double y = from.y - amp * (loop + 0.4 * std::sin(k * w1 * 0.37 + ph)) + drift * t + r.n(0.3);
        pts.emplace_back(int(x), int(y));
    }
    cv::polylines(img, pts, false, ink, thick, cv::LINE_AA);
    if (flourish)
        cv::line(img, cv::Point(int(from.x - width * 0.05), int(from.y + height * 0.6)),
                 cv::Point(int(from.x + width * 1.05), int(from.y + height * r.u(0.3, 0.8))), ink, thick, cv::LINE_AA);
}

// ---------------------------------------------------------------- documents

struct Shape {
    const char* name;
    // A height of 0 means the length varies. makePhoto then picks one, and document() takes its
    // height from the argument rather than from here.
    double widthMM, heightMM;
};

// makePhoto draws an index into this list with weights in the same order, so a shape added or
// moved here needs its weight added or moved there. The names are also compared as strings in
// document() to choose layout and damage.
inline const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s{{"A4", 210, 297},     {"letter", 216, 279}, {"A5", 148, 210},
                                      {"receipt", 80, 0},   {"card", 85, 55},     {"idcard", 85.6, 54},
                                      {"book", 130, 200},   {"spread", 270, 200}};
    return s;
}

// `bgr` and `alpha` have the same size, and the outline lives only in `alpha`: a hole or torn side
// leaves the printed colours beneath it in place. The two are joined when makePhoto blends the
// page onto the plane.
struct Document {
    cv::Mat bgr;    // the page as printed, 8 bits
    cv::Mat alpha;  // 8 bits: 255 where there is paper
    double ppm = 4; // pixels per millimetre
    // The base colour before grain, folds and gloss. Faded receipt lines and the pale security
    // print are mixed towards it.
    cv::Scalar paper;
};

// Every length is a multiple of `mm`, the pixels per millimetre, so a caller can shrink the whole
// head by passing a smaller value, as businessCard does with 0.7. The name stands to the right of
// the mark, with a line of small text below it.
inline void letterhead(cv::Mat& img, double x, double y, double mm, cv::Scalar accent, cv::Scalar ink, Rng& r) {
    double s = r.u(10, 18) * mm;
    cv::Point c(int(x + s / 2), int(y + s / 2));
    switch (r.i(0, 3)) {
        case 0: cv::circle(img, c, int(s / 2), accent, -1, cv::LINE_AA); break;
        case 1: cv::rectangle(img, cv::Rect(int(x), int(y), int(s), int(s)), accent, -1, cv::LINE_AA); break;
        case 2: {
            std::vector<cv::Point> t{{int(x), int(y + s)}, {int(x + s / 2), int(y)}, {int(x + s), int(y + s)}};
            cv::fillConvexPoly(img, t, accent, cv::LINE_AA);
            break;
        }
        default:
            cv::circle(img, c, int(s / 2), accent, std::max(2, int(s / 8)), cv::LINE_AA);
            cv::circle(img, c, int(s / 5), accent, -1, cv::LINE_AA);
    }
    Font big = font(r.p(0.5) ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_TRIPLEX, r.u(3.5, 6) * mm, true);
    std::string name = words(r, big, r.u(50, 90) * mm);
    text(img, name, {x + s * 1.3, y + s * 0.55 + big.cap / 2}, big, r.p(0.5) ? accent : ink);
    Font small = font(cv::FONT_HERSHEY_SIMPLEX, 1.6 * mm);
    text(img, words(r, small, 60 * mm), {x + s * 1.3, y + s * 0.55 + big.cap * 1.5 + small.cap}, small, ink);
}

inline void table(cv::Mat& img, double x, double y, double width, double rowH, int rows, int cols, const Font& f,
                  cv::Scalar ink, cv::Scalar accent, Rng& r) {
    cv::Scalar rule = lerp(ink, cv::Scalar(230, 230, 230), 0.5);
    if (r.p(0.6))
        cv::rectangle(img, cv::Rect(int(x), int(y), int(width), int(rowH)), lerp(accent, cv::Scalar(255, 255, 255), 0.7),
                      -1);
    // The first column gets twice the width of the others. For three columns the edges are 0, 2,
    // 3, 4 in units, and a table 400 pixels wide has them at 0, 200, 300 and 400 from x.
    std::vector<double> cx{0};
    for (int c = 0; c < cols; ++c) cx.push_back(cx.back() + (c == 0 ? 2.0 : 1.0));
    // This can divide by the last element while overwriting the list, because the last element is
    // changed only in the final step, after its old value was read.
    for (double& v : cx) v = x + v / cx.back() * width;
    bool grid = r.p(0.6);
    // Runs once more than there are rows: the extra pass draws just the bottom rule. Without the
    // grid, only the top rule, the one under the header and the bottom one are drawn. The caller
    // checks beforehand that rows * rowH fits on the page.
    for (int row = 0; row <= rows; ++row) {
        int yy = int(y + row * rowH);
        if (grid || row <= 1 || row == rows) cv::line(img, {int(x), yy}, {int(x + width), yy}, rule, 1, cv::LINE_AA);
        if (row == rows) break;
        for (int c = 0; c < cols; ++c) {
            std::string t = c == 0 || row == 0 ? words(r, f, (cx[c + 1] - cx[c]) * 0.85, true)
                                               : std::to_string(r.i(1, 999)) + (r.p(0.5) ? "." + std::to_string(r.i(10, 99)) : "");
            text(img, t, {cx[c] + f.cap * 0.5, y + row * rowH + rowH * 0.5 + f.cap * 0.5}, f, ink);
        }
    }
    if (grid)
        for (double v : cx) cv::line(img, {int(v), int(y)}, {int(v), int(y + rows * rowH)}, rule, 1, cv::LINE_AA);
}

// A photograph printed in the page: sky, ground and blobs of colour.
inline void picture(cv::Mat& img, cv::Rect box, Rng& r) {
    // Clipping comes first so that the view written at the end has exactly the size of the noise
    // field. Boxes under 4 pixels are skipped, which also avoids an empty matrix.
    box &= cv::Rect(0, 0, img.cols, img.rows);
    if (box.width < 4 || box.height < 4) return;
    cv::Mat n = spread(valueNoise(box.size(), box.width / 3.0, box.height / 3.0, 4, r, 0.6));
    cv::Scalar a = jitter({200, 160, 110}, 60, r), b = jitter({60, 110, 70}, 50, r);
    // The comma operator makes this two steps under one condition: both colours become the same
    // near-grey, then b is darkened to 40 percent. The result is a black-and-white picture.
    if (r.p(0.3)) a = b = jitter({128, 128, 128}, 20, r), b = shade(b, 0.4);
    cv::Mat t = colourise(n, a, b);
    cv::Mat ramp(box.size(), CV_32F);
    // Brightness runs from 0.75 at the top of the picture to nearly 1.10 at its foot.
    for (int y = 0; y < box.height; ++y) ramp.row(y).setTo(0.75 + 0.35 * y / box.height);
    multiplyBy(t, ramp);
    // The view already has the right size and type, so the conversion writes into the page's own
    // pixels and does not allocate a new matrix.
    t.convertTo(img(box), CV_8U);
}

// A rubber stamp: a framed word at an angle, ink missing here and there.
inline void stamp(cv::Mat& img, cv::Point2d at, double mm, Rng& r) {
    static const std::vector<std::string> marks{"PAID", "RECEIVED", "APPROVED", "COPY", "URGENT", "FILED"};
    cv::Scalar ink = r.p(0.6) ? cv::Scalar(50, 40, 190) : cv::Scalar(150, 60, 30);
    Font f = font(cv::FONT_HERSHEY_DUPLEX, r.u(4, 7) * mm, true);
    std::string word = r.pick(marks);
    int w = textWidth(word, f) + int(f.cap * 1.2), h = int(f.cap * 2.6);
    // The stamp is first drawn as a one-channel coverage mask, so it can be turned and worn before
    // any colour is mixed into the page.
    cv::Mat s(h, w, CV_8U, cv::Scalar(0));
    cv::rectangle(s, cv::Rect(f.thick, f.thick, w - 2 * f.thick, h - 2 * f.thick), cv::Scalar(255), f.thick, cv::LINE_AA);
    text(s, word, {f.cap * 0.6, h * 0.5 + f.cap * 0.5}, f, cv::Scalar(255));
    cv::Mat rot;
    double ang = r.u(-25, 25);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(w / 2.f, h / 2.f), ang, 1.0);
    cv::warpAffine(s, rot, m, s.size());
    cv::Mat gaps = valueNoise(rot.size(), 2 * mm, 2 * mm, 2, r);
    cv::Rect box(int(at.x), int(at.y), rot.cols, rot.rows);
    cv::Rect clip = box & cv::Rect(0, 0, img.cols, img.rows);
    double strength = r.u(0.55, 0.9);
    for (int y = clip.y; y < clip.br().y; ++y)
        for (int x = clip.x; x < clip.br().x; ++x) {
            // Coverage is the mask times the stamp's strength times a wear factor. The factor is 0
            // where the noise is below about 0.14 and 1 from about 0.59; a noise value of 0.5
            // gives 0.8. Indices are relative to `box`, since `clip` may start further in when the
            // stamp hangs over the page's edge.
            double a = rot.at<uchar>(y - box.y, x - box.x) / 255.0 * strength *
                       clamp01(gaps.at<float>(y - box.y, x - box.x) * 2.2 - 0.3);
            auto& px = img.at<cv::Vec3b>(y, x);
            // Taking the minimum lets the ink darken only, so black text under a stamp stays
            // black. A channel of 250 under an ink of 50 with a = 0.8 becomes 250 * 0.2 + 50 * 0.8
            // = 90.
            for (int k = 0; k < 3; ++k) px[k] = uchar(px[k] * (1 - a) + std::min<double>(px[k], ink[k]) * a);
        }
}

// Works down the page with one running y: letterhead, heading, then text in one or two columns.
// The page number, signature, stamp, margin note and highlighter come last, because they are
// placed over or around the finished print without moving it.
inline void office(Document& d, cv::Scalar ink, cv::Scalar accent, Rng& r, std::string& recipe) {
    cv::Mat& img = d.bgr;
    const double mm = d.ppm, W = img.cols, H = img.rows;
    const double margin = r.u(12, 25) * mm;
    double y = margin;
    if (r.p(0.6)) {
        letterhead(img, margin, y, mm, accent, ink, r);
        // Enough for the tallest letterhead: with a mark of 18 mm and a name of 6 mm, the baseline
        // of the small line lies at 9.9 + 9 + 1.6 = 20.5 mm.
        y += 24 * mm;
        if (r.p(0.5)) cv::line(img, {int(margin), int(y)}, {int(W - margin), int(y)}, accent, std::max(1, int(0.4 * mm)));
        y += 6 * mm;
    }
    static const std::vector<int> faces{cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                                        cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_COMPLEX_SMALL, cv::FONT_HERSHEY_PLAIN};
    Font body = font(r.pick(faces) | (r.p(0.1) ? cv::FONT_ITALIC : 0), r.u(1.7, 2.8) * mm);
    Font head = font(r.pick(faces), body.cap * r.u(1.5, 2.5), true);
    double leading = r.u(1.6, 2.3);
    if (r.p(0.7)) {
        y += head.cap * 1.5;
        text(img, words(r, head, (W - 2 * margin) * r.u(0.4, 0.9)), {margin, y}, head, r.p(0.3) ? accent : ink);
        y += head.cap;
    }
    const double bottom = H - margin - 8 * mm;
    const int cols = r.p(0.25) ? 2 : 1;
    // On an A4 page with 20 mm margins, two columns are (210 - 40 - 6) / 2 = 82 mm wide each, with
    // a single column at 170 mm.
    const double gap = 6 * mm, colW = (W - 2 * margin - gap * (cols - 1)) / cols;
    if (cols == 2) {
        // Both columns start at the same y, so the returned value is not used. Pages in two
        // columns carry paragraphs only, no tables or pictures.
        for (int c = 0; c < cols; ++c) paragraphs(img, margin + c * (colW + gap), y, colW, bottom, body, ink, leading, r, 12);
        recipe += "-columns";
    } else {
        // Each block moves y down, and a table or picture that does not fit sets y to `bottom` and
        // leaves the loop, so the loop ends. The reserve of four capitals keeps a block from
        // starting on the last lines of the page.
        while (y < bottom - body.cap * 4) {
            int block = r.weighted({6, 1.5, 1, 1, 1.2});
            if (block == 0) {
                y = paragraphs(img, margin, y, colW, bottom, body, ink, leading, r, r.i(1, 3));
            } else if (block == 1) {
                int rows = r.i(3, 10), cols2 = r.i(3, 6);
                double rowH = body.cap * r.u(2.0, 2.8);
                // The height is known in advance, so a table is either drawn whole or not at all;
                // the rest of the page then stays empty.
                if (y + rows * rowH + body.cap > bottom) { y = bottom; break; }
                y += body.cap;
                table(img, margin, y, colW, rowH, rows, cols2, body, ink, accent, r);
                y += rows * rowH + body.cap;
            } else if (block == 2) {
                double w = colW * r.u(0.35, 0.8), h = w * r.u(0.5, 0.8);
                if (y + h + body.cap * 3 > bottom) { y = bottom; break; }
                double x = margin + (r.p(0.5) ? 0 : (colW - w) / 2);
                picture(img, cv::Rect(int(x), int(y + body.cap), int(w), int(h)), r);
                y += h + body.cap * 1.5;
                Font cap = font(body.face, body.cap * 0.8);
                y += cap.cap * leading;
                text(img, words(r, cap, w), {x, y}, cap, ink);
                y += body.cap;
            } else if (block == 3) {
                for (int k = r.i(2, 6); k > 0 && y < bottom; --k) {
                    y += body.cap * leading;
                    cv::circle(img, cv::Point(int(margin + body.cap), int(y - body.cap / 2)), std::max(1, int(body.cap / 3)), ink,
                               -1, cv::LINE_AA);
                    text(img, words(r, body, colW * r.u(0.4, 0.95) - body.cap * 3), {margin + body.cap * 3, y}, body, ink);
                }
                y += body.cap;
            } else {
                Font sub = font(head.face, body.cap * r.u(1.2, 1.6), true);
                y += sub.cap * 2;
                text(img, words(r, sub, colW * r.u(0.3, 0.7)), {margin, y}, sub, ink);
            }
        }
    }
    Font small = font(body.face, body.cap * 0.8);
    if (r.p(0.6)) text(img, std::to_string(r.i(1, 12)), {W / 2, H - margin * 0.6}, small, ink);
    if (r.p(0.3)) {
        cv::Scalar pen = r.p(0.6) ? cv::Scalar(130, 40, 20) : cv::Scalar(40, 30, 30);
        scribble(img, {W * r.u(0.5, 0.65), H - margin - r.u(10, 30) * mm}, r.u(35, 60) * mm, r.u(5, 9) * mm, pen,
                 std::max(1, int(0.35 * mm)), r, r.p(0.5));
        recipe += "-signed";
    }
    if (r.p(0.15)) {
        stamp(img, {W * r.u(0.1, 0.6), H * r.u(0.15, 0.8)}, mm, r);
        recipe += "-stamp";
    }
    if (r.p(0.12)) {  // a note written in the margin
        Font hand = font(cv::FONT_HERSHEY_SCRIPT_SIMPLEX, r.u(3, 5) * mm);
        text(img, words(r, hand, W * 0.4), {W * r.u(0.3, 0.5), margin * 0.75}, hand, cv::Scalar(140, 50, 30));
    }
    if (r.p(0.1)) {  // a highlighter over a line
        cv::Rect hl(int(margin), int(H * r.u(0.3, 0.7)), int(colW * r.u(0.3, 0.8)), int(body.cap * 1.6));
        hl &= cv::Rect(0, 0, img.cols, img.rows);
        // Highlighter is a multiplication by channel: white paper takes the colour, while black
        // print stays black beneath it. The rectangle was clipped before, so the view is valid,
        // and the product is written into the page itself.
        cv::Mat roi = img(hl);
        cv::multiply(roi, cv::Scalar(r.p(0.5) ? 0.55 : 0.75, 1.0, r.p(0.5) ? 1.0 : 0.7), roi);
    }
}

// Lays out the slip from the top with a running y: shop name, three centred lines, items with
// prices aligned to the right margin, the total and a barcode. The number of items follows from
// the height, so longer receipts simply list more.
inline void receipt(Document& d, cv::Scalar ink, Rng& r) {
    cv::Mat& img = d.bgr;
    const double mm = d.ppm, W = img.cols, H = img.rows, margin = 5 * mm;
    Font f = font(r.p(0.5) ? cv::FONT_HERSHEY_PLAIN : cv::FONT_HERSHEY_SIMPLEX, r.u(1.8, 2.5) * mm);
    Font big = font(cv::FONT_HERSHEY_DUPLEX, f.cap * 1.8, true);
    double y = margin + big.cap * 2;
    std::string shop = words(r, big, W - 2 * margin);
    text(img, shop, {(W - textWidth(shop, big)) / 2, y}, big, ink);
    for (int k = 0; k < 3; ++k) {
        y += f.cap * 1.8;
        std::string l = words(r, f, W * 0.7);
        text(img, l, {(W - textWidth(l, f)) / 2, y}, f, ink);
    }
    // Captures y by reference: each call moves down one line and leaves y on the rule, so the
    // calls are part of the layout and cannot be moved freely.
    auto dashes = [&] {
        y += f.cap * 1.8;
        for (double x = margin; x < W - margin; x += f.cap) cv::line(img, {int(x), int(y)}, {int(x + f.cap * 0.5), int(y)}, ink, f.thick);
    };
    dashes();
    // The 30 mm and the margin hold what follows the items. With capitals of 2.5 mm the last item
    // may lie 4.5 mm past this line; the rule adds 4.5, the total 8.1, the gap 4 and the barcode
    // 10, in all 31.1 of the 35 mm.
    const double stop = H - margin - 30 * mm;
    while (y < stop) {
        y += f.cap * 1.8;
        double fade = r.p(0.15) ? r.u(0.3, 0.7) : 0;
        cv::Scalar k = lerp(ink, d.paper, fade);
        text(img, words(r, f, W * 0.55), {margin, y}, f, k);
        std::string price = std::to_string(r.i(0, 99)) + "." + std::to_string(r.i(10, 99));
        text(img, price, {W - margin - textWidth(price, f), y}, f, k);
    }
    dashes();
    y += big.cap * 1.8;
    text(img, "TOTAL", {margin, y}, big, ink);
    std::string total = std::to_string(r.i(10, 400)) + "." + std::to_string(r.i(10, 99));
    text(img, total, {W - margin - textWidth(total, big), y}, big, ink);
    y += 4 * mm;
    // The header of the loop adds the gap and the body adds the bar, so gaps and bars alternate
    // with random widths over the middle 60 percent of the slip. If 10 mm no longer fit below, no
    // bar is drawn.
    for (double x = W * 0.2; x < W * 0.8 && y + 10 * mm < H; x += r.u(0.25, 0.8) * mm) {  // barcode
        double w = r.u(0.2, 0.7) * mm;
        cv::rectangle(img, cv::Rect(int(x), int(y), std::max(1, int(w)), int(10 * mm)), ink, -1);
        x += w;
    }
}

inline void businessCard(Document& d, cv::Scalar ink, cv::Scalar accent, Rng& r) {
    cv::Mat& img = d.bgr;
    const double mm = d.ppm, W = img.cols, H = img.rows;
    double x = 7 * mm;
    if (r.p(0.7)) {
        // At 0.7 of the usual size the head ends about 20 mm from the top. The name below starts
        // at half the card's 55 mm or lower, so the two do not run into each other.
        letterhead(img, x, 6 * mm, mm * 0.7, accent, ink, r);
    }
    Font name = font(r.p(0.5) ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_TRIPLEX, r.u(2.6, 3.6) * mm, true);
    Font small = font(cv::FONT_HERSHEY_SIMPLEX, r.u(1.4, 1.8) * mm);
    double y = H * r.u(0.5, 0.6);
    text(img, words(r, name, W * 0.6), {x, y}, name, ink);
    y += small.cap * 2.2;
    text(img, words(r, small, W * 0.5), {x, y}, small, accent);
    for (int k = 0; k < 3 && y < H - 6 * mm; ++k) {
        y += small.cap * 2;
        text(img, words(r, small, W * 0.7, false), {x, y}, small, ink);
    }
}

inline void idCard(Document& d, cv::Scalar ink, cv::Scalar accent, Rng& r) {
    cv::Mat& img = d.bgr;
    const double mm = d.ppm, W = img.cols, H = img.rows;
    // Security print: fine wavy lines in a pale colour.
    cv::Scalar pale = lerp(accent, d.paper, 0.75);
    // The waves go down first, so that the coloured band, the portrait and the text cover them.
    // Forty lines over 54 mm lie 1.35 mm apart, and the small shift of phase from line to line
    // makes the pattern lean.
    for (int k = 0; k < 40; ++k) {
        std::vector<cv::Point> pts;
        double ph = k * 0.31, yy = H * k / 40.0;
        for (double xx = 0; xx <= W; xx += W / 60) pts.emplace_back(int(xx), int(yy + 3 * mm * std::sin(xx / W * 9 + ph)));
        cv::polylines(img, pts, false, pale, 1, cv::LINE_AA);
    }
    cv::rectangle(img, cv::Rect(0, 0, int(W), int(10 * mm)), accent, -1);
    Font title = font(cv::FONT_HERSHEY_DUPLEX, 3 * mm, true);
    text(img, words(r, title, W * 0.8), {4 * mm, 6.8 * mm}, title, d.paper);
    // The portrait ends at 28 mm from the left, and the fields start at 32 mm.
    cv::Rect photo(int(4 * mm), int(14 * mm), int(24 * mm), int(31 * mm));
    cv::rectangle(img, photo, jitter({210, 190, 170}, 20, r), -1);
    cv::Scalar skin = jitter({120, 160, 200}, 40, r);
    cv::ellipse(img, cv::Point(photo.x + photo.width / 2, photo.y + int(13 * mm)), cv::Size(int(7 * mm), int(9 * mm)), 0, 0, 360, skin, -1,
                cv::LINE_AA);
    // Angles from 180 to 360 give the upper half of the ellipse, as y points down. Its flat side
    // sits on the lower edge of the portrait, so the shoulders do not hang out of the frame.
    cv::ellipse(img, cv::Point(photo.x + photo.width / 2, photo.br().y), cv::Size(int(12 * mm), int(8 * mm)), 0, 180, 360,
                jitter({70, 60, 60}, 40, r), -1, cv::LINE_AA);
    Font f = font(cv::FONT_HERSHEY_SIMPLEX, 1.5 * mm), b = font(cv::FONT_HERSHEY_SIMPLEX, 2.0 * mm, true);
    double y = 16 * mm;
    // Label and value together take 1.5 * 1.8 + 2.0 * 2.0 = 6.7 mm. The five pairs start at 16 to
    // 42.8 mm, and the last value stands at 45.5 mm, above the signature at 49 mm.
    for (int k = 0; k < 5 && y < H - 6 * mm; ++k) {
        text(img, words(r, f, 25 * mm), {32 * mm, y}, f, lerp(ink, d.paper, 0.4));
        y += f.cap * 1.8;
        text(img, words(r, b, 45 * mm), {32 * mm, y}, b, ink);
        y += b.cap * 2.0;
    }
    scribble(img, {60 * mm, H - 5 * mm}, 18 * mm, 2.5 * mm, cv::Scalar(120, 40, 20), std::max(1, int(0.25 * mm)), r, false);
}

// Dense justified text of a book, a running head and a page number; the
// gutter's shadow is added by the caller.
inline void bookPage(cv::Mat& img, cv::Rect area, bool left, double mm, cv::Scalar ink, Rng& r) {
    // `area` allows the same code to fill a single page or one half of a spread. The inner margin
    // is the one at the binding: on the right of a left-hand page and on the left of a right-hand
    // one.
    const double inner = r.u(14, 20) * mm, outer = r.u(10, 16) * mm, top = r.u(12, 18) * mm;
    const double x0 = area.x + (left ? outer : inner), x1 = area.br().x - (left ? inner : outer);
    static const std::vector<int> faces{cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_COMPLEX_SMALL,
                                        cv::FONT_HERSHEY_SIMPLEX};
    Font body = font(r.pick(faces), r.u(1.5, 2.1) * mm);
    Font head = font(body.face | cv::FONT_ITALIC, body.cap * 0.85);
    std::string running = words(r, head, (x1 - x0) * 0.5);
    text(img, running, {(x0 + x1 - textWidth(running, head)) / 2, area.y + top - 3 * mm}, head, ink);
    double y = area.y + top, bottom = area.br().y - r.u(14, 20) * mm;
    const double leading = r.u(1.55, 1.9);
    int line = 0;
    while (y + body.cap * leading < bottom) {
        y += body.cap * leading;
        bool last = r.p(0.12);
        // The first line is never indented, since a page may begin in the middle of a paragraph.
        // Further down, a short line and an indent are drawn independently of each other.
        double indent = line > 0 && r.p(0.1) ? body.cap * 2 : 0;
        text(img, words(r, body, last ? (x1 - x0) * r.u(0.2, 0.8) : (x1 - x0 - indent)), {x0 + indent, y}, body, ink);
        ++line;
    }
    std::string number = std::to_string(r.i(3, 420));
    // Page numbers stand at the outer edge: at the left margin of a left-hand page, and ending at
    // the right margin of a right-hand one.
    text(img, number, {left ? x0 : x1 - textWidth(number, head), area.br().y - 8 * mm}, head, ink);
}

// Darkens towards the binding: `edgeX` is the binding's column, `reach`
// how far the shadow goes into the page (both signs).
inline void gutter(cv::Mat& img, double edgeX, double reach, double depth) {
    // The shadow depends on x alone, so one row is computed and then repeated over the height.
    cv::Mat s(1, img.cols, CV_32F);
    for (int x = 0; x < img.cols; ++x) {
        double t = std::abs(x - edgeX) / reach;
        // The factor is 1 - depth at the binding and 1 from `reach` onwards. With a depth of 0.5,
        // halfway out it is 1 - 0.5 * 0.5^2.2, about 0.89: dark close to the binding and fading
        // quickly. Using the distance without its sign lets one call shade both halves of a
        // spread. `reach` must be above zero.
        s.at<float>(0, x) = float(t >= 1 ? 1 : 1 - depth * std::pow(1 - t, 2.2));
    }
    cv::Mat full;
    cv::repeat(s, img.rows, 1, full);
    multiplyBy(img, full);
}

// Paper that lets the back's print show through, mirrored and soft.
inline void showThrough(cv::Mat& img, double mm, Rng& r) {
    // Drawn at a quarter of the page's size, which is why every length here is divided by 4. The
    // print will be blurred anyway, and enlarging it softens it further.
    cv::Mat back(img.rows / 4, img.cols / 4, CV_8U, cv::Scalar(0));
    double y = r.u(15, 30) * mm / 4, cap = r.u(1.8, 2.6) * mm / 4;
    while (y < back.rows - 15 * mm / 4) {
        double x = 18 * mm / 4, end = back.cols - 18 * mm / 4 - (r.p(0.2) ? r.u(0, back.cols * 0.5) : 0);
        while (x < end) {
            double w = r.u(2, 8) * cap;
            cv::rectangle(back, cv::Rect(int(x), int(y), int(std::min(w, end - x)), std::max(1, int(cap))), cv::Scalar(255), -1);
            x += w + cap;
        }
        y += cap * r.u(1.8, 2.4);
    }
    cv::flip(back, back, 1);
    cv::GaussianBlur(back, back, cv::Size(), std::max(0.5, cap * 0.4));
    cv::Mat f, full;
    // Turns the mask into a brightness factor: blank paper gives 1 and full print 1 minus 0.05 to
    // 0.12. At 0.1, a value of 255 becomes 0.9.
    back.convertTo(f, CV_32F, -r.u(0.05, 0.12) / 255.0, 1.0);
    cv::resize(f, full, img.size());
    multiplyBy(img, full);
}

// Fold lines across the page: a soft step of light and a thin dark crease.
inline void folds(cv::Mat& img, double mm, Rng& r) {
    const int n = r.i(1, 2);
    cv::Mat s(img.size(), CV_32F, cv::Scalar(1));
    for (int k = 0; k < n; ++k) {
        // One fold lies near the middle, two near the thirds, each moved by a few millimetres and
        // slightly slanted. The factors of several folds are multiplied into the same field.
        double y0 = img.rows * (k + 1.0) / (n + 1) + r.n(3 * mm), slope = r.u(-0.02, 0.02);
        double side = r.u(0.015, 0.05) * (r.p(0.5) ? 1 : -1);
        for (int y = 0; y < img.rows; ++y) {
            float* row = s.ptr<float>(y);
            for (int x = 0; x < img.cols; ++x) {
                // Signed distance from the crease in millimetres, so the fold looks the same at
                // any resolution.
                double d = (y - (y0 + slope * x)) / mm;
                // One side of the fold is lighter and the other half as much darker, or the
                // reverse when `side` is negative; both fade out over about 25 mm. The last term
                // of the next line adds the crease itself, 12 percent darker and a fraction of a
                // millimetre wide.
                double step = d > 0 ? side * std::exp(-d / 25) : -side * 0.5 * std::exp(d / 25);
                row[x] *= float(1 + step - 0.12 * std::exp(-d * d / 0.08));
            }
        }
    }
    multiplyBy(img, s);
}

// The page `shape` printed `heightMM` tall (receipts vary) at `ppm`.
inline Document document(int shape, double heightMM, double ppm, bool dark, Rng& r, std::string& recipe) {
    // Builds the page in the order of the real thing: paper colour, print, grain, then folds,
    // creases and gloss over paper and ink alike, and finally the outline in `alpha`. The recipe
    // string is overwritten, not extended, so it must be handed in before anything else is written
    // to it.
    const Shape& sh = shapes()[size_t(shape)];
    const double wmm = sh.widthMM, hmm = heightMM;
    Document d;
    d.ppm = ppm;
    cv::Size size(std::max(8, int(std::lround(wmm * ppm))), std::max(8, int(std::lround(hmm * ppm))));
    recipe = sh.name;
    // Paper.
    struct Paper { const char* name; cv::Scalar colour; double weight; };
    static const std::vector<Paper> papers{
        {"white", {246, 247, 248}, 40}, {"bright", {252, 251, 250}, 10}, {"cream", {214, 234, 244}, 12},
        {"recycled", {205, 212, 214}, 8}, {"yellow", {165, 238, 250}, 4}, {"blue", {245, 222, 196}, 3},
        {"pink", {218, 204, 250}, 3}, {"green", {200, 238, 205}, 3}, {"kraft", {105, 150, 190}, 2}};
    static const std::vector<Paper> darkPapers{
        {"navy", {85, 45, 25}, 1}, {"black", {38, 36, 36}, 1}, {"maroon", {45, 40, 120}, 1}, {"forest", {50, 80, 40}, 1}};
    std::vector<double> weights;
    for (const auto& p : papers) weights.push_back(p.weight);
    // The 0..3 is the number of dark papers written out by hand, so an addition to that table also
    // needs the range widened. The light papers take their count from the weights.
    const Paper& paper = dark ? darkPapers[size_t(r.i(0, 3))] : papers[size_t(r.weighted(weights))];
    std::string name = sh.name;
    cv::Scalar base = jitter(paper.colour, 4, r);
    if (name == "receipt") base = jitter({242, 244, 244}, 4, r);
    bool darkPrint = !dark;
    d.paper = base;
    recipe += std::string("-") + (name == "receipt" ? "thermal" : paper.name);
    d.bgr = cv::Mat(size, CV_8UC3, base);
    d.alpha = cv::Mat(size, CV_8U, cv::Scalar(255));
    cv::Scalar ink = darkPrint ? jitter({35, 32, 30}, 15, r) : jitter({235, 235, 235}, 15, r);
    if (darkPrint && r.p(0.15)) ink = cv::Scalar(90, 40, 20);  // blue-black
    static const std::vector<cv::Scalar> accents{{160, 80, 20}, {40, 40, 180}, {60, 130, 30}, {20, 120, 200}, {120, 50, 120}, {90, 90, 90}};
    cv::Scalar accent = jitter(r.pick(accents), 25, r);
    if (dark) accent = jitter({80, 190, 220}, 20, r);

    if (name == "receipt") receipt(d, ink, r);
    else if (name == "card") businessCard(d, ink, accent, r);
    else if (name == "idcard") idCard(d, ink, accent, r);
    else if (name == "book") {
        bool left = r.p(0.5);
        bookPage(d.bgr, cv::Rect(0, 0, size.width, size.height), left, ppm, ink, r);
        // The binding of a left-hand page is its right edge, and of a right-hand page its left
        // edge, matching the inner margin bookPage used.
        gutter(d.bgr, left ? size.width : 0, r.u(10, 25) * ppm, r.u(0.2, 0.55));
    } else if (name == "spread") {
        int half = size.width / 2;
        bookPage(d.bgr, cv::Rect(0, 0, half, size.height), true, ppm, ink, r);
        bookPage(d.bgr, cv::Rect(half, 0, size.width - half, size.height), false, ppm, ink, r);
        gutter(d.bgr, half, r.u(12, 30) * ppm, r.u(0.3, 0.65));
    } else office(d, ink, accent, r, recipe);

    // Paper grain and uneven brightness.
    cv::Size half(std::max(2, size.width / 2), std::max(2, size.height / 2));
    // Noise is made at half size, so the millimetre cells are halved too: 0.8 mm grain and 40 mm
    // patches. Below 3.75 pixels per millimetre the grain cell is under 1.5 pixels; valueNoise
    // then returns a flat 0.5, and the page has patches but no grain.
    cv::Mat grain = valueNoise(half, 0.8 * ppm / 2, 0.8 * ppm / 2, 2, r), lumps = valueNoise(half, 40 * ppm / 2, 40 * ppm / 2, 2, r);
    double grainAmp = std::string(paper.name) == "recycled" ? 0.07 : 0.03;
    // Centring both fields on 0.5 and adding 1 makes a factor around 1, so the page keeps its
    // average brightness.
    cv::Mat g = (grain - 0.5) * grainAmp + (lumps - 0.5) * r.u(0.01, 0.05) + 1.0, gf;
    cv::resize(g, gf, size);
    multiplyBy(d.bgr, gf);
    // One fleck for every 40 square millimetres: 210 * 297 / 40 = 1559 on an A4 sheet. They are
    // drawn after the text and can land on it.
    if (std::string(paper.name) == "recycled")
        for (int k = int(wmm * hmm / 40); k > 0; --k)
            cv::circle(d.bgr, cv::Point(r.i(0, size.width - 1), r.i(0, size.height - 1)), std::max(1, int(r.u(0.1, 0.3) * ppm)),
                       shade(base, r.u(0.6, 0.9)), -1, cv::LINE_AA);

    const bool sheet = name == "A4" || name == "letter" || name == "A5";
    if (sheet && r.p(0.2)) showThrough(d.bgr, ppm, r), recipe += "-thin";
    if (sheet && r.p(0.2)) folds(d.bgr, ppm, r), recipe += "-folded";
    if ((name == "receipt" && r.p(0.4)) || (sheet && r.p(0.12))) {  // crumpled
        cv::Mat n = valueNoise(half, 12 * ppm / 2, 12 * ppm / 2, 3, r), dx, full;
        // The slope across the page stands in for light from the side. A 3 x 3 Sobel filter
        // returns 8 times the slope per pixel, so dividing by 8 and multiplying by the cell size
        // gives the change per 12 mm cell, the same at any resolution.
        cv::Sobel(n, dx, CV_32F, 1, 0, 3, 12 * ppm / 2 / 8);
        cv::Mat s = 1.0 + dx * 0.03;
        cv::resize(s, full, size);
        multiplyBy(d.bgr, full);
        recipe += "-crumpled";
    }
    if (r.p(name == "card" ? 0.15 : 0.06)) {  // gloss: a soft reflection of a lamp
        cv::Mat spot(size, CV_32F, cv::Scalar(0));
        cv::ellipse(spot, cv::Point(r.i(0, size.width), r.i(0, size.height)),
                    cv::Size(int(size.width * r.u(0.1, 0.3)), int(size.height * r.u(0.05, 0.2))), r.u(0, 180), 0, 360, cv::Scalar(1), -1);
        cv::GaussianBlur(spot, spot, cv::Size(), size.width * 0.06);
        cv::Mat f;
        d.bgr.convertTo(f, CV_32F);
        cv::Mat s3, ch[] = {spot, spot, spot};
        cv::merge(ch, 3, s3);
        // Moves each channel part of the way to white, so it cannot pass 255. A channel of 55
        // under half the spot with a strength of 0.8 becomes 55 + 0.5 * 200 * 0.8 = 135.
        f = f + s3.mul(cv::Scalar::all(255) - f) * r.u(0.4, 0.85);
        f.convertTo(d.bgr, CV_8U);
        recipe += "-glossy";
    }

    // The paper's outline: card corners, holes, a torn side, a dog-ear.
    const double W = size.width, H = size.height;
    if (name == "idcard" || (name == "card" && r.p(0.3))) {
        double rad = 3.2 * ppm;
        // Two crossing bars and a disc in each corner make the rounded card. This mask replaces
        // `d.alpha` completely, so it has to come before any step that cuts into it.
        cv::Mat a(size, CV_8U, cv::Scalar(0));
        cv::rectangle(a, cv::Rect(int(rad), 0, int(W - 2 * rad), int(H)), cv::Scalar(255), -1);
        cv::rectangle(a, cv::Rect(0, int(rad), int(W), int(H - 2 * rad)), cv::Scalar(255), -1);
        for (cv::Point c : {cv::Point(int(rad), int(rad)), cv::Point(int(W - rad), int(rad)), cv::Point(int(W - rad), int(H - rad)),
                            cv::Point(int(rad), int(H - rad))})
            cv::circle(a, c, int(rad), cv::Scalar(255), -1, cv::LINE_AA);
        d.alpha = a;
        recipe += "-rounded";
    }
    if (sheet && r.p(0.1)) {
        int holes = r.p(0.5) ? 2 : 3;
        // Millimetres between the hole centres. The term (k - (holes - 1) / 2) centres them on the
        // side: two holes lie at -40 and +40 mm from the middle, three at -108, 0 and +108.
        double pitch = holes == 2 ? 80 : 108;
        for (int k = 0; k < holes; ++k)
            cv::circle(d.alpha, cv::Point(int(12 * ppm), int(H / 2 + (k - (holes - 1) / 2.0) * pitch * ppm)), int(3 * ppm), cv::Scalar(0), -1,
                       cv::LINE_AA);
        recipe += "-punched";
    }
    if ((name == "receipt" && r.p(0.6)) || (sheet && r.p(0.07))) {  // a torn or cut-off side
        bool top = name == "receipt" ? r.p(0.5) : r.p(0.3);
        // The cut is a polygon between the page's edge and a ragged line, filled with zero in
        // `alpha` only. The reported corners still belong to the uncut rectangle.
        double len = top ? W : H, amp = (name == "receipt" ? r.u(0.4, 1.0) : r.u(0.5, 2.0)) * ppm;
        std::vector<cv::Point> cut{top ? cv::Point(0, 0) : cv::Point(int(W), 0)};
        for (double t = 0; t <= len; t += std::max(2.0, amp * r.u(0.6, 1.4))) {
            // A receipt gets even teeth: with amp = 4, positions 0 to 3 have depth 0 and 4 to 7
            // have depth 4. A sheet gets random depths. The step of at least 2 pixels in the loop
            // guarantees that it moves on.
            double depth = name == "receipt" ? (int(t / amp) % 2 ? amp : 0) : std::abs(r.n(amp * 0.6));
            cut.push_back(top ? cv::Point(int(t), int(depth)) : cv::Point(int(W - depth), int(t)));
        }
        cut.push_back(top ? cv::Point(int(W), 0) : cv::Point(int(W), int(H)));
        cv::fillPoly(d.alpha, std::vector<std::vector<cv::Point>>{cut}, cv::Scalar(0), cv::LINE_AA);
        recipe += "-torn";
    }
    if ((sheet || name == "book") && r.p(0.1)) {
        int k = r.i(0, 3);
        cv::Point2d c[] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
        // p is the corner, a and b are its neighbours along the two sides. A and B below are the
        // ends of the fold line on those sides, at slightly different distances so that the fold
        // is not always at 45 degrees.
        cv::Point2d p = c[k], a = c[(k + 1) % 4], b = c[(k + 3) % 4];
        double s = std::min(W, H) * r.u(0.03, 0.09);
        cv::Point2d A = p + (a - p) * (s / cv::norm(a - p)), B = p + (b - p) * (s * r.u(0.7, 1.3) / cv::norm(b - p));
        // The corner folded over lands mirrored across the fold line.
        cv::Point2d m = B - A, q = p - A;
        // Position of the foot of the perpendicular from p on the line A to B; going the same way
        // again beyond it mirrors p. With p = (0, 0), A = (10, 0) and B = (0, 10), t is 0.5, the
        // foot is (5, 5) and the flap's tip lands at (10, 10).
        double t = q.dot(m) / m.dot(m);
        cv::Point2d flap = (A + m * t) * 2 - p;
        std::vector<cv::Point> gone{cv::Point(p), cv::Point(A), cv::Point(B)}, over{cv::Point(A), cv::Point(B), cv::Point(flap)};
        // The missing corner is cut from `alpha`, while the flap is painted into `bgr`, since it
        // lies on paper that is still there.
        cv::fillConvexPoly(d.alpha, gone, cv::Scalar(0), cv::LINE_AA);
        cv::fillConvexPoly(d.bgr, over, shade(base, 0.9), cv::LINE_AA);
        cv::polylines(d.bgr, over, true, shade(base, 0.75), 1, cv::LINE_AA);
        recipe += "-dogear";
    }
    return d;
}

// ---------------------------------------------------------------- surfaces

inline cv::Mat planks(cv::Size sz, double ppm, cv::Scalar light, cv::Scalar dark, Rng& r) {
    // Returns boards running along x; woodSurface and darkSurface turn the result. The warp noise
    // is long along the board and short across it, and the fibre noise even more so, which gives
    // the grain its direction.
    const double plank = r.u(70, 220) * ppm, period = r.u(1.5, 6) * ppm;
    cv::Mat warp = valueNoise(sz, 90 * ppm, 12 * ppm, 3, r);
    cv::Mat fibre = valueNoise(sz, 30 * ppm, std::max(1.6, 0.35 * ppm), 2, r);
    cv::Mat blotch = valueNoise(sz, 50 * ppm, 25 * ppm, 2, r);
    // The random offset can add almost one plank to the rows needed, so three extra entries keep k
    // within the vectors. For planks of 100 and an offset of 30, row 80 belongs to plank 1, 10
    // pixels below its upper edge.
    const int count = int(sz.height / plank) + 3;
    std::vector<double> phase(count), tone(count), scale(count), joint(count);
    for (int k = 0; k < count; ++k) {
        phase[k] = r.u(0, 100);
        tone[k] = r.u(-0.12, 0.12);
        scale[k] = r.u(0.7, 1.4);
        // A joint at -1e9 is a plank without one: the distance test in the loop can then never
        // succeed.
        joint[k] = r.p(0.5) ? r.u(0, sz.width) : -1e9;
    }
    const double yoff = r.u(0, plank), warpAmp = r.u(3, 12) * period, seam = std::max(1.0, 0.5 * ppm);
    cv::Mat out(sz, CV_32FC3);
    for (int y = 0; y < sz.height; ++y) {
        const int k = int((y + yoff) / plank);
        const double inPlank = std::fmod(y + yoff, plank);
        const float *w = warp.ptr<float>(y), *f = fibre.ptr<float>(y), *b = blotch.ptr<float>(y);
        cv::Vec3f* o = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < sz.width; ++x) {
            // The noise bends straight lines into growth rings. Each plank has its own phase and
            // spacing, so that the grain does not run on across a seam.
            double ring = (y + w[x] * warpAmp) / (period * scale[k]) + phase[k];
            double t = ring - std::floor(ring);
            // The cube makes each ring darken slowly and then drop back at once, as late wood
            // does. The plank's tone can take the sum outside 0..1, so it is clamped before it
            // mixes the two colours.
            double v = 0.5 * t * t * t + 0.3 * f[x] + 0.2 * b[x] + tone[k];
            double edge = std::min(inPlank, plank - inPlank);
            double m = edge < seam ? 0.55 : 1.0;
            if (std::abs(x - joint[k]) < seam) m = 0.55;
            v = clamp01(v);
            for (int c = 0; c < 3; ++c) o[x][c] = float((light[c] + (dark[c] - light[c]) * v) * m);
        }
    }
    return out;
}

// Woven cloth: threads `period` pixels apart over and under each other.
inline cv::Mat weave(cv::Size sz, double period, cv::Scalar warpC, cv::Scalar weftC, bool twill, Rng& r) {
    // Each noise field is stretched along its threads: the first varies slowly down the picture
    // for the warp, the second slowly along the rows for the weft. A single thread therefore keeps
    // its tone over a long way.
    cv::Mat jit = valueNoise(sz, period * 6, period * 40, 2, r), jit2 = valueNoise(sz, period * 40, period * 6, 2, r);
    cv::Mat out(sz, CV_32FC3);
    for (int y = 0; y < sz.height; ++y) {
        const double fy = y / period;
        const int iy = int(fy);
        // A parabola that is 0 at the edges of a thread and 1 in its middle, so that threads look
        // round: brightness runs from 0.62 to 1.
        const double py = fy - iy, profY = 4 * py * (1 - py);
        const float *j = jit.ptr<float>(y), *j2 = jit2.ptr<float>(y);
        cv::Vec3f* o = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < sz.width; ++x) {
            const double fx = x / period;
            const int ix = int(fx);
            const double px = fx - ix, profX = 4 * px * (1 - px);
            // Plain weave alternates like a chessboard. Twill goes over two and under two, and
            // since the row number is added, the pattern moves one thread per row and forms
            // diagonals.
            bool warpOver = twill ? ((ix + iy) % 4) < 2 : ((ix + iy) & 1);
            const cv::Scalar& c = warpOver ? warpC : weftC;
            double k = warpOver ? (0.62 + 0.38 * profX) * (0.9 + 0.2 * j[x]) : (0.62 + 0.38 * profY) * (0.9 + 0.2 * j2[x]);
            for (int ch = 0; ch < 3; ++ch) o[x][ch] = float(c[ch] * k);
        }
    }
    return out;
}

// Folds and wrinkles of cloth as light and shade.
inline void wrinkles(cv::Mat& tex, double ppm, double strength, Rng& r) {
    cv::Size small(std::max(4, tex.cols / 4), std::max(4, tex.rows / 4));
    cv::Mat n = valueNoise(small, 60 * ppm / 4, 25 * ppm / 4, 3, r), dx, full;
    // As for crumpled paper, the Sobel scale turns the slope into the change per 60 mm cell, here
    // at a quarter of the texture's size, so `strength` means the same at any resolution.
    cv::Sobel(n, dx, CV_32F, 1, 0, 3, 60 * ppm / 4 / 8);
    cv::Mat s = 1.0 + dx * strength;
    cv::resize(s, full, tex.size());
    // A floor for the factor: a steep slope with a high strength could otherwise bring it to zero
    // or below.
    cv::max(full, 0.3, full);
    multiplyBy(tex, full);
}

// `fine` is the contrast of the speckle; at 0 the texture is exactly `base`, since the middle of
// the range between 0.5 and 1.5 times the base is the base itself. `flecks` is a threshold on a
// noise field, not a share of the area, and 0 skips that field and its draws.
inline cv::Mat speckled(cv::Size sz, double ppm, cv::Scalar base, double fine, double flecks, cv::Scalar fleck, Rng& r) {
    cv::Mat n = valueNoise(sz, 3 * ppm, 3 * ppm, 3, r), big = valueNoise(sz, 80 * ppm, 80 * ppm, 2, r);
    cv::Mat t = (n - 0.5) * fine + (big - 0.5) * 0.3 * fine + 0.5;
    cv::Mat out = colourise(t, shade(base, 0.5), shade(base, 1.5));
    if (flecks > 0) {
        cv::Mat f = valueNoise(sz, std::max(1.6, 0.7 * ppm), std::max(1.6, 0.7 * ppm), 1, r);
        for (int y = 0; y < sz.height; ++y) {
            const float* p = f.ptr<float>(y);
            cv::Vec3f* o = out.ptr<cv::Vec3f>(y);
            for (int x = 0; x < sz.width; ++x)
                if (p[x] > 1 - flecks)
                    for (int c = 0; c < 3; ++c) o[x][c] = float(fleck[c]);
        }
    }
    return out;
}

inline cv::Mat marble(cv::Size sz, double ppm, cv::Scalar base, cv::Scalar vein, Rng& r) {
    cv::Mat turb = valueNoise(sz, 120 * ppm, 120 * ppm, 5, r, 0.55), soft = valueNoise(sz, 20 * ppm, 20 * ppm, 3, r);
    const double a = r.u(0, CV_PI), ca = std::cos(a), sa = std::sin(a), period = r.u(60, 160) * ppm, amp = r.u(2, 5);
    const double sharp = r.u(8, 25);
    cv::Mat out(sz, CV_32FC3);
    for (int y = 0; y < sz.height; ++y) {
        const float *t = turb.ptr<float>(y), *s = soft.ptr<float>(y);
        cv::Vec3f* o = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < sz.width; ++x) {
            // Veins lie where this phase passes a whole number. Position along one direction gives
            // parallel bands, and the turbulence bends them. d is the distance to the nearest
            // whole number; with sharp = 10 and d = 0.1 the vein still has 0.37 * 0.8, about 0.29,
            // of its strength.
            double ph = (x * ca + y * sa) / period + t[x] * amp;
            double f = ph - std::floor(ph), d = std::min(f, 1 - f);
            double v = std::exp(-d * sharp) * 0.8 + (s[x] - 0.5) * 0.15;
            for (int c = 0; c < 3; ++c) o[x][c] = float(base[c] + (vein[c] - base[c]) * clamp01(v));
        }
    }
    return out;
}

// A self-healing cutting mat: a dark sheet with a printed grid.
inline cv::Mat cuttingMat(cv::Size sz, double ppm, Rng& r) {
    cv::Scalar base = r.p(0.6) ? jitter({50, 75, 35}, 10, r) : jitter({35, 35, 38}, 8, r);
    cv::Mat out = speckled(sz, ppm, base, 0.15, 0, {}, r);
    cv::Scalar line = lerp(base, {200, 220, 200}, 0.45);
    for (double v = r.u(0, 10 * ppm); v < std::max(sz.width, sz.height); v += 10 * ppm) {
        // Lines stand 10 mm apart, and every fifth is thicker, for a 50 mm grid. The random start
        // moves both grids together, so they stay aligned.
        int t = int(std::lround(v / (10 * ppm))) % 5 == 0 ? std::max(1, int(0.5 * ppm)) : 1;
        cv::line(out, {int(v), 0}, {int(v), sz.height}, line, t, cv::LINE_AA);
        cv::line(out, {0, int(v)}, {sz.width, int(v)}, line, t, cv::LINE_AA);
    }
    return out;
}

// `tex` stays in float while sheens and wrinkles are multiplied in, and may pass 255 for a time.
// makePhoto clips it when it converts the enlarged texture to 8 bits.
struct Surface {
    cv::Mat tex;  // float BGR 0..255
    std::string name;
};

inline Surface woodSurface(cv::Size sz, double ppm, Rng& r) {
    struct Tone { const char* name; cv::Scalar light, dark; };
    static const std::vector<Tone> tones{{"oak", {120, 170, 205}, {55, 100, 150}},  {"walnut", {60, 85, 115}, {22, 35, 58}},
                                         {"pine", {150, 200, 232}, {85, 140, 200}}, {"cherry", {60, 95, 165}, {28, 48, 105}},
                                         {"greywash", {150, 156, 162}, {92, 98, 106}}, {"teak", {70, 120, 172}, {32, 62, 104}},
                                         {"maple", {168, 205, 232}, {118, 160, 200}}, {"ebonised", {45, 50, 58}, {18, 20, 25}}};
    const Tone& t = r.pick(tones);
    cv::Scalar light = jitter(t.light, 10, r), dark = jitter(t.dark, 8, r);
    // Half of the desks have boards almost level with the plane's x axis, the others lie at any
    // angle. The colours are drawn before the boards, so one desk has one pair of tones.
    double ang = r.p(0.5) ? r.u(-10, 10) : r.u(0, 180);
    Surface s{turned(sz, ang, [&](cv::Size b) { return planks(b, ppm, light, dark, r); }), std::string(t.name) + "-planks"};
    if (r.p(0.4)) {  // varnish sheen
        cv::Mat sheen = valueNoise(sz, 150 * ppm, 150 * ppm, 1, r);
        cv::Mat k = 0.85 + sheen * 0.35;
        multiplyBy(s.tex, k);
        s.name += "-varnished";
    }
    return s;
}

inline Surface fabricSurface(cv::Size sz, double ppm, bool darkOnly, Rng& r) {
    static const std::vector<cv::Scalar> colours{{140, 60, 30}, {60, 60, 150}, {80, 120, 70}, {160, 150, 140}, {70, 160, 200},
                                                 {110, 80, 110}, {200, 200, 195}, {50, 90, 160}};
    static const std::vector<cv::Scalar> darks{{60, 35, 25}, {40, 40, 42}, {30, 45, 30}, {35, 30, 60}, {55, 50, 45}};
    // The dark variant takes only the first three kinds, plain weave, twill and carpet, as the
    // others bring in light colours of their own. New kinds must therefore be added after these.
    int kind = darkOnly ? r.i(0, 2) : r.weighted({3, 2, 2, 1.5, 1.5, 1});
    cv::Scalar c1 = darkOnly ? jitter(r.pick(darks), 8, r) : jitter(r.pick(colours), 25, r);
    cv::Scalar c2 = jitter(shade(c1, r.u(0.7, 1.2)), 10, r);
    // Threads narrower than 2.6 pixels could not show their rounded profile, so at low resolution
    // the cloth simply becomes coarser.
    double period = std::max(2.6, r.u(0.4, 1.6) * ppm);
    Surface s;
    double ang = r.u(-20, 20);
    if (kind == 0) {
        s = {turned(sz, ang, [&](cv::Size b) { return weave(b, period, c1, c2, false, r); }), "plainweave"};
    } else if (kind == 1) {
        cv::Scalar denimWeft = darkOnly ? shade(c1, 1.4) : jitter({190, 190, 185}, 15, r);
        if (!darkOnly) c1 = jitter({120, 70, 35}, 20, r);
        s = {turned(sz, ang, [&](cv::Size b) { return weave(b, period, c1, denimWeft, true, r); }), "twill"};
    } else if (kind == 2) {  // carpet or felt: fibres of two or three colours
        cv::Mat a = valueNoise(sz, std::max(1.6, 0.8 * ppm), std::max(1.6, 0.8 * ppm), 2, r), b = valueNoise(sz, 15 * ppm, 15 * ppm, 2, r);
        cv::Mat t = spread(a * 0.7 + b * 0.3);
        s = {colourise(t, shade(c1, 0.6), shade(c1, 1.35)), "carpet"};
    } else if (kind == 3) {  // gingham tablecloth
        cv::Scalar white = jitter({235, 238, 240}, 8, r);
        double check = r.u(6, 25) * ppm;
        auto gingham = [&](cv::Size b) {
            cv::Mat base = weave(b, period, white, white, false, r);
            for (int y = 0; y < b.height; ++y) {
                cv::Vec3f* o = base.ptr<cv::Vec3f>(y);
                bool by = int(y / check) % 2;
                for (int x = 0; x < b.width; ++x) {
                    // Counts how many dyed stripes cross here: none leaves white, one gives half
                    // the dye and two give 0.9. The dye multiplies the woven white, so the threads
                    // stay visible: 240 with a dye of 100 and one stripe becomes 120 + 47 = 167.
                    int n = by + (int(x / check) % 2);
                    double k = n == 0 ? 0 : n == 1 ? 0.5 : 0.9;
                    for (int ch = 0; ch < 3; ++ch) o[x][ch] = float(o[x][ch] * (1 - k) + o[x][ch] * c1[ch] / 255 * k);
                }
            }
            return base;
        };
        s = {turned(sz, ang, gingham), "gingham"};
    } else if (kind == 4) {  // printed cloth: blossoms on a ground
        cv::Mat base = weave(sz, period, c2, c2, false, r);
        cv::Scalar petal = jitter({200, 200, 240}, 50, r), leaf = jitter({60, 120, 60}, 30, r);
        double size = r.u(8, 25) * ppm;
        // The number of blossoms follows from the area, one for each 3 * size * size pixels.
        // Within a blossom the leaf goes first and the centre last, so that the petals cover the
        // one and not the other.
        for (int k = int(double(sz.area()) / (size * size * 3)); k > 0; --k) {
            cv::Point c(r.i(0, sz.width), r.i(0, sz.height));
            cv::ellipse(base, c + cv::Point(int(size * 0.6), 0), cv::Size(int(size * 0.5), int(size * 0.2)), r.u(0, 180), 0, 360, leaf, -1,
                        cv::LINE_AA);
            for (int p = 0; p < 5; ++p) {
                double a = p * 2 * CV_PI / 5;
                cv::circle(base, c + cv::Point(int(std::cos(a) * size * 0.3), int(std::sin(a) * size * 0.3)), int(size * 0.25), petal, -1,
                           cv::LINE_AA);
            }
            cv::circle(base, c, int(size * 0.12), cv::Scalar(40, 180, 220), -1, cv::LINE_AA);
        }
        s = {base, "floralprint"};
    } else {  // knit
        cv::Mat out(sz, CV_32FC3);
        double p = std::max(3.0, r.u(2, 4) * ppm);
        for (int y = 0; y < sz.height; ++y) {
            cv::Vec3f* o = out.ptr<cv::Vec3f>(y);
            for (int x = 0; x < sz.width; ++x) {
                // Adding the distance from the middle of each column shifts the rows up and down
                // in a zigzag, which gives the V-shaped stitches.
                double fx = x / p, fy = y / (p * 1.4) + std::abs(fx - std::floor(fx) - 0.5);
                double v = fy - std::floor(fy), k = 0.6 + 0.4 * 4 * v * (1 - v);
                for (int ch = 0; ch < 3; ++ch) o[x][ch] = float(c1[ch] * k);
            }
        }
        s = {out, "knit"};
    }
    wrinkles(s.tex, ppm, r.u(0.1, 0.35), r);
    return s;
}

inline Surface darkSurface(cv::Size sz, double ppm, Rng& r) {
    switch (r.weighted({3, 2, 2, 1.5, 1.5, 1.5})) {
        case 0: {  // black or charcoal laminate
            cv::Scalar base = jitter({30, 30, 32}, 12, r);
            Surface s{speckled(sz, ppm, base, 0.08, 0, {}, r), "blacklaminate"};
            cv::Mat sheen = valueNoise(sz, 200 * ppm, 200 * ppm, 1, r), k = 0.8 + sheen * 0.5;
            multiplyBy(s.tex, k);
            return s;
        }
        case 1: {
            cv::Scalar base = jitter({45, 45, 48}, 10, r);
            return {speckled(sz, ppm, base, 0.25, r.u(0.01, 0.05), jitter({150, 150, 150}, 60, r), r), "granite"};
        }
        case 2: {  // leather: creased grain
            cv::Scalar base = r.p(0.5) ? jitter({25, 40, 65}, 10, r) : jitter({25, 25, 28}, 6, r);
            cv::Mat n = valueNoise(sz, 1.2 * ppm + 1.6, 1.2 * ppm + 1.6, 2, r);
            // The noise is folded at its middle: where it passes 0.5 the value falls to 0, the
            // darkest tone. Those crossings form thin connected lines that look like the creases
            // of leather.
            cv::Mat t = cv::abs(n - 0.5) * 2;
            cv::Mat out = colourise(t, shade(base, 0.7), shade(base, 1.3));
            Surface s{out, "leather"};
            wrinkles(s.tex, ppm, 0.15, r);
            return s;
        }
        case 3: return {cuttingMat(sz, ppm, r), "cuttingmat"};
        case 4: {
            // Reuses the cloth maker with its dark palette and puts "dark" before the name, so the
            // recipe reads for example "darktwill" and differs from the fabric background.
            Surface s = fabricSurface(sz, ppm, true, r);
            s.name = "dark" + s.name;
            return s;
        }
        default: {
            Surface s{turned(sz, r.u(0, 180), [&](cv::Size b) {
                          return planks(b, ppm, jitter({45, 55, 70}, 8, r), jitter({15, 20, 28}, 5, r), r);
                      }),
                      "darkwood"};
            return s;
        }
    }
}

inline Surface lightSurface(cv::Size sz, double ppm, Rng& r) {
    switch (r.weighted({3, 2, 2, 1.5, 1.5})) {
        case 0: {
            cv::Scalar base = jitter({222, 226, 228}, 14, r);
            return {speckled(sz, ppm, base, 0.05, 0, {}, r), "whitedesk"};
        }
        case 1: {
            cv::Scalar base = jitter({185, 190, 192}, 15, r);
            return {speckled(sz, ppm, base, 0.1, r.u(0, 0.04), shade(base, 0.7), r), "greylaminate"};
        }
        case 2: return {marble(sz, ppm, jitter({225, 228, 230}, 10, r), jitter({140, 145, 150}, 20, r), r), "marble"};
        case 3: {
            // Warp and weft have nearly the same pale tone, so the sheet shows mainly through its
            // thread profile and the wrinkles added below.
            Surface s{weave(sz, std::max(2.6, 0.5 * ppm), jitter({232, 235, 238}, 6, r), jitter({225, 228, 232}, 6, r), false, r), "bedsheet"};
            wrinkles(s.tex, ppm, 0.12, r);
            return s;
        }
        default: {
            cv::Scalar base = jitter({195, 215, 225}, 12, r);
            return {speckled(sz, ppm, base, 0.12, 0.02, shade(base, 0.8), r), "beigelino"};
        }
    }
}

// ---------------------------------------------------------------- clutter

struct Scene {
    cv::Mat canvas;       // 8-bit BGR, the flat plane
    cv::Mat pageAlpha;    // 8 bits, the page's paper on the plane
    // In canvas pixels, so it already includes the shift from the plane's origin. clutter()
    // derives the zone to be kept free from it.
    cv::Rect page;        // the page's rectangle on the plane
    double ppm = 4;
    cv::Point2d light;    // where shadows fall, plane pixels per millimetre of height
};

// The corners come in order round the rectangle, ready for the fill and shadow calls. With y
// pointing down, a positive angle turns clockwise on the picture, the same sense as the sine and
// cosine formulas in printedLines and for the keys, so print stays aligned with its sheet.
inline std::vector<cv::Point> rotatedRect(cv::Point2d c, cv::Size2d s, double deg) {
    cv::Point2f p[4];
    cv::RotatedRect(cv::Point2f(c), cv::Size2f(s), float(deg)).points(p);
    return {cv::Point(p[0]), cv::Point(p[1]), cv::Point(p[2]), cv::Point(p[3])};
}

// Darkens the canvas under a shape moved by `offset` and blurred by
// `sigma`; a `thickness` above zero makes the shape a line that wide.
inline void castShadow(cv::Mat& canvas, const std::vector<cv::Point>& poly, cv::Point2d offset, double sigma, double strength,
                       int thickness = 0) {
    cv::Rect bb = cv::boundingRect(poly);
    // A gaussian has practically faded out at three sigmas, so this border is enough for the blur,
    // and only the area near the shape is processed.
    const int pad = int(3 * sigma) + 2 + thickness;
    cv::Rect area = cv::Rect(bb.x + int(offset.x) - pad, bb.y + int(offset.y) - pad, bb.width + 2 * pad, bb.height + 2 * pad) &
                    cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (area.width < 2 || area.height < 2) return;
    // Wide blurs are done on a reduced mask: a sigma of 30 gives a reduction by 10 and a blur of 3
    // there, which costs far less and looks the same once enlarged. Up to a sigma of 3 nothing is
    // reduced.
    const double down = std::max(1.0, sigma / 3);
    cv::Mat m = cv::Mat::zeros(std::max(1, int(area.height / down)), std::max(1, int(area.width / down)), CV_32F);
    std::vector<cv::Point> p;
    for (auto q : poly) p.emplace_back(int((q.x + offset.x - area.x) / down), int((q.y + offset.y - area.y) / down));
    if (thickness > 0) cv::polylines(m, p, false, cv::Scalar(1), std::max(1, int(thickness / down)));
    else cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(1));
    cv::GaussianBlur(m, m, cv::Size(), std::max(0.3, sigma / down));
    cv::resize(m, m, area.size());
    // `roi` is a view into the canvas, so the multiplication darkens the canvas itself. This needs
    // an 8-bit canvas, as explained at multiplyBy. Shadows must be cast before their object is
    // drawn, or they would darken it.
    cv::Mat s = 1.0 - m * strength, roi = canvas(area);
    multiplyBy(roi, s);
}

// Lines of grey standing for print on a sheet, in the sheet's own frame.
inline void printedLines(cv::Mat& canvas, cv::Point2d c, cv::Size2d s, double deg, double mm, cv::Scalar ink, Rng& r) {
    // Positions are measured from the sheet's own top-left corner and turned about its centre `c`.
    // Passing a smaller `mm` shrinks margin, line spacing and words together, which is how an
    // envelope gets its small address block.
    const double a = deg * CV_PI / 180, ca = std::cos(a), sa = std::sin(a);
    auto at = [&](double x, double y) {
        x -= s.width / 2, y -= s.height / 2;
        return cv::Point(int(c.x + x * ca - y * sa), int(c.y + x * sa + y * ca));
    };
    const double margin = 15 * mm, lh = r.u(3.5, 5) * mm;
    const int thick = std::max(1, int(0.7 * mm));
    for (double y = margin; y < s.height - margin; y += lh) {
        double x = margin, end = s.width - margin - (r.p(0.2) ? r.u(0, s.width / 2) : 0);
        while (x < end) {
            double w = std::min(r.u(4, 18) * mm, end - x);
            cv::line(canvas, at(x, y), at(x + w, y), ink, thick, cv::LINE_AA);
            x += w + 2 * mm;
        }
    }
}

// Compares bounding boxes, not outlines. A slanted object whose box touches the zone is refused
// even if the object itself would clear it, so the test errs on the side of keeping the page free.
inline bool clearOf(const std::vector<cv::Point>& poly, const cv::Rect& keepOut) {
    return (cv::boundingRect(poly) & keepOut).empty();
}

// Things on the desk. Sheets and cables may lie under the page (drawn
// before it); everything else stays beside it.
inline void clutter(Scene& s, bool under, int count, Rng& r, std::string& recipe) {
    cv::Mat& cv_ = s.canvas;
    const double mm = s.ppm;
    cv::Rect keepOut(s.page.x - int(4 * mm), s.page.y - int(4 * mm), s.page.width + int(8 * mm), s.page.height + int(8 * mm));
    auto anywhere = [&] { return cv::Point2d(r.u(0, cv_.cols), r.u(0, cv_.rows)); };
    auto nearPage = [&] {  // a point on the page's outline, so a sheet there lies partly under it
        double t = r.u(0, 1);
        cv::Point2d a(s.page.x, s.page.y), b(s.page.br().x, s.page.br().y);
        switch (r.i(0, 3)) {
            case 0: return cv::Point2d(a.x + t * (b.x - a.x), a.y);
            case 1: return cv::Point2d(b.x, a.y + t * (b.y - a.y));
            case 2: return cv::Point2d(a.x + t * (b.x - a.x), b.y);
            default: return cv::Point2d(a.x, a.y + t * (b.y - a.y));
        }
    };
    for (int n = 0; n < count; ++n) {
        // makePhoto calls this function up to twice: before the page is drawn with `under` set,
        // when things may reach beneath it, and afterwards without it, when the zone round the
        // page has to stay free.
        if (under) {
            int kind = r.weighted({4, 2, 2});
            if (kind == 0 || kind == 1) {  // another document or an envelope
                bool env = kind == 1;
                cv::Size2d size = env ? cv::Size2d(r.p(0.5) ? 220 : 229, r.p(0.5) ? 110 : 162) * mm : cv::Size2d(210, 297) * mm;
                double deg = r.u(-40, 40);
                cv::Point2d c = nearPage() + cv::Point2d(r.n(40 * mm), r.n(40 * mm));
                auto poly = rotatedRect(c, size, deg);
                cv::Scalar paper = env ? (r.p(0.5) ? jitter({110, 160, 200}, 15, r) : jitter({240, 242, 244}, 6, r))
                                       : (r.p(0.8) ? jitter({240, 242, 244}, 8, r) : jitter({200, 230, 245}, 10, r));
                castShadow(cv_, poly, s.light * 0.3, 1.5 * mm, 0.25);
                cv::fillConvexPoly(cv_, poly, paper, cv::LINE_AA);
                if (env) {
                    const double a = deg * CV_PI / 180;
                    // Unit vectors along and across the turned envelope. The two creases run from
                    // its upper corners to a tip just above the centre and show the closed flap.
                    cv::Point2d ux(std::cos(a), std::sin(a)), uy(-std::sin(a), std::cos(a));
                    cv::Point2d tl = c - ux * (size.width / 2) - uy * (size.height / 2), tr = tl + ux * size.width;
                    cv::Point2d tip = c - uy * (size.height * 0.05);
                    cv::Scalar crease = shade(paper, 0.8);
                    cv::line(cv_, cv::Point(tl), cv::Point(tip), crease, std::max(1, int(0.4 * mm)), cv::LINE_AA);
                    cv::line(cv_, cv::Point(tr), cv::Point(tip), crease, std::max(1, int(0.4 * mm)), cv::LINE_AA);
                    printedLines(cv_, c + uy * (size.height * 0.2), cv::Size2d(size.width * 0.5, size.height * 0.35), deg, mm * 0.6,
                                 shade(paper, 0.45), r);
                    recipe += "+envelope";
                } else {
                    printedLines(cv_, c, size, deg, mm, lerp(paper, {40, 40, 40}, r.u(0.3, 0.7)), r);
                    recipe += "+document";
                }
            } else {  // a cable
                cv::Point2d p0 = anywhere(), p3 = anywhere(), p1 = anywhere(), p2 = anywhere();
                std::vector<cv::Point> pts;
                // A cubic Bezier curve through 61 points. Its ends and control points lie anywhere
                // on the canvas, and the curve stays within their hull, so it does not leave the
                // canvas.
                for (int k = 0; k <= 60; ++k) {
                    double t = k / 60.0, u = 1 - t;
                    pts.emplace_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
                }
                const int w = std::max(2, int(r.u(3, 6) * mm));
                cv::Scalar col = r.p(0.6) ? jitter({30, 30, 30}, 10, r) : jitter({225, 225, 225}, 15, r);
                castShadow(cv_, pts, s.light * 3, 1.5 * mm, 0.45, w);
                cv::polylines(cv_, pts, false, col, w, cv::LINE_AA);
                std::vector<cv::Point> hi;
                // The thin light line is moved up and to the left by a fifth of the cable's width,
                // which makes the flat stroke look round.
                for (auto p : pts) hi.push_back(p - cv::Point(int(w * 0.2), int(w * 0.2)));
                cv::polylines(cv_, hi, false, lerp(col, {255, 255, 255}, 0.35), std::max(1, w / 4), cv::LINE_AA);
                recipe += "+cable";
            }
            continue;
        }
        int kind = r.weighted({2, 2, 1.5, 1.5, 1, 1, 1});
        // The kind is fixed, but place, angle and sizes are drawn anew on each try: `continue`
        // tries again and the `break` at the end stops after a success. After 15 failures the
        // thing is left out, and as the recipe is extended only after drawing, it names just what
        // is there.
        for (int tries = 0; tries < 15; ++tries) {
            cv::Point2d c = anywhere();
            double deg = r.u(0, 180), rad0 = deg * CV_PI / 180;
            if (kind == 0) {  // a mug seen from above
                double rad = r.u(38, 46) * mm;
                cv::Point2d h = cv::Point2d(std::cos(rad0), std::sin(rad0)) * (rad * 1.25);
                std::vector<cv::Point> round;
                // The test circle is half as large again as the mug, to include the handle. For a
                // radius of 38 mm the handle reaches 47.5 mm plus half its 10 mm stroke, 52.5 in
                // all, within the 57 mm tested.
                cv::ellipse2Poly(cv::Point(c), cv::Size(int(rad * 1.5), int(rad * 1.5)), 0, 0, 360, 10, round);
                if (!clearOf(round, keepOut)) continue;
                cv::Scalar body = r.p(0.5) ? jitter({235, 235, 235}, 10, r) : jitter(r.p(0.5) ? cv::Scalar(50, 50, 170) : cv::Scalar(140, 90, 40), 30, r);
                std::vector<cv::Point> disc;
                cv::ellipse2Poly(cv::Point(c), cv::Size(int(rad), int(rad)), 0, 0, 360, 10, disc);
                castShadow(cv_, disc, s.light * 25, 8 * mm, 0.45);
                cv::line(cv_, cv::Point(c), cv::Point(c + h), body, int(10 * mm), cv::LINE_AA);
                cv::circle(cv_, cv::Point(c), int(rad), body, -1, cv::LINE_AA);
                cv::circle(cv_, cv::Point(c), int(rad - 3.5 * mm), shade(body, 0.8), -1, cv::LINE_AA);
                cv::circle(cv_, cv::Point(c), int(rad - 7 * mm), jitter({35, 55, 85}, 10, r), -1, cv::LINE_AA);
                cv::ellipse(cv_, cv::Point(c - cv::Point2d(rad * 0.3, rad * 0.3)), cv::Size(int(rad * 0.25), int(rad * 0.1)), -45, 0, 360,
                            cv::Scalar(150, 170, 190), -1, cv::LINE_AA);
                recipe += "+mug";
            } else if (kind == 1) {  // a sticky note with a scrawl
                cv::Size2d size(76 * mm, 76 * mm);
                auto poly = rotatedRect(c, size, deg);
                if (!clearOf(poly, keepOut)) continue;
                static const std::vector<cv::Scalar> notes{{120, 240, 250}, {190, 150, 250}, {150, 240, 170}, {240, 210, 140}};
                cv::Scalar col = jitter(r.pick(notes), 10, r);
                castShadow(cv_, poly, s.light * 2, 2 * mm, 0.3);
                cv::fillConvexPoly(cv_, poly, col, cv::LINE_AA);
                for (int k = 0; k < 3; ++k)
                    scribble(cv_, c + cv::Point2d(-25 * mm, (k - 1) * 15 * mm), 45 * mm, 3 * mm, cv::Scalar(120, 40, 20),
                             std::max(1, int(0.5 * mm)), r, false);
                recipe += "+note";
            } else if (kind == 2) {  // a pen
                cv::Point2d d(std::cos(rad0) * 70 * mm, std::sin(rad0) * 70 * mm);
                std::vector<cv::Point> line{cv::Point(c - d), cv::Point(c + d)};
                if (!clearOf(line, keepOut)) continue;
                cv::Scalar col = jitter(r.p(0.5) ? cv::Scalar(30, 30, 30) : cv::Scalar(160, 60, 20), 30, r);
                castShadow(cv_, rotatedRect(c, {140 * mm, 9 * mm}, deg), s.light * 8, 2.5 * mm, 0.4);
                cv::line(cv_, cv::Point(c - d), cv::Point(c + d), col, int(9 * mm), cv::LINE_AA);
                cv::line(cv_, cv::Point(c - d * 0.9), cv::Point(c + d * 0.9), lerp(col, {255, 255, 255}, 0.3), std::max(1, int(2 * mm)),
                         cv::LINE_AA);
                recipe += "+pen";
            } else if (kind == 3) {  // a phone face down or up
                auto poly = rotatedRect(c, cv::Size2d(72, 150) * mm, deg);
                if (!clearOf(poly, keepOut)) continue;
                castShadow(cv_, poly, s.light * 6, 3 * mm, 0.45);
                cv::fillConvexPoly(cv_, poly, jitter({25, 25, 28}, 8, r), cv::LINE_AA);
                auto screen = rotatedRect(c, cv::Size2d(66, 140) * mm, deg);
                cv::fillConvexPoly(cv_, screen, jitter({45, 40, 38}, 10, r), cv::LINE_AA);
                recipe += "+phone";
            } else if (kind == 4) {  // a keyboard
                cv::Size2d size(290 * mm, 115 * mm);
                auto poly = rotatedRect(c, size, deg);
                if (!clearOf(poly, keepOut)) continue;
                cv::Scalar body = r.p(0.5) ? jitter({200, 200, 200}, 15, r) : jitter({40, 40, 42}, 8, r);
                castShadow(cv_, poly, s.light * 10, 4 * mm, 0.4);
                cv::fillConvexPoly(cv_, poly, body, cv::LINE_AA);
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 15; ++col) {
                        // Key centres from the middle of the keyboard, 18.5 and 19 mm apart. The
                        // outermost keys reach 7 * 18.5 + 7.5 = 137 mm sideways, inside the half
                        // width of 145 mm.
                        cv::Point2d local((col - 7) * 18.5 * mm, (row - 2) * 19 * mm);
                        double a = deg * CV_PI / 180;
                        cv::Point2d p(c.x + local.x * std::cos(a) - local.y * std::sin(a), c.y + local.x * std::sin(a) + local.y * std::cos(a));
                        cv::fillConvexPoly(cv_, rotatedRect(p, cv::Size2d(15, 15) * mm, deg), shade(body, 1.15), cv::LINE_AA);
                    }
                recipe += "+keyboard";
            } else if (kind == 5) {  // a book
                cv::Size2d size(r.u(130, 170) * mm, r.u(200, 240) * mm);
                auto poly = rotatedRect(c, size, deg);
                if (!clearOf(poly, keepOut)) continue;
                cv::Scalar cover = jitter({90, 90, 140}, 70, r);
                castShadow(cv_, poly, s.light * 20, 5 * mm, 0.45);
                cv::fillConvexPoly(cv_, poly, cover, cv::LINE_AA);
                recipe += "+book";
            } else {  // coins
                std::vector<cv::Point> disc;
                cv::ellipse2Poly(cv::Point(c), cv::Size(int(40 * mm), int(40 * mm)), 0, 0, 360, 20, disc);
                if (!clearOf(disc, keepOut)) continue;
                for (int k = r.i(2, 5); k > 0; --k) {
                    cv::Point p(c + cv::Point2d(r.n(12 * mm), r.n(12 * mm)));
                    int rad = int(r.u(9, 13) * mm);
                    cv::Scalar metal = r.p(0.5) ? jitter({80, 140, 180}, 15, r) : jitter({170, 170, 165}, 15, r);
                    cv::circle(cv_, p + cv::Point(s.light * 2), rad, shade(metal, 0.3), -1, cv::LINE_AA);
                    cv::circle(cv_, p, rad, metal, -1, cv::LINE_AA);
                    cv::circle(cv_, p, int(rad * 0.85), shade(metal, 0.85), std::max(1, int(0.6 * mm)), cv::LINE_AA);
                }
                recipe += "+coins";
            }
            break;
        }
    }
}

// ---------------------------------------------------------------- camera

struct Pose {
    Corners ideal;  // page corners before the lens
    double tilt = 0;
    bool cut = false;
    // While this is false the other fields mean nothing; makePhoto checks it after every attempt
    // and tries easier conditions.
    bool ok = false;
};

// The largest deviation of a corner from a right angle, in degrees: 0 for a page seen head-on and
// growing with perspective. The small term avoids a division by zero, and the clamp keeps rounding
// from pushing the cosine outside the range of acos.
inline double worstCorner(const Corners& q) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
        double ang = std::acos(std::clamp(double(a.dot(b)) / (cv::norm(a) * cv::norm(b) + 1e-9), -1.0, 1.0)) * 180 / CV_PI;
        worst = std::max(worst, std::abs(ang - 90));
    }
    return worst;
}

// The shoelace formula with its sign kept. Corners in the order top-left, top-right, bottom-right,
// bottom-left give a positive area with y pointing down; pose() reads a value of zero or less as a
// page that has collapsed or been turned over.
inline double area(const Corners& q) {
    double a = 0;
    for (int i = 0; i < 4; ++i) a += q[i].cross(q[(i + 1) % 4]);
    return a / 2;
}

// Image point of an ideal (undistorted) point through the lens: the ideal
// point is where the distorted one lands scaled by 1 + k r^2 (r relative
// to the half diagonal), solved by fixed-point iteration.
inline cv::Point2f distort(cv::Point2f ideal, cv::Point2f centre, double halfDiag, double k) {
    cv::Point2d u = cv::Point2d(ideal - centre) / halfDiag, d = u;
    // Solves u = d * (1 + k d^2) for d, the inverse of what makePhoto does for each pixel. With k
    // = -0.03 and u = 1 it settles at about 1.033. The factor stays near 1 for the small k in use,
    // so 30 steps are ample. Any change to the lens formula has to be made in both places.
    for (int it = 0; it < 30; ++it) d = u / (1 + k * d.dot(d));
    return cv::Point2f(cv::Point2d(centre) + d * halfDiag);
}

// Draws random poses until one meets the conditions, at most 300 times, and returns the first that
// does. The page is treated as 1 wide and `aspect` high; only angles, focal length and distance
// decide its size in the frame. Each rejected attempt uses up draws as well.
inline Pose pose(cv::Size frame, double aspect, bool wideAngles, bool cut, Rng& r) {
    const double W = frame.width, H = frame.height, limit = wideAngles ? 30 : 20;
    Pose best;
    for (int attempt = 0; attempt < 300; ++attempt) {
        double tilt = (wideAngles ? r.u(10, 40) : r.u(0, 32)) * CV_PI / 180, dir = r.u(0, 2 * CV_PI);
        double roll = r.p(0.8) ? r.u(-12, 12) : r.p(0.5) ? (r.p(0.5) ? 90 : -90) + r.u(-10, 10) : r.u(-180, 180);
        // A portrait page in a landscape frame is often turned a quarter.
        if (aspect > 1.2 && W > H * 1.1 && r.p(0.35)) roll += r.p(0.5) ? 90 : -90;
        roll *= CV_PI / 180;
        // `f` is the focal length in pixels, and `target` the area the page should cover, 28 to 85
        // percent of the frame.
        const double f = std::max(W, H) * r.u(0.75, 1.15), target = W * H * r.u(0.28, 0.85);
        // Tilt about an axis in the page's plane (Rodrigues' formula).
        const double ax = std::cos(dir), ay = std::sin(dir), ct = std::cos(tilt), st = std::sin(tilt);
        const cv::Matx33d R(ct + ax * ax * (1 - ct), ax * ay * (1 - ct), ay * st,
                            ax * ay * (1 - ct), ct + ay * ay * (1 - ct), -ax * st,
                            -ay * st, ax * st, ct);
        // Rolls the page in its own plane, tilts it, pushes it `depth` away and projects it about
        // the centre of the frame. Corners keep the printed order whatever the roll, so a page
        // lying upside down still reports its own top-left first.
        auto project = [&](double depth) {
            Corners q;
            const double hx = 0.5, hy = 0.5 * aspect;
            const cv::Point2d local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            for (int i = 0; i < 4; ++i) {
                cv::Point2d p(local[i].x * std::cos(roll) - local[i].y * std::sin(roll), local[i].x * std::sin(roll) + local[i].y * std::cos(roll));
                const cv::Vec3d v = R * cv::Vec3d(p.x, p.y, 0);
                const double z = v[2] + depth;
                q[i] = cv::Point2f(float(f * v[0] / z + W / 2), float(f * v[1] / z + H / 2));
            }
            return q;
        };
        // Exact for a page seen head-on: it would be f / depth wide, with an area of f * f *
        // aspect / (depth * depth).
        double depth = f * std::sqrt(aspect / target);
        Corners q = project(depth);
        // Tilt changes the area, so the distance is corrected three times. Area falls with the
        // square of the distance: at twice the target the depth grows by the square root of 2. A
        // negative area stops the loop before its root is taken.
        for (int it = 0; it < 3 && area(q) > 0; ++it) q = project(depth *= std::sqrt(area(q) / target));
        // Gentle poses allow corners up to 20 degrees from square. The steep group must lie
        // between 19 and 30, so that it holds only pages that really look slanted.
        if (area(q) <= 0 || worstCorner(q) > limit || (wideAngles && worstCorner(q) < 19)) continue;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (auto p : q) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        const double m = 0.012 * std::min(W, H);
        cv::Point2f shift;
        if (!cut) {
            double loX = m - minX, hiX = W - m - maxX, loY = m - minY, hiY = H - m - maxY;
            // The shifts that keep all corners inside a margin of 1.2 percent of the short side.
            // In a 1600 x 1200 frame with the page from 500 to 1300, x may move from -485.6 to
            // 285.6. If the range is empty, the page is too large for the frame and the pose is
            // dropped. Averaging two draws favours the middle of the range.
            if (loX > hiX || loY > hiY) continue;
            shift = cv::Point2f(float((r.u(loX, hiX) + r.u(loX, hiX)) / 2), float((r.u(loY, hiY) + r.u(loY, hiY)) / 2));
        } else {
            // One corner past one edge of the frame by a few percent of the
            // page, the other three inside.
            const int k = r.i(0, 3);
            const bool alongX = r.p(0.5);
            const double side = std::sqrt(std::abs(area(q)));
            const double out = side * r.u(0.03, 0.15);
            float c = alongX ? q[k].x : q[k].y;
            // Decides which edge the chosen corner is nearer to, seen from the page's own extent,
            // so the page is pushed the short way out.
            bool low = alongX ? (c - minX < maxX - c) : (c - minY < maxY - c);
            // Places the corner exactly `out` pixels beyond the edge: at x = 300 with out = 80 the
            // shift is -380 and the corner lands at -80. The other axis keeps the whole page
            // between its margins.
            double s = alongX ? (low ? -out - c : W + out - c) : (low ? -out - c : H + out - c);
            double lo2 = alongX ? m - minY : m - minX, hi2 = alongX ? H - m - maxY : W - m - maxX;
            if (lo2 > hi2) continue;
            double s2 = r.u(lo2, hi2);
            shift = alongX ? cv::Point2f(float(s), float(s2)) : cv::Point2f(float(s2), float(s));
            // Pushing one corner out may take a second one along, so the result is checked corner
            // by corner: only corner k may be outside, and the other three must lie inside the
            // margin.
            int outside = 0;
            bool fine = true;
            for (int i = 0; i < 4; ++i) {
                cv::Point2f p = q[i] + shift;
                bool in = p.x >= m && p.y >= m && p.x <= W - m && p.y <= H - m;
                if (i == k) fine &= !in;
                else fine &= in;
                outside += !in;
            }
            if (!fine || outside != 1) continue;
        }
        for (auto& p : q) p += shift;
        best.ideal = q;
        best.tilt = tilt * 180 / CV_PI;
        best.cut = cut;
        best.ok = true;
        return best;
    }
    return best;
}

// ---------------------------------------------------------------- light and sensor

inline void light(cv::Mat& img, Rng& r, std::string& recipe) {
    // All light is collected as gain factors in `L` at a quarter of the size, and enlarged once at
    // the end. Light changes slowly, so nothing visible is lost. As every effect multiplies, their
    // order affects the draws but not how they combine.
    const cv::Size q(std::max(4, img.cols / 4), std::max(4, img.rows / 4));
    const double diag = std::hypot(q.width, q.height);
    cv::Mat L(q, CV_32FC3, cv::Scalar::all(1));
    double exposure = r.p(0.1) ? r.u(0.45, 0.65) : r.u(0.78, 1.08);
    // This tag is more than a label: makePhoto searches for it and tells sensor() to use stronger
    // noise. Only the dim branch can get here, as it ends at 0.65 and the other begins at 0.78.
    if (exposure < 0.7) recipe += "+dim";
    {  // a gradient across the frame from a lamp or window off to one side
        double a = r.u(0, 2 * CV_PI), g = r.u(0, 0.4);
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x) {
                // t runs from -0.5 to 0.5 between opposite corners, so the gradient's factor stays
                // between 1 - g and 1 + g.
                double t = ((x - q.width / 2.0) * std::cos(a) + (y - q.height / 2.0) * std::sin(a)) / diag;
                L.at<cv::Vec3f>(y, x) *= float(exposure * (1 + g * t * 2));
            }
    }
    auto softMask = [&](const std::vector<std::vector<cv::Point>>& polys, double sigma) {
        cv::Mat m(q, CV_32F, cv::Scalar(0));
        cv::fillPoly(m, polys, cv::Scalar(1), cv::LINE_AA);
        cv::GaussianBlur(m, m, cv::Size(), sigma);
        return m;
    };
    // A mask value of 0 leaves the light alone, 1 applies the full gain, and the soft edge lies
    // between. Gains are given in the order blue, green, red.
    auto apply = [&](const cv::Mat& m, cv::Vec3f gain) {
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x) {
                float v = m.at<float>(y, x);
                cv::Vec3f& l = L.at<cv::Vec3f>(y, x);
                for (int c = 0; c < 3; ++c) l[c] *= 1 + (gain[c] - 1) * v;
            }
    };
    if (r.p(0.25)) {  // daylight through a window: a bright band with the frame's bars
        double a = r.u(0, CV_PI), w = r.u(0.25, 0.6) * diag, off = r.u(-0.3, 0.3) * diag;
        cv::Point2d n(std::cos(a), std::sin(a)), t(-n.y, n.x), c(q.width / 2.0, q.height / 2.0);
        std::vector<std::vector<cv::Point>> panes;
        const int count = r.i(1, 3);
        for (int k = 0; k < count; ++k) {
            // Each pane gives up 4 percent of the band for the bar beside it. For a band of 100
            // with two panes they cover 0 to 46 and 50 to 96 from the offset. They run a full
            // diagonal both ways, so their ends lie outside the frame.
            double from = off + k * w / count, to = off + (k + 1) * w / count - w * 0.04;
            cv::Point2d a0 = c + n * from, a1 = c + n * to;
            panes.push_back({cv::Point(a0 - t * diag), cv::Point(a0 + t * diag), cv::Point(a1 + t * diag), cv::Point(a1 - t * diag)});
        }
        double boost = r.u(0.2, 0.5);
        apply(softMask(panes, diag * r.u(0.01, 0.04)), cv::Vec3f(float(1 + boost * 1.1), float(1 + boost), float(1 + boost * 0.85)));
        recipe += "+window";
    }
    if (r.p(0.45)) {  // the shadow of the phone and the hand holding it
        const int edge = r.weighted({3, 1, 1, 1});  // bottom, left, right, top
        double across = r.u(0.2, 0.8), width = r.u(0.2, 0.45), depth = r.u(0.15, 0.55);
        cv::Point2d base, in, along;
        const double W = q.width, H = q.height;
        // `base` lies 5 pixels outside the chosen edge, `in` points into the frame and `along`
        // follows the edge. The rest of the block uses only these three and so works for every
        // edge.
        if (edge == 0) base = {across * W, H + 5}, in = {0, -1}, along = {1, 0};
        else if (edge == 1) base = {-5, across * H}, in = {1, 0}, along = {0, 1};
        else if (edge == 2) base = {W + 5, across * H}, in = {-1, 0}, along = {0, 1};
        else base = {across * W, -5}, in = {0, 1}, along = {1, 0};
        double ext = (edge < 1 || edge == 3 ? H : W) * depth, wid = (edge < 1 || edge == 3 ? W : H) * width;
        double skew = r.u(-0.4, 0.4);
        std::vector<cv::Point> phone{cv::Point(base - along * (wid / 2)), cv::Point(base + along * (wid / 2)),
                                     cv::Point(base + along * (wid / 2 + skew * ext) + in * ext),
                                     cv::Point(base - along * (wid / 2 - skew * ext) + in * ext)};
        std::vector<std::vector<cv::Point>> polys{phone};
        if (r.p(0.6)) {  // the hand: a broad blob at the phone's side
            std::vector<cv::Point> hand;
            cv::Point2d hc = base + in * (ext * 0.3) + along * (wid * (r.p(0.5) ? 0.5 : -0.5));
            cv::ellipse2Poly(cv::Point(hc), cv::Size(int(wid * 0.5), int(ext * 0.45)), int(r.u(-30, 30)), 0, 360, 15, hand);
            polys.push_back(hand);
        }
        double strength = r.u(0.2, 0.55);
        // Blue loses the least and red the most, which gives the shadow a slightly cool tone. At
        // the highest strength of 0.55 the red gain is still 0.42, so no gain turns negative.
        apply(softMask(polys, diag * r.u(0.015, 0.06)),
              cv::Vec3f(float(1 - strength * 0.9), float(1 - strength), float(1 - strength * 1.05)));
        recipe += "+handshadow";
    }
    {  // vignetting
        double v = r.u(0.05, 0.4);
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x) {
                // dx and dy are 1 at the edges, so their squares add up to 2 in the corners: light
                // falls by v there and by half of v at the middle of each side.
                double dx = (x - q.width / 2.0) / (q.width / 2.0), dy = (y - q.height / 2.0) / (q.height / 2.0);
                L.at<cv::Vec3f>(y, x) *= float(1 - v * (dx * dx + dy * dy) / 2);
            }
    }
    // White balance: daylight, a warm lamp, a cool screen or a greenish tube.
    static const std::vector<cv::Vec3f> casts{{1, 1, 1}, {0.78f, 0.95f, 1.1f}, {1.1f, 1.0f, 0.9f}, {0.95f, 1.05f, 0.92f}};
    // The index selects both the cast and its tag, so the weights, the table and the names must
    // keep the same order. Index 0 is neutral and adds no tag.
    int cast = r.weighted({4, 2, 1.5, 0.8});
    if (cast) recipe += cast == 1 ? "+warm" : cast == 2 ? "+cool" : "+green";
    cv::Vec3f g = casts[size_t(cast)];
    for (int c = 0; c < 3; ++c) g[c] *= float(r.u(0.96, 1.04));
    cv::Mat full, f;
    cv::resize(L, full, img.size(), 0, 0, cv::INTER_LINEAR);
    img.convertTo(f, CV_32F);
    f = f.mul(full);
    cv::multiply(f, cv::Scalar(g[0], g[1], g[2]), f);
    // From here the image is float and may exceed 255. Clipping is left to sensor(), so that its
    // blur still works on the true brightness of overexposed areas. sensor() must therefore
    // follow, as it also brings the image back to 8 bits.
    img = f;  // float from here
}

// Follows the path of light in a camera: blur, shake, noise, tone curve, sharpening, JPEG. Noise
// comes after the blur, since the lens cannot soften what the sensor adds. `scale` is the frame's
// longer side over 1600, so blur looks alike at each size.
inline void sensor(cv::Mat& f, double scale, Rng& r, std::string& recipe, bool dim) {
    // Focus: mostly sharp, now and then soft, sometimes with depth of field.
    double sigma = scale * (r.p(0.6) ? r.u(0.35, 0.9) : r.p(0.75) ? r.u(0.9, 1.6) : r.u(1.6, 2.8));
    // Sigma is sharp in 60 percent of the photos, softer in 30 and clearly out of focus in 10, the
    // nested chances being 0.4 * 0.75 and 0.4 * 0.25.
    cv::Mat blurred;
    cv::GaussianBlur(f, blurred, cv::Size(), sigma);
    if (r.p(0.15)) {
        cv::Mat softer, ramp(f.size(), CV_32F);
        cv::GaussianBlur(f, softer, cv::Size(), sigma * 2.5);
        // Focus falls off in one random direction: one side of the line through the centre stays
        // as it is, and on the other the ramp reaches the softer image at two thirds of the half
        // diagonal.
        const double a = r.u(0, 2 * CV_PI), c = std::cos(a), s = std::sin(a);
        for (int y = 0; y < f.rows; ++y)
            for (int x = 0; x < f.cols; ++x)
                ramp.at<float>(y, x) = float(clamp01(((x - f.cols / 2.0) * c + (y - f.rows / 2.0) * s) / (0.5 * std::hypot(f.cols, f.rows)) * 1.5));
        cv::Mat r3, ch[] = {ramp, ramp, ramp};
        cv::merge(ch, 3, r3);
        blurred = blurred.mul(cv::Scalar::all(1) - r3) + softer.mul(r3);
        recipe += "+depthblur";
    }
    if (r.p(0.07)) {  // a little shake
        int len = std::max(3, int(r.u(3, 9) * scale));
        cv::Mat k = cv::Mat::zeros(len, len, CV_32F);
        double a = r.u(0, CV_PI);
        cv::line(k, cv::Point(int(len / 2 - std::cos(a) * len / 2), int(len / 2 - std::sin(a) * len / 2)),
                 cv::Point(int(len / 2 + std::cos(a) * len / 2), int(len / 2 + std::sin(a) * len / 2)), cv::Scalar(1));
        // The kernel must sum to 1, otherwise the shake would brighten or darken the photo.
        k /= std::max(1e-6, cv::sum(k)[0]);
        cv::filter2D(blurred, blurred, -1, k);
        recipe += "+shake";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "+blur%.1f", sigma);
    recipe += buf;
    // Noise grows with the signal's square root; colour noise is blotchy.
    double level = dim ? r.u(4, 9) : r.u(1.2, 4);
    // `luma` is one value per pixel, added to all three channels, so it changes brightness only.
    // `chroma` has separate channels at a third of the size; enlarging it makes the coloured
    // patches.
    cv::Mat luma(f.size(), CV_32F), chroma(std::max(2, f.rows / 3), std::max(2, f.cols / 3), CV_32FC3), chromaFull;
    r.g.fill(luma, cv::RNG::NORMAL, cv::Scalar(0), cv::Scalar(1));
    r.g.fill(chroma, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(level * 0.5));
    cv::resize(chroma, chromaFull, f.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < f.rows; ++y) {
        cv::Vec3f* p = blurred.ptr<cv::Vec3f>(y);
        const float* n = luma.ptr<float>(y);
        const cv::Vec3f* c = chromaFull.ptr<cv::Vec3f>(y);
        for (int x = 0; x < f.cols; ++x) {
            double mean = (p[x][0] + p[x][1] + p[x][2]) / 3;
            // The standard deviation runs from 0.35 of the level in black to the full level in
            // white. At level 4, black gets 1.4, a mean of 64 about 2.7 and white 4. The maximum
            // protects the root, as earlier noise or ringing could give a negative mean.
            double sd = level * (0.35 + 0.65 * std::sqrt(std::max(0.0, mean) / 255));
            for (int k = 0; k < 3; ++k) p[x][k] += float(n[x] * sd + c[x][k]);
        }
    }
    // Tone curve with a soft contrast S, clipped to 8 bits.
    const double contrast = r.u(0, 0.45), gamma = r.u(0.9, 1.1);
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
        double x = std::pow(v / 255.0, gamma);
        // Mixes the straight line with a smooth S that leaves 0, 0.5 and 1 where they are. With a
        // contrast of 0.4, x = 0.25 becomes 0.6 * 0.25 + 0.4 * 0.156 = 0.21: shadows get darker
        // and highlights brighter.
        x = (1 - contrast) * x + contrast * x * x * (3 - 2 * x);
        lut.at<uchar>(v) = cv::saturate_cast<uchar>(x * 255);
    }
    cv::Mat out;
    blurred.convertTo(out, CV_8U);
    cv::LUT(out, lut, out);
    // Phone sharpening leaves halos along edges.
    double amount = r.u(0.2, 1.4), radius = scale * r.u(0.8, 2.0);
    cv::Mat soft;
    cv::GaussianBlur(out, soft, cv::Size(), radius);
    // Adds the difference from a blurred copy. A pixel of 200 whose surroundings average 180
    // becomes 220 at amount 1, and the darker side of the edge drops likewise. The result is
    // clipped to 8 bits.
    cv::addWeighted(out, 1 + amount, soft, -amount, 0, out);
    int quality = r.i(60, 95);
    std::vector<uchar> bytes;
    // Encoding and decoding in memory leaves the real block and colour artefacts in the pixels.
    // `f` comes back as 8-bit BGR, the format Photo promises.
    cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    f = cv::imdecode(bytes, cv::IMREAD_COLOR);
    recipe += "+q" + std::to_string(quality);
}

}  // namespace detail

// A frame size by name: "4:3" (1600 x 1200), "16:9" (1920 x 1080),
// "portrait" (1200 x 1600), "12mp" (2016 x 1512, a 4032 x 3024 photo
// halved), or "mixed": one of those per seed, mostly 4:3.
inline cv::Size frameSize(const std::string& name, int seed = 0) {
    if (name == "16:9") return {1920, 1080};
    if (name == "portrait") return {1200, 1600};
    if (name == "12mp") return {2016, 1512};
    if (name == "mixed") {
        // The size comes from a generator of its own, seeded with "frame", so the choice takes
        // nothing from the stream of makePhoto. An unknown name is not an error: it falls through
        // to 1600 x 1200.
        detail::Rng r(detail::seedOf("frame", seed, {0, 0}));
        switch (r.weighted({6, 1.5, 1.5, 1})) {
            case 1: return {1920, 1080};
            case 2: return {1200, 1600};
            case 3: return {2016, 1512};
            default: return {1600, 1200};
        }
    }
    return {1600, 1200};
}

// Fixes shape and pose first, because the pose decides how finely the plane must be drawn; then
// paints surface, things beneath, page and things beside it on the flat plane, and last looks at
// it through the camera. It throws std::invalid_argument for an unknown background or a frame side
// under 64, and std::runtime_error if no pose is found.
inline Photo makePhoto(const std::string& background, int seed, cv::Size frame, Options options = {}) {
    using namespace detail;
    const int kind = int(std::find(kBackgrounds.begin(), kBackgrounds.end(), background) - kBackgrounds.begin());
    if (kind >= int(kBackgrounds.size())) throw std::invalid_argument("unknown background \"" + background + "\"");
    if (frame.width < 64 || frame.height < 64) throw std::invalid_argument("frame too small");
    Rng r(seedOf(background, seed, frame));
    Photo photo;

    // What is photographed: the page's shape, and whether it is a dark one.
    int shape = r.weighted({26, 14, 10, 10, 7, 6, 14, 8});
    const Shape& sh = shapes()[size_t(shape)];
    // Only a receipt has a height of 0 in the table and gets a random length here, so only a
    // receipt uses this extra draw.
    const double wmm = sh.widthMM, hmm = sh.heightMM > 0 ? sh.heightMM : r.u(140, 320);
    bool darkPage = r.p(kind == 0 ? 0.06 : 0.03) || (std::string(sh.name) == "card" && r.p(0.2));

    // Where the camera is: mostly gentle angles, a tenth steeper; a fifth
    // with a corner cut by the frame. Steeper poses that cannot be found
    // fall back to gentle ones.
    const bool wide = r.p(0.1), cut = r.p(0.2);
    Pose ps = pose(frame, hmm / wmm, wide, cut, r);
    // Gives up the steep angle first and the cut corner second, each with 300 new tries. If the
    // pose was gentle from the start, the second call is simply another round.
    if (!ps.ok) ps = pose(frame, hmm / wmm, false, cut, r);
    if (!ps.ok) ps = pose(frame, hmm / wmm, false, false, r);
    if (!ps.ok) throw std::runtime_error("no camera pose for the frame");
    const double k = r.p(0.7) ? r.u(-0.03, 0.02) : 0;  // residual barrel or pincushion
    const cv::Point2f centre(frame.width / 2.f, frame.height / 2.f);
    const double halfDiag = std::hypot(frame.width, frame.height) / 2;

    // Plane resolution: a little finer than the camera sees the page's
    // nearest side.
    const double sides[4] = {wmm, hmm, wmm, hmm};
    double pxPerMM = 0;
    // The side that appears longest per millimetre is the one nearest the camera, and sets the
    // resolution for the whole plane. `sides` follows the corner order: top, right, bottom, left.
    for (int i = 0; i < 4; ++i) pxPerMM = std::max(pxPerMM, cv::norm(ps.ideal[i] - ps.ideal[(i + 1) % 4]) / sides[i]);
    pxPerMM *= 1.1;
    // Limits the longer side of the page to 1700 pixels, which for A4 is 1700 / 297, about 5.7
    // pixels per millimetre.
    pxPerMM = std::min(pxPerMM, 1700.0 / std::max(wmm, hmm));

    cv::Mat H, Hinv;
    cv::Rect plane;
    // Homography, visible area and resolution depend on each other: a coarser plane needs a new
    // homography. The loop therefore starts afresh after each reduction, and leaves with all three
    // matching. After the fourth pass the size is taken as it is.
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<cv::Point2f> pagePlane{{0, 0}, {float(wmm * pxPerMM), 0}, {float(wmm * pxPerMM), float(hmm * pxPerMM)}, {0, float(hmm * pxPerMM)}};
        std::vector<cv::Point2f> img(ps.ideal.begin(), ps.ideal.end());
        H = cv::getPerspectiveTransform(pagePlane, img);
        Hinv = H.inv();
        // The part of the plane the frame sees, through the lens.
        std::vector<cv::Point2f> edge, seen;
        for (int i = 0; i <= 8; ++i) {
            float t = i / 8.f;
            for (cv::Point2f p : {cv::Point2f(t * frame.width, 0), cv::Point2f(t * frame.width, float(frame.height)),
                                  cv::Point2f(0, t * frame.height), cv::Point2f(float(frame.width), t * frame.height)}) {
                cv::Point2d d = cv::Point2d(p - centre) / halfDiag;
                // The same lens formula as in the pixel loop below, so that the area found here is
                // the one the pixels will ask for. The frame's border is sampled at nine places
                // per side; the 4 spare pixels in `plane` take up small differences between them.
                edge.push_back(centre + cv::Point2f(d * (1 + k * d.dot(d)) * halfDiag));
            }
        }
        cv::perspectiveTransform(edge, seen, Hinv);
        // At steep angles the frame's edge can come near the horizon, where points on the plane
        // run off towards infinity. Cutting them at 2.5 times the page's longer side keeps the
        // canvas finite; pixels beyond it are filled by reflection. The page itself is always
        // included, as the bounds start with it.
        double pw = wmm * pxPerMM, ph = hmm * pxPerMM, reach = 2.5 * std::max(pw, ph);
        double x0 = 0, y0 = 0, x1 = pw, y1 = ph;
        for (auto p : seen) {
            x0 = std::min(x0, std::max(double(p.x), -reach)), x1 = std::max(x1, std::min(double(p.x), pw + reach));
            y0 = std::min(y0, std::max(double(p.y), -reach)), y1 = std::max(y1, std::min(double(p.y), ph + reach));
        }
        plane = cv::Rect(int(std::floor(x0)) - 4, int(std::floor(y0)) - 4, int(std::ceil(x1 - x0)) + 8, int(std::ceil(y1 - y0)) + 8);
        const double cap = 3.2e6;
        if (plane.area() <= cap || pass == 3) break;
        // Area goes with the square of the resolution, hence the root; the 0.98 makes it likely
        // that the next pass fits. A plane of 12.8 million pixels would need 0.49 and gets the
        // limit of 0.5.
        pxPerMM *= std::max(0.5, std::sqrt(cap / plane.area()) * 0.98);
    }
    const double ppm = pxPerMM;

    // The document.
    std::string pageRecipe;
    Document doc = document(shape, hmm, ppm, darkPage, r, pageRecipe);
    // The page's top-left is the origin of the plane, and plane.x and plane.y are negative, so
    // their negatives are its place on the canvas.
    cv::Rect pageRect(-plane.x, -plane.y, doc.bgr.cols, doc.bgr.rows);

    // The surface, made at up to 1.4 megapixels and enlarged to the plane.
    const double texScale = std::min(1.0, std::sqrt(1.4e6 / plane.area()));
    // The reduced texture is made with its resolution reduced by the same factor, so planks and
    // threads keep their size in millimetres after it is enlarged.
    cv::Size texSize(std::max(8, int(plane.width * texScale)), std::max(8, int(plane.height * texScale)));
    Surface surface;
    bool clutterUnder = false;
    int under = 0, beside = 0;
    switch (kind) {
        case 0: surface = darkSurface(texSize, ppm * texScale, r); break;
        case 1: surface = woodSurface(texSize, ppm * texScale, r); break;
        case 2: surface = fabricSurface(texSize, ppm * texScale, false, r); break;
        case 3:
            surface = lightSurface(texSize, ppm * texScale, r);
            if (r.p(0.3)) under = r.i(1, 2), clutterUnder = true;  // other papers under the page
            break;
        default: {
            int base = r.weighted({3, 2, 1, 1});
            surface = base == 0 ? woodSurface(texSize, ppm * texScale, r)
                    : base == 1 ? lightSurface(texSize, ppm * texScale, r)
                    : base == 2 ? darkSurface(texSize, ppm * texScale, r)
                                : fabricSurface(texSize, ppm * texScale, false, r);
            under = r.i(0, 3);
            beside = r.i(1, 5);
            clutterUnder = under > 0;
        }
    }
    Scene scene;
    scene.ppm = ppm;
    scene.page = pageRect;
    const double la = r.u(0, 2 * CV_PI);
    // One direction and strength serve all shadows of the photo, so they agree with each other. An
    // object 10 mm high throws its shadow 1 to 5 mm.
    scene.light = cv::Point2d(std::cos(la), std::sin(la)) * (ppm * r.u(0.1, 0.5));
    cv::Mat tex;
    cv::resize(surface.tex, tex, plane.size(), 0, 0, cv::INTER_LINEAR);
    tex.convertTo(scene.canvas, CV_8U);
    std::string recipe = pageRecipe + "/" + surface.name;
    if (clutterUnder) clutter(scene, true, under, r, recipe);

    // The page, with the faint shadow of its raised edges, then what sits beside it.
    std::vector<cv::Point> outline{pageRect.tl(), {pageRect.br().x, pageRect.y}, pageRect.br(), {pageRect.x, pageRect.br().y}};
    // Cast before the page is painted, so that only the part beyond the paper, or in its holes and
    // torn places, remains visible.
    castShadow(scene.canvas, outline, scene.light * r.u(0.5, 3), r.u(0.5, 3) * ppm, r.u(0.1, 0.4));
    cv::Rect onCanvas = pageRect & cv::Rect(0, 0, scene.canvas.cols, scene.canvas.rows);
    scene.pageAlpha = cv::Mat::zeros(scene.canvas.size(), CV_8U);
    {
        cv::Rect src(onCanvas.x - pageRect.x, onCanvas.y - pageRect.y, onCanvas.width, onCanvas.height);
        cv::Mat a, a3, bg, fg, dst = scene.canvas(onCanvas);
        doc.alpha(src).convertTo(a, CV_32F, 1 / 255.0);
        cv::Mat ch[] = {a, a, a};
        cv::merge(ch, 3, a3);
        dst.convertTo(bg, CV_32F);
        doc.bgr(src).convertTo(fg, CV_32F);
        // Blends by coverage: smooth edges of the paper mix with the surface, and holes let it
        // show. `dst` is a view, so converting back writes to the canvas. The same part of `alpha`
        // then goes into pageAlpha and later becomes the mask.
        cv::Mat mixed = fg.mul(a3) + bg.mul(cv::Scalar::all(1) - a3);
        mixed.convertTo(dst, CV_8U);
        doc.alpha(src).copyTo(scene.pageAlpha(onCanvas));
    }
    if (beside > 0) clutter(scene, false, beside, r, recipe);
    // The thumb covers paper, but pageAlpha was filled before and is not changed, so the mask
    // still counts the paper beneath it.
    if (r.p(0.05)) {  // a thumb holding the page down at one side
        int side = r.i(0, 3);
        double t = r.u(0.2, 0.8);
        cv::Point2d c = side == 0 ? cv::Point2d(pageRect.x + t * pageRect.width, pageRect.y)
                      : side == 1 ? cv::Point2d(pageRect.br().x, pageRect.y + t * pageRect.height)
                      : side == 2 ? cv::Point2d(pageRect.x + t * pageRect.width, pageRect.br().y)
                                  : cv::Point2d(pageRect.x, pageRect.y + t * pageRect.height);
        cv::Point2d out = side == 0 ? cv::Point2d(0, -1) : side == 1 ? cv::Point2d(1, 0) : side == 2 ? cv::Point2d(0, 1) : cv::Point2d(-1, 0);
        cv::Scalar skin = jitter({130, 165, 215}, 35, r);
        // The tip lies 8 mm inside the page and the base 60 mm outside, 68 mm in all, which is
        // also the length of the shadow's rectangle.
        cv::Point2d tip = c - out * (8 * ppm), base = c + out * (60 * ppm);
        castShadow(scene.canvas, rotatedRect((tip + base) / 2, {68 * ppm, 20 * ppm}, std::atan2(out.y, out.x) * 180 / CV_PI), scene.light * 10,
                   4 * ppm, 0.4);
        cv::line(scene.canvas, cv::Point(tip), cv::Point(base), skin, int(20 * ppm), cv::LINE_AA);
        cv::ellipse(scene.canvas, cv::Point(tip + out * (4 * ppm)), cv::Size(int(6 * ppm), int(5 * ppm)), std::atan2(out.y, out.x) * 180 / CV_PI, 0, 360,
                    lerp(skin, {230, 230, 240}, 0.4), -1, cv::LINE_AA);
        recipe += "+thumb";
    }

    // Paper rarely lies quite flat: a third of the pages bow a little
    // between their corners (the corners stay where they are), across or
    // along the page, by up to half a percent of the side.
    const double pw = doc.bgr.cols, ph = doc.bgr.rows;
    double bowX = 0, bowY = 0;
    if (r.p(0.33)) {
        const bool acrossWidth = r.p(0.5);
        // At the limit of 0.005 a page 1000 pixels wide sags by 5 pixels in the middle; the sign
        // chooses the direction.
        const double share = r.u(-0.005, 0.005);
        if (acrossWidth) bowY = share * pw;  // top and bottom sides sag
        else bowX = share * ph;              // left and right sides sag
        recipe += "+bowed";
    }
    // Works backwards, like the mapping it belongs to: it takes the point seen and returns the
    // flat point to sample, hence the minus. The sine is 0 at both ends, so the corners stay where
    // `corners` puts them and nothing jumps at the page's edges. The surface above and below moves
    // along with the paper.
    auto bow = [&](double& px, double& py) {
        // px, py on the page's plane, origin at the page's top left.
        if (bowY != 0 && px > 0 && px < pw) py -= bowY * std::sin(CV_PI * px / pw);
        if (bowX != 0 && py > 0 && py < ph) px -= bowX * std::sin(CV_PI * py / ph);
    };

    // Through the lens: each frame pixel undistorted, then back through the
    // homography onto the plane.
    cv::Mat mapX(frame, CV_32F), mapY(frame, CV_32F);
    // Nine doubles in rows, as inverting the double matrix from getPerspectiveTransform gives a
    // CV_64F result.
    const double* h = Hinv.ptr<double>();
    for (int y = 0; y < frame.height; ++y) {
        float *mx = mapX.ptr<float>(y), *my = mapY.ptr<float>(y);
        for (int x = 0; x < frame.width; ++x) {
            double dx = (x - centre.x) / halfDiag, dy = (y - centre.y) / halfDiag, s = 1 + k * (dx * dx + dy * dy);
            double ux = centre.x + dx * s * halfDiag, uy = centre.y + dy * s * halfDiag;
            double w = h[6] * ux + h[7] * uy + h[8];
            // w is 0 on the horizon. The tiny value sends such pixels far away instead of dividing
            // by zero, and the border rule of remap handles them.
            if (std::abs(w) < 1e-12) w = 1e-12;
            double px = (h[0] * ux + h[1] * uy + h[2]) / w, py = (h[3] * ux + h[4] * uy + h[5]) / w;
            bow(px, py);
            // From plane coordinates, with the page at the origin, to canvas pixels.
            mx[x] = float(px - plane.x);
            my[x] = float(py - plane.y);
        }
    }
    cv::Mat canvas;
    // A light blur before sampling: the canvas is somewhat finer than the photo, and thin lines
    // would otherwise flicker between pixels. The sharp original is kept in `scene`.
    cv::GaussianBlur(scene.canvas, canvas, cv::Size(), 0.5);
    cv::remap(canvas, photo.image, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    // Outside the canvas the picture is continued by reflection, but the mask is set to 0, so
    // reflected content never counts as page.
    cv::remap(scene.pageAlpha, photo.pageMask, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The truth comes directly from the pose and the lens, not from the pixels. It is exact to a
    // fraction of a pixel and may lie outside the frame when the pose is cut.
    for (int i = 0; i < 4; ++i) photo.corners[i] = distort(ps.ideal[i], centre, halfDiag, k);

    char geo[64];
    std::snprintf(geo, sizeof geo, "/tilt%.0f%s%s", ps.tilt, ps.cut ? "-cut" : "", k != 0 ? (k < 0 ? "-barrel" : "-pincushion") : "");
    recipe += geo;
    // Last of all, so that switching the effects off changes no earlier draw. light() must run
    // before sensor(), which expects the float image and the "+dim" tag.
    if (options.effects) {
        std::string fx;
        light(photo.image, r, fx);
        detail::sensor(photo.image, std::max(frame.width, frame.height) / 1600.0, r, fx, fx.find("+dim") != std::string::npos);
        // Every effect adds its tag with a leading plus; the first one is dropped after the slash,
        // so "+dim+blur0.7+q80" becomes "/dim+blur0.7+q80".
        recipe += "/" + fx.substr(fx.empty() ? 0 : 1);
    }
    photo.recipe = recipe;
    return photo;
}

}  // namespace shots
