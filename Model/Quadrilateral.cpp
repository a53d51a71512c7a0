/*
 * Holds the geometry of a four-cornered outline: it builds one from points, a frame, a detected
 * rectangle or text, measures it, carries it from one picture size to another and computes the
 * perspective matrix that lays a rectangle onto it. The corners run round the outline as topLeft,
 * topRight, bottomRight, bottomLeft, with y growing downwards in the frame constructor and
 * insetCorners. They are taken as given and never sorted, so measurements depend on callers
 * keeping that order. applying and scale return new objects, while insetCorners changes this one.
 */
#include "Model/Quadrilateral.h"

#include "Platform/ImageFilter/RectangleFeature.h"
#include "Platform/Vision/RectangleObservation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

using pf::Point;

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Inner angle at v between its neighbours a and c, degrees. Collinear
// neighbours on an axis and neighbours sitting on the vertex give 0. The
// cosine is clamped into [-1, 1]: rounding can push it just past 1 for
// near-collinear corners, and the arc cosine would then give NaN.
double cornerAngle(Point a, Point v, Point c) {
    // A straight corner thus has two possible results: (0, 0), (5, 0), (10, 0) gives 0, but the
    // slanted (0, 0), (5, 5), (10, 10) gives about 180.
    if ((a.x == v.x && v.x == c.x) || (a.y == v.y && v.y == c.y)) return 0;
    // A neighbour nearer than this on both axes counts as sitting on the vertex. Without the two
    // checks a side of length 0 would make the division below 0 / 0.
    constexpr double kCoincident = 1e-5;
    if (std::abs(a.x - v.x) < kCoincident && std::abs(a.y - v.y) < kCoincident) return 0;
    if (std::abs(c.x - v.x) < kCoincident && std::abs(c.y - v.y) < kCoincident) return 0;
    double vax = a.x - v.x, vay = a.y - v.y, vcx = c.x - v.x, vcy = c.y - v.y;
    double cosine = (vax * vcx + vay * vcy) / (std::hypot(vax, vay) * std::hypot(vcx, vcy));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Shortest decimal that reads back to the same double, with at least one
// digit after the point ("3.0", "12.5").
std::string formatNumber(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // to_chars writes 3.0 as "3", which gets its ".0" here. A form with an exponent such as
    // "1e+20", an infinity or a NaN stays as it is.
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string formatPoint(Point p) { return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ")"; }

}  // namespace

Quadrilateral::Quadrilateral(Point tl, Point tr, Point br, Point bl)
    : topLeft(tl), topRight(tr), bottomRight(br), bottomLeft(bl) {}

// Takes the bottom corners left first, in reading order. The tag is needed because the four points
// alone would match the constructor that goes round the outline.
Quadrilateral::Quadrilateral(RowByRow, Point tl, Point tr, Point bl, Point br)
    : topLeft(tl), topRight(tr), bottomRight(br), bottomLeft(bl) {}

Quadrilateral::Quadrilateral(const pf::Rect& frame)
    : topLeft{frame.minX(), frame.minY()},
      topRight{frame.maxX(), frame.minY()},
      bottomRight{frame.maxX(), frame.maxY()},
      bottomLeft{frame.minX(), frame.maxY()} {}

Quadrilateral::Quadrilateral(const pf::RectangleFeature& f)
    : topLeft(f.topLeft), topRight(f.topRight), bottomRight(f.bottomRight), bottomLeft(f.bottomLeft) {}

Quadrilateral::Quadrilateral(const pf::RectangleObservation& o)
    : topLeft(o.topLeft), topRight(o.topRight), bottomRight(o.bottomRight), bottomLeft(o.bottomLeft) {}

// Reads four points parted by semicolons, in order round the outline. Empty pieces count, so a
// semicolon after the fourth point makes five parts and the text is refused.
Quadrilateral::Quadrilateral(const std::string& quadrilateral) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto end = quadrilateral.find(';', start);
        parts.push_back(quadrilateral.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() != 4) return;  // all corners stay at (0, 0)
    topLeft = pf::pointFromString(parts[0]);
    topRight = pf::pointFromString(parts[1]);
    bottomRight = pf::pointFromString(parts[2]);
    bottomLeft = pf::pointFromString(parts[3]);
}

