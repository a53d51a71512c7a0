/*
 * Keeps the view tree together with its geometry, animation, hit-testing and layout. Setters
 * change the stored value at once; inside an animate block they also record an animation, and the
 * presentation getters blend the old value towards the new by the run loop's clock. Coordinates
 * travel between views by climbing to the root and descending again. Layout is driven by a dirty
 * flag: each view positions its constrained subviews, then asks them to lay out their own. Parents
 * own children through shared pointers, while children point back with plain ones that must be
 * cleared on separation.
 */
#include "Platform/UI/View.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace pf {

// Drops everything up to the last "::", so pf::Button becomes Button. The demangler allocates its
// result with malloc, hence the free, which also accepts null; if demangling fails the raw name is
// used.
std::string demangledTypeName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : t.name();
    std::free(d);
    auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

// ---------------------------------------------------------------------------
// Animations

namespace {

// Each tag fixes the type stored in the std::any values: double, AffineTransform, Point, Rect and
// optional Color, in this order. A setter that records another type under a tag makes any_cast
// throw later, when the value is read.
enum Property { kAlpha, kTransform, kCenter, kBounds, kBackground };

struct AnimationGroup;

struct ActiveAnimation {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double start = 0, duration = 0;
};

// At t = 0.25, linear gives 0.25, ease-in 0.0625, ease-out 0.4375 and ease-in-out about 0.156.
double ease(AnimationCurve c, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (c) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
        case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

// A damped spring from 0 to 1 over the animation's duration: damping is the
// damping ratio, velocity the start speed in distances per second. The
// stiffness is chosen so the swing has died down to a thousandth by the end
// of the duration, which is how the platform fits a spring to a duration.
double spring(double damping, double velocity, double duration, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The formula still leaves a trace of the swing at the end, so the exact target is returned
    // instead.
    if (t >= 1) return 1;
    double zeta = std::clamp(damping, 0.05, 1.0);
    // Makes zeta * omega equal ln 1000, about 6.9, whatever the damping, so the decay factor
    // reaches 0.001 at t = 1. Less damping therefore means faster swings, not a longer settling
    // time.
    double omega = std::log(1000.0) / zeta;  // per duration
    double v0 = velocity * duration;          // distances per duration
    double decay = std::exp(-zeta * omega * t);
    // Critical damping needs its own form, because omegaD would be 0 and the division below would
    // fail.
    if (zeta >= 1) return 1 - decay * (1 + (omega - v0) * t);
    double omegaD = omega * std::sqrt(1 - zeta * zeta);
    // The result can pass 1 before it settles. That overshoot is wanted, so callers must not clamp
    // it.
    return 1 - decay * (std::cos(omegaD * t) + (zeta * omega - v0) / omegaD * std::sin(omegaD * t));
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Rgba lerp(Rgba a, Rgba b, double t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}; }

// Blends two values of the type that belongs to the property. t may lie outside 0 to 1 when a
// spring overshoots, and the blend then runs past the target. A new property needs a case here, or
// it jumps straight to its target.
std::any interpolate(int property, const std::any& from, const std::any& to, double t) {
    switch (property) {
        case kAlpha: return lerp(std::any_cast<double>(from), std::any_cast<double>(to), t);
        case kTransform: {
            auto a = std::any_cast<AffineTransform>(from), b = std::any_cast<AffineTransform>(to);
            return AffineTransform{lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t),
                                   lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
        }
        case kCenter: {
            auto a = std::any_cast<Point>(from), b = std::any_cast<Point>(to);
            return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
        }
        case kBounds: {
            auto a = std::any_cast<Rect>(from), b = std::any_cast<Rect>(to);
            return Rect{lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t),
                        lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t)};
        }
        case kBackground: {
            auto a = std::any_cast<std::optional<Color>>(from), b = std::any_cast<std::optional<Color>>(to);
            // A missing colour borrows the other side's colour at zero alpha, so the background
            // fades in or out without shifting its hue. Blending light and dark separately keeps
            // the result dynamic.
            Color ca = a.value_or(b.value_or(Color()).withAlpha(0));
            Color cb = b.value_or(ca.withAlpha(0));
            return std::optional<Color>(Color::dynamic(lerp(ca.resolved(UserInterfaceStyle::Light), cb.resolved(UserInterfaceStyle::Light), t),
                                                       lerp(ca.resolved(UserInterfaceStyle::Dark), cb.resolved(UserInterfaceStyle::Dark), t)));
        }
    }
    return to;
}

}  // namespace

// One running change of one property, owned by the view's animation list. Its link to the group is
// weak, as the group's links back are, so neither keeps the other alive.
struct View::PropertyAnimation {
    int property = 0;
    std::any from, to;
    double start = 0, duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double springDamping = 0, springVelocity = 0;  // damping 0: no spring
    std::weak_ptr<AnimationHandle> group;
    double progress(double t) const {
        return springDamping > 0 ? spring(springDamping, springVelocity, duration, t) : ease(curve, t);
    }
};

