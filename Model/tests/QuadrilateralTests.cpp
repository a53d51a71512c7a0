/*
 * Checks the four-corner shape type: how it is built from points, rectangles, Vision observations
 * and strings, and what its geometry, transforms and text form return. Expected values are small
 * enough to work out by hand, with y growing downwards except in the Vision case. applying and
 * scale hand back a new shape, while insetCorners changes the shape it is called on. The tests
 * share no state, so they can run in any order. Degenerate input is covered too: corners that
 * coincide or lie in line, an empty list, a source size with a zero side and malformed text.
 */
#include "Model/Quadrilateral.h"

#include "Platform/Vision/RectangleObservation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using pf::Point;

namespace {

// Compares x and y separately, so tol bounds the error on each axis and not the distance between
// the points.
void expectNear(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

// The plain constructor goes round the shape: top left, top right, bottom right, bottom left. The
// rowByRow tag takes the bottom row left to right instead, so the last two arguments trade places.
TEST(Quadrilateral, FourPointConstructorsTakeTheirOwnOrders) {
    Point tl{1, 2}, tr{10, 3}, br{11, 12}, bl{0, 13};
    Quadrilateral clockwise(tl, tr, br, bl);
    Quadrilateral rows(Quadrilateral::rowByRow, tl, tr, bl, br);
    EXPECT_EQ(clockwise.bottomLeft, rows.bottomLeft);
    EXPECT_EQ(clockwise.bottomRight, rows.bottomRight);

    // Same argument list: bottom corners swap.
    Quadrilateral sameArgs(Quadrilateral::rowByRow, tl, tr, br, bl);
    EXPECT_EQ(sameArgs.bottomLeft, clockwise.bottomRight);
    EXPECT_EQ(sameArgs.bottomRight, clockwise.bottomLeft);
}

TEST(Quadrilateral, UnitSquareGeometry) {
    Quadrilateral q(pf::Rect{0, 0, 1, 1});
    EXPECT_EQ(q.topLeft, (Point{0, 0}));
    EXPECT_EQ(q.topRight, (Point{1, 0}));
    EXPECT_EQ(q.bottomRight, (Point{1, 1}));
    EXPECT_EQ(q.bottomLeft, (Point{0, 1}));
    EXPECT_DOUBLE_EQ(q.perimeter(), 4);
    EXPECT_DOUBLE_EQ(q.shortestSide(), 1);
    // Angles are in degrees.
    for (double a : q.angles()) EXPECT_NEAR(a, 90, 1e-9);
    EXPECT_EQ(q.boundingBox(), (pf::Rect{0, 0, 1, 1}));
    EXPECT_EQ(q.description(), "topLeft: (0.0, 0.0), topRight: (1.0, 0.0), bottomRight: (1.0, 1.0), bottomLeft: (0.0, 1.0)");
}

// Vision's y grows upwards, so its top corners have the larger y. The mirror keeps each corner's
// label: topLeft y 0.9 becomes -0.9 and then 0.1, and bottomLeft y 0.2 becomes 0.8. Moving first
// would give -(0.9 + 1) = -1.9, so the order of the two transforms matters.
TEST(Quadrilateral, VisionFlipKeepsLabels) {
    pf::RectangleObservation obs;
    obs.topLeft = {0.1, 0.9};
    obs.topRight = {0.8, 0.9};
    obs.bottomRight = {0.8, 0.2};
    obs.bottomLeft = {0.1, 0.2};
    Quadrilateral vision(obs);
    // Vision to normalised: mirror y, then move by (0, 1).
    auto normalised = vision.applying(pf::AffineTransform::scale(1, -1).concat(pf::AffineTransform::translation(0, 1)));
    expectNear(normalised->topLeft, {0.1, 0.1});
    expectNear(normalised->bottomLeft, {0.1, 0.8});
    // applying returns a separate object, so the source observation's shape can still be used
    // afterwards.
    EXPECT_NE(normalised.get(), &vision);
    // The box size survives the mirror.
    EXPECT_NEAR(normalised->boundingBox().width(), vision.boundingBox().width(), 1e-12);
    EXPECT_NEAR(normalised->boundingBox().height(), vision.boundingBox().height(), 1e-12);
}

TEST(Quadrilateral, DiffSumsCornerDistances) {
    Quadrilateral a(pf::Rect{0, 0, 10, 10});
    EXPECT_EQ(a.diffWithOther(a), 0);
    Quadrilateral b = a;
    b.bottomRight = b.bottomRight + Point{3, 4};
    // Only bottomRight moved, by (3, 4), so the sum is 0 + 0 + 5 + 0.
    EXPECT_DOUBLE_EQ(a.diffWithOther(b), 5);
}

// An angle needs two distinct directions from its vertex. Where the three points share x or y, or
// a neighbour coincides with the vertex, angles() gives exactly 0. That holds even for the second
// case, where topRight lies between its neighbours and plain geometry would say 180.
TEST(Quadrilateral, DegenerateAnglesAreZero) {
    struct Case {
        Quadrilateral q;
        int vertex;  // index into angles()
    };
    Case cases[] = {
        // topLeft and its neighbours share x.
        {Quadrilateral({0, 0}, {0, 5}, {4, 4}, {0, 9}), 0},
        // topRight and its neighbours share y.
        {Quadrilateral({0, 2}, {5, 2}, {9, 2}, {0, 9}), 1},
        // bottomRight's neighbour topRight sits on it (within 1e-5).
        {Quadrilateral({0, 0}, {5, 5}, {5.000001, 5.000001}, {0, 9}), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.q.angles()[c.vertex], 0) << c.q.description();

    // Collinear neighbours whose cosine rounds to 1.0000000000000002 give 0,
    // not NaN.
    Quadrilateral flat({0.91396202255749781, 0.45720480927669088}, {1.3446605927844433, 1.3963326042419513},
                       {0, 3}, {1.9197154150374713, 2.6502257084657725});
    // acos of a value above 1 is NaN, and a NaN fails this comparison, so the check also proves
    // that the cosine is kept in range.
    EXPECT_NEAR(flat.angles()[0], 0, 1e-6) << flat.description();
}

// The perimeters are 6, 6 and 12. On a tie the earlier entry wins, and an empty list gives null.
// The pointers are compared, so the result must be the very object passed in, not an equal copy.
TEST(Quadrilateral, BiggestTakesLargestPerimeterEarliestFirst) {
    auto first = Quadrilateral::make(pf::Rect{0, 0, 2, 1});
    auto sameSize = Quadrilateral::make(pf::Rect{5, 5, 1, 2});
    auto bigger = Quadrilateral::make(pf::Rect{0, 0, 3, 3});
    EXPECT_EQ(Quadrilateral::biggestQuadrilateral({first, sameSize}), first);
    EXPECT_EQ(Quadrilateral::biggestQuadrilateral({first, bigger, sameSize}), bigger);
    EXPECT_EQ(Quadrilateral::biggestQuadrilateral({}), nullptr);
}

TEST(Quadrilateral, InsetMovesCornersInPlace) {
    Quadrilateral q(pf::Rect{0, 0, 10, 10});
    // A positive inset moves corners inwards and a negative one outwards, per axis. Here x goes
    // from 0 and 10 to 2 and 8, while y goes from 0 and 10 to -3 and 13.
    q.insetCorners(2, -3);
    EXPECT_EQ(q.topLeft, (Point{2, -3}));
    EXPECT_EQ(q.topRight, (Point{8, -3}));
    EXPECT_EQ(q.bottomLeft, (Point{2, 13}));
    EXPECT_EQ(q.bottomRight, (Point{8, 13}));
}

TEST(Quadrilateral, TransformFromRectLandsCornersOnQuad) {
    pf::Rect rect{10, 20, 300, 200};
    Transform3D same = Quadrilateral::transformFromRect(rect, Quadrilateral(rect));
    const Transform3D identity = Transform3D::identity();
    // Walks all 16 elements from m11, which relies on the matrix holding them as consecutive
    // doubles.
    const double* m = &same.m11;
    const double* id = &identity.m11;
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], id[k], 1e-9) << "element " << k;

    // The top edge runs by (310, 30) and the bottom one by (310, 20), so this is no parallelogram.
    // An affine map could not hit all four corners; the result needs a perspective part.
    Quadrilateral q({40, 30}, {350, 60}, {330, 260}, {20, 240});
    Transform3D t = Quadrilateral::transformFromRect(rect, q);
    expectNear(t.apply({rect.minX(), rect.minY()}), q.topLeft, 1e-6);
    expectNear(t.apply({rect.maxX(), rect.minY()}), q.topRight, 1e-6);
    expectNear(t.apply({rect.minX(), rect.maxY()}), q.bottomLeft, 1e-6);
    expectNear(t.apply({rect.maxX(), rect.maxY()}), q.bottomRight, 1e-6);
}

TEST(Quadrilateral, ScaleWithRotation) {
    Quadrilateral q({1, 2}, {9, 2}, {9, 6}, {1, 6});
    // Without a turn each axis has its own factor, 20 / 10 = 2 and 32 / 8 = 4, so (1, 2) lands on
    // (2, 8) and (9, 6) on (18, 24).
    auto scaled = q.scale({10, 8}, {20, 32}, 0);
    expectNear(scaled->topLeft, {2, 8});
    expectNear(scaled->bottomRight, {18, 24});

    // A quarter turn maps the quad onto the image rotated by 90 degrees
    // (y down: (x, y) -> (H - y, x)), here scaled by 2.
    auto turned = q.scale({10, 8}, {16, 20}, std::numbers::pi / 2);
    expectNear(turned->topLeft, {2 * (8 - 2), 2 * 1});
    expectNear(turned->bottomRight, {2 * (8 - 6), 2 * 9});

    // A source with a zero side gives an unscaled copy, not corners at 1e308.
    for (pf::Size empty : {pf::Size{0, 8}, pf::Size{10, 0}}) {
        // The quarter turn is dropped along with the scale: the corners come back exactly as they
        // were, in a new object.
        auto fromEmpty = q.scale(empty, {1, 32}, std::numbers::pi / 2);
        ASSERT_NE(fromEmpty.get(), &q);
        EXPECT_EQ(fromEmpty->topLeft, q.topLeft);
        EXPECT_EQ(fromEmpty->bottomRight, q.bottomRight);
    }
}

TEST(Quadrilateral, StringForm) {
    Quadrilateral q(std::string("{1, 2};{3, 4};{5, 6};{7, 8}"));
    EXPECT_EQ(q.topLeft, (Point{1, 2}));
    EXPECT_EQ(q.topRight, (Point{3, 4}));
    EXPECT_EQ(q.bottomRight, (Point{5, 6}));
    EXPECT_EQ(q.bottomLeft, (Point{7, 8}));
    // Exactly four points are needed. Three, five or none leave every corner at the origin, with
    // no partly filled shape.
    for (const char* bad : {"{1, 2};{3, 4};{5, 6}", "{1, 2};{3, 4};{5, 6};{7, 8};{9, 9}", ""}) {
        Quadrilateral z{std::string(bad)};
        for (Point p : {z.topLeft, z.topRight, z.bottomRight, z.bottomLeft}) EXPECT_EQ(p, (Point{0, 0})) << bad;
    }
    // The first 21 characters hold the whole topLeft entry. It shows that a whole number still
    // prints with one decimal, 3 as 3.0.
    EXPECT_EQ(Quadrilateral(pf::Rect{12.5, 3, 1, 1}).description().substr(0, 21), "topLeft: (12.5, 3.0),");
}
