/*
 * Makes click events and attaches them to a control or gesture recogniser. The registered lambda
 * holds a weak_ptr, so the returned pointer keeps the event alive; after its release lock() fails
 * and a tap does nothing.
 */
#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"

ClickViewEventPtr clickEvent(pf::Control& control, pf::ControlEvents events) {
    auto event = std::make_shared<ClickViewEvent>();
    // Capturing the shared pointer instead would keep the event alive through its own target.
    std::weak_ptr<ClickViewEvent> weak = event;
    control.addTarget(std::weak_ptr<const void>(event), [weak](pf::Control&, pf::ControlEvents) {
        if (auto e = weak.lock()) e->onClick();
    }, events);
    return event;
}

ClickViewEventPtr clickEvent(pf::GestureRecognizer& recognizer) {
    auto event = std::make_shared<ClickViewEvent>();
    std::weak_ptr<ClickViewEvent> weak = event;
    recognizer.addTarget(std::weak_ptr<const void>(event), [weak](pf::GestureRecognizer&) {
        if (auto e = weak.lock()) e->onClick();
    });
    return event;
}