namespace {

// All the changes made by one animate block, sharing one completion. The entries are weak: a view
// may vanish, or a newer animation may replace an entry, without the group holding on to either.
struct AnimationGroup : AnimationHandle, std::enable_shared_from_this<AnimationGroup> {
    std::function<void(bool)> completion;
    bool done = false;
    std::uint64_t timer = 0;
    std::vector<std::pair<std::weak_ptr<View>, std::weak_ptr<View::PropertyAnimation>>> entries;

    void finish(bool finished);
    void cancel() override { finish(false); }
    bool isRunning() const override { return !done; }
};

}  // namespace

// The settings of the animate() call whose block is running.
struct AnimationRecorder {
    // A duration of 0 or less makes recordChange() record nothing, so the new values show at once.
    double duration = 0, delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double springDamping = 0, springVelocity = 0;
    bool disabled = false;
    std::shared_ptr<AnimationGroup> group;
    // A stack, because an animate block may start another; the innermost settings apply. It holds
    // plain pointers to recorders living in their callers' frames, so each must be popped before
    // its caller returns.
    static std::vector<AnimationRecorder*>& stack() {
        static std::vector<AnimationRecorder*> s;
        return s;
    }
    static AnimationRecorder* current() { return stack().empty() ? nullptr : stack().back(); }

    static void removeFromView(View& v, const std::shared_ptr<View::PropertyAnimation>& a) {
        auto& list = v.animations_;
        list.erase(std::remove(list.begin(), list.end(), a), list.end());
    }
};

// Ends the group once, whether the timer or a cancel comes first.
void AnimationGroup::finish(bool finished) {
    if (done) return;
    // Set before anything else runs, so a completion that cancels the same group finds nothing
    // left to do.
    done = true;
    if (timer) RunLoop::main().cancel(timer);
    for (auto& [wv, wa] : entries) {
        // An entry whose view is gone or whose animation was replaced fails to lock and is
        // skipped, so finishing an old group leaves newer animations alone.
        auto v = wv.lock();
        auto a = wa.lock();
        if (v && a) AnimationRecorder::removeFromView(*v, a);
    }
    entries.clear();
    // Moved out first so the group no longer holds the callback, or what it captured, once the
    // call is over.
    auto c = std::move(completion);
    completion = nullptr;
    if (c) c(finished);
}

// Called by the setters with the old and new values. It records only inside an enabled animate
// block with a positive duration; otherwise the setter's plain assignment is all that happens.
void View::recordChange(int property, std::any from, std::any to) {
    AnimationRecorder* rec = AnimationRecorder::current();
    if (!rec || rec->disabled || rec->duration <= 0) return;
    // Animating needs a shared owner. During construction there is none, so the first frame is set
    // without animation.
    auto self = weak_from_this().lock();
    if (!self) return;
    // Start from what is on screen now, so a replaced animation continues smoothly.
    double now = RunLoop::main().now();
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it) {
        if ((*it)->property != property) continue;
        double t = (*it)->duration > 0 ? (now - (*it)->start) / (*it)->duration : 1;
        // If a linear fade from 0 to 1 is half done when alpha is set back to 0, the new fade
        // starts at 0.5. An animation still waiting out its delay contributes its own start value.
        if (t < 1) from = interpolate(property, (*it)->from, (*it)->to, t < 0 ? 0 : (*it)->progress(t));
        break;
    }
    // Leaves at most one animation per property, and must follow the search above, which reads the
    // one being replaced. The replaced animation's group keeps its timer, so its completion still
    // comes.
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                     [&](const auto& a) { return a->property == property; }),
                      animations_.end());
    auto a = std::make_shared<PropertyAnimation>();
    a->property = property;
    a->from = std::move(from);
    a->to = std::move(to);
    // With a delay the start lies in the future; until then the presentation shows the old value.
    a->start = now + rec->delay;
    a->duration = rec->duration;
    a->curve = rec->curve;
    a->springDamping = rec->springDamping;
    a->springVelocity = rec->springVelocity;
    a->group = rec->group;
    animations_.push_back(a);
    rec->group->entries.push_back({self, a});
}

namespace {

// Runs the block at once with a recorder on top of the stack, so that the setters it calls can add
// themselves to the group. Only the display is spread over time: the stored values are final when
// this returns.
AnimationHandlePtr runAnimation(double duration, double delay, AnimationCurve curve,
                                const std::function<void()>& animations, std::function<void(bool)> completion,
                                double springDamping = 0, double springVelocity = 0) {
    auto group = std::make_shared<AnimationGroup>();
    group->completion = std::move(completion);
    AnimationRecorder rec;
    rec.duration = duration;
    rec.delay = std::max(0.0, delay);
    rec.curve = curve;
    rec.springDamping = springDamping;
    rec.springVelocity = springVelocity;
    rec.group = group;
    AnimationRecorder::stack().push_back(&rec);
    if (animations) animations();
    AnimationRecorder::stack().pop_back();
    // The completion comes on a later turn of the main loop, as the platform's does.
    double total = group->entries.empty() ? 0 : rec.delay + std::max(0.0, duration);
    std::weak_ptr<AnimationGroup> weak = group;
    // The timer keeps the group alive until it fires.
    group->timer = RunLoop::main().asyncAfter(total, [group] { group->finish(true); });
    return group;
}

}  // namespace

