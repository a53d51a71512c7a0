#pragma once
// A second generator of document photos for measuring page detection, built
// from a camera model rather than from 2-D drawing. A page of a given paper
// (white, off-white, recycled, yellow legal, receipt strip, glossy magazine,
// bordered form, dark header band, coloured stock) lies on a desk plane and is
// seen by a pinhole camera from a 3-D pose: tilt up to 35 degrees, any roll,
// a distance that makes it cover 25-95 % of the frame (receipts less), with a
// corner cut now and then. The page may be folded or curled: it is rendered as
// rigid strips, each with its own homography and Lambert shading, and its true
// corners are the projections of its 3-D corners. The desk is a texture in the
// same plane (so its grain foreshortens with the page): laminate, glass with
// reflections, granite, leather, wood planks, tablecloths, a laptop, a stack
// of pages, a book, a clipboard, office clutter, hands holding the page. Light
// comes as a gradient with vignetting, hard cast shadows of a phone or hand,
// glare, white balance, low light or clipping overexposure. The sensor adds
// barrel distortion, focus blur that varies across the frame, motion blur, a
// Bayer mosaic with shot and read noise demosaiced back, phone sharpening,
// resampling and JPEG at quality 50-90. Every photo is a pure function of
// (kind, seed, size).

#include "bench/PageScenes.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace desk {

// The five reporting kinds are the same as the other generator's.
using scenes::Corners;
using scenes::Scene;
constexpr int kKindCount = scenes::kBackgroundCount;
inline const char* kindName(int kind) { return scenes::backgroundName(kind); }

// Frames a caller can ask for; the long side is 1600 pixels.
inline cv::Size frameSize(const std::string& shape) {
    if (shape == "16:9") return {1600, 900};
    if (shape == "portrait" || shape == "3:4") return {1200, 1600};
    if (shape == "9:16") return {900, 1600};
    return {1600, 1200};
}

// A photo with what went into it, for tests and for reading the worst misses.
struct Photo {
    Scene scene;
    cv::Mat pageMask;      // CV_32F in [0, 1]: where the page lies in the frame, before anything covers it
    std::string recipe;    // paper, desk and effects, e.g. "legal/granite/fold/glare/jpeg62"
};

namespace build {

// Pose and paper kinds.
enum class Paper { White, OffWhite, Recycled, Legal, Receipt, Magazine, Form, HeaderBand, Coloured, kCount };
inline const char* paperName(Paper p) {
    static const char* names[] = {"white", "offwhite", "recycled", "legal", "receipt", "magazine", "form", "header", "coloured"};
    return names[int(p)];
}

struct Random {
    std::mt19937_64 gen;
    // seed_seq spreads nearby seeds over the whole state: consecutive
    // integers fed to the engine directly give correlated first draws.
    Random(unsigned seed, int stream) {
        std::seed_seq seq{seed, unsigned(stream), 0x5eedu};
        gen.seed(seq);
    }
    double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); }
    bool odds(double p) { return real(0, 1) < p; }
    double normal(double sd) { return std::normal_distribution<double>(0, sd)(gen); }
    cv::Vec3f jitter(cv::Vec3f c, double amount) {
        for (int k = 0; k < 3; ++k) c[k] = float(std::clamp(c[k] + normal(amount), 0.0, 1.0));
        return c;
    }
};

// BGR from an RGB triple in [0, 1].
inline cv::Vec3f rgb(double r, double g, double b) { return cv::Vec3f(float(b), float(g), float(r)); }
inline cv::Scalar sc(cv::Vec3f c) { return cv::Scalar(c[0], c[1], c[2]); }

// Fractal value noise in about [-1, 1]: octaves of a coarse random lattice,
// each enlarged by cubic interpolation, halving in size and amplitude.
inline cv::Mat fractal(Random& r, cv::Size size, double cellPx, int octaves = 3) {
    cv::Mat sum = cv::Mat::zeros(size, CV_32F);
    double amp = 1, total = 0;
    for (int o = 0; o < octaves; ++o, cellPx /= 2, amp *= 0.5) {
        double cell = std::max(cellPx, 1.0);
        cv::Size grid(std::max(2, int(size.width / cell) + 2), std::max(2, int(size.height / cell) + 2));
        cv::Mat g(grid, CV_32F);
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x) g.at<float>(y, x) = float(r.real(-1, 1));
        cv::Mat up;
        cv::resize(g, up, cv::Size(int(grid.width * cell), int(grid.height * cell)), 0, 0, cv::INTER_CUBIC);
        up = up(cv::Rect(0, 0, std::min(size.width, up.cols), std::min(size.height, up.rows))).clone();
        if (up.size() != size) cv::resize(up, up, size);
        sum += up * amp;
        total += amp;
    }
    return sum / total * 1.6;
}

// Uniform noise in [-1, 1] from our own generator (cv::randu would draw
// from OpenCV's shared state and break determinism).
inline cv::Mat whiteNoise(Random& r, cv::Size size) {
    cv::Mat m(size, CV_32F);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int y = 0; y < size.height; ++y) {
        float* p = m.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) p[x] = u(r.gen);
    }
    return m;
}

inline cv::Mat three(const cv::Mat& one) {
    cv::Mat out;
    cv::merge(std::vector<cv::Mat>{one, one, one}, out);
    return out;
}

// Multiplies `img` by (1 + amount * field) on every channel.
inline void modulate(cv::Mat& img, const cv::Mat& field, double amount) {
    cv::Mat f = field * amount + 1.0;
    cv::multiply(img, three(f), img);
}

// Lays `colour` over `img` where `alpha` (CV_32F, 0..1) says.
inline void blend(cv::Mat& img, const cv::Mat& alpha, cv::Vec3f colour) {
    cv::Mat a3 = three(alpha), c(img.size(), CV_32FC3, sc(colour));
    img = img.mul(cv::Scalar::all(1) - a3) + c.mul(a3);
}
inline void blend(cv::Mat& img, const cv::Mat& alpha, const cv::Mat& layer) {
    cv::Mat a3 = three(alpha);
    img = img.mul(cv::Scalar::all(1) - a3) + layer.mul(a3);
}

// A filled polygon as an anti-aliased CV_32F mask.
inline cv::Mat polygonMask(cv::Size size, const std::vector<cv::Point2f>& poly, double soften = 0) {
    cv::Mat m = cv::Mat::zeros(size, CV_8U);
    std::vector<cv::Point> p;
    for (auto q : poly) p.emplace_back(int(std::lround(q.x * 16)), int(std::lround(q.y * 16)));
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(255), cv::LINE_AA, 4);
    cv::Mat f;
    m.convertTo(f, CV_32F, 1.0 / 255);
    if (soften > 0.3) cv::GaussianBlur(f, f, cv::Size(0, 0), soften);
    return f;
}

// The part of `img` a polygon (grown by its softening) can touch.
inline cv::Rect polygonBox(cv::Size size, const std::vector<cv::Point2f>& poly, double soften) {
    cv::Rect b = cv::boundingRect(poly);
    int grow = int(std::ceil(soften * 3)) + 2;
    cv::Rect box(b.x - grow, b.y - grow, b.width + 2 * grow, b.height + 2 * grow);
    return box & cv::Rect(0, 0, size.width, size.height);
}

// Lays `colour` over a polygon of `img` at `opacity`, working only on the
// polygon's box so that small things on a large texture stay cheap.
inline void paintPolygon(cv::Mat& img, const std::vector<cv::Point2f>& poly, cv::Vec3f colour, double opacity = 1, double soften = 0) {
    cv::Rect box = polygonBox(img.size(), poly, soften);
    if (box.area() <= 0) return;
    std::vector<cv::Point2f> local;
    for (auto p : poly) local.push_back(p - cv::Point2f(float(box.x), float(box.y)));
    cv::Mat roi = img(box);
    cv::Mat m = polygonMask(box.size(), local, soften) * opacity;
    blend(roi, m, colour);
    roi.copyTo(img(box));
}

// Darkens a polygon of `img` by `amount` (a soft shadow).
inline void shadePolygon(cv::Mat& img, const std::vector<cv::Point2f>& poly, double amount, double soften) {
    cv::Rect box = polygonBox(img.size(), poly, soften);
    if (box.area() <= 0) return;
    std::vector<cv::Point2f> local;
    for (auto p : poly) local.push_back(p - cv::Point2f(float(box.x), float(box.y)));
    cv::Mat roi = img(box);
    cv::Mat m = 1 - polygonMask(box.size(), local, soften) * amount;
    cv::Mat(roi.mul(three(m))).copyTo(roi);
}

inline std::vector<cv::Point2f> offset(std::vector<cv::Point2f> poly, cv::Point2f by) {
    for (auto& p : poly) p += by;
    return poly;
}

inline std::vector<cv::Point2f> rotatedRect(cv::Point2f centre, cv::Size2f size, double degrees) {
    cv::Point2f pts[4];
    cv::RotatedRect(centre, size, float(degrees)).points(pts);
    return {pts, pts + 4};
}

inline std::vector<cv::Point2f> ellipsePoly(cv::Point2f centre, cv::Size2f axes, double degrees) {
    std::vector<cv::Point> p;
    cv::ellipse2Poly(cv::Point(int(centre.x * 8), int(centre.y * 8)), cv::Size(int(axes.width * 8), int(axes.height * 8)),
                     int(degrees), 0, 360, 8, p);
    std::vector<cv::Point2f> out;
    for (auto q : p) out.emplace_back(q.x / 8.f, q.y / 8.f);
    return out;
}

// ---------------------------------------------------------------- the page

struct PaperLook {
    Paper kind;
    double widthMm, heightMm;
};

