/*
 * Draws shapes and images into a cairo bitmap and copies the result out as an Image. The
 * constructor scales the context once, so the drawing calls work in points while the bitmap is in
 * pixels. If no bitmap can be made, the cairo context stays null, drawing calls do nothing and
 * makeImage() returns null. Cairo stores premultiplied alpha and Image holds straight alpha, so
 * drawImage() and makeImage() convert in opposite directions.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace pf {

void addRoundedRect(cairo_t* cr, const Rect& rect, double radius) {
    Rect r = rect.standardized();
    // Corners may not overlap: a 40 by 20 rectangle asked for radius 15 gets 10.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // Without a new sub-path, cairo would join the current point to the first arc with a line. The
    // arcs run clockwise with y down, and cairo adds the straight edges between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The appearance is chosen here, at the time of the call; changing the current style later does
// not alter what was drawn.
void setSourceColor(cairo_t* cr, const Color& c) {
    Rgba v = c.resolved();
    cairo_set_source_rgba(cr, v.r, v.g, v.b, v.a);
}

GraphicsContext::GraphicsContext(Size points, double scale, bool opaque)
    : size_(points), scale_(scale > 0 ? scale : 1), opaque_(opaque) {
    // The small subtraction absorbs rounding noise: 300.0000000001 pixels gives 300 rather than
    // 301, while 300.4 still rounds up to 301.
    int w = int(std::ceil(points.width * scale_ - 1e-9)), h = int(std::ceil(points.height * scale_ - 1e-9));
    if (!(points.width > 0) || !(points.height > 0) || w <= 0 || h <= 0 || w > 32767 || h > 32767) return;
    surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through the status of a non-null surface, so a null check would miss
    // it.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
}

GraphicsContext::~GraphicsContext() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

void GraphicsContext::save() { if (cr_) cairo_save(cr_); }
void GraphicsContext::restore() { if (cr_) cairo_restore(cr_); }
void GraphicsContext::translate(double x, double y) { if (cr_) cairo_translate(cr_, x, y); }
void GraphicsContext::scaleBy(double sx, double sy) {
    // A zero factor makes the matrix singular, which puts the cairo context into an error state
    // that stops all later drawing.
    if (cr_ && sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void GraphicsContext::concat(const AffineTransform& t) {
    if (!cr_) return;
    if (t.a * t.d - t.b * t.c == 0) return;  // a degenerate transform draws nothing useful
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    // The new transform is applied to coordinates before those already set, so later calls act in
    // the inner coordinate system.
    cairo_transform(cr_, &m);
}

// Clips intersect, so a call can only shrink the drawable area; widening it again takes a
// restore() to an earlier save().
void GraphicsContext::clipToRect(const Rect& r, double radius) {
    if (!cr_) return;
    addRoundedRect(cr_, r, radius);
    cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r, const Color& color, double radius) {
    if (!cr_) return;
    addRoundedRect(cr_, r, radius);
    setSourceColor(cr_, color);
    cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const Rect& r, const Color& color, double lineWidth, double radius) {
    if (!cr_ || lineWidth <= 0) return;
    // The platform draws borders inside the bounds.
    Rect inner = r.insetBy(lineWidth / 2, lineWidth / 2);
    // The path is the centre line of the stroke, so its radius shrinks by half the width to keep
    // the outer corner as asked: radius 8 with width 2 gives 7.
    addRoundedRect(cr_, inner, std::max(0.0, radius - lineWidth / 2));
    setSourceColor(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    if (!cr_ || rect.isEmpty()) return;
    cv::Mat bgra = image.uprightBGRA();
    if (bgra.empty()) return;
    // cairo wants premultiplied alpha.
    cv::Mat pre(bgra.size(), CV_8UC4);
    for (int y = 0; y < bgra.rows; ++y) {
        const auto* s = bgra.ptr<cv::Vec4b>(y);
        auto* d = pre.ptr<cv::Vec4b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            unsigned a = s[x][3];
            // Division rounds down: a channel of 200 at alpha 128 becomes 100. The B, G, R, A byte
            // order matches cairo's native-endian ARGB32 on little-endian machines.
            d[x] = {std::uint8_t(s[x][0] * a / 255), std::uint8_t(s[x][1] * a / 255), std::uint8_t(s[x][2] * a / 255),
                    std::uint8_t(a)};
        }
    }
    // The surface borrows the pixels of pre without copying, so pre must outlive it.
    cairo_surface_t* src = cairo_image_surface_create_for_data(pre.data, CAIRO_FORMAT_ARGB32, pre.cols, pre.rows,
                                                               int(pre.step[0]));
    Rect r = rect.standardized();
    cairo_save(cr_);
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    // The paint below covers the whole clip, and the padded edges would otherwise spread beyond
    // the rectangle.
    cairo_clip(cr_);
    cairo_translate(cr_, r.minX(), r.minY());
    cairo_scale(cr_, r.width() / pre.cols, r.height() / pre.rows);
    cairo_set_source_surface(cr_, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // Makes filtering at the border repeat the edge pixels instead of blending with transparent
    // ones, which would give a scaled image faded edges.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha);
    // Also drops the context's hold on src, so the destroy below frees it while its pixels still
    // exist.
    cairo_restore(cr_);
    cairo_surface_destroy(src);
}

// Drawing goes to a separate group until endTransparencyLayer(), so the calls must be paired. Two
// overlapping opaque shapes in a layer ended with alpha 0.5 show 0.5 where they overlap, not 0.75.
// Cairo saves the state here and restores it at the end, undoing clips and transforms set in
// between.
void GraphicsContext::beginTransparencyLayer() { if (cr_) cairo_push_group(cr_); }

void GraphicsContext::endTransparencyLayer(double alpha) {
    if (!cr_) return;
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha);
}

ImagePtr GraphicsContext::makeImage() const {
    if (!surface_) return nullptr;
    // Pending drawing must reach the memory before it is read directly.
    cairo_surface_flush(surface_);
    int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    cv::Mat out(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        auto* d = out.ptr<cv::Vec4b>(y);
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = s[x];
            // The top byte of an RGB24 pixel is unused, so opaque bitmaps take 255 instead of
            // reading it.
            unsigned a = opaque_ ? 255 : (p >> 24) & 0xFF;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Undoes the premultiplication, rounding to nearest: 100 at alpha 128 gives 199. Alpha
            // 0 would divide by zero, and at 255 the values are already straight.
            if (a != 0 && a != 255) {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            d[x] = {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)};
        }
    }
    return std::make_shared<const Image>(std::move(out), scale_, ImageOrientation::Up);
}

}  // namespace pf
