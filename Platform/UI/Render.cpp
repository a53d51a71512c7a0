#include "Platform/UI/Render.h"

#include "Platform/UI/Application.h"

namespace pf {
namespace {

void renderTree(GraphicsContext& ctx, const View& v);

void renderChild(GraphicsContext& ctx, const View& child) {
    if (child.isHidden()) return;
    double alpha = child.presentationAlpha();
    if (alpha <= 0.001) return;
    Rect b = child.presentationBounds();
    Point c = child.presentationCenter();
    ctx.save();
    ctx.translate(c.x, c.y);
    ctx.concat(child.presentationTransform());
    ctx.translate(-b.midX(), -b.midY());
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
    if (!ctx.valid()) return nullptr;
    // Rectangles are in the view's bounds coordinates.
    ctx.translate(-r.minX(), -r.minY());
    renderView(ctx, view);
    return ctx.makeImage();
}

}  // namespace pf