inline PaperLook choosePaper(Random& r, int kind) {
    // Light desks get fewer plain white pages so that they are not all
    // white-on-white, dark desks more of them; every kind sees every paper.
    static const double weights[kKindCount][int(Paper::kCount)] = {
        {4, 2, 1, 1, 1, 1.5, 1.5, 1.5, 1},  // dark
        {3, 2, 1, 1, 1, 1.5, 1.5, 1, 1},    // wood
        {3, 2, 1, 1, 1, 1.5, 1.5, 1, 1},    // fabric
        {3, 2, 1.5, 1, 1, 1.5, 1.5, 1, 1},  // light
        {3, 2, 1, 1, 1, 1.5, 1.5, 1, 1},    // clutter
    };
    std::discrete_distribution<int> d(std::begin(weights[kind]), std::end(weights[kind]));
    Paper p = Paper(d(r.gen));
    switch (p) {
        case Paper::Legal: return {p, 216, 356};
        case Paper::Receipt: return {p, r.real(57, 80), r.real(150, 320)};
        case Paper::Magazine: return {p, 210, 276};
        default: return r.odds(0.6) ? PaperLook{p, 210, 297} : r.odds(0.5) ? PaperLook{p, 216, 279} : PaperLook{p, 148, 210};
    }
}

inline std::string words(Random& r, int letters) {
    static const char* alphabet = "etaoinshrdlucmfwypvbgkjqxz";
    std::string s;
    while (int(s.size()) < letters) {
        int n = r.pick(1, 9);
        for (int i = 0; i < n; ++i) s += alphabet[std::min(25, int(std::abs(r.normal(8))))];
        s += ' ';
    }
    if (r.odds(0.3)) s[0] = char(std::toupper(s[0]));
    return s.substr(0, letters);
}

// Text lines in a box (page millimetres), in `font` at `capMm` high.
inline void textBlock(Random& r, cv::Mat& tex, double res, cv::Rect2d box, double capMm, cv::Vec3f ink, int font,
                      double leading = 1.9, bool ragged = true) {
    double scale = capMm * res / 22.0;
    int thick = std::max(1, int(std::lround(scale * 1.6)));
    int baseLine;
    double charW = cv::getTextSize("n", font, scale, thick, &baseLine).width;
    int letters = std::max(3, int(box.width * res / charW));
    for (double y = box.y + capMm; y < box.y + box.height; y += capMm * leading) {
        int n = ragged && r.odds(0.25) ? r.pick(letters / 3, letters) : letters;
        cv::putText(tex, words(r, n), cv::Point(int(box.x * res), int(y * res)), font, scale, sc(ink), thick, cv::LINE_AA);
        if (r.odds(0.08)) y += capMm * leading;  // paragraph break
    }
}

// A photo-like block: smooth colour fields with an edge or two.
inline void pictureBlock(Random& r, cv::Mat& tex, cv::Rect box) {
    box &= cv::Rect(0, 0, tex.cols, tex.rows);
    if (box.area() <= 0) return;
    cv::Mat roi = tex(box);
    cv::Vec3f a = rgb(r.real(0, 1), r.real(0, 1), r.real(0, 1)), b = rgb(r.real(0, 1), r.real(0, 1), r.real(0, 1));
    cv::Mat f = fractal(r, box.size(), std::max(8.0, box.width / 3.0), 4) * 0.5 + 0.5;
    cv::Mat layer(box.size(), CV_32FC3, sc(a));
    blend(layer, cv::min(cv::max(f, 0), 1), b);
    int horizon = r.pick(box.height / 4, box.height * 3 / 4);
    layer(cv::Rect(0, horizon, box.width, box.height - horizon)) *= r.real(0.35, 0.9);
    layer.copyTo(roi);
}

struct PageArt {
    cv::Mat texture;  // CV_32FC3, display values, `res` pixels per millimetre
    double res;
    double gloss;     // 0 matte .. 1 glossy
};

inline PageArt paintPage(Random& r, const PaperLook& paper, double res) {
    const double W = paper.widthMm, H = paper.heightMm;
    cv::Size size(int(std::ceil(W * res)), int(std::ceil(H * res)));
    cv::Vec3f base;
    switch (paper.kind) {
        case Paper::OffWhite: base = rgb(r.real(0.9, 0.96), r.real(0.87, 0.93), r.real(0.78, 0.86)); break;
        case Paper::Recycled: base = rgb(r.real(0.72, 0.82), r.real(0.72, 0.8), r.real(0.68, 0.76)); break;
        case Paper::Legal: base = rgb(r.real(0.96, 1.0), r.real(0.9, 0.96), r.real(0.45, 0.62)); break;
        case Paper::Receipt: base = rgb(0.93, 0.93, r.real(0.88, 0.92)); break;
        case Paper::Coloured: {
            static const cv::Vec3f stock[] = {rgb(0.62, 0.8, 0.95), rgb(0.98, 0.7, 0.78), rgb(0.7, 0.92, 0.68),
                                              rgb(1.0, 0.8, 0.45), rgb(0.85, 0.75, 0.95), rgb(0.9, 0.3, 0.3),
                                              rgb(0.25, 0.45, 0.75)};
            base = stock[r.pick(0, 6)];
            break;
        }
        default: base = rgb(r.real(0.94, 0.99), r.real(0.94, 0.99), r.real(0.93, 0.99)); break;
    }
    PageArt art{cv::Mat(size, CV_32FC3, sc(base)), res, paper.kind == Paper::Magazine ? r.real(0.6, 1) : r.real(0, 0.2)};
    cv::Mat& t = art.texture;
    // Paper grain: fine fibre noise, and specks of dark fibre in recycled stock.
    modulate(t, fractal(r, size, res * 2, 2), paper.kind == Paper::Recycled ? 0.04 : 0.015);
    if (paper.kind == Paper::Recycled)
        for (int i = 0, n = int(W * H / 60); i < n; ++i)
            cv::circle(t, cv::Point(r.pick(0, size.width - 1), r.pick(0, size.height - 1)), std::max(1, int(res * r.real(0.1, 0.3))),
                       cv::Scalar::all(r.real(0.3, 0.6)), -1, cv::LINE_AA);

    const cv::Vec3f ink = paper.kind == Paper::Coloured && base[0] + base[1] + base[2] < 1.6 ? rgb(0.97, 0.97, 0.97)
                                                                                             : r.jitter(rgb(0.1, 0.1, 0.12), 0.03);
    const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_TRIPLEX};
    const int font = fonts[r.pick(0, 3)];
    // Margins are usually generous; now and then text runs to a few
    // millimetres from the edge.
    double margin = r.odds(0.15) ? r.real(3, 7) : r.real(12, 25);
    cv::Rect2d body(margin, margin, W - 2 * margin, H - 2 * margin);

    switch (paper.kind) {
        case Paper::Legal: {
            cv::Vec3f blue = rgb(0.45, 0.6, 0.85), red = rgb(0.9, 0.4, 0.4);
            double top = r.real(25, 35);
            for (double y = top; y < H - 3; y += 8.7)
                cv::line(t, cv::Point(0, int(y * res)), cv::Point(size.width, int(y * res)), sc(blue), std::max(1, int(res * 0.25)), cv::LINE_AA);
            for (double x : {31.0, 33.0})
                cv::line(t, cv::Point(int(x * res), 0), cv::Point(int(x * res), size.height), sc(red), std::max(1, int(res * 0.25)), cv::LINE_AA);
            // Handwriting in ballpoint on some of the lines.
            cv::Vec3f pen = r.odds(0.5) ? rgb(0.1, 0.15, 0.5) : rgb(0.1, 0.1, 0.1);
            double scale = 5.0 * res / 22.0;
            for (double y = top + 8.7; y < H - 20; y += 8.7)
                if (r.odds(0.7))
                    cv::putText(t, words(r, r.pick(10, 40)), cv::Point(int(38 * res), int((y - 1.5) * res)), cv::FONT_HERSHEY_SCRIPT_SIMPLEX,
                                scale, sc(pen), std::max(1, int(res * 0.35)), cv::LINE_AA);
            break;
        }
        case Paper::Receipt: {
            double m = r.real(3, 6);
            cv::Vec3f thermal = rgb(0.2, 0.2, 0.24);
            textBlock(r, t, res, {m + 8, 8, W - 2 * m - 16, 14}, 3.2, thermal, cv::FONT_HERSHEY_DUPLEX, 1.6, false);
            textBlock(r, t, res, {m, 28, W - 2 * m, H - 70}, 2.0, thermal, cv::FONT_HERSHEY_PLAIN, 1.7, true);
            for (double x = m; x < W - m; x += r.real(0.4, 1.2))  // barcode
                if (r.odds(0.5))
                    cv::rectangle(t, cv::Rect(int(x * res), int((H - 30) * res), std::max(1, int(res * 0.4)), int(14 * res)), sc(thermal), -1);
            break;
        }
        case Paper::Magazine: {
            int columns = r.pick(2, 3);
            double gap = 5, colW = (W - 2 * margin - gap * (columns - 1)) / columns;
            // A picture that bleeds off one edge, then columns of text with
            // pictures set in.
            double bleed = r.real(0.25, 0.5) * H;
            if (r.odds(0.6)) pictureBlock(r, t, cv::Rect(0, 0, size.width, int(bleed * res)));
            else bleed = margin;
            for (int c = 0; c < columns; ++c) {
                double x = margin + c * (colW + gap), y = bleed + 6;
                if (r.odds(0.5)) {
                    double h = r.real(30, 70);
                    pictureBlock(r, t, cv::Rect(int(x * res), int(y * res), int(colW * res), int(h * res)));
                    y += h + 4;
                }
                textBlock(r, t, res, {x, y, colW, H - margin - y}, 1.6, ink, font, 1.8);
            }
            if (r.odds(0.5)) pictureBlock(r, t, cv::Rect(0, int((H - r.real(20, 50)) * res), size.width, size.height));
            break;
        }
        case Paper::Form: {
            // A printed frame a few millimetres inside the edge and a table
            // grid: a second, smaller rectangle for a detector to prefer.
            double inset = r.real(4, 12);
            int thick = std::max(1, int(res * r.real(0.3, 1.0)));
            cv::Vec3f rule = r.odds(0.3) ? rgb(0.2, 0.3, 0.6) : rgb(0.15, 0.15, 0.15);
            cv::rectangle(t, cv::Rect(int(inset * res), int(inset * res), int((W - 2 * inset) * res), int((H - 2 * inset) * res)), sc(rule),
                          thick, cv::LINE_AA);
            double y0 = inset + r.real(25, 45), rowH = r.real(7, 11);
            textBlock(r, t, res, {inset + 5, inset + 4, W - 2 * inset - 10, y0 - inset - 8}, 4, ink, font, 1.6, false);
            int cols = r.pick(2, 5);
            for (double y = y0; y < H - inset - 2; y += rowH)
                cv::line(t, cv::Point(int(inset * res), int(y * res)), cv::Point(int((W - inset) * res), int(y * res)), sc(rule),
                         std::max(1, thick / 2), cv::LINE_AA);
            for (int c = 1; c < cols; ++c) {
                double x = inset + (W - 2 * inset) * c / cols + r.real(-8, 8);
                cv::line(t, cv::Point(int(x * res), int(y0 * res)), cv::Point(int(x * res), int((H - inset) * res)), sc(rule),
                         std::max(1, thick / 2), cv::LINE_AA);
            }
            for (double y = y0 + rowH; y < H - inset - rowH; y += rowH)
                if (r.odds(0.6))
                    textBlock(r, t, res, {inset + 2, y - rowH + 2, (W - 2 * inset) / cols - 4, rowH - 2}, 2.2, ink, font, 3, false);
            break;
        }
        case Paper::HeaderBand: {
            // A dark band across the top that meets the page's edges.
            double band = r.real(0.08, 0.22) * H;
            cv::Vec3f colour = r.odds(0.5) ? r.jitter(rgb(0.1, 0.12, 0.2), 0.05) : rgb(r.real(0, 0.6), r.real(0, 0.4), r.real(0, 0.5));
            cv::rectangle(t, cv::Rect(0, 0, size.width, int(band * res)), sc(colour), -1);
            textBlock(r, t, res, {margin, band * 0.3, W * 0.6, band * 0.5}, band * 0.25, rgb(0.95, 0.95, 0.95), font, 1.5, false);
            textBlock(r, t, res, {margin, band + 10, W - 2 * margin, H - band - margin - 10}, 2.2, ink, font);
            if (r.odds(0.5)) cv::rectangle(t, cv::Rect(0, int((H - 12) * res), size.width, int(12 * res)), sc(colour), -1);
            break;
        }
        default: {
            // A letter: a heading, paragraphs, now and then a logo, a table or
            // a signature.
            textBlock(r, t, res, {body.x, body.y, body.width * r.real(0.4, 0.8), 12}, r.real(4, 7), ink, font, 1.5, false);
            double y = body.y + 20;
            if (r.odds(0.3)) {
                cv::circle(t, cv::Point(int((W - margin - 10) * res), int((margin + 8) * res)), int(8 * res),
                           sc(rgb(r.real(0, 1), r.real(0, 0.6), r.real(0, 1))), -1, cv::LINE_AA);
            }
            textBlock(r, t, res, {body.x, y, body.width, body.height - 20 - (r.odds(0.3) ? 40 : 0)}, r.real(1.8, 2.8), ink, font);
            if (r.odds(0.3))
                cv::putText(t, words(r, 8), cv::Point(int((body.x + 10) * res), int((H - margin - 10) * res)), cv::FONT_HERSHEY_SCRIPT_COMPLEX,
                            8 * res / 22.0, sc(rgb(0.1, 0.15, 0.55)), std::max(1, int(res * 0.5)), cv::LINE_AA);
            break;
        }
    }
    return art;
}

