#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in double
// precision, with the platform's conventions: origin top left, y down;
// a rectangle's min/max are taken over a standardised (non-negative) size.

#include <algorithm>
#include <cmath>
#include <string>

namespace pf {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    Point operator*(double k) const { return {x * k, y * k}; }
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    bool operator==(const Rect&) const = default;

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    Rect insetBy(double dx, double dy) const { return {minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy}; }
    Rect inset(const EdgeInsets& e) const {
        return {minX() + e.left, minY() + e.top, width() - e.left - e.right, height() - e.top - e.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    bool intersects(const Rect& o) const {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    // Empty rectangle at the origin when they do not meet.
    Rect intersection(const Rect& o) const {
        if (!intersects(o)) return {};
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect unionWith(const Rect& o) const {
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

// [a b 0; c d 0; tx ty 1], applied to row vectors: x' = a x + c y + tx,
// y' = b x + d y + ty (the platform's convention).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // this then t.
    AffineTransform concat(const AffineTransform& t) const {
        return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
                c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // The platform's "translatedBy/scaledBy/rotatedBy": the new operation is
    // applied before this transform.
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotatedBy(double r) const { return rotation(r).concat(*this); }
    AffineTransform inverted() const {
        double det = a * d - b * c;
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // Bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const {
        Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                      apply(Point{r.maxX(), r.maxY()}), apply(Point{r.minX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

// "{x, y}", "{w, h}", "{{x, y}, {w, h}}" as the platform's string functions
// write and read them (stored in property lists).
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
Point pointFromString(const std::string& s);  // zero point when unparsable
Size sizeFromString(const std::string& s);
Rect rectFromString(const std::string& s);

}  // namespace pf
