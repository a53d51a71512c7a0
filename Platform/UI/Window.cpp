/*
 * Hosts a root controller's view, reports visibility to the application, and turns raw touch
 * points into calls on gesture recognisers and views. Showing, hiding or swapping the root drives
 * the controllers' appearance pairs, then the status bar is asked again where a root is on show.
 * For touches, sendTouches keeps one record per finger and gathers recognisers as fingers land,
 * and deliver offers each batch to them before the hit views. That gathered state lasts from the
 * first finger down until the last one is gone.
 */
#include "Platform/UI/Window.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace pf {
namespace {

constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 30;

}  // namespace

// The qualified call sets just the view's flag and skips the application and root work in
// Window::setHidden. Starting hidden makes the first setHidden(false) a real change.
Window::Window(Rect frame) : View(frame) { View::setHidden(true); }

Window::~Window() { Application::shared().windowDidHide(this); }

// On a visible window the order is: old will disappear, new will appear, old did disappear, new
// did appear. A hidden window swaps the views without events, and a null controller just removes
// the old one.
void Window::setRootViewController(const ViewControllerPtr& vc) {
    if (vc == root_) return;
    ViewControllerPtr old = root_;
    bool visible = !isHidden();
    if (old && visible) old->beginAppearanceTransition(false, false);
    root_ = vc;
    if (vc) {
        ViewPtr v = vc->view();
        v->setFrame(bounds());
        addSubview(v);
        if (visible) vc->beginAppearanceTransition(true, false);
    }
    if (old) {
        // The old view is removed only if it is still here, as it may have been moved to another
        // parent.
        if (old->viewIfLoaded() && old->viewIfLoaded()->superview() == this) old->viewIfLoaded()->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    if (vc && visible) {
        vc->endAppearanceTransition();
        updateStatusBarAppearance();
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKey();
}

void Window::makeKey() {
    if (auto self = std::static_pointer_cast<Window>(shared_from_this())) Application::shared().windowDidBecomeKey(self);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    bool was = isHidden();
    View::setHidden(hidden);
    // Compared with the earlier value, so setting the same value again sends no second round of
    // appearance calls.
    if (was == hidden) return;
    if (!hidden) {
        Application::shared().windowDidShow(std::static_pointer_cast<Window>(shared_from_this()));
        if (root_) {
            root_->beginAppearanceTransition(true, false);
            root_->endAppearanceTransition();
            updateStatusBarAppearance();
        }
    } else {
        if (root_) {
            root_->beginAppearanceTransition(false, false);
            root_->endAppearanceTransition();
        }
        Application::shared().windowDidHide(this);
    }
}

void Window::setOverrideUserInterfaceStyle(UserInterfaceStyle s) {
    TraitCollection previous = traitCollection();
    overrideStyle_ = s;
    // Compares the resulting traits, not the override, so an override that changes nothing in
    // effect tells nobody.
    if (!(traitCollection() == previous)) propagateTraitChange(previous);
}

void Window::propagateTraitChange(const TraitCollection& previous) {
    // A std::function, because the lambda calls itself by name. Subviews are copied, since a
    // callback may change the list.
    std::function<void(View&)> tell = [&](View& v) {
        v.traitCollectionDidChange(previous);
        for (auto& s : std::vector<ViewPtr>(v.subviews())) tell(*s);
    };
    tell(*this);
    if (root_) root_->propagateTraitChange(previous);
    updateStatusBarAppearance();
}

ViewController* Window::topPresentedViewController() const {
    ViewController* top = root_.get();
    while (top && top->presentedViewController()) top = top->presentedViewController().get();
    return top;
}

void Window::updateStatusBarAppearance() {
    // Only the key window decides the status bar.
    if (Application::shared().keyWindow() && !isKeyWindow()) return;
    ViewController* vc = topPresentedViewController();
    // The limit of 32 steps ends the walk if controllers name each other in a circle.
    for (int guard = 0; vc && guard < 32; ++guard) {
        ViewController* child = vc->childViewControllerForStatusBarStyle();
        if (!child) break;
        vc = child;
    }
    if (!vc) return;
    Application::shared().setStatusBarStyle(vc->preferredStatusBarStyle());
    Application::shared().setStatusBarHidden(vc->prefersStatusBarHidden());
}

void Window::sendTouches(TouchPhase phase, const std::vector<std::pair<int, Point>>& points) {
    // A handler may release the window's last owner during delivery.
    auto keep = shared_from_this();
    double now = RunLoop::main().now();
    std::vector<Touch> touches;
    for (auto& [id, location] : points) {
        Touch t;
        if (phase == TouchPhase::Began) {
            // A finger already down cannot begin again; likewise, later phases for an unknown id
            // are skipped below.
            if (touches_.count(id)) continue;
            t.identifier = id;
            t.windowLocation = t.previousWindowLocation = location;
            t.view = hitTest(location);
            // Measured from the last touch end to this touch down. After an end at 10.0 with count
            // 1, a touch at 10.2 that lies 12 across and 16 down is 20 away and gets count 2; at
            // 10.4 the interval is exceeded and the count is 1.
            bool repeat = lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
                          std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= kMultiTapDistance;
            t.tapCount = repeat ? lastTapCount_ + 1 : 1;
            // The first finger starts a new sequence. Later fingers, even in this same batch, add
            // to it.
            if (touches_.empty()) {
                sequence_.clear();
                touchViews_.clear();
                viewTouchesCancelled_ = false;
            }
            if (t.view) {
                // Touch::view is a raw pointer, so this reference keeps the view alive until the
                // sequence ends.
                touchViews_.push_back(t.view->shared_from_this());
                // Walks from the hit view up, so recognisers on deeper views are gathered, and
                // later served, first.
                for (View* v = t.view; v; v = v->superview()) {
                    for (auto& g : v->gestureRecognizers()) {
                        if (!g->isEnabled()) continue;
                        if (std::find(sequence_.begin(), sequence_.end(), g) != sequence_.end()) continue;
                        // A control's own taps win over one-tap recognisers above it.
                        auto* tap = dynamic_cast<TapGestureRecognizer*>(g.get());
                        // Applies only when the hit view itself is a Control; recognisers attached
                        // to that control and multi-tap ones still join.
                        if (tap && tap->numberOfTapsRequired == 1 && v != t.view && dynamic_cast<Control*>(t.view)) continue;
                        if (auto d = g->delegate().lock(); d && !d->gestureRecognizerShouldReceiveTouch(*g, t)) continue;
                        sequence_.push_back(g);
                    }
                }
            }
        } else {
            auto it = touches_.find(id);
            if (it == touches_.end()) continue;
            t = it->second;
            t.previousWindowLocation = t.windowLocation;
            t.windowLocation = location;
        }
        t.phase = phase;
        t.timestamp = now;
        touches.push_back(t);
        // Ended fingers leave touches_ before delivery, and the local copies carry the event. An
        // empty map afterwards means the last finger is gone.
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) touches_.erase(id);
        else touches_[id] = t;
    }
    if (touches.empty()) return;
    deliver(phase, touches);
    if (phase == TouchPhase::Ended && !touches.empty()) {
        lastTapTime_ = now;
        lastTapLocation_ = touches.back().windowLocation;
        lastTapCount_ = touches.back().tapCount;
    }
    if (touches_.empty()) {
        // Recognisers keep their state until then, so a failed one stays out for the rest of the
        // sequence.
        for (auto& g : sequence_) g->reset();
        sequence_.clear();
        touchViews_.clear();
    }
}

void Window::deliver(TouchPhase phase, std::vector<Touch>& touches) {
    // A copy, so handlers that alter sequence_ do not disturb the loops.
    auto sequence = sequence_;
    for (auto& g : sequence) {
        if (g->state() == GestureState::Failed || g->state() == GestureState::Cancelled) continue;
        // A recogniser taken off its view in mid-sequence is passed over.
        if (!g->view()) continue;
        // Compared after the call to catch the moment of recognition, so the others are failed
        // once and not on every move.
        bool hadRecognized = g->hasRecognized();
        switch (phase) {
            case TouchPhase::Began: g->touchesBegan(touches); break;
            case TouchPhase::Moved: case TouchPhase::Stationary: g->touchesMoved(touches); break;
            case TouchPhase::Ended: g->touchesEnded(touches); break;
            case TouchPhase::Cancelled: g->touchesCancelled(touches); break;
        }
        if (!hadRecognized && g->hasRecognized()) {
            // The first to recognise takes the touches from the others.
            for (auto& other : sequence) {
                // Those that have already recognised are left alone. For the rest, consent from
                // either delegate is enough to go on together.
                if (other == g || other->hasRecognized()) continue;
                bool together = false;
                if (auto d = g->delegate().lock()) together = d->gestureRecognizerShouldRecognizeSimultaneously(*g, *other);
                if (auto d = other->delegate().lock())
                    together = together || d->gestureRecognizerShouldRecognizeSimultaneously(*other, *g);
                if (!together) other->failIfPossible();
            }
            if (g->cancelsTouchesInView() && !viewTouchesCancelled_) {
                // Stays set until a new sequence starts, so the views get one cancel and then
                // nothing more, including the event that caused the recognition.
                viewTouchesCancelled_ = true;
                std::vector<Touch> cancelled = touches;
                for (auto& t : cancelled) t.phase = TouchPhase::Cancelled;
                for (auto& t : cancelled)
                    if (t.view) t.view->touchesCancelled({t});
            }
        }
    }
    if (viewTouchesCancelled_) return;
    for (auto& t : touches) {
        if (!t.view) continue;
        switch (phase) {
            case TouchPhase::Began: t.view->touchesBegan({t}); break;
            case TouchPhase::Moved: case TouchPhase::Stationary: t.view->touchesMoved({t}); break;
            case TouchPhase::Ended: t.view->touchesEnded({t}); break;
            case TouchPhase::Cancelled: t.view->touchesCancelled({t}); break;
        }
    }
}

}  // namespace pf
