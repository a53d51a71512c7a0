#pragma once
// Shape layers: a polygon path filled (non-zero winding) and stroked, with
// opacity, a stroke range and keyed animations on the main loop's clock, and
// the view that hosts them (LayerView).
//
// An animation without a start value starts from what is on screen when it
// is added. Adding one under a key replaces the animation of that key; those
// added without a key each get their own. A finished animation is dropped
// unless it fills forwards and is not removed on completion, in which case
// its end value stays on screen.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pf {

// Closed polygons; curves are kept as fine polygons.
struct Path {
    std::vector<std::vector<Point>> subpaths;

    static Path polygon(std::vector<Point> points);
    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path oval(const Rect& r);
    Path reversed() const;
    void append(const Path& other);
    bool empty() const { return subpaths.empty(); }
    bool operator==(const Path&) const = default;
    // Non-zero winding rule.
    bool contains(Point p) const;
    // Point by point between two paths of the same shape; otherwise the end
    // path once t reaches 1 and the start before.
    static Path interpolate(const Path& from, const Path& to, double t);
    // The points of every subpath, for measuring.
    double length() const;
};

using LayerValue = std::variant<Path, double>;

struct LayerAnimation {
    static constexpr const char* kPath = "path";
    static constexpr const char* kOpacity = "opacity";
    static constexpr const char* kStrokeEnd = "strokeEnd";

    std::string keyPath;  // empty for a group
    std::optional<LayerValue> fromValue, toValue;
    double duration = 0.25;
    AnimationCurve curve = AnimationCurve::Linear;
    bool fillsForwards = false;
    bool removedOnCompletion = true;
    std::vector<LayerAnimation> animations;  // members of a group

    static LayerAnimation basic(std::string keyPath, std::optional<LayerValue> from, LayerValue to, double duration);
    static LayerAnimation group(std::vector<LayerAnimation> members, double duration);
};

class ShapeLayer {
public:
    Path path;
    std::optional<Color> strokeColor = Color::white();
    std::optional<Color> fillColor;
    double lineWidth = 1;
    double opacity = 1;
    double strokeStart = 0, strokeEnd = 1;
    bool hidden = false;
    Rect frame;

    void addAnimation(LayerAnimation animation, const std::string& key = {});
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    const LayerAnimation* animationForKey(const std::string& key) const;

    // The values on screen now.
    Path presentationPath() const;
    double presentationOpacity() const;
    double presentationStrokeEnd() const;
    void draw(GraphicsContext& ctx) const;

private:
    struct Running {
        std::string key;
        LayerAnimation animation;
        double begin;
    };
    // On-screen value of one property, given the animations before `upTo`.
    LayerValue valueOf(const std::string& keyPath, std::size_t upTo) const;
    void prune() const;
    mutable std::vector<Running> running_;
    unsigned nextAnonymous_ = 0;
};
using ShapeLayerPtr = std::shared_ptr<ShapeLayer>;

// A view that draws its shape layers, in order, over its background.
class LayerView : public View {
public:
    using View::View;
    std::string className() const override { return "LayerView"; }
    void addSublayer(const ShapeLayerPtr& layer) { sublayers_.push_back(layer); }
    void removeAllSublayers() { sublayers_.clear(); }
    const std::vector<ShapeLayerPtr>& sublayers() const { return sublayers_; }
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    std::vector<ShapeLayerPtr> sublayers_;
};

}  // namespace pf
