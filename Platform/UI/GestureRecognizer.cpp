/*
 * Turns lists of touches into gesture states. The base class keeps the fingers that are down,
 * matched by identifier, and its transition method guards state changes and runs the targets.
 * Subclasses pass touches to the base handlers, measure the updated list and then ask for a
 * transition; values from before the update must be read ahead of the base call. Failed and
 * Cancelled refuse every transition, so reset has to run before the next touch sequence can be
 * recognised.
 */
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace pf {
namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point centroid(const std::vector<Touch>& touches) {
    // Avoids dividing by zero when no finger is down.
    if (touches.empty()) return {};
    Point sum;
    for (auto& t : touches) sum = sum + t.windowLocation;
    return sum * (1.0 / double(touches.size()));
}

constexpr double kTapMovement = 10;      // a tap fails beyond this
constexpr double kSwipeDistance = 50;    // a swipe needs at least this
constexpr double kPinchThreshold = 0.02; // relative change before a pinch begins
// In radians, about 1.7 degrees.
constexpr double kRotationThreshold = 0.03;

}  // namespace

GestureRecognizer::~GestureRecognizer() = default;

// typeid on the object gives its dynamic type, so subclasses report their own name without
// overriding this.
std::string GestureRecognizer::className() const { return demangledTypeName(typeid(*this)); }

void GestureRecognizer::addTarget(Action action) {
    if (action) targets_.push_back({false, {}, std::move(action)});
}

void GestureRecognizer::addTarget(std::weak_ptr<const void> owner, Action action) {
    // The flag tells a target that never had an owner from one whose owner is gone; neither owner
    // pointer can be locked. Empty actions are dropped because calling one would throw.
    if (action) targets_.push_back({true, std::move(owner), std::move(action)});
}

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    // A gesture under way ends as Cancelled, so its targets hear of it; one still in Possible
    // keeps its state.
    if (!e && (state_ == GestureState::Began || state_ == GestureState::Changed)) transition(GestureState::Cancelled);
}

// Once all fingers are up this falls back to startCentroid_, which updateTouches has set to the
// last lift point, so an Ended handler still reads where the finger left. A null view gives window
// coordinates.
Point GestureRecognizer::locationInView(const View* v) const {
    Point c = active_.empty() ? startCentroid_ : centroid(active_);
    return v ? v->convertPointFrom(c, nullptr) : c;
}

void GestureRecognizer::fire() {
    // Keeps the recogniser alive should an action release its last other owner.
    auto keep = weak_from_this().lock();
    // Iterates over a copy, so an action may add or remove targets; such changes count from the
    // next firing.
    for (auto& t : std::vector<Target>(targets_)) {
        if (t.weak) {
            auto owner = t.owner.lock();
            if (!owner) continue;
            t.action(*this);
        } else {
            t.action(*this);
        }
    }
}

// Recognized is the same value as Ended, so a discrete gesture goes from Possible straight to its
// end state. After that only Possible is accepted.
bool GestureRecognizer::transition(GestureState s) {
    if (state_ == GestureState::Failed || state_ == GestureState::Cancelled) return false;
    if (state_ == GestureState::Ended && s != GestureState::Possible) return false;
    if (state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Recognized)) {
        // The view is asked first, and the delegate only when the view agrees.
        bool ok = !view_ || view_->gestureRecognizerShouldBegin(*this);
        if (ok) {
            if (auto d = delegate_.lock()) ok = d->gestureRecognizerShouldBegin(*this);
        }
        if (!ok) {
            // Set directly, so a refusal runs no targets.
            state_ = GestureState::Failed;
            return false;
        }
        // Set before firing, so hasRecognized is already true inside the actions.
        recognizedInSequence_ = true;
    }
    state_ = s;
    if (s != GestureState::Failed && s != GestureState::Possible) fire();
    return true;
}

// Touches only recognisers still in Possible; a gesture already begun goes on, and no target runs.
void GestureRecognizer::failIfPossible() {
    if (state_ == GestureState::Possible) state_ = GestureState::Failed;
}

