#include "Platform/Vision/RectangleDetection.h"

#include "Platform/ImageFilter/BilinearReduce.h"
#include "Platform/Vision/LineSegments.h"

#include <opencv2/core/softfloat.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

// How the page outline is found:
//  1. The image is reduced to a working size; a colour gradient (per pixel
//     the strongest of the three channels' gradients) is computed on it.
//  2. Line segments are found on the grey image and on a chroma image (a
//     white page on a beige desk differs more in colour than in brightness)
//     and merged into long lines.
//  3. Every two pairs of roughly opposite lines give a candidate
//     quadrilateral. A candidate scores by how much of each side is backed by
//     edges of one polarity whose direction matches the side, how little the
//     lines run on past the corners (a page side ends at its corners; a
//     shadow or a plank seam does not), and how much the inside differs from
//     the outside.
//  4. The best candidates are refined on the full-resolution image: along
//     each side the strongest edge is located to a fraction of a pixel and a
//     robust line fit through those points gives the side; adjacent sides
//     meet at the corners, which may lie outside the frame when the page is
//     cut by it.

namespace pf {

namespace {

using Quad = std::array<cv::Point2d, 4>;  // source pixels, y down; cyclic order

constexpr int kWorkingSide = 640;
constexpr int kTrackingSide = 400;
// An outline's confidence per point of its score, on live frames (and when
// tracking) and on stills.
constexpr double kConfidencePerScore = 1.25, kStillConfidencePerScore = 1.6;
// On stills, for an outline that passes only as a tilted rectangle (its
// corners off square on the photo by more than the request allows): one
// scoring from 0.57 reaches a request's 0.8.
constexpr double kTiltedConfidencePerScore = 1.4;
// A slip narrower than the request allows lies on what is round it when it
// is brighter than what lies just outside it on every side by this much
// (paper on a book's cream leaf, a sheet or a board), and an outline round
// this share of it is what it lies on. A slip lying on an outline that
// scores better than it (see detect) scores from kSlipOnBetterLeaf of the
// best outline, covers kSlipCovers of each outline on the paper below that
// goes with it, and has no rival off that paper from kSlipRival of its score.
constexpr double kSlipStep = 10, kSlipHeld = 0.95, kSlipOnBetterLeaf = 0.8, kSlipCovers = 0.15, kSlipRival = 0.9;
// The least share of the outline round the sheets below a page that the
// page covers, for the page to take that outline's place (see detect).
constexpr double kSheetBelowShare = 0.8;
// The least share of the outline round a sheet brighter than all round it
// that the sheet covers, for that outline to be what the sheet lies on.
constexpr double kSheetOnBoardShare = 0.3;
// The least share of the best outline that a lesser one gone out over a band
// printed to the page's end must hold (see outToBestOverBand).
constexpr double kBandHolds = 0.9;
// How wide the search is: lines kept, candidates measured on the pixels and
// outlines refined. Small (live) working sizes search narrower to stay fast.
constexpr double kConfidenceFloor = 0.15;

struct Budget {
    std::size_t lines, pixelScored, refined;
    bool contours;  // also try the outlines of edge regions
    // Refinements of each outline on the full image, the later ones in a
    // narrower band; on live frames the second moves a corner by well under
    // a pixel of the 640-pixel frame and is left out.
    int refinePasses;
    // Move sides that run along a picture's edge out to the paper's end
    // (widenToPaper); live frames, searched coarsely, go without.
    bool widen;
    // Let a side's polarity turn along its length (see PolarityRuns); live
    // frames keep one polarity per side.
    bool polarityRuns;
    static Budget forSide(int side) {
        if (side <= 400) return {32, 48, 6, false, 1, false, false};
        return {70, 150, 12, true, 2, true, true};
    }
};
constexpr double kPi = 3.14159265358979323846;

cv::Mat toBGR(const cv::Mat& image) {
    cv::Mat bgr;
    if (image.channels() == 4) cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    else if (image.channels() == 1) cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    else bgr = image;
    return bgr;
}

// Edge evidence along the segment a→b (working pixels), normal pointing to
// the quad's inside. Support counts the share of visible samples backed by
// an edge of the dominant polarity that runs along the side.
struct SideEvidence {
    double support = 0;   // 0..1 of the visible length
    double visible = 0;   // share of the side inside the frame and not clipped to white
    cv::Vec3d inside, outside;
    int samples = 0;
    int covered = 0;      // samples something lying across the side covers
};

// The image at working size with its colour gradient.
struct Work {
    cv::Mat bgr, grey;     // 8 bit
    cv::Mat gx, gy, mag;   // float colour gradient
    double scale = 1;      // working pixels per source pixel
    cv::Size size;         // working size
    Budget budget;

    Work(const cv::Mat& source, int side) : budget(Budget::forSide(side)) {
        scale = std::min(1.0, double(side) / std::max(source.cols, source.rows));
        cv::Mat small = source;
        if (scale < 1) {
            // Area averaging is slow for arbitrary factors: a bilinear step
            // to twice the working size, then an exact halving.
            cv::Size target(std::max(1, int(std::lround(source.cols * scale))),
                            std::max(1, int(std::lround(source.rows * scale))));
            cv::Mat twice;
            if (source.cols > 2 * target.width) reduceBilinear(source, twice, target * 2);
            else twice = source;
            cv::resize(twice, small, target, 0, 0, cv::INTER_AREA);
            scale = double(target.width) / source.cols;
        }
        bgr = toBGR(small);
        if (bgr.data == source.data) bgr = bgr.clone();
        size = bgr.size();
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        cv::Mat blurred;
        cv::GaussianBlur(bgr, blurred, cv::Size(5, 5), 1.0);
        // The 3 × 3 Sobel of 8-bit pixels is a whole number within ±1020:
        // 16-bit sums hold it exactly, at half the memory of floats, and its
        // squares add up exactly in integers before the one conversion.
        cv::Mat dx, dy;
        cv::Sobel(blurred, dx, CV_16S, 1, 0, 3);
        cv::Sobel(blurred, dy, CV_16S, 0, 1, 3);
        gx.create(size, CV_32F), gy.create(size, CV_32F), mag.create(size, CV_32F);
        for (int y = 0; y < size.height; ++y) {
            const short* px = dx.ptr<short>(y);
            const short* py = dy.ptr<short>(y);
            float* ox = gx.ptr<float>(y);
            float* oy = gy.ptr<float>(y);
            float* om = mag.ptr<float>(y);
            for (int x = 0; x < size.width; ++x, px += 3, py += 3) {
                int best = 0, bestM = px[0] * px[0] + py[0] * py[0];
                for (int c = 1; c < 3; ++c) {
                    const int m = px[c] * px[c] + py[c] * py[c];
                    if (m > bestM) bestM = m, best = c;
                }
                ox[x] = px[best], oy[x] = py[best], om[x] = std::sqrt(float(bestM));
            }
        }
        if (budget.widen) {
            cv::inRange(bgr, cv::Scalar(254, 254, 254), cv::Scalar(255, 255, 255), clipped);
            if (cv::countNonZero(clipped) == 0) clipped.release();
        }
    }

    // On stills, where every channel is clipped to white (an overexposed
    // page or desk): such pixels show nothing of an edge that runs there.
    cv::Mat clipped;
    // Whether a side's sample at p shows nothing: the pixel there and those
    // a few working pixels to either side across it are all clipped to
    // white (a thin printed rule on clipped paper still shows).
    bool unseen(cv::Point2d p, cv::Point2d normal) const {
        if (clipped.empty()) return false;
        for (double t : {0.0, 2.0, -2.0, 4.0, -4.0}) {
            const cv::Point2d q = p + normal * t;
            if (!inside(q) || !clipped.at<uchar>(int(q.y + 0.5), int(q.x + 0.5))) return false;
        }
        return true;
    }

    bool inside(cv::Point2d p, double margin = 1) const {
        return p.x >= margin && p.y >= margin && p.x < size.width - 1 - margin && p.y < size.height - 1 - margin;
    }

    // The sides measured so far (see sideEvidence), by their ends, inward
    // normal and what was asked of them, compared bit for bit: candidates
    // made of the same lines share sides with the very same corners, and
    // the rules after the search measure the leading outlines again. The
    // image does not change, so each side is walked once.
    struct SideKey {
        std::array<std::uint64_t, 6> bits;
        unsigned what;
        bool operator==(const SideKey&) const = default;
    };
    struct SideKeyHash {
        std::size_t operator()(const SideKey& k) const {
            std::uint64_t h = k.what;
            for (std::uint64_t b : k.bits) h = (h ^ b) * 0x100000001b3ull + (h >> 29);
            return std::size_t(h);
        }
    };
    mutable std::unordered_map<SideKey, SideEvidence, SideKeyHash> measuredSides;
    // The desk's specks (see desksSpecks), found once when first asked for.
    mutable std::optional<std::vector<cv::Point2d>> specks;
};

// The support of a run of edge samples by one polarity, allowed to turn
// where it pays: a page's side is brighter than the desk along white paper
// and darker along a picture printed to the paper's end, or against the
// light and the dark squares of a checked cloth in turn. Each turn costs
// `turnCost` samples of full support, so scattered texture of either
// polarity gains little over one polarity while long runs of each count
// whole (the best path through two states, brighter and darker).
struct PolarityRuns {
    double turnCost;
    double path[2] = {0, 0};
    // One more sample; `from`, when given, receives for each state
    // (brighter, darker) the state the best path into it comes from.
    void add(double brighter, double darker, char* from = nullptr) {
        const bool intoBrighter = path[1] - turnCost > path[0], intoDarker = path[0] - turnCost > path[1];
        if (from) from[0] = char(intoBrighter ? 1 : 0), from[1] = char(intoDarker ? 0 : 1);
        const double b = (intoBrighter ? path[1] - turnCost : path[0]) + brighter;
        const double d = (intoDarker ? path[0] - turnCost : path[1]) + darker;
        path[0] = b, path[1] = d;
    }
    double best() const { return std::max(path[0], path[1]); }
};

// The support of a side some of whose samples show nothing, being clipped
// to white (see Work::unseen): `backed` over the `shown` samples where what
// shows is clearly an edge throughout (a side running on unseen through
// glare), over `all` of them where it is not (a line across clipped paper
// backed here and there by print is no side), and in between.
double supportThroughGlare(double backed, double shown, double all) {
    const double strict = backed / all, lenient = std::min(1.0, backed / shown);
    return strict + (lenient - strict) * std::clamp((lenient - 0.6) / 0.3, 0.0, 1.0);
}

struct Line {
    cv::Point2d point;  // a point on the line
    cv::Point2d dir;    // unit direction
    double support = 0; // summed length of its segments
    // One of the frame's borders, standing for a side of a page that lies
    // wholly beyond it (see frameBorders); it has no segments or evidence.
    bool border = false;
    // weighted sums for refitting through segment end points
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    // The line from a towards b, with no segments.
    static Line through(cv::Point2d a, cv::Point2d b) {
        Line l;
        l.point = a, l.dir = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
        return l;
    }
    void add(cv::Point2d a, cv::Point2d b, double w) {
        accumulate(a, b, w);
        settle();
    }
    // The sums alone: a fit through many points settles the line once, after
    // the last of them, instead of after every one.
    void accumulate(cv::Point2d a, cv::Point2d b, double w) {
        for (auto p : {a, b}) {
            sw += w, sx += w * p.x, sy += w * p.y, sxx += w * p.x * p.x, sxy += w * p.x * p.y, syy += w * p.y * p.y;
        }
        support += w;
    }
    void settle() {
        point = {sx / sw, sy / sw};
        double cxx = sxx / sw - point.x * point.x, cxy = sxy / sw - point.x * point.y, cyy = syy / sw - point.y * point.y;
        double theta = 0.5 * std::atan2(2 * cxy, cxx - cyy);
        dir = {std::cos(theta), std::sin(theta)};
    }
    double distance(cv::Point2d p) const { return std::abs((p - point).cross(dir)); }

    // The segments' end points, and once merging is done the stretches of
    // the line they cover (positions along dir from point, sorted, merged).
    std::vector<std::pair<cv::Point2d, cv::Point2d>> ends;
    std::vector<std::pair<double, double>> covered;
    void finish() {
        covered.clear();
        for (const auto& [a, b] : ends) {
            double ta = (a - point).dot(dir), tb = (b - point).dot(dir);
            covered.push_back({std::min(ta, tb), std::max(ta, tb)});
        }
        std::sort(covered.begin(), covered.end());
        std::vector<std::pair<double, double>> merged;
        for (const auto& c : covered) {
            if (!merged.empty() && c.first <= merged.back().second + 1.5) merged.back().second = std::max(merged.back().second, c.second);
            else merged.push_back(c);
        }
        covered = std::move(merged);
    }
    double position(cv::Point2d p) const { return (p - point).dot(dir); }

    // Edge evidence along the whole line, one sample per working pixel from
    // position `start`: prefix sums of the support by edges brighter on the
    // side of the normal (-dir.y, dir.x) and by edges darker on it.
    // On stills also `runs`: prefix sums of the support along the best
    // path of polarity runs over the whole line (PolarityRuns).
    double start = 0;
    std::vector<float> brighter, darker, runs;
    // On stills with clipped pixels: prefix counts of the samples that show
    // something (see Work::unseen).
    std::vector<float> seen;
    // Mean support over [t0, t1] by the polarity that backs it best, or by
    // runs of either polarity.
    double evidence(double t0, double t1) const {
        if (t1 < t0) std::swap(t0, t1);
        if (brighter.size() < 2 || t1 - t0 < 1) return 0;
        auto index = [&](double t) {
            return std::size_t(std::clamp(t - start, 0.0, double(brighter.size() - 1)));
        };
        std::size_t i0 = index(t0), i1 = index(t1);
        double b = brighter[i1] - brighter[i0], d = darker[i1] - darker[i0];
        // Runs and clipped samples are measured on stills only.
        if (runs.size() == brighter.size()) {
            b = std::max(b, double(runs[i1] - runs[i0]));
            if (seen.size() == brighter.size() && seen[i1] - seen[i0] >= 1)
                return supportThroughGlare(std::max(b, d), seen[i1] - seen[i0], t1 - t0);
        }
        return std::max(b, d) / (t1 - t0);
    }
    // Share of [t0, t1] covered by segments.
    double coverage(double t0, double t1) const {
        if (t1 < t0) std::swap(t0, t1);
        if (t1 - t0 < 1e-6) return 0;
        double sum = 0;
        for (const auto& [a, b] : covered) sum += std::max(0.0, std::min(b, t1) - std::max(a, t0));
        return sum / (t1 - t0);
    }
};

// The part of the segment a→b inside the frame, as fractions of its length.
std::pair<double, double> clipToFrame(cv::Point2d a, cv::Point2d b, cv::Size size) {
    double t0 = 0, t1 = 1;
    cv::Point2d d = b - a;
    auto clip = [&](double p, double q) {
        if (std::abs(p) < 1e-12) return q >= 0;
        double r = q / p;
        if (p < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!clip(-d.x, a.x) || !clip(d.x, size.width - 1 - a.x) || !clip(-d.y, a.y) || !clip(d.y, size.height - 1 - a.y))
        return {0, 0};
    return {t0, t1};
}

std::optional<cv::Point2d> intersect(const Line& a, const Line& b) {
    double d = a.dir.cross(b.dir);
    if (std::abs(d) < 1e-9) return std::nullopt;
    double t = (b.point - a.point).cross(b.dir) / d;
    return a.point + a.dir * t;
}

// The four borders of a frame of the given size as lines, at its pixels'
// outer edges: left, top, right, bottom.
std::array<Line, 4> frameBorders(cv::Size size) {
    const double W = size.width, H = size.height;
    std::array<Line, 4> out;
    const cv::Point2d points[4] = {{0, 0}, {0, 0}, {W, 0}, {0, H}}, dirs[4] = {{0, 1}, {1, 0}, {0, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) out[i].point = points[i], out[i].dir = dirs[i], out[i].border = true;
    return out;
}

// Whether the side a→b runs along one of the frame's borders (within
// `tolerance` pixels at both ends): the side of a page lying wholly beyond
// the frame, of which the photo shows nothing.
bool alongBorder(cv::Point2d a, cv::Point2d b, cv::Size size, double tolerance) {
    const double W = size.width, H = size.height;
    auto near = [&](double u, double v, double at) {
        return std::abs(u - at) <= tolerance && std::abs(v - at) <= tolerance;
    };
    return near(a.x, b.x, 0) || near(a.x, b.x, W) || near(a.y, b.y, 0) || near(a.y, b.y, H);
}

// Edge evidence at p across a side with the given unit normal: the
// strongest gradient within 1.5 working pixels that runs along the side
// (within 25 degrees), 1 from a gradient of 12 up, split by polarity:
// best[0] for edges brighter towards the normal, best[1] for darker.
void edgeSupport(const Work& w, cv::Point2d p, cv::Point2d normal, double best[2]) {
    static const double cosLimit = std::cos(25 * kPi / 180);
    constexpr double strong = 12;
    // Everything read is held locally (the results are written once, at the
    // end), so that the loop keeps it in registers. The bounds are those of
    // w.inside(q, 1); the three gradient planes are continuous matrices of
    // the working size, so one offset reads a pixel of each.
    const double hiX = w.size.width - 1 - 1.0, hiY = w.size.height - 1 - 1.0;
    const std::size_t width = std::size_t(w.size.width);
    const float *gxs = w.gx.ptr<float>(), *gys = w.gy.ptr<float>(), *mags = w.mag.ptr<float>();
    double brighter = 0, darker = 0;
    for (double t : {-1.5, -0.5, 0.5, 1.5}) {
        const cv::Point2d q = p + normal * t;
        if (!(q.x >= 1 && q.y >= 1 && q.x < hiX && q.y < hiY)) continue;
        const std::size_t at = std::size_t(int(q.y + 0.5)) * width + std::size_t(int(q.x + 0.5));
        const float gx = gxs[at], gy = gys[at], m = mags[at];
        if (m < 1e-3) continue;
        const double along = (gx * normal.x + gy * normal.y) / m;
        if (std::abs(along) < cosLimit) continue;
        double& b = along > 0 ? brighter : darker;
        b = std::max(b, std::min(1.0, m / strong));
    }
    best[0] = brighter, best[1] = darker;
}

// Samples the colour gradient along the whole line within the frame.
void measureLine(const Work& w, Line& l) {
    const double far = 2.0 * (w.size.width + w.size.height);
    auto [f0, f1] = clipToFrame(l.point - l.dir * far, l.point + l.dir * far, w.size);
    double t0 = -far + 2 * far * f0, t1 = -far + 2 * far * f1;
    l.start = t0;
    const int n = std::max(0, int(t1 - t0));
    l.brighter.assign(n + 1, 0.f);
    l.darker.assign(n + 1, 0.f);
    const cv::Point2d normal(-l.dir.y, l.dir.x);
    // On stills the best path of polarity runs, traced back below to give
    // each sample the polarity it is counted by; one sample per working
    // pixel here, so a turn costs twice the samples it does in sideEvidence.
    PolarityRuns runs{10};
    std::vector<char> from;  // per sample and state: the state before it
    std::vector<float> sample[2];
    if (w.budget.polarityRuns) from.assign(2 * std::size_t(n), 0), sample[0].assign(n, 0.f), sample[1].assign(n, 0.f);
    if (!w.clipped.empty()) l.seen.assign(n + 1, 0.f);
    for (int k = 0; k < n; ++k) {
        cv::Point2d p = l.point + l.dir * (t0 + k + 0.5);
        double best[2];
        edgeSupport(w, p, normal, best);
        l.brighter[k + 1] = l.brighter[k] + float(best[0]);
        l.darker[k + 1] = l.darker[k] + float(best[1]);
        if (w.budget.polarityRuns) {
            if (!l.seen.empty()) l.seen[k + 1] = l.seen[k] + (w.unseen(p, normal) ? 0.f : 1.f);
            sample[0][k] = float(best[0]), sample[1][k] = float(best[1]);
            runs.add(sample[0][k], sample[1][k], &from[2 * std::size_t(k)]);
        }
    }
    if (!w.budget.polarityRuns) return;
    l.runs.assign(n + 1, 0.f);
    int state = runs.path[1] > runs.path[0] ? 1 : 0;
    std::vector<float> counted(n, 0.f);
    for (int k = n - 1; k >= 0; --k) {
        counted[k] = sample[state][k];
        state = from[2 * std::size_t(k) + state];
    }
    for (int k = 0; k < n; ++k) l.runs[k + 1] = l.runs[k] + counted[k];
}

// Segments lie along one line when they turn from it by at most
// kSameLineTurn (the sine of 2.5 degrees) and both their ends lie within
// kSameLineOff pixels of it.
const double kSameLineTurn = std::sin(2.5 * kPi / 180);
constexpr double kSameLineOff = 2.0;

// The segments at least minLength long gathered into lines, longest first:
// each joins the first line it lies along or starts one of its own.
std::vector<Line> linesOf(const std::vector<cv::Vec4f>& segments, double minLength) {
    std::vector<std::pair<double, cv::Vec4f>> bySize;
    for (const auto& s : segments) {
        const double len = std::hypot(s[2] - s[0], s[3] - s[1]);
        if (len >= minLength) bySize.push_back({len, s});
    }
    std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Line> lines;
    for (const auto& [len, s] : bySize) {
        const cv::Point2d a(s[0], s[1]), b(s[2], s[3]);
        const cv::Point2d d = (b - a) * (1 / len);
        Line* home = nullptr;
        for (auto& l : lines)
            if (std::abs(l.dir.cross(d)) <= kSameLineTurn && l.distance(a) <= kSameLineOff && l.distance(b) <= kSameLineOff) {
                home = &l;
                break;
            }
        if (!home) home = &lines.emplace_back();
        home->add(a, b, len);
        home->ends.push_back({a, b});
    }
    for (auto& l : lines) l.finish();
    return lines;
}

// The line search grows each segment over pixels whose gradient turns by up
// to 22.5 degrees from the segment's. Where a cloth's stripes or checks cross
// a page's side at a slant within that, each stripe's edge takes in the
// side's pixels next to its end and runs on into the paper, and no segment is
// left along the side itself, however clear its edge against the darker
// stripes. On stills a further pass on the grey image grows segments over
// half that turn (kNarrowTurn), which keeps the stretches of the side between
// the stripes apart from them. Its lines are not ranked among the others (its
// straighter segments break a shadow's soft edge or a page's bowed side into
// lines of their own, and every line more widens the search): a line of it
// joins them only where they have none along it, when it spans kNarrowSpan of
// the longer side and kCrossingLines or more of them cross it at such a slant
// (5 to 25 degrees) within its span and end there, within kCrossingReach of
// it: the stripes running under the page, whose edges stop at its side or run
// on a little into the paper; a line running across it, ending nowhere near
// it, does not count. At most kNarrowLines such lines, the best supported, are
// kept besides the usual ones.
constexpr double kNarrowTurn = 11.25, kNarrowSpan = 0.1, kCrossingReach = 24;
constexpr int kCrossingLines = 3;
constexpr std::size_t kNarrowLines = 4;
std::vector<Line> sidesAmongStripes(const Work& w, const LineSegments& grey, const std::vector<Line>& lines, double minLength) {
    const std::vector<cv::Vec4f> segments = grey.detect(2.0, kNarrowTurn);
    std::vector<Line> found = linesOf(segments, minLength);
    const double longSide = std::max(w.size.width, w.size.height);
    const double slantLow = std::sin(5 * kPi / 180), slantHigh = std::sin(25 * kPi / 180);
    std::vector<Line> out;
    for (Line& n : found) {
        const double from = n.covered.front().first, to = n.covered.back().second;
        if (to - from < kNarrowSpan * longSide) continue;
        const cv::Point2d a = n.point + n.dir * from, b = n.point + n.dir * to;
        int crossing = 0;
        bool known = false;
        for (const Line& l : lines) {
            if (l.covered.empty()) continue;
            const double slant = std::abs(l.dir.cross(n.dir));
            if (slant < kSameLineTurn && l.distance(a) <= kSameLineOff && l.distance(b) <= kSameLineOff) known = true;
            if (slant < slantLow || slant > slantHigh) continue;
            const auto x = intersect(l, n);
            if (!x || n.position(*x) < from || n.position(*x) > to) continue;
            const double t = l.position(*x);
            bool ends = false;
            for (const auto& [t0, t1] : l.covered) ends = ends || std::abs(t - t0) <= kCrossingReach || std::abs(t - t1) <= kCrossingReach;
            crossing += ends;
        }
        if (!known && crossing >= kCrossingLines) out.push_back(std::move(n));
    }
    std::sort(out.begin(), out.end(), [](const Line& x, const Line& y) { return x.support > y.support; });
    if (out.size() > kNarrowLines) out.resize(kNarrowLines);
    return out;
}

std::vector<Line> findLines(const Work& w) {
    // Segments on the grey image at working size and at half of it (a faint
    // long edge stands out better once noise is averaged away), and on the
    // two chroma channels at half size. The grey images are each prepared
    // for the search once (reduced, their gradient and its ordering) and
    // shared by the passes on them.
    std::vector<cv::Vec4f> segments;
    auto detectAt = [&](const LineSegments& img, double up, double quant = 2.0) {
        for (auto& s : img.detect(quant)) segments.push_back(s * float(up));
    };
    const LineSegments grey(w.grey);
    detectAt(grey, 1);
    cv::Mat half;
    cv::resize(w.grey, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const LineSegments halfGrey(half);
    // At the small live size the faint pass below covers the half-size one.
    if (w.budget.contours) detectAt(halfGrey, 2);
    {
        // Faint edges (a white page on a white desk): a lower gradient
        // threshold on the half-size image, where noise is averaged down.
        detectAt(halfGrey, 2, 0.7);
    }
    {
        cv::Mat labHalf;
        cv::resize(w.bgr, labHalf, half.size(), 0, 0, cv::INTER_AREA);
        cv::Mat ch[2];
        labChroma(labHalf, ch[0], ch[1]);
        for (const cv::Mat& c : ch) {
            cv::Mat stretched;
            c.convertTo(stretched, CV_8U, 3.0, -3.0 * 128 + 128);
            detectAt(LineSegments(stretched), 2);
        }
    }
    const double minLength = 0.025 * std::max(w.size.width, w.size.height);
    std::vector<Line> lines = linesOf(segments, minLength);
    // A side of bent or wavy paper, or one broken by a fingertip, is found as
    // two lines at a slight angle that meet end to end: each alone reaches
    // only part way to the page's corners. On stills, lines that follow on
    // from each other, nearly parallel, and whose facing ends lie close to
    // the other line are joined into one. They may overlap by a few pixels:
    // the two pages of an open book, or the halves of a folded page, each
    // give one line along the top, and where the pages meet at the fold
    // each line takes in a little of the other's edge.
    if (w.budget.contours) {
        const double joinAngle = std::sin(2.5 * kPi / 180), joinDistance = 3.5, joinOverlap = 8;
        std::vector<char> gone(lines.size(), 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (gone[i] || lines[i].covered.empty()) continue;
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                if (gone[j] || lines[j].covered.empty()) continue;
                Line& a = lines[i];
                const Line& b = lines[j];
                if (std::abs(a.dir.cross(b.dir)) > joinAngle) continue;
                const cv::Point2d a0 = a.point + a.dir * a.covered.front().first;
                const cv::Point2d a1 = a.point + a.dir * a.covered.back().second;
                const cv::Point2d b0 = b.point + b.dir * b.covered.front().first;
                const cv::Point2d b1 = b.point + b.dir * b.covered.back().second;
                double t0 = a.position(b0), t1 = a.position(b1);
                cv::Point2d bNear = b0, bFar = b1;
                if (t1 < t0) std::swap(t0, t1), std::swap(bNear, bFar);
                // b after a, or before it; the facing ends are a's last and
                // b's first in a's direction, or the other way round.
                cv::Point2d aEnd, bEnd;
                if (t0 >= a.covered.back().second - joinOverlap) aEnd = a1, bEnd = bNear;
                else if (t1 <= a.covered.front().first + joinOverlap) aEnd = a0, bEnd = bFar;
                else continue;
                if (a.distance(bEnd) > joinDistance || b.distance(aEnd) > joinDistance) continue;
                for (const auto& [p, q] : b.ends) {
                    const double len = cv::norm(q - p);
                    a.accumulate(p, q, len);
                    a.ends.push_back({p, q});
                }
                a.settle();
                a.finish();
                gone[j] = 1;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!gone[i]) {
                if (kept != i) lines[kept] = std::move(lines[i]);
                ++kept;
            }
        lines.resize(kept);
    }
    // Rank lines by support, discounted for parallel neighbours close by: a
    // striped cloth or a floor of planks gives many long parallel lines that
    // would crowd out the page's sides.
    const double near = 0.08 * std::max(w.size.width, w.size.height), sameDirection = std::sin(4 * kPi / 180);
    std::vector<std::pair<double, int>> rank;
    for (int i = 0; i < int(lines.size()); ++i) {
        int neighbours = 0;
        for (int j = 0; j < int(lines.size()); ++j) {
            if (i == j || std::abs(lines[i].dir.cross(lines[j].dir)) > sameDirection) continue;
            double d = lines[i].distance(lines[j].point);
            if (d > 2.5 && d < near && lines[j].support > 0.3 * lines[i].support) ++neighbours;
        }
        rank.push_back({lines[i].support / (1 + 0.5 * neighbours), i});
    }
    std::sort(rank.begin(), rank.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Line> best;
    for (std::size_t k = 0; k < rank.size() && best.size() < w.budget.lines; ++k) best.push_back(lines[rank[k].second]);
    if (w.budget.contours)
        for (Line& l : sidesAmongStripes(w, grey, lines, minLength)) best.push_back(std::move(l));
    for (auto& l : best) measureLine(w, l);
    return best;
}

// Each channel's counts of the 8-bit values of some samples. The colour made
// of each channel's value `rank` of the way up its sorted samples (0.5: the
// median) is read off the counts exactly as sorting the samples would give
// it, without storing or reordering them: this is asked for many times per
// outline.
struct ColourCounts {
    std::array<std::array<int, 256>, 3> counts{};
    std::size_t size = 0;

    void add(const cv::Vec3b& c) {
        for (int k = 0; k < 3; ++k) ++counts[k][c[k]];
        ++size;
    }
    void clear() {
        for (auto& c : counts) c.fill(0);
        size = 0;
    }
    // None may be empty.
    cv::Vec3d atRank(double rank) const {
        // The value with `at` samples below it in order.
        const std::size_t at = std::min(size - 1, std::size_t(rank * double(size)));
        cv::Vec3d c;
        for (int k = 0; k < 3; ++k) {
            std::size_t below = 0;
            int v = 0;
            while (below + std::size_t(counts[k][v]) <= at) below += std::size_t(counts[k][v++]);
            c[k] = v;
        }
        return c;
    }
};

// One sample of a side in view: where it lies, the colours a few pixels
// within and beyond it (when both lie in the frame) and its edge evidence by
// polarity.
struct SideSample {
    cv::Point2d at;
    cv::Vec3d in, out;
    bool coloured = false;
    double brighter = 0, darker = 0;
};

// Calls visit(p) at each point of the side a→b, every two working pixels,
// that lies in the frame and shows (see Work::unseen); `unseen` counts the
// others in the frame, `n` all of them.
template <typename Visit>
void forEachShownPoint(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, int& n, int& unseen, Visit visit) {
    n = std::max(8, int(cv::norm(b - a) / 2)), unseen = 0;
    const bool clipping = !w.clipped.empty();
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + (b - a) * ((i + 0.5) / n);
        if (!w.inside(p, 2)) continue;
        if (clipping && w.unseen(p, inward)) {
            ++unseen;
            continue;
        }
        visit(p);
    }
}

// The colours 4 working pixels within and beyond a side at p; false when
// either lies out of the frame.
bool coloursAcross(const Work& w, cv::Point2d p, cv::Point2d inward, cv::Vec3d& in, cv::Vec3d& out) {
    const cv::Point2d pi = p + inward * 4, po = p - inward * 4;
    if (!w.inside(pi) || !w.inside(po)) return false;
    in = cv::Vec3d(w.bgr.at<cv::Vec3b>(int(pi.y), int(pi.x)));
    out = cv::Vec3d(w.bgr.at<cv::Vec3b>(int(po.y), int(po.x)));
    return true;
}

// The samples of the side a→b that show (see forEachShownPoint), with their
// colours and edge evidence.
std::vector<SideSample> sideSamples(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, int& n, int& unseen) {
    std::vector<SideSample> shown;
    shown.reserve(std::size_t(std::max(8, int(cv::norm(b - a) / 2))));
    forEachShownPoint(w, a, b, inward, n, unseen, [&](cv::Point2d p) {
        SideSample s;
        s.at = p;
        s.coloured = coloursAcross(w, p, inward, s.in, s.out);
        double best[2];
        edgeSupport(w, p, inward, best);
        s.brighter = best[0], s.darker = best[1];
        shown.push_back(s);
    });
    return shown;
}

// The mean of a colour's three channels.
double greyOf(const cv::Vec3d& c) { return (c[0] + c[1] + c[2]) / 3; }

bool ruleOnPaper(const Work& w, cv::Point2d u, cv::Point2d v, cv::Point2d inward);
bool bilinearAt(const cv::Mat& img, cv::Point2d p, cv::Vec3d& v);

// The stretches of a side that something lying across it covers (a
// clipboard's clip over the top of a page, the thumb or the fingers of a
// hand holding it): runs of samples along which the colour within matches
// the colour beyond and is unlike the paper within elsewhere along the side
// (which differs clearly from what lies beyond), each from a twentieth of
// the side, together half of it at most (kMostUnderCover where a pale cover
// over half the side or more gave the medians its own colour), the longest
// first. What covers the side may have the colour of what lies beyond it
// elsewhere: a hand holding a page lies beyond its side along much of it and
// reaches in with its fingers, one or several. A run bridges a sample or two
// alike across the side but of another colour (a translucent clip's glints,
// noise) where such samples make up a tenth of it at most, and takes in up
// to two samples at either end that no edge backs (out of focus, the cover's
// own edges across the side blur into neither the page's edge nor the cover,
// and so does its soft shadow). The side's line runs on, clearly backed, on
// both sides of each run, a tenth of the side next to it at either end (or
// else a tenth not counting the other runs beside it): a side running on
// past the page's corner across the desk has the desk on both sides of it
// there, and no side beyond. A page lit nearly to the brightness of a pale
// desk (both kPale and up, less than kApart apart) has no such colour
// beyond, but a hand over it is unlike both: there a run's colour must also
// lie kOther from the colour beyond, the side's edge may show along
// kEdgeThrough of the run at most (a shadow across the side darkens paper
// and desk alike and the edge shows through it; fingers hide it), and the
// side must be no rule printed on the paper (see ruleOnPaper): a hand over a
// table's rule lies over the page's own side too, where it counts.
// Where the paper along the side is as dark as the ground and alike (a
// picture printed to a magazine page's top on a brown clipboard), the same
// holds but only for a run across the side's middle, where a clipboard's
// clip sits: a pen lying across a dark header near its corner crosses a side
// whose edge is faint.
// Given `paperOver`, the side
// is a line across a page with that paper on both sides of it, and what
// covers it is unlike that paper. Marks the stretches in `covered` and
// returns their length.
int coveredStretch(const Work& w, std::vector<SideSample>& shown, cv::Point2d inward, std::vector<char>& covered,
                   const cv::Vec3d* paperOver = nullptr) {
    constexpr double kSame = 30, kOther = 40, kApart = 80, kPale = 170, kEdgeThrough = 0.5, kLeast = 0.05, kMost = 0.5,
                     kMostUnderCover = 0.7, kEvenShare = 0.8, kFlankBacked = 0.75, kGapShare = 0.1;
    constexpr std::size_t kFewest = 16, kLongestGap = 2, kFewestEitherSide = 4;
    const double least = kLeast * double(shown.size());
    // Cheaply first: too few samples alike on both sides cover nothing.
    auto alike = [&](const SideSample& s) { return s.coloured && cv::norm(s.in - s.out) < kSame; };
    if (double(std::count_if(shown.begin(), shown.end(), alike)) < least) return 0;
    // The median colours within and beyond the side (each sample's are
    // pixels of the 8-bit image, see coloursAcross).
    ColourCounts within, outside;
    for (const auto& s : shown)
        if (s.coloured) within.add(cv::Vec3b(s.in)), outside.add(cv::Vec3b(s.out));
    if (within.size < kFewest) return 0;
    cv::Vec3d paper = within.atRank(0.5), beyond = outside.atRank(0.5);
    // The median colours within and beyond over the samples unlike across
    // the side, where it shows; returns how many there are.
    auto mediansWhereShowing = [&](cv::Vec3d& p, cv::Vec3d& b) {
        ColourCounts shownIn, shownOut;
        for (const auto& s : shown)
            if (s.coloured && !alike(s)) shownIn.add(cv::Vec3b(s.in)), shownOut.add(cv::Vec3b(s.out));
        if (shownIn.size > 0) p = shownIn.atRank(0.5), b = shownOut.atRank(0.5);
        return shownIn.size;
    };
    // A pale cover over half the side or more, alike on both hands, gives its
    // own colour for both medians (a clip over most of a dark header's top);
    // where the side shows, along three tenths of it at least, paper and
    // ground then differ clearly, both unlike the cover, and the medians are
    // taken there, a run's colour unlike both.
    double most = kMost;
    bool overHalf = false;
    if (!paperOver && cv::norm(paper - beyond) < kApart && greyOf(paper) >= kPale && greyOf(beyond) >= kPale) {
        // Counted before any colours are gathered: on most pale sides the
        // share that shows lies outside these bounds and the step ends there.
        std::size_t showing = 0;
        for (const auto& s : shown) showing += s.coloured && !alike(s);
        const double shownShare = double(showing) / double(within.size);
        if (showing >= kFewest && shownShare >= 1 - kMostUnderCover && shownShare <= 1 - kMost) {
            cv::Vec3d p, b;
            mediansWhereShowing(p, b);
            if (cv::norm(p - b) >= kApart && cv::norm(paper - p) > kOther && cv::norm(paper - b) > kOther)
                paper = p, beyond = b, most = kMostUnderCover, overHalf = true;
        }
    }
    const bool likeGround = !paperOver && cv::norm(paper - beyond) < kApart;
    const bool darkLikeGround = likeGround && (greyOf(paper) < kPale || greyOf(beyond) < kPale);
    if (paperOver) paper = *paperOver;
    auto looksCovered = [&](const SideSample& s) {
        return alike(s) && cv::norm(s.in - paper) > kOther && (!(likeGround || overHalf) || cv::norm(s.in - beyond) > kOther);
    };
    struct Run {
        std::size_t from, to, gaps;
    };
    std::vector<Run> runs;
    std::vector<char> inRun;
    auto backing = [&](std::size_t k) { return std::max(shown[k].brighter, shown[k].darker); };
    auto unbacked = [&](std::size_t k) { return backing(k) < 0.5; };
    // The runs of samples that `covers`, longest first, each bridging a
    // sample or two alike across the side and taking in up to two unbacked
    // ones at either end.
    auto gatherRuns = [&](auto covers) {
        runs.clear();
        for (std::size_t k = 0; k < shown.size();) {
            if (!covers(shown[k])) {
                ++k;
                continue;
            }
            std::size_t j = k;
            while (j < shown.size() && covers(shown[j])) ++j;
            bool bridged = false;
            if (!runs.empty()) {
                Run& last = runs.back();
                const std::size_t gap = k - last.to;
                bool bridgeable = gap <= kLongestGap;
                for (std::size_t g = last.to; bridgeable && g < k; ++g) bridgeable = alike(shown[g]);
                if (bridgeable && double(last.gaps + gap) <= kGapShare * double(j - last.from)) last.to = j, last.gaps += gap, bridged = true;
            }
            if (!bridged) runs.push_back({k, j, 0});
            k = j;
        }
        runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const Run& r) { return double(r.to - r.from) < least; }), runs.end());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Run& r = runs[i];
            const std::size_t lowest = i > 0 ? runs[i - 1].to : 0, highest = i + 1 < runs.size() ? runs[i + 1].from : shown.size();
            for (std::size_t g = 0; g < kLongestGap && r.from > lowest && unbacked(r.from - 1); ++g) --r.from;
            for (std::size_t g = 0; g < kLongestGap && r.to < highest && unbacked(r.to); ++g) ++r.to;
        }
        std::stable_sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) { return x.to - x.from > y.to - y.from; });
        // Where the tenth right next to a run is not clearly backed, it may reach
        // on past the other runs beside it instead: fingers lying side by side
        // over a side are runs of their own, the page's edge showing only in the
        // narrow gaps between them.
        inRun.clear();
        if (runs.size() > 1) {
            inRun.assign(shown.size(), 0);
            for (const Run& r : runs) std::fill(inRun.begin() + long(r.from), inRun.begin() + long(r.to), char(1));
        }
    };
    gatherRuns(looksCovered);
    const std::size_t flank = std::max<std::size_t>(4, shown.size() / 10);
    auto flankedBy = [&](const Run& r, bool pastOthers) {
        for (const int step : {-1, 1}) {
            double backed = 0;
            std::size_t taken = 0;
            for (long k = step < 0 ? long(r.from) - 1 : long(r.to); k >= 0 && k < long(shown.size()) && taken < flank; k += step) {
                if (pastOthers && inRun[std::size_t(k)]) continue;
                backed += backing(std::size_t(k));
                ++taken;
            }
            if (taken < flank || backed < kFlankBacked * double(flank)) return false;
        }
        return true;
    };
    auto flanked = [&](const Run& r) { return flankedBy(r, false) || (!inRun.empty() && flankedBy(r, true)); };
    // Where the paper is as pale as the ground, a shadow across the side,
    // unlike both, darkens them alike and the side's edge shows through it;
    // what hides the side hides its edge along most of the run.
    auto edgeHidden = [&](const Run& r) {
        double backed = 0;
        for (std::size_t k = r.from; k < r.to; ++k) backed += !unbacked(k);
        return backed <= kEdgeThrough * double(r.to - r.from);
    };
    auto hidesEdge = [&](const Run& r) { return !likeGround || edgeHidden(r); };
    // On paper as dark as the ground, a cover must lie across the side's middle.
    auto acrossMiddle = [&](const Run& r) { return 2 * r.from < shown.size() && 2 * r.to > shown.size(); };
    // Where a cover over most of the side gave the medians, a run has the
    // same edge showing on both sides of it, the same paper within and the
    // same ground beyond, as a page's side runs on under a clip (a thing
    // lying along a stretch of the side, a pen, gives other medians there)...
    auto sameEdgeEitherSide = [&](const Run& r, double paperApart) {
        ColourCounts in[2], out[2];
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (!shown[k].coloured || alike(shown[k]) || (k >= r.from && k < r.to)) continue;
            const int hand = k < r.from ? 0 : 1;
            in[hand].add(cv::Vec3b(shown[k].in)), out[hand].add(cv::Vec3b(shown[k].out));
        }
        if (in[0].size < kFewestEitherSide || in[1].size < kFewestEitherSide) return false;
        return cv::norm(in[0].atRank(0.5) - in[1].atRank(0.5)) < paperApart && cv::norm(out[0].atRank(0.5) - out[1].atRank(0.5)) < kOther;
    };
    // The median colour within along a run: what covers the side there.
    auto coverColour = [&](const Run& r, cv::Vec3d& c) {
        ColourCounts cover;
        for (std::size_t k = r.from; k < r.to; ++k)
            if (shown[k].coloured) cover.add(cv::Vec3b(shown[k].in));
        if (cover.size == 0) return false;
        c = cover.atRank(0.5);
        return true;
    };
    // ... and is of one colour along it, as a clip is; given `brightest`,
    // no brighter than that paper.
    auto evenCover = [&](const Run& r, const cv::Vec3d* brightest) {
        cv::Vec3d c;
        if (!coverColour(r, c)) return false;
        if (brightest && greyOf(c) > greyOf(*brightest)) return false;
        std::size_t near = 0;
        for (std::size_t k = r.from; k < r.to; ++k) near += shown[k].coloured && cv::norm(shown[k].in - c) < kOther;
        return double(near) >= kEvenShare * double(r.to - r.from);
    };
    std::size_t total = 0;
    for (const Run& r : runs) {
        if (double(total + r.to - r.from) > most * double(shown.size()) || !flanked(r) || !hidesEdge(r)) continue;
        if (darkLikeGround && !acrossMiddle(r)) continue;
        if (overHalf && !(sameEdgeEitherSide(r, kOther) && evenCover(r, nullptr))) continue;
        std::fill(covered.begin() + long(r.from), covered.begin() + long(r.to), char(1));
        total += r.to - r.from;
    }
    // A pale clip over a white page is nearly of the paper's own colour, so
    // none of the runs above lies over it, and where it covers half the side
    // or more it gives the medians its own colour. There, with the paper
    // where the side shows pale and far from the ground beyond, a stretch
    // alike across the side and far from that ground counts as covered when
    // it lies across the side's middle, where a clip sits, hides the side's
    // edge along half of it at least, is of one colour no brighter than the
    // paper (a clip is duller than white paper, a glare spot brighter), and
    // has the same ground beyond and like paper within on both sides of it
    // (light across the page changes the paper more than the dark ground):
    // the page's side runs on straight under the clip. Another sheet beyond
    // a page's side, or a rule printed along it, shows the edge.
    // A clip grips the page's edge and reaches a short way past it, much less
    // far than it runs along the side: from three tenths of the run's length
    // out to six tenths, what lies beyond is the board, unlike the clip, at
    // two of three places along the run. Paper alike across a line and still
    // there that far out is paper running on past it (a receipt of the same
    // stock lying across the ends of two sheets), not a clip.
    auto endsShortWayOut = [&](const Run& r) {
        constexpr double kNearOut = 0.3, kFarOut = 0.6;
        cv::Vec3d c;
        if (!coverColour(r, c)) return false;
        const cv::Point2d along = shown[r.to - 1].at - shown[r.from].at;
        const double reach = cv::norm(along);
        int ended = 0;
        for (const double at : {0.25, 0.5, 0.75}) {
            const cv::Point2d from = shown[r.from].at + along * at;
            int like = 0, read = 0;
            for (double d = kNearOut * reach; d <= kFarOut * reach; d += 2) {
                cv::Vec3d v;
                if (!bilinearAt(w.bgr, from - inward * d, v)) break;
                ++read, like += cv::norm(v - c) < kOther;
            }
            ended += 2 * like <= read;
        }
        return ended >= 2;
    };
    // Cheaply first: such a run takes in the side's middle sample.
    if (total == 0 && !paperOver && alike(shown[shown.size() / 2])) {
        cv::Vec3d p, b;
        if (mediansWhereShowing(p, b) >= kFewest) {
            auto overPaper = [&](const SideSample& s) { return alike(s) && cv::norm(s.in - b) >= kApart; };
            if (greyOf(p) >= kPale && cv::norm(p - b) >= kApart &&
                double(std::count_if(shown.begin(), shown.end(), overPaper)) >= least) {
                gatherRuns(overPaper);
                for (const Run& r : runs) {
                    if (double(total + r.to - r.from) > kMostUnderCover * double(shown.size()) || !acrossMiddle(r) || !flanked(r) ||
                        !edgeHidden(r) || !sameEdgeEitherSide(r, kApart) || !evenCover(r, &p) || !endsShortWayOut(r))
                        continue;
                    std::fill(covered.begin() + long(r.from), covered.begin() + long(r.to), char(1));
                    total += r.to - r.from;
                }
            }
        }
    }
    if (total > 0 && likeGround && ruleOnPaper(w, shown.front().at, shown.back().at, inward)) {
        std::fill(covered.begin(), covered.end(), char(0));
        return 0;
    }
    return int(total);
}

// With `throughCovers` (on stills, a candidate's own sides) a stretch that
// something lying across the side covers (see coveredStretch) counts as the
// side's samples clipped to white do: neither for nor against it when what
// shows of the side is a clear edge throughout.
SideEvidence walkSide(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, bool colours,
                      bool throughCovers) {
    SideEvidence e;
    double len = cv::norm(b - a);
    if (len < 1) return e;
    double pos = 0, neg = 0;
    PolarityRuns runs{5};
    int visible = 0, unseen = 0, hidden = 0;
    cv::Vec3d in(0, 0, 0), out(0, 0, 0);
    auto count = [&](double brighter, double darker) {
        ++visible;
        pos += brighter, neg += darker;
        runs.add(brighter, darker);
    };
    int n = 0;
    if (throughCovers && colours && w.budget.widen) {
        std::vector<SideSample> shown = sideSamples(w, a, b, inward, n, unseen);
        std::vector<char> covered(shown.size(), 0);
        hidden = coveredStretch(w, shown, inward, covered);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (covered[k]) continue;
            count(shown[k].brighter, shown[k].darker);
            if (shown[k].coloured) in += shown[k].in, out += shown[k].out, ++e.samples;
        }
    } else {
        // The plain walk keeps no samples: most sides are measured so.
        forEachShownPoint(w, a, b, inward, n, unseen, [&](cv::Point2d p) {
            double best[2];
            edgeSupport(w, p, inward, best);
            count(best[0], best[1]);
            cv::Vec3d ci, co;
            if (colours && coloursAcross(w, p, inward, ci, co)) in += ci, out += co, ++e.samples;
        });
    }
    e.visible = double(visible + hidden) / n;
    const double backed = w.budget.polarityRuns ? runs.best() : std::max(pos, neg);
    e.support = visible ? backed / visible : 0;
    if (unseen + hidden > 0 && visible > 0) e.support = supportThroughGlare(backed, visible, visible + unseen + hidden);
    e.inside = in, e.outside = out;
    e.covered = hidden;
    return e;
}

SideEvidence sideEvidence(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, bool colours,
                          bool throughCovers = false) {
    const Work::SideKey key{{std::bit_cast<std::uint64_t>(a.x), std::bit_cast<std::uint64_t>(a.y),
                             std::bit_cast<std::uint64_t>(b.x), std::bit_cast<std::uint64_t>(b.y),
                             std::bit_cast<std::uint64_t>(inward.x), std::bit_cast<std::uint64_t>(inward.y)},
                            unsigned(colours) | unsigned(throughCovers) << 1};
    if (const auto it = w.measuredSides.find(key); it != w.measuredSides.end()) return it->second;
    const SideEvidence e = walkSide(w, a, b, inward, colours, throughCovers);
    w.measuredSides.emplace(key, e);
    return e;
}

double cornerDeviation(const Quad& q) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
        double c = a.dot(b) / (cv::norm(a) * cv::norm(b) + 1e-12);
        worst = std::max(worst, std::abs(std::acos(std::clamp(c, -1.0, 1.0)) * 180 / kPi - 90));
    }
    return worst;
}

bool isConvex(const Quad& q) {
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        double c = (q[(i + 1) % 4] - q[i]).cross(q[(i + 2) % 4] - q[(i + 1) % 4]);
        int s = c > 0 ? 1 : c < 0 ? -1 : 0;
        if (s == 0 || (sign && s != sign)) return false;
        sign = s;
    }
    return true;
}

// The outline whose sides lie along `sides`, each corner where a side meets
// the one before it; nothing when two neighbours are parallel or the corners
// close no convex outline.
std::optional<Quad> closedBy(const std::array<Line, 4>& sides) {
    Quad q;
    for (int i = 0; i < 4; ++i) {
        const auto corner = intersect(sides[std::size_t((i + 3) % 4)], sides[std::size_t(i)]);
        if (!corner) return std::nullopt;
        q[i] = *corner;
    }
    if (!isConvex(q)) return std::nullopt;
    return q;
}

// The outline as OpenCV's polygon functions take it.
std::vector<cv::Point2f> polygonOf(const Quad& q) {
    std::vector<cv::Point2f> poly;
    for (const auto& p : q) poly.emplace_back(float(p.x), float(p.y));
    return poly;
}

// An outline's centre: the mean of its corners.
cv::Point2d centreOf(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25; }

double area(const Quad& q) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += q[i].cross(q[(i + 1) % 4]);
    return std::abs(s) / 2;
}

// The shorter of an outline's mean side lengths over the longer one.
double proportionsOf(const Quad& q) {
    const double across = cv::norm(q[1] - q[0]) + cv::norm(q[3] - q[2]);
    const double along = cv::norm(q[2] - q[1]) + cv::norm(q[0] - q[3]);
    return std::max(across, along) > 0 ? std::min(across, along) / std::max(across, along) : 0;
}

// How far a quad's corners lie off square on the rectangle it shows, seen
// square on: a page photographed at a tilt has corners well off 90 degrees in
// the image though it is a rectangle. Opposite sides of a tilted rectangle
// meet at vanishing points whose directions from the camera are the
// rectangle's own side directions; the angle between those directions is its
// corner angle. The camera is taken as a phone's: principal point at the
// image's centre, focal length from 0.6 to 1.6 times the longer side (wide
// lens to a 2x crop), whichever of them makes the quad most nearly a
// rectangle; a tilt past kMostTilt is not a photo of a page, whatever the
// focal length. A parallelogram has both vanishing points at infinity and is
// judged by its own corners, as on the image.
constexpr double kMostTilt = 55;
struct SquareOn {
    double deviation = 90;  // degrees
    double focal = 0;       // the focal length that squares it best, in pixels
};
// The directions of a quad's two vanishing points from a camera of focal
// length f at the image's centre (either may be at infinity).
struct Vanishing {
    cv::Vec3d across, down;  // centred homogeneous points, unit length
    Vanishing(const Quad& q, cv::Size size) {
        const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
        auto h = [&](cv::Point2d p) { return cv::Vec3d(p.x - centre.x, p.y - centre.y, 1); };
        auto meet = [&](int a, int b, int c, int d) {  // where line ab crosses line cd
            cv::Vec3d v = h(q[a]).cross(h(q[b])).cross(h(q[c]).cross(h(q[d])));
            const double n = cv::norm(v);
            return n > 0 ? v * (1 / n) : v;
        };
        across = meet(0, 1, 3, 2), down = meet(0, 3, 1, 2);
    }
    std::pair<cv::Vec3d, cv::Vec3d> directions(double f) const {
        return {cv::Vec3d(across[0], across[1], f * across[2]), cv::Vec3d(down[0], down[1], f * down[2])};
    }
    // The normal of the plane the quad lies in as a rectangle, unit length
    // and facing the camera; zero when the quad is degenerate.
    cv::Vec3d normal(double f) const {
        const auto [a, b] = directions(f);
        cv::Vec3d n = a.cross(b);
        const double nn = cv::norm(n);
        if (nn <= 0) return {};
        n *= 1 / nn;
        return n[2] < 0 ? -n : n;
    }
};
SquareOn squareOn(const Quad& q, cv::Size size) {
    const Vanishing v(q, size);
    const double longer = std::max(size.width, size.height);
    SquareOn best;
    auto tryFocal = [&](double f) {
        const auto [a, b] = v.directions(f);
        const double na = cv::norm(a), nb = cv::norm(b);
        const cv::Vec3d n = v.normal(f);
        if (na <= 0 || nb <= 0 || cv::norm(n) <= 0) return;
        // The rectangle's normal against the line of sight gives its tilt.
        if (std::acos(std::clamp(n[2], 0.0, 1.0)) * 180 / kPi > kMostTilt) return;
        const double deviation = std::asin(std::clamp(std::abs(a.dot(b)) / (na * nb), 0.0, 1.0)) * 180 / kPi;
        if (deviation < best.deviation) best = {deviation, f};
    };
    const double fLow = 0.6 * longer, fHigh = 1.6 * longer;
    // The focal length that squares the corners solves x1 x2 + y1 y2 +
    // f^2 w1 w2 = 0; it is tried where it lies in the range, and both ends
    // of the range always.
    tryFocal(fLow), tryFocal(fHigh);
    const double ww = v.across[2] * v.down[2];
    if (std::abs(ww) > 1e-12) {
        const double f2 = -(v.across[0] * v.down[0] + v.across[1] * v.down[1]) / ww;
        if (f2 > 0) tryFocal(std::clamp(std::sqrt(f2), fLow, fHigh));
    }
    return best;
}

// An outline's proportions seen square on: its corners carried onto the
// plane that squareOn finds for it (focal length `focal`) and its mean side
// lengths measured there. A slip photographed at a slant is foreshortened
// along one side and looks narrower, or wider, than it is.
double squareOnProportions(const Quad& q, cv::Size size, double focal) {
    const cv::Vec3d n = Vanishing(q, size).normal(focal);
    if (focal <= 0 || cv::norm(n) <= 0) return proportionsOf(q);
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    std::array<cv::Vec3d, 4> onPlane;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d ray(q[i].x - centre.x, q[i].y - centre.y, focal);
        const double t = n.dot(ray);
        if (t <= 0) return proportionsOf(q);
        onPlane[std::size_t(i)] = ray * (1 / t);
    }
    auto side = [&](int a, int b) { return cv::norm(onPlane[std::size_t(a)] - onPlane[std::size_t(b)]); };
    const double across = side(0, 1) + side(3, 2), along = side(1, 2) + side(0, 3);
    return std::max(across, along) > 0 ? std::min(across, along) / std::max(across, along) : 0;
}

// On stills, a slip narrower than the request allows whose corners lie off
// square on the photo by more than the request allows (photographed at a
// slant) is reported when it is the best outline and, seen square on, is
// nearly a rectangle (within kSlantedSlipSquare degrees) of a receipt's
// proportions or wider (from kSlantedSlipProportions): a caller's fallback
// to any proportions takes only outlines with corners square on the photo,
// and would refuse it on its angles, leaving nothing or a piece of it cut
// off along a line of print. Rules, rulers and thin strips are narrower than
// that seen square on. (The caller also asks that nothing half beyond it
// score nearly as well, unless it lies on what is round it.)
constexpr double kSlantedSlipProportions = 0.15, kSlantedSlipSquare = 8;
bool slantedSlip(const Quad& q, cv::Size size) {
    const SquareOn fit = squareOn(q, size);
    return fit.deviation <= kSlantedSlipSquare && squareOnProportions(q, size, fit.focal) >= kSlantedSlipProportions;
}

// Whether outer, off square on the image, and inner, which it holds, cannot
// both be rectangles lying on one plane: seen through the camera that squares
// outer (focal length `focal`, from its squareOn fit), their planes turn from
// each other by more than kOtherPlane degrees.
// Pictures and tables printed on a tilted page lie in its plane; an outline
// joining a page's sides to the edge of a document or a cable beside it
// makes a tilted rectangle of its own, on no plane the page lies in.
constexpr double kOtherPlane = 15;
bool onAnotherPlane(const Quad& outer, double focal, const Quad& inner, cv::Size size) {
    if (focal <= 0) return false;
    const cv::Vec3d a = Vanishing(outer, size).normal(focal), b = Vanishing(inner, size).normal(focal);
    if (cv::norm(a) <= 0 || cv::norm(b) <= 0) return false;
    return std::acos(std::clamp(a.dot(b), -1.0, 1.0)) * 180 / kPi > kOtherPlane;
}

// Geometry a request asks for, on a quad in any pixel space of an image of
// the given size.
bool passes(const Quad& q, cv::Size size, const RectangleDetectionOptions& options) {
    if (!isConvex(q)) return false;
    const double longer = std::max(cv::norm(q[1] - q[0]) + cv::norm(q[3] - q[2]), cv::norm(q[2] - q[1]) + cv::norm(q[0] - q[3])) / 2;
    if (longer <= 0) return false;
    const double aspect = proportionsOf(q);
    if (aspect < options.minimumAspectRatio - 1e-6 || aspect > options.maximumAspectRatio + 1e-6) return false;
    if (longer < options.minimumSize * std::min(size.width, size.height)) return false;
    return squareOn(q, size).deviation <= options.quadratureTolerance;
}

// The same with any proportions: what a caller's fallback for a narrower
// outline than the request allows can still take.
bool passesAnyProportions(const Quad& q, cv::Size size, const RectangleDetectionOptions& options) {
    RectangleDetectionOptions anyProportions = options;
    anyProportions.minimumAspectRatio = 0;
    return passes(q, size, anyProportions);
}

struct Scored {
    Quad quad;  // working pixels
    double score = 0;
};

// The share of a side that must lie in the frame. A page cut by the frame
// near a corner can show little of a side; stills, searched finely, take
// one from 15 % in view, live frames from a quarter.
double visibleShareNeeded(const Work& w) { return w.budget.contours ? 0.15 : 0.25; }

// The area two convex outlines have in common: b clipped by each side of a
// in turn (Sutherland-Hodgman). Outlines in either order of corners.
double sharedArea(const Quad& a, const Quad& b) {
    double turn = 0;
    for (int i = 0; i < 4; ++i) turn += a[i].cross(a[(i + 1) % 4]);
    const double sign = turn < 0 ? -1 : 1;
    std::vector<cv::Point2d> poly(b.begin(), b.end()), next;
    for (int i = 0; i < 4 && !poly.empty(); ++i) {
        const cv::Point2d p = a[i], d = a[(i + 1) % 4] - a[i];
        auto keep = [&](const cv::Point2d& x) { return sign * d.cross(x - p); };
        next.clear();
        for (std::size_t k = 0; k < poly.size(); ++k) {
            const cv::Point2d u = poly[k], v = poly[(k + 1) % poly.size()];
            const double ku = keep(u), kv = keep(v);
            if (ku >= 0) next.push_back(u);
            if ((ku >= 0) != (kv >= 0)) next.push_back(u + (v - u) * (ku / (ku - kv)));
        }
        poly.swap(next);
    }
    double s = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) s += poly[k].cross(poly[(k + 1) % poly.size()]);
    return std::abs(s) / 2;
}

// The share of the quad's area inside the frame. Its side may run nearly
// along the frame's border, which sharedArea, unlike OpenCV's convex
// intersection, measures reliably.
double shareInFrame(const Work& w, const Quad& q) {
    const double W = w.size.width, H = w.size.height;
    const Quad frame{cv::Point2d(0, 0), cv::Point2d(W, 0), cv::Point2d(W, H), cv::Point2d(0, H)};
    const double whole = area(q);
    return whole > 0 ? sharedArea(frame, q) / whole : 0;
}

// Whether a side of q with `visible` of its length in the frame shows enough
// of itself. A page whose side runs just outside the frame's border, nearly
// along it, shows only a sliver of that side, yet nearly all of the page is
// in view: on stills such a side may show as little as 8 %.
bool showsEnough(const Work& w, const Quad& q, double visible) {
    if (visible >= visibleShareNeeded(w)) return true;
    return w.budget.contours && visible >= 0.08 && shareInFrame(w, q) >= 0.9;
}

// An outline closed by the frame's border covers at least this share of the
// frame: a page running out of the frame is one the camera is close to, and a
// small patch at the frame's edge is mostly desk beside the page. At most
// kCutOutlinesScored such outlines are measured on the pixels.
constexpr double kCutOutlineArea = 0.3;
constexpr std::size_t kCutOutlinesScored = 24;
// How much of its last 15 % before the border a side meeting the border is
// backed along at least, and one of an outline closed at the frame's corner
// (see scoreQuad).
constexpr double kBorderRunOn = 0.25, kFrameCornerRunOn = 0.5;

// Whether a side of q runs along the frame's border (on stills, see
// frameBorders).
bool endsAtBorder(const Work& w, const Quad& q) {
    if (!w.budget.contours) return false;
    for (int i = 0; i < 4; ++i)
        if (alongBorder(q[i], q[(i + 1) % 4], w.size, 0.75)) return true;
    return false;
}

// The support of the lines 5.5, 8 and 10.5 pixels beside the side a→b:
// against its normal first, then towards it, shift by shift.
std::array<double, 6> supportBeside(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    std::array<double, 6> offset{};
    int k = 0;
    for (double shift : {5.5, 8.0, 10.5})
        for (double sign : {-1.0, 1.0}) {
            const cv::Point2d off = normal * (sign * shift);
            offset[k++] = sideEvidence(w, a + off, b + off, normal, false).support;
        }
    return offset;
}

// Whether the side a→b, with its unit normal, is a line of the desk's own
// pattern (a plank's seam, a stripe): lines 5.5 to 10.5 pixels to both
// sides of it are backed along it as well (the third lowest of the six more
// than half), not only beyond it as beside a page's side along a striped
// cloth.
bool desksPatternLine(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    std::array<double, 6> offset = supportBeside(w, a, b, normal);
    std::nth_element(offset.begin(), offset.begin() + 2, offset.end());
    return offset[2] > 0.5;
}

// Median colour of the working image along a→b, `offset` working pixels
// towards `normal` (or, with `rank`, each channel's value that share of the
// way up its sorted samples); samples outside the frame are skipped. False
// when too few samples are left.
bool medianColour(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double offset, cv::Vec3d& out,
                  double rank = 0.5) {
    ColourCounts ch;
    const int n = std::max(12, int(cv::norm(b - a) / 3));
    for (int i = 0; i < n; ++i) {
        cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (i + 0.5) / n) + normal * offset;
        if (!w.inside(p, 1)) continue;
        ch.add(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x)));
    }
    if (ch.size < 6) return false;
    out = ch.atRank(rank);
    return true;
}

// Whether the side a→b of an outline closed by the border (or of an outline
// taken round another, see hasDeskPatternSide), with its inward unit normal,
// is a line of the desk's pattern (see desksPatternLine) and not a page's
// side: the lines a few pixels beside a page's side may be backed
// on one hand of it, within by print running along it, beyond by a desk's
// grain it lies along (the nearest on the other hand by the side's own
// blurred edge), but where the other hand's lines are mostly not backed and
// the colour across the side changes by kPaperToDesk or more, it parts the
// paper from the desk and is the page's side. A seam or a stripe's edge has
// the desk's pattern on both hands, and the edge of a column of print the
// same paper on either side of it.
// A side of an outline closed by the border (`cut`, that outline) may have
// both hands backed and still be the page's: print running along it within
// (a pad's ruling, lines of text near the paper's end) and the desk's grain
// beyond. It parts the paper from the desk when the colour across it
// changes by kPaperOffDesk or more, every strip beyond it out to
// kStripeReach lies that far off the colour within too, and the colour
// within is the outline's paper (within kPaperWithin of its brightest
// tenth, see brightestColour): a stripe's edge of a cloth of two colours
// that far apart has the next pale stripe beyond it, a seam has the same
// wood on both sides, and the edge of a dark thing lying on the paper has
// that thing, not the paper, on one hand.
constexpr double kPaperToDesk = 100;

bool brightestColour(const Work& w, const Quad& q, cv::Vec3d& colour);

bool desksPatternLineAtBorder(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, const Quad* cut = nullptr) {
    const bool cutSide = cut != nullptr;
    constexpr double kPaperOffDesk = 150, kStripeReach = 16, kStripeStep = 1.5, kColourOffset = 3, kPaperWithin = 60;
    const std::array<double, 6> offset = supportBeside(w, a, b, inward);
    std::array<double, 6> sorted = offset;
    std::nth_element(sorted.begin(), sorted.begin() + 2, sorted.end());
    if (sorted[2] <= 0.5) return false;
    auto middle = [](double x, double y, double z) { return std::max(std::min(x, y), std::min(std::max(x, y), z)); };
    const bool bothHands = middle(offset[0], offset[2], offset[4]) > 0.5 && middle(offset[1], offset[3], offset[5]) > 0.5;
    if (bothHands && !cutSide) return true;
    cv::Vec3d within, beyond;
    if (!medianColour(w, a, b, inward, kColourOffset, within) || !medianColour(w, a, b, -inward, kColourOffset, beyond)) return true;
    if (!bothHands) return cv::norm(within - beyond) < kPaperToDesk;
    if (cv::norm(within - beyond) < kPaperOffDesk) return true;
    for (double d = kColourOffset + kStripeStep; d <= kStripeReach; d += kStripeStep) {
        cv::Vec3d strip;
        if (!medianColour(w, a, b, -inward, d, strip) || cv::norm(strip - within) < kPaperOffDesk) return true;
    }
    cv::Vec3d paper;
    return !brightestColour(w, *cut, paper) || cv::norm(paper - within) >= kPaperWithin;
}

// Whether the side a→b, with its unit normal, is an edge of a wide stripe
// or a check of the desk's cloth: it parts two colours (not a rule drawn
// across one paper), and in each third of it an edge of its own polarity
// runs along it at one spacing of 6 to 40 working pixels to both sides of
// it, on three quarters of the third. Wide stripes lie too far apart for
// desksPatternLine, whose offset lines fall on the cloth between them, and
// on a receding cloth their spacing changes along the side, so each third
// finds its own. A page's side has no edge beyond it that the paper repeats
// within at the same spacing.
bool repeatsAcross(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    constexpr int kNearest = 6, kFarthest = 40;
    constexpr double kBacked = 0.75, kColourOffset = 3, kColourChange = 60;
    cv::Vec3d in, out;
    if (!medianColour(w, a, b, normal, kColourOffset, in) || !medianColour(w, a, b, -normal, kColourOffset, out) ||
        cv::norm(in - out) < kColourChange)
        return false;
    const int n = std::max(8, int(cv::norm(b - a) / 2));
    std::vector<cv::Point2d> at;
    double own[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + (b - a) * ((i + 0.5) / n);
        if (!w.inside(p, 2)) continue;
        double best[2];
        edgeSupport(w, p, normal, best);
        own[0] += best[0], own[1] += best[1];
        at.push_back(p);
    }
    if (at.size() < 24) return false;
    const int polarity = own[0] >= own[1] ? 0 : 1;
    const std::size_t third = at.size() / 3;
    for (std::size_t from = 0; from < 3 * third; from += third) {
        bool repeats = false;
        for (int spacing = kNearest; spacing <= kFarthest && !repeats; ++spacing) {
            repeats = true;
            // Both sides must repeat: once one does not, the other is not walked.
            for (const double sign : {1.0, -1.0}) {
                if (!repeats) break;
                const cv::Point2d off = normal * (sign * spacing);
                double backed = 0;
                std::size_t seen = 0;
                for (std::size_t m = from; m < from + third; ++m) {
                    if (!w.inside(at[m] + off, 2)) continue;
                    double best[2];
                    edgeSupport(w, at[m] + off, normal, best);
                    backed += best[polarity];
                    ++seen;
                }
                repeats = repeats && 2 * seen >= third && backed > kBacked * double(seen);
            }
        }
        if (!repeats) return false;
    }
    return true;
}

// The unit normal of the side a→b that points to centre's side of it.
cv::Point2d inwardNormal(cv::Point2d a, cv::Point2d b, cv::Point2d centre) {
    const cv::Point2d d = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
    const cv::Point2d normal(-d.y, d.x);
    return normal.dot(centre - a) < 0 ? -normal : normal;
}

// Calls fn(i, a, b, d, normal) for each side a→b of q not along the frame's
// border, with its unit direction d and the unit normal into q, while fn
// returns true; true when every call did.
template <class Fn>
bool everySideOffBorder(const Work& w, const Quad& q, Fn fn) {
    const cv::Point2d centre = centreOf(q);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        if (alongBorder(a, b, w.size, 0.75)) continue;
        const cv::Point2d d = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
        if (!fn(i, a, b, d, inwardNormal(a, b, centre))) return false;
    }
    return true;
}

// Whether a side of q not along the frame's border is a line of the desk's
// pattern (see desksPatternLine).
bool hasPatternSide(const Work& w, const Quad& q) {
    return !everySideOffBorder(w, q, [&](int, cv::Point2d a, cv::Point2d b, cv::Point2d, cv::Point2d normal) {
        return !desksPatternLine(w, a, b, normal);
    });
}

// Whether the colour changes across every side of an outline closed by the
// frame's border all along it, as across a page's edge with paper on one
// side and desk on the other: every third of a side in view, and the last
// 15 % of it before the border, changes by at least a tenth of the most any
// of them does. A side running on past the page's corner across the desk, to
// the border or to a line of the desk, has desk on either side there.
bool changesAlongSides(const Work& w, const Quad& q) {
    return everySideOffBorder(w, q, [&](int i, cv::Point2d a, cv::Point2d b, cv::Point2d d, cv::Point2d normal) {
        double most = 0, least = 1e9;
        auto take = [&](cv::Point2d from, cv::Point2d to) {
            const SideEvidence e = sideEvidence(w, from, to, normal, true);
            if (e.samples < 3) return;
            const double change = cv::norm(e.inside / e.samples - e.outside / e.samples);
            most = std::max(most, change), least = std::min(least, change);
        };
        for (int k = 0; k < 3; ++k) take(a + (b - a) * (k / 3.0), a + (b - a) * ((k + 1) / 3.0));
        const double stretch = std::max(6.0, 0.15 * cv::norm(b - a));
        if (alongBorder(q[(i + 1) % 4], q[(i + 2) % 4], w.size, 0.75)) take(b - d * stretch, b);
        if (alongBorder(q[(i + 3) % 4], a, w.size, 0.75)) take(a, a + d * stretch);
        return !(most >= 20 && least < 0.1 * most);
    });
}

// The factors of an outline's score that its sides' edges give: how well
// they are backed, mostly by the weakest side, and how far the colours within
// them part from those beyond (see scoreQuad).
double edgeScoreOf(double meanSupport, double minSupport) { return 0.4 * meanSupport + 0.6 * minSupport; }
double contrastFactorOf(double contrast) { return 0.8 + 0.2 * std::min(1.0, contrast / 25.0); }

// The score of a quad in working pixels, 0..1.
double scoreQuad(const Work& w, const Quad& q, double* parts = nullptr) {
    cv::Point2d centre = centreOf(q);
    double minSupport = 1, sumSupport = 0, extension = 0, visible = 0;
    // The run-on before the desk's pattern is taken off, and with only a
    // pattern that backs the offset lines on both sides of the side taken
    // off (grain or stripes past the corners, desk on either hand): the
    // nested-outline rule asks the outer outline to end at its corners by
    // one of these.
    double rawExtension = 0;
    double patternedExtension = 0;
    cv::Vec3d in(0, 0, 0), out(0, 0, 0);
    int colourSamples = 0;
    // On stills, a side along the frame's border (see frameBorders) stands
    // for one wholly beyond the frame: it shows nothing for or against the
    // outline, which counts as if both its corners lay beyond the frame.
    // Such an outline's other sides must not be lines of the desk's own
    // pattern (a plank's seam, a stripe), which with the border close a
    // patch of desk: lines a few pixels to either side of each of them are
    // not backed along it as well, unless only those on one hand are and the
    // side parts paper from the desk (print or grain along a page's side,
    // see desksPatternLineAtBorder). The sides that meet the border run on up
    // to it, as a page's sides do where the frame cuts them; sides ending
    // short of it close the desk beside a sheet. A page running out of the
    // frame at both ends has two border sides, opposite ones; one covering a
    // corner of the frame two neighbouring ones, meeting at that corner.
    std::array<bool, 4> border{};
    for (int i = 0; i < 4; ++i) border[i] = w.budget.contours && alongBorder(q[i], q[(i + 1) % 4], w.size, 0.75);
    const bool cutOutline = border[0] || border[1] || border[2] || border[3];
    if (cutOutline) {
        if (area(q) < kCutOutlineArea * w.size.area()) return 0;
    }
    // Closed at the frame's corner, an outline stands on its two sides in
    // view alone, and each runs on to its border as a page's side does,
    // backed along half of its last stretch at least: a page in view on a
    // pale or overexposed desk otherwise joins the desk up to the frame's
    // corner through sides that fade out before the border.
    const bool atFrameCorner = (border[0] || border[2]) && (border[1] || border[3]);
    int cut = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d a = q[i], b = q[(i + 1) % 4];
        if (border[i]) {
            ++cut;
            continue;
        }
        const cv::Point2d d = (b - a) * (1 / std::max(1e-9, cv::norm(b - a))), normal = inwardNormal(a, b, centre);
        SideEvidence e = sideEvidence(w, a, b, normal, true, true);
        if (!showsEnough(w, q, e.visible)) return 0;
        // The stretches next to the border, where they show.
        const double stretch = std::max(6.0, 0.15 * cv::norm(b - a));
        for (const bool atEnd : {false, true}) {
            if (!border[atEnd ? (i + 1) % 4 : (i + 3) % 4]) continue;
            const SideEvidence end = atEnd ? sideEvidence(w, b - d * stretch, b, normal, false)
                                           : sideEvidence(w, a, a + d * stretch, normal, false);
            if (end.visible > 0 && end.support < (atFrameCorner ? kFrameCornerRunOn : kBorderRunOn)) return 0;
        }
        if (cutOutline && (desksPatternLineAtBorder(w, a, b, normal, &q) || repeatsAcross(w, a, b, normal))) return 0;
        // A side seen over a sliver is backed by little: its support counts
        // in proportion to what it shows.
        e.support *= std::min(1.0, e.visible / visibleShareNeeded(w));
        minSupport = std::min(minSupport, e.support);
        sumSupport += e.support;
        visible += e.visible;
        in += e.inside, out += e.outside, colourSamples += e.samples;
        // The line running on past either corner.
        double len = cv::norm(b - a), ext = std::max(6.0, 0.12 * len);
        SideEvidence before = sideEvidence(w, a - d * ext, a - d * 2.0, normal, false);
        SideEvidence after = sideEvidence(w, b + d * 2.0, b + d * ext, normal, false);
        double seen = before.visible + after.visible;
        if (seen > 0) {
            double runOn = (before.support * before.visible + after.support * after.visible) / seen;
            // On stills, a desk of parallel lines (stripes, wood grain, a
            // weave) backs the same stretches a few pixels to either side as
            // well: that is the desk's pattern, not this line running on.
            // The typical backing of such offset lines is taken off. The
            // nearest offset clears the side's own edge: edgeSupport looks
            // 1.5 pixels either side and a blurred edge, or the soft shadow
            // beside a page, spreads its gradient a few pixels further, so
            // lines closer than that are backed by the run-on itself (a mat's
            // grid line or a plank seam beside the side) rather than by a
            // pattern.
            double pattern = 0, patternBothSides = 0;
            if (w.budget.polarityRuns && runOn > 0.5) {
                std::vector<double> offset;
                for (double shift : {5.5, 8.0, 10.5})
                    for (double sign : {-1.0, 1.0}) {
                        const cv::Point2d off = normal * (sign * shift);
                        SideEvidence pb = sideEvidence(w, a - d * ext + off, a - d * 2.0 + off, normal, false);
                        SideEvidence pa = sideEvidence(w, b + d * 2.0 + off, b + d * ext + off, normal, false);
                        const double ps = pb.visible + pa.visible;
                        offset.push_back(ps > 0 ? (pb.support * pb.visible + pa.support * pa.visible) / ps : 0);
                    }
                std::sort(offset.begin(), offset.end());
                pattern = std::min(1.0, offset[offset.size() / 2]);
                patternBothSides = std::min(1.0, offset[2]);
            }
            extension += std::max(0.0, runOn - 0.5) * 2 * (1 - pattern);
            rawExtension += std::max(0.0, runOn - 0.5) * 2;
            patternedExtension += std::max(0.0, runOn - 0.5) * 2 * (1 - patternBothSides);
        }
    }
    double meanSupport = sumSupport / (4 - cut);
    double edgeScore = edgeScoreOf(meanSupport, minSupport);
    double contrast = 0;
    if (colourSamples > 0) contrast = cv::norm(in - out) / colourSamples;
    double share = area(q) / double(w.size.area());
    double sizeScore = std::min(1.0, 0.75 + 0.4 * std::sqrt(share));
    double extensionPenalty = 1 - 0.3 * extension / 4;
    // Corners beyond the frame are taken on trust: a page cut by the frame
    // has one, a rectangle made of texture lines along the borders several.
    int outside = 0;
    for (const auto& p : q) outside += !w.inside(p, -0.01 * std::max(w.size.width, w.size.height));
    const double trust = std::pow(0.92, outside + 2 * cut);
    if (parts) parts[0] = meanSupport, parts[1] = minSupport, parts[2] = contrast, parts[3] = sizeScore, parts[4] = rawExtension,
                 parts[5] = patternedExtension;
    return edgeScore * contrastFactorOf(contrast) * sizeScore * extensionPenalty * trust;
}

// The chord between the ends a→b of a side that bows off its fitted line:
// a lens's barrel or pincushion distortion, or a page's curl, bends a
// straight side, and the line through the whole side then misses its corners
// by a good part of the bow. A parabola through the points across the line
// gives the side's course; the chord joins its values where the side ends.
// Without a clear, modest bow the line itself is kept.
Line chordOfBow(const Line& line, const std::vector<cv::Point2d>& pts, const std::vector<double>& weights, cv::Point2d a,
                cv::Point2d b) {
    const cv::Point2d n(-line.dir.y, line.dir.x);
    const double ta = (a - line.point).dot(line.dir), tb = (b - line.point).dot(line.dir);
    const double half = 0.5 * std::abs(tb - ta), mid = 0.5 * (ta + tb);
    if (half < 20) return line;
    // Weighted least squares of r = c0 + c1 u + c2 u^2, u in [-1, 1] along
    // the side; points far off the first parabola (a shadow's stretch, a
    // fingertip) are dropped and it is fitted again.
    std::vector<double> us, rs;
    int low = 0, high = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        us.push_back(((pts[i] - line.point).dot(line.dir) - mid) / half);
        rs.push_back((pts[i] - line.point).dot(n));
        low += us.back() < -0.4, high += us.back() > 0.4;
    }
    // Both halves of the side must be seen for its bow to be measured.
    if (us.size() < 16 || low < 4 || high < 4) return line;
    std::vector<char> keep(us.size(), 1);
    cv::Vec3d c;
    auto bow = [&](double u) { return c[0] + c[1] * u + c[2] * u * u; };
    cv::Matx33d A;
    double spread = 0;
    for (int round = 0; round < 2; ++round) {
        A = cv::Matx33d::zeros();
        cv::Vec3d rhs(0, 0, 0);
        for (std::size_t k = 0; k < us.size(); ++k) {
            if (!keep[k]) continue;
            const cv::Vec3d f(1, us[k], us[k] * us[k]);
            A += weights[k] * f * f.t();
            rhs += weights[k] * rs[k] * f;
        }
        if (!cv::solve(A, rhs, c, cv::DECOMP_CHOLESKY)) return line;
        std::vector<double> off(us.size()), res;
        double sum = 0;
        for (std::size_t k = 0; k < us.size(); ++k) {
            off[k] = std::abs(rs[k] - bow(us[k]));
            if (keep[k]) res.push_back(off[k]), sum += weights[k] * off[k] * off[k];
        }
        spread = sum / std::max(1, int(res.size()) - 3);
        if (round == 1) break;
        std::nth_element(res.begin(), res.begin() + res.size() / 2, res.end());
        const double limit = std::max(0.75, 2.5 * res[res.size() / 2]);
        int left = 0;
        for (std::size_t k = 0; k < us.size(); ++k) {
            keep[k] = keep[k] && off[k] <= limit;
            left += keep[k];
        }
        if (left < 16) return line;
    }
    // The bow must stand clear of the scatter of the points about it.
    const cv::Matx33d cov = A.inv(cv::DECOMP_CHOLESKY) * spread;
    if (std::abs(c[2]) < 3 * std::sqrt(std::max(0.0, cov(2, 2)))) return line;
    // A bow of more than 2 % of the side is no lens or gentle curl but a
    // fold, a shadow or a stretch of something else along it.
    if (std::abs(c[2]) > 0.02 * 2 * half) return line;
    auto at = [&](double u) { return line.point + line.dir * (mid + u * half) + n * bow(u); };
    const cv::Point2d p = at(ta < tb ? -1 : 1), q = at(ta < tb ? 1 : -1);
    Line chord = Line::through(p, q);
    chord.support = line.support;
    return chord;
}

// Light (0 to 1) of an 8-bit sRGB value v in [0, 255], not necessarily
// whole: the standard decoding curve, tabled at whole values and
// interpolated between them.
double linearLight(double v) {
    static const std::array<double, 257> table = [] {
        std::array<double, 257> t{};
        for (int i = 0; i < 257; ++i) {
            const double c = std::min(i, 255) / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    v = std::clamp(v, 0.0, 255.0);
    const int i = int(v);
    return table[i] + (table[i + 1] - table[i]) * (v - i);
}

// The bilinear colour at p of a grey, BGR or BGRA image (alpha ignored; a
// grey image gives its level in all three channels), false where p lies
// outside the span of the image's pixel centres.
bool bilinearAt(const cv::Mat& img, cv::Point2d p, cv::Vec3d& v) {
    if (!(p.x >= 0 && p.y >= 0 && p.x < img.cols - 1 && p.y < img.rows - 1)) return false;
    const int cn = img.channels();
    const int x = int(p.x), y = int(p.y);
    const double fx = p.x - x, fy = p.y - y;
    const uchar* r0 = img.ptr<uchar>(y) + x * cn;
    const uchar* r1 = img.ptr<uchar>(y + 1) + x * cn;
    for (int c = 0; c < 3; ++c) {
        const int k = cn == 1 ? 0 : c;
        v[c] = (r0[k] * (1 - fx) + r0[k + cn] * fx) * (1 - fy) + (r1[k] * (1 - fx) + r1[k + cn] * fx) * fy;
    }
    return true;
}

// The strongest edge across the side a→b near each of its sample points on
// the full image, and the line through them (robust least squares). Points
// and results are source pixels. With `bowed`, the chord between the side's
// ends on its bowed course (chordOfBow) instead.
//
// Each edge is found on the photo's values but located in light: a lens
// blurs a page's edge in light, and the camera's tone curve then lifts the
// dark side of the blur more than the bright one, which moves the steepest
// change of value off the edge towards the darker side (outside a page
// lying on a darker desk, inside a grey card on a white one) by a good part
// of the blur's width. In light the blurred edge is symmetric again and its
// middle lies on it.
std::optional<Line> refineSide(const cv::Mat& bgr, cv::Point2d a, cv::Point2d b, cv::Point2d inward, double radius,
                               bool bowed = false, bool regrow = false) {
    const int samples = 48;
    std::vector<cv::Point2d> pts;
    std::vector<double> strength;
    std::vector<cv::Vec3d> profile;
    auto sample = [&](cv::Point2d p, cv::Vec3d& v) { return bilinearAt(bgr, p, v); };
    int polarityVotes[2] = {0, 0};
    struct Hit { cv::Point2d p; double s; int polarity; };
    std::vector<Hit> hits;
    std::vector<double> deriv;  // reused by every sample
    std::vector<cv::Vec3d> light;
    // The edge across the side at `base` on a band of half-width `r`, as an
    // offset along `inward`, with its strength and polarity. With `near`,
    // the edge is the one reached uphill from the sample nearest that offset
    // rather than the strongest on the band. `wide` is set when the edge's
    // change of light still stands above half its peak at an end of the
    // band: the band then holds only part of the edge.
    auto locate = [&](cv::Point2d base, double r, const double* near, double& at, double& strengthOut, int& polarityOut,
                      bool& wide) {
        wide = false;
        const double st = std::max(0.5, r / 12);
        const int ss = int(r / st);
        const int n = 2 * ss + 1;
        profile.resize(n), deriv.assign(n, 0.0), light.resize(n);
        for (int k = -ss; k <= ss; ++k)
            if (!sample(base + inward * (k * st), profile[k + ss])) return false;
        // Smoothed derivative across the side; the edge is its strongest point.
        double best = 0;
        int bestK = 0, bestPolarity = 0;
        for (int k = 2; k + 2 < n; ++k) {
            cv::Vec3d d = (profile[k + 1] + profile[k + 2] * 0.5) - (profile[k - 1] + profile[k - 2] * 0.5);
            double m = cv::norm(d);
            deriv[k] = m;
            if (m > best) {
                best = m, bestK = k;
                bestPolarity = (d[0] + d[1] + d[2]) > 0 ? 1 : 0;
            }
        }
        if (near) {
            bestK = std::clamp(int(std::lround(*near / st)) + ss, 2, n - 3);
            const cv::Vec3d d = (profile[bestK + 1] + profile[bestK + 2] * 0.5) - (profile[bestK - 1] + profile[bestK - 2] * 0.5);
            best = cv::norm(d);
            bestPolarity = (d[0] + d[1] + d[2]) > 0 ? 1 : 0;
        }
        if (best < 6 || bestK <= 2 || bestK + 3 >= n) return false;
        // The edge's middle in light: from the peak of the change of light
        // reached uphill from the peak of the change of value (see above),
        // the centre of the change over the run where it stays above half
        // that peak. On a sharp edge that is the peak; an edge blurred
        // wide or smeared by motion changes evenly across a band, whose
        // middle it is. A peak at the end of the samples is not located.
        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 3; ++ch) light[k][ch] = 255 * linearLight(profile[k][ch]);
        for (int k = 2; k + 2 < n; ++k)
            deriv[k] = cv::norm((light[k + 1] + light[k + 2] * 0.5) - (light[k - 1] + light[k - 2] * 0.5));
        for (;;) {
            const int next = deriv[bestK - 1] >= deriv[bestK + 1] ? bestK - 1 : bestK + 1;
            if (next < 2 || next + 2 >= n || deriv[next] <= deriv[bestK]) break;
            bestK = next;
        }
        wide = bestK <= 2 || bestK + 3 >= n;
        if (wide) return false;
        const double half = 0.5 * deriv[bestK];
        int low = bestK, high = bestK;
        while (low - 1 >= 2 && deriv[low - 1] >= half) --low;
        while (high + 2 < n && deriv[high + 1] >= half) ++high;
        wide = low <= 2 || high + 3 >= n;
        double mass = 0, moment = 0;
        for (int k = low; k <= high; ++k) mass += deriv[k] - half, moment += (deriv[k] - half) * (k - bestK);
        const double offset = mass > 1e-9 ? moment / mass : 0;
        at = (bestK - ss + offset) * st, strengthOut = best, polarityOut = bestPolarity;
        return true;
    };
    for (int i = 0; i < samples; ++i) {
        cv::Point2d base = a + (b - a) * (0.04 + 0.92 * (i + 0.5) / samples);
        double at = 0, s = 0;
        int pol = 0;
        bool wide = false;
        if (!locate(base, radius, nullptr, at, s, pol, wide)) continue;
        // With `regrow`, an edge blurred or smeared wider than the band is
        // cut off by it, and its middle on the band lies towards the band's
        // centre, where the pass before put the side: on a band twice (then
        // four times) as wide, centred on the same place, the same edge,
        // reached from the same point, is measured whole. Its middle then
        // still lies on the first band; one further off is another edge's.
        double r = radius;
        for (int grow = 0; regrow && grow < 2 && wide; ++grow) {
            r *= 2;
            const double from = at;
            double at2 = 0, s2 = 0;
            int pol2 = 0;
            if (!locate(base, r, &from, at2, s2, pol2, wide) || pol2 != pol || std::abs(at2) > radius) break;
            at = at2;
        }
        hits.push_back({base + inward * at, s, pol});
        ++polarityVotes[pol];
    }
    int polarity = polarityVotes[1] >= polarityVotes[0] ? 1 : 0;
    for (const auto& h : hits)
        if (h.polarity == polarity) pts.push_back(h.p), strength.push_back(h.s);
    if (pts.size() < 8) return std::nullopt;
    // Fit, then drop points far from the fit, twice.
    std::vector<char> use(pts.size(), 1);
    Line line;
    for (int round = 0; round < 3; ++round) {
        Line fit;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (use[i]) fit.accumulate(pts[i], pts[i], strength[i]);
        if (fit.sw <= 0) return std::nullopt;
        fit.settle();
        line = fit;
        if (round == 2) break;
        std::vector<double> res;
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (use[i]) res.push_back(line.distance(pts[i]));
        std::nth_element(res.begin(), res.begin() + res.size() / 2, res.end());
        double limit = std::max(0.75, 2.5 * res[res.size() / 2]);
        int kept = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            use[i] = line.distance(pts[i]) <= limit;
            kept += use[i];
        }
        if (kept < 6) return std::nullopt;
    }
    // The bow is fitted to every point of the side's polarity, with its own
    // rejection of strays: the line's drops the ends of a bowed side first.
    if (bowed) line = chordOfBow(line, pts, strength, a, b);
    // The refined side must stay close to the one it came from.
    cv::Point2d da = b - a;
    if (std::abs(line.dir.cross(da * (1 / cv::norm(da)))) > std::sin(6 * kPi / 180)) return std::nullopt;
    return line;
}

// On stills (`frameSides`) a side along the frame's border stays there.
// With `bowed` each side is the chord between its ends (chordOfBow).
// With `regrow`, an edge wider than the band is measured on a wider one (see
// refineSide).
Quad refineQuad(const cv::Mat& bgr, const Quad& q, double radius, bool frameSides = false, bool bowed = false,
                bool regrow = false) {
    cv::Point2d centre = centreOf(q);
    std::array<std::optional<Line>, 4> sides;
    const std::array<Line, 4> borders = frameBorders(bgr.size());
    for (int i = 0; i < 4; ++i) {
        cv::Point2d a = q[i], b = q[(i + 1) % 4];
        if (frameSides && alongBorder(a, b, bgr.size(), 1.0)) {
            for (const Line& l : borders)
                if (l.distance(a) <= 1.0 && l.distance(b) <= 1.0) sides[i] = l;
            continue;
        }
        sides[i] = refineSide(bgr, a, b, inwardNormal(a, b, centre), radius, bowed, regrow);
    }
    Quad out = q;
    for (int i = 0; i < 4; ++i) {
        // Corner i joins side i-1 (ending at it) and side i (starting at it).
        const auto& before = sides[(i + 3) % 4];
        const auto& after = sides[i];
        if (before && after) {
            if (auto p = intersect(*before, *after); p && cv::norm(*p - q[i]) < 4 * radius) out[i] = *p;
        }
    }
    return out;
}

// The colour of the photo's pixel nearest p, for grey, BGR and BGRA photos
// alike; false outside the photo.
bool photoColour(const cv::Mat& image, cv::Point2d p, cv::Vec3d& c) {
    const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows || image.depth() != CV_8U) return false;
    const std::uint8_t* px = image.ptr<std::uint8_t>(y) + std::size_t(x) * std::size_t(image.channels());
    if (image.channels() >= 3) c = cv::Vec3d(px[0], px[1], px[2]);
    else c = cv::Vec3d(px[0], px[0], px[0]);
    return true;
}

// A side found on a line printed on the page (a form's or a certificate's
// frame, a notebook's margin rule, a ruled line) has the page's own paper on
// both hands of it: the page runs on beyond it, past any further rules, to
// where that paper meets what the page lies on. Each tenth of the side's
// middle eight tenths is followed outward on the photo, as the median colour
// of nine points across the tenth at each pixel out, against the paper
// 3 × `unit` pixels within the side. The side must be a line of ink: from
// `unit` pixels within it, a stretch 60 or more off the paper (a page's own
// side on a sheet below shows only the soft shadow it casts, 20 to 40 off),
// then within 6 × `unit` pixels paper again, within 10 of that within for
// `unit` pixels (a sheet below is another stock, or the same one in shade;
// within 20 past a line 150 or more off the paper, heavy ink).
// The strip beyond stays within 20 of the paper, broken only by thin lines
// (3 × `unit` pixels at most) or by lines of ink as wide as the side's may
// be with the very paper past them, and the paper ends in a lasting change
// of colour (30 or more, held for 3 × `unit` pixels) within `reach` pixels,
// or, on a pale desk, in a thin shade with that desk past it. A
// side with the desk just beyond it, the usual case, fails the first test;
// one with paper beyond it and no end in reach (a line across a page running
// out of the frame) fails the last. Six tenths or more must agree on one
// line, each within 2 × `unit` of the offset most of them agree with, which
// then stands for the side.
std::optional<Line> papersEndBeyond(const cv::Mat& image, cv::Point2d a, cv::Point2d b, cv::Point2d inward, double reach,
                                    double unit) {
    constexpr int kTenths = 10, kAcross = 9, kAgree = 6;
    constexpr double kSamePaper = 20, kVerySame = 10, kInk = 60, kHeavyInk = 150, kEnd = 30;
    const double step = std::max(1.0, unit / 2.5);
    const double ruleWidth = 6 * unit, gapLine = 3 * unit, lasting = 3 * unit, agree = 2 * unit;
    const cv::Point2d along = b - a;
    std::vector<std::pair<double, double>> ends;  // position along the side (0..1), offset out
    auto medianAt = [&](double s0, double s1, double t, cv::Vec3d& out) {
        int n = 0;
        std::array<std::array<double, kAcross>, 3> ch{};
        for (int k = 0; k < kAcross; ++k) {
            const double s = s0 + (s1 - s0) * (k + 0.5) / kAcross;
            cv::Vec3d c;
            if (!photoColour(image, a + along * s - inward * t, c)) continue;
            for (int j = 0; j < 3; ++j) ch[std::size_t(j)][std::size_t(n)] = c[j];
            ++n;
        }
        if (n < kAcross * 2 / 3) return false;
        for (int j = 0; j < 3; ++j) {
            auto& v = ch[std::size_t(j)];
            std::nth_element(v.begin(), v.begin() + n / 2, v.begin() + n);
            out[j] = v[std::size_t(n / 2)];
        }
        return true;
    };
    for (int c = 0; c < kTenths; ++c) {
        const double s0 = 0.1 + 0.8 * c / kTenths, s1 = 0.1 + 0.8 * (c + 1) / kTenths;
        // The paper just within the side.
        cv::Vec3d paper;
        if (!medianAt(s0, s1, -3 * unit, paper)) continue;
        // Offsets from `unit` within the side (a side found a pixel off its
        // line's middle) out to the reach.
        const int k0 = -std::max(1, int(unit / step)), n = int(reach / step) + 1;
        std::vector<double> off(std::size_t(n - k0), -1);  // distance from the paper's colour, -1 out of the photo
        for (int k = k0; k < n; ++k) {
            cv::Vec3d col;
            if (medianAt(s0, s1, k * step, col)) off[std::size_t(k - k0)] = cv::norm(col - paper);
        }
        auto at = [&](int k) { return off[std::size_t(k - k0)]; };
        auto isPaper = [&](int k) { return at(k) >= 0 && at(k) < kSamePaper; };
        // The line the side lies on, then the same paper past it.
        int k = k0;
        const int ruleEnd = std::min(n, int(ruleWidth / step) + 1);
        while (k < ruleEnd && isPaper(k)) ++k;
        // A faint stroke beside the line (a frame's thin inner line, the
        // ring sharpening leaves) is passed over to the line itself.
        double dip = 0;
        while (k < ruleEnd && at(k) >= 0 && dip < kInk) {
            dip = 0;
            while (k < ruleEnd && !isPaper(k)) dip = std::max(dip, at(k)), ++k;
            while (dip < kInk && k < ruleEnd && isPaper(k)) ++k;
        }
        if (k >= ruleEnd || dip < kInk) continue;
        const int paperFrom = k;
        // Whether the paper just past a line of ink, up to `to`, is the very
        // paper within the side: beyond a page's own side on a sheet below
        // lies the sheet, another stock or the same one in the page's soft
        // shadow, and beyond a page's end on a pale desk its shade fades
        // into the desk. Past a line of heavy ink, which no shadow is, the
        // paper may differ as the strip does (the line's blur, the paper's
        // own unevenness).
        auto veryPaperPast = [&](int from, int to, double ink) {
            double near = 0;
            const int nearSteps = std::max(1, std::min(to - from, int(unit / step) + 1));
            for (int j = from; j < from + nearSteps; ++j) {
                if (at(j) < 0) return false;
                near += at(j);
            }
            return near / nearSteps < (ink >= kHeavyInk ? kSamePaper : kVerySame);
        };
        // The paper runs on, broken only by thin lines, to a lasting change.
        const int gapSteps = int(gapLine / step), lastSteps = std::max(2, int(lasting / step));
        // Whether the strip from `from` out to the reach or the photo's
        // border is a pale desk: off the paper within the side (not within
        // kVerySame of it) both over its first `lasting` pixels and over its
        // whole length, in the median, and flat, nine tenths of it within
        // kEnd + kVerySame of that paper. Past a thin line with print
        // beyond it the paper comes back; past a torn or curled end, or
        // over a cloth, the strip is print, paper and shade by turns.
        auto paleDeskOnward = [&](int from) {
            std::vector<double> v;
            for (int j = from; j < n && at(j) >= 0; ++j) v.push_back(at(j));
            if (int(v.size()) < 2 * lastSteps) return false;
            auto rank = [](std::vector<double> w, double q) {
                const auto nth = w.begin() + std::ptrdiff_t(q * double(w.size() - 1));
                std::nth_element(w.begin(), nth, w.end());
                return *nth;
            };
            return rank(std::vector<double>(v.begin(), v.begin() + lastSteps), 0.5) >= kVerySame &&
                   rank(v, 0.5) >= kVerySame && rank(v, 0.9) < kEnd + kVerySame;
        };
        int found = -1;
        while (k < n) {
            if (at(k) < 0) break;
            if (isPaper(k)) {
                ++k;
                continue;
            }
            int e = k;
            double deepest = 0;
            while (e < n && at(e) >= 0 && !isPaper(e)) deepest = std::max(deepest, at(e)), ++e;
            // A heavier rule (a certificate's double frame) is ink too, with
            // the very paper again beyond it; a line of heavy ink is no
            // page's shade, whatever lies past it.
            const bool rule = e < n && at(e) >= 0 && deepest >= kInk && (e - k) * step <= ruleWidth &&
                              (deepest >= kHeavyInk || veryPaperPast(e, n, deepest));
            if (e - k > gapSteps && !rule) {
                double sum = 0;
                int m = 0;
                for (int j = k; j < std::min(e, k + lastSteps); ++j) sum += at(j), ++m;
                if (e - k >= lastSteps && m > 0 && sum / m >= kEnd) found = k;
                break;
            }
            // On a pale desk the page's end may show only as its shade, the
            // desk past it differing from the paper by less than the change
            // looked for: a line whose far side is off the very paper from
            // just past it out to the reach is that end.
            if (deepest >= kEnd && paleDeskOnward(e)) {
                found = k;
                break;
            }
            k = e;
        }
        if (found < 0 || (found - paperFrom) * step < unit) continue;
        // The paper next to the line is the very paper within it.
        if (!veryPaperPast(paperFrom, found, dip)) continue;
        // The edge is where the change is half made.
        const double beyond = at(std::min(n - 1, found + lastSteps - 1));
        int h = found;
        while (h > paperFrom && at(h - 1) >= 0.5 * beyond) --h;
        ends.emplace_back(0.5 * (s0 + s1), (h - 0.5) * step);
    }
    if (int(ends.size()) < kAgree) return std::nullopt;
    // The offset most tenths agree with (the nearest of those equally
    // agreed with): tenths beyond a picture or a stamp in the margin find
    // the end elsewhere, and a median may fall between the two.
    double centre = 0;
    int most = 0;
    for (const auto& e : ends) {
        int m = 0;
        for (const auto& f : ends) m += std::abs(f.second - e.second) <= agree;
        if (m > most || (m == most && e.second < centre)) most = m, centre = e.second;
    }
    // A least-squares line through the tenths near it.
    double sw = 0, ss = 0, so = 0, sss = 0, sso = 0;
    for (const auto& [s, o] : ends) {
        if (std::abs(o - centre) > agree) continue;
        sw += 1, ss += s, so += o, sss += s * s, sso += s * o;
    }
    if (sw < kAgree) return std::nullopt;
    const double den = sw * sss - ss * ss;
    const double slope = std::abs(den) > 1e-12 ? (sw * sso - ss * so) / den : 0, at0 = (so - slope * ss) / sw;
    const cv::Point2d p0 = a - inward * at0, p1 = b - inward * (at0 + slope);
    if (at0 < unit || at0 + slope < unit) return std::nullopt;
    return Line::through(p0, p1);
}

// Every side of q found on a line printed on the page is moved out to where
// the paper ends (see papersEndBeyond), within 15 % of the outline's extent
// across the side (a form's or a certificate's margin, a notebook's margin
// rule), the corners where the moved lines meet their neighbours.
Quad outToPapersEnd(const cv::Mat& image, const Quad& q, double unit) {
    constexpr double kReach = 0.15;
    const cv::Point2d centre = centreOf(q);
    std::array<Line, 4> sides;
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        sides[std::size_t(i)] = Line::through(a, b);
        const double across = 0.5 * (sides[std::size_t(i)].distance(q[(i + 2) % 4]) + sides[std::size_t(i)].distance(q[(i + 3) % 4]));
        if (auto l = papersEndBeyond(image, a, b, inwardNormal(a, b, centre), kReach * across, unit))
            sides[std::size_t(i)] = *l, moved = true;
    }
    if (!moved) return q;
    const auto out = closedBy(sides);
    if (!out || area(*out) < area(q)) return q;
    return *out;
}

// Corners in image order: clockwise on screen, starting at the corner
// nearest the upper left.
Quad orderCorners(Quad q) {
    cv::Point2d c = centreOf(q);
    std::sort(q.begin(), q.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
    });
    int start = 0;
    for (int i = 1; i < 4; ++i)
        if (q[i].x + q[i].y < q[start].x + q[start].y) start = i;
    std::rotate(q.begin(), q.begin() + start, q.end());
    return q;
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
    o.confidence = float(std::clamp(confidence, 0.0, 1.0));
    return o;
}

Quad fromObservation(const RectangleObservation& o, cv::Size size) {
    auto px = [&](Point p) { return cv::Point2d(p.x * size.width, (1 - p.y) * size.height); };
    return {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)};
}

// A quick score from the lines' segments alone: how much of each side's
// visible part they cover, and how far they run on past the corners. Sides
// are given in the order q0-q1, q1-q2, q2-q3, q3-q0.
double coverageScore(const Work& w, const Quad& q, std::array<const Line*, 4> sides) {
    double minCover = 1, sumCover = 0, runOn = 0;
    int cut = 0;  // sides along the frame's border, as in scoreQuad
    for (int i = 0; i < 4; ++i) {
        cv::Point2d a = q[i], b = q[(i + 1) % 4];
        if (sides[i]->border) {
            ++cut;
            continue;
        }
        auto [f0, f1] = clipToFrame(a, b, w.size);
        if (!showsEnough(w, q, f1 - f0)) return 0;
        const Line& l = *sides[i];
        double ta = l.position(a), tb = l.position(b);
        double v0 = ta + (tb - ta) * f0, v1 = ta + (tb - ta) * f1;
        double cover = l.evidence(v0, v1) * std::min(1.0, (f1 - f0) / visibleShareNeeded(w));
        minCover = std::min(minCover, cover);
        sumCover += cover;
        double ext = std::max(6.0, 0.12 * std::abs(tb - ta)), sgn = tb > ta ? 1 : -1;
        double past = 0.5 * (l.evidence(ta - sgn * ext, ta - sgn * 2) + l.evidence(tb + sgn * 2, tb + sgn * ext));
        runOn += std::max(0.0, past - 0.5) * 2;
    }
    double share = area(q) / double(w.size.area());
    double sizeScore = std::min(1.0, 0.75 + 0.4 * std::sqrt(share));
    int outside = 0;
    for (const auto& p : q) outside += !w.inside(p, -0.01 * std::max(w.size.width, w.size.height));
    return (0.4 * sumCover / (4 - cut) + 0.6 * minCover) * sizeScore * (1 - 0.3 * runOn / 4) * std::pow(0.92, outside + 2 * cut);
}

// Four-cornered outlines of the regions closed by edges (Canny on the grey
// image at two sensitivities), in working pixels.
std::vector<Quad> contourQuads(const Work& w) {
    std::vector<Quad> quads;
    cv::Mat blurred;
    cv::GaussianBlur(w.grey, blurred, cv::Size(5, 5), 0);
    const double minArea = 0.05 * w.size.area();
    for (auto [lo, hi] : {std::pair{30.0, 90.0}, std::pair{75.0, 200.0}}) {
        cv::Mat edges;
        cv::Canny(blurred, edges, lo, hi);
        cv::dilate(edges, edges, cv::Mat());
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& c : contours) {
            if (std::abs(cv::contourArea(c)) < minArea) continue;
            std::vector<cv::Point> hull, poly;
            cv::convexHull(c, hull);
            for (double eps : {0.02, 0.04}) {
                cv::approxPolyDP(hull, poly, eps * cv::arcLength(hull, true), true);
                if (poly.size() != 4) continue;
                Quad q;
                for (int i = 0; i < 4; ++i) q[i] = cv::Point2d(poly[i].x, poly[i].y);
                if (isConvex(q) && cornerDeviation(q) <= 45) quads.push_back(q);
                break;
            }
        }
    }
    return quads;
}

// A white page on a pale desk (laminate, glass, light stone), lit or
// exposed so that the desk is nearly as bright as the paper, shows its side
// as a faint step, which the segment finder finds only in pieces, sometimes
// one near a corner only. Per stretch of kFaintStretch working pixels along
// the line l, from l.start, whether the line runs on there as such a step:
// backed along three quarters by edges of one polarity, with pale colours on
// either side that differ by little (print, a rule or a shadow's edge stands
// out far more). Empty when it runs on so nowhere.
constexpr double kFaintStretch = 8;
constexpr std::size_t kLeastRun = 3;
std::vector<char> faintStretches(const Work& w, const Line& l) {
    constexpr double kBacked = 0.75, kOneWay = 0.25, kPale = 170, kFaint = 40, kOff = 3;
    std::vector<char> faint;
    if (l.border || l.brighter.size() < 2) return faint;
    const double length = double(l.brighter.size() - 1);
    const cv::Point2d normal(-l.dir.y, l.dir.x);
    for (double u = l.start; u + kFaintStretch <= l.start + length; u += kFaintStretch) {
        // One polarity only: a thin printed rule backs both, its dark line
        // brighter towards the paper on either side.
        const std::size_t i0 = std::size_t(u - l.start), i1 = i0 + std::size_t(kFaintStretch);
        const double brighter = (l.brighter[i1] - l.brighter[i0]) / kFaintStretch, darker = (l.darker[i1] - l.darker[i0]) / kFaintStretch;
        bool isFaint = std::max(brighter, darker) >= kBacked && std::min(brighter, darker) <= kOneWay;
        cv::Vec3d side[2] = {{0, 0, 0}, {0, 0, 0}};
        for (int s = 0; s < 2 && isFaint; ++s)
            for (double f : {0.2, 0.5, 0.8}) {
                const cv::Point2d q = l.point + l.dir * (u + f * kFaintStretch) + normal * (s ? -kOff : kOff);
                if (!w.inside(q, 0)) {
                    isFaint = false;
                    break;
                }
                const cv::Vec3b c = w.bgr.at<cv::Vec3b>(int(q.y + 0.5), int(q.x + 0.5));
                side[s] += cv::Vec3d(c[0], c[1], c[2]) * (1.0 / 3);
            }
        isFaint = isFaint && greyOf(side[0]) >= kPale && greyOf(side[1]) >= kPale && cv::norm(side[0] - side[1]) < kFaint;
        faint.push_back(char(isFaint ? (brighter > darker ? 1 : 2) : 0));
    }
    // It runs on with the polarity it has where its segments lie: a page's
    // side brighter within than the desk does not run on along a faint edge
    // of the other polarity (a pale object's beyond it, a shadow's).
    double towards[2] = {0, 0};
    for (const auto& [c0, c1] : l.covered) {
        const auto index = [&](double t) { return std::size_t(std::clamp(t - l.start, 0.0, length)); };
        towards[0] += l.brighter[index(c1)] - l.brighter[index(c0)];
        towards[1] += l.darker[index(c1)] - l.darker[index(c0)];
    }
    const char way = towards[0] >= towards[1] ? 1 : 2;
    for (auto& f : faint) f = char(f == way);
    // And runs on so for a while: the ragged edge of a column of text backs
    // a stretch here and there.
    std::vector<char> runs(faint.size(), 0);
    bool any = false;
    for (std::size_t k = 0; k < faint.size();) {
        std::size_t end = k;
        while (end < faint.size() && faint[end]) ++end;
        if (end - k >= kLeastRun) std::fill(runs.begin() + long(k), runs.begin() + long(end), 1), any = true;
        k = std::max(end, k + 1);
    }
    if (!any) runs.clear();
    return runs;
}

int sideRunOver(const Work& w, const Quad& outer, const Quad& part, double grown = 1.25);

// See candidates: outlines beyond those measured first, covered nearly as
// well as the best one and running one of the best on past a side, of which
// the largest are measured besides.
constexpr double kLargestCovered = 0.9;
constexpr std::size_t kLargestScored = 8, kLargestParts = 10;

// Candidate quads from pairs of roughly opposite lines, best first.
std::vector<Scored> candidates(const Work& w, const std::vector<Line>& found) {
    std::vector<Scored> out, closedByBorder;
    // On stills the frame's borders join the lines: a page reaching past the
    // frame with one side wholly beyond it shows three sides, and the border
    // closes its outline where the photo ends; one running out of the frame
    // at both ends shows two, closed by two opposite borders, and one
    // covering a corner of the frame two, closed by the borders meeting there.
    std::vector<Line> withBorders;
    if (w.budget.contours) {
        withBorders = found;
        for (const Line& b : frameBorders(w.size)) withBorders.push_back(b);
    }
    const std::vector<Line>& lines = w.budget.contours ? withBorders : found;
    const int n = int(lines.size());
    const double longSide = std::max(w.size.width, w.size.height);
    const double margin = 0.25 * longSide, reach = (w.budget.contours ? 0.3 : 0.15) * longSide;
    const double minSide = 0.12 * std::min(w.size.width, w.size.height);
    const double parallel = std::sin(40 * kPi / 180), crossing = std::sin(45 * kPi / 180);
    // On stills, where each line runs on as a faint step (see faintStretches).
    std::vector<std::vector<char>> faint(lines.size());
    if (w.budget.polarityRuns)
        for (std::size_t i = 0; i < lines.size(); ++i) faint[i] = faintStretches(w, lines[i]);
    auto within = [&](cv::Point2d p) {
        return p.x > -margin && p.y > -margin && p.x < w.size.width + margin && p.y < w.size.height + margin;
    };
    // How far past the stretches a line covers a point along it lies.
    // Where that stretch of the line is clipped to white on stills, only the
    // part that shows counts: a side fades into glare as into the frame. Nor,
    // on stills, does the part where the line runs on from its segments' end
    // as a faint step on a pale desk (see faintStretches), through breaks of
    // a stretch at most: that is the side, which the segment finder lost.
    auto gap = [&](const Line& l, cv::Point2d p) {
        double t = l.position(p), best = 1e18, from = t;  // from: the nearest stretch's end
        for (const auto& [a, b] : l.covered) {
            const double g = t < a ? a - t : t > b ? t - b : 0.0;
            if (g < best) best = g, from = t < a ? a : t > b ? b : t;
        }
        if (best <= reach || !w.budget.polarityRuns || best > 2 * longSide) return best;
        // Walked from that end towards p.
        const cv::Point2d normal(-l.dir.y, l.dir.x);
        const std::vector<char>& pale = faint[std::size_t(&l - lines.data())];
        if (pale.empty() && w.clipped.empty()) return best;
        const double step = t > from ? 1.0 : -1.0;
        double shown = 0, broken = 0;
        for (double u = from; (u - t) * step < 0; u += step) {
            const double k = std::floor((u - l.start) / kFaintStretch);
            const bool isFaint = k >= 0 && k < double(pale.size()) && pale[std::size_t(k)];
            if (isFaint && broken <= kFaintStretch) {
                broken = 0;
                continue;
            }
            if (w.unseen(l.point + l.dir * u, normal)) continue;
            shown += 1, broken += 1;
        }
        return shown;
    };
    // On stills a line whose segments end at a corner marks it well, and the
    // other line there may fall short of it by more than `reach`: by as much
    // as its own segments cover in all, up to kLongReach times `reach`. A
    // long side of a receipt or a page can lose the segments along half its
    // length (its edge blurred over paper below, or broken into pieces too
    // short for the line search), while the side across ends at the corner
    // and shows where it is. A line running on through the point does not
    // mark a corner there: a line printed across a page crosses its sides.
    constexpr double kEndsAtCorner = 12, kLongReach = 1.5;
    auto endsAt = [&](const Line& l, cv::Point2d p) {
        if (!w.budget.contours || l.covered.empty()) return false;
        const double t = l.position(p);
        return std::abs(t - l.covered.front().first) <= kEndsAtCorner || std::abs(t - l.covered.back().second) <= kEndsAtCorner;
    };
    auto longReach = [&](const Line& l) {
        double shown = 0;
        for (const auto& [c0, c1] : l.covered) shown += c1 - c0;
        return std::max(reach, std::min(kLongReach * reach, shown));
    };
    // Plausible corners: two crossing lines that meet inside the margin,
    // near where both have segments (or beyond the frame).
    std::vector<std::optional<cv::Point2d>> corner(std::size_t(n) * std::size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (std::abs(lines[i].dir.cross(lines[j].dir)) < crossing) continue;
            auto x = intersect(lines[i], lines[j]);
            if (!x || !within(*x)) continue;
            if (lines[i].border || lines[j].border) {
                // A side meets the border where it leaves the frame, which
                // its segments reach (or, near a corner of the frame, beyond
                // it, where the page's corner is cut as well).
                // Two borders meet at a frame's corner, which a page
                // covering it holds.
                const Line& side = lines[i].border ? lines[j] : lines[i];
                if (!side.border && gap(side, *x) > reach) continue;
            } else if (w.inside(*x, 0)) {
                const double gi = gap(lines[i], *x), gj = gap(lines[j], *x);
                if (!((gi <= reach && gj <= reach) || (endsAt(lines[i], *x) && gj <= longReach(lines[j])) ||
                      (endsAt(lines[j], *x) && gi <= longReach(lines[i]))))
                    continue;
            }
            corner[std::size_t(i) * n + j] = corner[std::size_t(j) * n + i] = x;
        }
    struct Pair { int a, b; };
    std::vector<Pair> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (std::abs(lines[i].dir.cross(lines[j].dir)) > parallel) continue;
            if (lines[i].distance(lines[j].point) < minSide) continue;
            pairs.push_back({i, j});
        }
    auto at = [&](int i, int j) -> const std::optional<cv::Point2d>& { return corner[std::size_t(i) * n + j]; };
    // Two pairs make an outline only where each line of one meets both lines
    // of the other at a corner. Per line, the lines it meets as bits; the
    // pairs are listed by their first line and then their second, so the
    // pairs after one whose lines both meet both of its lines are found, in
    // the same order, among the pairs of the lines the two meet.
    const std::size_t words = (std::size_t(n) + 63) / 64;
    std::vector<std::uint64_t> meets(std::size_t(n) * words, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (at(i, j)) meets[std::size_t(i) * words + std::size_t(j) / 64] |= std::uint64_t(1) << (j % 64);
    std::vector<std::size_t> pairsFrom(std::size_t(n) + 1, pairs.size());
    for (std::size_t r = pairs.size(); r-- > 0;) pairsFrom[std::size_t(pairs[r].a)] = r;
    for (int i = n - 1; i >= 0; --i) pairsFrom[std::size_t(i)] = std::min(pairsFrom[std::size_t(i)], pairsFrom[std::size_t(i) + 1]);
    std::vector<std::uint64_t> both(words);
    std::vector<std::size_t> following;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const int ia = pairs[p].a, ib = pairs[p].b;
        for (std::size_t k = 0; k < words; ++k)
            both[k] = meets[std::size_t(ia) * words + k] & meets[std::size_t(ib) * words + k];
        auto meetsBoth = [&](int c) { return (both[std::size_t(c) / 64] >> (c % 64)) & 1; };
        following.clear();
        for (int c = ia + 1; c < n; ++c) {
            if (!meetsBoth(c)) continue;
            for (std::size_t r = std::max(pairsFrom[std::size_t(c)], p + 1); r < pairsFrom[std::size_t(c) + 1]; ++r)
                if (meetsBoth(pairs[r].b)) following.push_back(r);
        }
        for (const std::size_t r : following) {
            const int ic = pairs[r].a, id = pairs[r].b;
            if (ic == ia || ic == ib || id == ia || id == ib) continue;
            const int borders = lines[ia].border + lines[ib].border + lines[ic].border + lines[id].border;
            if (borders > 2) continue;
            const auto &p0 = at(ia, ic), &p1 = at(ic, ib), &p2 = at(ib, id), &p3 = at(id, ia);
            if (!p0 || !p1 || !p2 || !p3) continue;
            Quad q{*p0, *p1, *p2, *p3};
            if (!isConvex(q) || cornerDeviation(q) > 45) continue;
            double s = coverageScore(w, q, {&lines[ic], &lines[ib], &lines[id], &lines[ia]});
            if (s <= 0.25) continue;
            if (lines[ia].border || lines[ib].border || lines[ic].border || lines[id].border) {
                if (area(q) >= kCutOutlineArea * w.size.area()) closedByBorder.push_back({q, s});
            } else
                out.push_back({q, s});
        }
    }
    // Only the most promising are measured on the pixels; outlines closed by
    // the border are measured besides, a few of them, so that they take no
    // other outline's place.
    auto byScore = [](const Scored& x, const Scored& y) { return x.score > y.score; };
    std::sort(out.begin(), out.end(), byScore);
    // On stills the lines across a page (the folds of a folded page, a
    // pad's ruling) make many outlines of its parts, each covered nearly as
    // well as the page's own, and they can fill the list measured on the
    // pixels: the largest few outlines beyond it covered from
    // kLargestCovered of the best one are measured too, when they lie in the
    // frame (within 2 % of its longer side) and run one of the kLargestParts
    // best covered outlines on over one of its sides (holding it and 1.25
    // times its area, its three other sides along theirs), as the page runs
    // on past a fold the panel before it (see wholeAcrossCrease).
    if (out.size() > w.budget.pixelScored) {
        std::vector<Scored> rest;
        if (w.budget.contours) {
            const double least = kLargestCovered * out.front().score;
            const double near = 0.02 * longSide;
            // Whether q lies in the frame and runs one of the best covered
            // outlines on over one of its sides.
            auto runsOnPart = [&](const Quad& q) {
                if (std::any_of(q.begin(), q.end(), [&](cv::Point2d p) { return !w.inside(p, -near); })) return false;
                for (std::size_t k = 0; k < std::min(out.size(), kLargestParts); ++k)
                    if (sideRunOver(w, q, out[k].quad) >= 0) return true;
                return false;
            };
            for (std::size_t i = w.budget.pixelScored; i < out.size(); ++i)
                if (out[i].score >= least && runsOnPart(out[i].quad)) rest.push_back(out[i]);
            const std::size_t take = std::min(rest.size(), kLargestScored);
            std::partial_sort(rest.begin(), rest.begin() + long(take), rest.end(),
                              [](const Scored& x, const Scored& y) { return area(x.quad) > area(y.quad); });
            rest.resize(take);
        }
        out.resize(w.budget.pixelScored);
        out.insert(out.end(), rest.begin(), rest.end());
    }
    std::sort(closedByBorder.begin(), closedByBorder.end(), byScore);
    if (closedByBorder.size() > kCutOutlinesScored) closedByBorder.resize(kCutOutlinesScored);
    out.insert(out.end(), closedByBorder.begin(), closedByBorder.end());
    for (auto& c : out) c.score = scoreQuad(w, c.quad);
    // Outlines of edge regions as well: they catch a page whose side the line
    // search missed among stripes or clutter.
    if (w.budget.contours)
        for (const auto& q : contourQuads(w)) {
            double sc = scoreQuad(w, q);
            if (sc > 0.25) out.push_back({q, sc});
        }
    std::sort(out.begin(), out.end(), [](const Scored& x, const Scored& y) { return x.score > y.score; });
    return out;
}

// Whether a side of outer not along the frame's border is a line of the
// desk's pattern with something other than paper on either side of it. A
// form's rules or a table's lines ruled across a page back lines beside them
// as a desk's grain does, but the same paper as within inner, a part of that
// page, lies on both sides of each of them; a plank's seam or a cloth's
// stripe has the desk on both sides. A page's own side laid along the
// grain, its print running close within it, is told from a seam as a side
// of an outline closed by the border is (see desksPatternLineAtBorder): the
// lines on one hand of it only are backed, and it parts paper from the desk;
// inner, a block of print or a picture, holds no paper to match then.
bool hasDeskPatternSide(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kFar = 12, kSame = 30;
    const cv::Point2d centre = centreOf(inner);
    std::vector<cv::Vec3d> inside;
    for (int i = 0; i < 4; ++i) {
        cv::Vec3d c;
        if (medianColour(w, inner[i], inner[(i + 1) % 4], inwardNormal(inner[i], inner[(i + 1) % 4], centre), kFar, c))
            inside.push_back(c);
    }
    if (inside.empty()) return hasPatternSide(w, outer);
    // The paper: the brightest of what lies just within inner's sides (a
    // band or a picture may run along some of them).
    const cv::Vec3d paper = *std::max_element(inside.begin(), inside.end(),
                                              [](const cv::Vec3d& x, const cv::Vec3d& y) { return greyOf(x) < greyOf(y); });
    return !everySideOffBorder(w, outer, [&](int, cv::Point2d a, cv::Point2d b, cv::Point2d, cv::Point2d normal) {
        if (!desksPatternLineAtBorder(w, a, b, normal)) return true;
        cv::Vec3d in, out;
        if (!medianColour(w, a, b, normal, kFar, in) || !medianColour(w, a, b, -normal, kFar, out)) return false;
        return cv::norm(in - paper) < kSame && cv::norm(out - paper) < kSame;
    });
}

// Median colours of the strips `band` working pixels inside and outside the
// side a→b of an outline with the given centre, and the side's direction and
// inward normal. False when either strip is mostly out of the frame.
bool stripsAcross(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d centre, double band, cv::Vec3d& inside,
                  cv::Vec3d& outside, cv::Point2d& along, cv::Point2d& inward) {
    along = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
    inward = cv::Point2d(-along.y, along.x);
    if (inward.dot(centre - a) < 0) inward = -inward;
    return medianColour(w, a, b, inward, band, inside) && medianColour(w, a, b, -inward, band, outside);
}

// How far two colours differ in tint, brightness aside: the largest
// difference of a channel's share of the three. Papers of another tint
// (green, pink or yellow stock against white) differ by kOtherTint or more;
// the same paper in a shadow, which dims every channel alike, by less.
// A sheet of other stock under a page or beside it (a cream or ivory sheet
// or leaf against white paper) differs from it by kOtherStock or more.
constexpr double kOtherTint = 0.03, kOtherStock = 0.02;
double tintStep(const cv::Vec3d& x, const cv::Vec3d& y) {
    const double sx = std::max(1.0, x[0] + x[1] + x[2]), sy = std::max(1.0, y[0] + y[1] + y[2]);
    double most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(x[k] / sx - y[k] / sy));
    return most;
}

// Whether q looks like a sheet of its own, duller than the brighter strip
// round it: ink (marks clearly darker than the paper a few marks away) on
// paper that reaches the strip's brightness in a fifth of it at most (glare
// and lit folds). A grey, off-white or
// coloured page lying on whiter paper, a book or a light cloth looks so, and
// so does dark stock printed in light ink on a lighter desk (an even ground
// with marks brighter than it, the ground nowhere as bright as the strip); a
// picture or a table printed on a page does not, for the page's own paper
// shows between its lines, or it is one flat colour without marks, or it
// holds highlights as bright as the paper round it.
bool sheetOfItsOwn(const Work& w, const Quad& q, int side, const cv::Vec3d& paperColour, const cv::Vec3d& stripColour) {
    const double paperInside = greyOf(paperColour), strip = greyOf(stripColour);
    constexpr int kGrid = 48, kNear = 2;
    constexpr double kDepth = 0.35, kAsBright = 10, kInkDepth = 50, kMostlyDull = 0.2, kInked = 0.02, kPaperLike = 0.65;
    constexpr double kEvenPaper = 0.5, kBlurredInkDepth = 30;
    // Papers differ in whiteness far less than print does: a side much
    // darker than the strip beyond it is ink, unless it is dark paper of its
    // own (black, navy or another deep stock) printed in light ink: an even
    // ground darker than all its marks, where a printed picture or block is
    // uneven or holds no marks.
    const bool dark = paperInside < kPaperLike * strip;
    const cv::Point2d a = q[side], b = q[(side + 1) % 4], c = q[(side + 2) % 4], d = q[(side + 3) % 4];
    struct Marks {
        int seen = 0, bright = 0, ink = 0;
        std::vector<double> ground;  // dark paper: the paper round each point
    };
    // The part of the outline from the side to `depth` of the way across.
    auto measure = [&](double depth, double inkDepth) {
        Marks m;
        std::vector<double> g(std::size_t(kGrid) * kGrid, -1), mean(g.size(), -1);
        for (int r = 0; r < kGrid; ++r)
            for (int k = 0; k < kGrid; ++k) {
                const double u = 0.05 + 0.9 * (k + 0.5) / kGrid, v = depth * (0.05 + 0.95 * (r + 0.5) / kGrid);
                const cv::Point2d p = (a + (b - a) * u) * (1 - v) + (d + (c - d) * u) * v;
                if (!w.inside(p, 1)) continue;
                g[std::size_t(r) * kGrid + k] = w.grey.at<uchar>(int(p.y), int(p.x));
                mean[std::size_t(r) * kGrid + k] = greyOf(cv::Vec3d(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x))));
            }
        // Ink is darker than the paper a few marks away, or lighter on dark
        // paper: the paper at a mark is the brightest (darkest) of the marks
        // seen within kNear of it in both directions, taken along each row
        // and then down the columns of those (marks out of view count as
        // neither).
        const double none = dark ? 1e9 : -1e9;
        auto better = [dark](double x, double y) { return dark ? std::min(x, y) : std::max(x, y); };
        std::vector<double> along(g.size(), none);
        for (int r = 0; r < kGrid; ++r)
            for (int k = 0; k < kGrid; ++k) {
                double x = none;
                for (int cc = std::max(0, k - kNear); cc <= std::min(kGrid - 1, k + kNear); ++cc) {
                    const double n = g[std::size_t(r) * kGrid + cc];
                    if (n >= 0) x = better(x, n);
                }
                along[std::size_t(r) * kGrid + k] = x;
            }
        for (int r = 0; r < kGrid; ++r)
            for (int k = 0; k < kGrid; ++k) {
                const double v = g[std::size_t(r) * kGrid + k];
                if (v < 0) continue;
                ++m.seen;
                double paper = v;
                for (int rr = std::max(0, r - kNear); rr <= std::min(kGrid - 1, r + kNear); ++rr)
                    paper = better(paper, along[std::size_t(rr) * kGrid + k]);
                // Light ink on dark paper may well be as bright as the strip:
                // there the paper round it must not be. Light paper's
                // brightness is the mean of its channels, as the strip's is:
                // yellow paper's luminance nearly matches white paper's.
                m.bright += (dark ? paper : mean[std::size_t(r) * kGrid + k]) >= strip - kAsBright;
                m.ink += std::abs(paper - v) > inkDepth;
                if (dark) m.ground.push_back(paper);
            }
        return m;
    };
    // The paper's brightness is judged on the part of the outline along the
    // side only: a shadow or a lighting gradient across the sheet changes the
    // strip and this part alike.
    Marks near = measure(kDepth, kInkDepth);
    if (near.seen <= kGrid * kGrid / 4 || near.bright >= kMostlyDull * near.seen) return false;
    // A tinted sheet (green, pink or yellow stock, not the same paper in a
    // shadow, which dims every channel alike) on whiter paper may keep its
    // print clear of the side, or show it blurred: ink anywhere on it, marks
    // less deep than sharp print's, makes it a sheet too.
    if (near.ink <= kInked * near.seen) {
        if (tintStep(paperColour, stripColour) < kOtherTint) return false;
        const Marks whole = measure(1.0, kBlurredInkDepth);
        if (whole.seen <= kGrid * kGrid / 4 || whole.ink <= kInked * whole.seen) return false;
    }
    if (!dark) return true;
    // Even: the ground varies by less than half its step to the strip, so
    // light falling across a dark page, which spans more of its few grey
    // levels, does not make it a picture.
    std::sort(near.ground.begin(), near.ground.end());
    return near.ground[near.ground.size() * 9 / 10] - near.ground[near.ground.size() / 10] < kEvenPaper * (strip - paperInside);
}

// The grey that the brightest tenth of the quad's inside reaches: where the
// outline holds some of its page's paper, the paper's brightness.
// The points of a kInsideGrid x kInsideGrid grid over the quad's inside,
// kept off its sides, that lie in view: fn(p) for each. Returns how many.
constexpr int kInsideGrid = 24;
template <typename Fn>
int forEachInsidePoint(const Work& w, const Quad& q, Fn fn) {
    int seen = 0;
    for (int r = 0; r < kInsideGrid; ++r)
        for (int k = 0; k < kInsideGrid; ++k) {
            const double u = 0.05 + 0.9 * (k + 0.5) / kInsideGrid, v = 0.05 + 0.9 * (r + 0.5) / kInsideGrid;
            const cv::Point2d p = (q[0] + (q[1] - q[0]) * u) * (1 - v) + (q[3] + (q[2] - q[3]) * u) * v;
            if (!w.inside(p, 1)) continue;
            ++seen;
            fn(p);
        }
    return seen;
}

double brightestTenth(const Work& w, const Quad& q) {
    std::vector<int> g;
    g.reserve(kInsideGrid * kInsideGrid);
    forEachInsidePoint(w, q, [&](cv::Point2d p) { g.push_back(w.grey.at<uchar>(int(p.y), int(p.x))); });
    if (g.size() < kInsideGrid * kInsideGrid / 4) return -1;
    std::nth_element(g.begin(), g.begin() + long(g.size() * 9 / 10), g.end());
    return g[g.size() * 9 / 10];
}

// The share of the inside of q (kept off its sides) that is paper like
// `paper`: of its tint and at least about as bright (the light may fall
// unevenly across a page, and the paper further in be the brighter); -1
// when too little of q is in view. A page holds its own paper round and
// between what is printed on it, a tinted or duller sheet its own stock.
double shareOfPaper(const Work& w, const Quad& q, const cv::Vec3d& paper) {
    constexpr double kAsBright = 12;
    int same = 0;
    const int seen = forEachInsidePoint(w, q, [&](cv::Point2d p) {
        const cv::Vec3d c(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x)));
        same += greyOf(c) >= greyOf(paper) - kAsBright && tintStep(c, paper) < kOtherStock;
    });
    return seen < kInsideGrid * kInsideGrid / 4 ? -1 : double(same) / seen;
}

// Whether `c` is the paper of colour `paper` dimmed by uneven light: the
// same tint (a shade dims every channel alike) and from three quarters of
// its brightness up to all of it. Light falling off across a page, or a
// phone's vignetting, darkens the paper towards the frame's border by more
// than one step of a strip's colour allows; a desk differs in tint or lies
// far darker. Paper of the page's tint under it (a book's leaf, a sheet) in
// shade dims so too: callers ask it only beyond a side with the very same
// paper on either side.
bool dimmedAlike(const cv::Vec3d& c, const cv::Vec3d& paper) {
    constexpr double kDimmest = 0.75;
    const double grey = greyOf(c), paperGrey = greyOf(paper);
    return grey <= paperGrey && grey >= kDimmest * paperGrey && tintStep(c, paper) < kOtherTint;
}

// Whether the strip from the side a→b out to the line na→nb (inward points
// back from that line to the side) holds one colour: band by band from the
// side outwards, each band's median colour (over a few rows, so that lines
// of print do not count) stays within `tolerance` of the last one and within
// twice that of `colour`, the strip just beyond the side. Paper ending on the
// way is a step to the desk's colour. With `outOfView`, the strip may run out
// of the frame across one of its corners (see widenToPaper). `rank` picks
// each band's colour from its sorted samples: above the median it is the
// paper's between print and shade running along the strip. With
// `printRank`, the colours at that rank are followed band by band as well,
// and a band holds when either run does: a heading or a few lines of print
// crossing some of the bands darken their median, not the paper between
// the letters. With `dimming`, a band may also hold as `colour` dimmed
// alike (see dimmedAlike), and with `brightening` as `colour` lit alike,
// `colour` then being the band dimmed alike.
bool sameStripTo(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d na, cv::Point2d nb, cv::Point2d inward,
                 const cv::Vec3d& colour, double tolerance, bool outOfView = false, double rank = 0.5,
                 double printRank = 0, bool dimming = false, bool brightening = false) {
    constexpr double kStep = 6;
    const double depth = 0.5 * (cv::norm(na - a) + cv::norm(nb - b));
    const int steps = std::max(2, int(depth / kStep));
    const int n = std::max(12, int(cv::norm(b - a) / 3));
    cv::Vec3d last = colour, lastPaper = colour;
    std::size_t inView = 0;
    ColourCounts ch;
    for (int k = 1; k <= steps; ++k) {
        ch.clear();
        for (int r = 0; r < 3; ++r) {
            // Rows spread over the band, the last band kept clear of the line itself.
            const double t = (k - 1 + (r + 0.5) / 3) / steps;
            const cv::Point2d p = a + (na - a) * t, q = b + (nb - b) * t;
            const cv::Point2d off = k == steps ? inward * 3.0 : cv::Point2d(0, 0);
            for (int i = 0; i < n; ++i) {
                const cv::Point2d x = p + (q - p) * (0.1 + 0.8 * (i + 0.5) / n) + off;
                if (!w.inside(x, 1)) continue;
                ch.add(w.bgr.at<cv::Vec3b>(int(x.y), int(x.x)));
            }
        }
        // Running out of view towards a frame's corner, the strip narrows
        // to nothing: it holds when it holds up to where a quarter of it
        // is still in view.
        if (outOfView && k > 2 && ch.size < inView / 4) return true;
        if (ch.size < 6) return false;
        if (k == 1) inView = ch.size;
        auto holds = [&](const cv::Vec3d& c, const cv::Vec3d& before) {
            return cv::norm(c - before) <= tolerance &&
                   (cv::norm(c - colour) <= 2 * tolerance || (dimming && dimmedAlike(c, colour)) ||
                    (brightening && dimmedAlike(colour, c)));
        };
        const cv::Vec3d c = ch.atRank(rank);
        bool held = holds(c, last);
        last = c;
        if (printRank > 0) {
            const cv::Vec3d paper = ch.atRank(printRank);
            held = held || holds(paper, lastPaper);
            lastPaper = paper;
        }
        if (!held) return false;
    }
    return true;
}

// Whether the sides of q next to side i, run on to the corners of `wider`
// (q with side i moved out), still part the same two things: beyond q's
// corners the change of colour across each stretch in view is at least half
// the change across the side along q. A page running out of view carries its
// sides on with it; seams or lines of a desk that continue a page's sides
// beyond its corners have desk on either side.
bool sidesCarryOn(const Work& w, const Quad& q, int i, const Quad& wider) {
    constexpr double kBand = 4;
    const cv::Point2d centre = centreOf(q), wideCentre = centreOf(wider);
    const int corners[2] = {i, (i + 1) % 4};
    const int far[2] = {(i + 3) % 4, (i + 2) % 4};
    int measured = 0;
    for (int k = 0; k < 2; ++k) {
        const cv::Point2d corner = q[corners[k]], end = wider[corners[k]], other = q[far[k]];
        cv::Point2d along, inward;
        cv::Vec3d sideIn, sideOut, runIn, runOut;
        if (!stripsAcross(w, other, corner, centre, kBand, sideIn, sideOut, along, inward)) continue;
        if (!stripsAcross(w, corner, end, wideCentre, kBand, runIn, runOut, along, inward)) continue;
        ++measured;
        if (cv::norm(runIn - runOut) < 0.5 * cv::norm(sideIn - sideOut)) return false;
    }
    return measured > 0;
}

// Whether the lines found along a side's run on from `corner` to `end` end
// there: each line through both that carries the side on for half the way
// at least has its last segment end within `past` of `end`, and there is
// one. A page's side ends at its corner; one running on past a line of
// print goes on.
bool sideEndsAt(const std::vector<Line>& lines, cv::Point2d corner, cv::Point2d end, double past) {
    constexpr double kNear = 3;
    const double len = cv::norm(end - corner);
    const cv::Point2d on = (end - corner) * (1 / std::max(1e-9, len));
    bool carried = false;
    for (const auto& l : lines) {
        if (l.covered.empty() || l.distance(corner) > kNear || l.distance(end) > kNear) continue;
        double reach = -1e9;
        for (const auto& [t0, t1] : l.covered)
            for (double t : {t0, t1}) reach = std::max(reach, (l.point + l.dir * t - corner).dot(on));
        if (reach < 0.5 * len) continue;
        if (reach > len + past) return false;
        carried = true;
    }
    return carried;
}

// Whether the sides of q next to side i run on to the corners of `wider` (q
// with side i moved out) the way a page's sides run on to its end: each
// parts paper from the desk clearly, along its last stretch before q's
// corner as well (a sheet below the page, showing beside it there, does
// not), carries that change on at least half as strongly to wider's corner,
// and shows at most half of it past that corner (the page ends there, not
// at a line of print further on); and the colour changes across the new
// side, `endChange`, by at least half as much (the desk lies beyond it, not
// print). A change of twice the clear one carried on is paper against the
// desk however much more the side shows elsewhere (a dark object beside
// part of it). Both corners must be in view; a neighbouring side on the
// frame's border shows nothing and is left out. Past wider's corner, along
// the side's run on (which may turn a little at a crease), a desk's pattern
// (a dot, a check) may show the change of colour too: where the side's own
// line ends at that corner (see sideEndsAt), the page ends there.
bool sidesRunOnToPapersEnd(const Work& w, const Quad& q, int i, const Quad& wider, double endChange,
                           const std::vector<Line>& lines) {
    constexpr double kBand = 4, kClear = 25, kHalf = 0.5, kOnBorder = 2;
    const cv::Point2d centre = centreOf(q);
    const int corners[2] = {i, (i + 1) % 4};
    const int far[2] = {(i + 3) % 4, (i + 2) % 4};
    int measured = 0;
    for (int k = 0; k < 2; ++k) {
        const cv::Point2d corner = q[corners[k]], end = wider[corners[k]], other = q[far[k]];
        // A side on the frame's border (the page running out of view
        // there) shows nothing of the page's end; the other one tells.
        if (alongBorder(other, corner, w.size, kOnBorder)) continue;
        ++measured;
        const double len = cv::norm(corner - other);
        const cv::Point2d d = (corner - other) * (1 / std::max(1e-9, len));
        const double last = std::max(8.0, 0.2 * len), past = std::max(8.0, 0.12 * len);
        cv::Point2d along, inward;
        cv::Vec3d sideIn, sideOut;
        if (!stripsAcross(w, other, corner, centre, kBand, sideIn, sideOut, along, inward)) return false;
        // The change across a stretch of the side's line, its inside being
        // the side's.
        auto change = [&](cv::Point2d from, cv::Point2d to, double& out) {
            cv::Vec3d in, beyond;
            if (!medianColour(w, from, to, inward, kBand, in) || !medianColour(w, from, to, -inward, kBand, beyond)) return false;
            out = cv::norm(in - beyond);
            return true;
        };
        const double side = cv::norm(sideIn - sideOut);
        double tail = 0, run = 0, beyond = 0;
        if (!change(corner - d * last, corner, tail) || !change(corner, end, run)) return false;
        const cv::Point2d on = (end - corner) * (1 / std::max(1e-9, cv::norm(end - corner)));
        if (!change(end + on * 3.0, end + on * past, beyond)) beyond = 0;
        if (beyond > kHalf * side && sideEndsAt(lines, corner, end, past)) beyond = 0;
        if (side < kClear || tail < kHalf * side || run < std::min(kHalf * side, 2 * kClear) || beyond > kHalf * side ||
            endChange < kHalf * side)
            return false;
    }
    return measured > 0;
}

// Whether the strip `offset` working pixels from a→b towards `normal` is of
// one paper along it: each quarter's median colour is of the whole's tint
// (see tintStep), however a shadow across it dims it.
bool oneStockAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double offset) {
    cv::Vec3d whole;
    if (!medianColour(w, a, b, normal, offset, whole)) return false;
    for (int q = 0; q < 4; ++q) {
        cv::Vec3d part;
        const cv::Point2d from = a + (b - a) * (q / 4.0), to = a + (b - a) * ((q + 1) / 4.0);
        if (medianColour(w, from, to, normal, offset, part) && tintStep(part, whole) >= kOtherStock) return false;
    }
    return true;
}

// Whether side i of q is the whole side of a sheet lying on paper whiter
// than it (a grey, off-white or tinted page on a white sheet of a stack)
// rather than the edge of a picture printed on a page or of a shadow across
// it. A sheet on top hides what lies below it all along its side: its edge
// is backed along most of its length (a finger over it aside, see
// coveredStretch), with one paper within all along and no darker than paper
// is, and the paper beyond differs from it in tint as well (the same paper
// in a shadow dims every channel alike).
// Whether the side a→b (`normal` towards the paper it bounds) has one paper
// within all along it and an edge backing it along four fifths of its
// length, as a sheet's own edge does.
bool sheetEdgeAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    constexpr double kStrip = 4, kWhole = 0.8;
    return oneStockAlong(w, a, b, normal, kStrip) && sideEvidence(w, a, b, normal, true, true).support >= kWhole;
}

bool wholeSheetSide(const Work& w, const Quad& q, int i) {
    constexpr double kStrip = 4, kPaperLike = 0.6, kTinted = 0.01;
    const cv::Point2d a = q[i], b = q[(i + 1) % 4], normal = inwardNormal(a, b, centreOf(q));
    cv::Vec3d within, beyond;
    if (!medianColour(w, a, b, normal, kStrip, within) || !medianColour(w, a, b, -normal, kStrip, beyond)) return false;
    if (greyOf(within) < kPaperLike * greyOf(beyond) || tintStep(within, beyond) < kTinted) return false;
    return sheetEdgeAlong(w, a, b, normal);
}

// Whether side i of q is the edge of a page lying on a sheet of paper alike
// but a little duller (the sheet below shaded by the page on it, or of a
// greyer stock with no tint to tell): the paper within is whiter than the
// paper beyond by kWhiterPage or more, one paper all along, and the side is
// backed along most of its length, with a thin line darker than both papers
// along it (kEdgeShade below the duller one: the shadow the page's edge
// casts on the sheet, or the edge of its thickness). A shadow's edge across a
// page fades from the lit paper to the shaded one with nothing darker
// between, and a rule printed on a page has the page's own paper on both
// sides of it.
constexpr double kEdgeShade = 6;
bool pageEdgeOnSheet(const Work& w, const Quad& q, int i, const cv::Vec3d& within, const cv::Vec3d& beyond, double dip) {
    constexpr double kWhiterPage = 5;
    if (greyOf(within) - greyOf(beyond) < kWhiterPage || dip < kEdgeShade) return false;
    const cv::Point2d a = q[i], b = q[(i + 1) % 4];
    return sheetEdgeAlong(w, a, b, inwardNormal(a, b, centreOf(q)));
}

// Whether side i of q is the end of a page that lies on the paper beyond it,
// rather than the edge of a picture printed on the page that `wider` (q with
// side i moved out to where the brighter strip of grey `strip` beyond it
// ends) is. The page holds its own paper, nearly as bright as that strip
// or brighter, just within a side next to side i or, where a printed rim or
// the shade of a curled edge runs along those sides (an identity card's
// border), in its brightest tenth, when that is not the very paper of the
// strip (see shareOfPaper: pictures printed on a page hold its paper in the
// gaps between them). Paper is the brightest thing on a page: a picture's
// neighbouring sides hold the picture, and so does most of it. Being on
// top, its sides end at its corners: past them the sheet below lies on
// either side of their lines, which carry no edge on and no change of
// colour (see sidesCarryOn), while a page's sides run on past a picture
// printed up to them with the paper's edge along them. A duller page on a
// whiter sheet holds no paper as bright as the strip: its side i must then
// be a sheet's whole side (see wholeSheetSide).
bool endsAtItsCorners(const Work& w, const Quad& q, int i, const Quad& wider, double strip) {
    constexpr double kBand = 4, kOwnPaper = 20, kRunsOn = 0.5, kMarginsPaper = 0.1;
    const cv::Point2d centre = centreOf(q);
    bool ownPaper = false;
    for (int k : {(i + 3) % 4, (i + 1) % 4}) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        ownPaper |= stripsAcross(w, q[k], q[(k + 1) % 4], centre, kBand, inside, outside, along, inward) &&
                    greyOf(inside) >= strip - kOwnPaper;
    }
    if (!ownPaper && brightestTenth(w, q) >= strip - kOwnPaper) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        ownPaper = stripsAcross(w, q[i], q[(i + 1) % 4], centre, kBand, inside, outside, along, inward) &&
                   shareOfPaper(w, q, outside) < kMarginsPaper;
    }
    if (!(ownPaper || wholeSheetSide(w, q, i)) || sidesCarryOn(w, q, i, wider)) return false;
    const cv::Point2d a = q[i], b = q[(i + 1) % 4], along = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
    const SideEvidence ea = sideEvidence(w, a, wider[i], along, false), eb = sideEvidence(w, b, wider[(i + 1) % 4], along, false);
    const double seen = ea.visible + eb.visible;
    return seen <= 0 || (ea.support * ea.visible + eb.support * eb.visible) / seen < kRunsOn;
}

// The line that carries a page's side on past a crease that ends at
// `corner`, the side running in direction `d` up to it: a folded page's
// halves tilt apart, so its sides may turn by a few degrees at the crease.
// Of the lines through the corner (within 3 pixels) that turn from the side
// by half a degree to 8 and run on beyond it from there, the best backed.
const Line* sideBeyondCrease(const std::vector<Line>& lines, cv::Point2d corner, cv::Point2d d) {
    constexpr double kNear = 3, kBehind = 8, kRunsOn = 12;
    const double most = std::sin(8 * kPi / 180), least = std::sin(0.5 * kPi / 180);
    const Line* best = nullptr;
    for (const auto& l : lines) {
        const double turn = std::abs(l.dir.cross(d));
        if (turn > most || turn < least || l.covered.empty() || l.distance(corner) > kNear) continue;
        const double t0 = (l.point + l.dir * l.covered.front().first - corner).dot(d);
        const double t1 = (l.point + l.dir * l.covered.back().second - corner).dot(d);
        if (std::min(t0, t1) < -kBehind || std::max(t0, t1) < kRunsOn) continue;
        if (!best || l.support > best->support) best = &l;
    }
    return best;
}

// Whether the sides of q next to side i run on along a band printed to the
// page's end, from q's corners to those of `wider` (q with side i moved out
// over the band, whose ground is `band`): each is backed by edges on its own
// line along that stretch, with the band within and something else beyond
// (the band's ends continue the page's sides; an object lying against the
// page's end, a phone or a keyboard, has ends of its own that need not lie on
// them), the band is set off from the desk beside the page as well (a strip
// of the desk beyond a page's end is not), and past wider's corner the page
// has ended. A neighbouring side on the frame's border shows nothing and is
// left out, and so is a stretch out of view, unless `both` asks for the ends
// of the band to show wherever q's corner is in view (an end leaving the
// frame past it shows its start, when long enough to tell).
bool sidesRunOnAlongBand(const Work& w, const Quad& q, int i, const Quad& wider, const cv::Vec3d& band, bool both) {
    constexpr double kBacked = 0.6, kSeen = 0.5, kPast = 0.5, kOnBorder = 2, kClear = 4, kBand = 4, kSetOff = 25,
                     kSameBand = 30, kDeep = 12, kFlat = 0.5, kShownEnd = 8, kOffEnd = 3;
    const int corners[2] = {i, (i + 1) % 4};
    const int far[2] = {(i + 3) % 4, (i + 2) % 4};
    const cv::Point2d centre = centreOf(q);
    int measured = 0;
    for (int k = 0; k < 2; ++k) {
        const cv::Point2d corner = q[corners[k]], end = wider[corners[k]], other = q[far[k]];
        if (alongBorder(other, corner, w.size, kOnBorder)) continue;
        const double len = cv::norm(end - corner);
        if (len < 2) return false;
        const cv::Point2d d = (end - corner) * (1 / len);
        const cv::Point2d inward = inwardNormal(other, corner, centre);
        // Clear of the corner itself, where the paper's edge along the band
        // turns the gradient.
        const cv::Point2d from = corner + d * std::min(kClear, 0.25 * len);
        SideEvidence run = sideEvidence(w, from, end, inward, false);
        // A band's end that leaves the frame just past the page's corner
        // shows only its start: that start is judged when it is long enough
        // to tell, and left out otherwise, the other end telling. An end
        // that stops short of the frame in view yet shows little is hidden
        // or missing.
        const bool leavesFrame = !w.inside(end, 0);
        if (run.visible < kSeen && !(leavesFrame && run.visible * cv::norm(end - from) >= kShownEnd)) {
            if (both && w.inside(corner, 0) && !leavesFrame) return false;
            continue;
        }
        // The neighbouring side's line is fitted along the paper (on little
        // of its length where glare hides the rest) and may turn a little
        // from the band's end, meeting the band's outer edge a pixel or two
        // off the band's corner: the run along it then backs less than a
        // line 12 pixels into the flat band would let pass. The band's end
        // is followed from the corner to that edge up to a few pixels
        // either side of where the side's line meets it, along the
        // best-backed of those lines. A band's outer edge lying on the
        // frame's border is no edge in view: the band runs out of the frame
        // there and its end is judged as the side's line meets the border.
        cv::Point2d reach = end;
        if (!alongBorder(wider[i], wider[(i + 1) % 4], w.size, kOnBorder)) {
            const cv::Point2d edge = wider[(i + 1) % 4] - wider[i];
            const cv::Point2d step = edge * (1 / std::max(1e-9, cv::norm(edge)));
            for (double t = -kOffEnd; t <= kOffEnd; t += 1) {
                if (t == 0) continue;
                const SideEvidence r = sideEvidence(w, from, end + step * t, inward, false);
                if (r.visible >= kSeen && r.support > run.support) run = r, reach = end + step * t;
            }
        }
        if (run.support < kBacked) return false;
        // A printed band is flat: a line a little way into it, alongside the
        // stretch, is backed far less (a desk's grain or stripes running
        // along a page's sides back it as well).
        const SideEvidence within = sideEvidence(w, from + inward * kDeep, reach + inward * kDeep, inward, false);
        if (within.visible >= kSeen && within.support > kFlat * run.support) return false;
        // The colours a little way off the line: a lens's bow or a curl
        // bends the band's end off the side's straight line by a few pixels.
        cv::Vec3d runIn, runOut, sideIn, sideOut, pastIn, pastOut;
        if (!medianColour(w, from, end, inward, kDeep, runIn) || !medianColour(w, from, end, -inward, kDeep, runOut)) continue;
        if (!medianColour(w, other, corner, inward, kBand, sideIn) || !medianColour(w, other, corner, -inward, kBand, sideOut))
            return false;
        if (cv::norm(runIn - band) > kSameBand || cv::norm(runIn - runOut) < kSetOff || cv::norm(band - sideOut) < kSetOff)
            return false;
        // Past wider's corner the page has ended: the colour changes across
        // the side's line there by at most half as much as along q, where it
        // parts paper from the desk (a desk's grain running on along the
        // line has desk on either side). The page's edge running on would
        // part the same two colours, tint and all: a change there whose step
        // of tint is under half the one along q, dimming the channels nearly
        // alike, is light falling unevenly on the desk (a lamp's fall-off,
        // the edge of a shade, the blur of a tile's joint), not the page.
        const double past = std::max(8.0, len);
        if (medianColour(w, end + d * 3.0, end + d * past, inward, kBand, pastIn) &&
            medianColour(w, end + d * 3.0, end + d * past, -inward, kBand, pastOut) &&
            cv::norm(pastIn - pastOut) > kPast * cv::norm(sideIn - sideOut) &&
            tintStep(pastIn, pastOut) >= kPast * tintStep(sideIn, sideOut))
            return false;
        ++measured;
    }
    return measured > 0;
}

// The width over which the grey level steps across the line a→b (working
// pixels, `inward` its unit normal): at points every 2 pixels along it, the
// rise between the levels 5 pixels either side over the steepest rise per
// pixel between them, the median of those; -1 where no point shows a step.
// Paper's edge and print are as sharp as the lens leaves them; a shadow's
// edge is a penumbra, wider by the blur of the light's own size.
double edgeSpread(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr double kReach = 5, kStep = 0.5, kEvery = 2, kLeastRise = 10;
    const double len = cv::norm(b - a);
    if (len < 2 * kEvery) return -1;
    const cv::Point2d along = (b - a) * (1 / len);
    auto grey = [&](cv::Point2d p, double& v) {
        cv::Vec3d level;
        if (!bilinearAt(w.grey, p, level)) return false;
        v = level[0];
        return true;
    };
    std::vector<double> widths;
    for (double t = kEvery; t <= len - kEvery; t += kEvery) {
        const cv::Point2d p = a + along * t;
        double first = 0, prev = 0, steepest = 0;
        bool shown = grey(p - inward * kReach, first);
        prev = first;
        for (double o = -kReach + kStep; o <= kReach && shown; o += kStep) {
            double v = prev;
            shown = grey(p + inward * o, v);
            steepest = std::max(steepest, std::abs(v - prev) / kStep);
            prev = v;
        }
        if (shown && std::abs(prev - first) >= kLeastRise && steepest > 0) widths.push_back(std::abs(prev - first) / steepest);
    }
    if (widths.empty()) return -1;
    std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

// Whether the band q's side i was moved out over, to wider's side i (of
// ground colour `band`), is printed across the page's end, told by the band
// as a whole where one of its ends cannot show as sidesRunOnAlongBand asks
// (a corner folded over, a pen or a keyboard against it, a neighbouring side
// fitted a few pixels off the band's corner). A band printed to a page's end
// runs from one of the page's sides to the other: its outer edge is backed
// along nearly all of wider's side and stops at wider's corners, the colour
// across its line just past them changing by under half as much as across
// the band's edge; one end at least shows as the page's side running on
// along the band, flat within; the band is set off from the desk beside the
// page's sides, and differs in tint from the desk beyond it, as ink does
// and the desk's own shade does not; and its outer edge is no softer than
// its inner one, the paper's edge and the print being equally sharp, where
// a shadow's edge is a penumbra. A dark thing lying against the page's end
// (a board or a book below it, a phone) has an edge that runs on past the
// page's corners or stops short of them.
bool bandSpansEnd(const Work& w, const Quad& q, int i, const Quad& wider, const cv::Vec3d& band) {
    constexpr double kClear = 4, kSpans = 0.8, kFromCorner = 3, kPast = 12, kStopsThere = 0.4, kStrip = 4, kSetOff = 25,
                     kBacked = 0.6, kSeen = 0.5, kDeep = 12, kFlat = 0.5, kSofter = 0.3;
    const cv::Point2d na = wider[i], nb = wider[(i + 1) % 4];
    const double len = cv::norm(nb - na);
    if (len < 4 * kClear) return false;
    const cv::Point2d along = (nb - na) * (1 / len), inward = inwardNormal(na, nb, centreOf(wider));
    const SideEvidence edge = sideEvidence(w, na + along * kClear, nb - along * kClear, inward, false);
    cv::Vec3d edgeIn, edgeOut;
    if (edge.visible < kSpans || edge.support < kSpans || !medianColour(w, na, nb, inward, kStrip, edgeIn) ||
        !medianColour(w, na, nb, -inward, kStrip, edgeOut) || tintStep(edgeIn, edgeOut) < kOtherTint)
        return false;
    const double across = cv::norm(edgeIn - edgeOut);
    for (const auto& [corner, away] : {std::pair{na, -along}, {nb, along}}) {
        const cv::Point2d from = corner + away * kFromCorner, to = corner + away * kPast;
        cv::Vec3d in, out;
        if (!w.inside(to, 0) || !medianColour(w, from, to, inward, kStrip, in) || !medianColour(w, from, to, -inward, kStrip, out) ||
            cv::norm(in - out) > kStopsThere * across)
            return false;
    }
    const cv::Point2d centre = centreOf(q);
    bool endShows = false;
    for (const int k : {i, (i + 1) % 4}) {
        const cv::Point2d corner = q[k], end = wider[k], other = q[k == i ? (i + 3) % 4 : (i + 2) % 4];
        const cv::Point2d side = inwardNormal(other, corner, centre);
        cv::Vec3d desk;
        if (!medianColour(w, other, corner, -side, kStrip, desk) || cv::norm(band - desk) < kSetOff) return false;
        const double run = cv::norm(end - corner);
        if (run < 2) continue;
        const cv::Point2d from = corner + (end - corner) * (std::min(kClear, 0.25 * run) / run);
        const SideEvidence shown = sideEvidence(w, from, end, side, false);
        const SideEvidence within = sideEvidence(w, from + side * kDeep, end + side * kDeep, side, false);
        endShows |= shown.visible >= kSeen && shown.support >= kBacked && !(within.visible >= kSeen && within.support > kFlat * shown.support);
    }
    if (!endShows) return false;
    const double outer = edgeSpread(w, na, nb, inward), inner = edgeSpread(w, q[i], q[(i + 1) % 4], inward);
    return outer > 0 && inner > 0 && outer <= inner + kSofter;
}

// The paper's colour within and beyond the side a→b (`inward` pointing
// within): on each side, of the strips 4 and 8 working pixels off the line,
// the brighter one's colour at `rank` of the way up its sorted samples, the
// paper between the letters where print crowds the line. False when either
// side is out of view.
bool paperEitherSide(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, double rank, cv::Vec3d& within,
                     cv::Vec3d& beyond) {
    bool seenWithin = false, seenBeyond = false;
    for (double offset : {4.0, 8.0}) {
        cv::Vec3d c;
        if (medianColour(w, a, b, inward, offset, c, rank) && (!seenWithin || greyOf(c) > greyOf(within)))
            within = c, seenWithin = true;
        if (medianColour(w, a, b, -inward, offset, c, rank) && (!seenBeyond || greyOf(c) > greyOf(beyond)))
            beyond = c, seenBeyond = true;
    }
    return seenWithin && seenBeyond;
}

// The backing of a neighbouring side's run from a page's corner on to `end`
// across the page, a line of print or a rule with paper of colour `paper`
// on either side of it: a stretch that a hand holding the page covers (see
// coveredStretch, with that paper on both sides of the line where nothing
// lies over it) counts as the side's samples clipped to white do, neither
// for nor against the run when what shows of it is a clear edge. A thumb
// holding a page often lies just beyond the corner, where the page's side
// within the outline, run back over a quarter of the run's length, is the
// well-backed line before the cover.
SideEvidence runOverPaper(const Work& w, cv::Point2d corner, cv::Point2d end, cv::Point2d inward, const cv::Vec3d& paper) {
    constexpr double kBack = 0.25;
    SideEvidence e;
    int n = 0, unseen = 0;
    std::vector<SideSample> shown = sideSamples(w, corner - (end - corner) * kBack, end, inward, n, unseen);
    if (shown.empty()) return e;
    std::vector<char> covered(shown.size(), 0);
    coveredStretch(w, shown, inward, covered, &paper);
    PolarityRuns runs{5};
    double pos = 0, neg = 0;
    int visible = 0, hidden = 0, beyond = 0;
    const cv::Point2d along = end - corner;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if ((shown[k].at - corner).dot(along) < 0) continue;
        ++beyond;
        if (covered[k]) {
            ++hidden;
            continue;
        }
        ++visible, pos += shown[k].brighter, neg += shown[k].darker;
        runs.add(shown[k].brighter, shown[k].darker);
    }
    // The run's own share of the samples, of those in the frame or not.
    const double all = double(n) / (1 + kBack);
    const double backed = w.budget.polarityRuns ? runs.best() : std::max(pos, neg);
    e.visible = std::min(1.0, double(visible + hidden) / all);
    e.support = visible ? backed / visible : 0;
    if (hidden > 0 && visible > 0) e.support = supportThroughGlare(backed, visible, visible + hidden);
    e.covered = hidden;
    return e;
}

// Whether a side's line, run on past its corner from `corner` to `end`
// (`from` the side's other end, `normal` towards the outline's inside),
// carries the side's own colours on either hand: the paper within and the
// desk beyond, each within kRunColours of the colours along the side's last
// stretch before the corner, as long as the run (or the whole side). A
// cloth's stripes, a hand's edge or a shadow's edge running on past a
// page's corner part other colours. `measured` tells whether all four
// strips showed. With `beyondByTint` the desk beyond need only keep its tint
// (within kOtherTint): a wooden desk's grain darkens and lightens along a
// side while its tint stays.
constexpr double kRunColours = 25;
bool runCarriesSideColours(const Work& w, cv::Point2d from, cv::Point2d corner, cv::Point2d end, cv::Point2d normal,
                           bool& measured, bool beyondByTint = false) {
    constexpr double kStrip = 4;
    const double len = cv::norm(corner - from), run = cv::norm(end - corner);
    const cv::Point2d last = corner - (corner - from) * (std::min(run, len) / std::max(1e-9, len));
    cv::Vec3d alongIn, alongOut, runIn, runOut;
    measured = medianColour(w, last, corner, normal, kStrip, alongIn) && medianColour(w, last, corner, -normal, kStrip, alongOut) &&
               medianColour(w, corner, end, normal, kStrip, runIn) && medianColour(w, corner, end, -normal, kStrip, runOut);
    return measured && cv::norm(alongIn - runIn) < kRunColours &&
           (beyondByTint ? tintStep(alongOut, runOut) < kOtherTint : cv::norm(alongOut - runOut) < kRunColours);
}

// Whether the brighter strip beyond side i of q (of colour `strip`, the
// paper within the side of colour `paper`), taken out to the frame's border
// in `wider`, is more of the page running out of view: the page carries its
// sides on with it to the border (see sidesCarryOn), or the strip is the
// paper within lit brighter, of the same tint (the side is a shadow's edge
// across the page, whose neighbouring sides are shadow's edges or lines of
// print themselves and run on over paper). A desk or a cloth beyond the end
// of a page printed with a band or a picture up to it lies on both hands of
// the sides' lines past the page's corners, and is of another tint than the
// print along the page's end.
bool stripRunsOutWithPage(const Work& w, const Quad& q, int i, const Quad& wider, const cv::Vec3d& paper,
                          const cv::Vec3d& strip) {
    return sidesCarryOn(w, q, i, wider) || tintStep(paper, strip) < kOtherTint;
}

bool edgeEndsAtCorners(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward);

// Whether a band under the thinnest widening takes, from a page's side (its
// paper towards `inward`) out to the line na→nb, of colour `band`, is still
// a band printed to the page's end (a letterhead's or a form's narrow rule
// of colour): its outer edge, the page's own side, lies wholly in view,
// clearly backed, and ends at the page's corners (see edgeEndsAtCorners),
// where a plank's seam, a cloth's check or a board's edge a few pixels off
// the page runs on past them; and the band is ink of a tint of its own
// against what lies beyond it, twice the step that tells another tint (see
// tintStep), where the page's shadow or a sliver of the desk's own shade
// beside it is the desk dimmed, keeping its tint however dark (a book's
// shadow on a cloth). A black or grey rule that thin is told from a shadow
// by nothing so plain, and is left out.
bool thinBandAtEnd(const Work& w, cv::Point2d na, cv::Point2d nb, cv::Point2d inward, const cv::Vec3d& band) {
    constexpr double kInView = 0.95, kBacked = 0.75, kStrip = 4;
    const SideEvidence e = sideEvidence(w, na, nb, inward, false);
    if (e.visible < kInView || e.support < kBacked) return false;
    cv::Vec3d beyond;
    if (!medianColour(w, na, nb, -inward, kStrip, beyond) || tintStep(band, beyond) < 2 * kOtherTint) return false;
    return edgeEndsAtCorners(w, na, nb, inward);
}

// A picture or a coloured block printed up to near a page's side has a long,
// straight, well-backed edge of its own, which can outscore the page's side
// when that side is faint, cut by the frame or covered by a finger. Paper is
// the brightest thing on a page and brighter than what lies under it, so a
// page's side has the brighter colour inside; a side with a clearly brighter
// strip just outside it is a picture's edge, and is moved out to the nearest
// nearly parallel line where that bright strip ends, when the outline stays
// plausible. Brightness is compared a few pixels either side of a line only,
// so lighting gradients and shadows across the page do not matter. With
// `overBands`, a side may also go out over a dark band printed to the page's
// end (see below).
Quad widenToPaper(const Work& w, const Quad& q, const std::vector<Line>& lines, bool overBands = true) {
    constexpr double kRunsOn = 0.5, kBrighterOutside = 25, kSameStrip = 30, kStripEnds = 15, kAnyEdge = 10, kBand = 4,
                     kFarBrighter = 60, kPaperStep = 40, kNoChange = 12, kClipped = 250, kRunsOnFar = 0.75, kFarOut = 0.2,
                     kShadeShare = 0.5, kPapersEnd = 25, kKeepAtEnd = 0.7, kFrameCorner = -2, kPaperRank = 0.75,
                     kClearOfSide = 2, kSteepToBorder = 0.2, kOnTheBorder = 2,
                     kBandSetOff = 30, kBandThinnest = 0.02, kBandWidest = 0.15, kBandRank = 0.25, kSeenBand = 0.5,
                     kBandEven = 30, kMarginsPaper = 0.1;
    const double maxTurn = std::sin(5 * kPi / 180);
    Quad out = q;
    // Sides moved out over a band printed to the page's end: the band's
    // outer edge is the page's end, whatever lies beyond it.
    std::array<bool, 4> overBand{};
    // Twice round: moving one side lengthens its neighbours' reach.
    for (int step = 0; step < 8; ++step) {
        const int i = step % 4;
        if (overBand[std::size_t(i)]) continue;
        const cv::Point2d centre = centreOf(out);
        const cv::Point2d a = out[i], b = out[(i + 1) % 4];
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!stripsAcross(w, a, b, centre, kBand, inside, outside, along, inward)) continue;
        // A block of print's edge (a column of text, or a line of text just
        // beyond a gap between paragraphs) is ragged, backed along less than
        // three quarters, and the print crowding one side of it darkens that
        // strip's median. Where the paper between the letters is the same on
        // either side, the side runs across the page, and that paper stands
        // for both strips in what follows. So it does where the strips
        // differ by no more than a shade: the print just beyond a ragged
        // edge dims that strip's median as a crease's shaded half would, but
        // a crease is a clean line, backed along most of its length, and the
        // shaded half beyond it is darker between the letters too.
        // Whether the side is backed along less than three quarters (a
        // block of print's ragged edge), measured when first needed.
        int ragged = -1;
        auto isRagged = [&] {
            if (ragged < 0) ragged = sideEvidence(w, a, b, inward, false).support < kRunsOnFar ? 1 : 0;
            return ragged == 1;
        };
        bool printEdge = false;
        {
            cv::Vec3d paperIn, paperOut;
            if (paperEitherSide(w, a, b, inward, kPaperRank, paperIn, paperOut) && cv::norm(paperIn - paperOut) < kNoChange &&
                greyOf(paperOut) < kClipped && isRagged())
                inside = paperIn, outside = paperOut, printEdge = true;
        }
        const double strip = greyOf(outside);
        // A side with the same paper on either side of it (a line of print
        // or a crease across a page that runs out of the frame) is no
        // paper's end either: it may only go out to the frame's border, or,
        // with the very same colour on either side (a crease, a margin's
        // rule or a line of print across a page lying in view), to where
        // that paper ends within the frame.
        // Paper clipped to white beyond the side shows nothing of what lies
        // there, unless the paper within is clipped too (an overexposed
        // page): the side is then one across the page for the border, and
        // the strip up to it and the neighbouring sides, which carry on past
        // the page's corners only with the page, tell. Paper a little
        // lighter beyond the side (the page lit unevenly) counts as the same
        // when the side is to go well out: a lighter desk just beyond a
        // page's end near the border does not carry it there.
        const double change = cv::norm(inside - outside), lighter = greyOf(outside) - greyOf(inside);
        const bool lighterPaper = lighter >= 0 && lighter < kBrighterOutside && change < kSameStrip;
        const bool bothClipped = change < kNoChange && greyOf(inside) >= kClipped;
        const bool toBorder = (change < kNoChange || lighterPaper) && (greyOf(outside) < kClipped || bothClipped);
        // A crease across a page in view parts two halves of one paper that
        // tilt to the light differently: beyond it the paper may be a shade
        // darker or lighter, of the same tint (a shade dims every channel
        // alike). With paper a shade darker beyond it, a side goes out only
        // to where that paper ends within the frame, never to a border.
        const bool shadedHalf = change < kSameStrip && std::abs(lighter) < kBrighterOutside &&
                                tintStep(inside, outside) < kOtherTint && greyOf(outside) < kClipped;
        const bool paperBeyond = toBorder || shadedHalf;
        const bool samePaper = (change < kNoChange || shadedHalf) && greyOf(outside) < kClipped;
        const bool verySamePaper = change < kNoChange && greyOf(outside) < kClipped;  // not a shaded half
        // A band printed to the page's end (a letterhead's or a title band,
        // a dark footer) is clearly darker than the paper within: the side
        // goes out over it when it holds its colour out to a line where it
        // meets the desk, or to the frame's border, and the neighbouring
        // sides run on along its ends (see sidesRunOnAlongBand).
        const bool darkBand = overBands && !paperBeyond && greyOf(inside) - strip >= kBandSetOff;
        if (strip - greyOf(inside) < kBrighterOutside && !paperBeyond && !darkBand) continue;
        // The band's ground: the darker part of it, light lettering aside.
        cv::Vec3d bandGround = outside;
        if (darkBand) medianColour(w, a, b, -inward, 2 * kBand, bandGround, kBandRank);
        // A picture fills the page inwards from its edge; a thin dark band
        // along the side (the shadow under a page's edge) has the strip's
        // brightness again just beyond it. Such a side may still be a column
        // of text, moved out to the paper's end below, but never to the
        // frame's border: with nothing beyond it, it is the paper's own end.
        cv::Vec3d deeper;
        const bool thinBand = medianColour(w, a, b, inward, 3 * kBand, deeper) && strip - greyOf(deeper) < kBrighterOutside;
        const double across = std::abs((out[(i + 2) % 4] - a).cross(along)) + std::abs((out[(i + 3) % 4] - a).cross(along));
        // A band's outer edge is parallel to the side on the page; seen in
        // perspective it turns from the side, away from the opposite side,
        // by less than the angle between those two (and 5 degrees more).
        const cv::Point2d opposite = out[(i + 3) % 4] - out[(i + 2) % 4];
        const double bandTurn = maxTurn + std::abs(opposite.cross(along)) / std::max(1e-9, cv::norm(opposite));
        const cv::Point2d before = out[(i + 3) % 4], after = out[(i + 2) % 4];
        const Line sideBefore = Line::through(before, a), sideAfter = Line::through(b, after);
        // The frame's own borders stand in for a side cut off by the frame.
        std::vector<Line> options = lines;
        const double W = w.size.width - 1, H = w.size.height - 1;
        for (auto [p, d] : {std::pair{cv::Point2d(0, 0), cv::Point2d(1, 0)}, {cv::Point2d(0, 0), cv::Point2d(0, 1)},
                            {cv::Point2d(W, H), cv::Point2d(1, 0)}, {cv::Point2d(W, H), cv::Point2d(0, 1)}}) {
            Line border;
            border.point = p, border.dir = d, border.support = -1;
            options.push_back(border);
        }
        // Paper beyond the side that reaches two borders covers the frame's
        // corner between them: no border closes it, and the side goes out,
        // parallel to itself, to the farthest such corner. A corner lying on
        // a neighbouring side (one running along the frame's border, the
        // page out of view beyond it) is not covered that way: the border
        // beyond the side closes the paper there.
        if (toBorder || darkBand) {
            const cv::Point2d beforeIn = inwardNormal(before, a, centre), afterIn = inwardNormal(b, after, centre);
            double farthest = 2;
            Line corner;
            for (const cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(W, 0), cv::Point2d(W, H), cv::Point2d(0, H)}) {
                const double beyond = -(c - a).dot(inward);
                if (beyond <= farthest || (c - before).dot(beforeIn) <= kClearOfSide || (c - b).dot(afterIn) <= kClearOfSide)
                    continue;
                corner.point = c, corner.dir = along, corner.support = kFrameCorner;
                farthest = beyond;
            }
            if (corner.support == kFrameCorner) options.push_back(corner);
        }
        // A crease or a fold across a page is a soft valley of shade whose
        // blur dims the paper a few pixels to either side of it: the strip
        // beyond it may then be followed from the paper of the brightest of
        // the strips 4, 6 and 8 pixels out, when that is clearly brighter
        // than the nearest (measured when first needed).
        int offLineBrighter = -1;
        cv::Vec3d offLine = outside;
        auto paperOffLine = [&] {
            if (offLineBrighter < 0) {
                for (double offset : {6.0, 8.0}) {
                    cv::Vec3d c;
                    if (medianColour(w, a, b, -inward, offset, c) && greyOf(c) > greyOf(offLine)) offLine = c;
                }
                offLineBrighter = cv::norm(offLine - outside) > kStripEnds ? 1 : 0;
            }
            return offLineBrighter == 1;
        };
        std::optional<Quad> best, atBorder, atCorner;
        // Whether atBorder is the page shown running out of view with the
        // strip (see below), taken whatever lies within the strip.
        bool runsOutAtBorder = false;
        double brightestInside = -1;  // measured when first needed
        double keptAtEnd = -1;        // the score a line where the same paper ends must keep, when first needed
        // Whether what lies just within and just beyond each neighbouring
        // side passes `holds`.
        auto bothNeighbours = [&](auto&& holds) {
            for (auto [p, r] : {std::pair{before, a}, {b, after}}) {
                cv::Point2d al, in;
                cv::Vec3d c0, c1;
                if (!stripsAcross(w, p, r, centre, kBand, c0, c1, al, in) || !holds(c0, c1)) return false;
            }
            return true;
        };
        // Whether both neighbouring sides have the same paper on either side
        // of them, measured when first needed.
        int printed = -1;
        auto printedNeighbours = [&] {
            if (printed < 0)
                printed = bothNeighbours([&](const cv::Vec3d& c0, const cv::Vec3d& c1) {
                    return cv::norm(c0 - c1) < kNoChange && greyOf(c1) < kClipped;
                });
            return printed == 1;
        };
        // Whether both neighbouring sides have paper beyond them, as the
        // side itself has (the same or a little lighter, clipped to white
        // or not), measured when first needed.
        int paperAroundSides = -1;
        auto paperAround = [&] {
            if (paperAroundSides < 0)
                paperAroundSides = bothNeighbours([&](const cv::Vec3d& c0, const cv::Vec3d& c1) {
                    const double across = cv::norm(c0 - c1), lighterBeyond = greyOf(c1) - greyOf(c0);
                    return across < kNoChange || (lighterBeyond >= 0 && lighterBeyond < kBrighterOutside && across < kSameStrip);
                });
            return paperAroundSides == 1;
        };
        // Whether a neighbouring side is backed along less than three
        // quarters (a block of print's ragged edge), measured when first
        // needed.
        int raggedBeside = -1;
        auto raggedNeighbour = [&] {
            if (raggedBeside < 0)
                raggedBeside = sideEvidence(w, before, a, inwardNormal(before, a, centre), false).support < kRunsOnFar ||
                                       sideEvidence(w, b, after, inwardNormal(b, after, centre), false).support < kRunsOnFar
                                   ? 1
                                   : 0;
            return raggedBeside == 1;
        };
        // Paper's end is a well-backed side. Where the step from the side's
        // inside to the strip is one paper's whiteness to another's (a page
        // on whiter paper or a book, not print on paper), the wider outline
        // must keep most of the score: the whiter sheet's own end, beyond a
        // glare or a shadow on the page, backs it far less.
        const double keep = strip - greyOf(inside) < kPaperStep ? 0.7 : 0.5;
        double bestScore = paperBeyond || darkBand ? 0 : keep * scoreQuad(w, out);
        bool stripCrossed = false;  // some line beyond the side changes the colour
        // Across a crease the neighbouring sides may run on turned a little:
        // the paper's end is also tried where the lines that carry them on
        // beyond it cross it.
        const Line* runBefore = samePaper ? sideBeyondCrease(lines, a, sideBefore.dir) : nullptr;
        const Line* runAfter = samePaper ? sideBeyondCrease(lines, b, -sideAfter.dir) : nullptr;
        // The option the straight run on already reached the border with.
        std::size_t atBorderFrom = options.size();
        for (std::size_t o = 0; o < 2 * options.size(); ++o) {
            const Line& l = options[o / 2];
            const bool border = l.support < 0, frameCorner = l.support == kFrameCorner, turned = o % 2 == 1;
            if (turned && ((!runBefore && !runAfter) || atBorderFrom == o / 2)) continue;
            if (paperBeyond && !border && !samePaper) continue;
            if (border && paperBeyond && !toBorder) continue;
            // Paper's end lies nearly parallel to the line where a picture
            // ends, or a crease's paper ends. The paper beyond a line of
            // print, a fold or a crease on a page set at a slant in the photo
            // runs on to the frame's border at whatever angle the border
            // crosses it: the frame, not the page, closes the outline there.
            if (!((paperBeyond || darkBand) && border) && std::abs(l.dir.cross(along)) > (darkBand ? bandTurn : maxTurn))
                continue;
            auto na = intersect(turned && runBefore ? *runBefore : sideBefore, l),
                 nb = intersect(l, turned && runAfter ? *runAfter : sideAfter);
            if (!na || !nb) continue;
            // How far out each new corner lies.
            double oa = (a - *na).dot(inward), ob = (b - *nb).dot(inward);
            // A side with paper beyond it that already runs out of the
            // frame through a border (a page set at a slant, filling the
            // frame) goes out to that border from where it leaves the
            // frame: an end out of view is measured where the side crosses
            // the frame's edge, and one on the border itself is there.
            if (paperBeyond && border) {
                const auto [f0, f1] = clipToFrame(a, b, w.size);
                const double normalToBorder = inward.cross(l.dir);
                if (f1 > f0 && std::abs(normalToBorder) > kSteepToBorder) {
                    auto outTo = [&](cv::Point2d p) {
                        const double t = (p - l.point).cross(l.dir) / normalToBorder;
                        return t > -kOnTheBorder && t < kOnTheBorder ? kOnTheBorder : t;
                    };
                    if (f0 > 0) oa = outTo(a + (b - a) * f0);
                    if (f1 < 1) ob = outTo(a + (b - a) * f1);
                }
            }
            const double shift = 0.5 * (oa + ob);
            // A picture may fill most of a page: the paper's end can lie well
            // beyond the picture's edge. The frame's border only stands in
            // for a side just out of view, unless the side has paper on
            // either side of it: the same paper up to the border says the
            // page runs on out of view, however far. So does a brighter
            // strip that the page plainly carries out of view (see below:
            // the far panel of a slip folded across, tilted to the light).
            // A band is a fifth of the page's length at the most (`across`
            // is about twice that length); one running out of view over a
            // border may go on out of view, but shows that much at most
            // where it is least in view, and at least a thin band's width.
            const bool farBorder = border && !paperBeyond && !darkBand && shift > 0.3 * across;
            const double reach = darkBand  ? kBandWidest * across
                                 : !border ? std::max(1.2 * across, 0.8 * cv::norm(b - a))
                                 : paperBeyond || farBorder ? 2 * across : 0.3 * across;
            const double bandWidth = border ? std::min(oa, ob) : shift;
            if (oa < 2 || ob < 2 || (darkBand ? bandWidth : shift) > reach) continue;
            // A band under the thinnest width is taken only as print
            // that ends the page (see thinBandAtEnd), down to half that.
            if (darkBand && bandWidth < kBandThinnest * across &&
                (bandWidth < kBandThinnest / 2 * across || !thinBandAtEnd(w, *na, *nb, inward, bandGround)))
                continue;
            // Paper a shade lighter or darker beyond a side near the end
            // it lies at (a page's curled or folded end, tilted to the
            // light) goes out to a line in view where that paper ends, as
            // a page's sides run on to it (see sidesRunOnToPapersEnd), but
            // never to the border. The step must be mostly one of
            // brightness: a sheet below showing beside the page, lit alike,
            // differs from it in tint rather than in shade.
            const bool nearBand = paperBeyond && change >= kNoChange && shift < kFarOut * across;
            if (nearBand && (border || !shadedHalf || std::sqrt(3.0) * std::abs(lighter) < kShadeShare * change)) continue;
            Quad wider = out;
            wider[i] = *na, wider[(i + 1) % 4] = *nb;
            if (!isConvex(wider) || cornerDeviation(wider) > 45) continue;
            // A brighter strip beyond the reach of a side just out of view
            // goes out to the border only when the page runs out of view
            // with it: the neighbouring sides run on to the border backed
            // along three quarters, the strip holds its colour band by band
            // up to it (its median, or the paper between the print crossing
            // it), and past the outline's corners the neighbouring sides
            // still set the paper off from the desk (see sidesCarryOn). A
            // sheet lying on brighter paper, a picture printed to a page's
            // end with the desk beyond it, has desk on both hands of those
            // sides' lines there.
            bool runsOutWithPage = false;
            if (farBorder) {
                const SideEvidence ea = sideEvidence(w, a, *na, along, false), eb = sideEvidence(w, b, *nb, along, false);
                const double seen = ea.visible + eb.visible;
                runsOutWithPage = seen > 0 && (ea.support * ea.visible + eb.support * eb.visible) / seen >= kRunsOnFar &&
                                  (sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, frameCorner) ||
                                   sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, frameCorner, 0.5, kPaperRank)) &&
                                  sidesCarryOn(w, out, i, wider);
                if (!runsOutWithPage) continue;
            }
            cv::Vec3d within, beyond;
            // A side through a frame's corner shows nothing of itself: the
            // strip up to it tells what lies there. Beyond a block of print's
            // edge, the paper between the letters is what is compared.
            if (!frameCorner && (!medianColour(w, *na, *nb, inward, kBand, within, printEdge ? kPaperRank : 0.5) ||
                                 std::abs(greyOf(within) - strip) > kSameStrip))
                continue;
            if (darkBand) {
                // A band running out of view shows no outer edge: it must be
                // far darker than the paper, as print is.
                if (border && greyOf(inside) - strip < kFarBrighter) continue;
                // The band holds its colour band by band up to the line or
                // the border (its median, or its ground under light
                // lettering, a little unevenly by the paper's sharp edge).
                if (!(sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, frameCorner) ||
                      sameStripTo(w, a, b, *na, *nb, inward, bandGround, kBandEven, frameCorner, kBandRank)))
                    continue;
                // A line in view, mostly, parts the band from the desk.
                if (!border && (sideEvidence(w, *na, *nb, inward, false).visible < kSeenBand ||
                                !medianColour(w, *na, *nb, -inward, kBand, beyond) || cv::norm(within - beyond) < kPapersEnd))
                    continue;
                // The ends of a band whose outer edge runs out of view must
                // both show where the page's corners do. A band whose outer
                // edge is in view may instead show as a whole that it spans
                // the page's end (see bandSpansEnd).
                if (!sidesRunOnAlongBand(w, out, i, wider, bandGround, true) && (border || !bandSpansEnd(w, out, i, wider, bandGround)))
                    continue;
                if (border) {
                    (frameCorner ? atCorner : atBorder) = wider;
                    continue;
                }
                if (keptAtEnd < 0) keptAtEnd = kKeepAtEnd * scoreQuad(w, out);
                const double score = scoreQuad(w, wider);
                if (score >= keptAtEnd && score > bestScore) best = wider, bestScore = score;
                continue;
            }
            if (border) {
                // Beyond a side that shows no change across it, the same
                // paper runs all the way to the border and the neighbouring
                // sides carry on with it, well backed. The strip's paper is
                // each band's median colour, or, beyond a line of print (the
                // very same paper on either side, or a ragged edge backed
                // along less than three quarters: a block of print's, not a
                // page's side against a lighter cover or sheet), its lighter
                // quarter where a heading or lines of print cross the strip.
                // With the very same paper on either side of the side, the
                // strip may dim on the way under uneven light; paper a little
                // lighter beyond the side may be another sheet already, and
                // its darkening beyond a sheet's end.
                if (paperBeyond &&
                    !(sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, frameCorner, 0.5,
                                  verySamePaper || isRagged() ? kPaperRank : 0, verySamePaper) &&
                      sidesCarryOn(w, out, i, wider)))
                    continue;
                // Paper running out of view beyond a picture carries the
                // page's sides on to the frame; a brighter desk beyond a
                // page's side has no edge where the neighbouring sides would
                // run on.
                const SideEvidence ea = sideEvidence(w, a, *na, along, false), eb = sideEvidence(w, b, *nb, along, false);
                const double seen = ea.visible + eb.visible;
                double runsOn = seen > 0 ? (ea.support * ea.visible + eb.support * eb.visible) / seen : -1;
                // Over the page, a hand holding it may lie across the
                // neighbouring sides' run on to the border: the run is then
                // also measured through what covers it (see runOverPaper).
                if (paperBeyond && runsOn < kRunsOnFar) {
                    const SideEvidence ca = runOverPaper(w, a, *na, along, outside), cb = runOverPaper(w, b, *nb, along, outside);
                    const double seenOver = ca.visible + cb.visible;
                    if (seenOver > 0) runsOn = std::max(runsOn, (ca.support * ca.visible + cb.support * cb.visible) / seenOver);
                }
                // Neighbouring sides with paper beyond them too are the
                // edges of a block of print (a column of text, a heading):
                // ragged, they run on to the border backed only in places,
                // and half of their run-on backed will do. A page's own
                // sides, backed along three quarters on a desk of nearly
                // the paper's colour, are no such edges.
                if (seen > 0 && runsOn < kRunsOn) continue;
                if (paperBeyond && runsOn < (paperAround() && raggedNeighbour() ? kRunsOn : kRunsOnFar)) continue;
                // Paper running out of view is the page's own: where the
                // outline already holds paper far brighter than the strip,
                // the strip is the desk beside a picture printed to the
                // page's end, not more of the page.
                if (brightestInside < 0) brightestInside = brightestTenth(w, out);
                if (brightestInside > strip + kFarBrighter) continue;
                // Paper clipped to white on both hands of the side (a page
                // on a white desk or glass, overexposed) shows nothing of
                // where the page ends: the neighbouring sides' run on to the
                // border must carry their own colours, the paper within and
                // the desk beyond, as a page's sides running on out of view
                // do (see runCarriesSideColours). The edge of a shadow or of
                // a lit patch of desk that a side's line runs on along from
                // the page's corner parts other colours. A strip that does
                // not show tells nothing either way.
                if (bothClipped) {
                    auto carries = [&](cv::Point2d from, cv::Point2d corner, cv::Point2d end) {
                        bool measured = false;
                        const bool same = runCarriesSideColours(w, from, corner, end, inwardNormal(from, corner, centre), measured);
                        return same || !measured;
                    };
                    if (!carries(before, a, *na) || !carries(after, b, *nb)) continue;
                }
                (frameCorner ? atCorner : atBorder) = wider;
                if (!frameCorner) runsOutAtBorder = runsOutWithPage;
                atBorderFrom = o / 2;
                continue;
            }
            if (paperBeyond) {
                // The same paper runs on from the side up to this line and
                // ends there: the colour changes clearly across it, and the
                // neighbouring sides run on to it as the page's own sides
                // do, backed by edges, and end with it. Of such lines, the
                // one giving the best-backed outline, which keeps most of
                // the score.
                double endChange = 0;
                // The strip's paper is its median colour, or the lighter
                // part of it where lines of text or a shadow run along it;
                // beyond a crease, the paper off its shaded valley; and
                // under uneven light, the strip's colour lit or shaded alike
                // as it brightens towards a lamp or dims away from it.
                if (!(sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds) ||
                      sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, false, kPaperRank) ||
                      (paperOffLine() && (sameStripTo(w, a, b, *na, *nb, inward, offLine, kStripEnds) ||
                                          sameStripTo(w, a, b, *na, *nb, inward, offLine, kStripEnds, false, kPaperRank))) ||
                      sameStripTo(w, a, b, *na, *nb, inward, outside, kStripEnds, false, 0.5, kPaperRank, true, true)) ||
                    !medianColour(w, *na, *nb, -inward, kBand, beyond) || (endChange = cv::norm(within - beyond)) < kPapersEnd)
                    continue;
                // Where the neighbouring sides are lines of print too (the
                // outline is a table's or a box's, its corners where its
                // rules cross), they end at the box and tell nothing of the
                // page's end: the line itself must then be a clear, well
                // backed edge.
                const bool papersEnd = sidesRunOnToPapersEnd(w, out, i, wider, endChange, lines);
                if (!papersEnd &&
                    (nearBand || !printedNeighbours() || sideEvidence(w, *na, *nb, inward, false).support < kRunsOnFar))
                    continue;
                const SideEvidence ea = sideEvidence(w, a, *na, along, false), eb = sideEvidence(w, b, *nb, along, false);
                const double seen = ea.visible + eb.visible;
                if (papersEnd && (seen <= 0 || (ea.support * ea.visible + eb.support * eb.visible) / seen < kRunsOn)) continue;
                if (keptAtEnd < 0) keptAtEnd = kKeepAtEnd * scoreQuad(w, out);
                double score = scoreQuad(w, wider);
                // An outline that scores nothing (see scoreQuad: a side
                // showing too little of itself, one of the desk's lines
                // closing it with the border): the line where the paper
                // ends is then judged by its own backing.
                if (keptAtEnd <= 0) {
                    const double support = sideEvidence(w, *na, *nb, inward, false).support;
                    if (support < kRunsOnFar) continue;
                    score = support;
                }
                if (score >= keptAtEnd && score > bestScore) best = wider, bestScore = score;
                continue;
            }
            // A side along the frame's edge has nothing beyond it. Paper ends
            // where the colour changes: darker, or another colour of the same
            // brightness (a white page on a beige desk).
            if (medianColour(w, *na, *nb, -inward, kBand, beyond)) {
                const double change = cv::norm(within - beyond);
                stripCrossed |= change >= kAnyEdge;
                if (greyOf(within) - greyOf(beyond) < kStripEnds && change < kStripEnds) continue;
            }
            // Of the lines where the strip ends, the best-backed: a text
            // column's edge ends it too, but with gaps.
            const double score = scoreQuad(w, wider);
            if (score > bestScore) best = wider, bestScore = score;
        }
        if (paperBeyond || darkBand) {
            const std::optional<Quad> moved = best ? best : atCorner ? atCorner : atBorder;
            if (moved) out = *moved;
            if (moved && darkBand) overBand[std::size_t(i)] = true;
            continue;
        }
        // A duller sheet with ink of its own lies on what is brighter round
        // it (whiter paper, a book, a light cloth): its side stays. An
        // outline that already holds paper far brighter than the strip is
        // no duller sheet: what lies along the side is a picture printed to
        // the end of a whiter page, and the strip is more of that picture.
        auto holdsWhiterPaper = [&] {
            if (brightestInside < 0) brightestInside = brightestTenth(w, out);
            return brightestInside > strip + kFarBrighter;
        };
        // A picture printed across a page from margin to margin, short of
        // the page's end, looks like a tinted sheet with ink of its own on
        // the brighter margin beyond it. It is the page's picture when the
        // neighbouring sides run on past the side to the line where that
        // margin ends, backed along half on both hands (against a cloth
        // striped with shades near the paper's only the darker stripes back
        // a page's side), the margin holding its
        // colour up to it, and no line of a desk's stripes or checks along
        // them (a sheet on other paper has sides of its own, ending at its
        // corners, unless the paper below is squared with it), and when the
        // outline holds the margin's very paper in places, round and between
        // what is printed on the page (a sheet of other stock holds its own).
        auto pictureOnPage = [&] {
            if (!best) return false;
            const Quad& wider = *best;
            const SideEvidence ea = sideEvidence(w, a, wider[i], along, false),
                               eb = sideEvidence(w, b, wider[(i + 1) % 4], along, false);
            return ea.visible > 0 && eb.visible > 0 && ea.support >= kRunsOn && eb.support >= kRunsOn &&
                   sameStripTo(w, a, b, wider[i], wider[(i + 1) % 4], inward, outside, kStripEnds) &&
                   !desksPatternLine(w, a, wider[i], along) && !desksPatternLine(w, b, wider[(i + 1) % 4], along) &&
                   shareOfPaper(w, out, outside) >= kMarginsPaper;
        };
        // The page shown running out of view with the strip goes out to the
        // border with it, whatever lines of print or folds cross the strip:
        // the rules below, for a duller sheet with ink of its own on what is
        // brighter round it, ask what that showing already tells.
        if (!best && atBorder && runsOutAtBorder) {
            out = *atBorder;
            continue;
        }
        if ((best || (atBorder && !stripCrossed && !thinBand)) && sheetOfItsOwn(w, out, i, inside, outside) &&
            !holdsWhiterPaper() && !pictureOnPage())
            continue;
        // So does the side of a page with a band or a picture printed to its
        // end, lying on paper brighter than the band (a sheet or a stack
        // shifted from under it, a book), the page on top of it (see
        // endsAtItsCorners); a thin dark band along the side is a rule or a
        // shadow, not such a band.
        const std::optional<Quad> wider = best ? best : atBorder && !stripCrossed && !thinBand ? atBorder : std::nullopt;
        if (wider && !thinBand && endsAtItsCorners(w, out, i, *wider, strip)) continue;
        if (best) out = *best;
        else if (atBorder && !stripCrossed && !thinBand && stripRunsOutWithPage(w, out, i, *atBorder, inside, outside)) out = *atBorder;
    }
    return out;
}

// Whether on at least three sides of q in view, and on every one, the strip
// just inside is brighter than the strip just outside by `step` grey levels
// or more (darker by -step when step is negative). On stills a side with a
// stretch that something lying across it covers (see coveredStretch: a
// clipboard's clip over much of a page's top) is judged by the strips beside
// the rest of it.
bool steppedAllRound(const Work& w, const Quad& q, double step) {
    constexpr double kBand = 4;
    const cv::Point2d centre = centreOf(q);
    auto stepped = [&](double brighter) { return step >= 0 ? brighter >= step : brighter <= step; };
    int measured = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!stripsAcross(w, q[i], q[(i + 1) % 4], centre, kBand, inside, outside, along, inward)) continue;
        if (!stepped(greyOf(inside) - greyOf(outside))) {
            if (!w.budget.widen) return false;
            int n = 0, unseen = 0;
            std::vector<SideSample> shown = sideSamples(w, q[i], q[(i + 1) % 4], inward, n, unseen);
            std::vector<char> covered(shown.size(), 0);
            if (coveredStretch(w, shown, inward, covered) == 0) return false;
            cv::Vec3d difference(0, 0, 0);
            int samples = 0;
            for (std::size_t k = 0; k < shown.size(); ++k)
                if (!covered[k] && shown[k].coloured) difference += shown[k].in - shown[k].out, ++samples;
            if (samples == 0 || !stepped(greyOf(difference * (1.0 / samples)))) return false;
        }
        ++measured;
    }
    return measured >= 3;
}

// Whether q is a sheet on something darker: on every side in view the strip
// just outside is clearly darker than the strip just inside.
bool onSomething(const Work& w, const Quad& q) { return steppedAllRound(w, q, 25); }

// Whether a side of q lies in a valley of shade rather than at a sheet's
// edge: the paper darkens towards it from within (the strip just inside is
// darker than one further in) and comes back brighter than that beyond the
// darker strip just outside it. That is the gutter of an open book or the
// fold of a page, between two parts of one sheet; a sheet's edge has its own
// paper, as bright next to the edge as further in, on one side only.
bool foldAlongSide(const Work& w, const Quad& q) {
    constexpr double kBand = 4, kFar = 12, kRamp = 10, kBack = 0.75;
    const cv::Point2d centre = centreOf(q);
    for (int i = 0; i < 4; ++i) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside, deeper, beyond;
        if (!stripsAcross(w, q[i], q[(i + 1) % 4], centre, kBand, inside, outside, along, inward)) continue;
        if (!medianColour(w, q[i], q[(i + 1) % 4], inward, kFar, deeper) ||
            !medianColour(w, q[i], q[(i + 1) % 4], -inward, kFar, beyond))
            continue;
        const double near = greyOf(inside);
        if (greyOf(deeper) >= near + kRamp && greyOf(beyond) - greyOf(outside) >= kBack * (near - greyOf(outside))) return true;
    }
    return false;
}

// Whether some side of q has pixels clipped to white just beyond it along
// half its length or more, and few within. On an overexposed photo a band,
// a picture or a block of print on the page is set off so by the clipped
// paper round it, while the page's own sides, against a pale desk often
// clipped as well, show only in stretches: the print's outline and its near
// copies, each well backed, can fill the head of the list far ahead of the
// page's.
bool clippedBeyondASide(const Work& w, const Quad& q) {
    constexpr double kOffset = 4, kMostly = 0.5, kLittle = 0.2;
    constexpr int kFewest = 8;
    if (w.clipped.empty()) return false;
    const cv::Point2d centre = centreOf(q);
    auto clippedAt = [&](cv::Point2d p) { return w.clipped.at<uchar>(int(p.y + 0.5), int(p.x + 0.5)) != 0; };
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4], inward = inwardNormal(a, b, centre);
        const int steps = std::max(kFewest, int(cv::norm(b - a) / 2));
        int n = 0, beyond = 0, within = 0;
        for (int k = 0; k < steps; ++k) {
            const cv::Point2d p = a + (b - a) * ((k + 0.5) / steps), pi = p + inward * kOffset, po = p - inward * kOffset;
            if (!w.inside(pi) || !w.inside(po)) continue;
            ++n, beyond += clippedAt(po), within += clippedAt(pi);
        }
        if (n >= kFewest && beyond >= kMostly * n && within <= kLittle * n) return true;
    }
    return false;
}

// Whether q is a picture rather than a sheet: on every side in view the
// strip just inside is far darker than the strip just outside (paper round
// a picture, or the desk where the picture is printed to the page's end).
bool darkerAllRound(const Work& w, const Quad& q) { return steppedAllRound(w, q, -40); }

// The change of colour across each side of q (strips a few pixels either
// side), negative for a side mostly out of view. A side counts with the
// clearer of its two halves: a shadow band or a picture along part of it
// must not hide where the paper ends on the rest.
std::array<double, 4> changesAcross(const Work& w, const Quad& q) {
    constexpr double kBand = 4;
    const cv::Point2d centre = centreOf(q);
    std::array<double, 4> change{-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4], mid = (a + b) * 0.5;
        for (auto [p, r] : {std::pair{a, mid}, std::pair{mid, b}}) {
            cv::Point2d along, inward;
            cv::Vec3d inside, outside;
            if (stripsAcross(w, p, r, centre, kBand, inside, outside, along, inward))
                change[i] = std::max(change[i], cv::norm(inside - outside));
        }
    }
    return change;
}

// Whether outer joins the sheet inner to a patch beside it rather than being
// the page inner lies on. Paper ends in a change of colour on every side: an
// outline with one side showing hardly any change across it while its others
// show a clear one, round a sheet that is set off from what surrounds it on
// every side, closes that patch (a sheet under the page, a lit stretch of
// desk) along a crease, a glare line or the run-on of a side; one with two
// such sides on the desk (not on the sheet's own paper) closes a patch of
// desk along two of the desk's lines.
bool joinsPatch(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kFlat = 20, kClearer = 3.5;
    const auto o = changesAcross(w, outer), in = changesAcross(w, inner);
    std::vector<double> seen;
    for (double c : o)
        if (c >= 0) seen.push_back(c);
    std::sort(seen.begin(), seen.end());
    const std::size_t flat = std::size_t(std::count_if(seen.begin(), seen.end(), [&](double c) { return c < kFlat; }));
    if (flat < 1 || flat > 2 || flat >= seen.size() || seen[flat] < kClearer * seen[flat - 1]) return false;
    for (double c : in)
        if (c >= 0 && c < kFlat) return false;
    // A picture, far darker than what lies round it on every side, is no
    // sheet: the outline round it may be the page it is printed on to the
    // page's end, pale paper whose far side shows little change of colour
    // on a pale desk.
    if (darkerAllRound(w, inner)) return false;
    if (flat == 1) return true;
    // Two sides without a change: the patch is desk the outline closes along
    // two of the desk's lines (a cutting mat's grid), not more of the sheet's
    // own paper, which a page cut by the frame shows along two sides near
    // the frame's border round a part of it.
    constexpr double kBand = 4, kOwnPaper = 30;
    const cv::Point2d centre = centreOf(inner);
    const cv::Point2d outerCentre = centreOf(outer);
    std::vector<cv::Vec3d> paper;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (stripsAcross(w, inner[i], inner[(i + 1) % 4], centre, kBand, inside, outside, along, inward)) paper.push_back(inside);
    }
    for (int i = 0; i < 4; ++i) {
        if (o[std::size_t(i)] < 0 || o[std::size_t(i)] >= kFlat) continue;
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!stripsAcross(w, outer[i], outer[(i + 1) % 4], outerCentre, kBand, inside, outside, along, inward)) return false;
        for (const auto& p : paper)
            if (cv::norm(inside - p) < kOwnPaper) return false;
    }
    return true;
}


// Whether most edges in `band` (within `box`) that run along one of the two
// side directions (unit normals given) are the ends of paper rather than
// printed lines: the grey kStepReach working pixels to either side of the
// edge, across it, differs by kStep or more, for a rule a few pixels wide
// has the same paper on both sides while a sheet's edge has its paper on one
// side and the desk or another sheet on the other. A band holding no more
// than the blur beside a near copy of the outline round it does not count:
// fewer than kLeast such edge pixels, or fewer than kThin band pixels for
// each pixel of `length`, that outline's perimeter (a sliver). Printed
// blocks have straight edges along a page's sides too, steps from ink to
// paper: the band must also be paper, less than kInked of it darker than
// its brightest tenth by kInk or more. With `stepShare`, the share of those
// edge pixels that are steps (1 when there are none).
bool edgesAreSteps(const Work& w, const cv::Mat& band, cv::Rect box, double length, const std::array<cv::Point2d, 2>& normals,
                   double alongSide, double* stepShare = nullptr) {
    constexpr float kEdge = 40;
    constexpr double kStepReach = 4, kStep = 10, kMostly = 0.7, kInked = 0.05, kThin = 2;
    constexpr int kInk = 60, kLeast = 64;
    box &= cv::Rect(0, 0, w.size.width, w.size.height);
    int along = 0, steps = 0, pixels = 0;
    int hist[256] = {0};
    for (int y = box.y; y < box.y + box.height; ++y) {
        const uchar* b = band.ptr<uchar>(y);
        const uchar* grey = w.grey.ptr<uchar>(y);
        const float* m = w.mag.ptr<float>(y);
        const float* gx = w.gx.ptr<float>(y);
        const float* gy = w.gy.ptr<float>(y);
        for (int x = box.x; x < box.x + box.width; ++x) {
            if (!b[x]) continue;
            ++hist[grey[x]], ++pixels;
            if (m[x] <= kEdge) continue;
            const cv::Point2d g(gx[x] / m[x], gy[x] / m[x]);
            if (std::abs(g.dot(normals[0])) < alongSide && std::abs(g.dot(normals[1])) < alongSide) continue;
            const int x0 = int(std::lround(x - kStepReach * g.x)), y0 = int(std::lround(y - kStepReach * g.y));
            const int x1 = int(std::lround(x + kStepReach * g.x)), y1 = int(std::lround(y + kStepReach * g.y));
            if (std::min({x0, y0, x1, y1}) < 0 || std::max(x0, x1) >= w.size.width || std::max(y0, y1) >= w.size.height) continue;
            ++along;
            steps += std::abs(int(w.grey.at<uchar>(y1, x1)) - int(w.grey.at<uchar>(y0, x0))) >= kStep;
        }
    }
    if (stepShare) *stepShare = along > 0 ? double(steps) / along : 1;
    if (along < kLeast || steps < kMostly * along || pixels < kThin * length) return false;
    int bright = 255;
    for (int seen = 0; bright > 0 && (seen += hist[bright]) < pixels / 10;) --bright;
    int ink = 0;
    for (int v = 0; v < bright - kInk; ++v) ink += hist[v];
    return ink < kInked * pixels;
}

// The band between outer and inner, kept 3 working pixels clear of both
// outlines' sides, as a mask; with `innerGrown` and `innerShrunk`, inner's
// inside grown out to the band's inner edge and shrunk as far within.
cv::Mat bandBetween(const Work& w, const Quad& outer, const Quad& inner, cv::Mat* innerGrown = nullptr,
                    cv::Mat* innerShrunk = nullptr) {
    cv::Mat band = cv::Mat::zeros(w.size, CV_8U), within = cv::Mat::zeros(w.size, CV_8U);
    auto fill = [](cv::Mat& m, const Quad& q) {
        std::vector<cv::Point> poly;
        for (const auto& p : q) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        cv::fillConvexPoly(m, poly, 255);
    };
    fill(band, outer), fill(within, inner);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {7, 7});
    cv::erode(band, band, square);
    if (innerShrunk) cv::erode(within, *innerShrunk, square);
    cv::dilate(within, within, square);
    band.setTo(0, within);
    if (innerGrown) *innerGrown = within;
    return band;
}

// Whether the outer outline round the inner one is the sheet it lies on
// rather than the page round a picture: the inner one covers most of the
// outer and the band between the two holds no print, the part of a lower
// sheet left uncovered. That band is blank, or, on a stack, holds only the
// edges of the other sheets, which run along the sides; a sheet below shows
// where the one on top is shifted, so the top one reaches the outline round
// both on some side, and is paper like it, not darker. A page round a
// picture that fills most of it has print in its margins; a wide blank
// margin round a small picture is a page's.
// With `edgesAlongSides` false only a blank band counts, or one whose edges
// all run along the sides and are the ends of paper (see edgesAreSteps): the
// ruled lines of a pad along an outline cut off it by two of them look like
// a stack's edges, and an inner outline that is to take the place of a
// better one round it must lie on blank paper or on the strips of the sheets
// below. With `darkerOnSteps`, an inner outline darker than the band still
// lies on sheets when the band's edges are the ends of paper: a tinted, grey
// or coloured page on a stack of whiter sheets is as dark as a picture on
// them, but a picture's margin holds print, not the edges of sheets. With
// `rulesArePrint`, a band whose edges along the sides are steps in less than
// kRuled of their pixels holds no sheets either (see edgesAreSteps): the
// ends of the sheets of a stack step from one paper to the next, while a
// table's ruled lines along a side are thin lines with the page's paper on
// either hand, many to each sheet's end a stack would show.
bool sheetBelow(const Work& w, const Quad& outer, const Quad& inner, bool edgesAlongSides = true, bool darkerOnSteps = false,
                bool rulesArePrint = false) {
    constexpr double kCovers = 0.5, kPrinted = 0.05, kAcross = 0.015, kReaches = 6, kDarker = 15, kRuled = 0.5;
    constexpr float kEdge = 40;
    if (area(inner) < kCovers * area(outer)) return false;
    cv::Mat within;
    const cv::Mat band = bandBetween(w, outer, inner, &within);
    // Edges across neither pair of sides: print, not a sheet's edge.
    const double alongSide = std::cos(20 * kPi / 180);
    std::array<cv::Point2d, 2> normals;
    for (int i = 0; i < 2; ++i) {
        const cv::Point2d d = (inner[i + 1] - inner[i]) * (1 / std::max(1e-9, cv::norm(inner[i + 1] - inner[i])));
        normals[std::size_t(i)] = {-d.y, d.x};
    }
    int pixels = 0, edges = 0, across = 0;
    for (int y = 0; y < w.size.height; ++y) {
        const uchar* b = band.ptr<uchar>(y);
        const float* m = w.mag.ptr<float>(y);
        const float* gx = w.gx.ptr<float>(y);
        const float* gy = w.gy.ptr<float>(y);
        for (int x = 0; x < w.size.width; ++x) {
            if (!b[x]) continue;
            ++pixels;
            if (m[x] <= kEdge) continue;
            ++edges;
            const cv::Point2d g(gx[x] / m[x], gy[x] / m[x]);
            across += std::abs(g.dot(normals[0])) < alongSide && std::abs(g.dot(normals[1])) < alongSide;
        }
    }
    if (pixels == 0) return false;
    if (edges < kPrinted * pixels) return true;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const cv::Rect box = cv::boundingRect(poly);
    const double length = cv::arcLength(poly, true);
    if (!edgesAlongSides) return across < kAcross * pixels && edgesAreSteps(w, band, box, length, normals, alongSide);
    // Sheets of a stack are paper alike; a picture is darker than its page,
    // unless the band round it holds the edges of sheets (see darkerOnSteps).
    if (cv::mean(w.grey, within)[0] < cv::mean(w.grey, band)[0] - kDarker &&
        !(darkerOnSteps && edgesAreSteps(w, band, box, length, normals, alongSide)))
        return false;
    double stepShare = 1;
    if (rulesArePrint) edgesAreSteps(w, band, box, length, normals, alongSide, &stepShare);
    if (stepShare < kRuled) return false;
    bool reaches = false;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d mid = (inner[i] + inner[(i + 1) % 4]) * 0.5;
        reaches |= cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true) < kReaches;
    }
    return reaches && across < kAcross * pixels;
}

// Whether the band between the outer outline and the inner one is of the
// inner page's paper colour, as a sheet below it is (sheets of a stack are
// white paper alike, lit as the page is), rather than a colour printed on the
// page: a picture's band of sky or grass printed to its end is as blank as a
// sheet's margin, but is coloured where the paper is not. Colours are
// compared by their chromaticity (each channel's share of their sum), which a
// shadow or the light's brightness leaves alone; the page's paper is the
// brightest tenth of it.
bool bandOfPagePaper(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kHueApart = 0.04;
    cv::Mat inside;
    const cv::Mat band = bandBetween(w, outer, inner, nullptr, &inside);
    if (cv::countNonZero(band) == 0 || cv::countNonZero(inside) == 0) return true;
    int hist[256] = {};
    int pixels = 0;
    for (int y = 0; y < w.size.height; ++y) {
        const uchar* m = inside.ptr<uchar>(y);
        const uchar* g = w.grey.ptr<uchar>(y);
        for (int x = 0; x < w.size.width; ++x)
            if (m[x]) ++hist[g[x]], ++pixels;
    }
    int bright = 255;
    for (int seen = 0; bright > 0 && (seen += hist[bright]) < pixels / 10;) --bright;
    cv::Mat paper = inside & (w.grey >= bright);
    auto chroma = [](const cv::Scalar& c) {
        const double sum = std::max(1.0, c[0] + c[1] + c[2]);
        return cv::Vec3d(c[0] / sum, c[1] / sum, c[2] / sum);
    };
    const cv::Vec3d a = chroma(cv::mean(w.bgr, band)), b = chroma(cv::mean(w.bgr, paper)), grey(1.0 / 3, 1.0 / 3, 1.0 / 3);
    return cv::norm(a - b) < kHueApart || cv::norm(a - grey) <= cv::norm(b - grey);
}

// The brightest grey of the strips 4, 6 and 8 working pixels within a→b
// (towards `normal`) and of those as far beyond it: print near the line, or a
// shadow along it, darkens only some. -1 where no strip is in view. With
// `withinColour` and `beyondColour`, those strips' colours as well.
void brightestEitherSide(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double& within, double& beyond,
                         cv::Vec3d* withinColour = nullptr, cv::Vec3d* beyondColour = nullptr) {
    within = beyond = -1;
    cv::Vec3d c;
    for (double offset : {4.0, 6.0, 8.0}) {
        if (medianColour(w, a, b, normal, offset, c) && greyOf(c) > within) {
            within = greyOf(c);
            if (withinColour) *withinColour = c;
        }
        if (medianColour(w, a, b, -normal, offset, c) && greyOf(c) > beyond) {
            beyond = greyOf(c);
            if (beyondColour) *beyondColour = c;
        }
    }
}

// Whether the strip `offset` working pixels from a→b towards `normal` is of
// one colour along it: each quarter's median within kEven of the whole's.
bool evenAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double offset) {
    constexpr double kEven = 15;
    cv::Vec3d whole;
    if (!medianColour(w, a, b, normal, offset, whole)) return false;
    for (int q = 0; q < 4; ++q) {
        cv::Vec3d part;
        const cv::Point2d from = a + (b - a) * (q / 4.0), to = a + (b - a) * ((q + 1) / 4.0);
        if (medianColour(w, from, to, normal, offset, part) && cv::norm(part - whole) > kEven) return false;
    }
    return true;
}

// Whether the papers either side of a→b, in the strips `offset` working
// pixels off it (whose medians over the whole side are `within`, towards
// `normal`, and `beyond`), are lit alike along it while the light falls
// off: in each quarter each paper keeps its tint (see tintStep) and the
// paper beyond keeps its brightness against the paper within to kSameRatio
// of the whole's. Light falling off along two sheets, one on the other,
// dims both alike; a picture printed on a page changes its colours along
// its edge while the margin beside it does not.
bool litAlikeAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double offset, const cv::Vec3d& within,
                   const cv::Vec3d& beyond) {
    constexpr double kSameRatio = 0.05;
    if (greyOf(within) < 1) return false;
    const double ratio = greyOf(beyond) / greyOf(within);
    for (int q = 0; q < 4; ++q) {
        cv::Vec3d partWithin, partBeyond;
        const cv::Point2d from = a + (b - a) * (q / 4.0), to = a + (b - a) * ((q + 1) / 4.0);
        if (!medianColour(w, from, to, normal, offset, partWithin) || !medianColour(w, from, to, -normal, offset, partBeyond)) continue;
        if (tintStep(partWithin, within) >= kOtherStock || tintStep(partBeyond, beyond) >= kOtherStock || greyOf(partWithin) < 1 ||
            std::abs(greyOf(partBeyond) / greyOf(partWithin) - ratio) > kSameRatio * ratio)
            return false;
    }
    return true;
}

// The side of outer whose line the segment a→b lies on (both ends within
// `near` working pixels of it, kOnLine unless said), the last such one; -1
// when none.
constexpr double kOnLine = 1.5;
int sideAlong(const Quad& outer, cv::Point2d a, cv::Point2d b, double near = kOnLine) {
    int along = -1;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d p = outer[k], d = (outer[(k + 1) % 4] - p) * (1 / std::max(1e-9, cv::norm(outer[(k + 1) % 4] - p)));
        if (std::abs(d.cross(a - p)) < near && std::abs(d.cross(b - p)) < near) along = k;
    }
    return along;
}

// How near a side's ends must lie to another side's line for it to lie
// along that side when outlines are compared (see sideAlong): 2 % of the
// frame's longer side, room for a side fitted a little apart.
double alongReach(const Work& w) { return 0.02 * std::max(w.size.width, w.size.height); }

// The side of part that outer runs part on over, as a page runs on past a
// fold the panel before it: outer holds part (0.95 of it) and `grown` times
// its area, and part's three other sides lie along outer's (both ends
// within 2 % of the frame's longer side of a side's line); -1 otherwise.
int sideRunOver(const Work& w, const Quad& outer, const Quad& part, double grown) {
    if (area(outer) < grown * area(part) || sharedArea(outer, part) < 0.95 * area(part)) return -1;
    const double near = alongReach(w);
    int along = 0, over = -1;
    for (int k = 0; k < 4; ++k) {
        if (sideAlong(outer, part[k], part[(k + 1) % 4], near) >= 0) ++along;
        else over = k;
    }
    return along == 3 ? over : -1;
}

// The sides of part that outer runs part on over, a bit per side: outer
// holds part (0.95 of it) and `grown` times its area, and part's other
// sides, one of them at least, lie along outer's (see sideRunOver); 0
// otherwise.
int sidesRunOver(const Work& w, const Quad& outer, const Quad& part, double grown = 1.25) {
    if (area(outer) < grown * area(part) || sharedArea(outer, part) < 0.95 * area(part)) return 0;
    const double near = alongReach(w);
    int over = 0;
    for (int k = 0; k < 4; ++k)
        if (sideAlong(outer, part[k], part[(k + 1) % 4], near) < 0) over |= 1 << k;
    return over == 0xf ? 0 : over;
}

// Whether outer is a page running on past print set to its end (a picture
// or a band), part the paper this side of it: outer runs part on over one
// side (see sideRunOver; `grown` times its area at the least), and along
// outer's sides past part's corners, where they show in the frame, the
// colour changes across them by kApart or more, on one of them at least.
// The page's edge runs on there, print against the desk; the line of a
// stripe of cloth or of a thing lying beside a sheet, lined up with its
// sides, has the desk or that thing on both hands. A stretch wholly beyond
// the frame shows nothing either way. With `edgeCounts` a change of
// kApartOnEdge will do where an edge backs the stretch along kEdgeBacked of
// it: print of nearly the desk's colour (a photo's greens on green cloth)
// still parts from it along a clear edge, while a line run on across bare
// cloth past a page's corner has none.
bool runsOnPastPrint(const Work& w, const Quad& outer, const Quad& part, double grown = 1.25, bool edgeCounts = false) {
    constexpr double kStrip = 4, kApart = 40, kApartOnEdge = 20, kEdgeBacked = 0.75;
    const int over = sideRunOver(w, outer, part, grown);
    if (over < 0) return false;
    const double near = alongReach(w);
    const cv::Point2d centre = centreOf(outer);
    // Part's sides either side of the one outer runs over, each from its far
    // corner to the corner it shares with that side.
    const std::array<std::pair<cv::Point2d, cv::Point2d>, 2> flanks{
        {{part[(over + 3) % 4], part[over]}, {part[(over + 2) % 4], part[(over + 1) % 4]}}};
    int shown = 0;
    for (const auto& [from, to] : flanks) {
        const int k = sideAlong(outer, from, to, near);
        if (k < 0) return false;
        // Outer's side runs on from part's corner to its own corner there.
        const cv::Point2d p = outer[k], q = outer[(k + 1) % 4];
        const cv::Point2d end = cv::norm(p - from) > cv::norm(q - from) ? p : q;
        const cv::Point2d inward = inwardNormal(to, end, centre);
        cv::Vec3d within, beyond;
        if (!medianColour(w, to, end, inward, kStrip, within) || !medianColour(w, to, end, -inward, kStrip, beyond)) continue;
        const double apart = cv::norm(within - beyond);
        if (apart < kApart && !(edgeCounts && apart >= kApartOnEdge && sideEvidence(w, to, end, inward, false).support >= kEdgeBacked))
            return false;
        ++shown;
    }
    return shown > 0;
}

// Whether the strip between outer and inner is a band of colour printed to
// the end of the page outer closes, not a sheet below inner: outer runs inner
// on over one side, holding `grown` times its area at the least, with the
// page's edge shown running on past inner's corners against the desk (see
// runsOnPastPrint), and the strip is more colourful than inner's paper (see
// bandOfPagePaper). A sheet a page lies on is paper lit as the page is, and
// seldom squared with it on three sides. `edgeCounts` is runsOnPastPrint's.
bool colouredBandAtEnd(const Work& w, const Quad& outer, const Quad& inner, double grown = 1.25, bool edgeCounts = false) {
    return runsOnPastPrint(w, outer, inner, grown, edgeCounts) && !bandOfPagePaper(w, outer, inner);
}

// Whether outer is a page running on past a picture printed to its end that
// takes up little of it (a magazine's photo bled off along one side), inner
// the page this side of the picture's edge: outer runs inner on over one side
// by kNarrowPrint of its area at the least and shows the page's edge running
// on past inner's corners (see runsOnPastPrint; here, where an edge backs it,
// it may part from the desk by less), the strip between is not of the page's
// paper (see bandOfPagePaper: a sheet below is), and it is about as wide at
// one end as at the other, kEvenStrip of it at the least: a picture's
// edge is printed along the page's end, while a strip of cloth or of a sheet
// closed along a line of the desk beyond the page widens from one end on;
// nor is it the page's shadow (the desk beyond, dimmed, across the strip's
// middle).
bool pastNarrowPrint(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kNarrowPrint = 1.03, kEvenStrip = 0.5, kStrip = 4;
    const int over = sideRunOver(w, outer, inner, kNarrowPrint);
    if (over < 0) return false;
    const double near = alongReach(w);
    std::array<bool, 4> shared{};
    for (int j = 1; j < 4; ++j) {
        const int k = sideAlong(outer, inner[(over + j) % 4], inner[(over + j + 1) % 4], near);
        if (k >= 0) shared[std::size_t(k)] = true;
    }
    const auto end = std::find(shared.begin(), shared.end(), false);
    if (end == shared.end()) return false;
    const int k = int(end - shared.begin());
    const cv::Point2d p = outer[k], d = (outer[(k + 1) % 4] - p) * (1 / std::max(1e-9, cv::norm(outer[(k + 1) % 4] - p)));
    const double a = std::abs(d.cross(inner[over] - p)), b = std::abs(d.cross(inner[(over + 1) % 4] - p));
    if (std::min(a, b) < kEvenStrip * std::max(a, b)) return false;
    // The page's own shadow cast beside its end is as even a strip, but it
    // is the desk dimmed: darker than the desk beyond and of its tint.
    const cv::Point2d ia = inner[over], ib = inner[(over + 1) % 4], oa = outer[k], ob = outer[(k + 1) % 4];
    cv::Vec3d strip, beyond;
    if (medianColour(w, ia, ib, -inwardNormal(ia, ib, centreOf(inner)), std::min(a, b) / 2, strip) &&
        medianColour(w, oa, ob, -inwardNormal(oa, ob, centreOf(outer)), kStrip, beyond) &&
        greyOf(strip) < greyOf(beyond) && tintStep(strip, beyond) < kOtherTint)
        return false;
    return colouredBandAtEnd(w, outer, inner, kNarrowPrint, true);
}

// Whether outer, running inner on over one side (see sideRunOver), takes in
// bare desk beyond that side. The desk is what lies beyond inner's other
// sides where inner is paper brighter than it by kBrighter or more and set
// off from it by kSetOff, the same just beyond outer's side along it (not a
// page's margin round a picture printed on it) and plain, its lighter and
// darker quarters within kEven (a cloth's stripes or checks give colours
// that print may match). Along a kDeskShare of the open side at least, the
// strip just beyond has such a desk's colour, within kDeskLike, and is set
// off from the paper just within it as well. A page running on past print
// (a picture or a band printed to its end, a rule, a fold) has paper or ink
// beyond that side; an outline joining a page to a thing lying beside it and
// lined up with it (another sheet, a book) holds the desk showing round them.
// With `ownDesk` (outer found first, inner only a near copy within it: see
// pageShortOfDesk) outer need hold no more of inner's area than `grown`
// times it, the desk dimmed by a shadow (darker, of its tint within
// kShadedTint) counts as desk, and the desk must show so beyond two of
// inner's other sides at the least, of one tint: a band printed along the
// page's far side, seen beyond one side only, is no desk. The strip beyond
// the open side, taken as a whole, must then be of such a desk's colour (or
// its tint, darker), differ from the paper within by kSetOff and in tint by
// kOtherTint, and be no darker than kInkDark: the page's own paper past a
// fold, a curl or a shadow's edge is dimmed alike, print on it holds the
// paper between its marks, and on a black desk a band of dark ink printed
// to the page's end looks as the desk does.
bool deskBeyondOpenSide(const Work& w, const Quad& outer, const Quad& inner, double grown = 1.25, bool ownDesk = false) {
    constexpr double kStrip = 4, kSetOff = 40, kDeskLike = 20, kDeskShare = 0.25, kEvenRank = 0.25, kEven = 60,
                     kBrighter = 25, kShadedTint = 0.015, kInkDark = 50;
    constexpr int kLeastShown = 6;
    const int over = sideRunOver(w, outer, inner, grown);
    if (over < 0) return false;
    const double near = alongReach(w);
    const cv::Point2d centre = centreOf(inner), outerCentre = centreOf(outer);
    std::vector<cv::Vec3d> desks;
    for (int step = 1; step < 4; ++step) {
        const int s = (over + step) % 4;
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!stripsAcross(w, inner[s], inner[(s + 1) % 4], centre, kStrip, inside, outside, along, inward) ||
            cv::norm(inside - outside) < kSetOff || greyOf(inside) < greyOf(outside) + kBrighter)
            continue;
        const int k = sideAlong(outer, inner[s], inner[(s + 1) % 4], near);
        cv::Point2d outerAlong, outerInward;
        cv::Vec3d outerInside, outerOutside;
        if (k < 0 || !stripsAcross(w, outer[k], outer[(k + 1) % 4], outerCentre, kStrip, outerInside, outerOutside, outerAlong,
                                   outerInward) ||
            cv::norm(outerOutside - outside) >= kDeskLike)
            continue;
        cv::Vec3d dim, lit;
        if (!medianColour(w, inner[s], inner[(s + 1) % 4], -inward, kStrip, dim, kEvenRank) ||
            !medianColour(w, inner[s], inner[(s + 1) % 4], -inward, kStrip, lit, 1 - kEvenRank) ||
            cv::norm(lit - dim) >= kEven)
            continue;
        desks.push_back(outside);
    }
    if (desks.empty()) return false;
    const cv::Point2d a = inner[over], b = inner[(over + 1) % 4];
    const cv::Point2d inward = inwardNormal(a, b, centre);
    if (ownDesk) {
        if (desks.size() < 2) return false;
        for (const auto& d : desks)
            if (tintStep(d, desks.front()) >= kOtherTint) return false;
        cv::Vec3d strip, paper;
        if (!medianColour(w, a, b, -inward, kStrip, strip) || !medianColour(w, a, b, inward, kStrip, paper) ||
            greyOf(strip) < kInkDark || cv::norm(strip - paper) < kSetOff || tintStep(strip, paper) < kOtherTint)
            return false;
        bool deskLike = false;
        for (const auto& d : desks)
            deskLike |= cv::norm(strip - d) < kDeskLike || (greyOf(strip) < greyOf(d) && tintStep(strip, d) < kShadedTint);
        if (!deskLike) return false;
    }
    const int n = std::max(12, int(cv::norm(b - a) / 3));
    int shown = 0, desk = 0;
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (i + 0.5) / n);
        // A few pixels out, averaged: a desk's grain or weave varies from
        // pixel to pixel more than its colour does along the strip.
        cv::Vec3d c(0, 0, 0), paper(0, 0, 0);
        int seen = 0;
        for (double out : {kStrip, kStrip + 2, kStrip + 4}) {
            const cv::Point2d q = p - inward * out, r = p + inward * out;
            if (!w.inside(q, 1) || !w.inside(r, 1)) continue;
            const cv::Vec3b v = w.bgr.at<cv::Vec3b>(int(q.y), int(q.x)), u = w.bgr.at<cv::Vec3b>(int(r.y), int(r.x));
            c += cv::Vec3d(v[0], v[1], v[2]);
            paper += cv::Vec3d(u[0], u[1], u[2]);
            ++seen;
        }
        if (seen < 3) continue;
        c *= 1.0 / seen;
        paper *= 1.0 / seen;
        ++shown;
        if (cv::norm(c - paper) < kSetOff) continue;
        for (const auto& d : desks)
            if (cv::norm(c - d) < kDeskLike || (ownDesk && greyOf(c) < greyOf(d) && tintStep(c, d) < kShadedTint)) {
                ++desk;
                break;
            }
    }
    return shown >= kLeastShown && desk >= kDeskShare * shown;
}

// Whether the line of outer's side p→q, which side a→b of inner lies on,
// ends at inner's corners: past them, the stretches of p→q out to outer's
// corners (those long enough to measure, a few pixels clear of inner's
// corners) carry no edge along them. A page lying on a sheet is on top, so
// its side stops at its corner and the sheet below lies on either side of
// its line beyond; a picture or a rule printed on a page leaves the page's
// edge running on along that line. False when no stretch is measured.
bool lineEndsAtCorners(const Work& w, cv::Point2d p, cv::Point2d q, cv::Point2d a, cv::Point2d b, cv::Point2d centre) {
    constexpr double kClear = 3, kLeast = 8, kSeen = 0.5, kRunsOn = 0.5;
    const double len = cv::norm(q - p);
    if (len < 1) return false;
    const cv::Point2d d = (q - p) * (1 / len), inward = inwardNormal(p, q, centre);
    const double ta = (a - p).dot(d), tb = (b - p).dot(d);
    const std::array<std::pair<double, double>, 2> stretches{{{0, std::min(ta, tb) - kClear}, {std::max(ta, tb) + kClear, len}}};
    int measured = 0;
    for (const auto& [from, to] : stretches) {
        if (to - from < kLeast) continue;
        const SideEvidence e = sideEvidence(w, p + d * from, p + d * to, inward, false);
        if (e.visible < kSeen) continue;
        if (e.support >= kRunsOn) return false;
        ++measured;
    }
    return measured > 0;
}

// How far the darkest of the strips within `reach` of a→b, either side of
// it and `step` apart, lies below both papers `within` and `beyond` in any
// channel (0 when none does), and in `darkest`, when given, that strip's
// colour.
double darkestStrip(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double reach, double step,
                    const cv::Vec3d& within, const cv::Vec3d& beyond, cv::Vec3d* darkest = nullptr) {
    double dip = 0;
    cv::Vec3d c;
    for (double offset = -reach; offset <= reach; offset += step) {
        if (!medianColour(w, a, b, normal, offset, c)) continue;
        for (int k = 0; k < 3; ++k)
            if (std::min(within[k], beyond[k]) - c[k] > dip) {
                dip = std::min(within[k], beyond[k]) - c[k];
                if (darkest) *darkest = c;
            }
    }
    return dip;
}

// The median colours of the strips `strip` working pixels to either side of
// a→b (`within` on the side `normal` points to) and in `dip` how far the
// darkest of the strips within `reach` of the line lies below both (see
// darkestStrip, which also gives its colour in `darkest`): a printed rule
// between two papers dips below both. False when either paper's strip is
// out of view.
bool stripsEitherSide(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double strip, double reach,
                      double step, cv::Vec3d& within, cv::Vec3d& beyond, double& dip, cv::Vec3d* darkest = nullptr) {
    if (!medianColour(w, a, b, normal, strip, within) || !medianColour(w, a, b, -normal, strip, beyond)) return false;
    dip = darkestStrip(w, a, b, normal, reach, step, within, beyond, darkest);
    return true;
}

// The papers either side of a→b (the median colours of the strips 6
// working pixels off it, `within` on the side `normal` points to), when no
// strip within three working pixels of the line, either side of it, is
// darker in any channel than both papers by more than a few levels: a
// printed rule, however faint or tinted (a pad's margin line), dips below
// the paper on both sides of it, and a side found a pixel or two off it
// still has the rule in reach. False when a rule lies between or either
// paper is out of view.
bool papersWithNoRuleBetween(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, cv::Vec3d& within,
                             cv::Vec3d& beyond) {
    constexpr double kStrip = 6, kReach = 3, kDip = 11;
    double dip = 0;
    return stripsEitherSide(w, a, b, normal, kStrip, kReach, 0.5, within, beyond, dip) && dip < kDip;
}

// Whether a→b parts a page from a sheet of other stock lying under it: the
// paper within and the paper beyond differ in tint (a cream or ivory sheet
// under white paper; the same paper in a shadow or over a fold dims every
// channel alike, see tintStep), with no rule between (see
// papersWithNoRuleBetween).
bool stepToOtherStock(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    cv::Vec3d within, beyond;
    return papersWithNoRuleBetween(w, a, b, normal, within, beyond) && tintStep(within, beyond) >= kOtherStock;
}

// Whether print runs up to the line a→b on its `normal` side: in each of a
// few strips just within it the darkest fifth is far darker than the
// median. A sheet's edge has a blank margin within it; the edge of a block
// of print or of a picture printed on a page has none.
bool printUpTo(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    constexpr double kInk = 40, kDarkest = 0.2;
    for (double offset : {4.0, 6.0, 8.0}) {
        cv::Vec3d median, dark;
        if (!medianColour(w, a, b, normal, offset, median) || !medianColour(w, a, b, normal, offset, dark, kDarkest) ||
            greyOf(median) - greyOf(dark) < kInk)
            return false;
    }
    return true;
}

// Whether inner is a sheet lying on printed paper that outer closes (a page
// on an open book or on a printed document) rather than print on the page
// outer closes: along a side of inner lying well within outer, the print
// below runs up to that side from beyond (its lines and columns cut off where
// the sheet covers them) while the sheet's own paper within it is blank, its
// margin, and its paper is another than the paper beyond, in stock or in
// light (its brightest tenth kOtherPaper apart). Both are pale paper, the
// one below of little colour: a picture printed on a page is darker than
// paper, or coloured, and a page's white margin lies beside it. A picture,
// a table or a block of print on a page has it the other way round: print up
// to its side within, the page's blank margin beyond; a part of one page cut
// off at the ragged end of a column of print has the same paper on both
// hands.
bool coversPrintBelow(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kWithin = 10, kPaperStrip = 6, kPaperRank = 0.9, kOtherPaper = 15, kPaleGrey = 150, kPaleSpread = 40;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const cv::Point2d centre = centreOf(inner);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4], mid = (a + b) * 0.5;
        if (cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true) < kWithin) continue;
        const cv::Point2d inward = inwardNormal(a, b, centre);
        if (!printUpTo(w, a, b, -inward) || printUpTo(w, a, b, inward)) continue;
        cv::Vec3d paperWithin, paperBeyond;
        if (!medianColour(w, a, b, inward, kPaperStrip, paperWithin, kPaperRank) ||
            !medianColour(w, a, b, -inward, kPaperStrip, paperBeyond, kPaperRank))
            continue;
        const double spreadBeyond = std::max({paperBeyond[0], paperBeyond[1], paperBeyond[2]}) -
                                    std::min({paperBeyond[0], paperBeyond[1], paperBeyond[2]});
        if (cv::norm(paperWithin - paperBeyond) >= kOtherPaper && greyOf(paperWithin) >= kPaleGrey &&
            greyOf(paperBeyond) >= kPaleGrey && spreadBeyond <= kPaleSpread)
            return true;
    }
    return false;
}

std::optional<std::array<double, 4>> turnsSeenSquareOn(const Quad& outer, const Quad& inner);

// Whether inner, held by outer, is a sheet of its own lying on the paper
// outer closes rather than a part of one page cut off by a line of print: a
// page on a sheet or stack shifted one way across and one way along sticks
// out of the sheets below on two sides, so two of its sides come within a
// few pixels of outer while none lies on one of outer's lines (an outline
// cut off a page by a printed rule or a picture's edge shares the page's
// own lines), and along its other two sides the paper within is no darker
// than the paper beyond (a picture's edge is) and that paper is nearly as
// bright (a board, a mat or the desk round a page is not paper it lies on),
// with no dark line between them (a printed rule across the page).
// With `duller`, inner may also be a duller sheet of another tint with ink
// of its own (see sheetOfItsOwn) on whiter paper of one even colour, or lit
// alike with it (see litAlikeAlong), along the sides where it is darker
// than that paper: a yellow or green page on a white sheet shifted from
// under it one way only, sticking out on three sides, whose outline round
// both shares the page's own lines there (the line-finder joins the page's
// sides to the sheet's where they run on together); a picture is uneven or
// of the page's own tint, a shadow of the paper's. *duller tells whether
// inner lies so.
// Outer may also join inner's own lines to the edges of the sheets below
// (the line-finder runs a page's side on to the sheet's edge across the
// strip beyond it): inner may then share outer's lines along the sides
// that come near it, so long as each such line ends at inner's corners (see
// lineEndsAtCorners), and the paper within inner's other sides is no duller
// than the paper beyond them, for an outline cut off a page by a rule shares
// the page's lines as they run on past it. One such line may run on (a sheet
// below squared with the page along one side carries the page's side on)
// when inner reaches outer on three sides and across the fourth the paper
// turns to another stock with no printed line between (see
// stepToOtherStock). Three such lines may run on, inner lying on a longer
// sheet squared with it on three sides, when across the fourth its paper
// steps to another sheet's (see below). *mixed tells whether inner lies so.
bool liesOnOwnSheet(const Work& w, const Quad& outer, const Quad& inner, bool* duller = nullptr, bool* mixed = nullptr) {
    constexpr double kReaches = 6, kDarker = 15, kOtherPaper = 40, kRule = 60, kTintStrip = 6, kJoinedDuller = 5;
    constexpr double kSamePaper = 10, kOtherSheet = 8, kShadedPaper = 20,
                     kSquareTurn = 3, kFlatFrom = 2, kFlatTo = 10, kFlatPaper = 5;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const cv::Point2d centre = centreOf(inner);
    const cv::Point2d outerCentre = centreOf(outer);
    int reaches = 0, onLines = 0, dullerSides = 0;
    int runsOn = 0;  // lines shared with outer that run on past inner's corners
    int freeSide = -1;  // the last side of inner's not reaching outer
    bool otherStock = true, samePaper = true;
    double dullestStep = 0;
    // Whether inner's paper along the side across from side i is of the
    // tint `within` its side i: a tinted sheet is of one tint through, a band
    // printed along one side of a page is not the paper at the other.
    auto tintedThrough = [&](int i, const cv::Vec3d& within) {
        const cv::Point2d c = inner[(i + 2) % 4], d = inner[(i + 3) % 4];
        cv::Vec3d across;
        return medianColour(w, c, d, inwardNormal(c, d, centre), kTintStrip, across) && tintStep(across, within) < kOtherStock;
    };
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4], mid = (a + b) * 0.5;
        const int sharedLine = sideAlong(outer, a, b);
        const bool onLine = sharedLine >= 0;
        onLines += onLine;
        if (std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true)) < kReaches) {
            ++reaches;
            if (onLine && runsOn < 2)
                runsOn += !lineEndsAtCorners(w, outer[std::size_t(sharedLine)], outer[std::size_t(sharedLine + 1) % 4], a, b, outerCentre);
            continue;
        }
        if (onLine) return false;
        freeSide = i;
        // The paper either side: the brightest of a few strips on each (a
        // printed rule hugging the page's edge, or its shadow on the sheet
        // below, darkens only one).
        const cv::Point2d normal = inwardNormal(a, b, centre);
        double inside, outside;
        brightestEitherSide(w, a, b, normal, inside, outside);
        if (inside < 0 || outside < 0) continue;
        dullestStep = std::max(dullestStep, outside - inside);
        if (outside < inside - kOtherPaper) return false;
        samePaper = samePaper && inside - outside < kSamePaper;
        // On the very paper beyond it, a side that print runs up to is the
        // edge of that print (a picture above columns of text), not of a
        // sheet; a leaf printed to its edge on a brighter sheet is a shade
        // darker than that sheet.
        if (inside > outside - kSamePaper && printUpTo(w, a, b, normal)) return false;
        if (inside < outside - kDarker) {
            cv::Vec3d within, beyond;
            if (!duller || !medianColour(w, a, b, normal, kTintStrip, within) ||
                !medianColour(w, a, b, -normal, kTintStrip, beyond) || tintStep(within, beyond) < kOtherTint ||
                !(evenAlong(w, a, b, -normal, kTintStrip) || (litAlikeAlong(w, a, b, normal, kTintStrip, within, beyond) && tintedThrough(i, within))) ||
                !sheetOfItsOwn(w, inner, i, within, beyond))
                return false;
            ++dullerSides;
        }
        // A printed rule across the page, paper on both sides of a dark
        // line, is no edge of paper lying on paper.
        double line = 255;
        cv::Vec3d c;
        for (double offset : {-1.0, 0.0, 1.0})
            if (medianColour(w, a, b, normal, offset, c)) line = std::min(line, greyOf(c));
        if (std::min(inside, outside) - line > kRule) return false;
        otherStock = otherStock && stepToOtherStock(w, a, b, normal);
    }
    if (duller) *duller = dullerSides > 0;
    if (dullerSides > 0) return reaches == 2 || reaches == 3;
    const bool endsAtCorners = runsOn == 0;
    // A sheet below squared with the page on three sides and longer than it
    // carries the page's sides on past its corners along its own edges, and
    // shows as one strip beyond the page's end. That end is then a step from
    // the page's paper to another sheet's of like stock: no duller, no more
    // than a shade apart in colour (not the same paper on both hands of a
    // fold, nor a shadow), with no line between (a ruled margin, a crease),
    // the page's paper even within it (a curl's or a shadow's shading goes
    // on changing across the page), and square with the sheet's side beyond
    // it, seen square on: an outline joining the page's end to the sheet's
    // other lines is no rectangle.
    bool squaredOnThree = reaches == 3 && onLines == 3 && freeSide >= 0 && samePaper;
    if (squaredOnThree) {
        const cv::Point2d a = inner[freeSide], b = inner[(freeSide + 1) % 4], normal = inwardNormal(a, b, centre);
        cv::Vec3d within, beyond;
        const auto turns = turnsSeenSquareOn(outer, inner);
        squaredOnThree = papersWithNoRuleBetween(w, a, b, normal, within, beyond) && cv::norm(within - beyond) >= kOtherSheet && cv::norm(within - beyond) < kShadedPaper &&
                         greyOf(within) >= greyOf(beyond) && turns && std::abs((*turns)[std::size_t(freeSide)]) < kSquareTurn;
        double darkest = 255, brightest = 0;
        for (double offset = kFlatFrom; squaredOnThree && offset <= kFlatTo; offset += 2) {
            cv::Vec3d c;
            squaredOnThree = medianColour(w, a, b, normal, offset, c);
            darkest = std::min(darkest, greyOf(c)), brightest = std::max(brightest, greyOf(c));
        }
        squaredOnThree = squaredOnThree && brightest - darkest < kFlatPaper;
    }
    const bool joined = onLines > 0 && (endsAtCorners || (runsOn == 1 && otherStock && reaches == 3) || squaredOnThree) &&
                        dullestStep < kJoinedDuller && (reaches == 2 || reaches == 3);
    if (mixed) *mixed = joined;
    return (reaches == 2 && onLines == 0) || joined;
}

// Whether outer joins inner to what lies beyond some of inner's sides: inner
// comes within a few pixels of outer on two or three sides, a line of
// outer's that one of those lies on stops at inner's corner (see
// lineEndsAtCorners), and `beyondSide(i, a, b, inward normal)` holds for each
// side a→b of inner's that does not reach outer. With `askew` set, such a
// side that turns from outer's by that many degrees or more, seen square on
// (see turnsSeenSquareOn), stands for a line ending at inner's corner: print
// is square with its paper, while a sheet lies at the angle it fell, and a
// sheet below squared with the page along two sides may show no such corner
// (the page spans one shared line end to end, the sheet's edge carries the
// other on).
std::optional<std::array<double, 4>> turnsSeenSquareOn(const Quad& outer, const Quad& inner);

template <class BeyondSide>
bool joinsBeyondItsSides(const Work& w, const Quad& outer, const Quad& inner, BeyondSide beyondSide, double askew = 0) {
    constexpr double kReaches = 6;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const cv::Point2d centre = centreOf(inner), outerCentre = centreOf(outer);
    int reaches = 0, ends = 0;
    const std::optional<std::array<double, 4>> turns = askew > 0 ? turnsSeenSquareOn(outer, inner) : std::nullopt;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4], mid = (a + b) * 0.5;
        if (std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true)) < kReaches) {
            ++reaches;
            if (const int k = sideAlong(outer, a, b); k >= 0) ends += lineEndsAtCorners(w, outer[k], outer[(k + 1) % 4], a, b, outerCentre);
            continue;
        }
        if (!beyondSide(i, a, b, inwardNormal(a, b, centre))) return false;
        if (turns && std::abs((*turns)[std::size_t(i)]) >= askew) ++ends;
    }
    return (reaches == 2 || reaches == 3) && ends > 0;
}

// Whether outer joins the sheet inner to the edge of the paper it lies on
// (a book's leaf, a larger sheet) beyond one or two of inner's sides: inner
// comes within a few pixels of outer on its other sides, a line of outer's
// that one of those lies on stops at inner's corner, carrying no edge on
// across the paper below (see lineEndsAtCorners), and along each side where
// inner does not reach outer the paper beyond is another paper: a clear
// change of colour with a change of tint in it (a cream or ivory leaf against
// white paper, or a tinted page on either; the same paper curled or folded
// to the light dims every channel alike), beyond it paper nearly as bright as
// within (not the desk, a shadow or a printed band) and within paper (not a
// dark picture) that is inner's own, covering more of inner than the paper
// beyond does (a shaded header printed across a page is no sheet on it). A
// picture or a box printed up to a page's end on some sides leaves the
// page's edge running on along those lines past its corners.
bool joinsSheetToPaperBelow(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kStrip = 6, kOtherPaper = 15, kNearlyAsBright = 0.85, kPaperLike = 0.75, kFarOut = 4;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    return joinsBeyondItsSides(w, outer, inner, [&](int, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
        cv::Vec3d within, beyond, further;
        if (!(medianColour(w, a, b, normal, kStrip, within) && medianColour(w, a, b, -normal, kStrip, beyond) &&
              cv::norm(within - beyond) >= kOtherPaper && tintStep(within, beyond) >= kOtherStock &&
              greyOf(beyond) >= kNearlyAsBright * greyOf(within) && greyOf(within) >= kPaperLike * greyOf(beyond)))
            return false;
        // A sheet's own paper reaches up to its edge, so the strip within is
        // the paper that most of inner shows. Where the paper beyond covers
        // more of inner than that strip does, one sheet runs on past the side
        // and the strip is print on it (a table's shaded header, a coloured
        // rule or a band), not another sheet's paper.
        const double ownWithin = shareOfPaper(w, inner, within), ownBeyond = shareOfPaper(w, inner, beyond);
        if (ownWithin >= 0 && ownBeyond > ownWithin) return false;
        // The paper below runs on out to the outer outline's side: a
        // quarter, half and three quarters of the way there it is still
        // nearly as bright, where a band printed to a card's or a page's end
        // (the inner outline closed on the card short of it) is ink.
        const cv::Point2d mid = (a + b) * 0.5;
        const double gap = std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true));
        if (gap < kFarOut * kStrip) return true;
        for (double share : {0.25, 0.5, 0.75})
            if (!medianColour(w, a, b, -normal, share * gap, further) || greyOf(further) < kNearlyAsBright * greyOf(within))
                return false;
        return true;
    });
}

// Whether a straight dark line runs under inner: it crosses the strip
// between inner and outer beyond one of inner's sides, across which the
// paper changes stock (see below), dark along nearly all of it, over a tenth
// of the frame's longer side or more, up to outer's side and on to where it
// ends (see below), shows again beyond inner's opposite side on the same
// straight line, and does not show within inner: its depth there, below the
// paper either side of it, is a small share of its depth beyond. That is the
// spine of an open book a page lies on, or a seam of the board below: the
// sheet covers the line, so it lies on what outer closes. A picture or a block
// printed on a page cuts no such line off: the page's rules and rows of
// print end at its margin, short of the page's edge, and a rule, a fold or
// a shadow running across a part of a page runs across it as dark as beyond.
bool linePassesUnder(const Work& w, const Quad& outer, const Quad& inner) {
    // kOff: how far beyond inner's side the line is looked for; kFlank: the
    // paper either side of the line, across it; kDip: how much darker than
    // both a pixel on the line is; kDark: the share of such pixels along the
    // line beyond inner; kCovered: the most its depth within inner may be of
    // its depth beyond; kLong: the least stretch beyond, as a share of the
    // frame's longer side (a notebook's rules run to its edges too, but show
    // beyond a part of its page over the narrow margin only).
    constexpr double kOff = 5, kFlank = 5, kDip = 25, kDark = 0.8, kCovered = 0.3, kStep = 1.5, kEdgeClear = 3,
                     kReach = 24, kLeast = 6, kInnerClear = 8, kResume = 12, kPast = 6, kEdgeStep = 15, kGap = 4,
                     kLong = 0.1, kSlant = 8, kPaperStrip = 6, kPaperRank = 0.9, kStockTint = 0.008, kClipped = 250;
    constexpr int kGiveUp = 10;
    constexpr std::size_t kMostDips = 40;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const std::vector<cv::Point2f> innerPoly = polygonOf(inner);
    const cv::Point2d centre = centreOf(inner);
    auto greyAt = [&](cv::Point2d p, double& g) {
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        if (x < 0 || y < 0 || x >= w.size.width || y >= w.size.height) return false;
        g = w.grey.at<uchar>(y, x);
        return true;
    };
    // How much darker the line through p is, within `leeway` of it along
    // `across`, than the paper kFlank to either side of p; false where any
    // of them is out of view. The pixel's leeway holds a thin line followed
    // over a long stretch from two points found on it.
    auto depthAt = [&](cv::Point2d p, cv::Point2d across, double& depth, double leeway = 1) {
        double g = 255, l, r;
        for (double shift : {-leeway, 0.0, leeway}) {
            double v;
            if (!greyAt(p + across * shift, v)) return false;
            g = std::min(g, v);
        }
        if (!greyAt(p + across * kFlank, l) || !greyAt(p - across * kFlank, r)) return false;
        depth = std::min(l, r) - g;
        return true;
    };
    // 1 where the line is dark at p, 0 where it is not, -1 out of view.
    auto dark = [&](cv::Point2d p, cv::Point2d across, double leeway = 1) {
        double depth;
        if (!depthAt(p, across, depth, leeway)) return -1;
        return depth >= kDip ? 1 : 0;
    };
    auto inOuter = [&](cv::Point2d p) {
        return cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), true) >= kEdgeClear;
    };
    // The centres of the dark runs crossing the line kOff beyond side i.
    auto dipsBeyond = [&](int i) {
        std::vector<cv::Point2d> dips;
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const double length = cv::norm(b - a);
        if (length < 2 * kLeast) return dips;
        const cv::Point2d along = (b - a) * (1 / length), out = -inwardNormal(a, b, centre);
        double runStart = -1;
        for (double t = kLeast; t <= length - kLeast + 1e-9; t += 1) {
            const bool on = dark(a + along * t + out * kOff, along, 0) == 1;
            if (on && runStart < 0) runStart = t;
            if ((!on || t + 1 > length - kLeast) && runStart >= 0) {
                dips.push_back(a + along * ((runStart + (on ? t : t - 1)) / 2) + out * kOff);
                runStart = -1;
            }
        }
        return dips;
    };
    // The line's mean depth from p on along u over its stretch up to outer's
    // side when it is dark over nearly all of it and runs on to where it
    // ends: out of view, or at the paper's edge, where the paper either side
    // of the line gives way, kPast beyond its last dark pixel, to what lies
    // round it by kEdgeStep. It ends within kReach of outer's side or beyond
    // it (outer's side may be fitted a little off the paper's edge, or the
    // line runs on over paper outer leaves out), while a row of print ends
    // at the margin, the same paper on past its end. 0 when it does not.
    auto depthToOuter = [&](cv::Point2d p, cv::Point2d u, cv::Point2d across) {
        int n = 0, on = 0;
        double s = 0, last = -1, sum = 0;
        for (; inOuter(p + u * s); s += kStep) {
            double depth;
            if (!depthAt(p + u * s, across, depth)) continue;
            ++n, sum += depth;
            if (depth >= kDip) ++on, last = s;
            // Most pairs of points join no line: give up on one dark along
            // less than half of what has been followed.
            if (n >= kGiveUp && on * 2 < n) return 0.0;
        }
        if (s < kLong * std::max(w.size.width, w.size.height) || n == 0 || on < kDark * n || last < 0 ||
            s - last > kReach)
            return 0.0;
        // Follow the line on past outer's side while it shows, over gaps of
        // kGap at the most.
        for (double t = last + kStep; t - last <= kGap; t += kStep) {
            const int d = dark(p + u * t, across);
            if (d < 0) return sum / n;
            if (d == 1) last = t;
        }
        auto paper = [&](double at, double& g) {
            double l, r;
            if (!greyAt(p + u * at + across * kFlank, l) || !greyAt(p + u * at - across * kFlank, r)) return false;
            g = std::max(l, r);
            return true;
        };
        double before, past;
        if (!paper(last - kPast, before)) return 0.0;
        return !paper(last + kPast, past) || std::abs(before - past) >= kEdgeStep ? sum / n : 0.0;
    };
    // Whether the line from p on along u shows over the kResume pixels
    // beyond inner's side, wherever it lies: the sheet may share a side with
    // outer, the line running on beyond it over what lies past the sheet.
    auto resumes = [&](cv::Point2d p, cv::Point2d u, cv::Point2d across) {
        int n = 0, on = 0;
        for (double s = 0; s <= kResume; s += kStep) {
            const int d = dark(p + u * s, across);
            if (d < 0) return false;
            ++n, on += d;
        }
        return on >= kDark * n;
    };
    // Whether the paper within side i and the paper beyond it (the brightest
    // tenth of the strips kPaperStrip to either side) differ in tint by
    // kStockTint, or either is clipped to white, which tells no tint: a page
    // lying on a book or a board is other stock than the leaf below, while a
    // strip of the leaf's own paper lit apart (glare across the book,
    // washing out the spine's shadow) has its tint.
    signed char otherStock[4] = {-1, -1, -1, -1};
    auto otherStockAcross = [&](int i) {
        if (otherStock[i] >= 0) return otherStock[i] == 1;
        otherStock[i] = 0;
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4], inward = inwardNormal(a, b, centre);
        cv::Vec3d within, beyond;
        if (!medianColour(w, a, b, inward, kPaperStrip, within, kPaperRank) ||
            !medianColour(w, a, b, -inward, kPaperStrip, beyond, kPaperRank))
            return false;
        auto clipped = [&](const cv::Vec3d& c) { return std::min({c[0], c[1], c[2]}) >= kClipped; };
        otherStock[i] = tintStep(within, beyond) >= kStockTint || clipped(within) || clipped(beyond) ? 1 : 0;
        return otherStock[i] == 1;
    };
    for (int i = 0; i < 2; ++i) {
        const std::vector<cv::Point2d> near = dipsBeyond(i), far = dipsBeyond(i + 2);
        if (near.empty() || far.empty() || near.size() > kMostDips || far.size() > kMostDips) continue;
        for (const cv::Point2d& pa : near)
            for (const cv::Point2d& pc : far) {
                const double span = cv::norm(pc - pa);
                if (span < 2 * kInnerClear) continue;
                const cv::Point2d u = (pc - pa) * (1 / span), across(-u.y, u.x);
                // The line's greatest mean depth within inner, on the line
                // or on one pivoted on either of the two points by up to
                // kSlant at the other: two points on a thin line give its
                // slant only within a pixel or two, and a point found on
                // another line beside it (a notebook's next rule) gives a
                // line running off the one it started on.
                auto depthWithin = [&]() {
                    double most = -1;
                    for (const bool onNear : {true, false})
                        for (double shift = -kSlant; shift <= kSlant; shift += 1) {
                            int n = 0;
                            double sum = 0;
                            for (double s = kInnerClear; s <= span - kInnerClear; s += kStep) {
                                const double pivot = onNear ? s / span : 1 - s / span;
                                const cv::Point2d p = pa + u * s + across * (shift * pivot);
                                double depth;
                                if (cv::pointPolygonTest(innerPoly, cv::Point2f(float(p.x), float(p.y)), true) < kOff ||
                                    !depthAt(p, across, depth))
                                    continue;
                                ++n, sum += depth;
                            }
                            if (n < kLeast) return -1.0;
                            most = std::max(most, sum / n);
                        }
                    return most;
                };
                for (const bool fromNear : {true, false}) {
                    const cv::Point2d from = fromNear ? pa : pc, to = fromNear ? pc : pa, out = fromNear ? -u : u;
                    if (!inOuter(from) || !resumes(to, -out, across) || !otherStockAcross(fromNear ? i : i + 2))
                        continue;
                    const double beyond = depthToOuter(from, out, across);
                    if (beyond <= 0) continue;
                    const double within = depthWithin();
                    if (within >= 0 && within <= kCovered * beyond) return true;
                    break;
                }
            }
    }
    return false;
}

// Whether side i of q is the edge of a duller page (grey, recycled, tinted
// or dark stock) lying on a whiter sheet: the paper beyond (`beyond`) is
// whiter than the brightest tenth of q by kWhiter or more, the side is
// backed along most of its length with one paper within all along it (see
// sheetEdgeAlong), and the grey steps at the side: on either hand the
// strips kNear to kFar pixels off it span less than kFlatShare of the step
// between the strips kNear pixels to either side. Ink only darkens the
// paper it is printed on, so no margin round print on a page is whiter
// than the page's own paper; and paper lying on paper is lit evenly up to
// its edge, while the light falling off across a page, or the soft edge of
// a shadow over it, changes the paper's grey steadily across the side.
bool edgeOnWhiterSheet(const Work& w, const Quad& q, int i, const cv::Vec3d& beyond) {
    constexpr double kWhiter = 10, kNear = 3, kFar = 6, kFlatShare = 0.25;
    const cv::Point2d a = q[i], b = q[(i + 1) % 4], normal = inwardNormal(a, b, centreOf(q));
    cv::Vec3d near, across;
    if (greyOf(beyond) - brightestTenth(w, q) < kWhiter || !medianColour(w, a, b, normal, kNear, near) ||
        !medianColour(w, a, b, -normal, kNear, across))
        return false;
    const double step = greyOf(across) - greyOf(near);
    for (const double hand : {1.0, -1.0}) {
        double lo = 255, hi = 0;
        for (double offset = kNear; offset <= kFar; offset += 1) {
            cv::Vec3d c;
            if (!medianColour(w, a, b, normal * hand, offset, c)) return false;
            lo = std::min(lo, greyOf(c)), hi = std::max(hi, greyOf(c));
        }
        if (hi - lo >= kFlatShare * step) return false;
    }
    return sheetEdgeAlong(w, a, b, normal);
}

// Whether outer joins the sides of a page lying on top of a stack to the
// edges of a sheet below it: inner comes within a few pixels of outer on two
// or three sides, a line of outer's that one of those lies on stops at
// inner's corner (see lineEndsAtCorners: the sheet below lies on either side
// of it past the page), and each side where inner does not reach outer is the
// page's whole side (see wholeSheetSide), the shadowed edge of a page
// whiter than a sheet of its own paper below it (see pageEdgeOnSheet), or,
// where inner covers kSheetBelowShare of outer at the least, the edge of a
// duller page on a whiter sheet (see edgeOnWhiterSheet: sheets below lie
// shifted a little, while the lit panel of a folded page beyond its shaded
// one, or a printed document beyond a card lying on it, is a large share
// of the outline), with
// other paper beyond it: a clear change of colour to paper nearly as bright
// (the sheet below, not the desk) with no printed line between them. A frame
// printed on a page has the page's own paper on both sides of its rules,
// which dip far below it; a page's edge on a sheet casts at most a faint
// shadow. When `askewCounts`
// (the caller's inner scoring at least as well as outer), a side of inner's
// there turned from outer's by kAskew degrees or more stands for a line
// ending at its corner (see joinsBeyondItsSides): the page lies askew on the
// sheet squared with it along two sides.
bool joinsPageToSheetBelow(const Work& w, const Quad& outer, const Quad& inner, bool askewCounts) {
    constexpr double kStrip = 6, kReach = 3, kRule = 60, kOtherPaper = 8, kNearlyAsBright = 0.85, kAskew = 5;
    const bool covers = area(inner) >= kSheetBelowShare * area(outer);
    return joinsBeyondItsSides(w, outer, inner, [&](int i, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
        cv::Vec3d within, beyond;
        double dip = 0;
        if (!stripsEitherSide(w, a, b, normal, kStrip, kReach, 1, within, beyond, dip)) return false;
        return dip <= kRule && cv::norm(within - beyond) >= kOtherPaper && greyOf(beyond) >= kNearlyAsBright * greyOf(within) &&
               (wholeSheetSide(w, inner, i) || pageEdgeOnSheet(w, inner, i, within, beyond, dip) ||
                (covers && edgeOnWhiterSheet(w, inner, i, beyond)));
    }, askewCounts ? kAskew : 0);
}

// Whether the darkest strip along a line, of colour `line` and `dip` below
// the papers `within` and `beyond` either side of it (see darkestStrip), is
// ink of its own tint: it lies kEdgeShade or more below both papers in some
// channel, and differs in tint from both by kOtherTint or more. A pad's red
// margin rule, a form's blue rule or the edge of a coloured band is ink
// printed on one paper, and the paper beyond it, lit a shade whiter or
// holding less print, can pass for a whiter sheet's; the shade a page's edge
// casts on a sheet below it is that sheet's paper dimmed, every channel
// alike.
bool inkOfOwnTint(double dip, const cv::Vec3d& line, const cv::Vec3d& within, const cv::Vec3d& beyond) {
    return dip >= kEdgeShade && tintStep(line, within) >= kOtherTint && tintStep(line, beyond) >= kOtherTint;
}

// Whether ink of its own tint runs along a→b (see inkOfOwnTint): between the
// papers given, its darkest strip within their reach `dip` below them and of
// colour `line`, or, the outline's side a few pixels off a rule and one of
// those strips on the rule itself, between the papers kFar pixels to either
// side, within kFar - 5 pixels of the line.
bool inkAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double dip, const cv::Vec3d& line,
              const cv::Vec3d& within, const cv::Vec3d& beyond) {
    constexpr double kFar = 12;
    if (inkOfOwnTint(dip, line, within, beyond)) return true;
    cv::Vec3d farWithin, farBeyond, farLine;
    if (!medianColour(w, a, b, normal, kFar, farWithin) || !medianColour(w, a, b, -normal, kFar, farBeyond)) return false;
    const double farDip = darkestStrip(w, a, b, normal, kFar - 5, 1, farWithin, farBeyond, &farLine);
    return inkOfOwnTint(farDip, farLine, farWithin, farBeyond);
}

// Whether outer joins a page lying on a sheet squared with it on three sides
// and longer than it to that sheet's end: three of inner's sides come within
// kReaches of outer's, and the fourth is the page's whole side (see
// wholeSheetSide) with other paper beyond it (a change of kOtherPaper or
// more, nearly as bright: the sheet, not the desk), no printed line between
// and no ink of its own tint along it (see inkAlong). The sheet's edges carry
// the page's sides on past its corners, so no line ends there (see
// joinsPageToSheetBelow); what tells the sheet is its paper. It is whiter
// than the page's by kWhiter or more and in no channel darker by as much, the
// strip within being the page's own paper (from kOwnPaper of its brightest
// tenth, see brightestTenth): ink only darkens the paper it is printed on, so
// a pale band printed across a page's end is no whiter than the page. It
// differs by kOtherPaper from the page's paper just within the thirds of its
// neighbouring sides next to that end: a box or a picture printed up to a
// page's end leaves the page's paper beyond it, running on round the print
// along the page's other sides, while a sheet's paper stops at the page lying
// on it. Neither paper is clipped in any channel (kClipped: clipped paper has
// lost the colour that tells one stock from another, and a lit stretch of the
// page's own paper clips first), unless a thin line kEdgeShade darker than
// both runs between them: the shade the page's edge casts on the sheet it
// lies on, while a lit stretch of a page, or a band printed on it and lit to
// white, fades from the paper with nothing darker between. And the page's
// paper is even across the strip kFlatFrom to kFlatTo pixels within that end
// (its grey within kFlatPaper): a shadow's edge, a curl's shading or a lit
// patch goes on changing across the page, while a page lying flat on a sheet
// is lit evenly up to its edge.
bool joinsPageToOtherSheet(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kReaches = 6, kStrip = 6, kReach = 3, kRule = 60, kOtherPaper = 12, kNearlyAsBright = 0.85,
                     kWhiter = 10, kOwnPaper = 0.85, kClipped = 253, kFlatFrom = 2, kFlatTo = 10, kFlatPaper = 10,
                     kNearEnd = 1.0 / 3;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    int along = 0, open = -1;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d mid = (inner[i] + inner[(i + 1) % 4]) * 0.5;
        if (std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true)) < kReaches) ++along;
        else open = i;
    }
    if (along != 3 || open < 0) return false;
    const cv::Point2d centre = centreOf(inner), a = inner[open], b = inner[(open + 1) % 4], normal = inwardNormal(a, b, centre);
    cv::Vec3d within, beyond, line;
    double dip = 0;
    if (!stripsEitherSide(w, a, b, normal, kStrip, kReach, 1, within, beyond, dip, &line) || dip > kRule ||
        cv::norm(within - beyond) < kOtherPaper || greyOf(beyond) < kNearlyAsBright * greyOf(within) ||
        inkAlong(w, a, b, normal, dip, line, within, beyond))
        return false;
    if (greyOf(beyond) - greyOf(within) < kWhiter || greyOf(within) < kOwnPaper * brightestTenth(w, inner)) return false;
    // Clipped paper counts only with the page's shade on it along the side.
    const bool shaded = dip >= kEdgeShade;
    for (int c = 0; c < 3; ++c)
        if (within[c] - beyond[c] > kWhiter || (!shaded && std::max(within[c], beyond[c]) >= kClipped)) return false;
    // The page's paper is even across the strip within that end.
    double darkest = 255, brightest = 0;
    for (double offset = kFlatFrom; offset <= kFlatTo; offset += 2) {
        cv::Vec3d c;
        if (!medianColour(w, a, b, normal, offset, c)) return false;
        darkest = std::min(darkest, greyOf(c)), brightest = std::max(brightest, greyOf(c));
    }
    if (brightest - darkest >= kFlatPaper) return false;
    // The third of each neighbouring side next to the open side's corner.
    for (const auto& [corner, far] : {std::pair{a, inner[(open + 3) % 4]}, std::pair{b, inner[(open + 2) % 4]}}) {
        const cv::Point2d end = corner + (far - corner) * kNearEnd;
        cv::Vec3d margin;
        if (!medianColour(w, corner, end, inwardNormal(corner, end, centre), kStrip, margin) ||
            cv::norm(margin - beyond) < kOtherPaper)
            return false;
    }
    return wholeSheetSide(w, inner, open);
}

// Whether the one side of inner that outer, sharing inner's other three
// sides, runs inner on past is the edge of a sheet lying on other paper: a
// clear change of colour across it to paper nearly as bright (another
// sheet, not the desk), with no printed line between (as in
// joinsPageToSheetBelow); inner's paper of one stock all along it (a block
// of print on a page shows the page's paper along one stretch of its side
// and the print's colour along another); an edge backing it along most of
// its length; and a line of outer's along a neighbouring side stopping at
// inner's corner there (see lineEndsAtCorners): the sheet lies on top, and
// the paper below shows on either side of its sides' lines past it, while a
// page's sides run on past a picture or a band printed up to its end. A page
// running out of the frame beyond its part in view runs on past a gutter, a
// fold or a line printed across it, its own paper on both sides; an outline
// running out of the frame past a sheet's edge joins the page to the sheet
// or the document it lies on, whose edges leave the frame before they meet.
// Without `edgeAsked` the edge along that side is not asked for (see
// pageInViewOnOtherPaper).
bool endsOnOtherPaper(const Work& w, const Quad& outer, const Quad& inner, bool edgeAsked = true) {
    constexpr double kStrip = 6, kReach = 3, kRule = 60, kOtherPaper = 8, kNearlyAsBright = 0.85;
    const double near = alongReach(w);
    int open = -1, shared = 0;
    for (int i = 0; i < 4; ++i)
        if (sideAlong(outer, inner[i], inner[(i + 1) % 4], near) >= 0) ++shared;
        else open = i;
    if (shared != 3) return false;
    const cv::Point2d a = inner[open], b = inner[(open + 1) % 4], normal = inwardNormal(a, b, centreOf(inner));
    cv::Vec3d within, beyond;
    double dip = 0;
    if (!stripsEitherSide(w, a, b, normal, kStrip, kReach, 1, within, beyond, dip)) return false;
    if (!(dip <= kRule && cv::norm(within - beyond) >= kOtherPaper && greyOf(beyond) >= kNearlyAsBright * greyOf(within) &&
          (!edgeAsked || sheetEdgeAlong(w, a, b, normal))))
        return false;
    int ends = 0;
    for (const int i : {(open + 3) % 4, (open + 1) % 4}) {
        const cv::Point2d p = inner[i], q = inner[(i + 1) % 4];
        if (const int k = sideAlong(outer, p, q, near); k >= 0)
            ends += lineEndsAtCorners(w, outer[k], outer[(k + 1) % 4], p, q, centreOf(outer));
    }
    return ends > 0;
}

bool liesAskew(const Work& w, const Quad& outer, const Quad& inner);

// Of the first 40 outlines found, the largest that holds `inner` and is
// larger, lies within found[pick], scores from `least`, has every side backed
// along `weakest` and is joined by found[pick] to the paper it lies on (see
// joinsSheetToPaperBelow); 0 when that is `inner` itself, found[0], and
// `pick` when there is none or when inner lies askew on found[pick] (see
// liesAskew: the rules hand inner back then). Each step so taken leads to a
// larger outline.
std::size_t sheetJoinedToPaperBelow(const Work& w, const std::vector<Scored>& found, std::size_t pick, const Quad& inner,
                                    double least, double weakest) {
    const Quad& outer = found[pick].quad;
    std::size_t best = pick;
    if (liesAskew(w, outer, inner)) return pick;
    double bestArea = 0;
    for (std::size_t j = 0; j < std::min<std::size_t>(found.size(), 40); ++j) {
        const Quad& q = found[j].quad;
        if (j == pick || area(q) <= bestArea || area(q) >= area(outer)) continue;
        if (j > 0 && (found[j].score < least || area(q) <= area(inner) || sharedArea(q, inner) < 0.95 * area(inner))) continue;
        if (sharedArea(outer, q) < 0.95 * area(q)) continue;
        double parts[6];
        scoreQuad(w, q, parts);
        if (parts[1] < weakest || !joinsSheetToPaperBelow(w, outer, q)) continue;
        best = j, bestArea = area(q);
    }
    return best;
}

// How far each side of inner turns from the nearest of outer's directions,
// in degrees within (-45, 45], seen square on: outer's corners taken to a
// rectangle of its sides' mean lengths. Nothing for a degenerate outer.
std::optional<std::array<double, 4>> turnsSeenSquareOn(const Quad& outer, const Quad& inner) {
    const double wide = 0.5 * (cv::norm(outer[1] - outer[0]) + cv::norm(outer[2] - outer[3]));
    const double high = 0.5 * (cv::norm(outer[3] - outer[0]) + cv::norm(outer[2] - outer[1]));
    if (wide < 1 || high < 1) return std::nullopt;
    std::vector<cv::Point2f> from, to{{0, 0}, {float(wide), 0}, {float(wide), float(high)}, {0, float(high)}};
    for (const auto& p : outer) from.emplace_back(float(p.x), float(p.y));
    const cv::Mat h = cv::getPerspectiveTransform(from, to);
    std::vector<cv::Point2f> in, seen;
    for (const auto& p : inner) in.emplace_back(float(p.x), float(p.y));
    cv::perspectiveTransform(in, seen, h);
    std::array<double, 4> turns{};
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f d = seen[(i + 1) % 4] - seen[i];
        turns[std::size_t(i)] = std::remainder(4 * std::atan2(double(d.y), double(d.x)), 2 * kPi) / 4 * 180 / kPi;
    }
    return turns;
}

// Whether inner lies askew on outer, as a sheet lying on another does: seen
// square on (outer's corners taken to a rectangle of its sides' mean
// lengths), at least three of inner's sides turn from outer's sides one way
// by kTurned degrees or more, and none turns the other way by as much.
// Tables, pictures and frames printed on a page are square with it, and an
// outline joining a page's sides to a shadow's edge has one side turned.
// Three are asked for, not four: a book or a curled sheet lying on a page
// is not flat on it, and one of its sides may come out square. Inner must
// also be no scrap on outer (a sticker, a note): a quarter of its area at
// the least; and no shadow across it: within inner is darker than beyond
// it along no two of its sides.
bool liesAskew(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kTurned = 5, kLeastArea = 0.25, kDarker = 25;
    if (area(inner) < kLeastArea * area(outer)) return false;
    const auto turns = turnsSeenSquareOn(outer, inner);
    if (!turns) return false;
    int one = 0, other = 0;
    for (double turn : *turns) one += turn >= kTurned, other += turn <= -kTurned;
    if (!((one >= 3 && other == 0) || (other >= 3 && one == 0))) return false;
    const cv::Point2d centre = centreOf(inner);
    int darker = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        double within, beyond;
        brightestEitherSide(w, a, b, inwardNormal(a, b, centre), within, beyond);
        darker += within >= 0 && beyond >= 0 && within < beyond - kDarker;
    }
    return darker < 2;
}

// Whether inner is a frame printed on the page outer closes (a form's box,
// a table's rule round it) rather than a sheet lying on other paper: every
// side of inner not on one of outer's is a line on the paper, the very same
// colour just beyond it as just within (the brightest of a few strips on
// either side, since print near the line darkens some), that paper runs on
// band by band up to outer's side along it, and across outer's side the
// colour changes from it by kPapersEnd at least: a white page on a pale desk
// or on a whiter sheet differs from what lies beyond it by little, while a
// rule further out on the same paper has that paper on both sides of it.
// Print is square with the paper's edges:
// seen square on, no side of inner turns from outer's by kSquare degrees. A
// sheet lying on another lies at whatever angle it fell, and two papers
// differ in tint.
bool printedFrameIn(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kSquare = 0.5, kSameColour = 12, kPapersEnd = 10, kOnSide = 2, kSameStrip = 30, kStripEnds = 15,
                     kBand = 4, kInside = 0.98, kCutSquare = 1.5, kAlongPage = 4;
    const double parallel = std::sin(10 * kPi / 180);
    if (area(outer) <= area(inner) || sharedArea(outer, inner) < kInside * area(inner)) return false;
    // An outer outline closed by the frame's border is no rectangle seen at
    // a tilt: its border sides are where the photo ends, not the page's. The
    // page's sides in view are compared with inner's on the photo instead
    // (see below), and an inner side facing a border side has the page's
    // paper out to the frame's edge.
    std::array<bool, 4> onBorder{};
    bool cut = false;
    for (int k = 0; k < 4; ++k) cut |= onBorder[std::size_t(k)] = alongBorder(outer[k], outer[(k + 1) % 4], w.size, 0.75);
    cut = cut && w.budget.contours;
    // A side of inner lying along one of outer's, both ends within
    // kAlongPage of its line, is the page's own side found again, its line
    // fitted a little apart from outer's (a curled or bowed edge, a corner
    // lifted): it is neither print to be square with the page nor a side
    // set in from it.
    auto alongPage = [&](int i) { return sideAlong(outer, inner[i], inner[(i + 1) % 4], kAlongPage) >= 0; };
    if (!cut) {
        const auto turns = turnsSeenSquareOn(outer, inner);
        if (!turns) return false;
        for (int i = 0; i < 4; ++i)
            if (std::abs((*turns)[std::size_t(i)]) >= kSquare && !alongPage(i)) return false;
    }
    auto unit = [](cv::Point2d d) { return d * (1 / std::max(1e-9, cv::norm(d))); };
    // Within a cut page each side of the frame set in from the page's is
    // ink: along the line, within 3 pixels of it, some strip lies kRuleDip
    // or more below the paper on either side. The edge of a page lying on a
    // sheet of paper like its own, or a line across paper clipped to white,
    // has that paper on both sides too, but no rule between.
    constexpr double kRuleDip = 15, kClippedPaper = 250;
    // The paper to either side of a side a→b of inner: the brightest of the
    // strips 4, 6 and 8 pixels within it and beyond it, and how far out the
    // one beyond lies. A rule blurred out of focus, or a heavy one, darkens
    // the paper next to it, and its blur is no change of paper: a frame's
    // side has the same paper on both hands (`same`).
    struct PaperBeside {
        cv::Vec3d within, beyond;
        double brightWithin = -1, brightBeyond = -1, clear = 0;
        bool same = false;
    };
    auto paperBeside = [&](cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
        PaperBeside s;
        cv::Vec3d c;
        for (double offset : {4.0, 6.0, 8.0}) {
            if (medianColour(w, a, b, inward, offset, c) && greyOf(c) > s.brightWithin) s.brightWithin = greyOf(c), s.within = c;
            if (medianColour(w, a, b, -inward, offset, c) && greyOf(c) > s.brightBeyond)
                s.brightBeyond = greyOf(c), s.beyond = c, s.clear = offset;
        }
        s.same = s.brightWithin >= 0 && s.brightBeyond >= 0 && cv::norm(s.within - s.beyond) <= kSameColour;
        return s;
    };
    auto isRule = [&](cv::Point2d a, cv::Point2d b, cv::Point2d inward, double paper) {
        cv::Vec3d c;
        for (double offset = -3; offset <= 3; offset += 0.5)
            if (medianColour(w, a, b, inward, offset, c) && greyOf(c) <= paper - kRuleDip) return true;
        return false;
    };
    const cv::Point2d centre = centreOf(inner);
    const cv::Point2d outerCentre = centreOf(outer);
    // The strips from each side out to outer's are followed last, once every
    // side has passed the tests across it and across outer's side.
    struct Strip {
        cv::Point2d a, b, na, nb, inward;
        cv::Vec3d paper;
    };
    std::array<Strip, 4> strips;
    int printed = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const cv::Point2d dir = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
        // The side of outer it lies along: the nearest nearly parallel one.
        const cv::Point2d inward = inwardNormal(a, b, centre);
        int match = -1;
        double nearest = 1e18;
        for (int k = 0; k < 4; ++k) {
            // Within a cut page only a side of the page beyond inner's side
            // is its match: the one across the page may run as nearly
            // parallel to it when the border takes the page's side between.
            if (cut && (onBorder[std::size_t(k)] || (outer[k] + outer[(k + 1) % 4] - a - b).dot(inward) > 2 * kOnSide)) continue;
            const cv::Point2d p = outer[k], e = (outer[(k + 1) % 4] - p) * (1 / std::max(1e-9, cv::norm(outer[(k + 1) % 4] - p)));
            if (std::abs(e.cross(dir)) > parallel) continue;
            const double dist = 0.5 * (std::abs(e.cross(a - p)) + std::abs(e.cross(b - p)));
            if (dist < nearest) nearest = dist, match = k;
        }
        // Within a cut page, a side facing no side of the page in view runs
        // along the page towards the border: the paper beyond it is followed
        // out to where the frame ends.
        if (match < 0 && cut) {
            const auto toBorder = [&](cv::Point2d from) {
                return from - inward * (1e5 * clipToFrame(from, from - inward * 1e5, w.size).second);
            };
            const cv::Point2d na = toBorder(a), nb = toBorder(b);
            const PaperBeside s = paperBeside(a, b, inward);
            if (!s.same) return false;
            if (cv::norm(na - a) <= s.clear + 3 || cv::norm(nb - b) <= s.clear + 3) return false;
            if (!isRule(a, b, inward, std::min(s.brightWithin, s.brightBeyond))) return false;
            // Paper clipped to white beyond the frame's side may as well be a
            // white desk lit as brightly: it shows nothing of where the page
            // ends.
            if (std::min({s.beyond[0], s.beyond[1], s.beyond[2]}) >= kClippedPaper) return false;
            strips[std::size_t(printed++)] = {a - inward * s.clear, b - inward * s.clear, na, nb, inward, s.beyond};
            continue;
        }
        if (match < 0) return false;
        // Print is square with the page: on the photo a side of inner turns
        // from the page's side beside it by no more than that side turns
        // from the page's side opposite (perspective), and a little more.
        if (cut) {
            const int opposite = (match + 2) % 4;
            const cv::Point2d e = unit(outer[(match + 1) % 4] - outer[match]);
            double allowed = kCutSquare;
            if (!onBorder[std::size_t(opposite)]) {
                const cv::Point2d f = unit(outer[opposite] - outer[(opposite + 1) % 4]);
                allowed = kSquare + std::asin(std::min(1.0, std::abs(e.cross(f)))) * 180 / kPi;
            }
            if (std::asin(std::min(1.0, std::abs(e.cross(dir)))) * 180 / kPi > allowed) return false;
        }
        if (nearest < kOnSide || (!cut && alongPage(i))) continue;
        // The strip out to outer's side is followed from the paper beyond
        // the line (see paperBeside).
        const PaperBeside s = paperBeside(a, b, inward);
        if (!s.same) return false;
        // Paper clipped to white on both hands shows no tint to tell a
        // sheet's edge from print: a white page's edge on a sheet as bright
        // is as the same colour both sides. Only ink along the line, as
        // within a cut page, makes it a rule.
        const bool clippedBoth = std::min({s.within[0], s.within[1], s.within[2], s.beyond[0], s.beyond[1], s.beyond[2]}) >= kClippedPaper;
        if ((cut || clippedBoth) && !isRule(a, b, inward, std::min(s.brightWithin, s.brightBeyond))) return false;
        const cv::Point2d p = outer[match], q = outer[(match + 1) % 4];
        const cv::Point2d e = (q - p) * (1 / std::max(1e-9, cv::norm(q - p)));
        const cv::Point2d na = p + e * (a - p).dot(e), nb = p + e * (b - p).dot(e);
        cv::Point2d along, normal;
        cv::Vec3d inside, outside, paper, desk;
        if (!stripsAcross(w, a, b, centre, kBand, inside, outside, along, normal) ||
            !stripsAcross(w, p, q, outerCentre, kBand, paper, desk, along, normal))
            return false;
        if (std::abs(greyOf(paper) - greyOf(s.beyond)) > kSameStrip || cv::norm(paper - desk) < kPapersEnd) return false;
        strips[std::size_t(printed++)] = {a - inward * s.clear, b - inward * s.clear, na, nb, inward, s.beyond};
    }
    for (int i = 0; i < printed; ++i) {
        const Strip& s = strips[std::size_t(i)];
        if (!sameStripTo(w, s.a, s.b, s.na, s.nb, s.inward, s.paper, kStripEnds)) return false;
    }
    // Within a cut page the frame is set in from two of the page's sides at
    // the least: a page lying on a sheet of paper like its own that runs
    // out of the frame shares three sides with the outline round both, its
    // fourth, against the sheet, having that paper on both sides as a rule
    // does.
    return printed >= (cut ? 2 : 1);
}

double clothWithin(const Work& w, const Quad& q);
bool skinBeside(const cv::Vec3d& c, const cv::Vec3d& paper);
double backedRunOn(const Work& w, cv::Point2d from, cv::Point2d d, cv::Point2d normal, bool brighter, bool& atBorder);

// Whether the edge from a to b (`inward` across it, towards the page) ends
// near a and b: its line, backed in either polarity, runs on past neither
// by more than kPast of its length (room for a corner found a little short
// of the page's; a run reaching the frame's border within that counts as
// ended). A printed band's outer edge is the page's own side and stops at
// the page's corners; the edge of a board or of a desk's stripe beside a
// page runs on past them.
bool edgeEndsAtCorners(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr double kPast = 0.08;
    const double length = cv::norm(b - a);
    const cv::Point2d along = (b - a) * (1 / std::max(1e-9, length));
    for (auto [from, d] : {std::pair{a, -along}, std::pair{b, along}})
        for (bool brighter : {false, true}) {
            bool atBorder = false;
            if (backedRunOn(w, from, d, inward, brighter, atBorder) > kPast * length) return false;
        }
    return true;
}

// Whether outer is the page and inner the page short of a band printed along
// one of its sides (an identity card's coloured header, a letterhead's or a
// form's band, a dark footer): the two share three sides, inner's two other
// corners lie on outer's neighbouring sides, and the band between is set off
// from the paper within and from what lies beyond outer's fourth side (or,
// ink darker than the paper, shows both its ends in full). The
// band's own ends continue the page's sides with edges along them all the
// way to outer's corners, or, where they barely show against a desk of the
// band's darkness, its outer edge ends at those corners, which a desk's
// stripe or the board under a page, running on beyond the page's sides,
// does not give; nor is a strip of checked or striped cloth beside the page
// such a band.
bool bandAlongSide(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kThinnest = 0.04, kWidest = 0.4, kEndsBacked = 0.6, kSetOff = 30, kOnePrint = 45, kBand = 4;
    const double near = 0.012 * std::max(w.size.width, w.size.height);
    // Outer's corners with an inner corner on them.
    std::array<int, 4> match{-1, -1, -1, -1};
    int shared = 0;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            if (cv::norm(outer[k] - inner[j]) < near) match[k] = j, ++shared;
    if (shared != 2) return false;
    // Side s of outer (from corner s to s + 1) is the band's outer edge; the
    // corners opposite it are the shared ones.
    int s = -1;
    for (int k = 0; k < 4; ++k)
        if (match[(k + 2) % 4] >= 0 && match[(k + 3) % 4] >= 0) s = k;
    if (s < 0) return false;
    const cv::Point2d a = outer[s], b = outer[(s + 1) % 4], c = outer[(s + 2) % 4], d = outer[(s + 3) % 4];
    // Inner's corners off outer's: on the sides c→b and d→a, inside the band.
    std::array<cv::Point2d, 2> ends;
    std::array<int, 2> endAt{};  // their indices in inner, ascending
    int found = 0;
    for (int j = 0; j < 4; ++j)
        if (j != match[(s + 2) % 4] && j != match[(s + 3) % 4] && found < 2) endAt[std::size_t(found)] = j, ends[std::size_t(found++)] = inner[j];
    if (found != 2) return false;
    const cv::Point2d along = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
    cv::Point2d inward(-along.y, along.x);
    if (inward.dot(c - a) < 0) inward = -inward;
    const double across = 0.5 * ((c - a).dot(inward) + (d - a).dot(inward));
    auto onSide = [&](cv::Point2d p, cv::Point2d from, cv::Point2d to) {
        const cv::Point2d dir = (to - from) * (1 / std::max(1e-9, cv::norm(to - from)));
        return std::abs((p - from).cross(dir)) < near;
    };
    // ends[0] on side b–c, ends[1] on side a–d (or the other way round).
    if (!(onSide(ends[0], b, c) && onSide(ends[1], a, d))) std::swap(ends[0], ends[1]);
    if (!(onSide(ends[0], b, c) && onSide(ends[1], a, d))) return false;
    for (const auto& e : ends) {
        const double depth = (e - a).dot(inward);
        if (depth < kThinnest * across || depth > kWidest * across) return false;
    }
    // The band is set off from the paper within and from what lies beyond
    // its outer edge, and at its ends from what lies beyond them in the same
    // way: a desk's pattern beyond a page's side has no ends of its own, the
    // page's sides run on across it with the same pattern either side. Both
    // ends must be in view for that to be told.
    const cv::Point2d centre = (a + b + c + d) * 0.25;
    cv::Point2d dir, normal;
    cv::Vec3d band, beyond, paper, bandInner;
    if (!stripsAcross(w, a, b, centre, kBand, band, beyond, dir, normal)) return false;
    if (!stripsAcross(w, ends[1], ends[0], centre, kBand, paper, bandInner, dir, normal)) return false;
    // A band of nearly the colour of what lies beyond its outer edge (a
    // picture's mauve against a cloth of mauve checks) is still told from
    // it where both its ends show in full (see below) and it is ink on the
    // paper, darker than the page's paper by kOnePrint at the least: a
    // strip of the desk beside a page has no ends of its own, the page's
    // sides running on across it with the same ground on both hands, and
    // the page's own paper beyond a line printed on it, or a whiter sheet
    // below, is no darker than the paper.
    const bool likeBeyond = cv::norm(band - beyond) < kSetOff;
    if ((likeBeyond && greyOf(band) > greyOf(paper) - kOnePrint) || cv::norm(paper - bandInner) < kSetOff) return false;
    // The page's shadow on the desk beside it is set off so too, but it is
    // the desk dimmed, every channel alike, and it fades out from the page's
    // edge: darkest next to the paper, lighter at its outer edge, lighter
    // still beyond. A printed band is ink of its own tint, or one shade
    // across, however the light falls on it.
    constexpr double kFading = 15;
    if (tintStep(band, beyond) < kOtherTint && greyOf(bandInner) + kFading < greyOf(band) && greyOf(band) < greyOf(beyond))
        return false;
    // A strip brighter than a sheet with ink of its own is the whiter sheet
    // it lies on, showing beyond its side (see sheetOfItsOwn).
    const int side = endAt[1] - endAt[0] == 1 ? endAt[0] : endAt[1];
    if (greyOf(bandInner) > greyOf(paper) && sheetOfItsOwn(w, inner, side, paper, bandInner))
        return false;
    // A page folded or curled across its length bends its sides at the fold:
    // the lines through its flat part run on across a band printed at its
    // far end a few pixels short of the band's own ends, which then show the
    // band's ink on both hands of the line, neither backed nor set off. Such
    // an end still shows (see endBentOut) where the band's end lies just
    // beyond the line: within kBentReach of it the band gives way to
    // something unlike both the band and the paper. The band's outer edge
    // must then lie wholly in view, and its colour must not lie round the
    // rest of the page, beyond its other three sides, on more than
    // kRoundShare of them: ink printed on the page lies on the page only,
    // while a cloth's check or stripe taken for a band, whose colour runs on
    // past the page's corner as well, lies beside its other sides too.
    constexpr double kBentReach = 0.03, kBentStep = 2, kRoundShare = 0.02, kBentInView = 0.95;
    const double bentReach = kBentReach * std::max(w.size.width, w.size.height);
    int edgeInView = -1, roundPage = -1;  // measured when first needed
    auto outerEdgeInView = [&] {
        if (edgeInView < 0) edgeInView = sideEvidence(w, a, b, inward, false).visible >= kBentInView ? 1 : 0;
        return edgeInView == 1;
    };
    auto bandRoundPage = [&] {
        if (roundPage < 0) {
            int seen = 0, alike = 0;
            for (auto [p, q] : {std::pair{ends[0], c}, std::pair{c, d}, std::pair{d, ends[1]}}) {
                const double length = std::max(1e-9, cv::norm(q - p));
                const cv::Point2d in = inwardNormal(p, q, centre);
                for (double t = 0; t <= length; t += kBentStep) {
                    cv::Vec3d within, out;
                    if (!coloursAcross(w, p + (q - p) * (t / length), in, within, out)) continue;
                    ++seen, alike += int(cv::norm(out - band) < kOnePrint);
                }
            }
            roundPage = seen == 0 || alike > kRoundShare * seen ? 1 : 0;
        }
        return roundPage == 1;
    };
    // Whether the end from→to (`normal` into the band) runs across the band
    // just short of a bent band's end.
    auto endBentOut = [&](cv::Point2d from, cv::Point2d to, cv::Point2d normal) {
        cv::Vec3d near, far;
        if (likeBeyond || !medianColour(w, from, to, normal, kBand, near) || !medianColour(w, from, to, -normal, kBand, far) ||
            cv::norm(near - far) >= kSetOff || cv::norm(near - band) > kOnePrint || cv::norm(far - band) > kOnePrint ||
            !outerEdgeInView() || bandRoundPage())
            return false;
        for (double reach = kBand + kBentStep; reach <= bentReach; reach += kBentStep) {
            cv::Vec3d past;
            if (!medianColour(w, from, to, -normal, reach, past)) return false;
            if (cv::norm(past - band) > kOnePrint && cv::norm(past - paper) > kOnePrint) return true;
        }
        return false;
    };
    // Whether the end from→to (`normal` into the band) runs just past a bent
    // band's end: the panel beyond the fold tilts away from the camera and
    // shows narrower than the flat part, so the line runs over what lies
    // beyond the band, one colour on both hands of it, far from the band's
    // and near what lies beyond its outer edge (the desk the panel lies on;
    // a checked cloth's median shifts from place to place, so by kOnePrint),
    // and the band's own colour lies within kBentReach on the band's hand.
    // The band is then ink of a tint of its own against that desk: a shadow
    // or a darker stretch of the desk keeps the desk's tint, and a book's
    // cover edge beside a page has the desk past its end but its own shadow
    // beyond its edge.
    auto endBentIn = [&](cv::Point2d from, cv::Point2d to, cv::Point2d normal) {
        cv::Vec3d near, far;
        if (likeBeyond || !medianColour(w, from, to, normal, kBand, near) || !medianColour(w, from, to, -normal, kBand, far) ||
            cv::norm(near - far) >= kSetOff || cv::norm(near - band) <= kOnePrint || cv::norm(near - beyond) > kOnePrint ||
            tintStep(band, beyond) < 2 * kOtherTint || !outerEdgeInView() || bandRoundPage())
            return false;
        for (double reach = kBand + kBentStep; reach <= bentReach; reach += kBentStep) {
            cv::Vec3d past;
            if (!medianColour(w, from, to, normal, reach, past)) return false;
            if (cv::norm(past - band) <= kOnePrint) return true;
        }
        return false;
    };
    // A card's rounded corner leaves the stretch of an end next to outer's
    // corner without an edge on the side's line: the end must be backed from
    // a third of the way along it on.
    constexpr double kRounded = 1.0 / 3;
    bool endsShow = true, endCovered = false;
    // How many ends show, and the grey beyond the last that did.
    int endsShown = 0;
    double shownBeyond = 0;
    for (auto [from, to] : {std::pair{b, ends[0]}, std::pair{a, ends[1]}}) {
        cv::Vec3d within, outside;
        if (!stripsAcross(w, from, to, centre, kBand, within, outside, dir, normal)) return false;
        // Something thin lying across one end (a pen over the band's end)
        // has its own colour on both sides of it, neither the band's, nor
        // the paper's, nor the desk's beyond the band, and the page's side
        // shows again right past the band, as long again as the end: that
        // end tells nothing, and the other must show in full. The band is
        // then ink of a tint of its own against that desk, not the page's
        // shadow, whose end may fade into a check or a blot of the desk's
        // pattern; and a book or a case over the page's corner covers its
        // side past a band's end too. Nor is that colour the desk's own:
        // along the band's outer edge, on either side of it, it shows along
        // a tenth of it at most (where the pen runs over the band and out
        // over the desk), while a checked cloth's darker checks, one of
        // which may lie over the end, repeat all along a row of checks
        // taken for a band and along the next row beyond it.
        auto sideShowsPast = [&] {
            const SideEvidence past = sideEvidence(w, to, to + (to - from), normal, false);
            return past.visible >= 0.5 && past.support >= kEndsBacked;
        };
        auto seldomBeyond = [&](const cv::Vec3d& cover) {
            constexpr double kStep = 2, kPatternShare = 0.1;
            const double length = cv::norm(b - a);
            int seen = 0, alike = 0;
            for (double t = 0; t <= length; t += kStep) {
                cv::Vec3d in, out;
                if (!coloursAcross(w, a + (b - a) * (t / length), inward, in, out)) continue;
                seen += 2, alike += int(cv::norm(in - cover) < kSetOff) + int(cv::norm(out - cover) < kSetOff);
            }
            return seen > 0 && double(alike) <= kPatternShare * seen;
        };
        // A thumb holding the card down by its corner covers the end so too,
        // skin (see skinBeside) on both hands of it, and hides the page's
        // side past the band's end as well; wide as it is, it spreads along
        // more of the band's outer edge than a pen does.
        if (!endCovered && cv::norm(within - outside) < kSetOff && cv::norm(within - band) > kOnePrint &&
            cv::norm(within - paper) > kOnePrint && cv::norm(within - beyond) > kOnePrint && tintStep(band, beyond) >= kOtherTint &&
            ((skinBeside(within, paper) && skinBeside(outside, paper)) || (sideShowsPast() && seldomBeyond(within)))) {
            endCovered = true;
            continue;
        }
        const SideEvidence e = sideEvidence(w, from + (to - from) * kRounded, to, normal, false);
        if (e.visible < 0.5) return false;
        // An end run just past a bent band's end (see endBentIn) shows, with
        // the desk on both hands of the line: the band's colour, which the
        // test below looks for there, lies just within it.
        if (endBentIn(from, to, normal)) {
            ++endsShown, shownBeyond = greyOf(outside);
            continue;
        }
        if ((e.support < kEndsBacked || cv::norm(within - outside) < kSetOff) && !endBentOut(from, to, normal)) endsShow = false;
        else ++endsShown, shownBeyond = greyOf(outside);
        // The end shows the band's print: its colour, or, where light falls
        // unevenly along the band, one far nearer to it than to the paper
        // within and nearer than to what lies beyond the end. Where the band
        // is one colour across, along its outer edge as along the paper's
        // edge, that colour is its whole length's or that of its quarter at
        // this end, the nearer: a glare or a shadow over the band's middle,
        // or a picture's sky shading along it, leaves its whole length's
        // colour far from that of its ends. A strip of checked cloth beside
        // a page changes colour across it, from one row of checks to the
        // next, and its quarter at an end may hold the end's own check.
        constexpr double kEndOfBand = 0.25;
        double fromBand = cv::norm(within - band);
        cv::Vec3d bandEnd, beyondEnd;
        cv::Point2d endDir, endNormal;
        if (cv::norm(band - bandInner) < kSetOff &&
            stripsAcross(w, from, from + ((from == a ? b : a) - from) * kEndOfBand, centre, kBand, bandEnd, beyondEnd, endDir, endNormal))
            fromBand = std::min(fromBand, cv::norm(within - bandEnd));
        if (fromBand > kOnePrint && (2 * fromBand >= cv::norm(within - paper) || fromBand >= cv::norm(within - outside)))
            return false;
    }
    if (endCovered && !endsShow) return false;
    // A dark band on a desk of its own shade shows its end only where that
    // end lies over something lighter (the edge of a sheet the card lies
    // across, a lit stretch of the desk): the end over the desk shows
    // nothing, neither band nor desk ending there. Such a band is still
    // taken when the other end shows in full against what is lighter than
    // the band by kOnePrint at the least, the band is dark ink (under
    // kDarkInk of the paper's brightness), and its outer edge, the page's
    // own side, lies wholly in view and ends at the page's corners (see
    // edgeEndsAtCorners): a strip of the desk beside a page shows no end
    // along the page's side over a sheet, and the desk's own edge beside
    // the page runs on past the page's corners.
    // Whether the band is dark ink and its outer edge the page's own side,
    // asked by this test and the one below, and measured once.
    constexpr double kInView = 0.95, kDarkInk = 0.4, kOwnTint = 2 * kOtherTint;
    std::optional<bool> darkOwnSide;
    auto ownDarkSide = [&] {
        if (!darkOwnSide)
            darkOwnSide = greyOf(band) <= kDarkInk * greyOf(paper) && sideEvidence(w, a, b, inward, false).visible >= kInView &&
                          edgeEndsAtCorners(w, a, b, inward);
        return *darkOwnSide;
    };
    const bool oneEndOverLighter =
        likeBeyond && !endCovered && endsShown == 1 && shownBeyond >= greyOf(band) + kOnePrint && ownDarkSide();
    if (likeBeyond && (endCovered || !endsShow) && !oneEndOverLighter) return false;
    // Ends that barely show are those of a band of nearly the desk's
    // colour beside them. Such a band is still told from a strip of desk
    // closed along the desk's grain or checks beside the page: its outer
    // edge, the page's own side, lies wholly in view and ends at the
    // page's corners (see edgeEndsAtCorners), and it is dark ink of one
    // colour across, along its outer edge as along the paper's, under two
    // fifths of the paper's brightness: a strip of a wood's grain or of a
    // cloth's checks beside a page, lit as the page is, is of the desk's
    // middling shades, seldom so much darker than the paper, and a strip of
    // grain closed along one line of it and the page's edge along another
    // changes shade across it. Nor is it the desk dimmed: its ink is of a
    // tint of its own, twice the step that tells another tint (see
    // tintStep) from what lies beyond it at the least, where a shadow cast
    // beside the page, or the desk's own darker stretch, keeps nearly the
    // desk's tint and shows no ends against the desk either.
    if (!endsShow && !oneEndOverLighter &&
        (cv::norm(band - bandInner) >= kSetOff || tintStep(band, beyond) < kOwnTint || !ownDarkSide()))
        return false;
    // On checked or striped cloth whose lines run along the page's sides, a
    // strip of the cloth beside the page, closed along the checks' edges,
    // passes for a band: it holds the cloth's colours in about its share of
    // outer (see clothWithin; half of it is enough), and its outer edge or
    // an end is an edge of the cloth, the same kind of edge repeating at one
    // spacing to both sides of it (see repeatsAcross). A band's print seldom
    // holds the cloth's colours, and a desk's grain has no such spacing;
    // neither test alone is enough (a band's edge along a fold repeats the
    // lines of print beside it, a hand over a band holds a wood's colours).
    constexpr double kClothOfStrip = 0.5;
    const double strip = 1 - sharedArea(outer, inner) / std::max(1e-9, area(outer));
    if (clothWithin(w, outer) >= kClothOfStrip * strip)
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, ends[0]}, std::pair{a, ends[1]}})
            if (repeatsAcross(w, from, to, inwardNormal(from, to, centre))) return false;
    return true;
}

// How far inner's corners lie inside outer at the least, in working pixels
// (negative when one lies outside).
double depthInside(const Quad& outer, const Quad& inner) {
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    double least = 1e18;
    for (const auto& p : inner) least = std::min(least, cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), true));
    return least;
}

// Whether outer joins sides of the sheet inner to edges beyond it across
// what the sheet lies on: inner lies within outer, each of outer's sides
// lies within `room` of inner's or beyond it, `room` or more at one end and
// kAskew of that at the other (a page lying a little askew on its board
// comes nearer the board's edge at one end; one side at least of each
// kind), and from each of inner's corners next to a
// side beyond it out to outer's corner the stretch runs across one colour,
// that of what lies beyond the sheet (less than kFlat grey levels of change
// across it, and the change and its distance from the colour beyond the
// sheet under a quarter of the change across the sheet's side; at a corner
// between two sides beyond, across either of them, for a shadow may fall over
// one). That is a clipboard's edge beyond a page whose side the clip breaks,
// the page's other sides run on across the bare board, or the board itself
// past a narrow margin; a page's own sides run on past a band or a picture
// printed to its end, or past a part of it cut off along a line of print, and
// part paper from the desk there. A page often lies a few pixels from the
// board's lower edge: when the stretch across the board's margin at a corner
// between two sides beyond shows the board, the stretches along the board's
// edge at its other corners, desk on their far side, need only have the
// board within: less than kFlat from the colour beyond the sheet's side
// along that edge, the sliver of board between the page and the edge.
bool joinsSheetToBoard(const Work& w, const Quad& outer, const Quad& inner, double room) {
    constexpr double kBand = 4, kFlat = 15, kShare = 0.25, kAskew = 0.5;
    auto distance = [](cv::Point2d p, cv::Point2d a, cv::Point2d b) {
        const cv::Point2d d = b - a;
        return std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / std::max(1e-9, cv::norm(d));
    };
    if (depthInside(outer, inner) < -0.25 * room || area(inner) >= area(outer)) return false;
    // inner's corners in outer's order: the one nearest each of outer's.
    Quad q;
    for (int i = 0; i < 4; ++i) {
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (cv::norm(inner[k] - outer[i]) < cv::norm(inner[best] - outer[i])) best = k;
        q[i] = inner[best];
        for (int k = 0; k < i; ++k)
            if (q[k] == q[i]) return false;
    }
    // Each of outer's sides lies along inner's or beyond it by room at one
    // end and by kAskew of room at the other; one side at least lies beyond,
    // one at least along.
    bool beyond[4];
    int moved = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = outer[i], b = outer[(i + 1) % 4];
        const double da = distance(q[i], a, b), db = distance(q[(i + 1) % 4], a, b);
        beyond[i] = std::max(da, db) >= room;
        if (beyond[i] && std::min(da, db) < kAskew * room) return false;
        moved += beyond[i];
    }
    if (moved == 0 || moved == 4) return false;
    const cv::Point2d centre = centreOf(q), outerCentre = centreOf(outer);
    bool acrossMargin = false;
    for (int c = 0; c < 4; ++c) acrossMargin = acrossMargin || (beyond[(c + 3) % 4] && beyond[c]);
    int measured = 0;
    for (int c = 0; c < 4; ++c) {
        // Corner c ends sides c - 1 and c; the stretch from inner's corner
        // to outer's crosses the board when either lies beyond.
        if (!beyond[(c + 3) % 4] && !beyond[c]) continue;
        const bool alongEdge = acrossMargin && !(beyond[(c + 3) % 4] && beyond[c]);
        cv::Point2d along, inward;
        cv::Vec3d sideIn, sideOut, runIn, runOut;
        if (!stripsAcross(w, q[c], outer[c], outerCentre, kBand, runIn, runOut, along, inward)) continue;
        const double run = cv::norm(runIn - runOut);
        // The change across the sheet's side along which the stretch runs on
        // (or, at a corner between two sides beyond, either of them).
        bool shown = false, board = false;
        for (const int side : {c, (c + 3) % 4}) {
            if (beyond[side] && !beyond[side == c ? (c + 3) % 4 : c]) continue;
            if (!stripsAcross(w, q[side], q[(side + 1) % 4], centre, kBand, sideIn, sideOut, along, inward)) continue;
            shown = true;
            // The stretch has what lies beyond the sheet on both sides of it,
            // not the sheet's paper (a page cut along a line of print, lying
            // beside other paper) on both.
            const double change = cv::norm(sideIn - sideOut);
            const double fromBeyond = cv::norm(runIn - sideOut);
            board = board || (alongEdge ? fromBeyond < kFlat && fromBeyond < kShare * change
                                        : run < kFlat && run < kShare * change && fromBeyond < kShare * change);
        }
        if (!shown) continue;
        if (!board) return false;
        ++measured;
    }
    return measured > 0;
}

// Whether outer holds one of the better outlines already reported (nearly
// all of its area) and only joins that sheet to a patch beside it (see
// joinsPatch, or being closed by the frame's border, has sides that run on
// past the sheet's corners across the desk; see changesAlongSides): the
// nested-outline rule keeps such an outline from taking the sheet's place,
// and a caller taking the largest outline must not be handed it either. An
// outline closed by the border that holds no better one is still reported:
// it may be all that is found of a page running out of the frame.
bool joinsReportedToPatch(const Work& w, const Quad& outer, const std::vector<Quad>& reported) {
    constexpr double kHolds = 0.9;
    // Whether outer runs on across the desk, which does not depend on the
    // outline it holds: measured once, when first needed.
    std::optional<bool> runsOn;
    for (const auto& inner : reported) {
        if (area(outer) <= area(inner) || sharedArea(outer, inner) < kHolds * area(inner)) continue;
        if (joinsPatch(w, outer, inner)) return true;
        if (!runsOn) runsOn = endsAtBorder(w, outer) && !changesAlongSides(w, outer);
        if (*runsOn) return true;
    }
    return false;
}

// Whether outer holds the narrow best outline `slip` (nearly all of it; a
// receipt the request refuses for its proportions) and is, beyond it, no
// paper at all: the brightest tenth of what outer holds past the slip
// (kClearOf pixels clear of its sides) is darker than the slip's own
// brightest tenth by kDarkerBeyond or more. A sheet a receipt lies on is
// paper, about as bright as the receipt; an outline round a receipt and the
// bare desk beside it (a lit stretch of it, a patch closed by the desk's
// lines) is the receipt joined to the desk, and a caller taking the largest
// outline, handed it, would never fall back to the receipt.
bool holdsSlipOnGround(const Work& w, const Quad& outer, const Quad& slip) {
    constexpr double kHolds = 0.9, kGrown = 1.25, kClearOf = 3, kDarkerBeyond = 40;
    if (area(outer) < kGrown * area(slip) || sharedArea(outer, slip) < kHolds * area(slip)) return false;
    const double paper = brightestTenth(w, slip);
    if (paper < 0) return false;
    const std::vector<cv::Point2f> poly = polygonOf(slip);
    std::vector<int> g;
    forEachInsidePoint(w, outer, [&](cv::Point2d p) {
        if (cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), true) < -kClearOf)
            g.push_back(w.grey.at<uchar>(int(p.y), int(p.x)));
    });
    // Too little of outer beyond the slip in view to tell.
    if (g.size() < kInsideGrid * kInsideGrid / 8) return false;
    std::nth_element(g.begin(), g.begin() + long(g.size() * 9 / 10), g.end());
    return g[g.size() * 9 / 10] <= paper - kDarkerBeyond;
}

// How much of the cloth or patterned desk round q its inside holds, 0 to 1:
// 0 when no pattern of colours lies just beyond it. Colours are counted on
// the working image in bins 32 levels wide per channel, on a ring 5 to 14
// pixels beyond q's sides and on q's inside, 4 pixels clear of them; pixels
// too dark to show a tint are left out. The ring shows a pattern when two
// of its main colours (each a twentieth of it or more) lie kApart or more
// from each other and differ in tint: a desk's own shades under uneven light
// share one tint. q's paper is the colour its inside holds most of; the
// cloth's colours are those of the ring that differ from the paper in tint
// (a shadow dims every channel alike, and a cloth's white checks or stripes
// may have the paper's tint), that lie beyond two of q's sides at least (a
// band printed along one side of a page, which q may cut, lies beyond that
// side only), and that q's inside does not hold more of than the ring does
// by half again (the page's own shades under a coloured light). When those
// colours make up a fifth of the ring or more, the measure is the share of
// the ring's part of its most strongly tinted ones (from half the tint
// step of the farthest) that the inside holds too: a page with a strip of
// checks or stripes beside it holds the cloth's colours in the strip's
// share, while a page's pictures seldom hold the cloth's strongest colour.
double clothWithin(const Work& w, const Quad& q) {
    constexpr double kRingNear = 5, kRingFar = 14, kClear = 4, kStep = 3, kInsideSamples = 2500;
    constexpr double kMainColour = 0.05, kApart = 50, kTint = 0.03, kMore = 1.5, kLeast = 0.2, kSideSamples = 24;
    constexpr int kDarkest = 120, kLevels = 8, kBins = kLevels * kLevels * kLevels;
    std::vector<double> within(kBins, 0), ring(kBins, 0);
    std::vector<cv::Vec3d> colour(kBins, cv::Vec3d(0, 0, 0));
    std::array<std::vector<double>, 4> bySide;
    std::array<double, 4> nSide{};
    double nWithin = 0, nRing = 0;
    // The bin of the pixel at p, -1 when too dark to show a tint.
    auto binOf = [&](cv::Point2d p, cv::Vec3d& c) {
        const cv::Vec3b v = w.bgr.at<cv::Vec3b>(int(p.y), int(p.x));
        c = cv::Vec3d(v[0], v[1], v[2]);
        if (v[0] + v[1] + v[2] < kDarkest) return -1;
        return (v[0] * kLevels / 256 * kLevels + v[1] * kLevels / 256) * kLevels + v[2] * kLevels / 256;
    };
    const cv::Point2d centre = centreOf(q);
    std::array<cv::Point2d, 4> normal;
    for (int i = 0; i < 4; ++i) normal[std::size_t(i)] = inwardNormal(q[i], q[(i + 1) % 4], centre);
    int sidesSeen = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        const int n = int(cv::norm(b - a) / kStep);
        bySide[i].assign(kBins, 0);
        for (double t = kRingNear; t <= kRingFar; t += kStep)
            for (int k = 0; k < n; ++k) {
                const cv::Point2d p = a + (b - a) * ((k + 0.5) / n) - normal[i] * t;
                if (!w.inside(p)) continue;
                cv::Vec3d c;
                const int bin = binOf(p, c);
                nRing += 1, nSide[i] += 1;
                if (bin >= 0) ring[std::size_t(bin)] += 1, colour[std::size_t(bin)] += c, bySide[i][std::size_t(bin)] += 1;
            }
        sidesSeen += nSide[i] >= kSideSamples;
    }
    // The inside on a grid of some kInsideSamples points.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& p : q) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    x0 = std::max(x0, 1.0), y0 = std::max(y0, 1.0), x1 = std::min(x1, w.size.width - 2.0), y1 = std::min(y1, w.size.height - 2.0);
    const double stride = std::max(kStep, std::sqrt(std::max(0.0, (x1 - x0) * (y1 - y0)) / kInsideSamples));
    for (double y = y0; y <= y1; y += stride)
        for (double x = x0; x <= x1; x += stride) {
            const cv::Point2d p(x, y);
            bool in = true;
            for (std::size_t i = 0; i < 4 && in; ++i) in = (p - q[i]).dot(normal[i]) >= kClear;
            if (!in) continue;
            cv::Vec3d c;
            const int bin = binOf(p, c);
            nWithin += 1;
            if (bin >= 0) within[std::size_t(bin)] += 1, colour[std::size_t(bin)] += c;
        }
    if (nWithin < kSideSamples || nRing < kSideSamples) return 0;
    auto meanOf = [&](int b) { return colour[b] * (1 / (within[b] + ring[b])); };
    std::vector<int> main;
    for (int b = 0; b < kBins; ++b)
        if (ring[b] >= kMainColour * nRing) main.push_back(b);
    bool patterned = false;
    for (std::size_t i = 0; i < main.size() && !patterned; ++i)
        for (std::size_t k = i + 1; k < main.size() && !patterned; ++k) {
            const cv::Vec3d x = meanOf(main[i]), y = meanOf(main[k]);
            patterned = cv::norm(x - y) >= kApart && tintStep(x, y) >= kTint;
        }
    if (!patterned) return 0;
    const int paper = int(std::max_element(within.begin(), within.end()) - within.begin());
    if (within[paper] <= 0) return 0;
    const cv::Vec3d paperColour = meanOf(paper);
    // The tint step from the paper of each of the cloth's colours, 0 for the
    // ring's other colours.
    std::vector<double> away(kBins, 0);
    double farthest = 0;
    for (int b = 0; b < kBins; ++b) {
        if (ring[b] <= 0 || within[b] / nWithin > kMore * ring[b] / nRing) continue;
        int sides = 0;
        for (std::size_t i = 0; i < 4; ++i) sides += nSide[i] >= kSideSamples && bySide[i][std::size_t(b)] > 0;
        const double step = tintStep(meanOf(b), paperColour);
        if (step < kTint || sides < std::min(2, sidesSeen)) continue;
        away[b] = step;
        if (ring[b] >= kMainColour * nRing) farthest = std::max(farthest, step);
    }
    double cloth = 0, strongest = 0, held = 0;
    for (int b = 0; b < kBins; ++b) {
        if (away[b] <= 0) continue;
        cloth += ring[b] / nRing;
        if (away[b] < 0.5 * farthest) continue;
        strongest += ring[b] / nRing;
        held += std::min(within[b] / nWithin, ring[b] / nRing);
    }
    return cloth < kLeast || strongest <= 0 ? 0 : held / strongest;
}

// Whether outer holds most of inner (four fifths of its area) and takes in
// the cloth round it (see clothWithin): a page and the checks or stripes
// beside it, closed along the cloth's lines, which a caller taking the
// largest outline must not be handed in the page's place. The part of outer
// beyond inner would hold the cloth's colours in about its own share of
// outer; glare or an uneven patch of checks leaves less, so half that share
// is enough where it is below kCloth, down to kLeast (a page's pictures hold
// next to none of the cloth's strongest colour).
bool clothRound(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kHolds = 0.8, kCloth = 0.25, kOfPatch = 0.5, kLeast = 0.15;
    const double shared = sharedArea(outer, inner);
    if (area(outer) <= area(inner) || shared < kHolds * area(inner)) return false;
    const double patch = 1 - shared / area(outer);
    return clothWithin(w, outer) >= std::clamp(kOfPatch * patch, kLeast, kCloth);
}

// Whether the strip of outer beyond inner holds the cloth round outer, not
// inner's paper. Outer holds inner (0.95 of it, and inner kHeld of outer);
// the ring just outside outer is of a patterned cloth (two of its main
// colours, set well apart, differ in tint, as a shadow or a desk's grain,
// dimming one colour, does not); and the strip between the two outlines,
// kept clear of both outlines' sides, is mostly (kCloth of its samples) of
// colours the ring holds more of than inner's inside does (by kMore), holds
// little of inner's paper (the colour its inside holds most of), and holds
// two of the ring's main colours, well apart, on kEach of it each. An
// outline with a side laid along a stripe of a cloth beyond a page, or run
// across its checks past a corner, has the same cloth, stripes and all, on
// both hands of that side; a band or a picture printed to the page's end is
// one colour, or colours the cloth lacks, and a part of a page cut off at a
// fold or a line of print leaves the page's paper in the strip.
bool clothBeyondPage(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kRingNear = 5, kRingFar = 14, kClear = 3, kStep = 2, kWithinStep = 6, kStripSamples = 40;
    constexpr double kMainColour = 0.05, kApart = 50, kMore = 2, kCloth = 0.8, kEach = 0.1, kPaper = 0.1, kHeld = 0.6, kRare = 0.01;
    constexpr int kDarkest = 120, kLevels = 8, kBins = kLevels * kLevels * kLevels;
    if (sharedArea(outer, inner) < 0.95 * area(inner) || area(inner) < kHeld * area(outer)) return false;
    std::vector<double> ring(kBins, 0), within(kBins, 0), strip(kBins, 0);
    std::vector<cv::Vec3d> colour(kBins, cv::Vec3d(0, 0, 0));
    auto binOf = [&](cv::Point2d p, cv::Vec3d& c) {
        const cv::Vec3b v = w.bgr.at<cv::Vec3b>(int(p.y), int(p.x));
        c = cv::Vec3d(v[0], v[1], v[2]);
        if (v[0] + v[1] + v[2] < kDarkest) return -1;
        return (v[0] * kLevels / 256 * kLevels + v[1] * kLevels / 256) * kLevels + v[2] * kLevels / 256;
    };
    std::array<cv::Point2d, 4> outerIn, innerIn;
    for (int i = 0; i < 4; ++i) {
        outerIn[std::size_t(i)] = inwardNormal(outer[i], outer[(i + 1) % 4], centreOf(outer));
        innerIn[std::size_t(i)] = inwardNormal(inner[i], inner[(i + 1) % 4], centreOf(inner));
    }
    double nRing = 0, nWithin = 0, nStrip = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d a = outer[i], b = outer[(i + 1) % 4];
        const int n = int(cv::norm(b - a) / kStep);
        for (double t = kRingNear; t <= kRingFar; t += kStep + 1)
            for (int k = 0; k < n; ++k) {
                const cv::Point2d p = a + (b - a) * ((k + 0.5) / n) - outerIn[i] * t;
                if (!w.inside(p)) continue;
                cv::Vec3d c;
                const int bin = binOf(p, c);
                nRing += 1;
                if (bin >= 0) ring[std::size_t(bin)] += 1, colour[std::size_t(bin)] += c;
            }
    }
    if (nRing < kStripSamples) return false;
    std::vector<int> main;
    for (int b = 0; b < kBins; ++b)
        if (ring[b] >= kMainColour * nRing) main.push_back(b);
    auto meanOf = [&](int b) { return colour[b] * (1 / ring[b]); };
    bool patterned = false;
    for (std::size_t i = 0; i < main.size(); ++i)
        for (std::size_t k = i + 1; k < main.size(); ++k)
            patterned |= cv::norm(meanOf(main[i]) - meanOf(main[k])) >= kApart && tintStep(meanOf(main[i]), meanOf(main[k])) >= kOtherTint;
    if (!patterned) return false;
    // The stretch of row y lying within q by `by` pixels at least (beyond it,
    // where negative), from q's inward normals. The strip, often only a few
    // pixels wide, is sampled every kStep pixels; inner's inside, which only
    // sets the shares the strip's colours are weighed against, every
    // kWithinStep.
    auto span = [&](const Quad& q, const std::array<cv::Point2d, 4>& in, double by, double y, double& lo, double& hi) {
        lo = 1, hi = w.size.width - 2.0;
        for (std::size_t i = 0; i < 4; ++i) {
            // (p - q[i]) . in[i] >= by, for p = (x, y).
            const double rest = by - (y - q[i].y) * in[i].y + q[i].x * in[i].x;
            if (std::abs(in[i].x) < 1e-9) {
                if (rest > 0) hi = lo - 1;
            } else if (in[i].x > 0) {
                lo = std::max(lo, rest / in[i].x);
            } else {
                hi = std::min(hi, rest / in[i].x);
            }
        }
        return lo <= hi;
    };
    double top = 1e9, bottom = -1e9;
    for (const auto& p : outer) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    top = std::max(top, 1.0), bottom = std::min(bottom, w.size.height - 2.0);
    for (double y = top; y <= bottom; y += kStep) {
        double lo, hi;
        if (!span(outer, outerIn, kClear, y, lo, hi)) continue;
        double innerLo, innerHi;
        const bool crossesInner = span(inner, innerIn, -kClear, y, innerLo, innerHi);
        cv::Vec3d c;
        for (double x = lo; x <= hi; x += kStep) {
            if (crossesInner && x > innerLo && x < innerHi) continue;
            const int bin = binOf(cv::Point2d(x, y), c);
            nStrip += 1;
            if (bin >= 0) strip[std::size_t(bin)] += 1;
        }
        if (std::fmod(y - top, kWithinStep) >= kStep || !span(inner, innerIn, kClear, y, innerLo, innerHi)) continue;
        for (double x = innerLo; x <= innerHi; x += kWithinStep) {
            const int bin = binOf(cv::Point2d(x, y), c);
            nWithin += 1;
            if (bin >= 0) within[std::size_t(bin)] += 1;
        }
    }
    if (nStrip < kStripSamples || nWithin < kStripSamples) return false;
    double cloth = 0;
    for (int b = 0; b < kBins; ++b)
        if (strip[b] > 0 && ring[b] >= kRare * nRing && ring[b] / nRing >= kMore * within[b] / nWithin) cloth += strip[b];
    const int paper = int(std::max_element(within.begin(), within.end()) - within.begin());
    // Two of the cloth's main colours, well apart, each on kEach of the strip.
    bool two = false;
    for (std::size_t i = 0; i < main.size(); ++i)
        for (std::size_t k = i + 1; k < main.size(); ++k)
            two |= strip[main[i]] >= kEach * nStrip && strip[main[k]] >= kEach * nStrip &&
                   cv::norm(meanOf(main[i]) - meanOf(main[k])) >= kApart;
    return cloth >= kCloth * nStrip && strip[paper] <= kPaper * nStrip && two;
}

// The outline q widened out to its paper's end (see widenToPaper), unless
// the strip widening takes in beyond q is what lies round the wider outline
// (see clothBeyondPage: two of the colours of the patterned cloth, or of the
// sheet and the desk, showing beyond it, and little of q's own paper). A
// picture's dark edge or a dark band against a checked cloth, a print lying
// on a stack of white sheets, each show a brighter or darker strip beyond
// them that widening takes for more of the page; but a page's own margin or
// picture beyond a line on it holds the page's colours, not its
// surroundings', and the page's end is then where widening found it.
Quad widenedOnItsPaper(const Work& w, const Quad& q, const std::vector<Line>& lines, bool overBands) {
    const Quad wider = widenToPaper(w, q, lines, overBands);
    return wider != q && clothBeyondPage(w, wider, q) ? q : wider;
}

// Outline q with a side moved out over a dark band printed to the page's end
// to where the best outline's side runs along the band's outer edge, or q as
// it is. The best outline may be a stretch of the page, its other end a fold
// or a column of print, that reached over the band; q, the whole page bar
// the band, may fit a neighbouring side a few pixels off the band's corner,
// so that the band's ends do not show as widenToPaper asks. The band is
// told by what it is: clearly darker than the paper within q, as even up to
// the best outline's side as a printed band is (its ground under light
// lettering), and set off from what lies beyond that side. The best
// outline's side lies nearly parallel beyond q's, no farther than a band is
// wide, and q so widened holds the best outline nearly whole: both are one
// page.
Quad outToBestOverBand(const Work& w, const Quad& q, const Quad& best) {
    constexpr double kStrip = 4, kSetOff = 30, kEven = 30, kRank = 0.25, kWidest = 0.15, kThinnest = 2, kApart = 25;
    const double held = kBandHolds * area(best);
    if (sharedArea(q, best) >= held) return q;
    const double maxTurn = std::sin(5 * kPi / 180);
    const cv::Point2d centre = centreOf(q);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        cv::Point2d along, inward;
        cv::Vec3d inside, outside, ground, beyond;
        if (!stripsAcross(w, a, b, centre, kStrip, inside, outside, along, inward) || greyOf(inside) - greyOf(outside) < kSetOff)
            continue;
        const cv::Point2d before = q[(i + 3) % 4], after = q[(i + 2) % 4];
        const Line sideBefore = Line::through(before, a), sideAfter = Line::through(b, after);
        const double across = std::abs((after - a).cross(along)) + std::abs((before - a).cross(along));
        for (int j = 0; j < 4; ++j) {
            const cv::Point2d p = best[j], r = best[(j + 1) % 4];
            if (cv::norm(r - p) < 1) continue;
            const Line edge = Line::through(p, r);
            if (std::abs(edge.dir.cross(along)) > maxTurn) continue;
            const auto na = intersect(sideBefore, edge), nb = intersect(edge, sideAfter);
            if (!na || !nb) continue;
            const double oa = (a - *na).dot(inward), ob = (b - *nb).dot(inward);
            if (std::min(oa, ob) < kThinnest || std::max(oa, ob) > kWidest * across) continue;
            Quad wider = q;
            wider[i] = *na, wider[(i + 1) % 4] = *nb;
            if (!isConvex(wider) || sharedArea(wider, best) < held) continue;
            if (!medianColour(w, a, b, -inward, 2 * kStrip, ground, kRank) ||
                !sameStripTo(w, a, b, *na, *nb, inward, ground, kEven, false, kRank) ||
                !medianColour(w, *na, *nb, -inward, kStrip, beyond) || cv::norm(ground - beyond) < kApart)
                continue;
            return wider;
        }
    }
    return q;
}

// The Jaccard index of two outlines. On stills the shared area is clipped
// side by side (sharedArea): OpenCV's convex intersection gives nothing for
// some nested pairs whose sides nearly touch, which let near copies of one
// outline pass for distinct ones. Live frames keep OpenCV's, as their
// coarser search was measured with it.
double overlap(const Quad& a, const Quad& b, bool still) {
    std::vector<cv::Point2f> inter;
    double i = still ? sharedArea(a, b) : cv::intersectConvexConvex(polygonOf(a), polygonOf(b), inter, true);
    double u = area(a) + area(b) - i;
    return u > 0 ? i / u : 0;
}

// Whether inner is a piece of a narrow outline cut off across it: nearly all
// of it lies within narrow, and two of its corners lie on each of narrow's
// long sides, so that it ends where narrow does on both of them and only an
// end has moved in, to a line of print or a fold across the slip.
bool cutAcross(const Quad& narrow, const Quad& inner) {
    constexpr double kHolds = 0.9, kOnSide = 0.08;
    if (area(inner) >= kHolds * area(narrow) || sharedArea(narrow, inner) < kHolds * area(inner)) return false;
    // Twice the lengths of the two pairs of opposite sides; the long sides
    // are 1-2 and 3-0 when sides 0-1 and 2-3 are the ends.
    const double across02 = cv::norm(narrow[1] - narrow[0]) + cv::norm(narrow[3] - narrow[2]);
    const double across13 = cv::norm(narrow[2] - narrow[1]) + cv::norm(narrow[0] - narrow[3]);
    const int first = across02 < across13 ? 1 : 0;
    const double tolerance = kOnSide * std::min(across02, across13) / 2;
    for (const int side : {first, first + 2}) {
        const cv::Point2d a = narrow[side], b = narrow[(side + 1) % 4];
        const double length = cv::norm(b - a);
        if (length <= 0) return false;
        int on = 0;
        for (const auto& p : inner) on += std::abs((b - a).cross(p - a)) / length <= tolerance;
        if (on < 2) return false;
    }
    return true;
}

// Whether q (working pixels), an outline far longer than it is wide (under
// kSlipProportions: a receipt, a strip of tickets), is a slip lying on what
// is round it: just within, it is brighter than just beyond by kSlipStep
// along every side in view, three at least, but one, along which it may
// instead be darker by kSlipStep to kSlipDimmer: a slip lying against a
// whiter sheet shows that sheet's paper beyond the side along it. A strip
// of a page has the page's own paper beyond some side, as bright as
// within, and a band printed across a page (a letterhead, a dark header)
// is far darker than the paper round it.
constexpr double kSlipProportions = 0.45, kSlipDimmer = 30;
bool slipOnPaper(const Work& w, const Quad& q) {
    if (proportionsOf(q) >= kSlipProportions) return false;
    const cv::Point2d centre = centreOf(q);
    int measured = 0, whiterBeyond = 0;
    for (int i = 0; i < 4; ++i) {
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!stripsAcross(w, q[i], q[(i + 1) % 4], centre, 4, inside, outside, along, inward)) continue;
        const double brighter = greyOf(inside) - greyOf(outside);
        if (brighter < kSlipStep) {
            if (brighter > -kSlipStep || brighter < -kSlipDimmer) return false;
            ++whiterBeyond;
        }
        ++measured;
    }
    return measured >= 3 && whiterBeyond <= 1;
}

// Whether slip (working pixels), far longer than it is wide, lies on the
// paper that outer, round nearly all of it, closes (a book's leaf, a larger
// sheet, a stack): it comes within kReaches of outer's sides on two of its
// own at most (a band printed along a page's end, or a margin beside a
// column of print, shares three of the page's sides); beyond each of its
// other sides in view the colour changes by kOtherPaper or more and the slip
// is no darker than what lies there (within kNoDimmer); and beyond two of
// them at least lies paper nearly as bright as the slip (kNearlyAsBright),
// not the desk. A receipt's thermal paper is a whiter or a cooler stock than
// a book's leaf or the sheet below, and may differ from it by little, while
// a band or a picture printed on a page is darker than the paper round it
// and a column of print has that paper between its letters.
bool slipOnLeaf(const Work& w, const Quad& outer, const Quad& slip,
                std::vector<std::pair<cv::Vec3d, cv::Vec3d>>* paperSides = nullptr) {
    constexpr double kReaches = 6, kStrip = 6, kOtherPaper = 10, kNoDimmer = 5, kNearlyAsBright = 0.85;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    const cv::Point2d centre = centreOf(slip);
    int reaches = 0, onPaper = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = slip[i], b = slip[(i + 1) % 4], mid = (a + b) * 0.5;
        if (std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true)) < kReaches) {
            if (++reaches > 2) return false;
            continue;
        }
        const cv::Point2d normal = inwardNormal(a, b, centre);
        cv::Vec3d within, beyond;
        if (!medianColour(w, a, b, normal, kStrip, within) || !medianColour(w, a, b, -normal, kStrip, beyond)) continue;
        if (greyOf(within) < greyOf(beyond) - kNoDimmer || cv::norm(within - beyond) < kOtherPaper) return false;
        if (greyOf(beyond) < kNearlyAsBright * greyOf(within)) continue;
        ++onPaper;
        if (paperSides) paperSides->emplace_back(within, beyond);
    }
    return onPaper >= 2;
}

// Whether a slip lying on a leaf (see slipOnLeaf; the colours just within
// and just beyond each of its sides with paper beyond) is of another stock
// than the leaf: beyond each such side lies one paper (within kOneStock in
// tint of each other), which the slip's differs from in tint by kOtherSlip
// or more along each of them. A receipt's thermal paper is whiter or cooler
// than a book's cream leaf all round; a strip of one page set off by a fold,
// a shadow or a printed rule has the page's own tint, however its light
// differs, and a part of a page cut off by a picture's edge has a picture or
// another sheet beyond one side and the page beyond another.
bool slipOfOtherStock(const std::vector<std::pair<cv::Vec3d, cv::Vec3d>>& paperSides) {
    constexpr double kOneStock = 0.01, kOtherSlip = 0.01;
    if (paperSides.size() < 2) return false;
    for (std::size_t i = 0; i < paperSides.size(); ++i) {
        if (tintStep(paperSides[i].first, paperSides[i].second) < kOtherSlip) return false;
        for (std::size_t k = i + 1; k < paperSides.size(); ++k)
            if (tintStep(paperSides[i].second, paperSides[k].second) >= kOneStock) return false;
    }
    return true;
}

// Whether inner runs across outer from one of its sides to the opposite
// one, two of its corners on each (within kOnSide of outer's shorter
// sides): a part of a page cut off by a fold, a shadow's edge or a printed
// rule, not a slip lying on it.
bool spansAcross(const Quad& outer, const Quad& inner) {
    constexpr double kOnSide = 0.03;
    const double shorter = std::min(cv::norm(outer[1] - outer[0]) + cv::norm(outer[3] - outer[2]),
                                    cv::norm(outer[2] - outer[1]) + cv::norm(outer[0] - outer[3])) / 2;
    auto cornersOn = [&](int side) {
        const cv::Point2d a = outer[side], b = outer[(side + 1) % 4];
        const double length = cv::norm(b - a);
        int on = 0;
        if (length > 0)
            for (const auto& p : inner) on += std::abs((b - a).cross(p - a)) / length <= kOnSide * shorter;
        return on;
    };
    return (cornersOn(0) >= 2 && cornersOn(2) >= 2) || (cornersOn(1) >= 2 && cornersOn(3) >= 2);
}

// Whether q lies within the slip, nine tenths of it: a piece of the slip,
// cut off along a line of print, a fold or a sheet's edge below it.
bool withinSlip(const Quad& slip, const Quad& q) { return sharedArea(slip, q) >= 0.9 * area(q); }

// A corner of q beyond the frame by more than two working pixels: its sides
// leave the frame before they meet.
bool cornerBeyondFrame(const Work& w, const Quad& q) {
    constexpr double kMargin = 2;
    for (const auto& c : q)
        if (c.x < -kMargin || c.y < -kMargin || c.x > w.size.width + kMargin || c.y > w.size.height + kMargin) return true;
    return false;
}

// Whether q runs out of the photo: a side along the frame's border or a
// corner beyond the frame.
bool runsOutOfView(const Work& w, const Quad& q) { return endsAtBorder(w, q) || cornerBeyondFrame(w, q); }

// Whether outer runs out of the photo round inner lying wholly in view:
// a corner of outer lies beyond the frame and kOutOfViewShare of its area at
// least (an outline whose corner merely grazes the border is no such one),
// while inner has no corner beyond the frame and no side along its border.
bool runsOutRound(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kOutOfViewShare = 0.05;
    return !runsOutOfView(w, inner) && cornerBeyondFrame(w, outer) &&
           shareInFrame(w, outer) < 1 - kOutOfViewShare;
}

// q with its corners moved into the frame, each coordinate on its own: what
// shows of an outline running out of the frame, to measure it against one
// closed by the border.
Quad clampedToFrame(const Work& w, Quad q) {
    for (auto& c : q) c = {std::clamp(c.x, 0.0, double(w.size.width)), std::clamp(c.y, 0.0, double(w.size.height))};
    return q;
}

// On stills, a hard shadow falling across a page and over the frame's edge
// (a phone's or a hand's, cast by a lamp) makes an outline of its own: its
// edges are clear steps, straighter and stronger than a white page's against
// a pale desk, and the frame's border closes it where it runs out of view,
// so that it outscores the page and no nested-outline rule takes the page
// round it. A side of such an outline is the shadow's edge: along two thirds
// at least of the stretches of it in view (kShadeStretches of them, three in
// view at the least) the colour just within is the colour just beyond, pale
// paper or desk (kShadePale and up: a dark cover or cloth is no lit page),
// dimmed alike, to kShadeDim of its brightness or less (not below
// kShadeDimmest: ink or a dark object is no shade) and within kOtherTint of
// its tint. A page's side has its paper within and the desk beyond, brighter
// than the desk or of another tint or brightness along it; the shade's own
// edge keeps one ratio across both as it crosses page and desk alike.
constexpr int kShadeStretches = 6;
constexpr double kShadeDim = 0.8, kShadeDimmest = 0.4, kShadePale = 170;
bool shadeEdge(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    constexpr double kStrip = 4;
    int shown = 0, shaded = 0;
    for (int k = 0; k < kShadeStretches; ++k) {
        const cv::Point2d from = a + (b - a) * (double(k) / kShadeStretches),
                          to = a + (b - a) * (double(k + 1) / kShadeStretches);
        cv::Vec3d within, beyond;
        if (!medianColour(w, from, to, normal, kStrip, within) || !medianColour(w, from, to, -normal, kStrip, beyond))
            continue;
        ++shown;
        const double inGrey = greyOf(within), outGrey = greyOf(beyond);
        shaded += outGrey >= kShadePale && inGrey <= kShadeDim * outGrey && inGrey >= kShadeDimmest * outGrey &&
                  tintStep(within, beyond) < kOtherTint;
    }
    return shown >= 3 && 3 * shaded >= 2 * shown;
}

// Whether q is closed by the frame's border and some side of it in view is
// a shadow's edge with the shade within (see shadeEdge).
bool shadeClosedByBorder(const Work& w, const Quad& q) {
    return endsAtBorder(w, q) && !everySideOffBorder(w, q, [&](int, cv::Point2d a, cv::Point2d b, cv::Point2d, cv::Point2d normal) {
        return !shadeEdge(w, a, b, normal);
    });
}

// Whether the colour c, beside or over a page of the colour `paper`, is
// skin: set off from the paper by kSetOff, and of skin's hue against it.
// Seen against the paper's own colour (each channel over the paper's, which
// takes out the light's tint), skin sends back more red than green and more
// green than blue: its red well over its blue (kRedOverBlue of the red), and
// its green clear of both (kGreenOverBlue and kRedOverGreen of the spread
// between them). That is orange, where a maroon or a tinted stock lacks the
// green, an ochre or mustard print has too much of it, and grey print, the
// desk's shade or a shadow lacks the red.
bool skinBeside(const cv::Vec3d& c, const cv::Vec3d& paper) {
    constexpr double kSetOff = 40, kRedOverBlue = 0.3, kGreenOverBlue = 0.25, kRedOverGreen = 0.4;
    const double b = c[0] / std::max(1.0, paper[0]), g = c[1] / std::max(1.0, paper[1]), r = c[2] / std::max(1.0, paper[2]);
    const double spread = r - b;
    return cv::norm(c - paper) >= kSetOff && spread >= kRedOverBlue * r && g - b >= kGreenOverBlue * spread &&
           r - g >= kRedOverGreen * spread;
}

// Whether skin, the greys of its samples given, is shaded as fingers are:
// each finger is round, lit along its middle and shading off toward its
// flanks, so the brighter tenth of the skin seen across a hand reaches
// kRounded times its darker tenth. A kraft card or envelope, of skin's hue
// against a white label or page on it, is flat and lit alike all across.
bool shadedLikeFingers(std::vector<int> grey) {
    constexpr double kRounded = 1.15;
    if (grey.empty()) return false;
    const auto darker = grey.begin() + long(grey.size() / 10), brighter = grey.begin() + long(grey.size() * 9 / 10);
    std::nth_element(grey.begin(), darker, grey.end());
    const int dark = *darker;
    std::nth_element(grey.begin(), brighter, grey.end());
    return *brighter >= kRounded * dark;
}

// Whether q holds a hand rather than a page: of the points over its inside
// (see forEachInsidePoint), those of skin against its paper (its brightest
// tenth's colour, see skinBeside) outnumber those of the paper's colour
// (within kSetOff of it) and make up kHandShare of it at least, while the
// paper shows over kPaperShown of it, the skin shaded as fingers are (see
// shadedLikeFingers). Fingers lying over a page hide a stretch of it; an
// outline closed on the fingers' edges, the paper only above and beside
// them, is the hand.
bool holdsHand(const Work& w, const Quad& q) {
    constexpr double kSetOff = 40, kHandShare = 0.4, kPaperShown = 0.15;
    cv::Vec3d paper;
    if (!brightestColour(w, q, paper)) return false;
    int onPaper = 0;
    std::vector<int> skin;  // the grey of each point of skin
    const int seen = forEachInsidePoint(w, q, [&](cv::Point2d p) {
        const cv::Vec3d c(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x)));
        if (skinBeside(c, paper)) skin.push_back(w.grey.at<uchar>(int(p.y), int(p.x)));
        onPaper += cv::norm(c - paper) < kSetOff;
    });
    const int skinSeen = int(skin.size());
    return seen > 0 && skinSeen > onPaper && skinSeen >= kHandShare * seen && onPaper >= kPaperShown * seen &&
           shadedLikeFingers(std::move(skin));
}

// When the best outline is a shade closed by the border (see shadeEdge), or
// a hand (see holdsHand), and some outline that is none scores from
// kShadeLeast of it, every such outline among the first `looked` is
// dropped, so that neither it nor a near copy of it takes the page's place
// through the rules that follow. Hands are looked for among the first 40
// only: each is judged over a grid of its inside, and the page and the
// hand's near copies lie far up the list.
constexpr double kShadeLeast = 0.75;
template <typename Fn>
void dropWhenBestIs(const Work& w, std::vector<Scored>& found, Fn is, std::size_t looked) {
    if (!w.budget.widen || found.size() < 2 || !is(found.front().quad)) return;
    const double least = kShadeLeast * found.front().score;
    std::vector<char> drop(found.size(), 0);
    bool other = false;
    for (std::size_t i = 0; i < std::min(found.size(), looked); ++i) {
        drop[i] = is(found[i].quad);
        other = other || (!drop[i] && found[i].score >= least);
    }
    if (!other) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!drop[i]) found[kept++] = found[i];
    found.resize(kept);
}

// The best outline, once the hands are dropped (see holdsHand), or where
// none was, may be the stretch of the page beside the fingers, closed along
// a finger's edge: along that side (sampled every 3 pixels in view,
// kLeastShown at least) the strip kStrip beyond is skin (see skinBeside,
// against the outline's paper) along kFingerShare of it, in one run from
// one end, and the page's own paper past it along kPastTip at least, the
// two together in that order along kBeyondAccounted of it: the page runs on
// under the finger and past its tip, where a cloth's warm checks come and
// go along a side and a band printed along a page's end leaves no paper
// beyond it. The skin there is no colour of what lies beyond the other
// three sides (kSetOff from each one's median): a wooden desk's warm grain
// has skin's hue too. The first outline that runs it on over that side (see
// sideRunOver, kGrown times its area), scoring from kCopy of it, takes its
// place.
std::size_t pageBesideFingers(const Work& w, const std::vector<Scored>& found) {
    constexpr double kStrip = 5, kSetOff = 40, kFingerShare = 0.3, kPastTip = 0.05, kBeyondAccounted = 0.8, kGrown = 1.1,
                     kCopy = 0.9;
    constexpr int kLeastShown = 12;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& inner = found.front().quad;
    cv::Vec3d paper;
    if (!brightestColour(w, inner, paper)) return 0;
    for (int side = 0; side < 4; ++side) {
        const cv::Point2d a = inner[side], b = inner[(side + 1) % 4], inward = inwardNormal(a, b, centreOf(inner));
        const double len = cv::norm(b - a);
        // What lies beyond, sample by sample: 1 skin, 0 the paper, -1 else.
        std::vector<signed char> beyond;
        int skin = 0;
        cv::Vec3d skinSum(0, 0, 0);
        for (double t = 1.5; t < len; t += 3) {
            const cv::Point2d r = a + (b - a) * (t / len) - inward * kStrip;
            if (!w.inside(r, 1)) continue;
            const cv::Vec3d c(w.bgr.at<cv::Vec3b>(int(r.y), int(r.x)));
            if (skinBeside(c, paper)) {
                beyond.push_back(1), ++skin, skinSum += c;
            } else {
                beyond.push_back(cv::norm(c - paper) < kSetOff ? 0 : -1);
            }
        }
        const int shown = int(beyond.size()), onPaper = int(std::count(beyond.begin(), beyond.end(), 0));
        if (shown < kLeastShown || skin < kFingerShare * shown || onPaper < kPastTip * shown) continue;
        // One finger from one end of the side, the paper past its tip: the
        // samples split best into skin then paper, one way or the other.
        int best = 0;
        for (const bool fromStart : {true, false}) {
            int paperAfter = onPaper, skinBefore = 0;
            for (int k = 0; k < shown; ++k) {
                const signed char v = beyond[std::size_t(fromStart ? k : shown - 1 - k)];
                best = std::max(best, skinBefore + paperAfter);
                skinBefore += v == 1;
                paperAfter -= v == 0;
            }
            best = std::max(best, skinBefore + paperAfter);
        }
        if (best < kBeyondAccounted * shown) continue;
        const cv::Vec3d finger = skinSum * (1.0 / skin);
        bool groundAlike = false;
        for (int k = 1; k < 4 && !groundAlike; ++k) {
            const cv::Point2d c0 = inner[(side + k) % 4], c1 = inner[(side + k + 1) % 4];
            cv::Vec3d ground;
            groundAlike = medianColour(w, c0, c1, -inwardNormal(c0, c1, centreOf(inner)), kStrip, ground) &&
                          cv::norm(ground - finger) < kSetOff;
        }
        if (groundAlike) continue;
        for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i)
            if (found[i].score >= kCopy * found.front().score && sideRunOver(w, found[i].quad, inner, kGrown) == side) return i;
    }
    return 0;
}

// On stills, a page running out of the frame past a line across it (a fold,
// the edge of a picture or a band printed across it, a shadow's edge) shows
// the part this side of the line as an outline of its own, a corner of it
// beyond the frame where the part runs out too, and that outline, clear and
// small, can outscore the one round the page as far as it shows: its own
// sides run on past the line to the border, where the frame closes it, and
// the nested-outline rules never take an outline closed by the border round
// one that is not. The first outline that takes the part's place is closed by
// the border, is the part run on over its one side across the page (its
// three other sides, as far as they show, lie along the outline's within
// kPartAlong of the longer side, the fourth well within it), holds 1.2 times
// its area, scores from kPartLeast of it, has every side backed along three
// quarters and ends at its corners as the nested-outline rules ask. The paper
// beyond the line is no desk: its colour differs by kPartBeyond or more from
// the colour beyond each of the part's sides in view that the outline keeps
// (a page lying whole in view, on a patch or another object beside it, has
// the desk beyond its sides, and a part of a page the page's own paper). A
// part that is a sheet on something darker all round, or one whose side lies
// in a valley of shade (a leaf of an open book, its gutter between it and the
// other leaf), keeps its place, and so does one that the outline joins to the
// sheet or the board below it, to a patch beside it, or, where its lines run
// on past its corners, to a line of the desk's pattern.
constexpr double kPartAlong = 0.02, kPartLeast = 0.75, kPartBeyond = 40;

// Whether outer is inner run on over one of its sides, and the colour beyond
// that side differs from the colour beyond inner's sides in view that outer
// keeps (see partRunOnToBorder).
bool runsOnAcrossPage(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kStrip = 6;
    const double near = kPartAlong * std::max(w.size.width, w.size.height);
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    auto depth = [&](cv::Point2d p) { return cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), true); };
    int along = 0, within = 0;
    int acrossSide = -1;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const double mid = depth((a + b) * 0.5);
        if (std::abs(depth(a)) <= near && std::abs(depth(b)) <= near && std::abs(mid) <= near)
            ++along;
        else if (mid > 2 * near)
            ++within, acrossSide = i;
    }
    if (along != 3 || within != 1) return false;
    std::optional<cv::Vec3d> across;
    std::vector<cv::Vec3d> kept;
    everySideOffBorder(w, inner, [&](int i, cv::Point2d a, cv::Point2d b, cv::Point2d, cv::Point2d normal) {
        cv::Vec3d beyond;
        if (!medianColour(w, a, b, -normal, kStrip, beyond)) return true;
        if (i == acrossSide)
            across = beyond;
        else
            kept.push_back(beyond);
        return true;
    });
    if (!across || kept.empty()) return false;
    return std::all_of(kept.begin(), kept.end(), [&](const cv::Vec3d& c) { return cv::norm(*across - c) >= kPartBeyond; });
}

std::size_t partRunOnToBorder(const Work& w, const std::vector<Scored>& found) {
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& part = found.front();
    if (endsAtBorder(w, part.quad) || !cornerBeyondFrame(w, part.quad)) return 0;
    const Quad shown = clampedToFrame(w, part.quad);
    const double least = kPartLeast * part.score, larger = 1.2 * area(part.quad);
    signed char keeps = -1;  // whether the part keeps its place whatever is round it, measured once
    for (std::size_t i = 1; i < found.size(); ++i) {
        const Scored& outer = found[i];
        if (outer.score < least || area(outer.quad) <= larger || !endsAtBorder(w, outer.quad)) continue;
        if (!runsOnAcrossPage(w, outer.quad, shown)) continue;
        double parts[6];
        scoreQuad(w, outer.quad, parts);
        if (parts[1] < 0.75 || (parts[4] >= 0.5 && parts[5] >= 0.5)) continue;
        if (keeps < 0) keeps = onSomething(w, part.quad) || foldAlongSide(w, part.quad) ? 1 : 0;
        if (keeps == 1) return 0;
        if (joinsPatch(w, outer.quad, part.quad) || sheetBelow(w, outer.quad, part.quad) ||
            joinsSheetToPaperBelow(w, outer.quad, part.quad) || (parts[4] >= 0.5 && hasDeskPatternSide(w, outer.quad, part.quad)))
            continue;
        return i;
    }
    return 0;
}

// On stills, a page folded across shows the panel on one side of a fold
// as an outline of its own, clean and backed all round, that outscores the
// page: the panels tilt to the light apart, and the page's sides, turning a
// little at each fold, back its straight outline less well. The best
// scoring outline round the best one takes its place when it is that panel
// run on over its one side across the page: the panel's three other sides
// lie along its sides (see sideRunOver), as a page's sides run on past a
// fold, the fourth well within it (its middle twice kCreaseAlong of the
// frame's longer side in), and that side is a crease or a rule printed
// across the page (see creaseAlong). The outline holds 1.25 times the panel's
// area, scores from kCreaseLeast of it, has every side backed along three
// quarters, but for one of the two sides running on past the crease, which
// may be backed along kCreaseRunOnBacked only (see runOnSideWeakest), and
// ends at its corners; it is not the panel joined to a patch beside it, nor
// to a sheet below it, save past a fold clear of shade (see creaseAlong)
// when the panel holds less than kSheetBelowShare of the outline and the
// outline lies wholly in the frame: the blank panel beyond a fold looks like
// the sheet a page lies on, but sheets below a page lie shifted a little and
// show beside it as a narrow strip, with the top sheet's shade along its
// edge, and a far panel shows its own end in view, where paper running out
// of the frame may be a sheet below whose end is not seen. Unless the
// frame's border closes it,
// no corner of it lies more than kCreaseOut of the longer side beyond the
// frame: an outline run on far past the frame joins a page to a book or a
// sheet of like paper below it, whose sides it barely meets in view.
constexpr double kCreaseAlong = 0.02, kCreaseNear = 6, kCreaseFar = 12, kCreaseStep = 6, kCreaseDip = 25, kCreaseLeast = 0.8,
                 kCreaseOut = 0.02, kCreaseRunOnBacked = 0.5;

// Whether, of outer's sides, the one backed along less than `backed` is one
// of the two that run part's sides on past its side `over`: the fingers
// holding a slip lie over one of its long sides, and a rolled slip's curl
// lifts one of them off its straight line, while the slip's far end and its
// other sides show as a page's edges do. An outline the frame's border
// closes stands on its sides in view alone, and is not let off one of them.
// Supports are measured as scoreQuad measures them (and so are already
// known).
bool runOnSideWeakest(const Work& w, const Quad& outer, const Quad& part, int over, double backed) {
    const double near = kCreaseAlong * std::max(w.size.width, w.size.height);
    const int runA = sideAlong(outer, part[(over + 1) % 4], part[(over + 2) % 4], near);
    const int runB = sideAlong(outer, part[(over + 3) % 4], part[over], near);
    const cv::Point2d centre = centreOf(outer);
    int weak = -1;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d a = outer[k], b = outer[(k + 1) % 4];
        if (w.budget.contours && alongBorder(a, b, w.size, 0.75)) return false;
        const SideEvidence e = sideEvidence(w, a, b, inwardNormal(a, b, centre), true, true);
        if (e.support * std::min(1.0, e.visible / visibleShareNeeded(w)) >= backed) continue;
        if (weak >= 0) return false;
        weak = k;
    }
    return weak >= 0 && (weak == runA || weak == runB);
}

// Whether the side a→b (`inward` towards the outline's inside) is a crease
// with one paper on both hands (see wholeAcrossCrease): the strips
// kCreaseNear to kCreaseFar pixels to either side of it, taken together,
// differ by less than kCreaseStep in grey and by less than kOtherStock in
// tint, none of them clipped to white, and the line itself, within 3 pixels,
// is less than kCreaseDip darker than that paper: a soft valley of shade. A
// page lying on another sheet of white paper shows the step from one
// paper's whiteness to the other's beyond its edge, or its shadow there.
// Or the side is a rule printed across the paper (a receipt's dashed rule
// between its items and its total), darker than that by kCreaseDip or more
// along one run of at most kRuleWidth pixels across it, the paper within
// kRuleReach of the side light again beyond it: a shadow spreads over
// several pixels, and a sheet's edge on a sheet below shows the lower
// sheet's shadow on one hand of it, a printed frame two rules side by side.
// The paper either side of a rule may differ by up to kRuleStep: the parts
// of a rolled slip either side of it tilt to the light apart, and the rule,
// print on the paper, already shows the two to be one sheet. Or the side is
// a fold with no shade along it: the panels of a letter folded in three tilt
// to the light apart and differ by up to kRuleStep, meeting at the fold with
// the line itself no more than kFoldShade darker than the duller panel,
// while a sheet's edge on a sheet below shades the lower paper along it;
// `unshaded` (when given) tells whether the line is so clear of shade.
constexpr int kRuleWidth = 2, kRuleReach = 4;
constexpr double kRuleStep = 12, kFoldShade = 3;

// The median colours of the strips kCreaseNear to kCreaseFar pixels within
// and beyond the side a→b, each taken together, and the darkest grey along
// the line itself (within 3 pixels: a crease's soft valley of shade, or a
// printed rule); false when a strip is out of view or clipped to white.
bool stripsAcross(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, cv::Vec3d& within, cv::Vec3d& beyond,
                  double& line) {
    constexpr double kClipped = 250;
    within = beyond = cv::Vec3d(0, 0, 0);
    int strips = 0;
    for (const double offset : {kCreaseNear, 0.5 * (kCreaseNear + kCreaseFar), kCreaseFar}) {
        cv::Vec3d in, out;
        if (!medianColour(w, a, b, inward, offset, in) || !medianColour(w, a, b, -inward, offset, out)) return false;
        if (greyOf(in) >= kClipped || greyOf(out) >= kClipped) return false;
        within += in, beyond += out, ++strips;
    }
    within *= 1.0 / strips, beyond *= 1.0 / strips;
    line = 255;
    for (const double offset : {0.0, 1.0, 2.0, 3.0})
        for (const double side : {1.0, -1.0}) {
            cv::Vec3d c;
            if (medianColour(w, a, b, inward * side, offset, c)) line = std::min(line, greyOf(c));
        }
    return true;
}

bool creaseAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward, bool* unshaded = nullptr) {
    cv::Vec3d within, beyond;
    double line;
    if (!stripsAcross(w, a, b, inward, within, beyond, line)) return false;
    const double paper = std::min(greyOf(within), greyOf(beyond)), step = std::abs(greyOf(within) - greyOf(beyond));
    if (tintStep(within, beyond) >= kOtherStock) return false;
    const bool clear = line >= paper - kFoldShade;
    if (unshaded) *unshaded = clear;
    if (paper - line < kCreaseDip) return step < kCreaseStep || (clear && step < kRuleStep);
    if (step >= kRuleStep) return false;
    int run = 0, widest = 0, runs = 0;
    for (int offset = -kRuleReach; offset <= kRuleReach; ++offset) {
        cv::Vec3d c;
        const bool dark = medianColour(w, a, b, inward, offset, c) && greyOf(c) <= paper - kCreaseDip;
        runs += dark && run == 0;
        run = dark ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    return runs == 1 && widest <= kRuleWidth;
}

// The outline round the best one scores from kCreaseLeast of `panelScore`:
// the best one's own score, or the first panel's when the rule runs on from
// an outline it gave across the next crease.
std::size_t wholeAcrossCrease(const Work& w, const std::vector<Scored>& found, double panelScore) {
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& part = found.front();
    const double near = kCreaseAlong * std::max(w.size.width, w.size.height);
    const double out = kCreaseOut * std::max(w.size.width, w.size.height);
    const double least = kCreaseLeast * panelScore;
    // Per side of the part, measured when first needed: 0 no crease, 1 a
    // crease, 2 a fold clear of shade.
    std::array<signed char, 4> crease{-1, -1, -1, -1};
    const cv::Point2d centre = centreOf(part.quad);
    for (std::size_t i = 1; i < found.size(); ++i) {
        const Scored& outer = found[i];
        if (outer.score < least) break;
        const int within = sideRunOver(w, outer.quad, part.quad);
        if (within < 0) continue;
        if (!endsAtBorder(w, outer.quad) &&
            std::any_of(outer.quad.begin(), outer.quad.end(), [&](cv::Point2d p) { return !w.inside(p, -out); }))
            continue;
        const cv::Point2d a = part.quad[within], b = part.quad[(within + 1) % 4], mid = (a + b) * 0.5;
        if (cv::pointPolygonTest(polygonOf(outer.quad), cv::Point2f(float(mid.x), float(mid.y)), true) <= 2 * near) continue;
        auto& c = crease[std::size_t(within)];
        if (c < 0) {
            bool unshaded = false;
            c = creaseAlong(w, a, b, inwardNormal(a, b, centre), &unshaded) ? (unshaded ? 2 : 1) : 0;
        }
        if (c == 0) continue;
        double parts[6];
        scoreQuad(w, outer.quad, parts);
        if (parts[1] < kCreaseRunOnBacked || (parts[1] < 0.75 && !runOnSideWeakest(w, outer.quad, part.quad, within, 0.75)) ||
            (parts[4] >= 0.5 && parts[5] >= 0.5))
            continue;
        const bool pastFold = c == 2 && area(part.quad) < kSheetBelowShare * area(outer.quad) &&
                              std::all_of(outer.quad.begin(), outer.quad.end(), [&](cv::Point2d p) { return w.inside(p, 0); });
        if (joinsPatch(w, outer.quad, part.quad) || (!pastFold && sheetBelow(w, outer.quad, part.quad))) continue;
        return i;
    }
    return 0;
}

// The side of the outline run on from `panel` across its creases (see
// wholeAcrossCrease) that it gained: the one whose middle lies farthest out
// of the panel; -1 when none lies out of it.
int sideGained(const Quad& run, const Quad& panel) {
    const std::vector<cv::Point2f> poly = polygonOf(panel);
    int gained = -1;
    double farthest = 0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d m = (run[k] + run[(k + 1) % 4]) * 0.5;
        const double d = cv::pointPolygonTest(poly, cv::Point2f(float(m.x), float(m.y)), true);
        if (d < farthest) farthest = d, gained = k;
    }
    return gained;
}

// Whether the run's side `gained` (see sideGained) stopped within the page:
// it has one paper on both hands (the strips kCreaseNear to kCreaseFar
// pixels either side of it alike in tint, within kOtherStock, and within
// kRuleStep in grey), as along a line of print or a crease, where a page's
// end has the desk beyond it or a sheet of another whiteness. A folded page
// whose own outline is no candidate (its sides turn at the fold, fingers
// hide a stretch of one) or runs on past the frame lets its panel run on
// only as far as some line of print on the next panel: the left margin of a
// letter's body, a table's border.
bool endsAcrossPaper(const Work& w, const Quad& run, int gained) {
    const cv::Point2d a = run[gained], b = run[(gained + 1) % 4];
    cv::Vec3d within, beyond;
    double line;
    if (!stripsAcross(w, a, b, inwardNormal(a, b, centreOf(run)), within, beyond, line)) return false;
    return tintStep(within, beyond) < kOtherStock && std::abs(greyOf(within) - greyOf(beyond)) < kRuleStep;
}

// Whether the side a→b (`inward` towards the leaf it bounds) is the gutter
// of an open book: one paper on both hands of it (the strips kLeafFar
// working pixels to either side alike in tint and within kLeafStep in grey),
// darkening into a valley along it (the darkest strip within kValleyReach of
// the side kGutterDip or more below that paper), the valley wider than a
// printed rule (the strips kValleyReach either side of the side darker than
// the paper beyond them too, so the shade spreads as the leaves curve down
// into the binding). A sheet's edge on other paper shows a step, or its
// shadow on one hand only; a rule printed across a page is a narrow line on
// flat paper.
bool gutterAlong(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr double kValleyReach = 8, kLeafFar = 24, kGutterDip = 20, kLeafStep = 30, kSpreads = 4;
    cv::Vec3d within, beyond, nearIn, nearOut;
    if (!medianColour(w, a, b, inward, kLeafFar, within) || !medianColour(w, a, b, -inward, kLeafFar, beyond) ||
        !medianColour(w, a, b, inward, kValleyReach, nearIn) || !medianColour(w, a, b, -inward, kValleyReach, nearOut))
        return false;
    double valley = 255;
    for (double offset = -kValleyReach; offset <= kValleyReach; offset += 1) {
        cv::Vec3d c;
        if (medianColour(w, a, b, inward, offset, c)) valley = std::min(valley, greyOf(c));
    }
    const double paper = std::min(greyOf(within), greyOf(beyond));
    return tintStep(within, beyond) < kOtherStock && std::abs(greyOf(within) - greyOf(beyond)) < kLeafStep &&
           paper - valley >= kGutterDip && greyOf(nearIn) <= greyOf(within) - kSpreads &&
           greyOf(nearOut) <= greyOf(beyond) - kSpreads;
}

// On stills, one leaf of an open book is often the best outline: its
// gutter side is a clear line of shade, while the spread's outer side on the
// far leaf runs out of the frame or is mostly hidden. The outline round
// the best one that runs it on over one side (see sideRunOver), holding
// kSpreadGrown times its area, scoring from kSpreadLeast of it, is taken
// when that side is a gutter (see gutterAlong) and the outline is not the
// leaf joined to a patch beside it nor to a sheet below it: the two leaves
// of one paper meet along the gutter, and the spread's long sides run on
// straight across it. The index of that outline among the first kSpreadLooked
// is returned, 0 for none.
std::size_t spreadPastGutter(const Work& w, const std::vector<Scored>& found) {
    constexpr double kSpreadGrown = 1.5, kSpreadLeast = 0.85;
    constexpr std::size_t kSpreadLooked = 40;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& leaf = found.front();
    const cv::Point2d centre = centreOf(leaf.quad);
    std::array<signed char, 4> gutter{-1, -1, -1, -1};  // per side of the leaf, measured when first needed
    for (std::size_t i = 1; i < std::min(found.size(), kSpreadLooked); ++i) {
        const Scored& outer = found[i];
        if (outer.score < kSpreadLeast * leaf.score) continue;
        const int over = sideRunOver(w, outer.quad, leaf.quad, kSpreadGrown);
        if (over < 0) continue;
        const cv::Point2d a = leaf.quad[over], b = leaf.quad[(over + 1) % 4];
        auto& g = gutter[std::size_t(over)];
        if (g < 0) g = gutterAlong(w, a, b, inwardNormal(a, b, centre)) ? 1 : 0;
        if (g == 0) continue;
        if (joinsPatch(w, outer.quad, leaf.quad) || sheetBelow(w, outer.quad, leaf.quad)) continue;
        return i;
    }
    return 0;
}

// On stills, a page split by a line across it (a crease or the bend of a
// rolled slip, the edge of a shadow, a rule running to the page's sides)
// shows each part as an outline of its own, backed all round, while its own
// outline, its sides turning at the bend or one part lit apart, scores less
// or is no candidate at all. The best outline and another one that meet
// along a side (each end within kJoinedPartsGap of the longer side of the
// other's, or within kGutterGap across a gutter's shade: the two leaves of
// an open book, whose outlines neither take in the gutter), filling with
// little overlap the convex outline their far corners make (with the strip
// between the sides that meet), are that page's parts: the outline round
// both, when it
// covers kJoinedPartsArea of the frame (keys of a keyboard side by side, a
// row of tiles, make no page) and scores from kJoinedPartsLeast of the best
// one and the other part does too, is returned (the best scoring such
// outline), to be taken with the best one's score. The parts of one page
// share the line between them; a sheet beside a page, whose side only comes
// near the page's corner, seldom meets it so closely. Nor is the outline
// round both taken when the best one lies on it as a page on the sheet
// below it (see sheetBelow): the other part is then the strip of that sheet
// beside the page. Where a page is folded across and its far part bent up
// off the desk, lit apart, the parts' outer sides turn a little at the fold:
// the straight outline round both runs off them towards its far corners and
// scores well below either part, though each of its sides is backed in the
// parts. Failing any outline round both that scores so, the best one that
// scores less is taken, unless some pair showed the best one lying on a
// sheet below: then the best one is that page, not a part. Nor is the
// outline round both taken where it runs out of the frame round the best
// one, whose side within it is the page's own end (see endsAtOwnMargin): the
// other part is a strip of a sheet the page lies on, not more of the page.
// Nor is an outline a part that ends on the ground round the best one (see
// partEndsOnGround): a patch of cloth or desk beside a slip.
bool endsAtOwnMargin(const Work& w, const Quad& outer, const Quad& page);

// Whether the part b, meeting the best outline a along a's side `si` with
// its own side `sj`, ends on the ground round a rather than on paper: the
// strip kFarStrip within b's far side (the one across from sj) is of the
// colour beyond one of a's other sides in view (within kOnGround of its
// median), darker than a's paper (the brightest of the strips kFarStrip
// within a's sides) by kOffPaper or more, and either of another tint
// (kOtherTint) or under half its brightness. Closed against a slip's long
// side, a patch of a checked cloth or of the desk beside it makes an
// outline that meets it end to end; a part of the page is the page's paper
// up to its own end, lit apart from the other part perhaps, which dims it
// but keeps its tint.
bool partEndsOnGround(const Work& w, const Quad& a, int si, const Quad& b, int sj) {
    constexpr double kFarStrip = 6, kOnGround = 30, kOffPaper = 40, kHalf = 0.5;
    const cv::Point2d f0 = b[(sj + 2) % 4], f1 = b[(sj + 3) % 4];
    cv::Vec3d far;
    if (alongBorder(f0, f1, w.size, 0.75) || !medianColour(w, f0, f1, inwardNormal(f0, f1, centreOf(b)), kFarStrip, far))
        return false;
    const cv::Point2d centre = centreOf(a);
    double paperGrey = -1, ground = 1e9;
    cv::Vec3d paper;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d p0 = a[k], p1 = a[(k + 1) % 4], inward = inwardNormal(p0, p1, centre);
        cv::Vec3d within, beyond;
        if (medianColour(w, p0, p1, inward, kFarStrip, within) && greyOf(within) > paperGrey)
            paperGrey = greyOf(within), paper = within;
        if (k != si && !alongBorder(p0, p1, w.size, 0.75) && medianColour(w, p0, p1, -inward, kFarStrip, beyond))
            ground = std::min(ground, cv::norm(beyond - far));
    }
    return paperGrey >= 0 && ground < kOnGround && paperGrey - greyOf(far) >= kOffPaper &&
           (tintStep(far, paper) >= kOtherTint || greyOf(far) < kHalf * paperGrey);
}

constexpr double kJoinedPartsLeast = 0.7;
constexpr double kJoinedPartsGap = 0.02, kGutterGap = 0.05, kGutterDarker = 40;
constexpr double kJoinedPartsArea = 0.1;
std::optional<Quad> joinedParts(const Work& w, const std::vector<Scored>& found) {
    if (found.size() < 2) return std::nullopt;
    const Scored& a = found.front();
    const std::size_t n = std::min<std::size_t>(found.size(), 30);
    const double touching = kJoinedPartsGap * std::max(w.size.width, w.size.height),
                 near = kGutterGap * std::max(w.size.width, w.size.height);
    std::optional<Quad> best, lesser;
    const double least = kJoinedPartsLeast * a.score;
    double bestOwn = least, bestLesser = -1;
    bool onSheet = false;
    for (std::size_t j = 1; j < n; ++j) {
        const Scored& b = found[j];
        if (b.score < least) break;
        // The side of each that the other one meets.
        int si = -1, sj = -1;
        double bestGap = near;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                const cv::Point2d a0 = a.quad[x], a1 = a.quad[(x + 1) % 4], b0 = b.quad[y], b1 = b.quad[(y + 1) % 4];
                const double gap = std::min(std::max(cv::norm(a0 - b0), cv::norm(a1 - b1)),
                                            std::max(cv::norm(a0 - b1), cv::norm(a1 - b0)));
                if (gap < bestGap) bestGap = gap, si = x, sj = y;
            }
        if (si < 0) continue;
        const Quad whole = orderCorners({a.quad[(si + 2) % 4], a.quad[(si + 3) % 4], b.quad[(sj + 2) % 4], b.quad[(sj + 3) % 4]});
        if (!isConvex(whole)) continue;
        const double aa = area(a.quad), ab = area(b.quad), aw = area(whole), shared = sharedArea(a.quad, b.quad);
        if (aw < kJoinedPartsArea * w.size.area()) continue;
        if (std::min(aa, ab) < 0.15 * aw || shared > 0.1 * std::min(aa, ab)) continue;
        // Parts apart by more than touching meet across a gutter: the strip
        // between them is the paper in shade, far darker than the paper
        // within the best one's side but of its tint, and unlike the desk
        // beyond its side across; not the desk between two sheets, nor paper
        // between two panels of a page folded in three, nor a picture
        // printed between two columns of a page.
        if (bestGap > touching) {
            const cv::Point2d p0 = a.quad[si], p1 = a.quad[(si + 1) % 4], q0 = a.quad[(si + 2) % 4], q1 = a.quad[(si + 3) % 4];
            const cv::Point2d inward = inwardNormal(p0, p1, centreOf(a.quad)), across = inwardNormal(q0, q1, centreOf(a.quad));
            cv::Vec3d gutter, paper, desk;
            if (!medianColour(w, p0, p1, -inward, bestGap / 2, gutter) || !medianColour(w, p0, p1, inward, 6, paper) ||
                !medianColour(w, q0, q1, -across, 6, desk) || greyOf(paper) - greyOf(gutter) < kGutterDarker ||
                tintStep(gutter, paper) >= kOtherTint || cv::norm(gutter - desk) < kGutterDarker)
                continue;
        }
        // The strip between the two sides that meet is the whole's too.
        const double strip = bestGap * cv::norm(a.quad[(si + 1) % 4] - a.quad[si]);
        if (std::abs(aw - strip - (aa + ab - shared)) > 0.05 * aw) continue;
        if (sharedArea(whole, a.quad) < 0.97 * aa || sharedArea(whole, b.quad) < 0.97 * ab) continue;
        // Nor is a patch of the cloth or the desk closed against its side.
        if (partEndsOnGround(w, a.quad, si, b.quad, sj)) continue;
        const double own = scoreQuad(w, whole);
        const bool lower = own < least;
        if (own <= (lower ? bestLesser : bestOwn)) continue;
        if (sheetBelow(w, whole, a.quad))
            onSheet = true;
        else if (endsAtOwnMargin(w, whole, a.quad))
            continue;
        else if (lower)
            bestLesser = own, lesser = whole;
        else
            bestOwn = own, best = whole;
    }
    return best ? best : onSheet ? std::nullopt : lesser;
}

// On stills an outline closed by two neighbouring borders at the frame's
// corner (a page covering that corner, see scoreQuad) has no side of its own
// there, and one of the page's sides running out of the frame near its
// corner, across one of those borders, closes it as well: the border side
// then outscores the page's own side, only a stretch of which shows. Of the
// outlines after it, the first that shares its two sides in view (their
// corner and both lines, within a few pixels), has one border side at most
// and a corner beyond the frame, holds 85 % of it, scores from 85 % of it and
// has every side backed along half at least takes its place: the line in
// view is the page's side, the border only the last resort.
std::size_t sideInPlaceOfFrameCorner(const Work& w, const std::vector<Scored>& found) {
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& q = found.front().quad;
    std::array<bool, 4> border{};
    int borders = 0;
    for (int i = 0; i < 4; ++i) borders += border[i] = alongBorder(q[i], q[(i + 1) % 4], w.size, 0.75);
    if (borders != 2) return 0;
    // The corner in view joins the two sides that are not on the border.
    int k = -1;
    for (int i = 0; i < 4; ++i)
        if (!border[(i + 3) % 4] && !border[i]) k = i;
    if (k < 0) return 0;
    const cv::Point2d v = q[k], before = q[(k + 3) % 4], after = q[(k + 1) % 4];
    const Line lb = Line::through(v, before), la = Line::through(v, after);
    constexpr double kSameCorner = 4, kOnLine = 3;
    const double least = 0.85 * found.front().score, held = 0.85 * area(q);
    const double margin = 2;
    for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
        if (found[i].score < least) break;
        const Quad& o = found[i].quad;
        int j = -1;
        for (int c = 0; c < 4; ++c)
            if (cv::norm(o[c] - v) <= kSameCorner) j = c;
        if (j < 0) continue;
        const cv::Point2d ob = o[(j + 3) % 4], oa = o[(j + 1) % 4];
        const bool along = (lb.distance(ob) <= kOnLine && la.distance(oa) <= kOnLine) ||
                           (lb.distance(oa) <= kOnLine && la.distance(ob) <= kOnLine);
        if (!along) continue;
        int own = 0;
        bool beyond = false;
        for (int c = 0; c < 4; ++c) {
            own += alongBorder(o[c], o[(c + 1) % 4], w.size, 0.75);
            beyond |= o[c].x < -margin || o[c].y < -margin || o[c].x > w.size.width + margin || o[c].y > w.size.height + margin;
        }
        if (own > 1 || !beyond || sharedArea(q, o) < held) continue;
        double parts[6];
        scoreQuad(w, o, parts);
        if (parts[1] < 0.5) continue;
        return i;
    }
    return 0;
}

// How far the line of a side runs on, backed, from its corner `from` along
// the unit direction `d` (the side's own, `normal` across it): walking in
// steps of two working pixels, each sample is backed where an edge of the
// polarity `brighter` (true: brighter towards `normal`) holds at half
// strength at least; the run stops at a break longer than 8 pixels and is
// measured to its last backed sample, which three quarters of the samples
// up to it must be. Sets `atBorder` when the run reaches the frame's edge.
double backedRunOn(const Work& w, cv::Point2d from, cv::Point2d d, cv::Point2d normal, bool brighter, bool& atBorder) {
    constexpr double kStep = 2, kBreak = 8, kHeld = 0.5, kBackedShare = 0.75;
    atBorder = false;
    double last = 0;
    int backed = 0, backedToLast = 0, samples = 0, samplesToLast = 0;
    const double far = double(w.size.width + w.size.height);
    for (double t = kStep; t < far; t += kStep) {
        const cv::Point2d p = from + d * t;
        if (!w.inside(p, 2)) {
            atBorder = true;
            break;
        }
        if (t - last > kBreak) break;
        ++samples;
        double best[2];
        edgeSupport(w, p, normal, best);
        if (!w.unseen(p, normal) && best[brighter ? 0 : 1] >= kHeld) {
            ++backed;
            last = t, backedToLast = backed, samplesToLast = samples;
        }
    }
    if (samplesToLast == 0 || backedToLast < kBackedShare * samplesToLast) return 0;
    return last;
}

// Whether the edges along the side a→b are mostly brighter towards
// `normal` (its inside) than away from it.
bool brighterInward(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal) {
    int n = 0, unseen = 0;
    double pos = 0, neg = 0;
    forEachShownPoint(w, a, b, normal, n, unseen, [&](cv::Point2d p) {
        double best[2];
        edgeSupport(w, p, normal, best);
        pos += best[0], neg += best[1];
    });
    return pos >= neg;
}

// How far the edge of an end from `from` to `corner` runs on, backed, past
// that corner (see backedRunOn), followed from `fromBefore` before the
// corner (at most a quarter of the end): the line fitted on the full image
// may pass a pixel off the end's edge there. `normal` points within.
double endRunsOnPast(const Work& w, cv::Point2d from, cv::Point2d corner, cv::Point2d normal, double fromBefore, bool& atBorder) {
    const double len = cv::norm(corner - from);
    const cv::Point2d d = (corner - from) * (1 / len);
    const double back = std::min(fromBefore, 0.25 * len);
    return backedRunOn(w, corner - d * back, d, normal, brighterInward(w, from, corner, normal), atBorder) - back;
}

// Whether paper of this colour is lit to white: 240 and up in grey, or 250
// and up in two channels at least (a yellow or tinted page so lit clips in
// its brightest channels and stays short of white in the others).
bool overexposedPaper(const cv::Vec3d& paper) {
    constexpr double kPale = 240, kClippedChannel = 250;
    int clipped = 0;
    for (int k = 0; k < 3; ++k) clipped += paper[k] >= kClippedChannel;
    return greyOf(paper) >= kPale || clipped >= 2;
}

// On stills, a side across white paper (the same paper, 240 and up, on
// either side of it, or clipped in two of its channels at least: the first
// or last row of a block of print on an overexposed page, whose own end is
// lost in the clipped white of a white desk; a yellow or tinted page so lit
// clips in its brightest channels and stays short of white in the others)
// whose neighbouring sides run on past its corners and stop short of
// the frame's border goes out to the line through where they stop: a page's
// sides end at its corners, so where both end is the page's end, though
// nothing shows of the end itself. Each run must be real (8 working pixels
// and a twentieth of the side it continues at least) and carry the side's
// own colours on either hand, the paper within and the desk beyond, as next
// to the corner. Where one neighbour's run shows and the other's line past
// its corner is clipped to white (nine tenths of it, up to the moved side),
// the side goes out parallel to itself through the one end that shows; a
// stretch of that line in view counts as clipped where an edge of either
// polarity backs it at kShownHeld (glare on the middle of a receipt's long
// side leaves its far stretch showing against a desk a little off white,
// the paper brighter or darker than the desk as the light falls off). The
// new side turns from the old one by no more than 5 degrees and the angle
// between the two neighbours (seen in perspective a page's ends converge as
// its sides do). A side on the frame's border, or next to one, stays: the
// border's own rules judge a page the frame cuts.
Quad outToWhereSidesEnd(const Work& w, const Quad& q) {
    constexpr double kNoChange = 12, kShortestRun = 8, kRunShare = 0.05, kPaperRank = 0.75, kUnseenShare = 0.9, kShownHeld = 0.25;
    Quad out = q;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d centre = centreOf(out);
        const cv::Point2d a = out[i], b = out[(i + 1) % 4], before = out[(i + 3) % 4], after = out[(i + 2) % 4];
        if (alongBorder(a, b, w.size, 0.75) || alongBorder(before, a, w.size, 0.75) || alongBorder(after, b, w.size, 0.75))
            continue;
        const cv::Point2d inward = inwardNormal(a, b, centre);
        cv::Vec3d within, beyond;
        if (!paperEitherSide(w, a, b, inward, kPaperRank, within, beyond) || cv::norm(within - beyond) >= kNoChange ||
            !overexposedPaper(within))
            continue;
        // Each neighbour past its corner: how far it runs on backed, and
        // where it stops.
        const std::pair<cv::Point2d, cv::Point2d> sides[2] = {{before, a}, {after, b}};
        cv::Point2d dirs[2], normals[2], ends[2];
        bool runs[2] = {false, false}, blocked = false;
        for (int k = 0; k < 2; ++k) {
            const auto [from, corner] = sides[k];
            const double len = cv::norm(corner - from);
            if (len < 1) return out;
            const cv::Point2d d = (corner - from) * (1 / len), normal = inwardNormal(from, corner, centre);
            dirs[k] = d, normals[k] = normal;
            bool atBorder = false;
            const double run = backedRunOn(w, corner, d, normal, brighterInward(w, from, corner, normal), atBorder);
            if (atBorder) blocked = true;
            runs[k] = run >= std::max(kShortestRun, kRunShare * len);
            ends[k] = corner + d * run;
            // The run carries on the side's own colours: the page's paper
            // within and the desk beyond, as along the outline next to the
            // corner (a cloth's stripes or a hand's edge running on past a
            // piece of it part other colours).
            bool measured = false;
            if (runs[k] && !runCarriesSideColours(w, from, corner, ends[k], normal, measured)) runs[k] = false, blocked = true;
        }
        if (blocked || (!runs[0] && !runs[1])) continue;
        // Where only one neighbour shows its run, the other's line past its
        // corner must be clipped to white all the way to the moved side
        // (nothing shows against it there), and the side keeps its course
        // through the one end that shows.
        if (!runs[0] || !runs[1]) {
            const int k = runs[0] ? 1 : 0;
            Line moved, other;
            moved.point = ends[1 - k], moved.dir = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
            other.point = sides[k].second, other.dir = dirs[k];
            const auto x = intersect(moved, other);
            if (!x || (*x - sides[k].second).dot(dirs[k]) <= 0 || !w.inside(*x, 2)) continue;
            int n = 0, unseen = 0, backed = 0;
            forEachShownPoint(w, sides[k].second, *x, normals[k], n, unseen, [&](cv::Point2d p) {
                double best[2];
                edgeSupport(w, p, normals[k], best);
                backed += std::max(best[0], best[1]) >= kShownHeld;
            });
            if (unseen + backed < kUnseenShare * n) continue;
            ends[k] = *x;
        }
        const cv::Point2d side = b - a, moved = ends[1] - ends[0];
        const cv::Point2d u = before - a, v = after - b;
        const double turn = std::asin(std::min(1.0, std::abs(side.cross(moved)) / std::max(1e-9, cv::norm(side) * cv::norm(moved))));
        const double spread = std::asin(std::min(1.0, std::abs(u.cross(v)) / std::max(1e-9, cv::norm(u) * cv::norm(v))));
        if (turn > 5 * kPi / 180 + spread) continue;
        Quad wider = out;
        wider[i] = ends[0], wider[(i + 1) % 4] = ends[1];
        if (!isConvex(wider)) continue;
        out = wider;
    }
    return out;
}

// A speckled desk (granite, terrazzo, flecked laminate) shows its specks
// everywhere but where something lies on it: paper laid over the stone hides
// them. The specks are small, compact dark spots (darker than the pale
// ground round them by kSpeckDepth, kSpeckSize working pixels across at
// most) with no other mark within kSpeckApart: a page's print is strokes,
// letters set close together and rules, which such a spot is not. Their
// centres, in working pixels.
const std::vector<cv::Point2d>& desksSpecks(const Work& w) {
    constexpr int kSpeckDepth = 50, kSpeckSize = 12, kSpeckApart = 6, kLeastSpeck = 3;
    if (w.specks) return *w.specks;
    std::vector<cv::Point2d> found;
    cv::Mat ground, spots, labels, stats, centres;
    cv::morphologyEx(w.grey, ground, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {kSpeckSize + 1, kSpeckSize + 1}));
    cv::compare(ground - w.grey, cv::Scalar(kSpeckDepth), spots, cv::CMP_GT);
    const int n = cv::connectedComponentsWithStats(spots, labels, stats, centres, 8);
    for (int i = 1; i < n; ++i) {
        const int x0 = stats.at<int>(i, cv::CC_STAT_LEFT), y0 = stats.at<int>(i, cv::CC_STAT_TOP);
        const int wd = stats.at<int>(i, cv::CC_STAT_WIDTH), ht = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int px = stats.at<int>(i, cv::CC_STAT_AREA);
        if (px < kLeastSpeck || wd > kSpeckSize || ht > kSpeckSize || std::max(wd, ht) > 2 * std::min(wd, ht) + 1 || px < 0.4 * wd * ht)
            continue;
        // Apart from other marks of a few pixels or more: the blur and JPEG
        // leave stray dark pixels round anything.
        bool apart = true;
        for (int y = std::max(0, y0 - kSpeckApart); apart && y < std::min(labels.rows, y0 + ht + kSpeckApart); ++y) {
            const int* l = labels.ptr<int>(y);
            for (int x = std::max(0, x0 - kSpeckApart); x < std::min(labels.cols, x0 + wd + kSpeckApart); ++x)
                if (l[x] && l[x] != i && stats.at<int>(l[x], cv::CC_STAT_AREA) >= kLeastSpeck) {
                    apart = false;
                    break;
                }
        }
        if (apart) found.emplace_back(centres.at<double>(i, 0), centres.at<double>(i, 1));
    }
    w.specks = std::move(found);
    return *w.specks;
}

// On stills, an overexposed page on a speckled desk lit nearly to the paper's
// white (see desksSpecks) shows its sides not at all, and the outline found
// is a part of it, closed by a fold, a curl's crease or where the clipping
// ends, with the same white paper on either hand. The page's side lies where
// the specks stop. Such a side of q goes out, keeping its direction between
// its neighbours' lines (or turned a little, see below), to the front of
// specks beyond it, when the gap it sweeps is no chance gap between specks
// (kSureGap specks would lie in it at the desk's density round q, and a fifth
// of them at most do: letters' dots and full stops of faint print pass for
// specks, flecks of the paper too), and the gap is q's paper, lit as q is (a
// dark thing on the stone, or a sheet of another tint, hides the specks as
// well; a shadow's edge across the page parts shade from light, and the
// shadow's other sides are no page's). A side with specks within kLeastGap of
// it is the page's and stays.
Quad outToWhereSpecksStop(const Work& w, const Quad& q) {
    constexpr double kLeastGap = 10, kSureGap = 8, kStrays = 0.2, kSpeckRadius = 2, kPaperShare = 0.75, kFrontSpread = 2, kLitAlike = 20,
                     kPaperRank = 0.75, kSamePaper = 12, kFrontDense = 0.5, kFrontTurn = 5, kBesideSide = 8;
    constexpr std::size_t kLeastSpecks = 60;
    cv::Vec3d paper;
    if (!brightestColour(w, q, paper)) return q;
    // The specks and their density round q, found once a side asks for
    // them (most outlines have none with the same paper on either hand).
    const std::vector<cv::Point2d>* specks = nullptr;
    double density = 0, spacing = 0;
    auto speckled = [&] {
        if (specks) return density > 0;
        specks = &desksSpecks(w);
        if (specks->size() < kLeastSpecks) return false;
        const std::vector<cv::Point2f> poly = polygonOf(q);
        std::size_t outside = 0;
        for (const auto& p : *specks) outside += cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), false) < 0;
        if (outside < kLeastSpecks) return false;
        density = double(outside) / std::max(1.0, w.size.area() - area(q)), spacing = 1 / std::sqrt(density);
        return true;
    };
    Quad out = q;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const cv::Point2d a = out[i], b = out[j], before = out[(i + 3) % 4], after = out[(j + 1) % 4];
        if (alongBorder(a, b, w.size, 0.75)) continue;
        const cv::Point2d centre = centreOf(out), outward = -inwardNormal(a, b, centre);
        // The page's paper on either hand of the side: a fold, a curl's
        // crease or where the clipping ends, not the page's end against
        // another sheet.
        cv::Vec3d within, across;
        if (!paperEitherSide(w, a, b, -outward, kPaperRank, within, across) || cv::norm(within - across) >= kSamePaper ||
            !overexposedPaper(within) || !speckled())
            continue;
        const Line prev = Line::through(before, a), next = Line::through(after, b);
        const cv::Point2d inPrev = inwardNormal(before, a, centre), inNext = inwardNormal(b, after, centre);
        // The specks beyond the side, between its neighbours' lines, by
        // their depth beyond it and place along it (0 to 1).
        const double length = cv::norm(b - a);
        if (length < 1) continue;
        std::vector<std::pair<double, double>> beyond;
        for (const auto& p : *specks) {
            const double d = (p - a).dot(outward);
            // Specks hugging a neighbouring side lie beside the page, not
            // beyond this side: the neighbour's line is fitted a pixel or
            // two off the paper's edge.
            if (d > 0 && (p - a).dot(inPrev) >= kBesideSide && (p - b).dot(inNext) >= kBesideSide)
                beyond.emplace_back(d, std::clamp((p - a).dot(b - a) / (length * length), 0.0, 1.0));
        }
        // The front: the nearest speck from which they carry on along the
        // whole side, in three of its quarters within twice their spacing,
        // and as densely as on the desk round q, half as many at the least
        // as its density puts in that band's stretch in the frame: a
        // letter's dot or a full stop on the page passes for a speck, but
        // such dots lie far apart and stop no desk. Depths are taken from a
        // line through the side's middle turned by `slope` (depth gained
        // from a to b); the front's depth there, its spread and the specks
        // short of it (strays in the gap) come back.
        struct Front {
            double depth = 0, spread = 0;
            std::size_t strays = 0;
            bool found = false;
        };
        std::vector<std::pair<double, double>> turned(beyond.size());
        auto frontAt = [&](double slope) {
            for (std::size_t k = 0; k < beyond.size(); ++k)
                turned[k] = {beyond[k].first - slope * (beyond[k].second - 0.5), beyond[k].second};
            std::sort(turned.begin(), turned.end());
            Front f;
            for (std::size_t front = 0; front < turned.size(); ++front) {
                double nearestIn[4] = {-1, -1, -1, -1};
                const double from = turned[front].first, to = from + 2 * spacing;
                std::size_t inBand = 0;
                for (std::size_t k = front; k < turned.size() && turned[k].first <= to; ++k, ++inBand) {
                    double& n = nearestIn[std::min(3, int(4 * turned[k].second))];
                    if (n < 0) n = turned[k].first;
                }
                const cv::Point2d half = outward * (slope / 2);
                const Quad band{a + outward * from - half, b + outward * from + half, b + outward * to + half, a + outward * to - half};
                if (double(inBand) < kFrontDense * density * area(band) * shareInFrame(w, band)) continue;
                int quarters = 0;
                double lo = 1e18, hi = -1e18;
                for (double n : nearestIn)
                    if (n >= 0) ++quarters, lo = std::min(lo, n), hi = std::max(hi, n);
                if (quarters < 3) continue;
                f = {from, hi - lo, front, true};
                break;
            }
            return f;
        };
        // The front runs along the side, as the page's side does: beyond a
        // straight front the nearest speck in a quarter lies on average
        // 4 / (density × length) past it, and those of the quarters lie
        // within kFrontSpread times that of each other (a shadow's side or
        // a print block's turned far from the page's meets the front at a
        // slant). The side found may be a fold or a column's gutter a little
        // turned from the page's side, seen in perspective: when the front
        // does not run along it, the turn up to kFrontTurn along which the
        // front runs straightest is taken instead, its spread within
        // kTurnedSpread times the same measure (the nearest specks of four
        // quarters span twice their mean depth one time in three even
        // beyond a straight front).
        const double spreadMost = kFrontSpread * 4 / (density * length);
        double slope = 0;
        Front f = frontAt(0);
        if (f.found && f.spread > spreadMost) f = {};
        if (!f.found) {
            constexpr int kTurnSteps = 5;
            constexpr double kTurnedSpread = 2;
            for (int k = -kTurnSteps; k <= kTurnSteps; ++k) {
                const double tilt = length * std::tan(kFrontTurn * CV_PI / 180 * k / kTurnSteps);
                const Front g = frontAt(tilt);
                if (g.found && g.spread <= kTurnedSpread * spreadMost && (!f.found || g.spread < f.spread)) f = g, slope = tilt;
            }
        }
        if (!f.found) continue;
        const double nearA = f.depth - slope / 2, nearB = f.depth + slope / 2;
        if (std::min(nearA, nearB) < kLeastGap) continue;
        const Line side = Line::through(a + outward * (nearA - kSpeckRadius), b + outward * (nearB - kSpeckRadius));
        const auto p0 = intersect(side, prev), p1 = intersect(side, next);
        if (!p0 || !p1 || !w.inside(*p0, 0) || !w.inside(*p1, 0)) continue;
        const Quad gap{a, b, *p1, *p0};
        const double expected = density * area(gap);
        if (!isConvex(gap) || expected < kSureGap || double(f.strays) > kStrays * expected) continue;
        cv::Vec3d gapPaper;
        if (shareOfPaper(w, gap, paper) < kPaperShare || !brightestColour(w, gap, gapPaper) ||
            std::abs(greyOf(gapPaper) - greyOf(paper)) > kLitAlike)
            continue;
        Quad wider = out;
        wider[i] = *p0, wider[j] = *p1;
        if (isConvex(wider)) out = wider;
    }
    return out;
}

// On stills, a page whose end curls up towards the camera is seen wider
// there: its sides flare out over the last stretch before the curled end,
// and the lines fitted along their straight part meet the end's line short
// of the paper's corners, the flared tips. The end's own edge runs on
// straight past such a corner to the tip, backed (see backedRunOn), with
// the page's paper within it up to the tip (its edge may run on further as
// the shadow the curl casts) and the desk beyond, as along the end (see
// runCarriesSideColours), while the flaring side's line leaves its edge
// before the corner: over the last stretch, as long as the run, it has the
// page's paper on both hands (the flare lies beyond it) and is backed less
// than half as well as where the side lies flat, just before that stretch or
// along its far half (a curl may start far back). A curl lifts the whole
// end, so both of its corners flare as a rule, each past its line along the
// end or, seen in perspective, along the side. But an end curls up
// unevenly, a fold or a roll lifts one corner more than the other, a corner
// stands turned up, and the other corner's tip then lies on its line or
// cannot be followed (print or a band to the end, a shadow over it): a
// corner with no flared neighbour goes out too when its tip lies twice the
// shortest run past it. A short run alone is as often a sheet below showing
// just past the page's corner, or a shadow's soft edge along a side.
// Flared corners go out to their tips, each by a fifth of its flaring side
// at most; a corner on or near the frame's border stays.
Quad outToCurledTips(const Work& w, const Quad& q) {
    constexpr double kShortestRun = 6, kLongestRun = 0.2, kStrip = 3, kLeftEdge = 0.5, kFromBefore = 20, kStep = 2,
                     kFlatBacked = 0.5, kLoneRun = 2 * kShortestRun;
    const cv::Point2d centre = centreOf(q);
    // Where the end from `from` to `corner` stops past that corner, the
    // side from `flareFrom` to it flaring out there.
    auto tipPast = [&](cv::Point2d corner, cv::Point2d from, cv::Point2d flareFrom) -> std::optional<cv::Point2d> {
        const double len = cv::norm(corner - from), flareLen = cv::norm(corner - flareFrom);
        if (!w.inside(corner, 4) || len < 1 || flareLen < 1) return std::nullopt;
        const cv::Point2d d = (corner - from) * (1 / len), normal = inwardNormal(from, corner, centre);
        bool atBorder = false, measured = false;
        const double backed = endRunsOnPast(w, from, corner, normal, kFromBefore, atBorder);
        if (atBorder || backed < kShortestRun) return std::nullopt;
        cv::Vec3d paperAlong, paperRun;
        if (!medianColour(w, corner - d * std::min(backed, len), corner, normal, kStrip, paperAlong)) return std::nullopt;
        double run = 0;
        while (run + kStep <= backed && medianColour(w, corner + d * run, corner + d * (run + kStep), normal, kStrip, paperRun) &&
               cv::norm(paperRun - paperAlong) < kRunColours)
            run += kStep;
        if (run < kShortestRun || run > kLongestRun * flareLen) return std::nullopt;
        const cv::Point2d tip = corner + d * run;
        if (!runCarriesSideColours(w, from, corner, tip, normal, measured)) return std::nullopt;
        const cv::Point2d e = (corner - flareFrom) * (1 / flareLen), flareIn = inwardNormal(flareFrom, corner, centre);
        const cv::Point2d lastFrom = corner - e * run;
        // The side lies flat on its line before the flare: just before the
        // last stretch, or, where the curl starts far back, along its far half.
        const double last = sideEvidence(w, lastFrom, corner, flareIn, false).support,
                     flat = std::max(sideEvidence(w, corner - e * std::min(3 * run, 0.5 * flareLen), lastFrom, flareIn, false).support,
                                     sideEvidence(w, flareFrom, corner - e * (0.5 * flareLen), flareIn, false).support);
        if (flat < kFlatBacked || last >= kLeftEdge * flat) return std::nullopt;
        cv::Vec3d paper, flare;
        if (!medianColour(w, lastFrom, corner, flareIn, kStrip, paper) ||
            !medianColour(w, corner - e * (0.5 * run), corner, -flareIn, kStrip, flare) || cv::norm(flare - paper) >= kRunColours)
            return std::nullopt;
        return tip;
    };
    // Each corner's tip: past it along either side, the farther one.
    std::array<std::optional<cv::Point2d>, 4> tips;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d before = q[(i + 3) % 4], after = q[(i + 1) % 4];
        for (const auto& [from, flareFrom] : {std::pair{after, before}, {before, after}})
            if (const auto tip = tipPast(q[i], from, flareFrom); tip && (!tips[i] || cv::norm(*tip - q[i]) > cv::norm(*tips[i] - q[i])))
                tips[i] = tip;
    }
    Quad out = q;
    for (int i = 0; i < 4; ++i)
        if (tips[i] && (cv::norm(*tips[i] - q[i]) >= kLoneRun || tips[(i + 1) % 4] || tips[(i + 3) % 4])) out[i] = *tips[i];
    return isConvex(out) ? out : q;
}

// On stills, a slip (narrower than kSlipProportions) whose long side's line
// leaves its edge over the last stretch before one end: a receipt keeps
// some of its roll, its end lifting and its side bending out there, or its
// side bows and the stretch beyond a thing lying over it does not join the
// line, which then follows the stretch before that thing and meets the
// end's line short of the paper's corner. The end's own edge is straight
// and runs on past that corner to the paper's real one: backed (see
// endRunsOnPast, followed from kFromBefore before the corner), with the end's
// colours on either hand (see runCarriesSideColours), up to where it still
// parts paper from the desk by kStepLeft of its step along the end (its
// run may carry on along the long side's blurred edge past the corner; a
// shade over the end dims paper and desk alike). The long side's line has
// left its edge there: over its last kLastStretch it is backed less than
// kLeftEdge as well as over the rest, and the strip just beyond it there is
// the slip's own paper (within kRunColours of the strip within), while
// beyond the side from its far corner to the tip lies the desk (kPaperStep
// from that paper or more), and that side is backed along kBacked of it at
// least. The corner goes out to the tip, by kLongestRun of the end at most;
// of several such corners the one with the longest run moves. A corner or a
// tip near the frame's border stays.
Quad outToEndsTip(const Work& w, const Quad& q) {
    constexpr double kShortestRun = 5, kLongestRun = 0.4, kFromBefore = 12, kStrip = 3, kLastStretch = 0.2, kBacked = 0.5,
                     kLeftEdge = 0.6, kPaperStep = 30, kStepLeft = 0.35;
    if (proportionsOf(q) >= kSlipProportions) return q;
    const cv::Point2d centre = centreOf(q);
    std::optional<Quad> best;
    double bestRun = 0;
    for (int c = 0; c < 4; ++c) {
        // The long side from `far` to the corner, the end from `other` to it.
        const int before = (c + 3) % 4, after = (c + 1) % 4;
        const bool longBefore = cv::norm(q[c] - q[before]) > cv::norm(q[c] - q[after]);
        const cv::Point2d corner = q[c], far = longBefore ? q[before] : q[after], other = longBefore ? q[after] : q[before];
        const double endLen = cv::norm(corner - other), sideLen = cv::norm(corner - far);
        if (!w.inside(corner, 4) || endLen < 4 * kShortestRun || sideLen < endLen) continue;
        const cv::Point2d d = (corner - other) * (1 / endLen), endIn = inwardNormal(other, corner, centre),
                          sideIn = inwardNormal(far, corner, centre);
        bool atBorder = false, measured = false;
        double run = endRunsOnPast(w, other, corner, endIn, kFromBefore, atBorder);
        // The tip: as far as the end's edge still parts paper from desk.
        cv::Vec3d endPaper, endDesk;
        if (run > 0 && medianColour(w, other, corner, endIn, kStrip, endPaper) &&
            medianColour(w, other, corner, -endIn, kStrip, endDesk)) {
            const double step = cv::norm(endPaper - endDesk);
            double onPaper = 0;
            cv::Vec3d in, out;
            for (double t = 1; t <= run && bilinearAt(w.bgr, corner + d * t + endIn * kStrip, in) &&
                               bilinearAt(w.bgr, corner + d * t - endIn * kStrip, out) && cv::norm(in - out) >= kStepLeft * step;
                 t += 1)
                onPaper = t;
            run = onPaper;
        }
        if (atBorder || run < kShortestRun || run > kLongestRun * endLen || run <= bestRun) continue;
        const cv::Point2d tip = corner + d * run;
        if (!w.inside(tip, 4) || !runCarriesSideColours(w, other, corner, tip, endIn, measured)) continue;
        // The slip's paper beyond the long side's line near the corner, the
        // desk beyond the side to the tip there.
        const cv::Point2d lastFrom = corner + (far - corner) * kLastStretch, tipFrom = tip + (far - tip) * kLastStretch;
        const cv::Point2d tipIn = inwardNormal(far, tip, centre);
        cv::Vec3d paper, wedge, desk;
        if (!medianColour(w, lastFrom, corner, sideIn, kStrip, paper) || !medianColour(w, lastFrom, corner, -sideIn, kStrip, wedge) ||
            !medianColour(w, tipFrom, tip, -tipIn, kStrip, desk) || cv::norm(wedge - paper) >= kRunColours ||
            cv::norm(desk - paper) < kPaperStep)
            continue;
        if (sideEvidence(w, lastFrom, corner, sideIn, false).support >= kLeftEdge * sideEvidence(w, far, lastFrom, sideIn, false).support ||
            sideEvidence(w, far, tip, tipIn, false).support < kBacked)
            continue;
        Quad moved = q;
        moved[c] = tip;
        if (!isConvex(moved)) continue;
        best = moved, bestRun = run;
    }
    return best ? *best : q;
}

// On stills, a page running out of the frame past a corner in view shows
// the side beyond that corner only from the corner to the border: seen at a
// slant, that side leaves the frame soon after the corner, too little of it
// in view to be one of the lines, and the outline closed by the border there
// cuts the page's corner off along with a triangle of desk. So an outline
// with one side along the border, its neighbours leaving the frame through
// it, is looked at near each end of that border side: the page's corner
// lies on the neighbouring side short of the border (within kCornerBack of
// that side), and from it a line runs to the border between the two
// neighbours, roughly parallel to the opposite side (within kCornerTurn: a
// page's sides converge in perspective), backed along kCornerBacked of it
// over kCornerShown working pixels at least, with the paper the neighbour
// has within it on its inner side and the desk the neighbour has beyond it
// on its outer side (each within half the change across the neighbour,
// which is kCornerStep at least), and the desk again within the neighbour's
// stretch past the corner (the triangle cut off). That line is the page's
// side: it closes the outline in place of the border, meeting the far
// neighbour beyond the frame, within kCornerReach of the frame's longer
// side. The best-backed such line is given by its two ends in view, the
// corner and where it leaves the frame, with the border side it replaces.
struct SideOutOfFrame {
    int border = -1;           // the outline's side along the border
    cv::Point2d corner, exit;  // working pixels
};
constexpr double kCornerBack = 0.3, kCornerTurn = 24, kCornerBacked = 0.8, kCornerShown = 10, kCornerStep = 25,
                 kCornerReach = 0.4;
std::optional<SideOutOfFrame> sideOutOfFrame(const Work& w, const Quad& q) {
    if (!w.budget.widen) return std::nullopt;
    int border = -1;
    for (int i = 0; i < 4; ++i)
        if (alongBorder(q[i], q[(i + 1) % 4], w.size, 0.75)) {
            if (border >= 0) return std::nullopt;
            border = i;
        }
    if (border < 0) return std::nullopt;
    const cv::Point2d centre = centreOf(q);
    const double longSide = std::max(w.size.width, w.size.height);
    auto mean = [](const cv::Vec3d& sum, int n) { return sum * (1.0 / std::max(1, n)); };
    std::optional<SideOutOfFrame> best;
    double bestSupport = 0, bestShown = 0;
    for (const bool atEnd : {true, false}) {
        // b: the border side's end on the neighbour looked along, f that
        // neighbour's far corner; o the other end, g its neighbour's far corner.
        const int ib = atEnd ? (border + 1) % 4 : border, io = atEnd ? border : (border + 1) % 4;
        const cv::Point2d b = q[ib], o = q[io];
        const cv::Point2d f = q[atEnd ? (border + 2) % 4 : (border + 3) % 4];
        const cv::Point2d g = q[atEnd ? (border + 3) % 4 : (border + 2) % 4];
        const double along = cv::norm(f - b);
        if (along < 4 * kCornerShown) continue;
        const cv::Point2d d = (f - b) * (1 / along), inward = inwardNormal(b, f, centre);
        const SideEvidence neighbour = sideEvidence(w, b, f, inward, true);
        if (neighbour.samples < 8) continue;
        const cv::Vec3d paper = mean(neighbour.inside, neighbour.samples), desk = mean(neighbour.outside, neighbour.samples);
        const double step = cv::norm(paper - desk);
        if (step < kCornerStep) continue;
        const Line far = Line::through(o, g), edge = Line::through(b, o);
        const cv::Point2d ref = (g - f) * (1 / std::max(1e-9, cv::norm(g - f)));
        for (double t = 4; t <= kCornerBack * along; t += 2) {
            const cv::Point2d c = b + d * t;
            if (!w.inside(c, 3)) continue;
            // Past the corner the neighbour's line runs over the desk.
            if (t >= 6) {
                const SideEvidence past = walkSide(w, c, b, inward, true, false);
                if (past.samples > 0) {
                    const cv::Vec3d within = mean(past.inside, past.samples);
                    if (cv::norm(within - desk) >= cv::norm(within - paper)) continue;
                }
            }
            for (double turn = -kCornerTurn; turn <= kCornerTurn; turn += 2) {
                const double r = turn * kPi / 180;
                const cv::Point2d v(ref.x * std::cos(r) - ref.y * std::sin(r), ref.x * std::sin(r) + ref.y * std::cos(r));
                const Line side = Line::through(c, c + v);
                const auto x = intersect(side, edge);
                const auto k = intersect(side, far);
                if (!x || !k) continue;
                const double sx = (*x - c).dot(v), u = (*x - b).dot(o - b) / std::max(1e-9, (o - b).dot(o - b));
                if (sx < kCornerShown || u <= 0.02 || u >= 0.98 || (*k - c).dot(v) <= sx + 1) continue;
                const double beyond = std::max({-k->x, -k->y, k->x - w.size.width, k->y - w.size.height});
                if (beyond > kCornerReach * longSide) continue;
                const cv::Point2d n = inwardNormal(c, *x, centre);
                const SideEvidence e = walkSide(w, c, *x, n, true, false);
                if (e.visible < 0.8 || e.support < kCornerBacked || e.samples < 4) continue;
                if (cv::norm(mean(e.inside, e.samples) - paper) > 0.5 * step ||
                    cv::norm(mean(e.outside, e.samples) - desk) > 0.5 * step)
                    continue;
                if (e.support > bestSupport + 1e-9 || (e.support > bestSupport - 1e-9 && sx > bestShown))
                    best = SideOutOfFrame{border, c, *x}, bestSupport = e.support, bestShown = sx;
            }
        }
    }
    return best;
}

// Whether an outline among `kept` lying half or more beyond `quad` scores
// from kSlipRival of `score`: with `quad` and what lies on it unreported,
// it would be reported beside the slip or in its place, and a caller taking
// the largest outline would take it (a band of a folded page beside the
// rest of the page, a keyboard beside a receipt on a book).
bool rivalBeside(const std::vector<Scored>& kept, double score, const Quad& quad) {
    return std::any_of(kept.begin(), kept.end(), [&](const Scored& r) {
        return r.score >= kSlipRival * score && sharedArea(r.quad, quad) < 0.5 * area(r.quad);
    });
}

// A page is a rectangle: on a photo its corners lie near square, and a
// request taking corners far off square takes them so that a page seen at a
// steep slant is not lost. An outline off square by more than kSquareOnPhoto
// degrees both on the photo and on every plane it could lie on (see
// squareOn) is rather a piece of a sheet joined to a shadow or to the edge
// of something beside it. Whether such an outline gives way to a slip
// (narrower than kSlipProportions) among `kept` that scores from kSlipRival
// of it, is square on the photo within kSquareOnPhoto and passes the request
// at any proportions: the slip is what the photo shows, and a caller checking
// the corners on the photo keeps it where the crooked outline leaves nothing.
constexpr double kSquareOnPhoto = 20;
bool givesWayToSlip(const std::vector<Scored>& kept, const Scored& crooked, cv::Size size,
                    const RectangleDetectionOptions& options) {
    if (cornerDeviation(crooked.quad) <= kSquareOnPhoto || squareOn(crooked.quad, size).deviation <= kSquareOnPhoto)
        return false;
    return std::any_of(kept.begin(), kept.end(), [&](const Scored& s) {
        return &s != &crooked && s.score >= kSlipRival * crooked.score && proportionsOf(s.quad) < kSlipProportions &&
               cornerDeviation(s.quad) <= kSquareOnPhoto && passesAnyProportions(s.quad, size, options);
    });
}

// How many sides of inner lie along a side of outer (both ends within 2 %
// of the frame's longer side of its line; see sideAlong).
int sidesShared(const Work& w, const Quad& outer, const Quad& inner) {
    const double near = alongReach(w);
    int shared = 0;
    for (int i = 0; i < 4; ++i) shared += sideAlong(outer, inner[i], inner[(i + 1) % 4], near) >= 0;
    return shared;
}

// The side of outer that no side of inner lies along (see sideAlong) when
// inner's sides lie along outer's other three; -1 otherwise.
int loneSide(const Work& w, const Quad& outer, const Quad& inner) {
    const double near = alongReach(w);
    std::array<bool, 4> along{};
    int shared = 0;
    for (int i = 0; i < 4; ++i)
        if (const int k = sideAlong(outer, inner[i], inner[(i + 1) % 4], near); k >= 0 && !along[k]) along[k] = true, ++shared;
    return shared == 3 ? int(std::find(along.begin(), along.end(), false) - along.begin()) : -1;
}

// Whether outer, sharing three sides with inner, closes the fourth from a
// corner in view along a line that leaves the frame within kFourthInView of
// its length: that corner is where a line crossing the frame only briefly
// (a vein of stone, a shadow's edge) meets a side of the page, and the other
// one lies far out of view. A page running out of the frame beyond its part
// in view shows its far side, if at all, across the frame, both its corners
// out of view.
bool closesOutOfView(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kFourthInView = 0.5;
    const int k = loneSide(w, outer, inner);
    if (k < 0) return false;
    const bool inView[2] = {w.inside(outer[k], 0), w.inside(outer[(k + 1) % 4], 0)};
    if (inView[0] == inView[1]) return false;
    const auto [t0, t1] = clipToFrame(outer[k], outer[(k + 1) % 4], w.size);
    return t1 - t0 < kFourthInView;
}

// Whether q lies beside `better`, taking one of better's sides for its own:
// the two barely overlap, a side of q lies along one of better's, and the
// strip just within q along it is far darker than the strip beyond it,
// within better, as is the brightest tenth of q's inside. An edge belongs
// to the brighter paper on one side of it: a patch of the desk closed on a
// page's side has the desk within, while two pages meeting at a book's
// gutter hold paper on either side of it, and a page of light print on dark
// stock holds its print.
bool closesOnSideOf(const Work& w, const Quad& q, const Quad& better) {
    constexpr double kBeside = 0.1, kStrip = 4, kDarker = 40;
    if (sharedArea(q, better) >= kBeside * area(q)) return false;
    const double near = alongReach(w);
    const cv::Point2d centre = centreOf(q);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = q[i], b = q[(i + 1) % 4];
        if (sideAlong(better, a, b, near) < 0) continue;
        const cv::Point2d inward = inwardNormal(a, b, centre);
        cv::Vec3d within, beyond;
        if (medianColour(w, a, b, inward, kStrip, within) && medianColour(w, a, b, -inward, kStrip, beyond) &&
            greyOf(beyond) - greyOf(within) >= kDarker && brightestTenth(w, q) <= greyOf(beyond) - kDarker)
            return true;
    }
    return false;
}

// Two outlines that cross, each running a side through the other, are not
// both pages in view: a sheet lying over another hides the lower one's side
// where it crosses it, and a line of the desk's pattern (a cutting mat's
// grid, a tile's joint) running under a receipt shows no edge over the
// paper, while the sheet on top keeps its own edge across the lower one.
// One lies under the other when the other's sides crossing its inside are
// backed by edges there, kOverBacked on the whole, its own sides crossing
// the other's inside are not (below kUnderBacked by either polarity) and
// have one paper on both hands (grey steps under kCrossLevel along
// kUnderLevel of them), each stretch counted from kCrossStretch of the
// frame's longer side, and the one over it is the paler on its sides
// crossing it (no darker than what lies beyond them, by kOverDarker at
// most): a phone or a hand lying over a page is darker than the page, and
// the page stays.
constexpr double kOverBacked = 0.6, kUnderBacked = 0.5, kUnderLevel = 0.6, kCrossStretch = 0.04, kOverDarker = 10, kCrossLevel = 20;

// 1 when a lies under b (see above), -1 when b lies under a, else 0.
int whichLiesUnder(const Work& w, const Quad& a, const Quad& b) {
    const double least = kCrossStretch * std::max(w.size.width, w.size.height), margin = 4;
    // The support of q's sides over the stretches lying inside `within`
    // (margin pixels in), their number of samples, and the mean grey within
    // q and beyond it there.
    struct Crossing {
        double brighter = 0, darker = 0, inGrey = 0, outGrey = 0;
        int samples = 0, coloured = 0, level = 0;
        // One polarity throughout: a sheet's edge is brighter on one hand
        // all along, print crossed by a line backs it either way.
        double backed() const { return std::max(brighter, darker); }
    };
    auto crossing = [&](const Quad& q, const Quad& within) {
        Crossing c;
        const std::vector<cv::Point2f> poly = polygonOf(within);
        const cv::Point2d centre = centreOf(q);
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d p0 = q[i], p1 = q[(i + 1) % 4];
            const cv::Point2d inward = inwardNormal(p0, p1, centre);
            const int n = std::max(8, int(cv::norm(p1 - p0) / 2));
            for (int k = 0; k < n; ++k) {
                const cv::Point2d p = p0 + (p1 - p0) * ((k + 0.5) / n);
                if (!w.inside(p, 2) || cv::pointPolygonTest(poly, cv::Point2f(float(p.x), float(p.y)), true) < margin) continue;
                double best[2];
                edgeSupport(w, p, inward, best);
                c.brighter += best[0], c.darker += best[1], ++c.samples;
                cv::Vec3d in, out;
                if (coloursAcross(w, p, inward, in, out)) {
                    c.inGrey += greyOf(in), c.outGrey += greyOf(out), ++c.coloured;
                    c.level += std::abs(greyOf(in) - greyOf(out)) < kCrossLevel;
                }
            }
        }
        return c;
    };
    const double shared = sharedArea(a, b);
    if (shared >= 0.9 * area(a) || shared >= 0.9 * area(b)) return 0;
    const Crossing ofA = crossing(a, b), ofB = crossing(b, a);
    if (2.0 * ofA.samples < least || 2.0 * ofB.samples < least) return 0;
    auto under = [](const Crossing& below, const Crossing& top) {
        return top.coloured > 0 && top.backed() >= kOverBacked * top.samples &&
               below.backed() < kUnderBacked * below.samples && below.level >= kUnderLevel * below.coloured &&
               top.inGrey >= top.outGrey - kOverDarker * top.coloured;
    };
    return under(ofA, ofB) ? 1 : under(ofB, ofA) ? -1 : 0;
}

// Whether the line a→b, with `inward` its unit normal towards what it
// closes, is the edge of a shadow rather than of paper: across it the same
// surface is dimmed, every channel alike (the tints of the two strips differ
// by less than kShadeTint, see tintStep: other stock or a desk's own colour
// differs by more), and past one of its ends at least the step runs on, half
// as deep at the least and as alike, on the same hand: a shadow falls over
// the desk beside the page as well. Half as deep is taken in grey levels or,
// the step there being kRunOnStep or more, as a share of the lit strip's
// grey, kDimmedLeast of it at the least: a shade dims what it falls on by a
// share of its light, so on a dark desk it takes off fewer levels than on
// the paper beside it, while the grain of a wooden desk past the corner of
// a page on a sheet a little duller does not dim one strip by that share
// of the other. A page's own edge ends at its corners, past which the desk
// lies on both hands of its line, and so does the edge of a grey band
// printed on a page.
bool shadowsEdge(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr double kBand = 4, kStep = 20, kShadeTint = 0.015, kPast = 6, kRunOnShare = 0.2, kRunOnLeast = 12,
                     kRunOnMost = 40, kStepKept = 0.5, kRunOnStep = 6, kDimmedLeast = 0.15;
    cv::Vec3d inside, outside;
    if (!medianColour(w, a, b, inward, kBand, inside) || !medianColour(w, a, b, -inward, kBand, outside)) return false;
    const double step = greyOf(inside) - greyOf(outside);
    if (std::abs(step) < kStep || tintStep(inside, outside) >= kShadeTint) return false;
    // How deep the shade dims, as a share of the lit side's grey.
    auto dimming = [](const cv::Vec3d& x, const cv::Vec3d& y) {
        const double gx = greyOf(x), gy = greyOf(y);
        return 1 - std::min(gx, gy) / std::max(1.0, std::max(gx, gy));
    };
    const double dims = dimming(inside, outside);
    auto dimmedAlike = [&](const cv::Vec3d& x, const cv::Vec3d& y) {
        return std::abs(greyOf(x) - greyOf(y)) >= kRunOnStep && dimming(x, y) >= std::max(kStepKept * dims, kDimmedLeast);
    };
    const cv::Point2d along = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
    const double reach = std::clamp(kRunOnShare * cv::norm(b - a), kRunOnLeast, kRunOnMost);
    for (const auto& [end, away] : {std::pair{a, -along}, std::pair{b, along}}) {
        const cv::Point2d from = end + away * kPast, to = end + away * (kPast + reach);
        cv::Vec3d in, out;
        if (!medianColour(w, from, to, inward, kBand, in) || !medianColour(w, from, to, -inward, kBand, out)) continue;
        const double runOn = greyOf(in) - greyOf(out);
        if (runOn * step > 0 && tintStep(in, out) < kShadeTint &&
            (std::abs(runOn) >= kStepKept * std::abs(step) || dimmedAlike(in, out)))
            return true;
    }
    return false;
}

// The same for side i of q, towards q's inside.
bool shadowsEdge(const Work& w, const Quad& q, int i) {
    const cv::Point2d a = q[i], b = q[(i + 1) % 4];
    return shadowsEdge(w, a, b, inwardNormal(a, b, centreOf(q)));
}

// Whether a side of inner that does not come within kReaches of outer is
// the edge of a shadow (see shadowsEdge): a hard shadow cast across a page
// closes its shaded paper against the lit paper beyond as the edge of a
// duller page closes it against a whiter sheet below, but the shadow falls
// on past the page's side over what lies round it, while a page's edge
// stops at its corners.
bool closedByShadow(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kReaches = 6;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d mid = (inner[i] + inner[(i + 1) % 4]) * 0.5;
        if (std::abs(cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true)) >= kReaches &&
            shadowsEdge(w, inner, i))
            return true;
    }
    return false;
}

// On stills, the best outline closed on one side or more by a shadow's edge
// across the page (see shadowsEdge) is the lit part of the page, or the
// shade on it: the paper beyond those sides is the same paper, and the page
// runs on through them. The best-scoring outline that runs over such sides
// only and lies along part's others (see sidesRunOver: a shade across a
// page's corner closes it on two sides), scoring from kShadedLeast of it
// with every side backed along kShadedBacked, none of its own sides a
// shadow's edge, closed by the frame's border only where part is and
// running out of the frame at all (see runsOutOfView) only where part comes
// near its border (within kClearOfBorder of the frame's longer side), takes
// its place: the page's side in the shade, dimmed as the desk beside it is,
// backs it less well. A part lying clear of the frame's border is a page
// lying in view, whose end beyond the shadow's edge shows in view too: an
// outline run on from it out of the frame closes the shaded desk beyond the
// part's end, as beyond a white slip's end on a pale sheet with a shade
// falling along it. The index of that outline in `found`, 0 for none.
std::size_t pageThroughShadow(const Work& w, const std::vector<Scored>& found) {
    constexpr double kShadedLeast = 0.8, kShadedBacked = 0.6, kClearOfBorder = 0.02;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& part = found.front().quad;
    int shadedSides = 0;  // a bit per side of part
    for (int k = 0; k < 4; ++k) shadedSides |= int(shadowsEdge(w, part, k)) << k;
    if (shadedSides == 0) return 0;
    const double clear = kClearOfBorder * std::max(w.size.width, w.size.height);
    const bool clearOfBorder = std::all_of(part.begin(), part.end(), [&](cv::Point2d p) { return w.inside(p, clear); });
    std::size_t pick = 0;
    for (std::size_t i = 1; i < found.size(); ++i) {
        if (found[i].score < kShadedLeast * found.front().score || (pick && found[i].score <= found[pick].score)) continue;
        const int over = sidesRunOver(w, found[i].quad, part);
        if (over == 0 || (over & ~shadedSides) != 0) continue;
        if ((endsAtBorder(w, found[i].quad) && !endsAtBorder(w, part)) || (runsOutOfView(w, found[i].quad) && clearOfBorder))
            continue;
        bool shaded = false;
        for (int k = 0; k < 4 && !shaded; ++k) shaded = shadowsEdge(w, found[i].quad, k);
        if (shaded) continue;
        double parts[6];
        scoreQuad(w, found[i].quad, parts);
        if (parts[1] >= kShadedBacked) pick = i;
    }
    return pick;
}

// Whether side u→v of an outline is a line of ink on paper (a table's or a
// form's rule, a ruled pad's margin) rather than paper's end: the same paper
// on both hands of it (of the strips 4, 6 and 8 pixels to each side, the
// brightest one within and the brightest one beyond lie within 12 of each
// other, a rule's blur dimming the nearest) and, within 3 pixels of the line,
// a strip 15 or more below the brighter of them. A page's edge on a desk or
// on another sheet has something else beyond it; the edge of a page on a
// sheet of like paper has no rule between the two.
bool ruleOnPaper(const Work& w, cv::Point2d u, cv::Point2d v, cv::Point2d inward) {
    constexpr double kSamePaper = 12, kRuleDip = 15, kNearLine = 3, kStep = 0.5;
    double within, beyond;
    cv::Vec3d c, paperWithin, paperBeyond;
    brightestEitherSide(w, u, v, inward, within, beyond, &paperWithin, &paperBeyond);
    if (within < 0 || beyond < 0 || cv::norm(paperWithin - paperBeyond) > kSamePaper) return false;
    const double paper = std::max(within, beyond);
    for (double offset = -kNearLine; offset <= kNearLine; offset += kStep)
        if (medianColour(w, u, v, inward, offset, c) && greyOf(c) <= paper - kRuleDip) return true;
    return false;
}

// How many sides of q lie out of view: along the frame's border (both ends
// within 2 pixels of the same border) or beyond the frame, at most grazing
// one of its corners (a side moved out through a corner of the frame that
// the page covers).
int sidesOutOfView(const Work& w, const Quad& q) {
    constexpr double kNear = 2, kGrazing = 0.02;
    const double W = w.size.width - 1, H = w.size.height - 1;
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2d u = q[k], v = q[(k + 1) % 4];
        const auto [f0, f1] = clipToFrame(u, v, w.size);
        n += (u.x <= kNear && v.x <= kNear) || (u.x >= W - kNear && v.x >= W - kNear) || (u.y <= kNear && v.y <= kNear) ||
             (u.y >= H - kNear && v.y >= H - kNear) || f1 - f0 < kGrazing;
    }
    return n;
}

// On stills, the outline that takes the first one's place after widening, or
// 0 for none. A table or a form printed on a page running out of the frame
// makes outlines of its own rules that score above the page's, and the
// first of them, widening only where a rule has paper beyond it to the
// border, keeps its other rules as sides. An outline found with the page's
// own edges for some of its sides and the table's rules for the others
// widens past those rules to the border, the same paper running on out of
// view. That one takes the first one's place when it scores from nine tenths
// of the first one's score, widened to the frame's border or beyond on a
// side more than as found, a tenth larger than the first one and than itself
// as found, holding nineteen twentieths of the first one, and when every
// side of the first one it does not share (both ends within 2 % of the
// frame's longer side of one of its sides' lines) is a rule printed on the
// paper (see ruleOnPaper): a page in view on a pale desk or a white sheet has
// its own edge there, and an outline run out from it over the desk to the
// border is no page. Of such outlines, the largest.
std::size_t pageRoundPrintedRules(const Work& w, const std::vector<Scored>& found, const std::vector<Quad>& asFound) {
    constexpr double kScoreShare = 0.9, kLarger = 1.1, kHeld = 0.95;
    if (found.empty()) return 0;
    const Quad& first = found.front().quad;
    const double firstArea = area(first), room = alongReach(w);
    const cv::Point2d centre = centreOf(first);
    std::size_t pick = 0;
    double widest = firstArea;
    for (std::size_t i = 1; i < std::min(found.size(), w.budget.refined); ++i) {
        const Quad& q = found[i].quad;
        if (found[i].score < kScoreShare * found.front().score || area(q) < kLarger * widest ||
            area(q) < kLarger * area(asFound[i]) || sharedArea(q, first) < kHeld * firstArea ||
            sidesOutOfView(w, q) <= sidesOutOfView(w, asFound[i]))
            continue;
        bool rules = true;
        for (int k = 0; k < 4 && rules; ++k) {
            const cv::Point2d u = first[k], v = first[(k + 1) % 4];
            rules = sideAlong(q, u, v, room) >= 0 || ruleOnPaper(w, u, v, inwardNormal(u, v, centre));
        }
        if (rules) pick = i, widest = area(q);
    }
    return pick;
}

// The mean colour of the brightest tenth of q's inside (see brightestTenth):
// a page's paper. False when too little of q is in view.
bool brightestColour(const Work& w, const Quad& q, cv::Vec3d& colour) {
    const double bright = brightestTenth(w, q);
    if (bright < 0) return false;
    cv::Vec3d sum(0, 0, 0);
    int seen = 0;
    forEachInsidePoint(w, q, [&](cv::Point2d p) {
        if (w.grey.at<uchar>(int(p.y), int(p.x)) < bright) return;
        const cv::Vec3b c = w.bgr.at<cv::Vec3b>(int(p.y), int(p.x));
        sum += cv::Vec3d(c[0], c[1], c[2]);
        ++seen;
    });
    if (seen == 0) return false;
    colour = sum * (1.0 / seen);
    return true;
}

// Whether the page's paper runs on past the corners of its side `side`
// along outer's sides there, as a page running out of the frame does past a
// line across it: along the stretch of either neighbouring side's line from
// the page's corner out to outer's side across it (sampled every 3 pixels
// in view, kLeastShown samples at least), the strip kStrip within is of the
// page's paper along kRunsOn of it: within kSetOff of the median colour of
// that strip along the side's last kNear pixels before the corner.
// A hand or the desk beside a held page is no paper of its colour. With
// neither stretch in view, nothing shows that the page ends at that side,
// and it is taken to run on.
bool paperRunsOnPast(const Work& w, const Quad& outer, const Quad& page, int side) {
    constexpr double kStrip = 6, kSetOff = 40, kRunsOn = 0.5, kNear = 60;
    constexpr int kLeastShown = 4;
    const cv::Point2d centre = centreOf(outer);
    // Each neighbour of `side` from its far corner to its corner on `side`.
    const std::array<std::pair<cv::Point2d, cv::Point2d>, 2> flanks{
        {{page[(side + 3) % 4], page[side]}, {page[(side + 2) % 4], page[(side + 1) % 4]}}};
    bool seen = false;
    for (const auto& [from, to] : flanks) {
        // Where the neighbour's line meets outer's side across the strip: the
        // nearest crossing of the line beyond `to` with outer's sides.
        const cv::Point2d d = (to - from) * (1 / std::max(1e-9, cv::norm(to - from)));
        double reach = -1;
        for (int k = 0; k < 4; ++k) {
            const cv::Point2d p = outer[k], e = outer[(k + 1) % 4] - outer[k];
            const double den = d.cross(e);
            if (std::abs(den) < 1e-9) continue;
            const double t = (p - to).cross(e) / den, u = (p - to).cross(d) / den;
            if (t > 1 && u >= -0.05 && u <= 1.05 && (reach < 0 || t < reach)) reach = t;
        }
        if (reach < 0) continue;
        const cv::Point2d inward = inwardNormal(to, to + d, centre);
        // The paper along the side's own end before its corner, lit as the
        // stretch past it is.
        cv::Vec3d paper;
        if (!medianColour(w, to - d * std::min(kNear, cv::norm(to - from)), to, inward, kStrip, paper)) continue;
        int shown = 0, onPaper = 0;
        for (double t = 1.5; t < reach; t += 3) {
            const cv::Point2d q = to + d * t + inward * kStrip;
            if (!w.inside(q, 1)) continue;
            const cv::Vec3b c = w.bgr.at<cv::Vec3b>(int(q.y), int(q.x));
            ++shown;
            onPaper += cv::norm(cv::Vec3d(c[0], c[1], c[2]) - paper) < kSetOff;
        }
        if (shown < kLeastShown) continue;
        if (onPaper >= kRunsOn * shown) return true;
        seen = true;
    }
    return !seen;
}

// Whether things lie across the side `side` of a page, as fingers holding
// it do, and the page ends there. Sampled along the side, the strips a few
// pixels within and beyond it (averaged over kAcross) are of one colour,
// set off by kSetOff from the page's paper (its brightest tenth) and from
// what lies along most of the strip within (a thin page shows what lies
// under it), and of another tint than the paper (see tintStep: no shade
// across the page, no ink), in runs of kRun samples or more (a finger, not
// a stroke of print), along kCrossed of the side at least, counted off its
// end stretches of kEnds (where a side fitted a little askew crosses a band
// printed along it). The page's edge shows between them: what lies beyond
// is set off from the paper by kSetOff more than the strip within is (the
// light may fall off towards the side), along kEdgeShown of it at least.
// And paper of the page's colour lies beyond along kPaperBeyond of it at
// most: a page running on past a line printed or folded across it has its
// paper on both hands of the line.
bool heldAcross(const Work& w, const Quad& page, int side) {
    constexpr double kStrip = 4, kSetOff = 40, kAlike = 25, kCrossed = 0.08, kEdgeShown = 0.3, kPaperBeyond = 0.15,
                     kEnds = 0.1;
    constexpr std::array<double, 3> kAcross{kStrip, kStrip + 2, kStrip + 4};
    constexpr int kLeastShown = 12, kRun = 3;
    cv::Vec3d paper;
    if (!brightestColour(w, page, paper)) return false;
    const cv::Point2d a = page[side], b = page[(side + 1) % 4], inward = inwardNormal(a, b, centreOf(page));
    // What lies along most of the strip within: the paper by the side.
    cv::Vec3d alongSide;
    if (!medianColour(w, a, b, inward, kAcross[1], alongSide)) return false;
    const int n = std::max(kLeastShown, int(cv::norm(b - a) / 3));
    int shown = 0, crossed = 0, run = 0, edge = 0, paperBeyond = 0;
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + (b - a) * ((i + 0.5) / n);
        cv::Vec3d within(0, 0, 0), beyond(0, 0, 0);
        int seen = 0;
        for (double off : kAcross) {
            const cv::Point2d q = p + inward * off, r = p - inward * off;
            if (!w.inside(q, 1) || !w.inside(r, 1)) continue;
            const cv::Vec3b u = w.bgr.at<cv::Vec3b>(int(q.y), int(q.x)), v = w.bgr.at<cv::Vec3b>(int(r.y), int(r.x));
            within += cv::Vec3d(u[0], u[1], u[2]);
            beyond += cv::Vec3d(v[0], v[1], v[2]);
            ++seen;
        }
        const bool inView = seen == int(kAcross.size());
        if (inView) {
            within *= 1.0 / seen;
            beyond *= 1.0 / seen;
            ++shown;
            if (cv::norm(beyond - paper) < kSetOff) ++paperBeyond;
            else if (cv::norm(within - paper) + kSetOff <= cv::norm(beyond - paper)) ++edge;
        }
        const bool across = inView && i >= kEnds * n && i < (1 - kEnds) * n && cv::norm(within - beyond) < kAlike &&
                            cv::norm(within - paper) >= kSetOff && cv::norm(within - alongSide) >= kSetOff &&
                            tintStep(within, paper) >= kOtherTint;
        if (across) ++run;
        if (!across || i == n - 1) {
            if (run >= kRun) crossed += run;
            run = 0;
        }
    }
    return shown >= kLeastShown && crossed >= kCrossed * shown && edge >= kEdgeShown * shown &&
           paperBeyond <= kPaperBeyond * shown;
}

// A photo print, or a card, has its picture printed with a border of the
// stock all round, and the picture's outline, its edge sharp against the
// border, scores as well as the print's own: the print is barely larger,
// too little for the nested-outline rules to take it round the picture.
// The first outline after the best one that holds it, in view, scoring from
// kPrintCopy of it with every side well backed, takes its place when it is
// the print round a picture (see borderRoundPicture).
bool borderRoundPicture(const Work& w, const Quad& outer, const Quad& inner);
std::size_t printRoundPicture(const Work& w, const std::vector<Scored>& found, double weakestSide) {
    constexpr double kPrintCopy = 0.9, kWithin = 0.97;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& inner = found.front().quad;
    if (endsAtBorder(w, inner)) return 0;
    const double least = kPrintCopy * found.front().score;
    for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
        const Quad& outer = found[i].quad;
        if (found[i].score < least || area(outer) <= area(inner) || endsAtBorder(w, outer) ||
            sharedArea(outer, inner) < kWithin * area(inner) || !borderRoundPicture(w, outer, inner))
            continue;
        double parts[6];
        scoreQuad(w, outer, parts);
        if (parts[1] >= weakestSide) return i;
    }
    return 0;
}

// Whether the border round the picture inner, halfway across each margin
// (or, along a side where inner closes along the print's own, half the mean
// margin within it), is alike where each two margins meet: the colours a
// kNearCorner stretch of each side next to a corner shows differ by `same`
// at most. Light falling off across a print dims its far margin well below
// its near one, but the two margins meeting at a corner are lit alike there,
// while a sheet below showing beyond some sides differs from the border at
// the corners where it starts.
bool alikeAtCorners(const Work& w, const Quad& inner, const std::array<bool, 4>& shared, const std::array<double, 4>& margin,
                    double mean, double same) {
    constexpr double kNearCorner = 0.25;
    const cv::Point2d centre = centreOf(inner);
    std::array<cv::Vec3d, 4> start, end;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const cv::Point2d inward = inwardNormal(a, b, centre);
        const double across = shared[std::size_t(i)] ? 0.5 * mean : -0.5 * margin[std::size_t(i)];
        if (!medianColour(w, a, a + (b - a) * kNearCorner, inward, across, start[std::size_t(i)]) ||
            !medianColour(w, b + (a - b) * kNearCorner, b, inward, across, end[std::size_t(i)]))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        if (cv::norm(end[std::size_t((i + 3) % 4)] - start[std::size_t(i)]) > same) return false;
    return true;
}

// Whether outer is a print round the picture inner with a border of its
// stock all round: each of inner's sides has a side of outer beyond it,
// nearly parallel, kThinnest to kWidest of outer's size away, the four
// margins within kEven of one another (a border is printed about as wide
// on every side, where a sheet a card lies on shows beyond it unevenly),
// one colour all round (within kSame, or, where light falls off across
// the print, alike at every corner: see alikeAtCorners) and brighter by
// kSetOff than the picture along three of its sides at least, and the
// picture no sheet of its own on that stock (see sheetOfItsOwn): a grey
// page on a whiter sheet is ink on paper, a picture flat colours and
// highlights, its colours along its sides of tints kPictureTints apart or
// more, no three of them alike, where a sheet's are of one. Inner may close
// some of its sides along the print's own, its other sides along the
// picture's edge (an outline mixing the two): along those the border lies
// within inner, and it is looked for there, from half to kEven times as
// wide as the margins beyond inner's other sides.
bool borderRoundPicture(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kThinnest = 0.01, kWidest = 0.15, kEven = 3, kSame = 35, kSetOff = 60, kBand = 3, kParallel = 0.14;
    constexpr double kLeastMargin = 2, kPictureTints = 2 * kOtherTint;
    const double size = std::sqrt(area(outer)), least = std::max(kLeastMargin, kThinnest * size);
    const cv::Point2d centre = centreOf(inner);
    std::array<bool, 4> taken{}, shared{};
    std::array<double, 4> margin{};
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const cv::Point2d dir = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
        const cv::Point2d outward = -inwardNormal(a, b, centre);
        int match = -1;
        double nearest = 1e18;
        for (int k = 0; k < 4; ++k) {
            const cv::Point2d p = outer[k], q = outer[(k + 1) % 4];
            const cv::Point2d e = (q - p) * (1 / std::max(1e-9, cv::norm(q - p)));
            if (taken[std::size_t(k)] || std::abs(e.cross(dir)) > kParallel) continue;
            // How far outer's side lies beyond inner's, away from the picture.
            const cv::Point2d n(-e.y, e.x);
            const double beyond = 0.5 * ((p - a).dot(n) + (p - b).dot(n)) * (n.dot(outward) < 0 ? -1 : 1);
            if (beyond <= -least || std::abs(beyond) >= std::abs(nearest)) continue;
            nearest = beyond, match = k;
        }
        if (match < 0 || nearest > kWidest * size) return false;
        taken[std::size_t(match)] = true;
        shared[std::size_t(i)] = nearest < least;
        margin[std::size_t(i)] = nearest;
    }
    double widest = 0, narrowest = 1e18, mean = 0;
    int margins = 0;
    for (int i = 0; i < 4; ++i)
        if (!shared[std::size_t(i)])
            widest = std::max(widest, margin[std::size_t(i)]), narrowest = std::min(narrowest, margin[std::size_t(i)]),
            mean += margin[std::size_t(i)], ++margins;
    if (margins == 0 || widest > kEven * narrowest) return false;
    mean /= margins;
    // The border's colour halfway across it and the picture's just within
    // it, beyond inner's side or within it, and again a mean margin further
    // in: a picture is darker than its border across it, where a page's
    // own paper shows again past a shadow or a rule along its edge.
    std::array<cv::Vec3d, 4> border, picture, deeper;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        const cv::Point2d inward = inwardNormal(a, b, centre);
        const bool within = shared[std::size_t(i)];
        const double across = within ? 0.5 * mean : -0.5 * margin[std::size_t(i)];
        const double inside = within ? kEven * mean + kBand : kBand;
        if (!medianColour(w, a, b, inward, across, border[std::size_t(i)]) ||
            !medianColour(w, a, b, inward, inside, picture[std::size_t(i)]) ||
            !medianColour(w, a, b, inward, inside + mean, deeper[std::size_t(i)]))
            return false;
    }
    int darker = 0, darkest = -1;
    bool oneColour = true;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) oneColour = oneColour && cv::norm(border[std::size_t(i)] - border[std::size_t(j)]) <= kSame;
    if (!oneColour && !alikeAtCorners(w, inner, shared, margin, mean, kSame)) return false;
    for (int i = 0; i < 4; ++i) {
        const double step = greyOf(border[std::size_t(i)]) - std::max(greyOf(picture[std::size_t(i)]), greyOf(deeper[std::size_t(i)]));
        if (step >= kSetOff) {
            ++darker;
            if (darkest < 0 || step > greyOf(border[std::size_t(darkest)]) - greyOf(picture[std::size_t(darkest)])) darkest = i;
        }
    }
    if (darker < 3) return false;
    // A sheet lying on paper has none of that paper within its own sides:
    // where the border lies within inner along a side, inner is no sheet on
    // it but the print's outline taken partly along the picture's edge.
    if (margins < 4) return true;
    // A sheet is one stock all round: just within its sides its paper
    // shows, of one tint, a light's fall dimming every channel alike, save
    // along a side a band or a picture is printed to (one side, or two
    // meeting at a corner). A picture's colours change from side to side (a
    // sky above, water below) by more than any light's tint does, so that
    // no three of its sides share a tint.
    double tints = 0;
    // offTint[k]: whether two of the three sides other than side k differ in tint.
    std::array<bool, 4> offTint{};
    bool threeAlike = false;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const double step = tintStep(picture[std::size_t(i)], picture[std::size_t(j)]);
            tints = std::max(tints, step);
            if (step >= kOtherTint)
                for (int skip = 0; skip < 4; ++skip) offTint[std::size_t(skip)] = offTint[std::size_t(skip)] || (skip != i && skip != j);
        }
    for (int skip = 0; skip < 4; ++skip) threeAlike = threeAlike || !offTint[std::size_t(skip)];
    if (tints >= kPictureTints && !threeAlike) return true;
    return !sheetOfItsOwn(w, inner, darkest, picture[std::size_t(darkest)], border[std::size_t(darkest)]);
}

// Whether the card's corner q[k] is cut round (1), square (0) or unseen
// (-1: out of view, or the card not set off from the ground beside it).
// kAlong radii along each side from the corner, the card's stock shows just
// within the side and the ground just beyond it; where the two sides' lines
// meet, just within both (kIn of the radius), a card cut round shows the
// ground, nearer in colour to the ground beside either side than to the
// card, where a square corner shows the card.
int roundedCorner(const Work& w, const Quad& q, int k, double radius) {
    constexpr double kSetOff = 30, kAlong = 2, kIn = 0.12, kAcross = 0.25;
    const cv::Point2d c = q[k];
    const cv::Point2d toNext = q[(k + 1) % 4] - c, toLast = q[(k + 3) % 4] - c;
    const cv::Point2d d1 = toNext * (1 / std::max(1e-9, cv::norm(toNext))), d2 = toLast * (1 / std::max(1e-9, cv::norm(toLast)));
    const double in = std::max(1.5, kIn * radius), across = std::max(2.5, kAcross * radius), along = kAlong * radius;
    cv::Vec3d corner, card1, card2, ground1, ground2;
    if (!bilinearAt(w.bgr, c + (d1 + d2) * in, corner) || !bilinearAt(w.bgr, c + d1 * along + d2 * across, card1) ||
        !bilinearAt(w.bgr, c + d2 * along + d1 * across, card2) || !bilinearAt(w.bgr, c + d1 * along - d2 * across, ground1) ||
        !bilinearAt(w.bgr, c + d2 * along - d1 * across, ground2))
        return -1;
    if (cv::norm(card1 - ground1) < kSetOff || cv::norm(card2 - ground2) < kSetOff) return -1;
    return std::min(cv::norm(corner - ground1), cv::norm(corner - ground2)) < std::min(cv::norm(corner - card1), cv::norm(corner - card2))
               ? 1
               : 0;
}

// An identity card's portrait, or any picture printed on a card well within
// its ends, is set off sharply from the card's stock on every side, and its
// outline scores above the card's: the card's corners are cut round, so each
// of its sides has no edge along its line near either end, on a pale desk
// the card parts from the desk only faintly, and a thumb over a side takes
// more of it. Among the first kLooked outlines, those in view of the frame
// holding the best one (in view too) kMargin pixels within their sides at
// the least, with more than 1 / kLargest times its area (a portrait shares
// the card with the print beside it and holds about a sixth of it, where a
// page lying on an open book or a folder holds half of it or near) and
// scoring from kCopy of it, the first whose corners show decides (see
// roundedCorner): with a square one it is a sheet the picture lies on, or a
// near copy of the card closed along another line, and the picture stays.
// One with two corners or more cut round and none square takes the
// picture's place when every side, between the arcs (kRadius of the card's
// size from each corner), is backed along kWeakest of its length and the
// sides along kBacked on average: the card's sides are straight between its
// corners, while a thumb may cover a third of one.
std::size_t cardRoundPicture(const Work& w, const std::vector<Scored>& found) {
    constexpr std::size_t kLooked = 40;
    constexpr double kCopy = 0.8, kHeld = 0.97, kLargest = 0.3, kMargin = 3, kRadius = 0.045, kWeakest = 0.6, kBacked = 0.8;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& picture = found.front().quad;
    if (endsAtBorder(w, picture)) return 0;
    for (std::size_t i = 1; i < std::min(found.size(), kLooked); ++i) {
        const Quad& card = found[i].quad;
        if (found[i].score < kCopy * found.front().score || area(picture) > kLargest * area(card) ||
            sharedArea(card, picture) < kHeld * area(picture) || depthInside(card, picture) < kMargin || endsAtBorder(w, card))
            continue;
        const double radius = kRadius * std::sqrt(area(card));
        int rounded = 0;
        for (int k = 0; k < 4; ++k) {
            const int cut = roundedCorner(w, card, k, radius);
            if (cut == 0) return 0;
            rounded += cut == 1;
        }
        if (rounded < 2) continue;
        const cv::Point2d centre = centreOf(card);
        double weakest = 1, sum = 0;
        int shown = 0;
        for (int k = 0; k < 4; ++k) {
            const cv::Point2d a = card[k], b = card[(k + 1) % 4];
            const cv::Point2d d = (b - a) * (1 / std::max(1e-9, cv::norm(b - a)));
            const SideEvidence e = sideEvidence(w, a + d * radius, b - d * radius, inwardNormal(a, b, centre), false, true);
            if (e.visible <= 0) continue;
            weakest = std::min(weakest, e.support), sum += e.support, ++shown;
        }
        if (shown >= 3 && weakest >= kWeakest && sum >= kBacked * shown) return i;
    }
    return 0;
}

// On stills the nested-outline rules take the largest outline round the
// first that passes them, and may so pass over a page lying between the two:
// from a picture printed on the page they go on to an outline that runs the
// page on over one side (see sideRunOver) into bare desk beyond it (see
// deskBeyondOpenSide; the page's sides joined to a cutting mat's grid, to a
// line of the desk beyond), which the rules, measuring it against the
// picture, never set against the page. Past a line across a page (a fold, a
// rule, print to its end) the page runs on with its paper or its edge: past
// that side's corners the strip within its sides is still its paper (see
// paperRunsOnPast) or its edge runs on against the desk (see
// runsOnPastPrint). Where neither shows and the desk lies beyond that side,
// the page ends there: the first such page in the list within the first
// kPageEndLooked, a corner of that side in view, scoring at least as well as
// the outline run past it with every side well backed, takes its place.
std::size_t pageEndInView(const Work& w, const std::vector<Scored>& found, double weakestSide) {
    constexpr std::size_t kPageEndLooked = 40;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& outer = found.front().quad;
    for (std::size_t i = 1; i < std::min(found.size(), kPageEndLooked); ++i) {
        if (found[i].score < found.front().score) continue;
        const Quad& page = found[i].quad;
        const int over = sideRunOver(w, outer, page);
        if (over < 0 || (!w.inside(page[over], 2) && !w.inside(page[(over + 1) % 4], 2))) continue;
        if (paperRunsOnPast(w, outer, page, over) || runsOnPastPrint(w, outer, page) || !deskBeyondOpenSide(w, outer, page))
            continue;
        double parts[6];
        scoreQuad(w, page, parts);
        if (parts[1] < weakestSide) continue;
        return i;
    }
    return 0;
}

// The best outline may be closed by the frame's border round a page lying
// on a sheet or a document that runs out of view beyond one of the page's
// sides: the page's other three sides run on to the border over that paper.
// The page in view, sharing those three sides with it and scoring from
// kNearly of it, takes its place when the outline runs it on past that side
// onto another paper (see endsOnOtherPaper) but for the edge along it, which
// is not asked for: the print of a document below runs up to the page's side
// and across it, so the side shows against the paper and the ink by turns,
// and its edge is backed in stretches only. The first such page within the
// first kLooked is taken.
std::size_t pageInViewOnOtherPaper(const Work& w, const std::vector<Scored>& found) {
    constexpr std::size_t kLooked = 40;
    constexpr double kNearly = 0.9, kHeld = 0.95;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& outer = found.front().quad;
    if (!endsAtBorder(w, outer)) return 0;
    for (std::size_t i = 1; i < std::min(found.size(), kLooked); ++i) {
        if (found[i].score < kNearly * found.front().score) continue;
        const Quad& page = found[i].quad;
        if (runsOutOfView(w, page) || sidesShared(w, outer, page) != 3 || sharedArea(outer, page) < kHeld * area(page)) continue;
        if (endsOnOtherPaper(w, outer, page, false)) return i;
    }
    return 0;
}

// The share of grey samples in the strip from kMarginFrom to `depth` working
// pixels off the side a→b towards `normal` (the middle four fifths of the
// side, in view) that are marks: darker than the strip's median (set in
// `median`) by kMark or more. -1 when too little of the strip is in view.
double marksBeside(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d normal, double depth, double& median) {
    constexpr double kMarginFrom = 4, kMark = 40, kStep = 2;
    constexpr int kLeastSeen = 40;
    std::vector<uchar> g;
    const int n = std::max(12, int(cv::norm(b - a) / kStep));
    for (int i = 0; i < n; ++i)
        for (double t = kMarginFrom; t <= depth; t += kStep) {
            const cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (i + 0.5) / n) + normal * t;
            if (w.inside(p, 1)) g.push_back(w.grey.at<uchar>(int(p.y), int(p.x)));
        }
    if (int(g.size()) < kLeastSeen) return -1;
    std::vector<uchar> sorted = g;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    median = sorted[sorted.size() / 2];
    return double(std::count_if(g.begin(), g.end(), [&](uchar v) { return v <= median - kMark; })) / double(g.size());
}

// On stills a page lying nearly wholly in view on another sheet, an envelope
// or a book running out of the frame is on top of it, and the outline round
// both, closed out of view, can be taken over it. A page's end has its blank
// margin within it, the other sheet's print beyond: where the side of
// `page` lying deepest within `outer` (outer running out of the frame
// further than page does, holding it) has a blank strip within it (marks
// along less than kBlank of it) and beyond it a marked one (kMarked or
// more) of paper nearly as bright (kSheetPaper: not a cloth's weave or a
// dark thing lying on the desk), it is the page's end. A fold, a crease or a rule across a page has its print running on
// either side of it, or blank paper on both hands; a picture or a table
// printed up to a line is print within it, and a band printed to the
// page's end is even.
bool endsAtOwnMargin(const Work& w, const Quad& outer, const Quad& page) {
    constexpr double kHeld = 0.95, kDeepest = 6, kMarginShare = 0.05, kLeastMargin = 8, kBlank = 0.02, kMarked = 0.08,
                     kOwnPaper = 0.85, kInView = 0.99, kSheetPaper = 0.85;
    if (endsAtBorder(w, page) || !cornerBeyondFrame(w, outer) || shareInFrame(w, page) < kInView ||
        shareInFrame(w, outer) >= shareInFrame(w, page) ||
        sharedArea(outer, page) < kHeld * area(page))
        return false;
    const std::vector<cv::Point2f> poly = polygonOf(outer);
    int open = -1;
    double deepest = kDeepest;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d mid = (page[i] + page[(i + 1) % 4]) * 0.5;
        const double depth = cv::pointPolygonTest(poly, cv::Point2f(float(mid.x), float(mid.y)), true);
        if (depth > deepest) deepest = depth, open = i;
    }
    if (open < 0) return false;
    const cv::Point2d a = page[open], b = page[(open + 1) % 4], inward = inwardNormal(a, b, centreOf(page));
    const double across = std::abs((page[(open + 2) % 4] - a).cross(b - a)) / std::max(1e-9, cv::norm(b - a));
    const double margin = std::max(kLeastMargin, kMarginShare * across);
    double paper = 0, ground = 0;
    const double within = marksBeside(w, a, b, inward, margin, paper);
    const double beyond = marksBeside(w, a, b, -inward, std::min(margin, deepest), ground);
    return within >= 0 && beyond >= 0 && within < kBlank && beyond >= kMarked && paper >= kOwnPaper * brightestTenth(w, page) &&
           ground >= kSheetPaper * paper;
}

// A hand holding a page up, or fingers lying over one of its sides, breaks
// that side's edge, and the hand or the arm reaching in from beyond the
// frame gives lines that close the page together with the strip of hand and
// desk beside it, out to the frame's border: that outline outscores the
// page's own, whose side shows only between the fingers. The first outline
// after the best one that the best one runs on over one side (see
// sideRunOver, a strip of kHandStrip of its area at least), scoring from
// kHandCopy of it with every side backed along kHandBacked at least, where
// the best one's side across that strip reaches the frame's border or
// beyond, things lie across the inner one's side there (see heldAcross) and
// the inner one's paper does not run on past that side's corners (see
// paperRunsOnPast), takes its place. The page may run out of the frame
// itself (held up close, a far corner cut off): the strip the best one takes
// in is still hand and desk, and the hand still lies across the page's side.
std::size_t pageShortOfHand(const Work& w, const std::vector<Scored>& found) {
    constexpr double kHandCopy = 0.8, kHandStrip = 1.03, kHandBacked = 0.5, kAtBorder = 2;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& outer = found.front().quad;
    auto atBorder = [&](cv::Point2d p) {
        return p.x <= kAtBorder || p.y <= kAtBorder || p.x >= w.size.width - kAtBorder || p.y >= w.size.height - kAtBorder;
    };
    for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
        if (found[i].score < kHandCopy * found.front().score) continue;
        const Quad& inner = found[i].quad;
        const int over = sideRunOver(w, outer, inner, kHandStrip);
        if (over < 0) continue;
        // Outer's side across the strip is the one none of inner's other
        // sides lies along.
        const int open = loneSide(w, outer, inner);
        if (open < 0 || !(atBorder(outer[open]) || atBorder(outer[(open + 1) % 4]))) continue;
        if (!heldAcross(w, inner, over) || paperRunsOnPast(w, outer, inner, over)) continue;
        double parts[6];
        scoreQuad(w, inner, parts);
        if (parts[1] < kHandBacked) continue;
        return i;
    }
    return 0;
}

// Whether outer runs inner on past a printed edge to the page's own end,
// things lying across its sides there: a magazine page held by fingers over
// its top above a picture printed to its end, the column of paper beside
// the picture closed at the picture's edge. The fingers break the page's
// side beyond the column's corner, so the column, every side clear,
// outscores the page. inner's side `over` is the one outer runs on over,
// outer's side `open` the one across the strip beyond it. Then
//  - outer holds kPastPrintGrown times inner's area: a picture or a column,
//    not a sliver (the band of a sheet or a book's leaves beside a page);
//  - both of outer's sides along the strip are one line with inner's sides
//    (inner's corners within kOneLine of them): a page's side is straight
//    along its whole length, while the edge of other paper or of a thing
//    beside a page lines up with its side only roughly;
//  - outer's side across the strip, both its corners kInView within the
//    frame, parts the strip clearly from what lies beyond it (the medians of
//    the strips kStrip to either hand, kStripApart apart), and that colour
//    shows within the strip (a grid of 7 by 7 points) at kGroundInStrip of
//    it at most, nor does any colour of what lies round inner beyond its
//    other three sides (kRoundSamples along each, at two distances out):
//    the strip is print, not desk, and not a cloth whose pattern repeats all
//    round the page;
//  - along one of outer's sides from inner's corner to outer's corner on
//    the open side, sampled every 3 pixels (kLeastShown in view at least),
//    things lie across the line over kAcrossShare of it at least (within
//    and beyond alike, within kAlike, both set off by kSetOff from what lies
//    within and beyond that line along inner's own stretch of it, and
//    warmer than that paper by kSkinWarmer: skin), the
//    strip's edge shows against what lies beyond over kAcrossShare as well
//    (the two hands set off by kSetOff), and the two together make up
//    kAccounted of it: fingers over the page's side, its edge between and
//    past them, where a side run on over the desk has the desk on both
//    hands and no edge.
bool heldPastPrintsEdge(const Work& w, const Quad& outer, const Quad& inner, int over, int open) {
    constexpr double kPastPrintGrown = 1.15, kOneLine = 2.5, kInView = 8, kStrip = 6, kStripApart = 60, kGroundInStrip = 0.2,
                     kSetOff = 40, kAlike = 40, kAcrossShare = 0.15, kAccounted = 0.8, kSkinWarmer = 0.06;
    constexpr int kLeastShown = 12, kGrid = 8, kRoundSamples = 16;
    // Red's share over blue's: skin sends back more red than blue, far more
    // than paper does under the same light.
    const auto warmth = [](const cv::Vec3d& c) { return (c[2] - c[0]) / std::max(1.0, c[0] + c[1] + c[2]); };
    if (area(outer) < kPastPrintGrown * area(inner) || !w.inside(outer[open], kInView) || !w.inside(outer[(open + 1) % 4], kInView))
        return false;
    const cv::Point2d i0 = inner[over], i1 = inner[(over + 1) % 4];
    const std::array<int, 2> along{(open + 1) % 4, (open + 3) % 4};
    for (const int k : along) {
        const Line l = Line::through(outer[k], outer[(k + 1) % 4]);
        if (std::min(l.distance(i0), l.distance(i1)) > kOneLine) return false;
    }
    const cv::Point2d o0 = outer[open], o1 = outer[(open + 1) % 4], openInward = inwardNormal(o0, o1, centreOf(outer));
    cv::Vec3d stripIn, beyond;
    if (!medianColour(w, o0, o1, openInward, kStrip, stripIn) || !medianColour(w, o0, o1, -openInward, kStrip, beyond) ||
        cv::norm(stripIn - beyond) < kStripApart)
        return false;
    // The strip's far ends, matched to inner's corners i0 and i1.
    const bool crossed = cv::norm(i0 - o1) + cv::norm(i1 - o0) < cv::norm(i0 - o0) + cv::norm(i1 - o1);
    const cv::Point2d e0 = crossed ? o1 : o0, e1 = crossed ? o0 : o1;
    // What lies round inner beyond its other three sides: the desk, or the
    // cloth with every colour of its pattern.
    std::vector<cv::Vec3d> round;
    for (int k = 1; k < 4; ++k) {
        const cv::Point2d a = inner[(over + k) % 4], b = inner[(over + k + 1) % 4], outward = -inwardNormal(a, b, centreOf(inner));
        for (int j = 0; j < kRoundSamples; ++j)
            for (const double off : {kStrip + 2, 2 * kStrip + 4}) {
                const cv::Point2d p = a + (b - a) * ((j + 0.5) / kRoundSamples) + outward * off;
                if (w.inside(p, 1)) round.emplace_back(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x)));
            }
    }
    if (int(round.size()) < kLeastShown) return false;
    int inStrip = 0, ground = 0, likeRound = 0;
    for (int a = 1; a < kGrid; ++a)
        for (int b = 1; b < kGrid; ++b) {
            const double s = double(a) / kGrid, t = double(b) / kGrid;
            const cv::Point2d near = i0 + (i1 - i0) * s, p = near + (e0 + (e1 - e0) * s - near) * t;
            if (!w.inside(p, 1)) continue;
            ++inStrip;
            const cv::Vec3d c(w.bgr.at<cv::Vec3b>(int(p.y), int(p.x)));
            ground += cv::norm(c - beyond) < kSetOff;
            likeRound += std::any_of(round.begin(), round.end(), [&](const cv::Vec3d& r) { return cv::norm(c - r) < kSetOff; });
        }
    if (inStrip == 0 || std::max(ground, likeRound) > kGroundInStrip * inStrip) return false;
    for (const int k : along) {
        // From outer's corner on the open side (`to`) back along the side.
        const cv::Point2d to = k == along[0] ? outer[k] : outer[(k + 1) % 4], far = k == along[0] ? outer[(k + 1) % 4] : outer[k];
        const cv::Point2d inward = inwardNormal(to, far, centreOf(outer));
        const Line side = Line::through(to, far);
        const cv::Point2d from = side.distance(i0) < side.distance(i1) ? i0 : i1;
        cv::Vec3d paper, ground;
        if (!medianColour(w, far, from, inward, kStrip, paper) || !medianColour(w, far, from, -inward, kStrip, ground)) continue;
        const double len = cv::norm(to - from);
        int shown = 0, across = 0, edge = 0;
        for (double t = 1.5; t < len; t += 3) {
            const cv::Point2d p = from + (to - from) * (t / len), q = p + inward * kStrip, r = p - inward * kStrip;
            if (!w.inside(q, 1) || !w.inside(r, 1)) continue;
            const cv::Vec3d within(w.bgr.at<cv::Vec3b>(int(q.y), int(q.x))), past(w.bgr.at<cv::Vec3b>(int(r.y), int(r.x)));
            ++shown;
            across += cv::norm(within - past) < kAlike && cv::norm(within - paper) >= kSetOff && cv::norm(past - ground) >= kSetOff &&
                      warmth(within) - warmth(paper) >= kSkinWarmer;
            edge += cv::norm(within - past) >= kSetOff;
        }
        if (shown >= kLeastShown && across >= kAcrossShare * shown && edge >= kAcrossShare * shown && across + edge >= kAccounted * shown)
            return true;
    }
    return false;
}

// A page held by one end, the fingers lying over that end, has its outline
// closed short of the hand along a rule printed near that end (a table's
// rule, a form's box): the fingers break the page's own end, so the outline
// round the whole page scores below the rule's and its many near copies,
// far down the list. The page's sides run on past the rule into the hand,
// and its end lies under or beyond the fingers. The first outline in the
// list that runs the best one on over one side (see sideRunOver, kHeldGrown
// times its area at least), scoring from kHeldCopy of it with every side
// backed along kHeldBacked, takes its place when
//  - the best one's side there is a rule printed on the page (see
//    ruleOnPaper: the same paper on both hands, ink between), where the end
//    of a page lying on a sheet or on the desk has other paper or the desk
//    beyond, or no ink along it;
//  - the best one's paper runs on past that side's corners (see
//    paperRunsOnPast), where a strip of hand and desk would not;
//  - and things lie across the outer one's side there (see heldAcross): the
//    fingers over the page's end.
std::size_t pageOnToHand(const Work& w, const std::vector<Scored>& found) {
    constexpr double kHeldCopy = 0.5, kHeldGrown = 1.03, kHeldBacked = 0.5, kPastPrintCopy = 0.8;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& inner = found.front().quad;
    for (std::size_t i = 1; i < found.size(); ++i) {
        if (found[i].score < kHeldCopy * found.front().score) continue;
        const Quad& outer = found[i].quad;
        const int over = sideRunOver(w, outer, inner, kHeldGrown), open = loneSide(w, outer, inner);
        if (over < 0 || open < 0) continue;
        const cv::Point2d u = inner[over], v = inner[(over + 1) % 4];
        const bool overRule = ruleOnPaper(w, u, v, inwardNormal(u, v, centreOf(inner))) &&
                              paperRunsOnPast(w, outer, inner, over) && heldAcross(w, outer, open);
        if (!overRule && (found[i].score < kPastPrintCopy * found.front().score || !heldPastPrintsEdge(w, outer, inner, over, open)))
            continue;
        double parts[6];
        scoreQuad(w, outer, parts);
        if (parts[1] < kHeldBacked) continue;
        return i;
    }
    return 0;
}

// Whether the desk shows within `outer` at one of its corners in view, as it
// does where the outline joins the edges of sheets lying apart: at that
// corner one side runs along a sheet's edge (a clear change of colour
// across its stretch next to the corner) while the other runs on over bare
// desk (the same dark ground on both hands of that stretch, of the colour
// beyond that side elsewhere and far darker than `paper`, the grey of the
// page within). A page's corner is paper against what lies round it; a hand
// or a dog-ear over a corner hides both sides next to it alike. The
// stretches run from 3 % to 18 % of each side from the corner.
bool groundWithinCorner(const Work& w, const Quad& outer, double paper) {
    constexpr double kFrom = 0.03, kTo = 0.18, kStrip = 4, kSameGround = 15, kDeskLike = 20, kDark = 0.6, kClear = 4,
                     kSheetsEdge = 40;
    const cv::Point2d centre = centreOf(outer);
    auto inView = [&](cv::Point2d p) {
        return p.x >= kClear && p.y >= kClear && p.x <= w.size.width - 1 - kClear && p.y <= w.size.height - 1 - kClear;
    };
    for (int k = 0; k < 4; ++k) {
        if (!inView(outer[k])) continue;
        // Each side's stretch by the corner: 1 an edge, 0 bare desk on both
        // hands, -1 neither or out of view.
        std::array<int, 2> stretch{-1, -1};
        for (int s = 0; s < 2; ++s) {
            const cv::Point2d c = outer[k], far = outer[s == 0 ? (k + 1) % 4 : (k + 3) % 4];
            const cv::Point2d a = c + (far - c) * kFrom, b = c + (far - c) * kTo, normal = inwardNormal(c, far, centre);
            cv::Vec3d within, beyond, ground;
            if (!medianColour(w, a, b, normal, kStrip, within) || !medianColour(w, a, b, -normal, kStrip, beyond) ||
                !medianColour(w, c, far, -normal, kStrip, ground))
                continue;
            const double across = cv::norm(within - beyond);
            if (across >= kSheetsEdge)
                stretch[std::size_t(s)] = 1;
            else if (across < kSameGround && cv::norm(within - ground) < kDeskLike && greyOf(within) < kDark * paper)
                stretch[std::size_t(s)] = 0;
        }
        if (stretch[0] + stretch[1] == 1 && stretch[0] >= 0 && stretch[1] >= 0) return true;
    }
    return false;
}

// How widening `page` to `wider` (see widenToPaper) moved page's side i:
// not out by more than kMoved, out to the frame's border (kOnBorder), out
// square with where it was, or out turned from it by kTurned degrees or more.
enum class WidenedSide { Unmoved, ToBorder, Square, Turned, Degenerate };
WidenedSide widenedSide(const Work& w, const Quad& page, const Quad& wider, int i) {
    constexpr double kMoved = 1, kTurned = 2, kOnBorder = 2;
    const double leastTurn = std::sin(kTurned * kPi / 180);
    const cv::Point2d a = page[i], b = page[(i + 1) % 4], na = wider[i], nb = wider[(i + 1) % 4];
    const cv::Point2d inward = inwardNormal(a, b, centreOf(page));
    if (std::max((a - na).dot(inward), (b - nb).dot(inward)) <= kMoved) return WidenedSide::Unmoved;
    if (alongBorder(na, nb, w.size, kOnBorder)) return WidenedSide::ToBorder;
    const cv::Point2d d = b - a, nd = nb - na;
    const double lengths = cv::norm(d) * cv::norm(nd);
    if (lengths <= 0) return WidenedSide::Degenerate;
    return std::abs(d.cross(nd)) >= leastTurn * lengths ? WidenedSide::Turned : WidenedSide::Square;
}

// Whether widening `page` to `wider` (see widenToPaper) would take it out
// over a sheet it lies on: every side moved out turns from where it was by
// two degrees or more (see widenedSide), or goes out square with it onto a
// whiter sheet (see below), and the band between the two is that of a sheet
// below (see sheetBelow, a duller page's on whiter steps too). A picture or
// a band printed on a page is square with the page, so the paper's end
// beyond it runs along its edge; a sheet below lies turned a little from the
// page on it, and its edge beyond the page's side turns with it. A side
// taken out to the frame's border is the frame closing a page that runs out
// of it, at whatever slant the border crosses it: no sheet's edge, whatever
// its turn. With `squareToo` (the best outline), a side moved out square
// with where it was counts too when the page is duller than the sheet
// beyond it: the strip kBeyond pixels beyond the side is brighter by
// kWhiterSheet or more than the paper kWithin pixels within, and that paper
// is the page's own, a share kOwnPaper of its inside at the least (see
// shareOfPaper). A tinted, grey or off-white page on a whiter sheet squared
// with it holds its own paper round its print; a magazine's picture is no
// flat colour, and a form's printed box has the same paper on both hands of
// its rule.
bool widensOntoSheetBelow(const Work& w, const Quad& page, const Quad& wider, bool squareToo) {
    constexpr double kWithin = 6, kBeyond = 4, kWhiterSheet = 15, kOwnPaper = 0.3;
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        const WidenedSide side = widenedSide(w, page, wider, i);
        if (side == WidenedSide::Unmoved) continue;
        if (side == WidenedSide::Square && squareToo) {
            const cv::Point2d a = page[i], b = page[(i + 1) % 4], inward = inwardNormal(a, b, centreOf(page));
            cv::Vec3d paper, beyond;
            if (!medianColour(w, a, b, inward, kWithin, paper) || !medianColour(w, a, b, -inward, kBeyond, beyond) ||
                greyOf(beyond) - greyOf(paper) < kWhiterSheet || shareOfPaper(w, page, paper) < kOwnPaper)
                return false;
        } else if (side != WidenedSide::Turned)
            return false;
        moved = true;
    }
    return moved && sheetBelow(w, wider, page, true, true);
}

// The outline along `page`'s sides where `back` is set and `wider`'s
// elsewhere (see closedBy): a widened outline with some of its moved sides
// put back where they were found.
std::optional<Quad> sidesPutBack(const Quad& page, const Quad& wider, const std::array<bool, 4>& back) {
    std::array<Line, 4> sides;
    for (int i = 0; i < 4; ++i) {
        const Quad& from = back[std::size_t(i)] ? page : wider;
        sides[std::size_t(i)] = Line::through(from[i], from[(i + 1) % 4]);
    }
    return closedBy(sides);
}

// The outline `wider` (see widenToPaper) with each side that widening took
// out onto a sheet lying turned below the page put back where it was, when
// its other moved sides went out square with the page (see widenedSide; a
// side out to the frame's border counts as neither): widening moves each
// side on its own, so one outline may take a side out over a picture's
// margin or a band, square with the page, and another out over the strip of
// a sheet below, turned with that sheet (see widensOntoSheetBelow); the
// first is the page's end, the second is not. The sides put back must be
// those of a sheet below: the band between the outline they close and
// `wider` is a sheet's (see sheetBelow). `wider` itself when no such side
// is put back.
Quad offSheetBelow(const Work& w, const Quad& page, const Quad& wider) {
    std::array<bool, 4> back{};
    bool square = false, turned = false;
    for (int i = 0; i < 4; ++i) {
        const WidenedSide side = widenedSide(w, page, wider, i);
        if (side == WidenedSide::Degenerate) return wider;
        back[std::size_t(i)] = side == WidenedSide::Turned;
        square = square || side == WidenedSide::Square;
        turned = turned || back[std::size_t(i)];
    }
    if (!square || !turned) return wider;
    const auto kept = sidesPutBack(page, wider, back);
    if (!kept || !sheetBelow(w, wider, *kept, true, true)) return wider;
    return *kept;
}

// The outline `wider` (see widenToPaper) with each side that widening took
// out past the page's end put back where it was. Past a picture's edge or a
// band printed on the page, the page's sides run on beside the strip
// widening takes in, an edge between the paper and what lies round it, as
// they run beside the print; past the page's own end they run on over the
// desk, the cloth or a sheet below, with the same ground on both hands. So
// a moved side goes back when one of the wider outline's sides next to it,
// well backed (kBackedAlong) along a stretch just within the side as found,
// is backed by less than kBareRun over the stretch beyond it, out to the
// moved side (in view, and kShortestRun of the frame long at least: the bend
// of a curled or torn end spans a few pixels), and both hands of that
// stretch hold the colour beyond the side within (kSameGround): a patch of
// dark desk widened over a receipt's bright paper is taken out over no
// ground of its own, and keeps that paper. A side next to it that a moved
// side took out too (the page widened out over a sheet turned below it)
// runs along that sheet's edge; once a moved side goes back the outline is
// measured again, to the sheet's edge no longer. `wider` itself when no side
// goes back or the sides no longer close a convex outline.
Quad backWhereSidesStop(const Work& w, const Quad& page, const Quad& wider) {
    constexpr double kShortestRun = 0.02, kBareRun = 0.5, kBackedAlong = 0.8, kSeen = 0.9, kInView = 3, kStrip = 4,
                     kSameGround = 30;
    const double shortest = kShortestRun * std::max(w.size.width, w.size.height);
    const cv::Point2d centre = centreOf(page);
    std::array<bool, 4> back{};
    Quad out = wider;
    // Whether a side of `out` next to side i of `page` runs on bare past it.
    auto stopsAt = [&](int i) {
        const Line found = Line::through(page[i], page[(i + 1) % 4]);
        // The side before side i ends at out[i]; the one after, at out[i + 1].
        for (auto [from, corner] : {std::pair{out[(i + 3) % 4], out[i]}, {out[(i + 2) % 4], out[(i + 1) % 4]}}) {
            const auto cross = intersect(Line::through(from, corner), found);
            if (!cross || (corner - *cross).dot(corner - from) <= 0) continue;
            // Within the frame only: a run out of it is measured up to the
            // frame's border.
            cv::Point2d end = corner;
            for (int k = 0; k < 16 && !w.inside(end, kInView); ++k) end = *cross + (end - *cross) * 0.9;
            const double run = cv::norm(end - *cross), len = cv::norm(*cross - from);
            if (!w.inside(*cross, kInView) || !w.inside(end, kInView) || run < shortest || len <= run) continue;
            const cv::Point2d last = *cross - (*cross - from) * (run / len);
            const cv::Point2d normal = inwardNormal(from, corner, centre);
            const SideEvidence eRun = sideEvidence(w, *cross, end, normal, false), eAlong = sideEvidence(w, last, *cross, normal, false);
            if (eAlong.support < kBackedAlong || eRun.visible < kSeen || eRun.support >= kBareRun) continue;
            cv::Vec3d beyond, runIn, runOut;
            if (!medianColour(w, last, *cross, -normal, kStrip, beyond) || !medianColour(w, *cross, end, normal, kStrip, runIn) ||
                !medianColour(w, *cross, end, -normal, kStrip, runOut))
                continue;
            if (cv::norm(runIn - beyond) < kSameGround && cv::norm(runOut - beyond) < kSameGround) return true;
        }
        return false;
    };
    for (int round = 0; round < 4; ++round) {
        bool more = false;
        for (int i = 0; i < 4; ++i) {
            if (back[std::size_t(i)]) continue;
            const WidenedSide side = widenedSide(w, page, out, i);
            if (side == WidenedSide::Unmoved || side == WidenedSide::Degenerate) continue;
            if (stopsAt(i)) back[std::size_t(i)] = more = true;
        }
        if (!more) break;
        const auto kept = sidesPutBack(page, wider, back);
        if (!kept) return wider;
        out = *kept;
    }
    return out;
}

// Whether inner is one part of a sheet that outer closes whole, split by a
// line across it with one paper on either hand: one page of an open book,
// the other beyond the gutter, or the lit part of a page beyond a shadow's
// edge. Outer runs inner on over that one side (see sideRunOver), holding
// from 1/kMostPart to 1/kLeastPart times its area, and along outer's sides
// past inner's corners the sheet's edge runs on against the desk (see
// runsOnPastPrint);
// across the line the paper (the brightest of each strip) is a shade
// lighter or darker, as the two pages tilt to the light differently or the
// shade falls on one part, but of one tint. Such a sheet's sides are backed
// less well than a flat, evenly lit one's: a book's pages rise from the
// gutter and bow as they fall open, so the spread's ends bend where the
// pages meet and a straight line between its corners strays from them
// there, and in the shade a page's sides part less from the desk.
bool partSplitAcross(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kLeastPart = 0.35, kMostPart = 0.65, kShade = 40, kPaperStrip = 6, kPaperRank = 0.9;
    if (area(inner) < kLeastPart * area(outer)) return false;
    const int gutter = sideRunOver(w, outer, inner, 1 / kMostPart);
    if (gutter < 0 || !runsOnPastPrint(w, outer, inner)) return false;
    const cv::Point2d a = inner[gutter], b = inner[(gutter + 1) % 4], inward = inwardNormal(a, b, centreOf(inner));
    cv::Vec3d within, beyond;
    return medianColour(w, a, b, inward, kPaperStrip, within, kPaperRank) &&
           medianColour(w, a, b, -inward, kPaperStrip, beyond, kPaperRank) &&
           std::abs(greyOf(within) - greyOf(beyond)) < kShade && tintStep(within, beyond) < kOtherTint;
}

// Whether inner is a dark band printed across the end of the page outer
// closes (a letterhead's or a form's title bar): outer runs inner on over one
// side, holding kLargest times its area at the least (see sideRunOver), the
// page's edge runs on past inner's corners against the desk (see
// runsOnPastPrint), and across that side the strip just within inner is
// darker by kInk or more than the paper just beyond it, which is the page's
// paper (as bright as the brightest tenth within outer, within kPaper). The
// band's dark ink against the paper backs its inner side better than
// anything on the page, while the page's own end there, the band against the
// desk, parts from it less: the page round such a band scores below the band
// and its weakest side is less well backed than a plain sheet's.
bool darkBandAtEnd(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kLargest = 3, kInk = 60, kPaper = 30, kStrip = 6, kPaperRank = 0.9;
    const int over = sideRunOver(w, outer, inner, kLargest);
    if (over < 0 || !runsOnPastPrint(w, outer, inner)) return false;
    const cv::Point2d a = inner[over], b = inner[(over + 1) % 4], inward = inwardNormal(a, b, centreOf(inner));
    cv::Vec3d band, paper;
    if (!medianColour(w, a, b, inward, kStrip, band) || !medianColour(w, a, b, -inward, kStrip, paper, kPaperRank)) return false;
    if (greyOf(paper) - greyOf(band) < kInk) return false;
    return std::abs(greyOf(paper) - brightestTenth(w, outer)) < kPaper;
}

// The score of an outline round the best one (the flat part of a page) with
// each side that bends at one of the part's corners measured along its two
// runs: a page whose end curls up or folds back, or whose panel stands
// lifted, has its sides bent where the flat part ends, and the chord between
// the page's corners runs off the paper's edge there, backed only near its
// ends, so the outline round the whole page scores far below its flat
// part's. A side bends at a corner of the part lying within it by
// kLeastBend pixels to kMostBend of its length, and from kWithinEnds of it
// from either end, when its two runs are backed better, on average by their
// lengths, than the chord is. The outline's edge score and colour contrast
// (see scoreQuad) are taken with the bent sides' runs in place of their
// chords, its other factors as they were. 0 when no side bends, or a side
// lies along the border (a page cut by the frame shows no bend there).
double bentAtPartScore(const Work& w, const Scored& outer, const Quad& part) {
    constexpr double kLeastBend = 2, kMostBend = 0.08, kWithinEnds = 0.02;
    const cv::Point2d centre = centreOf(outer.quad);
    const double share = visibleShareNeeded(w);
    // A run's support as scoreQuad counts it, with its colours within and
    // beyond.
    struct Run {
        double support = 0;
        cv::Vec3d in, out;
        int samples = 0;
    };
    auto measure = [&](cv::Point2d a, cv::Point2d b) {
        const SideEvidence e = sideEvidence(w, a, b, inwardNormal(a, b, centre), true, true);
        return Run{e.support * std::min(1.0, e.visible / share), e.inside, e.outside, e.samples};
    };
    double sumStraight = 0, minStraight = 1, sumBent = 0, minBent = 1;
    cv::Vec3d inStraight(0, 0, 0), outStraight(0, 0, 0), inBent(0, 0, 0), outBent(0, 0, 0);
    int samplesStraight = 0, samplesBent = 0, bent = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = outer.quad[i], b = outer.quad[(i + 1) % 4];
        if (alongBorder(a, b, w.size, 0.75)) return 0;
        const double len = cv::norm(b - a);
        if (len < 1) return 0;
        const cv::Point2d d = (b - a) * (1 / len), inward = inwardNormal(a, b, centre);
        const Run straight = measure(a, b);
        Run best = straight;
        for (const cv::Point2d& m : part) {
            const double along = (m - a).dot(d), off = (m - a).dot(inward);
            if (along < kWithinEnds * len || along > (1 - kWithinEnds) * len || off < kLeastBend || off > kMostBend * len)
                continue;
            const Run first = measure(a, m), second = measure(m, b);
            const double la = cv::norm(m - a), lb = cv::norm(b - m);
            const double support = (first.support * la + second.support * lb) / (la + lb);
            if (support > best.support)
                best = Run{support, first.in + second.in, first.out + second.out, first.samples + second.samples};
        }
        bent += best.support > straight.support;
        sumStraight += straight.support, minStraight = std::min(minStraight, straight.support);
        sumBent += best.support, minBent = std::min(minBent, best.support);
        inStraight += straight.in, outStraight += straight.out, samplesStraight += straight.samples;
        inBent += best.in, outBent += best.out, samplesBent += best.samples;
    }
    const double straightEdge = edgeScoreOf(sumStraight / 4, minStraight);
    if (!bent || straightEdge <= 0 || samplesStraight == 0 || samplesBent == 0) return 0;
    return outer.score * edgeScoreOf(sumBent / 4, minBent) / straightEdge *
           contrastFactorOf(cv::norm(inBent - outBent) / samplesBent) / contrastFactorOf(cv::norm(inStraight - outStraight) / samplesStraight);
}

// The best scoring outline round the best one whose bent sides (see
// bentAtPartScore) score it above it: the page whose end curls or folds, the
// best one its flat part. It holds kHolds of the best one's area, is from
// kLeastGrowth to 1 / kPartShare times as large (the flat part is most of a
// page; an outline far larger bent at a band's or a picture's corners is no
// page round its flat part) and has every corner in the frame. Its index,
// or 0.
std::size_t bentRoundPart(const Work& w, const std::vector<Scored>& found) {
    constexpr double kHolds = 0.95, kLeastGrowth = 1.01, kPartShare = 0.5;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& part = found.front();
    const double partArea = area(part.quad);
    std::size_t pick = 0;
    double best = part.score;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const Scored& outer = found[i];
        if (area(outer.quad) < kLeastGrowth * partArea || area(outer.quad) * kPartShare > partArea ||
            sharedArea(outer.quad, part.quad) < kHolds * partArea)
            continue;
        if (!std::all_of(outer.quad.begin(), outer.quad.end(), [&](const cv::Point2d& p) { return w.inside(p); })) continue;
        const double score = bentAtPartScore(w, outer, part.quad);
        if (score > best) best = score, pick = i;
    }
    return pick;
}

// Whether print on the paper within the side a→b (`inward` its unit normal
// towards that paper) runs on across it: a page's side has the desk beyond
// it, which no line, letter or rule printed on the page reaches, while a
// curled end bent up off the desk, a fold or a rule printed across the page
// has the page's print running on over it. Along the middle eight tenths of
// the side, a sample is marked within where a pixel kNear to kFar working
// pixels within is kInk or more below the median of all such pixels there
// (the paper's own level on that hand, however a curl shades it), and
// beyond likewise; a run of marks is one stroke. kStrokes strokes at the
// least cross, each meeting a mark on the other hand at its own place or
// the next, and they are most of the strokes on either hand (kMostStrokes):
// a stone's veins or a tile's grout beyond a page stop at its edge, the
// paper covering them, and the print near a page's edge stops short of the
// desk.
bool printRunsAcross(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr int kNear = 2, kFar = 6, kStrokes = 4, kWidest = 8;
    constexpr double kInk = 30, kMostStrokes = 0.6, kShortest = 20;
    const double len = cv::norm(b - a);
    if (len < kShortest) return false;
    const cv::Point2d d = (b - a) * (1 / len);
    const int n = int(0.8 * len);
    // Each hand's samples, depth by depth (kNear to kFar working pixels off
    // the side); a sample out of the frame is -1.
    constexpr int kDepths = kFar - kNear + 1;
    std::vector<int> grey[2];
    for (int hand = 0; hand < 2; ++hand) grey[hand].assign(std::size_t(kDepths * n), -1);
    std::vector<uchar> levels[2];
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + d * (0.1 * len + i);
        for (int hand = 0; hand < 2; ++hand)
            for (int k = kNear; k <= kFar; ++k) {
                const cv::Point2d q = p + inward * double(hand == 0 ? k : -k);
                if (!w.inside(q, 1)) continue;
                const uchar g = w.grey.at<uchar>(int(q.y), int(q.x));
                levels[hand].push_back(g);
                grey[hand][std::size_t((k - kNear) * n + i)] = g;
            }
    }
    // A sample is marked where one of its depths is ink; a depth that is
    // ink along kAlongShare of the side or more runs along a rule printed
    // beside it (a notebook's next line, the page's own side found again a
    // little apart) and marks nothing.
    constexpr double kAlongShare = 0.3;
    std::vector<char> marked[2];
    for (int hand = 0; hand < 2; ++hand) {
        if (levels[hand].size() < std::size_t(kShortest)) return false;
        auto mid = levels[hand].begin() + long(levels[hand].size() / 2);
        std::nth_element(levels[hand].begin(), mid, levels[hand].end());
        const double paper = *mid;
        auto ink = [&](int k, int i) {
            const int g = grey[hand][std::size_t(k * n + i)];
            return g >= 0 && paper - g >= kInk;
        };
        marked[hand].assign(std::size_t(n), 0);
        for (int k = 0; k < kDepths; ++k) {
            int dark = 0;
            for (int i = 0; i < n; ++i) dark += ink(k, i);
            if (dark >= kAlongShare * n) continue;
            for (int i = 0; i < n; ++i)
                if (ink(k, i)) marked[hand][std::size_t(i)] = 1;
        }
    }
    // A run of marks longer than kWidest is a line along the side (a rule
    // printed beside it, a shadow's edge), no stroke crossing it: it counts
    // as a stroke of its hand that crosses nothing.
    int along[2] = {0, 0};
    for (int hand = 0; hand < 2; ++hand)
        for (int i = 0; i < n;) {
            int j = i;
            while (j < n && marked[hand][std::size_t(j)]) ++j;
            if (j - i > kWidest) {
                std::fill(marked[hand].begin() + i, marked[hand].begin() + j, 0);
                ++along[hand];
            }
            i = std::max(j, i + 1);
        }
    // Strokes on each hand, and how many of them cross to the other hand's
    // marks shifted by `shift` samples along the side.
    auto count = [&](int hand, int shift, int& strokes) {
        const auto& mine = marked[hand];
        const auto& other = marked[1 - hand];
        int crossing = 0;
        strokes = along[hand];
        for (int i = 0; i < n;) {
            if (!mine[std::size_t(i)]) {
                ++i;
                continue;
            }
            bool crosses = false;
            int j = i;
            for (; j < n && mine[std::size_t(j)]; ++j)
                for (int s = std::max(0, j + shift - 1); s <= std::min(n - 1, j + shift + 1); ++s) crosses = crosses || other[std::size_t(s)];
            ++strokes, crossing += crosses;
            i = j;
        }
        return crossing;
    };
    int strokes[2];
    const int crossing[2] = {count(0, 0, strokes[0]), count(1, 0, strokes[1])};
    // Texture on both hands (a cloth's weave, a veneer's grain, the edges of
    // the sheets of a stack broken up by noise) meets the other hand's marks
    // by chance as often a few samples off as in place: the strokes within
    // that cross in place must exceed those that meet the marks beyond
    // shifted by kShifts (their mean) by kAboveChance of the strokes that
    // do not, so that a notebook's squares, crossing both ways, still count.
    constexpr int kShifts[] = {-6, -5, -4, 4, 5, 6};
    constexpr double kAboveChance = 0.5;
    double chance = 0;
    for (int shift : kShifts) {
        int ignored = 0;
        chance += count(0, shift, ignored);
    }
    chance /= std::size(kShifts);
    return crossing[0] >= kStrokes && crossing[0] >= kMostStrokes * strokes[0] && crossing[1] >= kMostStrokes * strokes[1] &&
           crossing[0] - chance >= kAboveChance * (strokes[0] - chance);
}

// Whether outer is the page inner is a part of, cut off along a line across
// the page that its print runs on over (see printRunsAcross: a curled end,
// a fold, a ruled line): outer runs inner on over that side by kPrintOver of
// its area at the least (see sideRunOver), three of inner's sides along its
// own, and the paper either side of that line is of one tint (the brighter
// quarter of each strip kPaperStrip off it, or failing that of each strip
// twice as far off, within the step that tells another tint), the page's
// own however a bend shades it: a card or a sheet of another stock beside
// whatever lies beyond is not. A coloured rule (a notebook's red margin)
// bleeds its tint into the nearer strips once blurred; the paper farther
// off on both hands is the page's again.
bool pastPrintedOver(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kPrintOver = 1.03, kPaperStrip = 4, kPaperRank = 0.75;
    const int over = sideRunOver(w, outer, inner, kPrintOver);
    if (over < 0) return false;
    const cv::Point2d a = inner[over], b = inner[(over + 1) % 4], inward = inwardNormal(a, b, centreOf(inner));
    auto oneTintAt = [&](double offset) {
        cv::Vec3d within, beyond;
        return medianColour(w, a, b, inward, offset, within, kPaperRank) &&
               medianColour(w, a, b, -inward, offset, beyond, kPaperRank) && tintStep(within, beyond) < kOtherTint;
    };
    if (!oneTintAt(kPaperStrip) && !oneTintAt(2 * kPaperStrip)) return false;
    return printRunsAcross(w, a, b, inward);
}

// Whether outer runs inner on over a side that is a rule printed on the
// page rather than its end: a pad's margin rule, a form's box, a ruled line
// across a notebook's leaf. The side is a rule on the paper (see
// ruleOnPaper: the same paper on both hands, a line of ink between) and the
// page's paper runs on past its corners along outer's sides (see
// paperRunsOnPast), outer running inner on over it by kRuleOver of its area
// at the least, three of inner's sides along its own (see sideRunOver). The
// page's own end beyond such a rule, on a pale desk, parts from the desk
// only faintly, or is broken where a pen lies across it.
bool pastRuleOnPaper(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr double kRuleOver = 1.03;
    const int over = sideRunOver(w, outer, inner, kRuleOver);
    if (over < 0) return false;
    const cv::Point2d a = inner[over], b = inner[(over + 1) % 4];
    return ruleOnPaper(w, a, b, inwardNormal(a, b, centreOf(inner))) && paperRunsOnPast(w, outer, inner, over);
}

// Whether the side of inner that outer runs it on over (see sideRunOver,
// three of inner's sides along outer's own) is no edge of a sheet but shade
// on the page's own paper: a curl lifting the page's end to the light or
// away from it, a bend, the light falling off across the page. Across a
// sheet's edge the grey steps (paper against a sheet below it, of another
// whiteness) or dips (the shadow the edge casts on what lies below), within
// a pixel or two; across shade it runs on evenly. The median grey along the
// side at each pixel from kReach within to kReach beyond it changes by
// kSmoothStep at most from one offset to the next and runs on one way
// through the side (see below), and the strip between inner's side and
// outer's, near each side and halfway (the brighter quarter of each), is of
// the page's tint (its brightest colour, see brightestColour; within
// kOtherTint): a hand or a desk beyond is not.
bool shadeAcrossSide(const Work& w, const Quad& outer, const Quad& inner) {
    constexpr int kReach = 3;
    constexpr double kSmoothStep = 6, kLeastRamp = 3, kRampKept = 1.0 / 3, kRampShare = 1.5, kRampSlack = 3, kStripRank = 0.75, kStripOff = 3;
    const int over = sideRunOver(w, outer, inner, 1.0);
    if (over < 0) return false;
    const cv::Point2d a = inner[over], b = inner[(over + 1) % 4], beyond = -inwardNormal(a, b, centreOf(inner));
    cv::Vec3d c;
    std::array<double, 2 * kReach + 1> grey{};
    for (int off = -kReach; off <= kReach; ++off) {
        if (!medianColour(w, a, b, beyond, off, c)) return false;
        grey[std::size_t(off + kReach)] = greyOf(c);
        if (off > -kReach && std::abs(grey[std::size_t(off + kReach)] - grey[std::size_t(off + kReach - 1)]) > kSmoothStep) return false;
    }
    // Shade runs on through the side: the grey changes the same way over
    // the pixels within it and those beyond, by kLeastRamp or more on one
    // hand and by kRampKept of that at the least on the other; a flat paper
    // (clipped white) does not change, a sheet's even strip past a blurred
    // step barely changes beyond it, and a blurred step changes most across
    // the side itself.
    const auto at = [&](int off) { return grey[std::size_t(off + kReach)]; };
    const double within = at(-1) - at(-kReach), past = at(kReach) - at(1);
    const double more = std::max(std::abs(within), std::abs(past)), less = std::min(std::abs(within), std::abs(past));
    if (within * past <= 0 || more < kLeastRamp || less < kRampKept * more) return false;
    if (std::abs(at(1) - at(-1)) > kRampShare * more + kRampSlack) return false;
    const double depth = (area(outer) - area(inner)) / std::max(1.0, cv::norm(b - a));
    cv::Vec3d paper;
    if (!brightestColour(w, inner, paper)) return false;
    for (const double off : {kStripOff, 0.5 * depth, depth - kStripOff})
        if (!medianColour(w, a, b, beyond, off, c, kStripRank) || tintStep(c, paper) >= kOtherTint) return false;
    return true;
}

// On stills the best outline may run a page on over one side into the bare
// desk beyond it, closed along a board's edge, a shadow's edge or a line of
// the desk a little way out (a page on a clipboard, a shadow cast beside
// it): a near copy within it, the page, holds all but that strip and scores
// a little less, its side there backed by the desk's own edge. The best
// scoring outline among the first kShortLooked that the best one so runs on
// into the desk (see deskBeyondOpenSide, judged from the outline within),
// whose edge does not run on past that side's corners against the desk as a
// page's does past a band printed to its end (see runsOnPastPrint), scoring
// from kShortLeast of it with every side well backed, takes its place. The
// index of that outline in `found`, 0 for none.
std::size_t pageShortOfDesk(const Work& w, const std::vector<Scored>& found, double weakestSide) {
    constexpr double kShortLeast = 0.9, kGrown = 1.02;
    constexpr std::size_t kShortLooked = 40;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& front = found.front();
    std::size_t pick = 0;
    for (std::size_t i = 1; i < std::min(found.size(), kShortLooked); ++i) {
        const Scored& c = found[i];
        if (c.score < kShortLeast * front.score || (pick && c.score <= found[pick].score) || area(c.quad) >= area(front.quad))
            continue;
        if (!deskBeyondOpenSide(w, front.quad, c.quad, kGrown, true) || runsOnPastPrint(w, front.quad, c.quad, kGrown)) continue;
        double parts[6];
        scoreQuad(w, c.quad, parts);
        if (parts[1] >= weakestSide) pick = i;
    }
    return pick;
}

// Whether the side a→b, with its inward unit normal, lies within a ruling
// across one paper (a pad's lines or squares), on one of its lines or
// between two. Across the side, its middle four fifths averaged, the grey
// shows on both hands a rule: a thin line (the paper back to within a fifth
// of its dip kThinRule pixels from its middle), kRuleDip or more darker than
// the paper kRuleHalfWidth beyond it, unbroken (darker than that paper by
// half the dip along kUnbroken of the side), and again at one spacing of
// kNearestRule to kFarthestRule pixels further out (half as dark at least,
// within a pixel of its place); the nearest rules on the two hands lie one
// or two spacings apart, and the paper on the two hands is of one colour
// (within kOneRuledPaper) and brightness. A page does not end within its
// own ruling: the ruling runs on past it. A sheet's edge on another has
// lines on one hand at most (stacked sheets' edges), a cloth's woven stripes
// are no thin lines, and lines of print break between words and letters.
bool withinRuling(const Work& w, cv::Point2d a, cv::Point2d b, cv::Point2d inward) {
    constexpr int kNearestRule = 5, kFarthestRule = 20, kRuleHalfWidth = 3, kThinRule = 2;
    constexpr double kRuleDip = 8, kOneRuledPaper = 20, kThinShare = 0.8, kUnbroken = 0.85, kPaperStrip = 4, kPaperRank = 0.75;
    constexpr int kReach = 2 * kFarthestRule + kRuleHalfWidth + 2;
    cv::Vec3d paperWithin, paperBeyond;
    if (!medianColour(w, a, b, inward, kPaperStrip, paperWithin, kPaperRank) ||
        !medianColour(w, a, b, -inward, kPaperStrip, paperBeyond, kPaperRank) || cv::norm(paperWithin - paperBeyond) >= kOneRuledPaper)
        return false;
    const int n = std::max(12, int(cv::norm(b - a) / 3));
    constexpr int kWidth = 2 * kReach + 1;
    // The grey at each offset across the side (columns) at each sample along
    // it (rows), -1 outside the frame.
    cv::Mat samples(n, kWidth, CV_32F, cv::Scalar(-1));
    std::vector<double> sum(kWidth, 0.0);
    std::vector<int> count(kWidth, 0);
    for (int i = 0; i < n; ++i) {
        const cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (i + 0.5) / n);
        for (int o = -kReach; o <= kReach; ++o) {
            const cv::Point2d q = p + inward * double(o);
            if (!w.inside(q, 1)) continue;
            const double g = w.grey.at<uchar>(int(q.y), int(q.x));
            samples.at<float>(i, o + kReach) = float(g);
            sum[std::size_t(o + kReach)] += g;
            ++count[std::size_t(o + kReach)];
        }
    }
    std::vector<double> grey(kWidth);
    for (std::size_t k = 0; k < grey.size(); ++k) {
        if (2 * count[k] < n) return false;
        grey[k] = sum[k] / count[k];
    }
    auto at = [&](int o) { return grey[std::size_t(o + kReach)]; };
    auto inProfile = [&](int o, int reach) { return o - reach >= -kReach && o + reach <= kReach; };
    // How far the grey dips at o below the paper kRuleHalfWidth beyond it on
    // both hands; nothing past the profile's ends.
    auto dipAt = [&](int o) {
        if (!inProfile(o, kRuleHalfWidth)) return -1e9;
        return std::min(at(o - kRuleHalfWidth), at(o + kRuleHalfWidth)) - at(o);
    };
    auto nearDip = [&](int o) { return std::max({dipAt(o - 1), dipAt(o), dipAt(o + 1)}); };
    auto ruleAt = [&](int o) {
        const double dip = dipAt(o);
        if (dip < kRuleDip || dip < nearDip(o) || !inProfile(o, kThinRule) ||
            std::min(at(o - kThinRule), at(o + kThinRule)) - at(o) < kThinShare * dip)
            return false;
        int seen = 0, dark = 0;
        for (int i = 0; i < n; ++i) {
            const float l = samples.at<float>(i, o - kRuleHalfWidth + kReach), r = samples.at<float>(i, o + kRuleHalfWidth + kReach);
            float g = 1e9f;
            for (int c = o - 1; c <= o + 1; ++c) g = std::min(g, samples.at<float>(i, c + kReach));
            if (g < 0 || l < 0 || r < 0) continue;
            ++seen;
            dark += std::min(l, r) - g >= 0.5 * dip;
        }
        return seen > 0 && dark >= kUnbroken * seen;
    };
    // The nearest rule on one hand (sign), from the side's own line out,
    // repeated at `spacing`; its offset, or 0 for none. A rule on the side
    // itself counts for either hand.
    auto ruledHand = [&](int sign, int spacing) {
        for (int o = 0; o <= spacing; ++o) {
            const int first = sign * o;
            if (ruleAt(first) && nearDip(first + sign * spacing) >= 0.5 * dipAt(first)) return o == 0 ? sign : first;
        }
        return 0;
    };
    bool ruled = false;
    for (int spacing = kNearestRule; spacing <= kFarthestRule && !ruled; ++spacing) {
        const int in = ruledHand(1, spacing), out = ruledHand(-1, spacing);
        if (in == 0 || out == 0) continue;
        const int apart = std::abs(in) <= 1 && std::abs(out) <= 1 ? spacing : in - out;
        ruled = std::abs(apart - spacing) <= 1 || std::abs(apart - 2 * spacing) <= 1;
    }
    if (!ruled) return false;
    std::vector<double> within(grey.begin() + kReach + kRuleHalfWidth, grey.end()),
        beyond(grey.begin(), grey.begin() + kReach - kRuleHalfWidth + 1);
    auto brightTenth = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() * 9 / 10), v.end());
        return v[v.size() * 9 / 10];
    };
    return std::abs(brightTenth(within) - brightTenth(beyond)) < kOneRuledPaper;
}

// On stills a ruled page running out of the frame (a pad's sheet, a squared
// notebook) shows its ruling as outlines of its own: two of its rules close
// a block of it between the page's sides, and every such block scores above
// the page's outline, whose sides in view stand out faintly against a pale
// desk and whose end is the frame's border. The best outline is such a
// block when one of its sides at least lies within a ruling (see
// withinRuling: on a rule or between two, the ruling on both hands) and the
// page runs on past it: the largest outline running out of view (closed by
// the border or with a corner beyond the frame) that holds the block, lays
// a side along each of the block's sides that is not within the ruling and
// none along one that is, has no side of its own in view within a ruling,
// and scores from kRuledPageLeast of the block, takes its place. The index
// of that outline in `found`, 0 for none.
std::size_t pageRunsOnPastRuling(const Work& w, const std::vector<Scored>& found) {
    constexpr double kRuledPageLeast = 0.7, kLarger = 1.25;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Quad& inner = found.front().quad;
    const double near = alongReach(w);
    std::array<bool, 4> ruled{};
    int rules = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = inner[i], b = inner[(i + 1) % 4];
        if (alongBorder(a, b, w.size, 0.75)) continue;
        ruled[i] = withinRuling(w, a, b, inwardNormal(a, b, centreOf(inner)));
        rules += ruled[i];
    }
    if (rules == 0) return 0;
    std::size_t pick = 0;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const Quad& outer = found[i].quad;
        if (found[i].score < kRuledPageLeast * found.front().score || area(outer) < kLarger * area(inner) ||
            (pick && area(outer) <= area(found[pick].quad)) || sharedArea(outer, inner) < 0.95 * area(inner))
            continue;
        if (!runsOutOfView(w, outer)) continue;
        bool fits = true;
        for (int k = 0; k < 4 && fits; ++k)
            fits = (sideAlong(outer, inner[k], inner[(k + 1) % 4], near) >= 0) != ruled[k];
        if (!fits) continue;
        if (!everySideOffBorder(w, outer, [&](int, cv::Point2d a, cv::Point2d b, cv::Point2d, cv::Point2d normal) {
                return !withinRuling(w, a, b, normal);
            }))
            continue;
        pick = i;
    }
    return pick;
}

// Whether the grey strip `strip` (rows across the strip, columns along it;
// `seen` non-zero where it lies in the frame) holds a barcode whose bars
// cross its rows: a run of kBarsLeast bars or more side by side, each dark
// (kBarDip or more below `paper`, the strip's paper) down all but kCrisp of
// a band of rows kBarBand of `across` deep, the gaps between them as nearly
// all paper, bars kBarWidest of `across` wide at the most, the widest bar
// kThickBar times the narrowest at the least, few columns of the run mixed
// (neither bar nor gap down the band), and paper on both hands of the run
// as wide as the widest bar may be (a barcode's quiet zones). Print is
// shorter than such a band: a line of text leaves most columns mixed, a
// rule gives one bar; a cloth's checks or stripes and a desk's grain are
// wider, as wide one as the next, or run on with no paper round them.
// A dark block up to kMergedWidest of `across` wide is one bar of the run:
// bars side by side run together with the print's spread or the blur. One
// quiet zone may be missing where the run reaches the strip's end: the
// strip's ends lie on the outline's straight sides, which a rolled slip's
// long side bends out past at its end, leaving the barcode's edge outside.
bool barsAcrossRows(const cv::Mat& strip, const cv::Mat& seen, double across, double paper) {
    constexpr double kBarBand = 0.08, kBarWidest = 0.08, kMergedWidest = 0.2, kMixedShare = 0.25, kThickBar = 2, kCrisp = 0.15;
    constexpr int kBarsLeast = 10, kMixedRun = 2, kQuiet = 3, kBarDip = 24;
    const int band = std::max(4, int(kBarBand * across)), widest = std::max(3, int(kBarWidest * across));
    const int merged = std::max(widest, int(kMergedWidest * across));
    if (strip.rows < band || strip.cols < 2 * kBarsLeast) return false;
    const int dark = int(paper) - kBarDip;
    // A column's band reaching out of the frame shows nothing either way.
    constexpr int kUnseen = -1;
    std::vector<int> darkIn(std::size_t(strip.cols));
    for (int r0 = 0; r0 + band <= strip.rows; r0 += std::max(1, band / 2)) {
        std::fill(darkIn.begin(), darkIn.end(), 0);
        for (int r = r0; r < r0 + band; ++r) {
            const uchar* p = strip.ptr<uchar>(r);
            const uchar* m = seen.ptr<uchar>(r);
            for (int c = 0; c < strip.cols; ++c) {
                int& d = darkIn[std::size_t(c)];
                if (m[c] < 255) d = kUnseen;
                else if (d != kUnseen) d += p[c] < dark;
            }
        }
        // Walk the columns, each a bar (dark down all but kCrisp of the
        // band), a gap (dark down kCrisp of it at the most) or mixed. A run
        // starts at a bar after `widest` gap columns, or at the strip's
        // start after fewer (`fromEnd`); it ends at a gap kQuiet times as
        // wide, or broken (by a column out of view, a block wider than
        // `merged`, more than kMixedRun mixed columns or the strip's end),
        // and counts as a barcode with `widest` gap columns before whatever
        // ends it, or at the strip's end when it did not start at the
        // other. It counts too as soon as `widest` gap columns follow it,
        // whatever comes after them (the slip's edge and the desk beyond).
        int lead = 0, bars = 0, mixed = 0, start = -1, barRun = 0, gapRun = 0, mixedRun = 0, thinnest = 0, thickest = 0;
        bool fromEnd = false;
        auto endBar = [&] {
            if (barRun > 0) thinnest = thinnest ? std::min(thinnest, barRun) : barRun, thickest = std::max(thickest, barRun);
            barRun = 0;
        };
        auto counts = [&](int c, bool quiet) {
            return start >= 0 && quiet && bars >= kBarsLeast && mixed <= kMixedShare * (c - start) && thickest >= kThickBar * thinnest;
        };
        auto ends = [&](int c) {
            endBar();
            const bool found = counts(c, gapRun >= widest || (c == strip.cols && !fromEnd));
            bars = 0, mixed = 0, start = -1, barRun = 0, mixedRun = 0, thinnest = 0, thickest = 0, fromEnd = false;
            return found;
        };
        for (int c = 0; c < strip.cols; ++c) {
            const int d = darkIn[std::size_t(c)];
            if (d > kCrisp * band && gapRun >= widest && counts(c, true)) return true;
            if (d == kUnseen) {
                if (ends(c)) return true;
                lead = 0, gapRun = 0;
            } else if (d >= (1 - kCrisp) * band) {
                if (start < 0) {
                    fromEnd = lead == c && lead < widest;
                    if (lead < widest && !fromEnd) {
                        lead = 0;
                        continue;
                    }
                    start = c;
                }
                if (barRun == 0) ++bars;
                ++barRun, gapRun = 0, mixedRun = 0;
                if (barRun > merged) {
                    ends(c);
                    lead = 0;
                }
            } else if (d <= kCrisp * band) {
                endBar(), mixedRun = 0, ++gapRun;
                if (start < 0) ++lead;
                else if (gapRun > kQuiet * widest) {
                    if (ends(c)) return true;
                    lead = gapRun;
                }
            } else {
                endBar();
                lead = 0;
                if (start >= 0) {
                    ++mixed;
                    if (++mixedRun > kMixedRun) {
                        if (ends(c)) return true;
                        gapRun = 0;
                    }
                } else {
                    gapRun = 0;
                }
            }
        }
        if (ends(strip.cols)) return true;
    }
    return false;
}

// Whether the strip of the source image `full` (working pixels times 1 /
// the working scale) that outer takes in past inner's side over (see
// sideRunOver), no deeper than kDeepest times that side's length, holds a
// barcode, its bars crossing the strip either way (see barsAcrossRows),
// printed on inner's own paper: the strip's brightest tenth within
// kPaperApart of the paper just within that side (its brightest tenth,
// kPaperIn off it) and of its tint. The strip is sampled at the source's
// resolution, up to kBarSampled pixels along the side: a barcode's bars are
// finer than the working image shows well.
bool barcodeInStrip(const Work& w, const cv::Mat& full, const Quad& outer, const Quad& inner, int over) {
    constexpr double kBarSampled = 400, kDeepest = 2.5, kPaperRank = 0.9, kPaperIn = 4, kPaperApart = 30;
    const double scale = w.scale;
    const cv::Point2d wa = inner[over], wb = inner[(over + 1) % 4];
    cv::Vec3d own;
    if (!medianColour(w, wa, wb, inwardNormal(wa, wb, centreOf(inner)), kPaperIn, own, kPaperRank)) return false;
    const cv::Point2d a = wa * (1 / scale), b = wb * (1 / scale);
    const double length = cv::norm(b - a);
    if (length < 8) return false;
    // The strip's far corners: those of outer's side that no side of inner
    // lies along, each matched to the nearer end of inner's side. Its
    // columns run along outer's sides, as a barcode's bars run along a
    // slip's or across it, however the side over cuts across the slip.
    const int far = loneSide(w, outer, inner);
    if (far < 0) return false;
    cv::Point2d fa = outer[far] * (1 / scale), fb = outer[(far + 1) % 4] * (1 / scale);
    if (cv::norm(fa - a) + cv::norm(fb - b) > cv::norm(fb - a) + cv::norm(fa - b)) std::swap(fa, fb);
    const double depth = std::max(cv::norm(fa - a), cv::norm(fb - b));
    if (depth < 4 || depth > kDeepest * length) return false;
    const double k = std::min(1.0, kBarSampled / length);
    const cv::Size size(std::max(1, int(length * k)), std::max(1, int(depth * k)));
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>{cv::Point2f(a), cv::Point2f(b), cv::Point2f(fb), cv::Point2f(fa)}) &
                         cv::Rect(0, 0, full.cols, full.rows);
    if (box.area() <= 0) return false;
    const cv::Point2d o(box.x, box.y);
    // Columns along the side from a, rows out from it.
    const cv::Point2f from[4] = {cv::Point2f(0, 0), cv::Point2f(float(size.width), 0), cv::Point2f(float(size.width), float(size.height)),
                                 cv::Point2f(0, float(size.height))};
    const cv::Point2f to[4] = {cv::Point2f(a - o), cv::Point2f(b - o), cv::Point2f(fb - o), cv::Point2f(fa - o)};
    const cv::Mat roi = toBGR(full(box));
    const cv::Mat toStrip = cv::getPerspectiveTransform(from, to);
    cv::Mat strip, grey, seen;
    cv::warpPerspective(roi, strip, toStrip, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::warpPerspective(cv::Mat(roi.size(), CV_8U, cv::Scalar(255)), seen, toStrip, size, cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::cvtColor(strip, grey, cv::COLOR_BGR2GRAY);
    cv::Mat sorted = grey.reshape(1, 1).clone();
    const int rank = int(kPaperRank * (sorted.cols - 1));
    std::nth_element(sorted.ptr<uchar>(), sorted.ptr<uchar>() + rank, sorted.ptr<uchar>() + sorted.cols);
    const int paper = sorted.at<uchar>(rank);
    const cv::Scalar bright = cv::mean(strip, grey >= paper);
    const cv::Vec3d brightColour(bright[0], bright[1], bright[2]);
    if (std::abs(greyOf(brightColour) - greyOf(own)) > kPaperApart || tintStep(brightColour, own) >= kOtherTint) return false;
    const double across = length * k;
    return barsAcrossRows(grey, seen, across, paper) || barsAcrossRows(grey.t(), seen.t(), across, paper);
}

// On stills a slip's outline may end at a rule, a break in the print or a
// shadow's edge short of the barcode printed at its end (a receipt's), the
// barcode's bars closing no outline of their own, or fingers holding that
// end covering the slip's sides there. A barcode is print: the paper it
// lies on is the slip's own. The largest slip (under kSlipProportions)
// that runs the best outline on over one side and lies along its other
// three (see sideRunOver; kBarGrown times as large at the least), scoring
// from kBarLeast of it, takes its place when the strip it takes in past
// that side holds a barcode (see barcodeInStrip): the slip's sides past the
// barcode, faint or under the fingers, back it less well than the piece's,
// and near copies of it ending short of its end score better. The index of
// that outline in `found`, 0 for none.
std::size_t pastBarcode(const Work& w, const cv::Mat& full, const std::vector<Scored>& found) {
    constexpr double kBarGrown = 1.03, kBarLeast = 0.5;
    if (!w.budget.widen || found.size() < 2) return 0;
    const Scored& front = found.front();
    std::size_t pick = 0;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const Scored& c = found[i];
        if (c.score < kBarLeast * front.score || (pick && area(c.quad) <= area(found[pick].quad))) continue;
        if (proportionsOf(c.quad) >= kSlipProportions) continue;
        const int over = sideRunOver(w, c.quad, front.quad, kBarGrown);
        if (over >= 0 && barcodeInStrip(w, full, c.quad, front.quad, over)) pick = i;
    }
    return pick;
}

// Whether q is a sheet lying at the photo's edge, cut by the frame, beside
// what the photo was taken of: it runs out of view, leaves the frame's
// middle outside it and shows less than kAtEdgeShare of the frame. One aims
// the camera at the page one takes: a page cut by the frame because it is
// too large or too near still covers the frame's middle and much of the
// frame.
bool atPhotosEdge(const Work& w, const Quad& q) {
    constexpr double kAtEdgeShare = 0.17;
    if (!runsOutOfView(w, q)) return false;
    const cv::Point2f middle(0.5f * float(w.size.width), 0.5f * float(w.size.height));
    if (cv::pointPolygonTest(polygonOf(q), middle, false) >= 0) return false;
    return shareInFrame(w, q) * area(q) < kAtEdgeShare * double(w.size.area());
}

// On stills, the slip wholly in view that takes the place of a best outline
// lying at the photo's edge (see atPhotosEdge), or 0 for none. A sheet cut by
// the frame shows three of its sides at most, and its corners at the frame
// are not the sheet's; a receipt wholly in view shows all four of its own,
// and is what the photo was taken of, the sheet lying at its edge. A mug or
// fingers over one of the receipt's sides take from its score what the
// sheet's clean sides do not lose. Among the first kSlipsLookedAt outlines,
// the first slip (narrower than kSlipProportions) scoring from kSlipRival of
// the best one, with no corner beyond the frame and no side along its border,
// lying off the best one (sharing a tenth of itself at most) and brighter
// than what lies round it on every side in view (see steppedAllRound): paper
// on the desk, not a shadow or a gap between two things.
std::size_t slipInViewBesideCut(const Work& w, const std::vector<Scored>& found) {
    constexpr std::size_t kSlipsLookedAt = 40;
    constexpr double kSharedAtMost = 0.1;
    if (found.size() < 2 || !atPhotosEdge(w, found.front().quad)) return 0;
    const Quad& best = found.front().quad;
    for (std::size_t i = 1; i < std::min(found.size(), kSlipsLookedAt); ++i) {
        const Quad& slip = found[i].quad;
        if (found[i].score < kSlipRival * found.front().score || proportionsOf(slip) >= kSlipProportions ||
            runsOutOfView(w, slip) || sharedArea(best, slip) > kSharedAtMost * area(slip))
            continue;
        if (steppedAllRound(w, slip, kSlipStep)) return i;
    }
    return 0;
}

// The outline `swept` (q with sides taken out over the same paper, see
// outOverSamePaper) taken on out over a band printed to the page's end just
// beyond a swept side (see widenToPaper): a white page on a pale desk shows
// its paper's end nowhere along such a side but where the band begins, so
// widening, run before the sweep, met paper beyond that side and left it,
// and the sweep stops at the band's inner edge, where the paper's colour
// steps to the band's. The page's end is the band's outer edge. Only swept
// sides with a strip clearly darker than the paper beyond them may move so.
Quad overBandPastSweep(const Work& w, const Quad& q, const Quad& swept, const std::vector<Line>& lines) {
    constexpr double kBand = 4, kDarker = 30, kMoved = 0.5;
    if (swept == q) return swept;
    const Quad wider = widenedOnItsPaper(w, swept, lines, true);
    if (wider == swept) return swept;
    auto sideMoved = [&](const Quad& from, const Quad& to, int i) {
        const Line side = Line::through(from[i], from[(i + 1) % 4]);
        return std::abs((to[i] - side.point).cross(side.dir)) > kMoved ||
               std::abs((to[(i + 1) % 4] - side.point).cross(side.dir)) > kMoved;
    };
    const cv::Point2d centre = centreOf(swept);
    for (int i = 0; i < 4; ++i) {
        if (!sideMoved(swept, wider, i)) continue;
        cv::Point2d along, inward;
        cv::Vec3d inside, outside;
        if (!sideMoved(q, swept, i) || !stripsAcross(w, swept[i], swept[(i + 1) % 4], centre, kBand, inside, outside, along, inward) ||
            greyOf(inside) - greyOf(outside) < kDarker)
            return swept;
    }
    return wider;
}

// Moves found[i] to the front of the list, the others keeping their order.
void toFront(std::vector<Scored>& found, std::size_t i) {
    std::rotate(found.begin(), found.begin() + long(i), found.begin() + long(i) + 1);
}

// Whether side i of q may be swept in or out: neither it nor either of its
// neighbours lies along the frame's border (a page cut by the frame keeps
// its sides there), and the colours `off` working pixels within and beyond
// it (`within` towards q's centre, along `inward`) are in view.
bool sweepableSide(const Work& w, const Quad& q, int i, double off, cv::Point2d& inward, cv::Vec3d& within, cv::Vec3d& beyond) {
    const int j = (i + 1) % 4, before = (i + 3) % 4, after = (i + 2) % 4;
    if (alongBorder(q[i], q[j], w.size, 0.75) || alongBorder(q[before], q[i], w.size, 0.75) ||
        alongBorder(q[j], q[after], w.size, 0.75))
        return false;
    inward = inwardNormal(q[i], q[j], centreOf(q));
    return medianColour(w, q[i], q[j], inward, off, within) && medianColour(w, q[i], q[j], -inward, off, beyond);
}

// The best outline taken out past a side with the same paper on either hand
// of it: pale colours 8 working pixels within and beyond it, less than kAlike
// apart, as across a table's rule, a line of print or a crease, which lie on
// the page and are not where it ends. The side is swept outwards, its ends
// sliding along its two neighbours' lines, to the first line where the
// colour steps from that paper within to something darker beyond, by kStep
// averaged along the whole line and by half as much in each third of it, and
// stays flat 8 and 12 pixels to either hand (a row of print is no desk): a
// white page on a pale desk often shows its end to the segment finder in
// pieces or not at all, yet its paper's colour ends there all along. A
// line whose end runs out of the frame is measured over the part in view, as
// long as that is half what the side shows: a page cut by the frame has the
// lines across it run out of view, its end's line too. When the lines so
// swept find no end, they are swept again through the point where the
// side's line and the opposite side's meet: a rule printed on the page and
// the page's end are parallel on the page, and in a photo taken at a slant
// their lines meet there, not at the same slant as the rule. The band swept
// over must be no blank sheet below (see sheetBelow): a page on a sheet
// alike has the same paper on either hand of its side too. Once a corner
// moves out of view, a band holding a stack's edges along the sides stops
// it as well (sheetBelow with edgesAlongSides): the frame then shows less
// of the swept line than of the side, and the end of a sheet below, run out
// of view with the page's, passes for the page's end there. Edges that are
// mostly no steps are printed rules, not a stack's (rulesArePrint): a form
// cut by the frame has its table's rules run along the side. A side on the
// frame's border, or next to one, stays; each side is swept from the
// outline the ones before it left.
Quad outOverSamePaper(const Work& w, const Quad& q) {
    constexpr double kOff = 8, kAlike = 6, kPale = 150, kStrip = 4, kStep = 12, kHalf = 0.5, kStride = 2, kShownHeld = 0.5,
                     kFarPoint = 1e5;
    Quad out = q;
    for (int i = 0; i < 4; ++i) {
        const Quad now = out;
        const cv::Point2d centre = centreOf(now);
        const int j = (i + 1) % 4, before = (i + 3) % 4, after = (i + 2) % 4;
        cv::Point2d inward;
        cv::Vec3d within, beyond;
        if (!sweepableSide(w, now, i, kOff, inward, within, beyond) || cv::norm(within - beyond) >= kAlike || greyOf(within) < kPale)
            continue;
        const cv::Point2d ua = now[i] - now[before], ub = now[j] - now[after];
        const double la = cv::norm(ua), lb = cv::norm(ub);
        if (la < 1 || lb < 1) continue;
        const cv::Point2d da = ua * (1 / la), db = ub * (1 / lb);
        const auto [s0, s1] = clipToFrame(now[i], now[j], w.size);
        const double shown = (s1 - s0) * cv::norm(now[j] - now[i]);
        // Whether the colour steps from the side's paper within to something
        // darker beyond all along the shown part a→b of a swept line.
        auto stepsAt = [&](cv::Point2d a, cv::Point2d b) {
            const cv::Point2d n = inwardNormal(a, b, centre);
            cv::Vec3d in, off;
            if (!medianColour(w, a, b, n, kStrip, in) || !medianColour(w, a, b, -n, kStrip, off)) return false;
            const double step = cv::norm(in - off);
            // The side's paper within the line, 4 or else 8 pixels in: a
            // page's end out of focus, or shaded where the paper lifts,
            // darkens the paper just within it, not the paper deeper in.
            auto paperWithin = [&] {
                cv::Vec3d deeper;
                return cv::norm(in - within) < kStep ||
                       (medianColour(w, a, b, n, 2 * kStrip, deeper) && cv::norm(deeper - within) < kStep);
            };
            bool steps = step >= kStep && greyOf(off) < greyOf(in) && paperWithin();
            for (double far : {2 * kStrip, 3 * kStrip}) {
                cv::Vec3d inFar, offFar;
                steps = steps && medianColour(w, a, b, n, far, inFar) && medianColour(w, a, b, -n, far, offFar) &&
                        cv::norm(inFar - in) < kHalf * step && cv::norm(offFar - off) < kHalf * step;
            }
            for (int k = 0; steps && k < 3; ++k) {
                const cv::Point2d p0 = a + (b - a) * (k / 3.0), p1 = a + (b - a) * ((k + 1) / 3.0);
                cv::Vec3d pi, po;
                steps = medianColour(w, p0, p1, n, kStrip, pi) && medianColour(w, p0, p1, -n, kStrip, po) &&
                        cv::norm(pi - po) >= kHalf * step;
            }
            return steps;
        };
        // The side swept out, its ends ea and eb on its neighbours' lines,
        // to the first line that steps so over the part the frame shows of
        // it, while that part is at least kShownHeld of what the side shows:
        // a page cut by the frame has its end's line run out of view. With
        // `turned` each line goes through the point where the side's line
        // and the opposite side's meet, as lines parallel on the page do in
        // the photo; otherwise both ends move alike.
        const std::optional<cv::Point2d> meet = intersect(Line::through(now[i], now[j]), Line::through(now[after], now[before]));
        const Line afterLine = Line::through(now[after], now[j]);
        auto sweep = [&](bool turned) -> std::optional<std::pair<cv::Point2d, cv::Point2d>> {
            double stride = kStride;
            const double most = 2 * (la + lb) / kStride;
            for (double t = kOff, taken = 0; t <= la && taken < most; t += stride, ++taken) {
                const cv::Point2d ea = now[i] + da * t;
                cv::Point2d eb = now[j] + db * t;
                if (turned) {
                    const cv::Point2d along = meet && cv::norm(*meet - ea) < kFarPoint ? *meet - ea : now[j] - now[i];
                    const std::optional<cv::Point2d> m = intersect(Line::through(ea, ea + along), afterLine);
                    if (!m) break;
                    eb = *m;
                    const double tb = (eb - now[j]).dot(db);
                    if (tb < 0 || tb > lb) break;
                    stride = kStride * std::min(1.0, t / std::max(tb, 1.0));
                } else if (t > lb)
                    break;
                const auto [c0, c1] = clipToFrame(ea, eb, w.size);
                if ((c1 - c0) * cv::norm(eb - ea) < kShownHeld * shown) break;
                if (stepsAt(ea + (eb - ea) * c0, ea + (eb - ea) * c1)) return std::make_pair(ea, eb);
            }
            return std::nullopt;
        };
        std::optional<std::pair<cv::Point2d, cv::Point2d>> end = sweep(false);
        if (!end && !alongBorder(now[after], now[before], w.size, 0.75)) end = sweep(true);
        if (!end) continue;
        Quad moved = now;
        moved[i] = end->first, moved[j] = end->second;
        const bool outOfView = !w.inside(end->first, 1) || !w.inside(end->second, 1);
        if (!sheetBelow(w, moved, now, outOfView, false, true)) out = moved;
    }
    return out;
}

// On stills, the best outline of a page cut by the frame may be closed a
// short way short of the frame's border by a line across the page (a
// table's last rule, a pad's ruled line, a row of print) whose sweep (see
// outOverSamePaper) finds no end before it leaves the frame: the page runs
// on out of view past that line. A side not on the border goes out to the
// border when the paper is the same on either hand of it (the brightest
// strips 4 to 8 pixels within and beyond, see brightestEitherSide, within
// kSamePaper), the lines of its two neighbours, run on past its corners,
// leave the frame across one border, and the page comes with them: the
// median colour of the strip 4 pixels within that border is the side's
// paper (within kRunColours: print over a stretch of it, a sheet or the
// desk showing there is not), each neighbour's run carries on the change of
// colour across it (see sidesCarryOn) and is backed right up to the border
// (see backedRunOn, breaking off kBrokenOff short of it at most) with the
// paper within and a desk of the same tint beyond (see
// runCarriesSideColours), unless its corner lies within kBorderGap of the
// border already, and the band so taken in is no sheet below (see
// sheetBelow, a table's rules counting as print). A page's own end in view
// has its sides stop at its corners, the desk on both hands of their lines
// past them, and a page's end on a sheet below has the sheet's blank band
// beyond it. The first side that so runs out moves; the outline is returned
// unchanged where none does.
Quad outToBorderPastRule(const Work& w, const Quad& q) {
    constexpr double kSamePaper = 20, kBorderGap = 8, kBrokenOff = 12;
    const std::array<Line, 4> borders = frameBorders(w.size);
    const cv::Point2d centre = centreOf(q);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4, before = (i + 3) % 4, after = (i + 2) % 4;
        if (alongBorder(q[i], q[j], w.size, 0.75) || !w.inside(q[i], 1) || !w.inside(q[j], 1)) continue;
        double within = -1, beyond = -1;
        cv::Vec3d paper, past;
        brightestEitherSide(w, q[i], q[j], inwardNormal(q[i], q[j], centre), within, beyond, &paper, &past);
        if (within < 0 || beyond < 0 || cv::norm(paper - past) >= kSamePaper) continue;
        // Each neighbour from its far corner to its corner on the side, and
        // where its line leaves the frame past that corner, across which
        // border.
        const std::pair<cv::Point2d, cv::Point2d> flanks[2] = {{q[before], q[i]}, {q[after], q[j]}};
        cv::Point2d exits[2], dirs[2];
        int crossed[2] = {-1, -1};
        for (int k = 0; k < 2; ++k) {
            const auto [from, corner] = flanks[k];
            dirs[k] = (corner - from) * (1 / std::max(1e-9, cv::norm(corner - from)));
            double nearest = std::numeric_limits<double>::max();
            for (int e = 0; e < 4; ++e) {
                const auto at = intersect(Line::through(corner, corner + dirs[k]), borders[std::size_t(e)]);
                const double t = at ? (*at - corner).dot(dirs[k]) : -1;
                if (t > 0 && t < nearest) nearest = t, exits[k] = *at, crossed[k] = e;
            }
        }
        if (crossed[0] < 0 || crossed[0] != crossed[1]) continue;
        Quad wider = q;
        wider[i] = exits[0], wider[j] = exits[1];
        cv::Vec3d atBorder;
        bool runsOut = medianColour(w, wider[i], wider[j], inwardNormal(wider[i], wider[j], centreOf(wider)), 4, atBorder) &&
                       cv::norm(atBorder - paper) < kRunColours && sidesCarryOn(w, q, i, wider);
        for (int k = 0; k < 2 && runsOut; ++k) {
            const auto [from, corner] = flanks[k];
            const double reach = cv::norm(exits[k] - corner);
            if (reach <= kBorderGap) continue;
            const cv::Point2d normal = inwardNormal(from, corner, centre);
            bool reached = false, measured = false;
            const double run = backedRunOn(w, corner, dirs[k], normal, brighterInward(w, from, corner, normal), reached);
            const bool carried = runCarriesSideColours(w, from, corner, exits[k], normal, measured, true);
            runsOut = reached && run >= reach - kBrokenOff && (carried || !measured);
        }
        if (runsOut && !sheetBelow(w, wider, q, true, false, true)) return wider;
    }
    return q;
}

// On stills, a card or a page lying on a printed document of about its own
// shade shows no line along a side where the document's rows of print run
// up to it, and the outline found runs its other sides on over the document
// to the frame's border. The page hides the print it lies on, so its side
// lies where the print stops. The side of q along the border (the only one)
// is swept in between its neighbours' lines towards the opposite side,
// kStep working pixels at a time over (1 - kKept) of the way, each line
// taking the direction between the two, and the marks along the middle four
// fifths of each line are found (see below). The front is the first line
// with a mark followed by kBlank pixels of lines with none: the page's
// blank margin. The lines swept up to it must be print for the most part
// (kPrintAll of them), and the kPrinted lines up to it must hold marks in
// kPrintedQuarters of their quarters on average: rows of print crossing the
// side at a slant, not the gaps between rows running along it. The new side
// runs through the last marks of the outer two quarters and passes those of
// the inner two within kStraight (a straight edge cuts the print off); it
// ends in view, keeps kKept of q's area, and q's lines along both
// neighbouring sides carry no edge past the new corners (see
// lineEndsAtCorners): a page cut by the frame has its sides running on to
// the border, while past a card on a document they run over its paper.
Quad inToWherePrintStops(const Work& w, const Quad& q) {
    constexpr double kStep = 2, kMark = 40, kBlank = 8, kPrintAll = 0.6, kKept = 0.5, kStraight = 6;
    constexpr int kPrinted = 8, kPrintedQuarters = 2, kAround = 4;
    int k = -1;
    for (int i = 0; i < 4; ++i)
        if (alongBorder(q[i], q[(i + 1) % 4], w.size, 0.75)) {
            if (k >= 0) return q;
            k = i;
        }
    if (k < 0) return q;
    const cv::Point2d a0 = q[k], b0 = q[(k + 1) % 4], b1 = q[(k + 2) % 4], a1 = q[(k + 3) % 4];
    if (!w.inside(a1, 2) || !w.inside(b1, 2)) return q;
    const double reach = std::min(cv::norm(a1 - a0), cv::norm(b1 - b0));
    const int lines = int(reach * (1 - kKept) / kStep), blank = int(std::ceil(kBlank / kStep));
    if (lines < kPrinted + blank) return q;
    // The point a share u along the middle four fifths of sweep line l.
    auto along = [&](double l, double u) {
        const double t = l * kStep / reach;
        const cv::Point2d a = a0 + (a1 - a0) * t, b = b0 + (b1 - b0) * t;
        return a + (b - a) * (0.1 + 0.8 * u);
    };
    // For each line swept in, which of its quarters hold a mark: a sample
    // kMark darker than the brightest within kAround pixels along the line
    // (a shadow's edge darkens the paper gradually).
    std::vector<std::array<bool, 4>> marked(std::size_t(lines + blank), {false, false, false, false});
    for (int l = 0; l < lines + blank; ++l) {
        const int n = std::max(12, int(cv::norm(along(l, 1) - along(l, 0))));
        std::vector<int> g(std::size_t(n), -1);
        for (int i = 0; i < n; ++i)
            if (const cv::Point2d p = along(l, (i + 0.5) / n); w.inside(p, 1)) g[std::size_t(i)] = w.grey.at<uchar>(int(p.y), int(p.x));
        for (int i = 0; i < n; ++i) {
            int around = -1;
            for (int j = std::max(0, i - kAround); j <= std::min(n - 1, i + kAround); ++j) around = std::max(around, g[std::size_t(j)]);
            if (g[std::size_t(i)] >= 0 && g[std::size_t(i)] < around - kMark) marked[std::size_t(l)][std::size_t(std::min(3, 4 * i / n))] = true;
        }
    }
    auto count = [&](int l) { return int(std::count(marked[std::size_t(l)].begin(), marked[std::size_t(l)].end(), true)); };
    // The front: the last line with a mark before kBlank pixels with none.
    int front = -1, printedLines = 0;
    for (int l = 0; l < lines && front < 0; ++l) {
        printedLines += count(l) > 0;
        bool clear = count(l) > 0;
        for (int m = l + 1; clear && m <= l + blank; ++m) clear = count(m) == 0;
        if (clear) front = l;
    }
    if (front + 1 < kPrinted || printedLines < kPrintAll * (front + 1)) return q;
    // Print crossing the lines at a slant all along them.
    int quarters = 0;
    for (int l = front + 1 - kPrinted; l <= front; ++l) quarters += count(l);
    if (quarters < kPrintedQuarters * kPrinted) return q;
    // Each quarter's front; the side runs through the outer two and passes
    // the inner two within kStraight.
    double ends[4];
    for (int j = 0; j < 4; ++j) {
        int l = front;
        while (l >= 0 && !marked[std::size_t(l)][std::size_t(j)]) --l;
        if (l < 0) return q;
        ends[j] = l + 0.5;
    }
    const cv::Point2d p0 = along(ends[0], 0.125), p3 = along(ends[3], 0.875);
    const Line side = Line::through(p0, p3);
    for (const int j : {1, 2})
        if (side.distance(along(ends[j], 0.125 + 0.25 * j)) > kStraight) return q;
    const auto c0 = intersect(side, Line::through(a1, a0)), c1 = intersect(side, Line::through(b1, b0));
    if (!c0 || !c1) return q;
    Quad in = q;
    in[k] = *c0, in[(k + 1) % 4] = *c1;
    const cv::Point2d centre = centreOf(in);
    if (!isConvex(in) || !w.inside(in[k], 1) || !w.inside(in[(k + 1) % 4], 1) || area(in) < kKept * area(q) ||
        !lineEndsAtCorners(w, a1, a0, a1, in[k], centre) || !lineEndsAtCorners(w, b1, b0, b1, in[(k + 1) % 4], centre))
        return q;
    return in;
}

// The outline taken in from the edge of a sheet below to the page lying on
// it: a side with pale paper within and the darker desk beyond may be the
// edge of a sheet of a stack, the page on top lying a little shifted or
// turned on it (white paper on white paper shows the segment finder little
// of the page's edge). Near either end of the side (the middle half of its
// first and last thirds, short enough that a page turned on the sheet still
// shows a sharp step along it) the strip is scanned inwards, up to kDeepest
// of the shorter neighbouring side, for the first line where the paper steps
// up by kWhiter or more from kReach pixels beyond to kReach within, half of
// that across the line itself (a page's edge is sharp; a curl's shade or a
// dark desk's halo rises gradually), the page's paper flat on within, the
// sheet beyond nearly as bright and darkening towards the page (the page's
// shade on it), and the sheet's paper reaching up to the old side. The shade
// is soft: nothing in the strip beyond lies kPrintedRule or more below both
// the page and the sheet, as a rule printed along the page's end does, whose
// trailing edge steps up to the page's paper just as sharply. Where the step
// shows near one end only, the page is turned on the sheet and leaves a
// wedge of it in view that narrows to nothing at the other end, and the
// side runs from the step to the corner there. The side through the two
// points is taken when, all along it, the page is kWhiter to kSameStock
// brighter than the sheet, no printed rule lies between them and it is a
// sheet's edge with one paper within (see sheetEdgeAlong).
Quad inToPageOnSheet(const Work& w, const Quad& q) {
    constexpr double kOff = 6, kReach = 3, kDeepest = 0.12, kDesk = 0.85, kPale = 150, kWhiter = 5, kSameStock = 16,
                     kRule = 30, kPrintedRule = 8;
    Quad out = q;
    for (int i = 0; i < 4; ++i) {
        const Quad now = out;
        const int j = (i + 1) % 4, before = (i + 3) % 4, after = (i + 2) % 4;
        cv::Point2d n;
        cv::Vec3d within, beyond;
        if (!sweepableSide(w, now, i, kOff, n, within, beyond) || greyOf(within) < kPale || greyOf(beyond) >= kDesk * greyOf(within))
            continue;
        const int deepest = int(kDeepest * std::min(cv::norm(now[i] - now[before]), cv::norm(now[after] - now[j])));
        // The first offset from the stretch p0→p1 where the page's edge lies.
        auto edgeIn = [&](cv::Point2d p0, cv::Point2d p1) -> std::optional<double> {
            const int reach = deepest + int(kOff + kReach) + 1;
            std::vector<double> grey(std::size_t(reach), -1);
            std::vector<cv::Vec3d> colour(grey.size());
            for (std::size_t t = 0; t < grey.size(); ++t)
                if (medianColour(w, p0, p1, n, double(t), colour[t])) grey[t] = greyOf(colour[t]);
            for (int t = int(kOff); t + int(kOff) < reach; ++t) {
                const double in = grey[std::size_t(t + kReach)], off = grey[std::size_t(t - kReach)];
                const double inFar = grey[std::size_t(t + kOff)], offFar = grey[std::size_t(t - kOff)];
                if (in < 0 || off < 0 || inFar < 0 || offFar < 0) continue;
                const double step = in - off, sharp = grey[std::size_t(t + 1)] - grey[std::size_t(t - 1)];
                double darkest = off;
                for (int k = t - int(kOff); k < t; ++k)
                    if (grey[std::size_t(k)] >= 0) darkest = std::min(darkest, grey[std::size_t(k)]);
                if (step >= kWhiter && sharp >= 0.5 * step && std::abs(inFar - in) < 0.5 * step && off <= offFar &&
                    offFar >= kDesk * inFar && grey[std::size_t(kReach)] - off >= kWhiter &&
                    std::min(inFar, offFar) - darkest < kPrintedRule)
                    return double(t);
            }
            return std::nullopt;
        };
        const cv::Point2d third = (now[j] - now[i]) * (1.0 / 3);
        const auto ta = edgeIn(now[i] + third * 0.25, now[i] + third * 0.75), tb = edgeIn(now[j] - third * 0.75, now[j] - third * 0.25);
        if (!ta && !tb) continue;
        const cv::Point2d pa = ta ? now[i] + third * 0.5 + n * *ta : now[i], pb = tb ? now[j] - third * 0.5 + n * *tb : now[j];
        const Line side = Line::through(pa, pb);
        const auto ca = intersect(side, Line::through(now[before], now[i])), cb = intersect(side, Line::through(now[j], now[after]));
        if (!ca || !cb) continue;
        Quad moved = now;
        moved[i] = *ca, moved[j] = *cb;
        double dip = 0;
        if (!stripsEitherSide(w, moved[i], moved[j], n, kReach, kReach, 1, within, beyond, dip) || dip > kRule ||
            greyOf(within) - greyOf(beyond) < kWhiter || greyOf(within) - greyOf(beyond) > kSameStock ||
            !sheetEdgeAlong(w, moved[i], moved[j], n))
            continue;
        out = moved;
    }
    return out;
}

// On stills, a page whose end lies in view a short way short of the frame's
// border may still be found as an outline whose side there runs along the
// border or out of the frame: its neighbouring sides' lines run on past its
// corners over the desk, to the border (a border side counts neither for
// nor against the outline) or to a corner beyond the frame (the book below
// a page running out of view), and that outline outscores the page's own
// (a curled page's sides, fitted straight, meet its end's line off its
// corners). Where a line in view crosses both neighbours near that side's
// corners (within kNear of each one's length short of them, kLeast short at
// least, the line within kTurn of the side), is backed along kBacked of it
// with paper within and something kParts unlike it beyond (the desk: its
// colour within kDeskLike of what lies beyond one of the neighbouring
// sides), and the neighbours' lines carry no edge past the line, where one
// of them at least is long enough to measure (a page's sides stop at its
// corners), that line is the page's end, and the side gives way to it. A
// page cut by the frame runs its sides on along their own edges instead.
// Of several such lines, the best backed is taken.
Quad inToEndShortOfBorder(const Work& w, const Quad& q, const std::vector<Line>& lines) {
    constexpr double kNear = 0.15, kTurn = 10 * CV_PI / 180, kBacked = 0.7, kParts = 40, kDeskLike = 40;
    constexpr double kLeast = 3, kClear = 3, kMeasured = 6, kRunsOn = 0.5;
    const cv::Point2d centre = centreOf(q);
    Quad best = q;
    double bestSupport = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4, before = (i + 3) % 4, after = (i + 2) % 4;
        if (!alongBorder(q[i], q[j], w.size, 0.75) && w.inside(q[i], 1) && w.inside(q[j], 1)) continue;
        const cv::Point2d along = q[j] - q[i];
        const Line flank[2] = {Line::through(q[before], q[i]), Line::through(q[after], q[j])};
        const double lens[2] = {cv::norm(q[i] - q[before]), cv::norm(q[j] - q[after])};
        const cv::Point2d from[2] = {q[before], q[after]}, to[2] = {q[i], q[j]};
        for (const Line& l : lines) {
            if (l.border) continue;
            const double turn =
                std::acos(std::min(1.0, std::abs(l.dir.dot(along)) / std::max(1e-9, cv::norm(along))));
            if (turn > kTurn) continue;
            const auto a = intersect(l, flank[0]), b = intersect(l, flank[1]);
            if (!a || !b || !w.inside(*a, 1) || !w.inside(*b, 1)) continue;
            // Each new corner lies on its neighbour, a short way short of
            // the old corner.
            const double ta = (*a - q[before]).dot(flank[0].dir), tb = (*b - q[after]).dot(flank[1].dir);
            if (ta > lens[0] - kLeast || tb > lens[1] - kLeast || ta < (1 - kNear) * lens[0] ||
                tb < (1 - kNear) * lens[1])
                continue;
            const cv::Point2d inward = inwardNormal(*a, *b, centre);
            const SideEvidence e = sideEvidence(w, *a, *b, inward, false);
            if (e.visible < 0.9 || e.support < kBacked || e.support <= bestSupport) continue;
            cv::Vec3d paper, past;
            if (!medianColour(w, *a, *b, inward, 4, paper) || !medianColour(w, *a, *b, -inward, 4, past) ||
                cv::norm(paper - past) < kParts)
                continue;
            bool desk = false, ends = true;
            int measured = 0;
            const cv::Point2d corners[2] = {*a, *b};
            for (int k = 0; k < 2; ++k) {
                const cv::Point2d normal = inwardNormal(from[k], to[k], centre);
                cv::Vec3d beyond;
                if (medianColour(w, from[k], corners[k], -normal, 4, beyond) && cv::norm(beyond - past) < kDeskLike)
                    desk = true;
                // The neighbour's line past the new corner, up to the old one.
                const cv::Point2d d = flank[k].dir;
                const double reach = cv::norm(to[k] - corners[k]) - kClear;
                if (reach - kClear < kMeasured) continue;
                const SideEvidence r = sideEvidence(w, corners[k] + d * kClear, corners[k] + d * reach, normal, false);
                if (r.visible < 0.5) continue;
                ++measured;
                if (r.support >= kRunsOn) ends = false;
            }
            if (!desk || !ends || measured == 0) continue;
            best = q, best[i] = *a, best[j] = *b, bestSupport = e.support;
        }
    }
    return best;
}

std::vector<RectangleObservation> detect(const cv::Mat& image, const RectangleDetectionOptions& options, int side) {
    std::vector<RectangleObservation> out;
    const cv::Mat& bgrFull = image;  // any of grey, BGR, BGRA
    Work w(bgrFull, side);
    const auto lines = findLines(w);
    auto found = candidates(w, lines);
    // An outline closed by the frame's border that the request rules out
    // (a receipt too narrow, a corner too far off square once cut) is
    // dropped here, so that it takes no better-shaped outline's place.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const Scored& c) { return endsAtBorder(w, c.quad) && !passes(c.quad, w.size, options); }),
                found.end());
    dropWhenBestIs(w, found, [&](const Quad& q) { return shadeClosedByBorder(w, q); }, found.size());
    dropWhenBestIs(w, found, [&](const Quad& q) { return holdsHand(w, q); }, 40);
    if (const std::size_t page = pageBesideFingers(w, found)) toFront(found, page);
    if (const std::size_t side = sideInPlaceOfFrameCorner(w, found))
        toFront(found, side);
    if (const std::size_t whole = partRunOnToBorder(w, found))
        toFront(found, whole);
    // A page whose end curls or folds is taken round its flat part when its
    // sides, measured bent where that part ends, back it better (see
    // bentRoundPart); it scores so from here on.
    if (const std::size_t whole = bentRoundPart(w, found)) {
        found[whole].score = bentAtPartScore(w, found[whole], found.front().quad);
        toFront(found, whole);
    }
    // A slip creased or ruled across more than once (a long receipt, rolled
    // at both ends) shows each panel as an outline of its own: the outline
    // run on across one crease is itself a panel of the next, and is run on
    // again, up to kCreasesCrossed times, each outline so taken measured
    // against the first panel's score. A run that stops within the page (see
    // endsAcrossPaper) gives way to the panel joined to another one (see
    // joinedParts) when that outline holds the run (kRunHeld of it) and runs
    // on past the side the run gained, its middle twice kCreaseAlong of the
    // frame's longer side within: the panels of a folded page meet along
    // the fold, and the page's outline round them ends where its paper does.
    constexpr int kCreasesCrossed = 3;
    constexpr double kRunHeld = 0.95;
    const double panelScore = found.empty() ? 0 : found.front().score;
    std::vector<Scored> beforeCrossing;
    for (int crossed = 0; crossed < kCreasesCrossed; ++crossed) {
        const std::size_t whole = wholeAcrossCrease(w, found, panelScore);
        if (!whole) break;
        if (crossed == 0) beforeCrossing = found;
        toFront(found, whole);
    }
    const int gained = beforeCrossing.empty() ? -1 : sideGained(found.front().quad, beforeCrossing.front().quad);
    if (gained >= 0 && endsAcrossPaper(w, found.front().quad, gained))
        if (const auto joined = joinedParts(w, beforeCrossing)) {
            const Quad& run = found.front().quad;
            const cv::Point2d stop = (run[gained] + run[(gained + 1) % 4]) * 0.5;
            const double past = 2 * kCreaseAlong * std::max(w.size.width, w.size.height);
            if (sharedArea(*joined, run) >= kRunHeld * area(run) &&
                cv::pointPolygonTest(polygonOf(*joined), cv::Point2f(float(stop.x), float(stop.y)), true) > past) {
                const double score = beforeCrossing.front().score;
                found = std::move(beforeCrossing);
                found.insert(found.begin(), Scored{*joined, score});
            }
        }
    // One leaf of an open book runs on across its gutter to the spread.
    std::optional<Quad> leafOfSpread;
    if (const std::size_t spread = spreadPastGutter(w, found)) {
        leafOfSpread = found.front().quad;
        toFront(found, spread);
    }
    if (w.budget.widen)
        if (const auto whole = joinedParts(w, found)) found.insert(found.begin(), Scored{*whole, found.front().score});
    // A page holds pictures and tables whose outlines can score as well as
    // its own: among nested outlines of nearly the same score, with every
    // side well backed, the outer one is the page. On stills "well" leaves
    // room for a fingertip or a shadow band over a quarter of one side; live
    // frames, searched coarsely, keep the stricter floor, where desk texture
    // backs an enclosing outline nearly as well as paper does. On stills an
    // inner outline that is a sheet on something darker (see onSomething) is
    // a page lying beside other things, not a picture, and keeps its place;
    // so does a sheet that an outer outline only joins to a patch beside it
    // (see joinsPatch) or to the checked or striped cloth round it (see
    // clothRound), and a page whose outer outline is the paper it lies on
    // (see sheetBelow), blank or printed (see coversPrintBelow).
    const double weakestSide = w.budget.contours ? 0.75 : 0.85;
    // A band or a printed frame step barely enlarges the outline: the
    // outlines that may take its place are measured against the outline it
    // was taken over (and must still be larger than it, so that no two
    // outlines take turns).
    double bandBase = 0;
    // On stills a page lying on a sheet or a stack of sheets a little
    // larger than it, of paper alike, shows little change of colour across
    // its sides, and the outline round the sheets, paper against the desk,
    // outscores it: the largest outline the best one holds that scores from
    // three quarters of it, has every side well backed and lies on that
    // paper as a sheet of its own (see liesOnOwnSheet), the band between
    // them blank (see sheetBelow), takes its place. The rules below keep it
    // there, for the outline round it is the paper it lies on. A duller
    // tinted sheet on whiter paper may be a near copy of the outline round
    // both: the sheet below shows as a narrow strip beside it; so may a page
    // whose outline round both joins its own lines to the sheets' edges.
    if (w.budget.widen && found.size() > 1) {
        const Quad outer = found.front().quad;
        const double least = 0.75 * found.front().score;
        std::size_t pick = 0;
        for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
            const Quad& inner = found[i].quad;
            if (found[i].score < least || (pick && area(inner) <= area(found[pick].quad))) continue;
            // A page lying on the sheets is smaller than their outline: one
            // as large or larger, held but for a sliver past a corner (a
            // corner run out over the cloth), is that outline's near copy.
            if (area(inner) >= area(outer) || sharedArea(outer, inner) < 0.95 * area(inner)) continue;
            // Whether every side of the sheet is backed along three
            // quarters, scored when first needed.
            int backed = -1;
            auto sidesBacked = [&] {
                if (backed < 0) {
                    double parts[6];
                    scoreQuad(w, inner, parts);
                    backed = parts[1] >= weakestSide ? 1 : 0;
                }
                return backed == 1;
            };
            // A sheet that the best outline joins to the paper it lies on
            // (see joinsSheetToPaperBelow) takes its place, even as a near
            // copy of it: a page on a book closed at the book's edge.
            if (joinsSheetToPaperBelow(w, outer, inner) && sidesBacked()) {
                pick = i;
                continue;
            }
            // Sheets below a page lie shifted a little, and the outline
            // round them is only a little larger than the page: an outline
            // holding a far smaller one lying on the same paper holds a part
            // of the page (a form's print short of its blank margin, a
            // magazine page's columns), not a page lying on sheets.
            if (area(inner) < kSheetBelowShare * area(outer)) continue;
            bool duller = false, mixed = false;
            if (!liesOnOwnSheet(w, outer, inner, &duller, &mixed)) continue;
            if (!duller && !mixed && overlap(outer, inner, true) > 0.85) continue;
            if (sidesBacked() && sheetBelow(w, outer, inner, false) && bandOfPagePaper(w, outer, inner)) pick = i;
        }
        if (pick) toFront(found, pick);
    }
    // A sheet lying askew on a larger sheet, a printed document or a board
    // (see liesAskew) is the page: the nested-outline rules below, which
    // may take it over step by step through outlines that mix its sides
    // with the sheet's, hand it back when they end on such an outline.
    const std::optional<Quad> before = found.empty() ? std::nullopt : std::optional<Quad>(found.front().quad);
    for (bool moved = true; moved && !found.empty();) {
        moved = false;
        const Scored& inner = found.front();
        std::size_t pick = 0;
        bool pickedBand = false;
        // Whether the pick is a page in view found past the first 40 round
        // a printed frame sharing three of its sides (see below).
        bool pickedFarInView = false;
        // Whether the pick is a page running on past a narrow picture
        // printed to its end (see pastNarrowPrint).
        bool pickedNarrowPrint = false;
        // The first outline round the inner one past shade on its paper
        // (see shadeAcrossSide), taken only when no other is.
        std::size_t shadedPick = 0;
        // Whether the inner outline is a sheet on something darker, and
        // whether a side of it lies in a valley of shade (see foldAlongSide),
        // each measured once for all the outlines round it.
        signed char onDarker = -1, folded = -1;
        auto innerFolded = [&] {
            if (folded < 0) folded = foldAlongSide(w, inner.quad) ? 1 : 0;
            return folded == 1;
        };
        signed char onGlare = -1;
        auto innerOnGlare = [&] {
            if (onGlare < 0) onGlare = clippedBeyondASide(w, inner.quad) ? 1 : 0;
            return onGlare == 1;
        };
        auto innerOnSomething = [&] {
            if (onDarker < 0) onDarker = onSomething(w, inner.quad) && !innerFolded() ? 1 : 0;
            return onDarker == 1;
        };
        double pickArea = bandBase > 0 ? std::max(bandBase * 1.25, area(inner.quad)) : area(inner.quad) * 1.25;
        // The outer outlines looked at are the first 40. On stills, when none
        // of them is taken round an outline with a side in a valley of shade
        // (see foldAlongSide: one page of an open book, one half of a folded
        // page), the next 40 that are no near copies of it are looked at too:
        // near copies of that part, each as well backed, can fill the head of
        // the list and push the whole spread or page far down. Round print on
        // an overexposed page (clipped white beyond a side, see
        // clippedBeyondASide) the next 80 are: the page's outline, its sides
        // seen only in stretches, has many near copies of its own that the
        // print's outline and its copies outscore.
        // Past those, on stills, an outline closed by the border is still
        // looked at round one that is not, as a page running out of the
        // frame round a frame printed on it (see printedFrameIn): the
        // frame's rules and its table's make many near copies of it, each
        // scoring above the page, whose sides show in stretches. So is an
        // outline in view sharing three sides with it, as the page beyond
        // a rule printed across it (a table's top or bottom rule closing
        // the page's other three sides).
        std::size_t distinctBeyond = 0;
        const bool innerInView = !endsAtBorder(w, inner.quad);
        for (std::size_t i = 1; i < found.size(); ++i) {
            const Scored& outer = found[i];
            bool onlyRoundFrame = false;
            // Whether the page's print runs on across the side outer runs
            // inner on over (see pastPrintedOver), measured when first needed.
            int printedAcross = -1;
            auto printRunsOver = [&] {
                if (printedAcross < 0) printedAcross = pastPrintedOver(w, outer.quad, inner.quad) ? 1 : 0;
                return printedAcross == 1;
            };
            if (i >= 40) {
                if (!w.budget.widen || pick) break;
                const std::size_t distinctLooked = innerOnGlare() ? 80 : innerFolded() ? 40 : 0;
                if (distinctBeyond < distinctLooked) {
                    if (overlap(outer.quad, inner.quad, true) > 0.85) continue;
                    ++distinctBeyond;
                } else if (outer.score < 0.7 * inner.score) {
                    continue;
                } else if (!runsOnPastPrint(w, outer.quad, inner.quad) && !printRunsOver()) {
                    // The page running on past a picture printed to its end
                    // (see runsOnPastPrint) is looked at however far down,
                    // as one of the first 40: the paper this side of the
                    // picture has many near copies, each scoring above the
                    // page, whose sides show against the desk only along
                    // the picture.
                    if (!innerInView) continue;
                    if (!endsAtBorder(w, outer.quad) && sidesShared(w, outer.quad, inner.quad) < 3) continue;
                    onlyRoundFrame = true;
                }
            }
            if (outer.score < 0.7 * inner.score) continue;
            // A page with a band printed along one side (see bandAlongSide)
            // is barely larger than the rest of it, which the band and the
            // desk set off as a sheet on something darker: it is taken
            // without the rules below, which may still take a larger
            // outline round it. Its outer edge, against a desk of nearly
            // the band's brightness, backs it less well than the paper's
            // edge against the band backs the rest, so it may score lower.
            if (w.budget.widen && !pick && area(outer.quad) > area(inner.quad) && bandAlongSide(w, outer.quad, inner.quad)) {
                pick = i, pickArea = std::max(pickArea, area(outer.quad)), pickedBand = true;
                continue;
            }
            if (outer.score < 0.8 * inner.score) continue;
            // A page round a frame printed on it (see printedFrameIn) is
            // often barely larger than the frame, and its margin is blank
            // paper as a sheet's below a page is: on stills it is taken
            // however little larger, and the rules for a sheet on something
            // darker or on paper do not keep the frame.
            const bool frame = w.budget.widen && area(outer.quad) > area(inner.quad) &&
                               (!pick || area(outer.quad) > area(found[pick].quad)) && printedFrameIn(w, outer.quad, inner.quad);
            // A picture printed to the page's end may take up little of it
            // (a magazine's photo bled off along one side): on stills the
            // page running on past it (see pastNarrowPrint) is taken however
            // little larger than the paper this side of it, when nothing has
            // been yet; the picture's strip of colour, as blank as a sheet's
            // margin, is no sheet below, nor, its colours perhaps the desk's
            // (greens on green cloth), the cloth round the page.
            const bool narrowPrint = w.budget.widen && !frame && !onlyRoundFrame && !pick && area(outer.quad) <= pickArea &&
                                     pastNarrowPrint(w, outer.quad, inner.quad);
            // Nor does a side the page's print runs on across end it (see
            // pastPrintedOver: a curled end, a fold, a ruled line): on stills
            // the page past it is taken however little larger, and the paper
            // beyond that side, the page's own, is no sheet below.
            const bool printedOver = w.budget.widen && !frame && !onlyRoundFrame && !narrowPrint && !pick &&
                                     area(outer.quad) <= pickArea && printRunsOver();
            // Nor does a side that is only shade across the page's own paper
            // (see shadeAcrossSide: a curled end, a bend) end it: on stills
            // the page past it, scoring from nine tenths of the outline it
            // runs on, is taken however little larger, when the pass takes
            // no other outline (a curl's shade may lie on a line the print
            // runs on across, and the page past the curl is then found as
            // such). An outline closed by the frame's border is not: a pale
            // desk as even as the paper, the page's faint edge across it
            // blurred, runs on to the frame.
            const bool shadedOver = w.budget.widen && !frame && !onlyRoundFrame && !narrowPrint && !printedOver && !pick && !shadedPick &&
                                    area(outer.quad) <= pickArea && outer.score >= 0.9 * inner.score &&
                                    !endsAtBorder(w, outer.quad) && shadeAcrossSide(w, outer.quad, inner.quad);
            // The paper past such a side, the page's own, is no sheet below.
            const bool ownPaperPast = printedOver || shadedOver;
            if (!frame && !narrowPrint && !ownPaperPast && (onlyRoundFrame || area(outer.quad) <= pickArea)) continue;
            // An outline closed by the border is not taken round one that
            // is not (a page in view on a book or a board running out of the
            // frame), unless on stills it scores from nine tenths of it and
            // shares three of its sides: the part of a page this side of a
            // fold or a line across it, lying in view, the page beyond it
            // running out of the frame.
            // On stills an outline running out of the photo round an inner
            // outline wholly in view (see runsOutRound) counts as closed by
            // the border when it shares fewer than three sides with it: it
            // joins the page to lines beyond it that meet out of view (a
            // board's or a shadow's edges, the desk's grain), while a page
            // running out of the frame beyond its part in view (a spread
            // beyond one of its pages) shares three.
            const bool overBorder = !endsAtBorder(w, inner.quad) &&
                                    (endsAtBorder(w, outer.quad) || (w.budget.widen && runsOutRound(w, outer.quad, inner.quad) &&
                                                                     sidesShared(w, outer.quad, inner.quad) < 3));
            if (overBorder && !frame && !(w.budget.widen && outer.score >= 0.9 * inner.score && sidesShared(w, outer.quad, inner.quad) >= 3))
                continue;
            // Round a frame printed on a page running out of the photo, the
            // frame's corners beyond the frame are where its lines, found in
            // view, are taken to meet: only what shows of it must lie within.
            if (depthInside(outer.quad, frame && overBorder ? clampedToFrame(w, inner.quad) : inner.quad) <= -2) continue;
            double parts[6];
            scoreQuad(w, outer.quad, parts);
            // The outer outline ends at its corners: its lines run on past
            // them by little, or on stills by little once a pattern backing
            // lines on both sides of them past the corners is taken off (a
            // page lying along a desk's grain), unless one of its sides is
            // itself a line of the pattern (an outline closed along a
            // plank's seam beyond the page, or a board's edge beyond a sheet).
            // On stills a side that is one of a form's rules, with the inner
            // outline's paper on both sides of it, is print on the page and
            // no line of the desk (see hasDeskPatternSide).
            const bool endsAtCorners = parts[4] < 0.5 || (w.budget.widen && parts[5] < 0.5);
            // On stills an outer outline scoring below the inner one is not
            // taken when the desk shows within one of its corners (see
            // groundWithinCorner): it joins the edges of sheets of a stack,
            // each turned its own way below a page that stands out better.
            if (w.budget.widen && outer.score < inner.score && groundWithinCorner(w, outer.quad, brightestTenth(w, inner.quad)))
                continue;
            // The paper this side of a picture or a band printed to the
            // page's end, the darker print on its fourth side, is stepped
            // all round as a sheet on something darker is: the page running
            // on past the print, three of that paper's sides along its own
            // lines and shown running on (see runsOnPastPrint), is taken
            // round it. A sheet lying on something seldom lines up with it
            // on three sides.
            // A sheet round one part of it split off by a line across it
            // (an open book's spread round one page, a page round its part
            // beyond a shadow's edge) may be backed less well (see
            // partSplitAcross), and so may a page round a dark band printed
            // across its end (see darkBandAtEnd), and a page round an outline
            // closed along a line printed on it, its print running on across
            // that line (see pastPrintedOver) or the line a rule on its paper
            // (see pastRuleOnPaper): the page's own end beyond such a line
            // may part from a pale desk only faintly. Nor is a band of colour
            // printed to the page's end, the page's sides running on past
            // it, a sheet below the paper this side of it (see
            // colouredBandAtEnd). Nor, on stills, is an outline running out of
            // the frame that runs the page on past its side into the sheet or
            // the document it lies on (see endsOnOtherPaper).
            constexpr double kWeakestSpreadSide = 0.65;
            const bool backed = parts[1] >= weakestSide ||
                                (w.budget.widen && parts[1] >= kWeakestSpreadSide &&
                                 (partSplitAcross(w, outer.quad, inner.quad) || darkBandAtEnd(w, outer.quad, inner.quad) ||
                                  printRunsOver() || pastRuleOnPaper(w, outer.quad, inner.quad)));
            if (backed && endsAtCorners &&
                (frame || !(w.budget.widen && ((innerOnSomething() && !narrowPrint && !ownPaperPast && !runsOnPastPrint(w, outer.quad, inner.quad)) ||
                                               joinsPatch(w, outer.quad, inner.quad) || (!narrowPrint && clothRound(w, outer.quad, inner.quad)) ||
                                               deskBeyondOpenSide(w, outer.quad, inner.quad) ||
                                               (!narrowPrint && !ownPaperPast && sheetBelow(w, outer.quad, inner.quad, true, true) &&
                                                !colouredBandAtEnd(w, outer.quad, inner.quad)) ||
                                               joinsSheetToPaperBelow(w, outer.quad, inner.quad) ||
                                               coversPrintBelow(w, outer.quad, inner.quad) ||
                                               (!narrowPrint && !ownPaperPast && cornerBeyondFrame(w, outer.quad) &&
                                                endsOnOtherPaper(w, outer.quad, inner.quad) && !runsOnPastPrint(w, outer.quad, inner.quad))))) &&
                (parts[4] < 0.5 || !(w.budget.widen ? hasDeskPatternSide(w, outer.quad, inner.quad) : hasPatternSide(w, outer.quad))))
            {
                // shadedOver holds only while no outline has been kept yet.
                if (shadedOver) shadedPick = i;
                else
                    pick = i, pickArea = std::max(pickArea, area(outer.quad)), pickedBand = frame,
                    pickedFarInView = onlyRoundFrame && !endsAtBorder(w, outer.quad), pickedNarrowPrint = narrowPrint;
            }
        }
        if (!pick) pick = shadedPick;
        // An outer outline that joins a sheet within it to the paper the
        // sheet lies on (a page on a book, closed at the book's edge) gives
        // way to that sheet, or to the inner outline when it is the sheet.
        if (w.budget.widen && pick && !pickedBand)
            pick = sheetJoinedToPaperBelow(w, found, pick, inner.quad, 0.8 * inner.score, weakestSide);
        if (pick) {
            if (!pickedBand) bandBase = 0;
            else if (bandBase <= 0) bandBase = area(inner.quad);
            // Such a page, its side beyond the rule shown faintly, scores
            // well below the frame it is taken round; it keeps the frame's
            // score, which sets the measure other outlines' confidences are
            // taken against: with its own, lesser outlines beside it (a leaf
            // of the book the page lies on) would be reported too, and the
            // capture takes the largest.
            // So does a page run on past a narrow picture printed to its
            // end, its side beyond the picture shown faintly against the
            // desk: scoring below the paper this side of the picture, it
            // would leave a lesser outline round it (the page joined to the
            // cloth beside it) to be reported as well.
            if (pickedFarInView || pickedNarrowPrint) found[pick].score = std::max(found[pick].score, inner.score);
            toFront(found, pick);
            moved = true;
        }
    }
    if (w.budget.widen && before && found.front().quad != *before && liesAskew(w, found.front().quad, *before) &&
        sharedArea(found.front().quad, *before) >= 0.95 * area(*before)) {
        const auto back = std::find_if(found.begin(), found.end(), [&](const Scored& c) { return c.quad == *before; });
        if (back != found.end()) std::rotate(found.begin(), back, back + 1);
    }
    // Nor do they end on an outline running out of the frame round the page
    // in view that they started from, sharing three of its sides, whose
    // fourth closes out of view (see closesOutOfView: the page joined to a
    // stone's vein or a shadow's edge crossing a corner of the frame), when
    // it scores below nine tenths of the page: the page takes its place
    // back. Such an outline may still lead them on to a sheet within it;
    // one page of a spread, a side in a valley of shade (see foldAlongSide),
    // goes on to the spread running out of the frame.
    if (w.budget.widen && before && found.front().quad != *before) {
        const Scored& front = found.front();
        const auto back = std::find_if(found.begin(), found.end(), [&](const Scored& c) { return c.quad == *before; });
        if (back != found.end() && front.score < 0.9 * back->score && runsOutRound(w, front.quad, *before) &&
            closesOutOfView(w, front.quad, *before) && !foldAlongSide(w, *before))
            std::rotate(found.begin(), back, back + 1);
    }
    // Nor, on stills, on an outline running out of the frame round the page
    // they started from, which ends at its own margin there (see
    // endsAtOwnMargin: the page on a sheet running out of view), when the
    // page scores at least as well with every side well backed.
    if (w.budget.widen && before && found.front().quad != *before) {
        const auto back = std::find_if(found.begin(), found.end(), [&](const Scored& c) { return c.quad == *before; });
        if (back != found.end() && back->score >= found.front().score && endsAtOwnMargin(w, found.front().quad, *before)) {
            double parts[6];
            scoreQuad(w, *before, parts);
            if (parts[1] >= weakestSide) std::rotate(found.begin(), back, back + 1);
        }
    }
    // Nor do they end on an outline that runs a page they passed over on
    // past its end into bare desk (see pageEndInView): the page takes its
    // place.
    if (const std::size_t page = pageEndInView(w, found, weakestSide))
        toFront(found, page);
    // Nor do they end on an outline closed by the frame's border that runs
    // a page in view on over the sheet or the printed document it lies on
    // (see pageInViewOnOtherPaper): the page takes its place.
    if (const std::size_t page = pageInViewOnOtherPaper(w, found))
        toFront(found, page);
    // The rules above may end on an outline that joins a page's sides to
    // the edges of a sheet below it (see joinsPageToSheetBelow; a page lying
    // askew on it counts only when it scores at least as well, the outline's
    // lines beyond it running on along the sheet's paler edges), or to the
    // end of a whiter sheet squared with it on three sides (see
    // joinsPageToOtherSheet): the best scoring page it so joins, scoring
    // from four fifths of it with every side well backed, takes its place.
    // The leaf a spread was run on from across its gutter, and its near
    // copies, are no such page: the two leaves of an open book, lit apart
    // (a lamp on one, a window's light on the other), differ in tint as two
    // sheets do, but the valley of shade between them shows one paper
    // curving down into the binding, where a page's edge on a sheet below
    // is a step or a shadow on one hand only.
    // A stack may show more than one sheet below the page on top, each
    // shifted from under the one above: the outline so taken may itself
    // join that page to the edge of the next sheet down, and the step is
    // taken again from it, up to kSheetsBelow times, each time to an
    // outline within the last. No page so taken is closed by a shadow's
    // edge (see closedByShadow): a hard shadow across the page on top
    // divides its shaded paper from its lit paper as sharply as a duller
    // page's edge divides it from a whiter sheet.
    constexpr int kSheetsBelow = 3;
    for (int sheets = 0; sheets < kSheetsBelow && w.budget.widen && found.size() > 1; ++sheets) {
        const Quad outer = found.front().quad;
        const double least = 0.8 * found.front().score;
        bool stepped = false;
        for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40) && !stepped; ++i) {
            const Quad& inner = found[i].quad;
            if (found[i].score < least || sharedArea(outer, inner) < 0.95 * area(inner) ||
                (leafOfSpread && overlap(inner, *leafOfSpread, true) > 0.85) ||
                (!joinsPageToSheetBelow(w, outer, inner, found[i].score >= found.front().score) &&
                 !joinsPageToOtherSheet(w, outer, inner)) ||
                closedByShadow(w, outer, inner))
                continue;
            double parts[6];
            scoreQuad(w, inner, parts);
            if (parts[1] < weakestSide) continue;
            toFront(found, i);
            stepped = true;
        }
        if (!stepped) break;
    }
    // Nor, on stills, do they end on the book or board a page lies on, whose
    // spine or seam runs under the page (see linePassesUnder): the best
    // scoring outline it so passes under, held by the best one, scoring from
    // four fifths of it with every side well backed, takes its place.
    if (w.budget.widen && found.size() > 1) {
        const Quad outer = found.front().quad;
        const double least = 0.8 * found.front().score;
        std::size_t pick = 0;
        for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
            const Quad& inner = found[i].quad;
            if (found[i].score < least || (pick && found[i].score <= found[pick].score) ||
                sharedArea(outer, inner) < 0.95 * area(inner) || !linePassesUnder(w, outer, inner))
                continue;
            double parts[6];
            scoreQuad(w, inner, parts);
            if (parts[1] >= weakestSide) pick = i;
        }
        if (pick) toFront(found, pick);
    }
    // On stills the best outline may lay a side along a stripe of the cloth
    // beyond the page, or run a corner out over its checks: the largest
    // outline within it that it takes the cloth round (see clothBeyondPage),
    // scoring from kClothCopy of it with every side well backed, takes its
    // place, and so on inward while the strip left beyond the next one is
    // cloth too. A strip that is a band printed along the inner outline's
    // side (see bandAlongSide) is no cloth: a dark band with white letters
    // on a card lying across a white sheet on a dark felt holds the felt's
    // and the sheet's colours, yet ends at the card's corners.
    if (w.budget.widen && found.size() > 1) {
        constexpr double kClothCopy = 0.7;
        for (bool moved = true; moved;) {
            moved = false;
            const Quad outer = found.front().quad;
            const double least = kClothCopy * found.front().score;
            std::size_t pick = 0;
            for (std::size_t i = 1; i < std::min<std::size_t>(found.size(), 40); ++i) {
                const Quad& inner = found[i].quad;
                if (found[i].score < least || area(inner) >= area(outer) || (pick && area(inner) <= area(found[pick].quad)) ||
                    sharedArea(outer, inner) < 0.95 * area(inner))
                    continue;
                if (!clothBeyondPage(w, outer, inner) || bandAlongSide(w, outer, inner)) continue;
                double parts[6];
                scoreQuad(w, inner, parts);
                if (parts[1] < weakestSide) continue;
                pick = i;
            }
            if (pick) toFront(found, pick), moved = true;
        }
    }
    // A print barely larger than the picture on it, with a border of its
    // stock all round, takes the picture's place (see printRoundPicture).
    if (const std::size_t print = printRoundPicture(w, found, weakestSide))
        toFront(found, print);
    // So does a card with rounded corners round a portrait printed well
    // within its ends (see cardRoundPicture).
    if (const std::size_t card = cardRoundPicture(w, found))
        toFront(found, card);
    // A page held by a hand reaching in over one of its sides takes the
    // place of the outline joining it to the hand (see pageShortOfHand).
    if (const std::size_t page = pageShortOfHand(w, found))
        toFront(found, page);
    // A page held by one end, its outline closed short of the fingers along
    // a rule printed near that end, takes that outline's place (see
    // pageOnToHand).
    if (const std::size_t page = pageOnToHand(w, found))
        toFront(found, page);
    // A hard shadow across a page closes its lit part as well as the page's
    // own sides do (see pageThroughShadow): the page through the shade takes
    // the lit part's place, whichever rule above put that part first.
    if (const std::size_t whole = pageThroughShadow(w, found))
        toFront(found, whole);
    // Nor does the best outline run the page on into the desk beyond one of
    // its sides (see pageShortOfDesk): the page takes its place. A page on a
    // board may show the board beyond more than one side, each a near copy
    // run on over one of them: the step is taken again from the page so
    // found, once for each side at most.
    for (int sides = 0; sides < 4; ++sides) {
        const std::size_t page = pageShortOfDesk(w, found, weakestSide);
        if (!page) break;
        toFront(found, page);
    }
    // Nor does it end within the page's own ruling short of the frame's
    // border (see pageRunsOnPastRuling): the page running out of view does.
    if (const std::size_t page = pageRunsOnPastRuling(w, found))
        toFront(found, page);
    // Nor does it end a slip short of the barcode printed at its end (see
    // pastBarcode): the slip run on past it takes its place, with the
    // piece's score, which sets the measure other outlines' confidences
    // are taken against: its own, its sides past the barcode faint or
    // under fingers, would leave it unreported beside lesser outlines.
    if (const std::size_t slip = pastBarcode(w, bgrFull, found)) {
        found[slip].score = std::max(found[slip].score, found.front().score);
        toFront(found, slip);
    }
    // The outlines as found, before widening: near copies of one outline
    // are one object however each of them widens.
    std::vector<Quad> asFound;
    for (const auto& c : found) asFound.push_back(c.quad);
    // Only the best outline goes out over a band printed to its end: a
    // lesser one so widened (a page's copy reaching over its board's clip,
    // a near copy of the page) can take the place of the outline the rules
    // below would report. Every outline widened so then goes out to where
    // its sides end across white paper (see outToWhereSidesEnd): the capture
    // takes the largest outline reported, often a block of print's. A page
    // is not widened out over what lies round it (see widenedOnItsPaper),
    // nor over a sheet lying turned below it (see widensOntoSheetBelow), nor
    // past its own end (see backWhereSidesStop).
    if (w.budget.widen)
        for (std::size_t i = 0; i < std::min(found.size(), w.budget.refined); ++i) {
            Quad widened = widenedOnItsPaper(w, found[i].quad, lines, i == 0);
            widened = widensOntoSheetBelow(w, found[i].quad, widened, i == 0) ? found[i].quad : offSheetBelow(w, found[i].quad, widened);
            widened = backWhereSidesStop(w, found[i].quad, widened);
            found[i].quad = outToWhereSpecksStop(w, outToWhereSidesEnd(w, widened));
        }
    // A page round a table printed on it, widened out of view past the
    // table's rules, takes the place of the table's own outline (see
    // pageRoundPrintedRules).
    if (w.budget.widen)
        if (const std::size_t page = pageRoundPrintedRules(w, found, asFound)) {
            toFront(found, page);
            std::rotate(asFound.begin(), asFound.begin() + long(page), asFound.begin() + long(page) + 1);
        }
    // A best outline lying at the photo's edge, cut by the frame, gives way
    // to a slip wholly in view beside it (see slipInViewBesideCut): the slip
    // takes its place with its score, which sets the measure the others are
    // taken against, and the outline set aside goes unreported with the
    // pieces of it (half of each within it): handed the sheet, the capture
    // would take it for the larger outline.
    std::optional<Quad> cutAside;
    if (w.budget.widen)
        if (const std::size_t slip = slipInViewBesideCut(w, found)) {
            cutAside = found.front().quad;
            found[slip].score = std::max(found[slip].score, found.front().score);
            toFront(found, slip);
            std::rotate(asFound.begin(), asFound.begin() + long(slip), asFound.begin() + long(slip) + 1);
        }
    // An outline round a sheet that is brighter than what lies all round it,
    // with room between the two on every side, is what the sheet lies on (a
    // clipboard, a board, a desk's pattern), not the page: a picture on a
    // page is darker than the paper round it. A sheet takes the place of the
    // outline it lies in.
    if (w.budget.widen) {
        std::vector<char> drop(found.size(), 0);
        std::vector<std::size_t> sheetIn(found.size(), 0);
        std::vector<char> joined(found.size(), 0);  // dropped as joining a sheet to its board
        const double room = 0.02 * std::max(w.size.width, w.size.height);
        // Sheets are looked for among the first 24 outlines, and further
        // down until 24 distinct shapes are seen: a board's near copies (a
        // side on the grain beside it, a corner on the next seam) can fill
        // the head of the list and push the sheet on it, whose side a clip
        // breaks, far down. A sheet found that far down drops only outlines
        // that are no sheets on something darker themselves: a page's own
        // printed frame, brighter within than its rule, is no page on it.
        const std::size_t first = 2 * w.budget.refined;
        std::vector<Quad> distinct;
        std::vector<signed char> isSheet(found.size(), -1);  // onSomething, measured when needed
        auto sheet = [&](std::size_t k) {
            if (isSheet[k] < 0) isSheet[k] = onSomething(w, found[k].quad) ? 1 : 0;
            return isSheet[k] == 1;
        };
        for (std::size_t j = 0; j < found.size() && (j < first || distinct.size() < first); ++j) {
            bool copy = false;
            for (const auto& d : distinct) copy = copy || overlap(found[j].quad, d, true) > 0.85;
            if (!copy) distinct.push_back(found[j].quad);
            if (!sheet(j)) continue;
            // Every outline round the sheet goes, however far down the list:
            // near copies of a board's outline are many, and one left below
            // the sheets looked for would still be reported beside the sheet.
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (i == j || drop[i] || found[j].score < 0.7 * found[i].score) continue;
                // An outline that joins the sheet's sides to the board's
                // edge across the board (see joinsSheetToBoard) goes even
                // when it is brighter than what lies round it: the page's
                // own paper fills most of it.
                // A board, a clipboard or a tray is not much larger than the
                // sheet on it: an outline far larger than a brighter patch
                // within it is a dark page round a picture printed on it.
                if (!(j >= first && sheet(i)) && depthInside(found[i].quad, found[j].quad) >= room &&
                    area(found[j].quad) >= kSheetOnBoardShare * area(found[i].quad))
                    drop[i] = 1, sheetIn[i] = j;
                else if (joinsSheetToBoard(w, found[i].quad, found[j].quad, room))
                    drop[i] = 1, sheetIn[i] = j, joined[i] = 1;
            }
        }
        // Near copies of an outline joining a sheet to the board's edge
        // that reach beyond it (a side on the grain beside the board) and
        // score no better are that outline too, and go with it, as do
        // outlines round all of it that score no better (the board joined to
        // a line of the desk beyond it); copies within it may be the sheet's
        // own.
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!joined[i]) continue;
            for (std::size_t k = 0; k < found.size(); ++k)
                if (!drop[k] && k != sheetIn[i] && found[k].score <= found[i].score &&
                    depthInside(found[i].quad, found[k].quad) < -0.25 * room &&
                    (overlap(found[i].quad, found[k].quad, true) > 0.85 ||
                     sharedArea(found[k].quad, found[i].quad) >= 0.95 * area(found[i].quad)) &&
                    !sheet(k))
                    drop[k] = 1, sheetIn[k] = sheetIn[i];
        }
        std::vector<Scored> keptOnes;
        std::vector<Quad> keptAsFound;
        std::vector<char> placed(found.size(), 0);
        auto place = [&](std::size_t k) {
            if (placed[k] || drop[k]) return;
            placed[k] = 1;
            keptOnes.push_back(found[k]);
            keptAsFound.push_back(asFound[k]);
        };
        // A sheet dropped in turn for a sheet within it hands its place on.
        for (std::size_t i = 0; i < found.size(); ++i) {
            std::size_t k = i;
            for (std::size_t steps = 0; drop[k] && steps < found.size(); ++steps) k = sheetIn[k];
            place(k);
        }
        // A sheet handed the best outline's place is now the best outline,
        // and goes out over a band printed to its end as that one did: the
        // paper below a page's dark header (a page on a clipboard, the clip
        // over its top) is the sheet brighter than all round it, and the
        // page ends at the header's far edge.
        const bool handedOn = !found.empty() && drop[0];
        found = std::move(keptOnes);
        asFound = std::move(keptAsFound);
        if (handedOn && !found.empty()) found.front().quad = widenedOnItsPaper(w, asFound.front(), lines, true);
    }
    if (w.budget.widen && !found.empty())
        found.front().quad = overBandPastSweep(w, found.front().quad, outOverSamePaper(w, found.front().quad), lines);
    if (w.budget.widen && !found.empty()) found.front().quad = outToBorderPastRule(w, found.front().quad);
    if (w.budget.widen && !found.empty()) found.front().quad = inToPageOnSheet(w, found.front().quad);
    if (w.budget.widen && !found.empty()) found.front().quad = inToWherePrintStops(w, found.front().quad);
    if (w.budget.widen && !found.empty()) found.front().quad = inToEndShortOfBorder(w, found.front().quad, lines);
    // Keep distinct outlines only: a near copy of a better one is dropped.
    std::vector<Scored> kept;
    std::vector<std::size_t> keptFrom;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Scored& c = found[i];
        bool duplicate = false;
        for (std::size_t k = 0; k < kept.size(); ++k)
            duplicate |= overlap(c.quad, kept[k].quad, w.budget.widen) > 0.85 ||
                         overlap(asFound[i], asFound[keptFrom[k]], w.budget.widen) > 0.85;
        if (!duplicate) kept.push_back(c), keptFrom.push_back(i);
        if (kept.size() >= w.budget.refined) break;
    }
    // A lesser outline that ends at the inner edge of a band printed to the
    // page's end, where the best outline runs over that band, is the same
    // page short of its band (see outToBestOverBand). The capture takes the
    // largest outline reported, and the page so widened is the one to take.
    if (w.budget.widen && kept.size() > 1)
        for (std::size_t k = 1; k < kept.size(); ++k) kept[k].quad = outToBestOverBand(w, kept[k].quad, kept.front().quad);
    const double radius = std::max(4.0, 4.0 / w.scale);
    // The outline confidences are measured against: the best one that has
    // the geometry the request asks for. One it rules out (a quad run on
    // along a shadow to a far corner) must not make the page look like noise.
    double bestScore = 0;
    // Confidence is relative to the most salient outline of the image, and
    // grows with the score: on stills a score from 0.5 reaches a request's
    // 0.8, on live frames one from 0.64. The still path's finer search and
    // its rules make an outline of a modest score, a page with a faint side
    // on a pale desk or on printed paper, worth reporting: measured, a floor
    // of 0.64 there lost more pages than it kept out noise, which the
    // relative part keeps out.
    // An outline whose corners lie off square on the photo by more than the
    // request allows, passing only as a tilted rectangle, must stand out more
    // (kTiltedConfidencePerScore): outlines on a desk's bare texture or grain
    // slant as often as not, and a tilted page stands out well. Measured, the
    // live frames' 1.25 lost tilted pages that 1.4 keeps, and kept few more
    // outlines off bare desks.
    const double perScore = w.budget.widen ? kStillConfidencePerScore : kConfidencePerScore;
    auto confidenceOf = [&](double score, double per) {
        return std::clamp(score * per, 0.0, 1.0) * std::pow(std::min(1.0, score / bestScore), 4);
    };
    // Outlines far weaker than the best are noise whatever the request
    // allows.
    const double confidenceNeeded = std::max(double(options.minimumConfidence), kConfidenceFloor);
    std::vector<Quad> reported;  // working pixels
    // The same in source pixels, for the plane test below: the score, and
    // for an outline whose corners lie off square on the image by more than
    // the request allows (passing only as a tilted rectangle) the focal
    // length that squares it, else 0.
    struct Shown {
        Quad quad;
        double score, tiltedFocal;
    };
    std::vector<Shown> shown;
    // The best outline when it is refused only for being narrower than the
    // request allows (source pixels), else none.
    std::optional<Quad> narrowBest;
    // That outline in working pixels.
    std::optional<Quad> narrowBestFound;
    // Whether that narrow outline is a slip lying on what is round it:
    // brighter than what lies just outside it on every side in view (see
    // steppedAllRound), as a receipt on a book, a sheet or a board is.
    bool narrowOnSomething = false;
    // Whether it lies on what is round it, or against a whiter sheet beside
    // it (see slipOnPaper).
    bool slipLies = false;
    // A tilted outline is not reported round a better outline it holds that
    // lies on another plane (see onAnotherPlane), whichever of the two comes
    // first. One closed by the frame's border is judged on no plane (see
    // below).
    auto displaces = [&](const Shown& outer, const Shown& inner) {
        return outer.tiltedFocal > 0 && inner.score > outer.score && sharedArea(outer.quad, inner.quad) >= 0.9 * area(inner.quad) &&
               onAnotherPlane(outer.quad, outer.tiltedFocal, inner.quad, bgrFull.size());
    };
    // On stills, a slip (an outline far longer than it is wide: a receipt, a
    // strip of tickets) lying on the paper of an outline round nearly all of
    // it that scores less than the slip (see slipOnLeaf) leaves that outline
    // unreported, whichever of the two comes first: that outline is the book
    // or the sheet below, not the page. The nested-outline rule can put the
    // paper below ahead of a slip scoring better, and the mixed detection
    // takes the largest outline it is given.
    // So does such a slip lying on an outline that scores better, when the
    // slip scores from kSlipOnBetterLeaf of the best outline and is of
    // another stock than the paper round it (see slipOfOtherStock): an open
    // book's spread or a sheet closed against the desk stands out more than
    // a receipt's thin, pale paper on it. Not when the slip runs across that
    // outline (see spansAcross), when the outline is closed by the frame's
    // border (a leaf in view shows all round the slip), nor when the slip
    // is nothing the request or a caller's fallback can report: the outline
    // below is then better than nothing, nor when an outline off that
    // paper scores nearly as well as the slip (see rivalBeside). Every
    // outline lying on that paper or holding the slip that the slip covers a
    // part of (kSlipCovers of it), and that is no piece of the slip, goes
    // too: a leaf of the spread under one end of the receipt, the receipt
    // joined to the leaf beyond.
    std::vector<const Scored*> underSlips;
    if (w.budget.widen && !kept.empty()) {
        std::vector<std::pair<const Scored*, const Scored*>> onBetter;  // slip, outline below
        const double standsOut = kSlipOnBetterLeaf * kept.front().score;
        // Whether the slip is what the request or a caller's fallback to any
        // proportions (with corners square on the photo) can report: the
        // outline below it is better than nothing.
        auto slipComesOut = [&](const Quad& q) {
            return passes(q, w.size, options) ||
                   (passesAnyProportions(q, w.size, options) && cornerDeviation(q) <= options.quadratureTolerance);
        };
        for (const auto& c : kept) {
            if (proportionsOf(c.quad) >= kSlipProportions) continue;
            for (const auto& o : kept) {
                if (&o == &c || sharedArea(o.quad, c.quad) < kSlipHeld * area(c.quad)) continue;
                const bool better = o.score >= c.score;
                if (better && (c.score < standsOut || !slipComesOut(c.quad) || endsAtBorder(w, o.quad) ||
                               spansAcross(o.quad, c.quad) || rivalBeside(kept, c.score, o.quad)))
                    continue;
                std::vector<std::pair<cv::Vec3d, cv::Vec3d>> paperSides;
                if (!slipOnLeaf(w, o.quad, c.quad, &paperSides) || (better && !slipOfOtherStock(paperSides))) continue;
                underSlips.push_back(&o);
                if (better) onBetter.emplace_back(&c, &o);
            }
        }
        auto isSlip = [&](const Scored* r) {
            return std::any_of(onBetter.begin(), onBetter.end(), [&](const auto& p) { return p.first == r; });
        };
        for (const auto& [slip, below] : onBetter)
            for (const auto& r : kept)
                if (&r != slip && !isSlip(&r) && !withinSlip(slip->quad, r.quad) &&
                    sharedArea(r.quad, slip->quad) >= kSlipCovers * area(r.quad) &&
                    (sharedArea(below->quad, r.quad) >= 0.9 * area(r.quad) ||
                     sharedArea(r.quad, slip->quad) >= kSlipHeld * area(slip->quad)))
                    underSlips.push_back(&r);
    }
    // Nor, on stills, is the book or board the best outline lies on, its
    // spine or seam running under it (see linePassesUnder), nor any outline
    // on that book that the best one covers a part of and does not hold: a
    // leaf of the spread under one end of the page, the page joined to the
    // leaf beyond. The mixed detection takes the largest outline it is given.
    if (w.budget.widen && kept.size() > 1) {
        const Quad& page = kept.front().quad;
        for (const auto& below : kept) {
            if (&below == &kept.front() || sharedArea(below.quad, page) < 0.95 * area(page) ||
                !linePassesUnder(w, below.quad, page))
                continue;
            underSlips.push_back(&below);
            for (const auto& r : kept)
                if (&r != &kept.front() && !withinSlip(page, r.quad) &&
                    sharedArea(below.quad, r.quad) >= 0.9 * area(r.quad) &&
                    sharedArea(r.quad, page) >= kSlipCovers * area(r.quad))
                    underSlips.push_back(&r);
        }
    }
    for (const auto& c : kept) {
        if (std::find(underSlips.begin(), underSlips.end(), &c) != underSlips.end()) continue;
        // On stills, a best outline far off square gives way to a slip
        // nearly as good that is square on the photo (see givesWayToSlip).
        if (w.budget.widen && out.empty() && givesWayToSlip(kept, c, w.size, options)) continue;
        // One outline per object: a near copy of a better outline is not
        // reported.
        bool variant = false;
        for (const auto& r : reported) variant |= overlap(c.quad, r, w.budget.widen) > 0.7;
        if (variant) continue;
        // Nor is the outline a slip in view took the place of, nor a piece
        // of it.
        if (cutAside && sharedArea(*cutAside, c.quad) >= 0.5 * area(c.quad)) continue;
        // Once the best outline is known, a confidence does not depend on
        // the corners: an outline that falls short is not refined at all.
        if (bestScore > 0 && confidenceOf(c.score, perScore) < confidenceNeeded) continue;
        // On stills, an outline joining a better one to a patch beside it
        // is not reported.
        if (w.budget.widen && joinsReportedToPatch(w, c.quad, reported)) continue;
        // Nor is one round a narrow best outline that is no paper beyond
        // it (see holdsSlipOnGround).
        if (w.budget.widen && narrowBestFound && holdsSlipOnGround(w, c.quad, *narrowBestFound)) continue;
        // Nor is one beside a better one that closes on that one's side,
        // judged as found too: a patch of desk closed on a receipt's side
        // goes out over the receipt's bright paper beyond that side as a
        // picture's edge goes out to its page's end (see widenToPaper), and
        // then holds the receipt. A narrow best outline, refused below, is
        // such a better one: the patch reported beside it is what the mixed
        // detection takes, and its fallback for the receipt never runs.
        const Quad& cAsFound = asFound[keptFrom[std::size_t(&c - kept.data())]];
        auto closesOn = [&](const Quad& r) {
            return closesOnSideOf(w, c.quad, r) || (cAsFound != c.quad && closesOnSideOf(w, cAsFound, r));
        };
        if (w.budget.widen && (std::any_of(reported.begin(), reported.end(), closesOn) || (narrowBestFound && closesOn(*narrowBestFound))))
            continue;
        // Nor is one round a better one that takes in the cloth beside it.
        if (w.budget.widen && std::any_of(reported.begin(), reported.end(), [&](const Quad& r) { return clothRound(w, c.quad, r); }))
            continue;
        // Nor, on stills, is a lesser one with a corner beyond the frame round
        // the best outline wholly in view, sharing three of its sides, whose
        // fourth closes out of view (see closesOutOfView: the page joined to
        // a hand reaching in over its side, a stone's vein or a shadow's edge
        // crossing a corner of the frame). The nested-outline rules give such
        // an outline back when they end on it, but one scoring nearly as well
        // as the page is still reported beside it, and the mixed detection
        // takes the largest outline it is given. A letter folded in three
        // has valleys of shade at its folds (see foldAlongSide) and is no
        // spread's leaf: a spread running out of the frame beyond its leaf
        // closes, if at all, across the frame, so no exception is made here.
        if (w.budget.widen && &c != &kept.front() && c.score < kept.front().score && !runsOutOfView(w, kept.front().quad) &&
            cornerBeyondFrame(w, c.quad) && closesOutOfView(w, c.quad, kept.front().quad))
            continue;
        Quad q;
        for (int i = 0; i < 4; ++i) q[i] = c.quad[i] * (1 / w.scale);
        q = refineQuad(bgrFull, q, radius, w.budget.contours, false, w.budget.contours);
        // The last pass takes each side's bow into account (chordOfBow); its
        // band is wide enough to hold the ends of a side bowed by the lens.
        if (w.budget.refinePasses > 1)
            q = refineQuad(bgrFull, q, std::max(2.0, radius / 2), w.budget.contours, w.budget.contours, w.budget.contours);
        // On stills a side found on a line printed on the page goes out to
        // the page's end beyond it (see outToPapersEnd).
        if (w.budget.widen) q = outToPapersEnd(bgrFull, q, 1 / w.scale);
        // The best outline's corners go out to a curled end's tips (see
        // outToCurledTips), and a slip's to where its end's edge runs on
        // past a corner its long side's line fell short of (see
        // outToEndsTip), measured on the working image.
        if (w.budget.widen && out.empty()) {
            Quad atWork;
            for (int k = 0; k < 4; ++k) atWork[k] = q[k] * w.scale;
            const Quad tips = outToEndsTip(w, outToCurledTips(w, atWork));
            for (int k = 0; k < 4; ++k)
                if (tips[k] != atWork[k]) q[k] = tips[k] * (1 / w.scale);
        }
        // The best outline closed by the border where the page's side shows
        // from a corner in view to the border (see sideOutOfFrame) is closed
        // by that side instead, refined over the stretch in view, its far
        // corner beyond the frame.
        if (out.empty())
            if (const auto cut = sideOutOfFrame(w, c.quad)) {
                const int i = cut->border, j = (i + 1) % 4;
                const cv::Point2d a = cut->corner * (1 / w.scale), b = cut->exit * (1 / w.scale);
                // The side must refine to an edge near the line found (the
                // search's steps are coarse): with none, or one that turns
                // far from it, the side is left on the border.
                const Line found = Line::through(a, b);
                const auto fit = refineSide(bgrFull, a, b, inwardNormal(a, b, centreOf(q)), radius);
                const double off = 4 / w.scale;
                const bool keeps = fit && std::abs(fit->dir.cross(found.dir)) < std::sin(8 * kPi / 180) &&
                                   fit->distance(a) <= off && fit->distance(b) <= off;
                const Line side = keeps ? *fit : found;
                const auto p = intersect(side, Line::through(q[(i + 3) % 4], q[i]));
                const auto r = intersect(side, Line::through(q[(j + 1) % 4], q[j]));
                if (keeps && p && r) {
                    Quad moved = q;
                    moved[i] = *p, moved[j] = *r;
                    if (isConvex(moved)) q = moved;
                }
            }
        q = orderCorners(q);
        if (!passes(q, bgrFull.size(), options)) {
            // On stills, a better outline refused only for being narrower
            // than the request allows (a receipt, a strip of tickets) is
            // still what the image shows most: it sets the measure, so that
            // a part of it cut off along a line of print is not reported
            // for it. One whose corners lie off square on the photo does
            // not: a caller's fallback for the narrow outline would refuse
            // it on its angles, leaving nothing; it is reported here when
            // it is a slip seen at a slant (see slantedSlip).
            bool slanted = false;
            if (bestScore <= 0 && w.budget.widen) {
                if (passesAnyProportions(q, bgrFull.size(), options)) {
                    if (cornerDeviation(q) <= options.quadratureTolerance) {
                        bestScore = c.score, narrowBest = q, narrowBestFound = c.quad;
                        narrowOnSomething = steppedAllRound(w, c.quad, kSlipStep);
                        slipLies = narrowOnSomething || slipOnPaper(w, c.quad);
                    } else {
                        // Nor is one beside which an outline half beyond
                        // it scores nearly as well (from kSlipRival of it)
                        // unless it lies on what is round it: a band of a
                        // folded page between the fold and a side, the rest
                        // of the page beyond the fold.
                        slanted = slantedSlip(q, bgrFull.size()) &&
                                  (!rivalBeside(kept, c.score, c.quad) || steppedAllRound(w, c.quad, kSlipStep) ||
                                   slipOnPaper(w, c.quad));
                    }
                }
            }
            if (!slanted) continue;
        }
        if (bestScore <= 0) bestScore = c.score;
        // Nor, when that narrow outline is a slip lying on something (see
        // slipOnPaper), is a piece of it or an outline round it: a piece cut
        // off along a line of print or at the edge of a sheet below it, the
        // slip joined to the sheet it lies against or to the stack it lies
        // on.
        if (narrowBest && slipLies &&
            (withinSlip(*narrowBest, q) || sharedArea(q, *narrowBest) >= kSlipHeld * area(*narrowBest)))
            continue;
        // Nor is a piece of that narrow outline cut off across it: handed a
        // part of a receipt, a caller would not fall back to a request of any
        // proportions, which finds the whole one.
        if (narrowBest && cutAcross(*narrowBest, q)) continue;
        // Nor is what such a slip lies on, an outline round nearly all of
        // it: the mixed detection takes the largest outline it is given.
        if (narrowBest && narrowOnSomething && sharedArea(q, *narrowBest) >= kSlipHeld * area(*narrowBest)) continue;
        // Nor is a lesser outline off it (half of it or more beyond it) that
        // is smaller round than it: the mixed detection takes the largest
        // outline it is given, which the narrow one would be if reported,
        // and handed a note or a card beside a receipt it takes that and
        // never falls back to any proportions, which finds the receipt.
        // Nor, however large round, is an outline off it lying at the
        // photo's edge (see atPhotosEdge) that scores less than a ninth more
        // than it (see kSlipRival), the narrow one wholly in view: a sheet
        // cut by the frame beside the receipt the photo was taken of.
        if (narrowBest && sharedArea(q, *narrowBest) < 0.5 * area(q) &&
            ((c.score < bestScore && cv::arcLength(polygonOf(q), true) < cv::arcLength(polygonOf(*narrowBest), true)) ||
             (kSlipRival * c.score <= bestScore && atPhotosEdge(w, c.quad) && !runsOutOfView(w, *narrowBestFound))))
            continue;
        const bool tilted = cornerDeviation(q) > options.quadratureTolerance;
        const double confidence = confidenceOf(c.score, tilted ? std::min(perScore, kTiltedConfidencePerScore) : perScore);
        if (confidence < confidenceNeeded) continue;
        // An outline closed by the frame's border claims no plane: the
        // border is where the photo ends, not a side of the page, and the
        // corners it makes with the page's sides are not the page's, so a
        // page cut by the frame at a slant passes only as a tilted rectangle
        // whatever plane it lies on (see displaces).
        const bool claimsPlane = tilted && !endsAtBorder(w, c.quad);
        const Shown now{q, c.score, claimsPlane ? squareOn(q, bgrFull.size()).focal : 0};
        if (std::any_of(shown.begin(), shown.end(), [&](const Shown& other) { return displaces(now, other); })) continue;
        // On stills, of two outlines crossing each other the one lying
        // under the other is not reported (see whichLiesUnder), whichever
        // comes first.
        std::vector<int> under(reported.size(), 0);
        if (w.budget.widen)
            for (std::size_t r = 0; r < reported.size(); ++r) under[r] = whichLiesUnder(w, c.quad, reported[r]);
        if (std::find(under.begin(), under.end(), 1) != under.end()) continue;
        // Nor is an outline reported before this one that holds it and takes
        // in the cloth round it (see clothRound), when this one shares one
        // of its sides at most: a page's own outline may score less than the
        // page and the cloth round it, while a piece of a sheet cut across it
        // or off at a corner (two sides shared or three) is no page, be it
        // the piece of a receipt beside fingers lying across it, whose skin
        // passes for cloth, or the part of a patterned card out of a shadow.
        for (std::size_t r = shown.size(); r-- > 0;)
            if (displaces(shown[r], now) ||
                (w.budget.widen && (under[r] < 0 ||
                                    (sidesShared(w, reported[r], c.quad) < 2 && clothRound(w, reported[r], c.quad))))) {
                reported.erase(reported.begin() + long(r));
                shown.erase(shown.begin() + long(r));
                out.erase(out.begin() + long(r));
            }
        reported.push_back(c.quad);
        shown.push_back(now);
        out.push_back(toObservation(q, bgrFull.size(), confidence));
        if (options.maximumObservations > 0 && int(out.size()) >= options.maximumObservations) break;
    }
    return out;
}

}  // namespace

namespace {

// The tables of the 8-bit Lab conversion, computed in the same software
// floating point, rounded the same way: the sRGB gamma of each 8-bit level
// scaled to 255 * 8, and Lab's cube root (linear near black) of each step of
// 1 / (255 * 8) scaled to 2^15; the XYZ rows over B, G, R, each divided by
// D65's white, scaled to 2^12.
struct LabTables {
    static constexpr int kGammaShift = 3, kXyzShift = 12, kCbrtShift = kXyzShift + kGammaShift;
    static constexpr int kCbrtSize = 256 * 3 / 2 * (1 << kGammaShift);
    std::array<int, 256> gamma{};
    std::array<int, kCbrtSize> cbrt{};
    std::array<int, 9> rows{};
    // Each level's gamma times each coefficient, row by row, B, G and R
    // after one another (terms[row * 768 + channel * 256 + level]).
    std::array<int, 9 * 256> terms{};

    LabTables() {
        using cv::softdouble;
        using cv::softfloat;
        const softdouble threshold = softdouble(809) / softdouble(20000), lowScale = softdouble(323) / softdouble(25),
                         power = softdouble(12) / softdouble(5), shift = softdouble(11) / softdouble(200);
        const softfloat levels(255), gammaScale(255 * (1 << kGammaShift));
        for (int i = 0; i < 256; ++i) {
            const softdouble x = softdouble(softfloat(i) / levels);
            const softfloat linear =
                x <= threshold ? softfloat(x / lowScale) : softfloat(cv::pow((x + shift) / (softdouble::one() + shift), power));
            gamma[std::size_t(i)] = cvRound(gammaScale * linear);
        }
        const softfloat step = softfloat::one() / gammaScale, cbrtScale(1 << kCbrtShift);
        const softfloat knee = softfloat(216) / softfloat(24389), slope = softfloat(841) / softfloat(108),
                        bias = softfloat(16) / softfloat(116);
        for (int i = 0; i < kCbrtSize; ++i) {
            const softfloat x = step * softfloat(i);
            cbrt[std::size_t(i)] = cvRound(cbrtScale * (x < knee ? cv::mulAdd(x, slope, bias) : cv::cbrt(x)));
        }
        // sRGB to XYZ, rows X, Y, Z over R, G, B; D65's white.
        const double toXyz[9] = {0.412453, 0.357580, 0.180423, 0.212671, 0.715160,
                                 0.072169, 0.019334, 0.119193, 0.950227};
        const double white[3] = {0.950456, 1.0, 1.088754};
        const softdouble unit(1 << kXyzShift);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rows[std::size_t(r * 3 + 2 - c)] = cvRound(unit * softdouble(toXyz[r * 3 + c]) / softdouble(white[r]));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v)
                    terms[std::size_t(r * 768 + c * 256 + v)] = gamma[std::size_t(v)] * rows[std::size_t(r * 3 + c)];
    }
};

}  // namespace

void labChroma(const cv::Mat& bgr, cv::Mat& a, cv::Mat& b) {
    static const LabTables t;
    CV_Assert(bgr.depth() == CV_8U && (bgr.channels() == 3 || bgr.channels() == 4));
    a.create(bgr.size(), CV_8U), b.create(bgr.size(), CV_8U);
    const int cn = bgr.channels();
    constexpr int half = 1 << (LabTables::kXyzShift - 1), offset = (128 << LabTables::kCbrtShift) + (1 << (LabTables::kCbrtShift - 1));
    const int* f = t.cbrt.data();
    const int* r = t.terms.data();  // 256 values of each of the nine terms
    for (int y = 0; y < bgr.rows; ++y) {
        const uchar* p = bgr.ptr<uchar>(y);
        uchar* oa = a.ptr<uchar>(y);
        uchar* ob = b.ptr<uchar>(y);
        for (int x = 0; x < bgr.cols; ++x, p += cn) {
            const int* t0 = r + p[0];
            const int* t1 = r + 256 + p[1];
            const int* t2 = r + 512 + p[2];
            const int fx = f[(t0[0] + t1[0] + t2[0] + half) >> LabTables::kXyzShift];
            const int fy = f[(t0[768] + t1[768] + t2[768] + half) >> LabTables::kXyzShift];
            const int fz = f[(t0[1536] + t1[1536] + t2[1536] + half) >> LabTables::kXyzShift];
            oa[x] = cv::saturate_cast<uchar>((500 * (fx - fy) + offset) >> LabTables::kCbrtShift);
            ob[x] = cv::saturate_cast<uchar>((200 * (fy - fz) + offset) >> LabTables::kCbrtShift);
        }
    }
}

std::vector<RectangleObservation> detectRectangles(const cv::Mat& image, const RectangleDetectionOptions& options) {
    try {
        if (image.empty() || image.depth() != CV_8U || image.cols < 8 || image.rows < 8) return {};
        if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4) return {};
        return detect(image, options, options.workingSide > 0 ? std::clamp(options.workingSide, 64, 4096) : kWorkingSide);
    } catch (const cv::Exception&) {
        return {};
    }
}

RectangleTracker::RectangleTracker(RectangleObservation initial) : current_(initial) {}

std::optional<RectangleObservation> RectangleTracker::track(const cv::Mat& frame) {
    if (lastFrame_) return std::nullopt;
    auto tracked = follow(frame);
    if (!tracked) lastFrame_ = true;
    return tracked;
}

std::optional<RectangleObservation> RectangleTracker::follow(const cv::Mat& frame) {
    try {
        if (frame.empty() || frame.depth() != CV_8U || frame.cols < 8 || frame.rows < 8) return std::nullopt;
        const cv::Mat& bgr = frame;
        Work w(bgr, kTrackingSide);
        // Search near the last outline first: refine it on this frame with a
        // radius that covers a hand's movement between frames.
        Quad last = fromObservation(current_, bgr.size());
        const double radius = 0.04 * std::max(bgr.cols, bgr.rows);
        Quad q = refineQuad(bgr, last, radius);
        q = refineQuad(bgr, q, std::max(2.0, radius / 4));
        Quad inWork;
        for (int i = 0; i < 4; ++i) inWork[i] = q[i] * w.scale;
        double score = scoreQuad(w, inWork);
        if (score < 0.45 || !isConvex(q)) return std::nullopt;
        current_ = toObservation(orderCorners(q), bgr.size(), std::clamp(score * kConfidencePerScore, 0.0, 1.0));
        return current_;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace pf
