/*
 * Turns touches into control events and passes them to the stored targets whose event mask
 * overlaps. touchesBegan() opens a tracking span that an end or cancel closes, and moves, ends and
 * cancels outside it are ignored.
 */
#include "Platform/UI/Control.h"

#include "Platform/UI/Touch.h"

#include <algorithm>

namespace pf {

void Control::addTarget(Action action, ControlEvents events) {
    if (action) targets_.push_back({false, {}, nullptr, std::move(action), events});
}

void Control::addTarget(std::weak_ptr<const void> owner, Action action, ControlEvents events) {
    if (!action) return;
    // The address is kept for comparison only, so removeTarget() can still match the owner after
    // it has expired.
    const void* key = owner.lock().get();
    targets_.push_back({true, std::move(owner), key, std::move(action), events});
}

void Control::removeTarget(const void* owner, ControlEvents events) {
    // Clears only the given bits: a target for touch-down and touch-up-inside stays for the second
    // when the first is removed.
    for (auto& t : targets_)
        if (!owner || t.ownerKey == owner) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

std::size_t Control::targetCount() const {
    return std::size_t(std::count_if(targets_.begin(), targets_.end(), [](const Target& t) { return !t.weak || !t.owner.expired(); }));
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    auto keep = weak_from_this().lock();
    // Works on a copy so actions may add or remove targets; one removed during the round still
    // gets its call.
    for (auto& t : std::vector<Target>(targets_)) {
        if (!(t.events & events)) continue;
        if (t.weak) {
            // The lock keeps the owner alive while its action runs.
            auto owner = t.owner.lock();
            if (!owner) continue;
            t.action(*this, events & t.events);
        } else {
            t.action(*this, events & t.events);
        }
    }
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

View* Control::hitTest(Point p) {
    // A disabled control takes no touches; they go to what is behind it.
    if (!enabled_) return nullptr;
    View* hit = View::hitTest(p);
    // A control's plain content (title, image) belongs to the control.
    if (hit && hit != this && !dynamic_cast<Control*>(hit) && !hit->isUserInteractionEnabled()) return this;
    return hit;
}

void Control::touchesBegan(const std::vector<Touch>& touches) {
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown | (touches.size() && touches[0].tapCount > 1 ? ControlEventTouchDownRepeat : 0));
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
    if (!tracking_ || touches.empty()) return;
    // The negative inset widens the bounds by 70 on each side, so a control 100 wide accepts x
    // from -70 to 170.
    bool inside = bounds().insetBy(-70, -70).contains(touches[0].locationIn(this));
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
    if (!tracking_) return;
    // Cleared before sending, so actions see isTracking() as false. An empty touch list counts as
    // lifted outside.
    tracking_ = false;
    setHighlighted(false);
    bool inside = !touches.empty() && bounds().insetBy(-70, -70).contains(touches[0].locationIn(this));
    sendActionsForControlEvents(inside ? (ControlEventTouchUpInside | ControlEventPrimaryActionTriggered) : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace pf