// ------------------------------------------------------- the camera and pose

struct Camera {
    cv::Matx33d K;
    cv::Size canvas;  // undistorted canvas: the frame plus a margin the lens pulls in
    int pad;
    double k1;        // barrel distortion, radius normalised to the half diagonal
};

// A rigid strip of the page between two bend lines: its transform from flat
// page millimetres into 3-D page space, and its extent along the bend axis.
struct Strip {
    cv::Matx44d M;
    double from, to;
};

struct Pose {
    cv::Matx33d R;
    cv::Vec3d t;
};

inline cv::Matx44d rotationAboutLine(bool alongV, double at, double angle) {
    // Rotation about the line v = at (alongV) or u = at, lifting the far side
    // toward the camera (page z points away from it).
    double c = std::cos(angle), s = std::sin(angle);
    if (alongV) return {1, 0, 0, 0, 0, c, s, at - at * c, 0, -s, c, at * s, 0, 0, 0, 1};
    return {c, 0, s, at - at * c, 0, 1, 0, 0, -s, 0, c, at * s, 0, 0, 0, 1};
}

// The homography from flat page millimetres (u, v) to undistorted canvas
// pixels for one strip.
inline cv::Matx33d stripHomography(const Camera& cam, const Pose& pose, const cv::Matx44d& M, cv::Point2d pageCentre) {
    // Page millimetres are centred on the page's middle in 3-D.
    cv::Matx44d centre(1, 0, 0, -pageCentre.x, 0, 1, 0, -pageCentre.y, 0, 0, 1, 0, 0, 0, 0, 1);
    cv::Matx44d A = centre * M;
    cv::Vec3d a1(A(0, 0), A(1, 0), A(2, 0)), a2(A(0, 1), A(1, 1), A(2, 1)), a3(A(0, 3), A(1, 3), A(2, 3));
    cv::Vec3d c1 = pose.R * a1, c2 = pose.R * a2, c3 = pose.R * a3 + pose.t;
    cv::Matx33d P(c1[0], c2[0], c3[0], c1[1], c2[1], c3[1], c1[2], c2[2], c3[2]);
    return cam.K * P;
}

