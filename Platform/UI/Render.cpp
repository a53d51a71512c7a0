/*
 * Draws a view tree by recursion: renderTree paints one view and passes each subview to
 * renderChild, which moves the context into the subview's coordinates and calls renderTree again.
 * A subview with a layer transform takes the detour through renderProjected, which draws it into a
 * bitmap and warps that. renderView starts at renderTree, so the root's own hidden flag, alpha,
 * centre and transforms are not applied. The colour style is shared static state, which renderView
 * sets for the walk and puts back afterwards.
 */
#include "Platform/UI/Render.h"

#include "Platform/UI/Application.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace pf {
namespace {

void renderTree(GraphicsContext& ctx, const View& v);

using Matrix3 = cv::Matx33d;

Matrix3 translation3(double x, double y) { return {1, 0, x, 0, 1, y, 0, 0, 1}; }

// A child with a projective layer transform: cairo draws only affine
// mappings, so the child's tree is drawn into its own bitmap, which is then
// warped onto the four projected corners in device pixels.
void renderProjected(GraphicsContext& ctx, const View& child, double alpha) {
    // The bitmap covers just the bounds, so on this path anything the child's tree draws outside
    // them does not appear, whether or not the child clips.
    Rect b = child.presentationBounds();
    double scale = ctx.scale();
    GraphicsContext layer(b.size, scale);
    if (!layer.valid()) return;
    layer.translate(-b.minX(), -b.minY());
    renderTree(layer, child);
    cairo_surface_t* src = cairo_get_target(layer.cairo());
    // Cairo must finish pending drawing before its pixels are read directly. The cv::Mat below
    // only wraps that memory, so `layer` has to outlive it.
    cairo_surface_flush(src);
    cv::Mat srcPixels(cairo_image_surface_get_height(src), cairo_image_surface_get_width(src), CV_8UC4,
                      cairo_image_surface_get_data(src), std::size_t(cairo_image_surface_get_stride(src)));

    // Layer pixels -> bounds -> anchor-relative -> 3-D -> affine -> superview -> device.
    const Transform3D& t = child.transform3D();
    // The layer is flat (z = 0) and its resulting z is not needed, so the third row and column of
    // the 4x4 matrix drop out. The bottom row m14, m24, m44 yields the divisor that makes the
    // perspective.
    Matrix3 projective(t.m11, t.m21, t.m41, t.m12, t.m22, t.m42, t.m14, t.m24, t.m44);
    AffineTransform a = child.presentationTransform();
    Matrix3 affine(a.a, a.c, a.tx, a.b, a.d, a.ty, 0, 0, 1);
    Point c = child.presentationCenter();
    Point anchor{b.minX() + child.anchorPoint().x * b.width(), b.minY() + child.anchorPoint().y * b.height()};
    cairo_matrix_t m;
    cairo_get_matrix(ctx.cairo(), &m);
    Matrix3 device(m.xx, m.xy, m.x0, m.yx, m.yy, m.y0, 0, 0, 1);
    // Applied from right to left. At scale 2, with bounds starting at x = 10, 100 wide and
    // anchored at 0.5, pixel column 100 becomes 50 points, then 60 in bounds, then 0 relative to
    // the anchor.
    Matrix3 toDevice = device * translation3(c.x, c.y) * affine * projective * translation3(-anchor.x, -anchor.y) *
                       translation3(b.minX(), b.minY()) * Matrix3(1 / scale, 0, 0, 0, 1 / scale, 0, 0, 0, 1);

    // Only the part inside the clip is warped.
    double cx0, cy0, cx1, cy1;
    // Cairo reports the clip in user coordinates. All four corners are mapped, because under a
    // rotation two opposite ones would not give the enclosing box.
    cairo_clip_extents(ctx.cairo(), &cx0, &cy0, &cx1, &cy1);
    double dx0 = 1e300, dy0 = 1e300, dx1 = -1e300, dy1 = -1e300;
    for (auto [x, y] : std::array<std::pair<double, double>, 4>{{{cx0, cy0}, {cx1, cy0}, {cx1, cy1}, {cx0, cy1}}}) {
        cv::Vec3d q = device * cv::Vec3d(x, y, 1);
        dx0 = std::min(dx0, q[0]), dy0 = std::min(dy0, q[1]), dx1 = std::max(dx1, q[0]), dy1 = std::max(dy1, q[1]);
    }
    double px0 = 1e300, py0 = 1e300, px1 = -1e300, py1 = -1e300;
    double w = srcPixels.cols, h = srcPixels.rows;
    for (auto [x, y] : std::array<std::pair<double, double>, 4>{{{0, 0}, {w, 0}, {w, h}, {0, h}}}) {
        cv::Vec3d q = toDevice * cv::Vec3d(x, y, 1);
        if (q[2] <= 1e-9) return;  // a corner behind the eye: nothing sensible to draw
        px0 = std::min(px0, q[0] / q[2]), py0 = std::min(py0, q[1] / q[2]);
        px1 = std::max(px1, q[0] / q[2]), py1 = std::max(py1, q[1] / q[2]);
    }
    // Rounding outwards keeps partly covered pixels: an overlap from 10.3 to 20.2 becomes columns
    // 10 up to 21.
    int x0 = int(std::floor(std::max(px0, dx0))), y0 = int(std::floor(std::max(py0, dy0)));
    int x1 = int(std::ceil(std::min(px1, dx1))), y1 = int(std::ceil(std::min(py1, dy1)));
    // An empty overlap draws nothing; 32767 is cairo's limit for the side of an image surface.
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > 32767 || y1 - y0 > 32767) return;

    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return;
    }
    cairo_surface_flush(out);
    // Size and type already match what warpPerspective produces, so it writes straight into the
    // surface's memory instead of allocating another buffer.
    cv::Mat outPixels(y1 - y0, x1 - x0, CV_8UC4, cairo_image_surface_get_data(out),
                      std::size_t(cairo_image_surface_get_stride(out)));
    outPixels.setTo(cv::Scalar::all(0));
    // Premultiplied pixels interpolate correctly as they are.
    cv::warpPerspective(srcPixels, outPixels, translation3(-x0, -y0) * toDevice, outPixels.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // The pixels changed without cairo's knowledge, so it has to be told before the surface serves
    // as a source.
    cairo_surface_mark_dirty(out);
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    // The warped pixels are already in device space; the caller's matrix would transform them a
    // second time. The clip stays in force.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, out, x0, y0);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(out);
}