AnimationHandlePtr View::animate(double duration, double delay, AnimationOptions options,
                                 const std::function<void()>& animations, std::function<void(bool)> completion) {
    return runAnimation(duration, delay, options.curve, animations, std::move(completion));
}

AnimationHandlePtr View::animate(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    return runAnimation(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
}

// The floor also keeps the damping above 0, the value that PropertyAnimation::progress() reads as
// having no spring.
AnimationHandlePtr View::animateWithSpring(double duration, double delay, double damping, double velocity,
                                           AnimationOptions options, const std::function<void()>& animations,
                                           std::function<void(bool)> completion) {
    // The spring replaces the curve; a damping of 0 or less means no damping
    // worth the name and is treated as the lightest one.
    return runAnimation(duration, delay, options.curve, animations, std::move(completion), std::max(damping, 0.05),
                        velocity);
}

// Puts a disabled recorder on top, which hides any surrounding animate block from recordChange().
// Popping it makes the outer block's settings apply again.
void View::performWithoutAnimation(const std::function<void()>& changes) {
    AnimationRecorder rec;
    rec.disabled = true;
    AnimationRecorder::stack().push_back(&rec);
    if (changes) changes();
    AnimationRecorder::stack().pop_back();
}

// Cancels whole groups, so other views animated by the same blocks also jump to their final
// values, and the completions hear false.
void View::removeAllAnimations() {
    // Strong references are gathered first, since clearing the list destroys the animations
    // through which the groups are found. Completions run from this local list and may start new
    // animations freely.
    std::vector<std::shared_ptr<AnimationHandle>> groups;
    for (auto& a : animations_)
        if (auto g = a->group.lock()) groups.push_back(g);
    animations_.clear();
    for (auto& g : groups) g->cancel();
}

// An animation still in its delay counts too, since the test looks only at the end time.
bool View::hasAnimations() const {
    double now = RunLoop::main().now();
    for (auto& a : animations_)
        if (now < a->start + a->duration) return true;
    return false;
}

namespace {
// The value to draw now: the model value when nothing animates the property, the start value
// during a delay, and a blend in between.
template <class T>
T presentation(const std::vector<std::shared_ptr<View::PropertyAnimation>>& list, int property, const T& model) {
    double now = RunLoop::main().now();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const auto& a = **it;
        if (a.property != property) continue;
        // Past the end the model value applies even if the group's timer has not yet removed the
        // entry. Recorded durations are above 0, so the division below is valid.
        if (now >= a.start + a.duration) return model;
        double t = now <= a.start ? 0 : a.progress((now - a.start) / a.duration);
        return std::any_cast<T>(interpolate(property, a.from, a.to, t));
    }
    return model;
}
}  // namespace

double View::presentationAlpha() const { return presentation(animations_, kAlpha, alpha_); }
AffineTransform View::presentationTransform() const { return presentation(animations_, kTransform, transform_); }
Point View::presentationCenter() const { return presentation(animations_, kCenter, center_); }
Rect View::presentationBounds() const { return presentation(animations_, kBounds, bounds_); }
std::optional<Color> View::presentationBackgroundColor() const {
    return presentation(animations_, kBackground, backgroundColor_);
}

// ---------------------------------------------------------------------------
// Geometry and appearance

View::View(Rect frame) { setFrame(frame); }

// Children and recognisers can outlive this view through other shared owners, so their plain
// pointers back to it are cleared.
View::~View() {
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : gestures_) g->setView(nullptr);
}

std::string View::className() const { return demangledTypeName(typeid(*this)); }

// The anchor is a fraction of the size, measured from the bounds origin: (0.5, 0.5) in bounds (0,
// 100, 200, 200) is the point (100, 200).
Point View::anchorInBounds() const {
    return {bounds_.minX() + anchor_.x * bounds_.width(), bounds_.minY() + anchor_.y * bounds_.height()};
}

