#pragma once
// A control: states (enabled, selected, highlighted) and target-action per
// control event. Touches inside it send touch-down and, when lifted inside
// its bounds, touch-up-inside. A target bound to an owner is held weakly.

#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {

enum ControlEvent : std::uint32_t {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventPrimaryActionTriggered = 1u << 13,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllEvents = 0xFFFFFFFFu,
};
using ControlEvents = std::uint32_t;

enum ControlState : unsigned { ControlStateNormal = 0, ControlStateHighlighted = 1, ControlStateDisabled = 2,
                               ControlStateSelected = 4, ControlStateFocused = 8 };

// Where a control places its content across its width; leading and trailing
// follow the layout direction.
enum class ContentHorizontalAlignment { Center, Left, Right, Fill, Leading, Trailing };

class Control : public View {
public:
    ContentHorizontalAlignment contentHorizontalAlignment() const { return contentAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { contentAlignment_ = a; setNeedsLayout(); }
    using Action = std::function<void(Control&, ControlEvents)>;
    using View::View;

    void addTarget(Action action, ControlEvents events);
    void addTarget(std::weak_ptr<const void> owner, Action action, ControlEvents events);
    // Removes the targets bound to an owner (all of them when owner is null).
    void removeTarget(const void* owner, ControlEvents events = ControlEventAllEvents);
    std::size_t targetCount() const;
    void sendActionsForControlEvents(ControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    bool isTracking() const { return tracking_; }
    unsigned state() const;

    View* hitTest(Point p) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

private:
    struct Target {
        bool weak;
        std::weak_ptr<const void> owner;
        const void* ownerKey;
        Action action;
        ControlEvents events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false;
    ContentHorizontalAlignment contentAlignment_ = ContentHorizontalAlignment::Center;
};

}  // namespace pf