inline cv::Point2d apply(const cv::Matx33d& H, cv::Point2d p) {
    cv::Vec3d q = H * cv::Vec3d(p.x, p.y, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

// Canvas point to distorted frame point: solves q = c + (d - c)(1 + k r_d^2).
inline cv::Point2f distort(const Camera& cam, cv::Point2d canvasPoint, cv::Size frame) {
    cv::Point2d c(frame.width / 2.0, frame.height / 2.0), q = canvasPoint - cv::Point2d(cam.pad, cam.pad) - c;
    double norm = std::hypot(c.x, c.y);
    cv::Point2d d = q;
    for (int i = 0; i < 30; ++i) {
        double rr = (d.x * d.x + d.y * d.y) / (norm * norm);
        d = q / (1 + cam.k1 * rr);
    }
    return cv::Point2f(float(d.x + c.x), float(d.y + c.y));
}

inline double quadArea(const std::array<cv::Point2d, 4>& q) {
    double a = 0;
    for (int i = 0; i < 4; ++i) a += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    return std::abs(a) / 2;
}

inline std::array<cv::Point2d, 4> flatCorners(const Camera& cam, const Pose& pose, double W, double H) {
    cv::Matx33d Hm = stripHomography(cam, pose, cv::Matx44d::eye(), {W / 2, H / 2});
    return {apply(Hm, {0, 0}), apply(Hm, {W, 0}), apply(Hm, {W, H}), apply(Hm, {0, H})};
}

// Chooses a pose: tilt about a random axis in the page plane, any roll, a
// distance giving the wanted coverage, and a shift that keeps the page in
// the frame or, now and then, cuts a corner off.
inline Pose choosePose(Random& r, const Camera& cam, cv::Size frame, double W, double H, double coverage, bool cutCorner) {
    double roll = r.odds(0.55) ? r.pick(0, 3) * 90 + r.normal(7) : r.real(0, 360);
    if (frame.width > frame.height && H > W && r.odds(0.5)) roll = r.pick(0, 1) * 180 + 90 + r.normal(7);  // page turned to fit a landscape frame
    double tilt = std::min(35.0, std::abs(r.normal(16))) * CV_PI / 180, axis = r.real(0, CV_PI);
    cv::Matx33d Rt, Rz;
    cv::Rodrigues(cv::Vec3d(std::cos(axis) * tilt, std::sin(axis) * tilt, 0), Rt);
    double a = roll * CV_PI / 180;
    Rz = cv::Matx33d(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    Pose pose{Rz * Rt, {0, 0, 500}};
    const double frameArea = double(frame.area());
    for (int pass = 0; pass < 3; ++pass) {
        // Distance by bisection on the projected area (it falls with distance).
        double lo = std::log(60.0), hi = std::log(20000.0);
        for (int i = 0; i < 40; ++i) {
            double mid = (lo + hi) / 2;
            Pose p = pose;
            p.t[2] = std::exp(mid);
            auto q = flatCorners(cam, p, W, H);
            bool behind = false;
            for (auto& c : {cv::Vec3d(-W / 2, -H / 2, 0), cv::Vec3d(W / 2, -H / 2, 0), cv::Vec3d(W / 2, H / 2, 0), cv::Vec3d(-W / 2, H / 2, 0)})
                behind |= (p.R * c + p.t)[2] < 0.2 * p.t[2];
            // Unless a corner is to be cut, the page also has to fit.
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (auto& c : q) minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
            bool tooWide = !cutCorner && (maxX - minX > 0.97 * frame.width || maxY - minY > 0.97 * frame.height);
            if (behind || tooWide || quadArea(q) > coverage * frameArea) lo = mid;
            else hi = mid;
        }
        pose.t[2] = std::exp(hi);
        // Shift so the page's box sits inside the frame at a random place.
        auto q = flatCorners(cam, pose, W, H);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (auto& c : q) minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        double margin = 0.012 * std::min(frame.width, frame.height);
        auto place = [&](double lo0, double hi0, double frameLo, double frameHi) {
            double roomLo = frameLo + margin - lo0, roomHi = frameHi - margin - hi0;
            if (roomLo > roomHi) return (roomLo + roomHi) / 2;
            return (r.real(roomLo, roomHi) + r.real(roomLo, roomHi)) / 2;
        };
        double dx = place(minX, maxX, cam.pad, cam.pad + frame.width), dy = place(minY, maxY, cam.pad, cam.pad + frame.height);
        if (cutCorner && pass == 2) {
            // Push the page toward a frame corner so one of its corners leaves.
            double push = r.real(0.03, 0.1) * frame.width;
            dx += (r.odds(0.5) ? 1 : -1) * push, dy += (r.odds(0.5) ? 1 : -1) * push * 0.7;
        }
        double depth = pose.t[2];
        pose.t[0] += dx * depth / cam.K(0, 0);
        pose.t[1] += dy * depth / cam.K(1, 1);
    }
    return pose;
}

// ----------------------------------------------------------------- the desk

enum class Desk { Laminate, Glass, Granite, Leather, Wood, Clipboard, Cloth, Laptop, kCount };

struct DeskLook {
    Desk surface;
    std::string name;
    cv::Vec3f tone;
    bool lightSurface;
};

// Wood planks in plane millimetres, the grain along x (the camera's roll
// turns it): growth rings bent by noise that is long along the grain and
// short across it, dark latewood lines, fine streaks, per-plank tone, seams
// between planks and staggered butt joints, an occasional knot.
inline void paintWood(Random& r, cv::Mat& tex, double res, cv::Vec3f tone) {
    bool vertical = r.odds(0.5);
    cv::Size size = vertical ? cv::Size(tex.rows, tex.cols) : tex.size();
    cv::Mat wood(size, CV_32FC3);
    const double plank = r.real(70, 200) * res, period = r.real(2, 7) * res, stretch = 25;
    auto longNoise = [&](double acrossCell, int octaves) {
        cv::Size small(std::max(2, int(size.width / stretch)), size.height);
        cv::Mat n = fractal(r, small, acrossCell, octaves), big;
        cv::resize(n, big, size, 0, 0, cv::INTER_LINEAR);
        return big;
    };
    cv::Mat warp = longNoise(25 * res, 3), streak = longNoise(0.6 * res, 2);
    std::vector<float> plankTone(size_t(size.height / plank) + 2), joint(plankTone.size());
    for (size_t i = 0; i < plankTone.size(); ++i) plankTone[i] = float(r.real(0.82, 1.12)), joint[i] = float(r.real(0, 1));
    const double plankLength = r.real(600, 1400) * res, warpAmount = r.real(3, 12) * res;
    const cv::Vec3f late = tone * 0.62f;
    for (int y = 0; y < size.height; ++y) {
        const float* w = warp.ptr<float>(y);
        const float* f = streak.ptr<float>(y);
        cv::Vec3f* out = wood.ptr<cv::Vec3f>(y);
        int idx = std::min(int(y / plank), int(plankTone.size()) - 1);
        bool seam = std::fmod(y, plank) < 0.5 * res;
        for (int x = 0; x < size.width; ++x) {
            double ring = 0.5 + 0.5 * std::sin((y + w[x] * warpAmount + idx * 53.0) / period * 2 * CV_PI);
            double lw = std::pow(ring, 6);
            bool butt = std::fmod(x + joint[idx] * plankLength, plankLength) < 0.5 * res;
            float v = plankTone[idx] * float(1 + 0.07 * f[x]) * (seam || butt ? 0.5f : 1.f);
            out[x] = (tone * float(1 - lw) + late * float(lw)) * v;
        }
    }
    if (r.odds(0.4)) {
        cv::Point c(r.pick(0, size.width), r.pick(0, size.height));
        cv::ellipse(wood, c, cv::Size(int(r.real(8, 16) * res), int(r.real(3, 6) * res)), 0, 0, 360, sc(late * 0.8f), -1, cv::LINE_AA);
    }
    if (vertical) cv::transpose(wood, wood);
    tex = wood;
}

inline void paintGranite(Random& r, cv::Mat& tex, double res, cv::Vec3f tone, bool dark) {
    modulate(tex, fractal(r, tex.size(), 60 * res, 4), 0.12);
    int n = int(tex.total() / std::max(1.0, res * res) * r.real(0.01, 0.04));
    for (int i = 0; i < n; ++i) {
        double v = r.odds(0.5) ? r.real(0.05, 0.35) : r.real(0.75, 1.0);
        cv::Vec3f c = dark ? tone * float(r.real(0.4, 2.6)) : cv::Vec3f::all(float(v)) * 0.6f + tone * 0.4f;
        if (r.odds(0.1)) c = rgb(r.real(0.5, 0.8), r.real(0.3, 0.5), r.real(0.2, 0.4));
        cv::circle(tex, cv::Point(r.pick(0, tex.cols - 1), r.pick(0, tex.rows - 1)), std::max(1, int(r.real(0.3, 1.6) * res)), sc(c), -1,
                   cv::LINE_AA);
    }
}

inline void paintCloth(Random& r, cv::Mat& tex, double res, std::string& name) {
    cv::Size size = tex.size();
    // A dyed colour (its saturation drawn, not always loud) and a pale one.
    cv::Vec3f dye = rgb(r.real(0.1, 0.95), r.real(0.1, 0.9), r.real(0.1, 0.95));
    float grey = (dye[0] + dye[1] + dye[2]) / 3, sat = float(r.real(0.3, 1));
    cv::Vec3f a = cv::Vec3f::all(grey) * (1 - sat) + dye * sat, b = rgb(r.real(0.7, 1), r.real(0.7, 1), r.real(0.7, 1));
    int pattern = r.pick(0, 4);
    static const char* names[] = {"gingham", "stripes", "dots", "weave", "plaid"};
    name = names[pattern];
    double period = r.real(8, 30) * res, angle = r.real(0, CV_PI);
    double ca = std::cos(angle), sa = std::sin(angle);
    for (int y = 0; y < size.height; ++y) {
        cv::Vec3f* out = tex.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            double p = (x * ca + y * sa) / period, q = (-x * sa + y * ca) / period;
            double m = 0;
            switch (pattern) {
                case 0: m = 0.5 * ((std::fmod(p + 100, 1.0) < 0.5) + (std::fmod(q + 100, 1.0) < 0.5)); break;
                case 1: m = std::fmod(p + 100, 1.0) < 0.35; break;
                case 2: {
                    double fp = std::fmod(p + 100, 1.0) - 0.5, fq = std::fmod(q + 100, 1.0) - 0.5;
                    m = fp * fp + fq * fq < 0.05;
                    break;
                }
                case 3: m = 0.5 + 0.25 * std::sin(p * 12 * CV_PI) + 0.25 * std::sin(q * 12 * CV_PI); break;
                default: m = 0.4 * (std::fmod(p + 100, 1.0) < 0.2) + 0.3 * (std::fmod(p * 3 + 100, 1.0) < 0.15) + 0.3 * (std::fmod(q + 100, 1.0) < 0.25);
            }
            out[x] = a * float(1 - m) + b * float(m);
        }
    }
    // Threads and wrinkles.
    modulate(tex, whiteNoise(r, size), 0.06);
    modulate(tex, fractal(r, size, 80 * res, 2), 0.15);
}

// A laptop in plane millimetres: the deck with rows of dark keys.
inline void paintLaptop(Random& r, cv::Mat& tex, double res, cv::Point2d origin, cv::Point2d at, double angle) {
    auto toTex = [&](cv::Point2d p) { return cv::Point2f(float((p.x - origin.x) * res), float((p.y - origin.y) * res)); };
    cv::Vec3f body = r.odds(0.5) ? rgb(0.72, 0.73, 0.75) : rgb(0.18, 0.18, 0.2), key = r.odds(0.7) ? rgb(0.08, 0.08, 0.09) : rgb(0.85, 0.85, 0.85);
    double ca = std::cos(angle), sa = std::sin(angle);
    auto place = [&](double x, double y) { return toTex(at + cv::Point2d(x * ca - y * sa, x * sa + y * ca)); };
    std::vector<cv::Point2f> deck{place(-160, -110), place(160, -110), place(160, 110), place(-160, 110)};
    paintPolygon(tex, deck, body);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 14; ++col) {
            double x = -140 + col * 20, y = -95 + row * 19;
            std::vector<cv::Point2f> k{place(x, y), place(x + 16, y), place(x + 16, y + 15), place(x, y + 15)};
            paintPolygon(tex, k, key);
        }
    std::vector<cv::Point2f> pad{place(-50, 25), place(50, 25), place(50, 95), place(-50, 95)};
    paintPolygon(tex, pad, body * 0.85f, 0.6);
}

// Pages under the page: a stack fanned a little, or one sheet to the side.
inline void paintSheets(Random& r, cv::Mat& tex, double res, cv::Point2d origin, double W, double H, int count) {
    for (int i = 0; i < count; ++i) {
        cv::Point2d c(r.normal(W * 0.08), r.normal(H * 0.06));
        if (count == 1 && r.odds(0.5)) c.x += (r.odds(0.5) ? 1 : -1) * W * r.real(0.5, 0.9);
        std::vector<cv::Point2f> poly;
        for (auto p : rotatedRect(cv::Point2f(float(c.x), float(c.y)), cv::Size2f(float(W), float(H)), r.normal(5)))
            poly.emplace_back(float((p.x - origin.x) * res), float((p.y - origin.y) * res));
        shadePolygon(tex, offset(poly, cv::Point2f(float(1.5 * res), float(1.5 * res))), 0.25, 2 * res);
        paintPolygon(tex, poly, rgb(r.real(0.88, 0.98), r.real(0.88, 0.98), r.real(0.86, 0.97)));
    }
}

// Office things lying about: pens, a phone, a mug, notes, a cable, a book.
inline void paintClutter(Random& r, cv::Mat& tex, double res, cv::Point2d origin, double W, double H, int count) {
    auto toTex = [&](cv::Point2d p) { return cv::Point2f(float((p.x - origin.x) * res), float((p.y - origin.y) * res)); };
    for (int i = 0; i < count; ++i) {
        // Somewhere around the page, mostly outside it.
        double ang = r.real(0, 2 * CV_PI), dist = r.real(0.45, 1.1);
        cv::Point2d at(std::cos(ang) * W * dist * 1.2, std::sin(ang) * H * dist);
        double rot = r.real(0, 180);
        int what = r.pick(0, 6);
        std::vector<cv::Point2f> poly;
        cv::Vec3f colour;
        auto rect = [&](double w, double h) {
            poly.clear();
            for (auto p : rotatedRect(cv::Point2f(float(at.x), float(at.y)), cv::Size2f(float(w), float(h)), rot)) poly.push_back(toTex(p));
        };
        switch (what) {
            case 0: rect(140, 9); colour = rgb(r.real(0, 1), r.real(0, 1), r.real(0, 1)); break;           // pen
            case 1: rect(72, 150); colour = rgb(0.05, 0.05, 0.06); break;                                 // phone
            case 2: rect(76, 76); colour = r.odds(0.5) ? rgb(1, 0.93, 0.4) : rgb(1, 0.6, 0.7); break;      // sticky note
            case 3: rect(r.real(150, 240), r.real(200, 300)); colour = rgb(r.real(0.1, 0.8), r.real(0.1, 0.6), r.real(0.1, 0.6)); break;  // book
            case 4: rect(85, 54); colour = rgb(0.9, 0.9, 0.92); break;                                    // business card
            case 5: {  // mug seen from above
                poly = ellipsePoly(toTex(at), cv::Size2f(float(45 * res), float(45 * res)), 0);
                colour = rgb(r.real(0.2, 1), r.real(0.2, 1), r.real(0.2, 1));
                break;
            }
            default: {  // cable: a thick wandering line
                std::vector<cv::Point> pts;
                cv::Point2d p = at, dir(std::cos(rot), std::sin(rot));
                for (int k = 0; k < 30; ++k) {
                    pts.emplace_back(toTex(p));
                    double turn = r.normal(0.25);
                    dir = {dir.x * std::cos(turn) - dir.y * std::sin(turn), dir.x * std::sin(turn) + dir.y * std::cos(turn)};
                    p += dir * 25.0;
                }
                cv::polylines(tex, pts, false, sc(r.odds(0.5) ? rgb(0.05, 0.05, 0.05) : rgb(0.9, 0.9, 0.9)), std::max(1, int(4 * res)), cv::LINE_AA);
                continue;
            }
        }
        shadePolygon(tex, offset(poly, cv::Point2f(float(3 * res), float(3 * res))), 0.35, 3 * res);
        paintPolygon(tex, poly, colour);
        if (what == 5) paintPolygon(tex, ellipsePoly(toTex(at), cv::Size2f(float(37 * res), float(37 * res)), 0), rgb(0.25, 0.15, 0.08));
        if (what == 3)  // page edges of the book along one side
            for (int k = 0; k < 6; ++k) cv::line(tex, poly[1] + (poly[2] - poly[1]) * (k / 60.f), poly[0] + (poly[3] - poly[0]) * (k / 60.f),
                                                 sc(rgb(0.95, 0.93, 0.88)), 1, cv::LINE_AA);
    }
}

// ------------------------------------------------------------ the whole photo

inline std::vector<cv::Point2f> toCanvas(const cv::Matx33d& H, const std::vector<cv::Point2d>& mm) {
    std::vector<cv::Point2f> out;
    for (auto p : mm) {
        auto q = apply(H, p);
        out.emplace_back(float(q.x), float(q.y));
    }
    return out;
}

// Orders corners clockwise on screen as top left, top right, bottom right,
// bottom left: the rotation that sits closest to the frame's own corners.
inline Corners orderCorners(std::array<cv::Point2f, 4> c, cv::Size frame) {
    double cx = 0, cy = 0;
    for (auto p : c) cx += p.x / 4, cy += p.y / 4;
    // Image y points down, so clockwise on screen is increasing atan2 angle.
    std::sort(c.begin(), c.end(), [&](cv::Point2f a, cv::Point2f b) { return std::atan2(a.y - cy, a.x - cx) < std::atan2(b.y - cy, b.x - cx); });
    const cv::Point2f frameCorners[4] = {{0, 0}, {float(frame.width), 0}, {float(frame.width), float(frame.height)}, {0, float(frame.height)}};
    int best = 0;
    double bestCost = 1e300;
    for (int s = 0; s < 4; ++s) {
        double cost = 0;
        for (int i = 0; i < 4; ++i) {
            cv::Point2f d = c[(i + s) % 4] - frameCorners[i];
            cost += d.dot(d);
        }
        if (cost < bestCost) bestCost = cost, best = s;
    }
    Corners out;
    for (int i = 0; i < 4; ++i) out[i] = c[(i + best) % 4];
    return out;
}

// Two hands holding a page by its sides (or its bottom edge), in page
// millimetres: each a thumb lying over the page at a slant, its nail, and the
// palm with the wrist behind the page running out of the frame.
struct Hand {
    std::vector<cv::Point2d> thumb, nail, palm;
};

inline std::vector<Hand> holdingHands(Random& r, double W, double H) {
    std::vector<Hand> hands;
    bool sides = r.odds(0.7);
    for (int side = 0; side < 2; ++side) {
        cv::Point2d edge = sides ? cv::Point2d(side ? W : 0, r.real(0.3, 0.8) * H) : cv::Point2d(r.real(0.15, 0.4) * W + side * 0.45 * W, H);
        cv::Point2d inward = sides ? cv::Point2d(side ? -1 : 1, 0) : cv::Point2d(0, -1);
        double slant = r.real(15, 45) * CV_PI / 180 * (r.odds(0.5) ? 1 : -1);
        cv::Point2d dir(inward.x * std::cos(slant) - inward.y * std::sin(slant), inward.x * std::sin(slant) + inward.y * std::cos(slant));
        cv::Point2d across(-dir.y, dir.x), sideways(-inward.y, inward.x);
        double reach = r.real(18, 38), tipW = r.real(18, 23), baseW = tipW * 1.3;
        Hand h;
        // From the base outside the edge along one side, round the tip, back
        // along the other side.
        h.thumb.push_back(edge - dir * 35.0 + across * (baseW / 2));
        for (int k = 0; k <= 16; ++k) {
            double t = CV_PI * k / 16;
            h.thumb.push_back(edge + dir * (reach - tipW / 2 + tipW / 2 * std::sin(t)) + across * (tipW / 2 * std::cos(t)));
        }
        h.thumb.push_back(edge - dir * 35.0 - across * (baseW / 2));
        cv::Point2d nailAt = edge + dir * (reach - tipW * 0.45);
        for (int k = 0; k < 12; ++k) {
            double t = 2 * CV_PI * k / 12;
            h.nail.push_back(nailAt + dir * (tipW * 0.3 * std::cos(t)) + across * (tipW * 0.3 * std::sin(t)));
        }
        double wide = r.real(80, 100);
        for (int k = 0; k <= 12; ++k) {
            double t = CV_PI * k / 12;
            h.palm.push_back(edge + inward * (20 * std::sin(t) - 5) + sideways * (wide / 2 * std::cos(t) + r.real(-3, 3)));
        }
        h.palm.push_back(edge - inward * 450.0 - sideways * (wide * 0.35));
        h.palm.push_back(edge - inward * 450.0 + sideways * (wide * 0.4));
        hands.push_back(h);
    }
    return hands;
}

// Skin over `mask`, darker toward its outline as a rounded thing is.
inline void paintSkin(cv::Mat& img, const cv::Mat& mask, cv::Vec3f skin) {
    cv::Mat shade;
    cv::GaussianBlur(mask, shade, cv::Size(0, 0), 7);
    cv::Mat layer = three(0.65 + 0.35 * shade).mul(cv::Mat(img.size(), CV_32FC3, sc(skin)));
    blend(img, mask, layer);
}

}  // namespace build

