#pragma once
// The four corners of a page outline, with the small geometry the detectors,
// the crop editor, the animations and the renderer share.
//
// Corner labels follow the page as seen upright and are never re-sorted. The
// type has no coordinate space of its own: whoever makes a quad fixes whether
// it holds image points, normalised values, Vision (y up, 0..1) or Core Image
// (y up, pixels) coordinates. Holders share one quad through QuadrilateralPtr
// and compare quads by identity; transforming operations return new quads,
// only the corner fields and insetCorners change a quad in place.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Transform3D.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace pf {
struct RectangleFeature;
struct RectangleObservation;
}  // namespace pf

class Quadrilateral;
using QuadrilateralPtr = std::shared_ptr<Quadrilateral>;

// The layer transform that transformFromRect answers.
using Transform3D = pf::Transform3D;

class Quadrilateral {
public:
    // Tag for the row-by-row corner order (top left, top right, bottom left,
    // bottom right).
    struct RowByRow {};
    static constexpr RowByRow rowByRow{};

    // Clockwise order: top left, top right, bottom right, bottom left.
    Quadrilateral(pf::Point topLeft, pf::Point topRight, pf::Point bottomRight, pf::Point bottomLeft);
    // Row-by-row order: top left, top right, bottom left, bottom right.
    Quadrilateral(RowByRow, pf::Point topLeft, pf::Point topRight, pf::Point bottomLeft, pf::Point bottomRight);
    // topLeft (minX, minY), topRight (maxX, minY), bottomRight (maxX, maxY),
    // bottomLeft (minX, maxY).
    explicit Quadrilateral(const pf::Rect& frame);
    // Corners copied unchanged (Core Image space).
    explicit Quadrilateral(const pf::RectangleFeature& feature);
    // Corners copied unchanged (Vision space).
    explicit Quadrilateral(const pf::RectangleObservation& observation);
    // "{x, y};{x, y};{x, y};{x, y}" as top left, top right, bottom right,
    // bottom left; any other number of parts gives all corners at (0, 0).
    explicit Quadrilateral(const std::string& quadrilateral);

    template <class... Args>
    static QuadrilateralPtr make(Args&&... args) {
        return std::make_shared<Quadrilateral>(std::forward<Args>(args)...);
    }

    pf::Point topLeft, topRight, bottomRight, bottomLeft;

    pf::Rect boundingBox() const;
    // "topLeft: (x, y), topRight: (x, y), bottomRight: (x, y), bottomLeft: (x, y)"
    std::string description() const;

    // Every corner transformed (x' = a·x + c·y + tx, y' = b·x + d·y + ty).
    QuadrilateralPtr applying(const pf::AffineTransform& t) const;
    // Scales from fromSize to toSize and, for a non-zero angle (a half or a
    // quarter turn), rotates about the origin and centres the rotated content
    // in toSize. A fromSize with a zero side gives an unscaled copy.
    QuadrilateralPtr scale(pf::Size fromSize, pf::Size toSize, double withRotationAngle) const;
    // Sum of the distances between like-named corners.
    double diffWithOther(const Quadrilateral& other) const;
    // Inner angles in degrees at topLeft, topRight, bottomRight, bottomLeft.
    std::array<double, 4> angles() const;
    double perimeter() const;
    double shortestSide() const;
    // In place: topLeft += (dx, dy), topRight += (-dx, dy),
    // bottomLeft += (dx, -dy), bottomRight += (-dx, -dy).
    void insetCorners(double dx, double dy);

    // The quad with the largest perimeter (the earliest among equals), or
    // null for an empty list.
    static QuadrilateralPtr biggestQuadrilateral(const std::vector<QuadrilateralPtr>& quads);
    // The projective transform that lays rect onto the quad's corners.
    static Transform3D transformFromRect(const pf::Rect& rect, const Quadrilateral& toQuad);
    static Transform3D transformFromRectToPoints(const pf::Rect& rect, pf::Point topLeft, pf::Point topRight,
                                                 pf::Point bottomLeft, pf::Point bottomRight);
};