Rect View::frame() const {
    // The box relative to the anchor, which sits at the centre position. With a middle anchor, a
    // 100 by 40 view centred at (60, 30) has local origin (-50, -20) and so the frame (10, 10,
    // 100, 40).
    Rect local{-anchor_.x * bounds_.width(), -anchor_.y * bounds_.height(), bounds_.width(), bounds_.height()};
    if (transform_.isIdentity() && transform3D_.isIdentity()) return local.offsetBy(center_.x, center_.y);
    if (transform3D_.isIdentity()) return transform_.apply(local).offsetBy(center_.x, center_.y);
    // The box around the four projected corners.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point p : {Point{local.minX(), local.minY()}, Point{local.maxX(), local.minY()},
                    Point{local.maxX(), local.maxY()}, Point{local.minX(), local.maxY()}}) {
        Point q = transform_.apply(transform3D_.apply(p)) + center_;
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Splits the rectangle into a size and a centre, keeping the bounds origin and so any scroll
// offset. The transforms are not undone here, so frame() is sure to return the same rectangle only
// while they are identity.
void View::setFrame(const Rect& f) {
    Rect r = f.standardized();
    setBounds({bounds_.origin, r.size});
    setCenter({r.minX() + anchor_.x * r.width(), r.minY() + anchor_.y * r.height()});
}

void View::setBounds(const Rect& b) {
    if (b == bounds_) return;
    // Moving only the origin, as scrolling does, needs no new layout; a changed size does.
    if (b.size != bounds_.size) needsLayout_ = true;
    recordChange(kBounds, bounds_, b);
    bounds_ = b;
    // A view with constraints of its own is placed by its superview, which must therefore look
    // again.
    if (superview_) superview_->needsLayout_ = superview_->needsLayout_ || !constraints_.empty();
}

void View::setCenter(Point c) {
    if (c == center_) return;
    recordChange(kCenter, center_, c);
    center_ = c;
}

void View::setTransform(const AffineTransform& t) {
    if (t == transform_) return;
    recordChange(kTransform, transform_, t);
    transform_ = t;
}

void View::setAlpha(double a) {
    // Clamping comes before the comparison, so setting 2 on an opaque view counts as no change and
    // records no animation.
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_) return;
    recordChange(kAlpha, alpha_, a);
    alpha_ = a;
}

void View::setHidden(bool h) { hidden_ = h; }

void View::setBackgroundColor(std::optional<Color> c) {
    recordChange(kBackground, backgroundColor_, c);
    backgroundColor_ = std::move(c);
}

// The nearest tint set on this view or an ancestor wins; with none set, a fixed blue is used.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tintColor_) return *v->tintColor_;
    return Color(0, 122 / 255.0, 1, 1);
}

void View::setTintColor(std::optional<Color> c) { tintColor_ = std::move(c); }

LayoutDirection View::layoutDirectionFor(SemanticContentAttribute a) {
    switch (a) {
        case SemanticContentAttribute::ForceRightToLeft: return LayoutDirection::RightToLeft;
        case SemanticContentAttribute::ForceLeftToRight:
        case SemanticContentAttribute::Playback:
        case SemanticContentAttribute::Spatial: return LayoutDirection::LeftToRight;
        case SemanticContentAttribute::Unspecified: break;
    }
    return Application::shared().userInterfaceLayoutDirection();
}

// The nearest view with a specified attribute decides for everything beneath it. Playback and
// spatial content stay left to right even when the application runs right to left.
LayoutDirection View::effectiveLayoutDirection() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->semantic_ != SemanticContentAttribute::Unspecified) return layoutDirectionFor(v->semantic_);
    return Application::shared().userInterfaceLayoutDirection();
}

// ---------------------------------------------------------------------------
// Tree

void View::detachChild(View* child) {
    // Removes only the list entry; the caller must deal with superview_. Erasing may drop the last
    // reference, so callers hold one of their own.
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == child; });
    if (it != subviews_.end()) subviews_.erase(it);
}

// Inserts a view, or moves one that is already here. For a move the index counts positions after
// the view has been taken out, and the superview callback for leaving is skipped because the
// parent stays the same.
void View::insertSubview(const ViewPtr& view, std::size_t index) {
    if (!view || view.get() == this) return;
    // Keeps the view alive while its old parent lets go of it, even if the argument refers to an
    // entry of that parent's list.
    ViewPtr keep = view;
    // Read before the move, so that the comparison below can tell whether the subtree changed
    // windows.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        detachChild(view.get());
    } else {
        view->willMoveToSuperview(this);
        if (view->superview_) view->superview_->detachChild(view.get());
        view->superview_ = this;
    }
    // Clamped after the detachment, which may have shortened this list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), keep);
    needsLayout_ = true;
    view->didMoveToSuperview();
    if (view->window() != oldWindow) {
        // Tells the whole moved subtree, parents first. The copied child lists allow a callback to
        // add or remove views.
        std::function<void(View&)> tell = [&](View& v) {
            v.didMoveToWindow();
            for (auto& s : std::vector<ViewPtr>(v.subviews_)) tell(*s);
        };
        tell(*view);
    }
}

void View::addSubview(const ViewPtr& view) { insertSubview(view, subviews_.size() + (view && view->superview_ == this ? 0 : 0)); }

// Places the view just in front of the sibling, or in front of everything when the sibling is not
// a child here.
void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == sibling; });
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1;
    if (view && view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        // Allows for the gap the view leaves behind. Moving A above B in [A, B, C] starts with
        // index 2 and drops to 1, which gives [B, A, C].
        if (own != subviews_.end() && std::size_t(own - subviews_.begin()) < index) --index;
    }
    insertSubview(view, index);
}

