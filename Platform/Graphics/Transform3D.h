#pragma once
// A 4 x 4 layer transform, row-vector convention: a point (x, y) maps to
// ((x·m11 + y·m21 + m41) / w, (x·m12 + y·m22 + m42) / w),
// w = x·m14 + y·m24 + m44. Views carry one to draw their content onto any
// four corners (a projective mapping, which an affine transform cannot do).

#include "Platform/Graphics/Geometry.h"

namespace pf {

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const Transform3D&) const = default;
    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz = 0) {
        Transform3D t;
        t.m41 = tx;
        t.m42 = ty;
        t.m43 = tz;
        return t;
    }
    bool isIdentity() const { return *this == Transform3D{}; }
    // this then t.
    Transform3D concat(const Transform3D& t) const {
        const double a[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
        const double b[4][4] = {{t.m11, t.m12, t.m13, t.m14},
                                {t.m21, t.m22, t.m23, t.m24},
                                {t.m31, t.m32, t.m33, t.m34},
                                {t.m41, t.m42, t.m43, t.m44}};
        double r[4][4] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
        return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
                r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
    }
    // The 2-D point that p projects to.
    Point apply(Point p) const {
        double w = p.x * m14 + p.y * m24 + m44;
        return {(p.x * m11 + p.y * m21 + m41) / w, (p.x * m12 + p.y * m22 + m42) / w};
    }
};

}  // namespace pf