pf::Rect Quadrilateral::boundingBox() const {
    double x0 = std::min({topLeft.x, topRight.x, bottomRight.x, bottomLeft.x});
    double x1 = std::max({topLeft.x, topRight.x, bottomRight.x, bottomLeft.x});
    double y0 = std::min({topLeft.y, topRight.y, bottomRight.y, bottomLeft.y});
    double y1 = std::max({topLeft.y, topRight.y, bottomRight.y, bottomLeft.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string Quadrilateral::description() const {
    return "topLeft: " + formatPoint(topLeft) + ", topRight: " + formatPoint(topRight) +
           ", bottomRight: " + formatPoint(bottomRight) + ", bottomLeft: " + formatPoint(bottomLeft);
}

QuadrilateralPtr Quadrilateral::applying(const pf::AffineTransform& t) const {
    return make(t.apply(topLeft), t.apply(topRight), t.apply(bottomRight), t.apply(bottomLeft));
}

// Maps corners from a picture of fromSize to one of toSize turned by angle (radians). For a
// quarter turn from 100 x 200 to 400 x 200, sx = 400 / 200 = 2 and sy = 200 / 100 = 2; the scaled
// picture is 200 x 400, and turning it gives the 400 x 200 wanted.
QuadrilateralPtr Quadrilateral::scale(pf::Size fromSize, pf::Size toSize, double angle) const {
    double fw = fromSize.width, fh = fromSize.height, tw = toSize.width, th = toSize.height;
    // A source without area has no scale to map from: dividing by it would
    // throw the corners out to ~1e308. The quad is returned unscaled.
    if (fw == 0 || fh == 0) return make(*this);
    // The comparison is exact, so a half turn has to be passed as std::numbers::pi itself. Other
    // angles, -pi among them, take the factors with the source's sides swapped.
    bool upright = angle == 0 || angle == std::numbers::pi;
    double sx = upright ? tw / fw : tw / fh;
    double sy = upright ? th / fh : th / fw;
    auto scaled = applying(pf::AffineTransform::scale(sx, sy));
    if (angle == 0) return scaled;

    auto rotation = pf::AffineTransform::rotation(angle);
    pf::Rect rotatedBounds = rotation.apply(pf::Rect{0, 0, fw * sx, fh * sy});
    // Turning about the origin moves the picture out of the target area. This shift brings the
    // centre of its turned bounds back to the target's centre, (200, 100) in the example above.
    auto centring = pf::AffineTransform::translation(tw / 2 - rotatedBounds.midX(), th / 2 - rotatedBounds.midY());
    // The turn must come before the shift, which was worked out from bounds already turned.
    return scaled->applying(rotation.concat(centring));
}

// Compares corners by name: moving all four by (3, 4) gives 4 x 5 = 20, and the same outline with
// its corners named differently does not give 0.
double Quadrilateral::diffWithOther(const Quadrilateral& o) const {
    return distance(topLeft, o.topLeft) + distance(topRight, o.topRight) + distance(bottomLeft, o.bottomLeft) +
           distance(bottomRight, o.bottomRight);
}

// In the order topLeft, topRight, bottomRight, bottomLeft, so an upright rectangle gives four
// times 90. The arc cosine ends at 180, so a corner that points inwards shows its smaller angle.
std::array<double, 4> Quadrilateral::angles() const {
    return {cornerAngle(bottomLeft, topLeft, topRight), cornerAngle(topLeft, topRight, bottomRight),
            cornerAngle(topRight, bottomRight, bottomLeft), cornerAngle(bottomRight, bottomLeft, topLeft)};
}

double Quadrilateral::perimeter() const {
    return distance(topLeft, topRight) + distance(topRight, bottomRight) + distance(bottomRight, bottomLeft) +
           distance(bottomLeft, topLeft);
}

double Quadrilateral::shortestSide() const {
    double top = distance(topLeft, topRight), right = distance(topRight, bottomRight);
    double bottom = distance(bottomRight, bottomLeft), left = distance(bottomLeft, topLeft);
    return std::min(std::min(right, top), std::min(left, bottom));
}

// Positive amounts move the corners of an upright outline inwards, negative ones outwards: a 10 x
// 10 frame at the origin inset by (2, 1) spans (2, 1) to (8, 9). Nothing stops corners from
// crossing when an amount exceeds half the side.
void Quadrilateral::insetCorners(double dx, double dy) {
    topLeft = topLeft + Point{dx, dy};
    topRight = topRight + Point{-dx, dy};
    bottomLeft = bottomLeft + Point{dx, -dy};
    bottomRight = bottomRight + Point{-dx, -dy};
}

// Size here means perimeter, not area: 1 x 10 with 22 beats 5 x 5 with 20. The first of equals
// wins, null entries are skipped, and the result is null when nothing is left.
QuadrilateralPtr Quadrilateral::biggestQuadrilateral(const std::vector<QuadrilateralPtr>& quads) {
    QuadrilateralPtr best;
    double bestPerimeter = 0;
    for (const auto& q : quads) {
        if (!q) continue;
        double p = q->perimeter();
        // The test for a missing best lets an outline of perimeter 0 be chosen when there is no
        // larger one.
        if (!best || p > bestPerimeter) {
            best = q;
            bestPerimeter = p;
        }
    }
    return best;
}

Transform3D Quadrilateral::transformFromRect(const pf::Rect& rect, const Quadrilateral& q) {
    // The callee wants bottomLeft before bottomRight, unlike the four-point constructor.
    return transformFromRectToPoints(rect, q.topLeft, q.topRight, q.bottomLeft, q.bottomRight);
}

// Finds the projective map that takes the rectangle's corners to the four points. A point (x, y)
// goes to ((a x + b y + c) / w, (d x + e y + f) / w) with w = g x + h y + i. For the unit
// rectangle onto the unit square a, e and i come out as -1 and the rest as 0, so dividing by i
// leaves the identity.
Transform3D Quadrilateral::transformFromRectToPoints(const pf::Rect& rect, Point tl, Point tr, Point bl, Point br) {
    const double X = rect.origin.x, Y = rect.origin.y, W = rect.size.width, H = rect.size.height;
    const double x1 = tl.x, y1 = tl.y, x2 = tr.x, y2 = tr.y, x3 = bl.x, y3 = bl.y, x4 = br.x, y4 = br.y;
    const double y21 = y2 - y1, y32 = y3 - y2, y43 = y4 - y3, y14 = y1 - y4, y31 = y3 - y1, y42 = y4 - y2;

    const double a = -H * (x2 * x3 * y14 + x2 * x4 * y31 - x1 * x4 * y32 + x1 * x3 * y42);
    const double b = W * (x2 * x3 * y14 + x3 * x4 * y21 + x1 * x4 * y32 + x1 * x2 * y43);
    const double c = H * X * (x2 * x3 * y14 + x2 * x4 * y31 - x1 * x4 * y32 + x1 * x3 * y42) -
                     H * W * x1 * (x4 * y32 - x3 * y42 + x2 * y43) -
                     W * Y * (x2 * x3 * y14 + x3 * x4 * y21 + x1 * x4 * y32 + x1 * x2 * y43);
    const double d = H * (-x4 * y21 * y3 + x2 * y1 * y43 - x1 * y2 * y43 - x3 * y1 * y4 + x3 * y2 * y4);
    const double e = W * (x4 * y2 * y31 - x3 * y1 * y42 - x2 * y31 * y4 + x1 * y3 * y42);
    const double f = -(W * (x4 * (Y * y2 * y31 + H * y1 * y32) - x3 * (H + Y) * y1 * y42 + H * x2 * y1 * y43 +
                            x2 * Y * (y1 - y3) * y4 + x1 * Y * y3 * (y4 - y2)) -
                       H * X * (x4 * y21 * y3 - x2 * y1 * y43 + x3 * (y1 - y2) * y4 + x1 * y2 * (y4 - y3)));
    // g and h carry the perspective. Both are 0 when the points form a parallelogram, and the map
    // is then affine.
    const double g = H * (x3 * y21 - x4 * y21 + (x2 - x1) * y43);
    const double h = W * (x4 * y31 - x2 * y31 + (x1 - x3) * y42);
    double i = W * Y * (x2 * y31 - x4 * y31 - x1 * y42 + x3 * y42) +
               H * (X * (x4 * y21 - x3 * y21 + x1 * y43 - x2 * y43) +
                    W * (x4 * y2 - x3 * y2 + x2 * y3 - x4 * y3 - x2 * y4 + x3 * y4));

    // All entries are divided by i, so a value near 0 is pushed out to this size with its sign
    // kept. With all four points at (0, 0), i is 0 and becomes -0.0001.
    constexpr double kMinHomogeneous = 0.0001;
    if (std::abs(i) < kMinHomogeneous) i = i > 0 ? kMinHomogeneous : -kMinHomogeneous;

    Transform3D t;
    // Laid out for row vectors: the shift c, f stands in the fourth row and the perspective g, h
    // in the fourth column. Swapping rows and columns would break the map.
    t.m11 = a / i; t.m12 = d / i; t.m13 = 0; t.m14 = g / i;
    t.m21 = b / i; t.m22 = e / i; t.m23 = 0; t.m24 = h / i;
    t.m31 = 0;     t.m32 = 0;     t.m33 = 1; t.m34 = 0;
    // m44 is i / i, hence the plain 1.
    t.m41 = c / i; t.m42 = f / i; t.m43 = 0; t.m44 = 1;
    return t;
}
