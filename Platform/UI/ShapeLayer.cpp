/*
 * Builds outlines from straight segments and draws them as filled and stroked layers whose path,
 * opacity and stroke end can be animated. No timer advances an animation: each query reads the run
 * loop's clock, and valueOf lays the running animations over the layer's own value in the order
 * they were added. The layer's own fields are never changed by an animation, so the value falls
 * back to them when one is dropped. Finished animations are pruned from running_ on queries, even
 * through const methods.
 */
#include "Platform/UI/ShapeLayer.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pf {

namespace {

// Fixed rather than dependent on size, so that two ovals, or two rounded rectangles, have equal
// point counts and Path::interpolate can blend them.
constexpr int kArcSegments = 16;  // per quarter circle

double eased(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
        // Two parabolas that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
        case AnimationCurve::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

void arc(std::vector<Point>& out, Point c, double r, double from, double to) {
    // Both ends are included, so one arc adds 17 points.
    for (int i = 0; i <= kArcSegments; ++i) {
        double a = from + (to - from) * i / kArcSegments;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

// The longest span (in seconds) an animation or its members run.
double spanOf(const LayerAnimation& a) {
    // A group of 1 second with a member of 2 seconds runs for 2.
    double d = a.duration;
    for (const auto& m : a.animations) d = std::max(d, spanOf(m));
    return d;
}

}  // namespace

Path Path::polygon(std::vector<Point> points) {
    Path p;
    // No points give a path without subpaths rather than one with an empty subpath.
    if (!points.empty()) p.subpaths.push_back(std::move(points));
    return p;
}

Path Path::rect(const Rect& r) {
    // Runs from the minimum corner along the minimum y first, the same direction as roundedRect
    // and oval, so appended shapes add up under the winding rule.
    return polygon({{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}});
}

Path Path::roundedRect(const Rect& r, double radius) {
    // At most half the shorter side: a 100x40 rectangle limits a radius of 30 to 20. A radius of
    // zero falls back to four points, which interpolate cannot blend with the 68 of a rounded
    // outline.
    radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
    if (radius <= 0) return rect(r);
    const double pi = std::numbers::pi;
    std::vector<Point> pts;
    // Only the corners are computed; the straight sides arise where the end of one arc joins the
    // start of the next.
    arc(pts, {r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0);
    arc(pts, {r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2);
    arc(pts, {r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi);
    arc(pts, {r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2);
    return polygon(std::move(pts));
}

Path Path::oval(const Rect& r) {
    std::vector<Point> pts;
    Point c{r.midX(), r.midY()};
    // Stops before the full turn, since subpaths close by themselves and the first point would be
    // repeated.
    for (int i = 0; i < 4 * kArcSegments; ++i) {
        double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / (4 * kArcSegments);
        pts.push_back({c.x + r.size.width / 2 * std::cos(a), c.y + r.size.height / 2 * std::sin(a)});
    }
    return polygon(std::move(pts));
}

// Turns the direction of each subpath around. Appended inside an outer shape, a reversed one cuts
// a hole: the windings +1 and -1 cancel in contains and in draw's fill.
Path Path::reversed() const {
    Path p;
    for (auto it = subpaths.rbegin(); it != subpaths.rend(); ++it) p.subpaths.emplace_back(it->rbegin(), it->rend());
    return p;
}

void Path::append(const Path& other) { subpaths.insert(subpaths.end(), other.subpaths.begin(), other.subpaths.end()); }

bool Path::contains(Point p) const {
    // Counts the edges that pass p on its larger-x side, +1 for rising y and -1 for falling. Each
    // edge includes its lower y but not its upper, so a vertex level with p is not counted twice
    // and horizontal edges do not count. For the rectangle (0, 0) to (10, 10) and p = (5, 5), only
    // the edge at x = 10 counts, giving 1.
    int winding = 0;
    for (const auto& s : subpaths) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            Point a = s[i], b = s[(i + 1) % s.size()];
            double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0) ++winding;
            } else if (b.y <= p.y && cross < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

Path Path::interpolate(const Path& from, const Path& to, double t) {
    if (t >= 1) return to;
    if (t <= 0) return from;
    bool same = from.subpaths.size() == to.subpaths.size();
    for (std::size_t i = 0; same && i < from.subpaths.size(); ++i) same = from.subpaths[i].size() == to.subpaths[i].size();
    // Paths of different structure cannot be paired point by point: the start path stays until t
    // reaches 1, then the end path replaces it at once.
    if (!same) return from;
    Path p = from;
    for (std::size_t i = 0; i < p.subpaths.size(); ++i)
        for (std::size_t j = 0; j < p.subpaths[i].size(); ++j) {
            const Point a = from.subpaths[i][j], b = to.subpaths[i][j];
            p.subpaths[i][j] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
    return p;
}

double Path::length() const {
    double total = 0;
    for (const auto& s : subpaths)
        for (std::size_t i = 0; i < s.size(); ++i) {
            // The modulo brings in the closing edge, as draw closes each subpath too: a 10x20
            // rectangle measures 60.
            Point a = s[i], b = s[(i + 1) % s.size()];
            total += std::hypot(b.x - a.x, b.y - a.y);
        }
    return total;
}

LayerAnimation LayerAnimation::basic(std::string keyPath, std::optional<LayerValue> from, LayerValue to,
                                     double duration) {
    LayerAnimation a;
    a.keyPath = std::move(keyPath);
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    a.duration = duration;
    return a;
}

// Members all start with the group and keep their own durations; the group's duration does not
// stretch or cut them.
LayerAnimation LayerAnimation::group(std::vector<LayerAnimation> members, double duration) {
    LayerAnimation a;
    a.animations = std::move(members);
    a.duration = duration;
    return a;
}

void ShapeLayer::addAnimation(LayerAnimation animation, const std::string& key) {
    prune();
    // Missing start values are what is on screen now, before this animation.
    auto fill = [&](LayerAnimation& a, auto& self) -> void {
        // Members are filled from the same moment: two members on one key path without start
        // values both begin at what is shown now, not at each other's end.
        if (!a.keyPath.empty() && !a.fromValue) a.fromValue = valueOf(a.keyPath, running_.size());
        for (auto& m : a.animations) self(m, self);
    };
    // Must come before removeAnimation: the animation being replaced under this key still counts,
    // so the new one continues from the value on screen instead of jumping to the layer's own.
    fill(animation, fill);
    // A fresh number for each unnamed animation lets several run side by side without replacing
    // one another.
    std::string k = key.empty() ? "anonymous." + std::to_string(nextAnonymous_++) : key;
    removeAnimation(k);
    // Goes to the end of the list, so it takes precedence over earlier animations of the same key
    // path.
    running_.push_back({k, std::move(animation), RunLoop::main().now()});
}

void ShapeLayer::removeAnimation(const std::string& key) {
    running_.erase(std::remove_if(running_.begin(), running_.end(), [&](const Running& r) { return r.key == key; }),
                   running_.end());
}

void ShapeLayer::removeAllAnimations() { running_.clear(); }

std::vector<std::string> ShapeLayer::animationKeys() const {
    prune();
    std::vector<std::string> keys;
    for (const auto& r : running_) keys.push_back(r.key);
    return keys;
}

const LayerAnimation* ShapeLayer::animationForKey(const std::string& key) const {
    prune();
    // The pointer refers into running_. Adding, removing or pruning can invalidate it, and the
    // presentation getters prune as well, so it should not be kept.
    for (const auto& r : running_)
        if (r.key == key) return &r.animation;
    return nullptr;
}

void ShapeLayer::prune() const {
    double now = RunLoop::main().now();
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [&](const Running& r) {
                                      // Only the flags of the outermost animation decide. One that
                                      // fills forwards and is not removed on completion stays
                                      // until it is removed or replaced by key.
                                      bool kept = r.animation.fillsForwards && !r.animation.removedOnCompletion;
                                      return !kept && now - r.begin >= spanOf(r.animation);
                                  }),
                   running_.end());
}

// Considers only the first upTo animations. End values must hold a Path for kPath and a double for
// the other keys, because the presentation getters take out exactly that type with std::get.
LayerValue ShapeLayer::valueOf(const std::string& keyPath, std::size_t upTo) const {
    LayerValue value;
    if (keyPath == LayerAnimation::kPath) value = path;
    else if (keyPath == LayerAnimation::kOpacity) value = opacity;
    else value = strokeEnd;
    double now = RunLoop::main().now();
    auto apply = [&](const LayerAnimation& a, double elapsed, bool groupKeeps, auto& self) -> void {
        // Members go first, so a value of the enclosing animation for the same key path overrides
        // theirs.
        for (const auto& m : a.animations) self(m, elapsed, groupKeeps, self);
        if (a.keyPath != keyPath || !a.toValue) return;
        // A duration of zero counts as finished at once, which also avoids the division.
        double t = a.duration > 0 ? elapsed / a.duration : 1;
        if (t >= 1) {
            // A finished member shows its end value while its group is kept
            // and it fills forwards.
            if (groupKeeps && a.fillsForwards && !a.removedOnCompletion) value = *a.toValue;
            // In a group that is not kept, a member of 0.5 seconds stops contributing after that
            // time, even while the group runs on.
            return;
        }
        LayerValue from = a.fromValue ? *a.fromValue : value;
        double e = eased(a.curve, t);
        if (auto* fp = std::get_if<Path>(&from); fp && std::holds_alternative<Path>(*a.toValue)) {
            value = Path::interpolate(*fp, std::get<Path>(*a.toValue), e);
        } else if (std::holds_alternative<double>(from) && std::holds_alternative<double>(*a.toValue)) {
            double f = std::get<double>(from), to = std::get<double>(*a.toValue);
            // From 0 to 1 over 2 seconds with EaseIn, after 1 second t is 0.5, e is 0.25 and the
            // value is 0.25.
            value = f + (to - f) * e;
        }
    };
    for (std::size_t i = 0; i < running_.size() && i < upTo; ++i) {
        const auto& r = running_[i];
        double elapsed = now - r.begin;
        bool keeps = r.animation.fillsForwards && !r.animation.removedOnCompletion;
        if (elapsed >= spanOf(r.animation) && !keeps) continue;
        apply(r.animation, elapsed, keeps, apply);
    }
    return value;
}

Path ShapeLayer::presentationPath() const {
    prune();
    return std::get<Path>(valueOf(LayerAnimation::kPath, running_.size()));
}

double ShapeLayer::presentationOpacity() const {
    prune();
    return std::get<double>(valueOf(LayerAnimation::kOpacity, running_.size()));
}

double ShapeLayer::presentationStrokeEnd() const {
    prune();
    return std::get<double>(valueOf(LayerAnimation::kStrokeEnd, running_.size()));
}

void ShapeLayer::draw(GraphicsContext& ctx) const {
    if (hidden || !ctx.valid()) return;
    double alpha = presentationOpacity();
    Path p = presentationPath();
    if (alpha <= 0 || p.empty()) return;
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    // Path points are relative to the frame's origin; the frame's size does not clip them.
    cairo_translate(cr, frame.minX(), frame.minY());
    // Fill and stroke are drawn together at full strength and faded once at the end, so the fill
    // does not shine through the stroke's inner half.
    cairo_push_group(cr);
    cairo_new_path(cr);
    for (const auto& s : p.subpaths) {
        if (s.empty()) continue;
        cairo_move_to(cr, s[0].x, s[0].y);
        for (std::size_t i = 1; i < s.size(); ++i) cairo_line_to(cr, s[i].x, s[i].y);
        cairo_close_path(cr);
    }
    // The same rule as Path::contains, so hit tests and the painted area agree on holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (fillColor && fillColor->alpha() > 0) {
        setSourceColor(cr, *fillColor);
        // Keeps the path, which the stroke below still needs.
        cairo_fill_preserve(cr);
    }
    double end = std::clamp(presentationStrokeEnd(), 0.0, 1.0);
    if (strokeColor && lineWidth > 0 && end > strokeStart) {
        cairo_set_line_width(cr, lineWidth);
        setSourceColor(cr, *strokeColor);
        if (strokeStart <= 0 && end >= 1) {
            cairo_stroke(cr);
        } else {
            // A partial stroke: the same share of the outline's length.
            double total = p.length();
            // One dash for the visible share, then a gap as long as the whole outline so that it
            // does not repeat. With length 200, start 0.25 and end 0.75, the dash is 100 and the
            // offset -50: the first 50 units fall in the gap, then 50 to 150 is drawn.
            double dashes[] = {total * (end - strokeStart), total};
            cairo_set_dash(cr, dashes, 2, -total * strokeStart);
            cairo_stroke(cr);
        }
    }
    // The current path is not part of what cairo_restore brings back, so it is cleared here lest
    // it leak into the caller's next drawing.
    cairo_new_path(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void LayerView::draw(GraphicsContext& ctx, const Rect& rect) const {
    // Later sublayers paint over earlier ones.
    for (const auto& layer : sublayers_) layer->draw(ctx);
}

}  // namespace pf