// One photo of a document on a desk of the given kind (0 dark, 1 wood,
// 2 fabric, 3 light, 4 clutter). The same kind, seed and size always give the
// same photo.
inline Photo makePhoto(int kind, unsigned seed, cv::Size frame = {1600, 1200}) {
    using namespace build;
    kind = std::clamp(kind, 0, kKindCount - 1);
    Random r(seed, kind);
    std::vector<std::string> recipe;

    // The camera: a phone's wide lens (62-72 degrees across the long side),
    // mild barrel distortion.
    Camera cam;
    double fov = r.real(62, 72) * CV_PI / 180, f = std::max(frame.width, frame.height) / 2.0 / std::tan(fov / 2);
    cam.k1 = r.real(0, 0.05);
    cam.pad = int(std::ceil(cam.k1 * 1.1 * std::hypot(frame.width, frame.height) / 2)) + 4;
    cam.canvas = cv::Size(frame.width + 2 * cam.pad, frame.height + 2 * cam.pad);
    cam.K = cv::Matx33d(f, 0, cam.pad + frame.width / 2.0, 0, f, cam.pad + frame.height / 2.0, 0, 0, 1);

    // The paper and how the camera sees it.
    PaperLook paper = choosePaper(r, kind);
    const double W = paper.widthMm, H = paper.heightMm;
    recipe.push_back(paperName(paper.kind));
    double coverage = paper.kind == Paper::Receipt ? r.real(0.15, 0.4) : r.real(0.25, 0.95);
    bool cut = coverage > 0.5 && r.odds(0.22);
    Pose pose = choosePose(r, cam, frame, W, H, coverage, cut);

    // Folded or curled: rigid strips along one axis.
    std::vector<Strip> strips{{cv::Matx44d::eye(), -1e9, 1e9}};
    bool alongV = r.odds(0.6);
    const double span = alongV ? H : W;
    double shape = r.real(0, 1);
    if (shape < 0.2) {
        // One or two folds (a letter folded in thirds or halves) with
        // alternating small angles.
        int folds = r.odds(0.5) ? 1 : 2;
        recipe.push_back(folds == 1 ? "fold" : "folds");
        strips.clear();
        double prev = -1e9;
        cv::Matx44d M = cv::Matx44d::eye();
        for (int i = 1; i <= folds; ++i) {
            double at = span * i / (folds + 1);
            strips.push_back({M, prev, at});
            double angle = (i % 2 ? 1 : -1) * r.real(3, 12) * CV_PI / 180;
            M = M * rotationAboutLine(alongV, at, angle);
            prev = at;
        }
        strips.push_back({M, prev, 1e9});
    } else if (shape < 0.4) {
        // A curl lifting the last 15-35 % of the page, in strips.
        recipe.push_back("curl");
        strips.clear();
        double start = span * r.real(0.65, 0.85), total = r.real(8, 30) * CV_PI / 180;
        int n = 8;
        bool fromFar = r.odds(0.5);
        cv::Matx44d M = cv::Matx44d::eye();
        if (fromFar) {
            double prev = -1e9;
            for (int i = 0; i <= n; ++i) {
                double at = start + (span - start) * i / n;
                strips.push_back({M, prev, at});
                M = M * rotationAboutLine(alongV, at, total / n * (i + 1) / (n / 2.0 + 0.5));
                prev = at;
            }
            strips.push_back({M, prev, 1e9});
        } else {
            // Curl at the near edge: bend toward smaller coordinates.
            double edge = span - start, prev = 1e9;
            for (int i = 0; i <= n; ++i) {
                double at = edge - edge * i / n;
                strips.push_back({M, at, prev});
                M = M * rotationAboutLine(alongV, at, -total / n * (i + 1) / (n / 2.0 + 0.5));
                prev = at;
            }
            strips.push_back({M, -1e9, prev});
        }
    }

    // The desk.
    Desk surface;
    cv::Vec3f tone;
    std::string deskName;
    switch (kind) {
        case 0: {
            surface = std::array<Desk, 4>{Desk::Laminate, Desk::Glass, Desk::Granite, Desk::Leather}[r.pick(0, 3)];
            tone = rgb(r.real(0.03, 0.16), r.real(0.03, 0.15), r.real(0.03, 0.16));
            if (r.odds(0.15)) surface = Desk::Laptop, tone = rgb(0.1, 0.1, 0.11);
            break;
        }
        case 1: {
            static const cv::Vec3f woods[] = {rgb(0.62, 0.45, 0.28), rgb(0.8, 0.66, 0.46), rgb(0.36, 0.22, 0.14),
                                              rgb(0.6, 0.3, 0.2), rgb(0.6, 0.58, 0.55), rgb(0.88, 0.78, 0.62)};
            surface = r.odds(0.18) ? Desk::Clipboard : Desk::Wood;
            tone = woods[r.pick(0, 5)];
            break;
        }
        case 2: surface = Desk::Cloth, tone = {}; break;
        case 3: {
            surface = std::array<Desk, 4>{Desk::Laminate, Desk::Granite, Desk::Glass, Desk::Laminate}[r.pick(0, 3)];
            double grey = r.real(0.75, 0.96);
            tone = rgb(grey * r.real(0.97, 1.03), grey * r.real(0.97, 1.02), grey * r.real(0.94, 1.03));
            break;
        }
        default: {
            surface = std::array<Desk, 5>{Desk::Laminate, Desk::Wood, Desk::Granite, Desk::Laptop, Desk::Laminate}[r.pick(0, 4)];
            tone = rgb(r.real(0.2, 0.8), r.real(0.2, 0.75), r.real(0.2, 0.7));
            if (surface == Desk::Wood) tone = rgb(0.6, 0.42, 0.27);
            break;
        }
    }

    // The desk texture covers the plane the frame sees, in millimetres
    // around the page's centre, at about one texel per image pixel near it.
    cv::Matx33d Hflat = stripHomography(cam, pose, cv::Matx44d::eye(), {0, 0});
    cv::Matx33d Hinv = Hflat.inv();
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (auto p : {cv::Point2d(0, 0), cv::Point2d(cam.canvas.width, 0), cv::Point2d(cam.canvas.width, cam.canvas.height),
                   cv::Point2d(0, cam.canvas.height)}) {
        cv::Vec3d q = Hinv * cv::Vec3d(p.x, p.y, 1);
        cv::Point2d m = q[2] > 1e-9 ? cv::Point2d(q[0] / q[2], q[1] / q[2]) : cv::Point2d(0, 0);
        m.x = std::clamp(m.x, -3000.0, 3000.0), m.y = std::clamp(m.y, -3000.0, 3000.0);
        x0 = std::min(x0, m.x), y0 = std::min(y0, m.y), x1 = std::max(x1, m.x), y1 = std::max(y1, m.y);
    }
    x0 -= 20, y0 -= 20, x1 += 20, y1 += 20;
    auto flat = flatCorners(cam, pose, W, H);
    double pxPerMm = std::max(cv::norm(flat[1] - flat[0]) / W, cv::norm(flat[3] - flat[0]) / H);
    double deskRes = std::min(pxPerMm, 2600.0 / std::max(x1 - x0, y1 - y0));
    cv::Mat deskTex(cv::Size(int((x1 - x0) * deskRes) + 1, int((y1 - y0) * deskRes) + 1), CV_32FC3, sc(tone));
    const cv::Point2d origin(x0, y0);
    auto deskPoly = [&](const std::vector<cv::Point2f>& mm) {
        std::vector<cv::Point2f> out;
        for (auto p : mm) out.emplace_back(float((p.x - origin.x) * deskRes), float((p.y - origin.y) * deskRes));
        return out;
    };
    switch (surface) {
        case Desk::Laminate:
            deskName = "laminate";
            modulate(deskTex, fractal(r, deskTex.size(), 150 * deskRes, 2), 0.05);
            break;
        case Desk::Glass: deskName = "glass"; break;
        case Desk::Granite: deskName = "granite"; paintGranite(r, deskTex, deskRes, tone, kind == 0); break;
        case Desk::Leather: {
            deskName = "leather";
            cv::Mat grain = whiteNoise(r, deskTex.size());
            cv::GaussianBlur(grain, grain, cv::Size(0, 0), 0.8);
            modulate(deskTex, grain, 0.25);
            break;
        }
        case Desk::Wood: deskName = "wood"; paintWood(r, deskTex, deskRes, tone); break;
        case Desk::Clipboard: {
            deskName = "clipboard";
            paintWood(r, deskTex, deskRes, tone);
            cv::Vec3f board = r.odds(0.6) ? rgb(0.55, 0.38, 0.22) : rgb(r.real(0.1, 0.6), r.real(0.1, 0.5), r.real(0.2, 0.7));
            double mx = r.real(8, 25), my = r.real(10, 30);
            auto poly = deskPoly(rotatedRect({0, float(-my * 0.8)}, cv::Size2f(float(W + 2 * mx), float(H + 2 * my + 25)), r.normal(2)));
            shadePolygon(deskTex, offset(poly, cv::Point2f(float(3 * deskRes), float(4 * deskRes))), 0.4, 4 * deskRes);
            paintPolygon(deskTex, poly, board);
            modulate(deskTex, fractal(r, deskTex.size(), 2 * deskRes, 2), 0.03);
            break;
        }
        case Desk::Cloth: paintCloth(r, deskTex, deskRes, deskName); break;
        case Desk::Laptop: {
            deskName = "laptop";
            modulate(deskTex, fractal(r, deskTex.size(), 150 * deskRes, 2), 0.05);
            break;
        }
        default: break;
    }
    // The page sits partly over a laptop or keyboard now and then, and
    // always on the dark-laptop desk.
    if (surface == Desk::Laptop || (kind == 4 && r.odds(0.4))) {
        double side = r.odds(0.5) ? 1 : -1;
        paintLaptop(r, deskTex, deskRes, origin, {side * (W / 2 + r.real(40, 160)), r.real(-60, 60)}, r.normal(0.15));
        recipe.push_back("keyboard");
    }
    if (kind == 4) paintClutter(r, deskTex, deskRes, origin, W, H, r.pick(3, 8));
    int sheets = r.odds(kind == 3 ? 0.4 : 0.15) ? r.pick(1, 3) : 0;
    if (sheets && surface != Desk::Clipboard) {
        paintSheets(r, deskTex, deskRes, origin, W, H, sheets);
        recipe.push_back(sheets == 1 ? "sheet" : "stack");
    }
    bool book = surface != Desk::Clipboard && !sheets && r.odds(0.1);
    if (book) {
        // An open book under the page: two leaves and a spine shadow.
        recipe.push_back("book");
        double bw = W * r.real(1.9, 2.3), bh = H * r.real(1.05, 1.2);
        cv::Point2d at(r.odds(0.5) ? W * 0.5 : -W * 0.5, r.normal(10));
        auto poly = deskPoly(rotatedRect(cv::Point2f(float(at.x), float(at.y)), cv::Size2f(float(bw), float(bh)), r.normal(3)));
        paintPolygon(deskTex, poly, rgb(0.92, 0.89, 0.82));
        cv::Point2f a = (poly[0] + poly[1]) * 0.5f, b = (poly[2] + poly[3]) * 0.5f;
        cv::line(deskTex, a, b, cv::Scalar::all(0.45), std::max(1, int(3 * deskRes)), cv::LINE_AA);
        cv::Rect2d leaf(at.x - bw / 2 + 15, at.y - bh / 2 + 20, bw / 2 - 30, bh - 40);
        cv::Mat lines = cv::Mat(deskTex.size(), CV_32FC3, cv::Scalar::all(1));
        textBlock(r, lines, deskRes, {leaf.x - origin.x, leaf.y - origin.y, leaf.width, leaf.height}, 2.2, rgb(0.15, 0.15, 0.15),
                  cv::FONT_HERSHEY_COMPLEX);
        cv::Mat inPoly = three(polygonMask(deskTex.size(), poly));
        deskTex = deskTex.mul(cv::Scalar::all(1) - inPoly + lines.mul(inPoly));
    }
    recipe.push_back(deskName);

    bool held = r.odds(kind == 4 ? 0.3 : 0.1);
    cv::Mat canvas;
    cv::Matx33d texToMm(1 / deskRes, 0, origin.x, 0, 1 / deskRes, origin.y, 0, 0, 1);
    cv::warpPerspective(deskTex, canvas, Hflat * texToMm, cam.canvas, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    deskTex.release();
    if (held) cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), r.real(1.5, 4));  // the desk is out of focus behind a held page

    if (surface == Desk::Glass) {
        // Reflections of windows and lamps: broad soft bright bands.
        for (int i = 0, n = r.pick(1, 3); i < n; ++i) {
            cv::Point2f c(float(r.real(0, cam.canvas.width)), float(r.real(0, cam.canvas.height)));
            auto band = rotatedRect(c, cv::Size2f(float(r.real(0.1, 0.4) * frame.width), float(frame.height * 2)), r.real(0, 180));
            cv::Mat m = polygonMask(cam.canvas, band, r.real(10, 60));
            canvas += three(m * r.real(0.08, kind == 0 ? 0.3 : 0.15));
        }
        if (kind == 0) canvas += three(fractal(r, cam.canvas, 30, 3) * 0.01 + 0.01);
    }

    // The page, strip by strip, with its soft shadow on the desk.
    const double res = std::clamp(pxPerMm * 1.25, 2.0, 7.0);
    PageArt art = paintPage(r, paper, res);
    cv::Matx33d texToPage(1 / res, 0, 0, 0, 1 / res, 0, 0, 0, 1);
    cv::Mat pageMask = cv::Mat::zeros(cam.canvas, CV_32F);
    cv::Mat pageLayer = cv::Mat::zeros(cam.canvas, CV_32FC3);
    cv::Vec3d light = cv::normalize(cv::Vec3d(r.real(-0.6, 0.6), r.real(-0.6, 0.6), -1));  // toward the light, camera space
    std::array<cv::Point2d, 4> cornerCanvas;
    const cv::Point2d pageCorners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    for (const Strip& s : strips) {
        cv::Matx33d Hs = stripHomography(cam, pose, s.M, {W / 2, H / 2});
        cv::Mat inStrip = cv::Mat::zeros(art.texture.size(), CV_32F);
        double a = std::max(0.0, s.from) * res, b = std::min(span, s.to) * res;
        if (b <= a) continue;
        cv::Rect box = alongV ? cv::Rect(0, int(std::floor(a)), art.texture.cols, int(std::ceil(b - std::floor(a))))
                              : cv::Rect(int(std::floor(a)), 0, int(std::ceil(b - std::floor(a))), art.texture.rows);
        box &= cv::Rect(0, 0, art.texture.cols, art.texture.rows);
        inStrip(box).setTo(1);
        cv::Mat warped, mask;
        cv::warpPerspective(art.texture, warped, Hs * texToPage, cam.canvas, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::warpPerspective(inStrip, mask, Hs * texToPage, cam.canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        // Lambert shading from the strip's normal in camera space.
        cv::Vec3d n(s.M(0, 2), s.M(1, 2), s.M(2, 2));
        n = pose.R * n;
        if (n[2] > 0) n = -n;
        double shade = 0.72 + 0.28 * std::max(0.0, n.dot(light));
        pageLayer = pageLayer.mul(three(1 - mask)) + warped.mul(three(mask)) * shade;
        cv::max(pageMask, mask, pageMask);
        for (int k = 0; k < 4; ++k) {
            double along = alongV ? pageCorners[k].y : pageCorners[k].x;
            if (along >= s.from - 1e-6 && along <= s.to + 1e-6) cornerCanvas[k] = apply(Hs, pageCorners[k]);
        }
    }
    art.texture.release();
    {
        cv::Mat shadow;
        double lift = strips.size() > 1 ? 2.5 : 1;
        cv::Matx23d shift(1, 0, light[0] * -4 * lift, 0, 1, light[1] * -4 * lift + 2);
        cv::warpAffine(pageMask, shadow, shift, cam.canvas);
        cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 2 + 3 * lift);
        canvas = canvas.mul(three(1 - shadow * r.real(0.15, 0.35)));
    }
    // Pages are slightly bent even when not folded: a low-frequency shading.
    modulate(pageLayer, fractal(r, cam.canvas, 300, 2), 0.03);
    // Hands holding the page: the palm and fingers behind it (drawn before
    // the page covers them), the thumbs over it (drawn after).
    cv::Matx33d Hpage = stripHomography(cam, pose, cv::Matx44d::eye(), {W / 2, H / 2});
    std::vector<Hand> hands;
    cv::Vec3f skin;
    if (held) {
        recipe.push_back("hands");
        skin = r.jitter(std::array<cv::Vec3f, 4>{rgb(0.92, 0.72, 0.6), rgb(0.78, 0.56, 0.42), rgb(0.55, 0.37, 0.26), rgb(0.36, 0.24, 0.17)}[r.pick(0, 3)],
                        0.03);
        hands = holdingHands(r, W, H);
        for (const Hand& hand : hands) paintSkin(canvas, polygonMask(cam.canvas, toCanvas(Hpage, hand.palm), 1.5), skin * 0.92f);
    }
    cv::Mat pageA3 = three(pageMask);
    canvas = canvas.mul(cv::Scalar::all(1) - pageA3) + pageLayer;  // pageLayer is already weighted by the mask
    pageLayer.release();

    // Things over the page: a clipboard's clip, thumbs of the hands holding
    // it, a pen lying across it.
    if (surface == Desk::Clipboard) {
        double cw = r.real(60, 110);
        auto clip = toCanvas(Hpage, {{W / 2 - cw / 2, -12}, {W / 2 + cw / 2, -12}, {W / 2 + cw / 2 - 8, 14}, {W / 2 - cw / 2 + 8, 14}});
        paintPolygon(canvas, clip, rgb(0.7, 0.7, 0.72), 1, 0.8);
        auto sh = toCanvas(Hpage, {{W / 2 - cw / 2 + 8, 14}, {W / 2 + cw / 2 - 8, 14}, {W / 2 + cw / 2 - 8, 17}, {W / 2 - cw / 2 + 8, 17}});
        shadePolygon(canvas, sh, 0.5, 3);
    }
    for (const Hand& hand : hands) {
        // The thumb over the page, its shadow on the page beside it.
        cv::Mat m = polygonMask(cam.canvas, toCanvas(Hpage, hand.thumb), 1.0), sm;
        cv::warpAffine(m, sm, cv::Matx23d(1, 0, 5, 0, 1, 7), cam.canvas);
        cv::GaussianBlur(sm, sm, cv::Size(0, 0), 5);
        canvas = canvas.mul(three(1 - sm * 0.35));
        paintSkin(canvas, m, skin);
        paintPolygon(canvas, toCanvas(Hpage, hand.nail), skin * 1.15f + cv::Vec3f::all(0.04f), 0.6, 1.0);
    }
    if (kind == 4 && r.odds(0.2)) {
        recipe.push_back("pen");
        cv::Point2d a(r.real(0, W), r.real(0, H)), d(r.real(-1, 1), r.real(-1, 1));
        d *= 1.0 / (cv::norm(d) + 1e-9);
        cv::Point2d n(-d.y, d.x);
        auto pen = toCanvas(Hpage, {a - d * 70.0 - n * 4.5, a + d * 70.0 - n * 4.5, a + d * 70.0 + n * 4.5, a - d * 70.0 + n * 4.5});
        paintPolygon(canvas, pen, rgb(r.real(0, 0.9), r.real(0, 0.9), r.real(0, 0.9)), 1, 0.8);
    }

    // Light, in linear terms: gradient and vignetting, a cast shadow, glare,
    // white balance.
    cv::pow(cv::max(canvas, 0), 2.2, canvas);
    {
        cv::Mat field(cam.canvas, CV_32F);
        double gx = r.real(-0.5, 0.5) / cam.canvas.width, gy = r.real(-0.5, 0.5) / cam.canvas.height, vig = r.real(0.1, 0.45);
        double cx = cam.canvas.width / 2.0, cy = cam.canvas.height / 2.0, rr = cx * cx + cy * cy;
        for (int y = 0; y < field.rows; ++y) {
            float* p = field.ptr<float>(y);
            for (int x = 0; x < field.cols; ++x)
                p[x] = float((1 + gx * (x - cx) + gy * (y - cy)) * (1 - vig * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / rr));
        }
        canvas = canvas.mul(three(field));
    }
    if (r.odds(0.3)) {
        // A phone or a hand between the lamp and the page: a polygon from a
        // frame edge with a sharp penumbra.
        recipe.push_back("shadow");
        cv::Point2f c(float(r.real(0.2, 0.8) * cam.canvas.width), float(r.real(0.2, 0.8) * cam.canvas.height));
        int edge = r.pick(0, 3);
        cv::Point2f out = edge == 0 ? cv::Point2f(c.x, -400) : edge == 1 ? cv::Point2f(float(cam.canvas.width + 400), c.y)
                                                              : edge == 2 ? cv::Point2f(c.x, float(cam.canvas.height + 400))
                                                                          : cv::Point2f(-400, c.y);
        std::vector<cv::Point2f> poly;
        cv::Point2f d = out - c;
        d *= 1.f / float(cv::norm(d));
        cv::Point2f n(-d.y, d.x);
        float w = float(r.real(0.1, 0.3) * frame.width);
        if (r.odds(0.5)) {  // phone: a rectangle with the near end square
            poly = {c - n * w, c + n * w, out + n * w, out - n * w};
        } else {  // hand: a rounded end and a narrower wrist
            for (int k = 0; k <= 12; ++k) {
                double t = CV_PI * k / 12;
                poly.push_back(c + n * float(w * std::cos(t)) - d * float(w * 0.8 * std::sin(t)));
            }
            poly.push_back(out - n * (w * 0.6f));
            poly.push_back(out + n * (w * 0.6f));
            std::rotate(poly.begin(), poly.end() - 2, poly.end());
        }
        cv::Mat m = polygonMask(cam.canvas, poly, r.real(1.5, 6));
        double depth = r.real(0.3, 0.65);
        canvas = canvas.mul(three(1 - m * depth));
    }
    double glareOdds = paper.kind == Paper::Magazine ? 0.7 : 0.2;
    if (r.odds(glareOdds)) {
        recipe.push_back("glare");
        auto q = toCanvas(Hpage, {{r.real(0.05, 0.95) * W, r.real(0.05, 0.95) * H}});
        double radius = r.real(15, 80) * (0.5 + art.gloss), strength = r.real(0.3, 1.6) * (0.4 + art.gloss);
        cv::Mat spot(cam.canvas, CV_32F);
        for (int y = 0; y < spot.rows; ++y) {
            float* p = spot.ptr<float>(y);
            for (int x = 0; x < spot.cols; ++x) {
                double dx = x - q[0].x, dy = (y - q[0].y) * 1.3;
                p[x] = float(strength * std::exp(-(dx * dx + dy * dy) / (2 * radius * radius)));
            }
        }
        canvas += three(spot);
    }
    {
        double warm = r.real(-1, 1) * (r.odds(0.5) ? 1 : 0.3);
        cv::Scalar wb(1 - 0.22 * warm, 1 + r.normal(0.03), 1 + 0.18 * warm);
        canvas = canvas.mul(cv::Mat(cam.canvas, CV_32FC3, wb));
        if (std::abs(warm) > 0.5) recipe.push_back(warm > 0 ? "warm" : "cool");
    }

    // The lens: barrel distortion into the frame, focus that falls off across
    // it, and sometimes a shaken hand.
    cv::Mat img;
    {
        cv::Mat mapX(frame, CV_32F), mapY(frame, CV_32F);
        double cx = frame.width / 2.0, cy = frame.height / 2.0, norm2 = cx * cx + cy * cy;
        for (int y = 0; y < frame.height; ++y) {
            float* mx = mapX.ptr<float>(y);
            float* my = mapY.ptr<float>(y);
            for (int x = 0; x < frame.width; ++x) {
                double dx = x - cx, dy = y - cy, k = 1 + cam.k1 * (dx * dx + dy * dy) / norm2;
                mx[x] = float(cx + dx * k + cam.pad), my[x] = float(cy + dy * k + cam.pad);
            }
        }
        cv::remap(canvas, img, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::Mat framed;
        cv::remap(pageMask, framed, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        pageMask = framed;
        canvas.release();
    }
    {
        cv::Mat soft;
        double base = r.real(0.4, 1.0), far = base + (r.odds(0.5) ? r.real(0.5, 3.5) : 0);
        cv::GaussianBlur(img, img, cv::Size(0, 0), base);
        if (far > base + 0.2) {
            recipe.push_back("focus");
            cv::GaussianBlur(img, soft, cv::Size(0, 0), std::sqrt(far * far - base * base));
            double a = r.real(0, 2 * CV_PI), ca = std::cos(a), sa = std::sin(a);
            cv::Mat w(frame, CV_32F);
            double half = std::hypot(frame.width, frame.height) / 2, start = r.real(-0.3, 0.5);
            for (int y = 0; y < frame.height; ++y) {
                float* p = w.ptr<float>(y);
                for (int x = 0; x < frame.width; ++x) {
                    double t = ((x - frame.width / 2.0) * ca + (y - frame.height / 2.0) * sa) / half;
                    p[x] = float(std::clamp((t - start) / 0.6, 0.0, 1.0));
                }
            }
            blend(img, w, soft);
        }
        if (r.odds(0.2)) {
            recipe.push_back("motion");
            int len = r.pick(4, 14);
            cv::Mat k = cv::Mat::zeros(len | 1, len | 1, CV_32F);
            double a = r.real(0, CV_PI);
            cv::Point2f c(float(k.cols / 2), float(k.rows / 2)), d(float(std::cos(a) * len / 2), float(std::sin(a) * len / 2));
            cv::line(k, c - d, c + d, cv::Scalar(1), 1, cv::LINE_AA);
            k /= cv::sum(k)[0];
            cv::filter2D(img, img, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
        }
    }

    // Exposure and the sensor: a Bayer mosaic with shot and read noise,
    // demosaiced back, so noise comes out coloured as a phone's does.
    double exposure = 1, gain = 1, fullWell = r.real(1500, 6000), readNoise = r.real(0.001, 0.004);
    int exposureCase = r.pick(0, 9);
    if (exposureCase == 0) {
        recipe.push_back("lowlight");
        exposure = r.real(0.08, 0.3), gain = 1 / exposure * r.real(0.6, 0.9);
    } else if (exposureCase == 1 || (kind == 3 && exposureCase == 2)) {
        recipe.push_back("overexposed");
        gain = r.real(1.4, 2.4);
    } else {
        gain = r.real(0.85, 1.2);
    }
    {
        cv::Mat mosaic(frame, CV_32F);
        std::normal_distribution<float> gauss(0, 1);
        for (int y = 0; y < frame.height; ++y) {
            const cv::Vec3f* src = img.ptr<cv::Vec3f>(y);
            float* dst = mosaic.ptr<float>(y);
            for (int x = 0; x < frame.width; ++x) {
                // RGGB: red at even row and column, blue at odd both.
                int ch = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
                double s = std::clamp(double(src[x][ch]) * exposure, 0.0, 1.0);
                double noisy = s + gauss(r.gen) * std::sqrt(s / fullWell + readNoise * readNoise);
                dst[x] = float(std::clamp(noisy * gain, 0.0, 1.0));
            }
        }
        cv::Mat m16;
        mosaic.convertTo(m16, CV_16U, 65535);
        cv::Mat rgb16;
        cv::cvtColor(m16, rgb16, cv::COLOR_BayerBG2BGR);
        rgb16.convertTo(img, CV_32FC3, 1.0 / 65535);
    }
    // The phone's tone curve and sharpening, then resampling and JPEG.
    cv::pow(cv::max(img, 0), 1 / 2.2, img);
    {
        cv::Mat blurred;
        double amount = r.real(0.2, 1.2);
        cv::GaussianBlur(img, blurred, cv::Size(0, 0), r.real(1, 2));
        img = img * (1 + amount) - blurred * amount;
    }
    cv::Mat out;
    img.convertTo(out, CV_8UC3, 255);
    if (r.odds(0.25)) {
        recipe.push_back("resampled");
        cv::Mat small;
        double k = r.real(0.4, 0.8);
        cv::resize(out, small, cv::Size(), k, k, cv::INTER_AREA);
        cv::resize(small, out, frame, 0, 0, r.odds(0.5) ? cv::INTER_LINEAR : cv::INTER_CUBIC);
    }
    int quality = r.pick(50, 90);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    out = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    recipe.push_back("jpeg" + std::to_string(quality));

    Photo photo;
    photo.scene.image = out;
    photo.scene.background = kind;
    std::array<cv::Point2f, 4> corners;
    for (int k = 0; k < 4; ++k) corners[k] = distort(cam, cornerCanvas[k], frame);
    photo.scene.corners = orderCorners(corners, frame);
    photo.pageMask = pageMask;
    for (size_t i = 0; i < recipe.size(); ++i) photo.recipe += (i ? "/" : "") + recipe[i];
    return photo;
}

inline Scene makeScene(int kind, unsigned seed, cv::Size frame = {1600, 1200}) { return makePhoto(kind, seed, frame).scene; }

}  // namespace desk