// Places the view just behind the sibling, or behind everything when the sibling is not found.
// Moving A below C in [A, B, C] turns index 2 into 1 and gives [B, A, C].
void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == sibling; });
    std::size_t index = it == subviews_.end() ? 0 : std::size_t(it - subviews_.begin());
    if (view && view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own != subviews_.end() && std::size_t(own - subviews_.begin()) < index) --index;
    }
    insertSubview(view, index);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // The parent's list may hold the last other reference, so this one keeps the view alive until
    // the callbacks are done. It requires that a shared pointer already owns the view.
    auto keep = shared_from_this();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    View* parent = superview_;
    // Cleared before the callbacks, so that they and window() see the view as already detached.
    superview_ = nullptr;
    parent->detachChild(this);
    // Constraints that tie this view to views outside its new tree go with it.
    didMoveToSuperview();
    if (oldWindow) {
        std::function<void(View&)> tell = [&](View& v) {
            v.didMoveToWindow();
            for (auto& s : std::vector<ViewPtr>(v.subviews_)) tell(*s);
        };
        tell(*this);
    }
}

// Changes the drawing and hit-testing order only: no move callbacks run and no layout is
// requested.
void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

// A view counts as a descendant of itself.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Depth first, starting with this view, so the first match in tree order is returned when tags
// repeat.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* found = s->viewWithTag(tag)) return found;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // The root is the window only if it really is one; a detached tree gives null.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// ---------------------------------------------------------------------------
// Coordinates

namespace {

// A point in v's bounds coordinates to its superview's coordinates.
Point toSuper(const View& v, Point p) {
    // Works relative to the anchor, the fixed point of both transforms, then adds the centre. In
    // bounds (0, 100, 200, 200) with a middle anchor and centre (100, 100), the point (10, 120)
    // becomes (-90, -80) and then (10, 20): the scroll offset has been taken off.
    Point a = v.anchorInBounds();
    Point local{p.x - a.x, p.y - a.y};
    if (!v.transform3D().isIdentity()) local = v.transform3D().apply(local);
    return v.transform().apply(local) + v.center();
}

// The inverse of the projective part of a layer transform (x, y, w columns).
Transform3D invertedProjection(const Transform3D& t) {
    // Views are flat, so z is 0 and its row and column drop out, leaving a 3 by 3 matrix. It is
    // inverted by cofactors; one with a determinant close to 0 has no usable inverse and is handed
    // back unchanged.
    double a = t.m11, b = t.m12, c = t.m14, d = t.m21, e = t.m22, f = t.m24, g = t.m41, h = t.m42, i = t.m44;
    double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    double det = a * A + b * B + c * C;
    if (std::abs(det) < 1e-12) return t;
    Transform3D r;
    r.m11 = A / det, r.m12 = -(b * i - c * h) / det, r.m14 = (b * f - c * e) / det;
    r.m21 = B / det, r.m22 = (a * i - c * g) / det, r.m24 = -(a * f - c * d) / det;
    r.m41 = C / det, r.m42 = -(a * h - b * g) / det, r.m44 = (a * e - b * d) / det;
    return r;
}

// Undoes toSuper() step by step in reverse: centre, 2D transform, 3D transform, anchor. Changing
// the order in one of the two functions breaks their round trip.
Point fromSuper(const View& v, Point p) {
    Point a = v.anchorInBounds();
    Point local = v.transform().inverted().apply(p - v.center());
    if (!v.transform3D().isIdentity()) local = invertedProjection(v.transform3D()).apply(local);
    return {local.x + a.x, local.y + a.y};
}

// Stops at the root without applying the root's own centre or transform, so the result is in the
// root's bounds coordinates.
Point toRoot(const View& v, Point p) {
    for (const View* cur = &v; cur->superview(); cur = cur->superview()) p = toSuper(*cur, p);
    return p;
}

// The root's coordinates are its bounds coordinates (a window's bounds).
Point fromRoot(const View& v, Point p) {
    // Gathered from the view upwards, then walked backwards, because the conversion has to descend
    // from the root one level at a time.
    std::vector<const View*> chain;
    for (const View* cur = &v; cur->superview(); cur = cur->superview()) chain.push_back(cur);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuper(**it, p);
    return p;
}

}  // namespace