void GestureRecognizer::reset() {
    // Written directly because transition would refuse to leave Failed or Cancelled.
    state_ = GestureState::Possible;
    recognizedInSequence_ = false;
    active_.clear();
}

// A touch that is neither ended nor cancelled updates its entry or is added when unknown. If
// fingers 1 and 2 are down and 1 ends, the list holds just 2.
void GestureRecognizer::updateTouches(const std::vector<Touch>& touches) {
    for (const auto& t : touches) {
        auto it = std::find_if(active_.begin(), active_.end(), [&](const Touch& a) { return a.identifier == t.identifier; });
        bool gone = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
        if (gone) {
            if (it != active_.end()) {
                // From here on startCentroid_ means the latest lift point, which locationInView
                // needs once the list is empty.
                startCentroid_ = t.windowLocation;
                active_.erase(it);
            }
        } else if (it != active_.end()) {
            *it = t;
        } else {
            active_.push_back(t);
            if (active_.size() == 1) startCentroid_ = t.windowLocation;
        }
    }
}

void GestureRecognizer::touchesBegan(const std::vector<Touch>& t) { updateTouches(t); }
void GestureRecognizer::touchesMoved(const std::vector<Touch>& t) { updateTouches(t); }
void GestureRecognizer::touchesEnded(const std::vector<Touch>& t) { updateTouches(t); }

// Only a gesture that had begun tells its targets; one still in Possible fails silently.
void GestureRecognizer::touchesCancelled(const std::vector<Touch>& t) {
    updateTouches(t);
    if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) state_ = GestureState::Failed;
}

// --- Tap

void TapGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    GestureRecognizer::touchesBegan(t);
    // Fingers may land in separate calls, so the highest count is kept for touchesEnded to
    // compare.
    maxTouches_ = std::max(maxTouches_, activeTouches().size());
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch>& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() != GestureState::Possible) return;
    // Movement matters only while a single finger is down. Exactly 10 points is still a tap, as
    // the comparison is strict.
    for (auto& touch : t)
        if (distance(touch.windowLocation, startCentroid()) > kTapMovement && activeTouches().size() == 1)
            transition(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    GestureRecognizer::touchesEnded(t);
    // Judged when the last finger lifts, not at each one.
    if (state() != GestureState::Possible || !activeTouches().empty()) return;
    int taps = t.empty() ? 1 : t.back().tapCount;
    // With two taps required, tap counts 2 and 4 succeed while 1 and 3 fail. The check for more
    // than zero also guards the modulo.
    bool ok = int(maxTouches_) == numberOfTouchesRequired && numberOfTapsRequired > 0 && taps % numberOfTapsRequired == 0;
    maxTouches_ = 0;
    transition(ok ? GestureState::Recognized : GestureState::Failed);
}

