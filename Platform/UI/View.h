#pragma once
// The view: a rectangle in its superview with a subview tree, hit-testing,
// a layout pass and drawing.
//
// Geometry follows the platform: `center` and `bounds` are the model, `frame`
// is derived (bounds around the centre, through the transform). Views are
// shared objects (`ViewPtr`); a view's superview is a non-owning back-pointer
// that its superview clears when it lets go.
//
// Layout: setNeedsLayout() marks a view, layoutIfNeeded() runs the pass:
// layoutSubviews(), whose base applies the constraints of the subviews (a
// small edge/centre/size set, see LayoutConstraint), then the subviews' own
// passes. Animated property changes (View::animate) set the model at once;
// the render and presentation*() read the in-flight values.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Transform3D.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class View;
class Window;
class GestureRecognizer;
class GraphicsContext;
class ViewController;
struct Touch;
using ViewPtr = std::shared_ptr<View>;
using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };
enum class SemanticContentAttribute { Unspecified, Playback, Spatial, ForceLeftToRight, ForceRightToLeft };
enum class LayoutDirection { LeftToRight, RightToLeft };

struct TraitCollection {
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Light;
    LayoutDirection layoutDirection = LayoutDirection::LeftToRight;
    double displayScale = 3;
    bool operator==(const TraitCollection&) const = default;
};

// "first.attribute == second.attribute × multiplier + constant". With no
// second view the constant is the value (width and height only). Leading and
// trailing follow the superview's layout direction; in right-to-left layout
// their constants count towards the left.
enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

struct LayoutConstraint {
    View* first = nullptr;
    LayoutAttribute firstAttribute = LayoutAttribute::Left;
    std::weak_ptr<View> second;  // empty: a constant
    bool hasSecond = false;
    LayoutAttribute secondAttribute = LayoutAttribute::Left;
    double multiplier = 1;
    double constant = 0;
    bool active = true;
};
using ConstraintPtr = std::shared_ptr<LayoutConstraint>;

// Options of View::animate.
enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool allowUserInteraction = false;
    bool beginFromCurrentState = false;
};