// Goes through the root, so the two views need to share one for the result to mean anything. A
// null target leaves the point in root coordinates.
Point View::convertPointTo(Point p, const View* to) const {
    Point root = toRoot(*this, p);
    return to ? fromRoot(*to, root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const {
    Point root = from ? toRoot(*from, p) : p;
    return fromRoot(*this, root);
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
    // All four corners are converted, since under rotation two opposite ones no longer span the
    // shape. The result is the upright box around them.
    Point a = convertPointTo({r.minX(), r.minY()}, to), b = convertPointTo({r.maxX(), r.maxY()}, to);
    Point c = convertPointTo({r.maxX(), r.minY()}, to), d = convertPointTo({r.minX(), r.maxY()}, to);
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

Point Touch::locationIn(const View* v) const { return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation; }

// ---------------------------------------------------------------------------
// Hit-testing

bool View::pointInside(Point p) const { return bounds_.contains(p); }

// Finds the frontmost view that accepts the point, given in this view's bounds coordinates. It
// uses the stored geometry, so a view in mid-animation is hit at its destination.
View* View::hitTest(Point p) {
    if (hidden_ || !userInteraction_ || alpha_ < 0.01) return nullptr;
    // A point outside is refused before the children are asked, so a child that sticks out of its
    // parent gets no touches there.
    if (!pointInside(p)) return nullptr;
    // Later subviews are drawn in front, hence the reverse order.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& s = **it;
        if (View* hit = s.hitTest(fromSuper(s, p))) return hit;
    }
    return this;
}

// ---------------------------------------------------------------------------
// Layout

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    // Offers unlimited space, so a subclass can report its natural size. The base sizeThatFits()
    // returns the present size, which leaves a plain view as it is.
    Size s = sizeThatFits({INFINITY, INFINITY});
    Rect f = frame();
    setFrame({f.origin, s});
}

Size View::intrinsicContentSize(double) const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the layout runs, so a request made during it is kept for a later call and
        // not wiped out afterwards.
        needsLayout_ = false;
        if (owner_) owner_->viewWillLayoutSubviews();
        layoutSubviews();
        if (owner_) owner_->viewDidLayoutSubviews();
    }
    // Children are visited even when this view needed nothing, because a descendant may be marked
    // on its own. They come after the parent, which may just have resized them.
    for (auto& s : std::vector<ViewPtr>(subviews_)) s->layoutIfNeeded();
}

// Marks every view first and so redoes the whole tree, including views whose flags were clear.
void View::layoutTree() {
    std::function<void(View&)> mark = [&](View& v) {
        v.needsLayout_ = true;
        for (auto& s : v.subviews_) mark(*s);
    };
    mark(*this);
    layoutIfNeeded();
}

void View::layoutSubviews() { applyConstraintsToSubviews(); }

// The constraint is stored on the view it positions, but the superview resolves it, and so the
// superview is the one marked for layout.
ConstraintPtr View::constrain(LayoutAttribute attribute, const ViewPtr& other, LayoutAttribute otherAttribute,
                              double constant, double multiplier) {
    auto c = std::make_shared<LayoutConstraint>();
    c->first = this;
    c->firstAttribute = attribute;
    c->second = other;
    // Records that another view was named, which tells a constraint on a constant apart from one
    // whose other view has since been destroyed.
    c->hasSecond = other != nullptr;
    c->secondAttribute = otherAttribute;
    c->constant = constant;
    c->multiplier = multiplier;
    constraints_.push_back(c);
    if (superview_) superview_->needsLayout_ = true;
    return c;
}

ConstraintPtr View::constrain(LayoutAttribute attribute, double constant) {
    return constrain(attribute, nullptr, attribute, constant);
}

// Insets point inwards, so bottom and right are negated: a right inset of 8 in a container 300
// wide puts the right edge at 292.
std::vector<ConstraintPtr> View::pinEdges(const ViewPtr& to, EdgeInsets e) {
    return {constrain(LayoutAttribute::Top, to, LayoutAttribute::Top, e.top),
            constrain(LayoutAttribute::Left, to, LayoutAttribute::Left, e.left),
            constrain(LayoutAttribute::Bottom, to, LayoutAttribute::Bottom, -e.bottom),
            constrain(LayoutAttribute::Right, to, LayoutAttribute::Right, -e.right)};
}

std::vector<ConstraintPtr> View::pinCenter(const ViewPtr& to) {
    return {constrain(LayoutAttribute::CenterX, to, LayoutAttribute::CenterX),
            constrain(LayoutAttribute::CenterY, to, LayoutAttribute::CenterY)};
}

void View::removeConstraint(const ConstraintPtr& c) {
    constraints_.erase(std::remove(constraints_.begin(), constraints_.end(), c), constraints_.end());
    if (superview_) superview_->needsLayout_ = true;
}

void View::removeAllConstraints() {
    constraints_.clear();
    if (superview_) superview_->needsLayout_ = true;
}

namespace {

bool horizontal(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Leading ||
           a == LayoutAttribute::Trailing || a == LayoutAttribute::Width || a == LayoutAttribute::CenterX;
}

// Leading/trailing to left/right for a direction; flips the constant's sign.
LayoutAttribute physical(LayoutAttribute a, bool rtl) {
    if (a == LayoutAttribute::Leading) return rtl ? LayoutAttribute::Right : LayoutAttribute::Left;
    if (a == LayoutAttribute::Trailing) return rtl ? LayoutAttribute::Left : LayoutAttribute::Right;
    return a;
}

// Leading and trailing must first go through physical(); left as they are, they fall to the
// default and give 0.
double attributeOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left: return r.minX();
        case LayoutAttribute::Right: return r.maxX();
        case LayoutAttribute::Top: return r.minY();
        case LayoutAttribute::Bottom: return r.maxY();
        case LayoutAttribute::Width: return r.width();
        case LayoutAttribute::Height: return r.height();
        case LayoutAttribute::CenterX: return r.midX();
        case LayoutAttribute::CenterY: return r.midY();
        default: return 0;
    }
}