// --- Long press

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (timer_) RunLoop::main().cancel(timer_);
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    GestureRecognizer::touchesBegan(t);
    // The first finger starts the clock; later ones do not restart it.
    if (state() != GestureState::Possible || timer_) return;
    // Weak, so a waiting timer does not keep the recogniser alive. The recogniser must be owned by
    // a shared_ptr, or this pointer is empty and the press never begins.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = RunLoop::main().asyncAfter(minimumPressDuration, [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        self->timer_ = 0;
        // The state is checked again because the recogniser may have failed while the timer was
        // waiting.
        if (self->state() == GestureState::Possible && !self->activeTouches().empty())
            self->transition(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // The limit holds only until the press begins; after that a move of any length reports
        // Changed.
        if (distance(centroid(activeTouches()), startCentroid()) > allowableMovement) {
            if (timer_) RunLoop::main().cancel(timer_);
            timer_ = 0;
            transition(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    GestureRecognizer::touchesEnded(t);
    if (!activeTouches().empty()) return;
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
    // Lifting before the timer has fired leaves the state at Possible, so a short press fails.
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
    else if (state() == GestureState::Possible) transition(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch>& t) {
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    // A timer left from an earlier sequence could fire during the next one and begin that press
    // too early.
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
    GestureRecognizer::reset();
}

// --- Pan

Point PanGestureRecognizer::translationInView(const View*) const {
    // The origin does not move when the pan begins, so the first translation includes the distance
    // that triggered it: from x = 100 to 115 it is 15, not 5.
    if (state() == GestureState::Possible || state() == GestureState::Failed) return {};
    return last_ - origin_;
}

// Shifts the origin so that last_ - origin_ equals t. With last_ at x = 130 and t zero the origin
// becomes 130, and a move to 137 then reads 7.
void PanGestureRecognizer::setTranslation(Point t, const View*) { origin_ = last_ - t; }

void PanGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    // Must be read before the base call adds the new fingers.
    Point before = centroid(activeTouches());
    bool first = activeTouches().empty();
    GestureRecognizer::touchesBegan(t);
    Point after = centroid(activeTouches());
    if (first) {
        origin_ = last_ = after;
        lastTime_ = t.empty() ? 0 : t.front().timestamp;
        velocity_ = {};
        // An edge pan that starts too far in fails at touch-down, before any movement.
        if (state() == GestureState::Possible && !acceptsStart(after)) transition(GestureState::Failed);
    } else {
        // Keep the translation continuous when a finger joins.
        origin_ = origin_ + (after - before);
        // With the origin at x = 90 and a finger at 100, a second finger at 200 moves the centroid
        // to 150; the origin becomes 140 and the translation stays 10.
        last_ = after;
    }
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch>& t) {
    GestureRecognizer::touchesMoved(t);
    Point c = centroid(activeTouches());
    double ts = t.empty() ? lastTime_ : t.front().timestamp;
    // Speed over the latest step only, without smoothing. If the timestamp has not advanced the
    // old value stays, which avoids dividing by zero. It has to run before last_ and lastTime_ are
    // overwritten.
    if (ts > lastTime_) velocity_ = (c - last_) * (1.0 / (ts - lastTime_));
    lastTime_ = ts;
    last_ = c;
    std::size_t n = activeTouches().size();
    if (state() == GestureState::Possible) {
        // The finger limits decide only whether the pan may begin; a running pan is not checked
        // against them.
        if (n >= minimumNumberOfTouches && n <= maximumNumberOfTouches && distance(c, origin_) > kHysteresis)
            transition(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    Point before = centroid(activeTouches());
    GestureRecognizer::touchesEnded(t);
    if (!activeTouches().empty()) {
        Point after = centroid(activeTouches());
        // The same shift as for a joining finger, so lifting one of several does not make the
        // translation jump. When the last one lifts, origin_ and last_ stay, and Ended reports the
        // final translation.
        origin_ = origin_ + (after - before);
        last_ = after;
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
    else if (state() == GestureState::Possible) transition(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch>& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

// Called with the window point of the first touch. In a window 400 wide, Right accepts x from 380
// upwards and Left accepts x up to 20.
bool ScreenEdgePanGestureRecognizer::acceptsStart(Point p) const {
    constexpr double kEdge = 20;
    Window* w = view() ? view()->window() : nullptr;
    Rect b = w ? w->bounds() : Rect{};
    switch (edges) {
        case RectEdge::Left: return p.x <= b.minX() + kEdge;
        case RectEdge::Right: return p.x >= b.maxX() - kEdge;
        case RectEdge::Top: return p.y <= b.minY() + kEdge;
        case RectEdge::Bottom: return p.y >= b.maxY() - kEdge;
    }
    return false;
}

// --- Pinch

void PinchGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    GestureRecognizer::touchesBegan(t);
    const auto& a = activeTouches();
    // The baseline is taken when exactly two fingers are down, and taken anew if a finger is
    // replaced before the pinch begins.
    if (a.size() == 2 && state() == GestureState::Possible) {
        startDistance_ = distance(a[0].windowLocation, a[1].windowLocation);
        scale_ = 1;
    }
}

void PinchGestureRecognizer::touchesMoved(const std::vector<Touch>& t) {
    GestureRecognizer::touchesMoved(t);
    const auto& a = activeTouches();
    // A zero start distance means no baseline or two fingers on one spot, and would divide by zero
    // below.
    if (a.size() != 2 || startDistance_ <= 0) return;
    // Always relative to the baseline: fingers 100 apart that spread to 150 give 1.5. At 101 the
    // pinch is still Possible, at 103 it begins.
    scale_ = distance(a[0].windowLocation, a[1].windowLocation) / startDistance_;
    if (state() == GestureState::Possible) {
        if (std::abs(scale_ - 1) > kPinchThreshold) transition(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        // A running pinch ends when fewer than two fingers remain, but one that has not begun
        // fails only after all have lifted, leaving room to put a finger back.
        if (activeTouches().size() < 2) transition(GestureState::Ended);
    } else if (state() == GestureState::Possible && activeTouches().empty()) {
        transition(GestureState::Failed);
    }
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Blocks touchesMoved until two fingers set a new baseline.
    startDistance_ = 0;
}

// --- Rotation

void RotationGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    GestureRecognizer::touchesBegan(t);
    const auto& a = activeTouches();
    if (a.size() == 2 && state() == GestureState::Possible) {
        // The angle runs from the first listed touch to the second. updateTouches replaces moved
        // touches in place, so the order holds; a swap would turn the angle by half a circle.
        Point d = a[1].windowLocation - a[0].windowLocation;
        startAngle_ = std::atan2(d.y, d.x);
        rotation_ = 0;
    }
}

void RotationGestureRecognizer::touchesMoved(const std::vector<Touch>& t) {
    GestureRecognizer::touchesMoved(t);
    const auto& a = activeTouches();
    if (a.size() != 2) return;
    Point d = a[1].windowLocation - a[0].windowLocation;
    // Wraps the difference into -pi to pi. From 3.1 to -3.1 the raw difference is -6.2, but the
    // fingers turned only about 0.08; unwrapped, crossing that seam would look like almost a full
    // turn.
    rotation_ = std::remainder(std::atan2(d.y, d.x) - startAngle_, 2 * M_PI);
    if (state() == GestureState::Possible) {
        // The absolute value lets a turn either way begin the gesture.
        if (std::abs(rotation_) > kRotationThreshold) transition(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void RotationGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Began || state() == GestureState::Changed) {
        if (activeTouches().size() < 2) transition(GestureState::Ended);
    } else if (state() == GestureState::Possible && activeTouches().empty()) {
        transition(GestureState::Failed);
    }
}

void RotationGestureRecognizer::reset() {
    GestureRecognizer::reset();
    rotation_ = 0;
}

// --- Swipe

void SwipeGestureRecognizer::touchesBegan(const std::vector<Touch>& t) {
    bool first = activeTouches().empty();
    GestureRecognizer::touchesBegan(t);
    // Only the first landing sets the start; fingers that join later do not move it.
    if (first) start_ = centroid(activeTouches());
}

void SwipeGestureRecognizer::touchesEnded(const std::vector<Touch>& t) {
    // An empty list gives a zero distance, which fails below.
    Point end = t.empty() ? start_ : t.back().windowLocation;
    GestureRecognizer::touchesEnded(t);
    // Only the start and end points are compared when the last finger lifts, so the path and speed
    // between them do not matter.
    if (state() != GestureState::Possible || !activeTouches().empty()) return;
    Point d = end - start_;
    bool ok = false;
    // direction is a bit mask, so one recogniser can accept several directions. The travel must
    // also be longer along its own axis: (60, 20) is a right swipe, (60, 70) a down swipe and (60,
    // 60) neither.
    if ((direction & SwipeRight) && d.x >= kSwipeDistance && std::abs(d.x) > std::abs(d.y)) ok = true;
    if ((direction & SwipeLeft) && d.x <= -kSwipeDistance && std::abs(d.x) > std::abs(d.y)) ok = true;
    if ((direction & SwipeDown) && d.y >= kSwipeDistance && std::abs(d.y) > std::abs(d.x)) ok = true;
    if ((direction & SwipeUp) && d.y <= -kSwipeDistance && std::abs(d.y) > std::abs(d.x)) ok = true;
    transition(ok ? GestureState::Recognized : GestureState::Failed);
}

}  // namespace pf