void renderChild(GraphicsContext& ctx, const View& child) {
    if (child.isHidden()) return;
    double alpha = child.presentationAlpha();
    if (alpha <= 0.001) return;
    if (!child.transform3D().isIdentity()) {
        renderProjected(ctx, child, alpha);
        return;
    }
    Rect b = child.presentationBounds();
    Point c = child.presentationCenter();
    Point anchor{b.minX() + child.anchorPoint().x * b.width(), b.minY() + child.anchorPoint().y * b.height()};
    // Puts the anchor point of the bounds on the centre. With bounds origin (0, 40), size 100x100,
    // anchor 0.5 and centre (50, 50), the point (0, 40) lands on (0, 0): a scrolled view shows its
    // content moved up by 40.
    ctx.save();
    ctx.translate(c.x, c.y);
    ctx.concat(child.presentationTransform());
    ctx.translate(-anchor.x, -anchor.y);
    // The subtree is composed first and faded as a whole, so overlapping subviews do not show
    // through each other. Nearly opaque views skip the extra layer.
    if (alpha < 0.999) ctx.beginTransparencyLayer();
    renderTree(ctx, child);
    if (alpha < 0.999) ctx.endTransparencyLayer(alpha);
    ctx.restore();
}

void renderTree(GraphicsContext& ctx, const View& v) {
    Rect b = v.presentationBounds();
    double radius = v.cornerRadius();
    if (auto bg = v.presentationBackgroundColor()) ctx.fillRect(b, *bg, radius);
    ctx.save();
    if (v.clipsToBounds()) ctx.clipToRect(b, radius);
    v.draw(ctx, b);
    for (const auto& s : v.subviews()) renderChild(ctx, *s);
    ctx.restore();
    // Drawn after the restore, so the border lies over the subviews and is not cut by the view's
    // own clip.
    if (v.borderWidth() > 0) ctx.strokeRect(b, v.borderColor().value_or(Color::black()), v.borderWidth(), radius);
}

}  // namespace

void renderView(GraphicsContext& ctx, const View& view) {
    UserInterfaceStyle saved = Color::currentStyle();
    Color::setCurrentStyle(view.traitCollection().userInterfaceStyle);
    ctx.save();
    renderTree(ctx, view);
    ctx.restore();
    Color::setCurrentStyle(saved);
}

ImagePtr snapshotView(const View& view, std::optional<Rect> rect, double scale, bool opaque) {
    Rect r = rect ? rect->standardized() : view.bounds();
    if (scale <= 0) scale = Screen::main().scale();
    GraphicsContext ctx(r.size, scale, opaque);
    // An empty rectangle or a failed bitmap ends here with a null image.
    if (!ctx.valid()) return nullptr;
    // Rectangles are in the view's bounds coordinates.
    ctx.translate(-r.minX(), -r.minY());
    renderView(ctx, view);
    return ctx.makeImage();
}

}  // namespace pf