// What the constraints say about one axis: near edge, far edge, middle and length. An empty value
// means that nothing fixes it.
struct AxisValues {
    std::optional<double> lo, hi, mid, size;
};

// The rectangle of `target` in `container`'s bounds coordinates.
Rect rectIn(const View& target, const View& container) {
    // The container itself is measured by its bounds, because that is the space its children are
    // placed in; a sibling's frame already lies in that space.
    if (&target == &container) return target.bounds();
    if (target.superview() == &container) return target.frame();
    return target.convertRectTo(target.bounds(), &container);
}

// Resolves one axis of v's constraints against `container` (v's superview,
// or the view being sized when `containerSize` stands in for its bounds).
AxisValues resolveAxis(const View& v, const View& container, bool horizontalAxis,
                       std::optional<Rect> containerRect = std::nullopt) {
    // Later constraints overwrite earlier ones for the same edge, so their order on the view
    // matters when two disagree.
    AxisValues out;
    bool rtl = v.effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    for (const auto& c : v.constraints()) {
        if (!c->active || horizontal(c->firstAttribute) != horizontalAxis) continue;
        // Right to left, a trailing constraint with constant -16 becomes a left one with +16,
        // which puts the left edge at 16 in a container starting at 0.
        bool flip = rtl && (c->firstAttribute == LayoutAttribute::Leading || c->firstAttribute == LayoutAttribute::Trailing);
        LayoutAttribute a = physical(c->firstAttribute, rtl);
        double constant = flip ? -c->constant : c->constant;
        double value = constant;
        if (c->hasSecond) {
            auto other = c->second.lock();
            // The other view has been destroyed, so the constraint is ignored and the constant is
            // not mistaken for a position.
            if (!other) continue;
            // While the container is itself being measured its bounds are out of date, so the
            // supplied rectangle is used in their place.
            Rect r = other.get() == &container && containerRect ? *containerRect : rectIn(*other, container);
            value = attributeOf(r, physical(c->secondAttribute, rtl)) * c->multiplier + constant;
        }
        switch (a) {
            case LayoutAttribute::Left: case LayoutAttribute::Top: out.lo = value; break;
            case LayoutAttribute::Right: case LayoutAttribute::Bottom: out.hi = value; break;
            case LayoutAttribute::CenterX: case LayoutAttribute::CenterY: out.mid = value; break;
            case LayoutAttribute::Width: case LayoutAttribute::Height: out.size = value; break;
            default: break;
        }
    }
    return out;
}

// Declared ahead because it and heightFromContent() call each other, one level further down the
// tree each time.
double fittingHeight(const View& v, double width);

// Height a plain view takes from subviews pinned to both its top and bottom.
std::optional<double> heightFromContent(const View& v, double width) {
    std::optional<double> best;
    // The height of 0 does no harm, since only the horizontal axis is resolved against this box.
    Rect box{0, 0, width, 0};
    for (const auto& child : v.subviews()) {
        std::optional<double> top, bottom;
        for (const auto& c : child->constraints()) {
            if (!c->active || !c->hasSecond || c->second.lock().get() != &v) continue;
            if (c->firstAttribute == LayoutAttribute::Top && c->secondAttribute == LayoutAttribute::Top) top = c->constant;
            if (c->firstAttribute == LayoutAttribute::Bottom && c->secondAttribute == LayoutAttribute::Bottom) bottom = c->constant;
        }
        if (!top || !bottom) continue;
        AxisValues h = resolveAxis(*child, v, true, box);
        // The child's width comes from its constraints, then from its intrinsic size. A negative
        // result counts as unknown and falls back to the present width. Width has to be settled
        // first because the height may depend on it.
        double cw = h.size ? *h.size : (h.lo && h.hi) ? *h.hi - *h.lo : child->intrinsicContentSize(0).width;
        if (cw < 0) cw = child->bounds().width();
        // The bottom constant is normally negative, so subtracting it adds the margin: top 8, a
        // child 20 high and bottom -8 give 36. The tallest child decides.
        double total = *top + fittingHeight(*child, cw) - *bottom;
        best = best ? std::max(*best, total) : total;
    }
    return best;
}

// Tries a fixed height constraint, then the intrinsic height at this width, then the pinned
// content, and last the present height.
double fittingHeight(const View& v, double width) {
    for (const auto& c : v.constraints())
        if (c->active && !c->hasSecond && c->firstAttribute == LayoutAttribute::Height) return c->constant;
    double intrinsic = v.intrinsicContentSize(width).height;
    if (intrinsic >= 0) return intrinsic;
    if (auto h = heightFromContent(v, width)) return *h;
    return v.bounds().height();
}

}  // namespace