// A running animation group; cancel() stops it and reports finished = false.
class AnimationHandle {
public:
    virtual ~AnimationHandle() = default;
    virtual void cancel() = 0;
    virtual bool isRunning() const = 0;
};
using AnimationHandlePtr = std::shared_ptr<AnimationHandle>;

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The platform's class name, for diagnostics and class lookups.
    virtual std::string className() const;

    // Geometry.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    // The layer's geometry: anchorPoint is the point of the bounds, in unit
    // coordinates, that sits at `center` and about which the transforms act
    // (the middle by default); transform3D acts before the affine transform
    // and may be projective (drawing the content onto any four corners).
    // Neither animates through animate(); custom animations set them per frame.
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point p) { anchor_ = p; }
    const Transform3D& transform3D() const { return transform3D_; }
    void setTransform3D(const Transform3D& t) { transform3D_ = t; }
    // The bounds point at the anchor.
    Point anchorInBounds() const;

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<Color> color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> c) { borderColor_ = std::move(c); }
    // One flag for the view's clipping and its layer's masking.
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips) { clips_ = clips; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    // Inherited from the superview chain when unset; system blue at the top.
    Color tintColor() const;
    void setTintColor(std::optional<Color> c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }

    // Interaction and accessibility.
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { userInteraction_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }
    SemanticContentAttribute semanticContentAttribute() const { return semantic_; }
    void setSemanticContentAttribute(SemanticContentAttribute a) { semantic_ = a; }
    // The direction this view lays out in: its own attribute, else the
    // application's direction.
    LayoutDirection effectiveLayoutDirection() const;
    static LayoutDirection layoutDirectionFor(SemanticContentAttribute a);

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    void addSubview(const ViewPtr& view);
    void insertSubview(const ViewPtr& view, std::size_t index);
    void insertSubviewAbove(const ViewPtr& view, const View* sibling);
    void insertSubviewBelow(const ViewPtr& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    View* viewWithTag(int tag);
    Window* window() const;
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Coordinates.
    Point convertPointTo(Point p, const View* to) const;    // to = nullptr: window
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(const Rect& r, const View* to) const;

    // Hit-testing (point in this view's bounds coordinates).
    virtual View* hitTest(Point p);
    virtual bool pointInside(Point p) const;

    // Layout.
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    // Marks this view and its subtree, then lays it out.
    void layoutTree();
    virtual void layoutSubviews();
    // Size that fits within `size` (infinite sides allowed); the base keeps
    // the current size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size, -1 on an axis without one; widthLimit (<= 0: none)
    // lets wrapping text answer its height for a given width.
    virtual Size intrinsicContentSize(double widthLimit = 0) const;
    static constexpr double kNoIntrinsicMetric = -1;

    // Constraints on this view, solved in its superview's layout pass.
    ConstraintPtr constrain(LayoutAttribute attribute, const ViewPtr& other, LayoutAttribute otherAttribute,
                            double constant = 0, double multiplier = 1);
    ConstraintPtr constrain(LayoutAttribute attribute, double constant);  // width or height
    std::vector<ConstraintPtr> pinEdges(const ViewPtr& to, EdgeInsets insets = {});
    std::vector<ConstraintPtr> pinCenter(const ViewPtr& to);
    const std::vector<ConstraintPtr>& constraints() const { return constraints_; }
    void removeConstraint(const ConstraintPtr& c);
    void removeAllConstraints();

    // Drawing: draw() paints the content over the background (bounds coords).
    virtual void draw(GraphicsContext& ctx, const Rect& rect) const {}
    void setNeedsDisplay() {}

    // Traits: the window's (application-wide unless the window overrides).
    TraitCollection traitCollection() const;
    virtual void traitCollectionDidChange(const TraitCollection& previous) {}

    // Gestures and touches. Touches not taken by a gesture reach the hit
    // view; the base forwards them to the superview (the responder chain).
    void addGestureRecognizer(const GestureRecognizerPtr& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<GestureRecognizerPtr>& gestureRecognizers() const { return gestures_; }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) { return true; }
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    // The controller whose root view this is (the next responder).
    ViewController* owningViewController() const { return owner_; }
    void setOwningViewController(ViewController* vc) { owner_ = vc; }

    // Called on views woken from an interface file. The base runs the
    // process-wide hook when one is set (interface-text localisation).
    virtual void awakeFromNib();
    using AwakeFromNibHook = std::function<void(View&)>;
    static void setAwakeFromNibHook(AwakeFromNibHook hook);
    static const AwakeFromNibHook& awakeFromNibHook();

    // Objects attached by key (the platform's associated objects).
    void setAssociatedObject(const std::string& key, std::any value);
    const std::any* associatedObject(const std::string& key) const;

    // Animations. Property changes made inside `animations` animate from
    // their old to their new values on the main run loop's clock; the
    // completion runs when the group ends (finished = false when cancelled).
    static AnimationHandlePtr animate(double duration, double delay, AnimationOptions options,
                                      const std::function<void()>& animations,
                                      std::function<void(bool)> completion = nullptr);
    static AnimationHandlePtr animate(double duration, const std::function<void()>& animations,
                                      std::function<void(bool)> completion = nullptr);
    // A damped spring (damping ratio, start velocity in distances per second)
    // fitted to `duration`, which the group lasts; it replaces the curve.
    static AnimationHandlePtr animateWithSpring(double duration, double delay, double damping, double velocity,
                                                AnimationOptions options, const std::function<void()>& animations,
                                                std::function<void(bool)> completion = nullptr);
    // Runs `changes` with animations off.
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Cancels every animation of this view (completions get false).
    void removeAllAnimations();
    bool hasAnimations() const;
    // In-flight values (the model values when nothing animates).
    double presentationAlpha() const;
    AffineTransform presentationTransform() const;
    Point presentationCenter() const;
    Rect presentationBounds() const;
    std::optional<Color> presentationBackgroundColor() const;

    struct PropertyAnimation;  // internal

private:
    friend struct AnimationRecorder;
    void applyConstraintsToSubviews();
    void recordChange(int property, std::any from, std::any to);
    void detachChild(View* child);

    View* superview_ = nullptr;
    ViewController* owner_ = nullptr;
    std::vector<ViewPtr> subviews_;
    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    Point anchor_{0.5, 0.5};
    Transform3D transform3D_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    double cornerRadius_ = 0, borderWidth_ = 0, contentsScale_ = 1;
    std::optional<Color> borderColor_;
    std::optional<Color> tintColor_;
    bool clips_ = false, opaque_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool userInteraction_ = true, multipleTouch_ = false;
    int tag_ = 0;
    std::string accessibilityIdentifier_, accessibilityLabel_;
    SemanticContentAttribute semantic_ = SemanticContentAttribute::Unspecified;
    bool needsLayout_ = true;
    std::vector<ConstraintPtr> constraints_;
    std::vector<GestureRecognizerPtr> gestures_;
    std::map<std::string, std::any> associated_;
    std::vector<std::shared_ptr<PropertyAnimation>> animations_;
};

// Makes a view of type T and returns it as shared (views are always shared).
template <class T = View, class... Args>
std::shared_ptr<T> makeView(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Demangled name of a dynamic type without namespaces ("DXTInfoView").
std::string demangledTypeName(const std::type_info& t);

}  // namespace pf