void View::applyConstraintsToSubviews() {
    // Goes through the subviews in order, so a constraint on an earlier sibling sees its new
    // frame, while one on a later sibling sees the frame from before this pass. Subviews without
    // constraints keep the frame they were given.
    for (auto& sp : std::vector<ViewPtr>(subviews_)) {
        View& v = *sp;
        if (v.constraints_.empty()) continue;
        Rect current = v.frame();
        AxisValues h = resolveAxis(v, *this, true);
        // An explicit width beats the distance between two edges. The -1 stands for unknown, and
        // edges that cross also come out negative, so both cases go on to the intrinsic width.
        double w = h.size ? *h.size : (h.lo && h.hi) ? *h.hi - *h.lo : -1;
        if (w < 0) {
            double iw = v.intrinsicContentSize(0).width;
            w = iw >= 0 ? iw : current.width();
        }
        // The near edge wins, then the far edge less the width, then the middle. A right edge at
        // 292 with a width of 100 gives x = 192.
        double x = h.lo ? *h.lo : h.hi ? *h.hi - w : h.mid ? *h.mid - w / 2 : current.minX();
        AxisValues vv = resolveAxis(v, *this, false);
        double ht = vv.size ? *vv.size : (vv.lo && vv.hi) ? *vv.hi - *vv.lo : -1;
        if (ht < 0) {
            // Asked with the width just found, because content such as wrapped text gets taller as
            // it gets narrower; the horizontal axis must therefore come first.
            double ih = v.intrinsicContentSize(w).height;
            if (ih >= 0) ht = ih;
            else if (auto content = heightFromContent(v, w)) ht = *content;
            else ht = current.height();
        }
        double y = vv.lo ? *vv.lo : vv.hi ? *vv.hi - ht : vv.mid ? *vv.mid - ht / 2 : current.minY();
        // Constraints place the untransformed frame; the transform applies around its centre.
        v.setBounds({v.bounds_.origin, {std::max(0.0, w), std::max(0.0, ht)}});
        v.setCenter({x + w / 2, y + ht / 2});
    }
}

// ---------------------------------------------------------------------------
// Traits, gestures, touches, associated objects

TraitCollection View::traitCollection() const {
    TraitCollection t;
    t.userInterfaceStyle = Application::shared().userInterfaceStyle();
    // A style set on the window overrides the application's; without a window, or with the style
    // unspecified, the application's stays.
    if (Window* w = window(); w && w->overrideUserInterfaceStyle() != UserInterfaceStyle::Unspecified)
        t.userInterfaceStyle = w->overrideUserInterfaceStyle();
    t.layoutDirection = effectiveLayoutDirection();
    t.displayScale = Screen::main().scale();
    return t;
}

void View::addGestureRecognizer(const GestureRecognizerPtr& g) {
    if (!g) return;
    // A recogniser serves one view at a time. Leaving the old view clears its view pointer, so
    // setView() below must come afterwards.
    if (View* old = g->view(); old && old != this) old->removeGestureRecognizer(g.get());
    if (std::find(gestures_.begin(), gestures_.end(), g) == gestures_.end()) gestures_.push_back(g);
    g->setView(this);
}

// The recogniser's pointer is cleared while the list still holds it, as erasing may destroy it.
// One that is not attached here is left alone.
void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](const GestureRecognizerPtr& p) { return p.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->setView(nullptr);
    gestures_.erase(it);
}

// By default touches climb from view to view up to the root. An override ends the climb unless it
// calls this version.
void View::touchesBegan(const std::vector<Touch>& t) { if (superview_) superview_->touchesBegan(t); }
void View::touchesMoved(const std::vector<Touch>& t) { if (superview_) superview_->touchesMoved(t); }
void View::touchesEnded(const std::vector<Touch>& t) { if (superview_) superview_->touchesEnded(t); }
void View::touchesCancelled(const std::vector<Touch>& t) { if (superview_) superview_->touchesCancelled(t); }

namespace {
View::AwakeFromNibHook& nibHookSlot() {
    // Created on first use, so the hook can be set even while other static objects are still being
    // initialised.
    static View::AwakeFromNibHook hook;
    return hook;
}
}  // namespace

void View::awakeFromNib() {
    if (const auto& hook = nibHookSlot()) hook(*this);
}

void View::setAwakeFromNibHook(AwakeFromNibHook hook) { nibHookSlot() = std::move(hook); }
const View::AwakeFromNibHook& View::awakeFromNibHook() { return nibHookSlot(); }

void View::setAssociatedObject(const std::string& key, std::any value) {
    // Storing an empty value removes the key, so a lookup never finds an entry without content.
    if (!value.has_value()) associated_.erase(key);
    else associated_[key] = std::move(value);
}

const std::any* View::associatedObject(const std::string& key) const {
    auto it = associated_.find(key);
    // Points into the view's own storage and must not be kept once the key may be changed or
    // removed.
    return it == associated_.end() ? nullptr : &it->second;
}

}  // namespace pf
