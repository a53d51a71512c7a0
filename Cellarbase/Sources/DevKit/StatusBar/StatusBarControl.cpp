/*
 * Keeps one style and one hidden flag in a single process-wide state and answers the toolkit's
 * status-bar questions from them through three hook functions. The style and hidden answers also
 * record, weakly, which controller was asked; a setter stores its value first and then asks that
 * controller to update. Setters store values before installation too.
 */
#include "Cellarbase/Sources/DevKit/StatusBar/StatusBarControl.h"

#include "Platform/UI/NavigationController.h"

#include <memory>

namespace {

struct State {
    pf::StatusBarStyle style = pf::StatusBarStyle::Default;
    bool hidden = false;
    std::weak_ptr<const pf::ViewController> lastStyleController;
    std::weak_ptr<const pf::ViewController> lastHiddenController;
    bool installed = false;
};

State& state() {
    static State s;
    return s;
}

void refresh(const std::weak_ptr<const pf::ViewController>& weak) {
    // The hooks receive const controllers, hence the cast. An expired or never set reference locks
    // to null and nothing is refreshed.
    if (auto vc = weak.lock()) const_cast<pf::ViewController&>(*vc).setNeedsStatusBarAppearanceUpdate();
}

pf::StatusBarStyle styleAnswer(const pf::ViewController& vc) {
    // Recorded before delegating: if the top controller is answered by this hook as well, the
    // nested call overwrites the entry and that controller gets the refresh.
    state().lastStyleController = vc.weak_from_this();
    if (auto* nav = dynamic_cast<const pf::NavigationController*>(&vc)) {
        if (auto top = nav->topViewController()) return top->preferredStatusBarStyle();
    }
    return state().style;
}

bool hiddenAnswer(const pf::ViewController& vc) {
    state().lastHiddenController = vc.weak_from_this();
    if (auto* nav = dynamic_cast<const pf::NavigationController*>(&vc)) {
        auto top = nav->topViewController();
        // An empty navigation controller answers false here even when the global flag is true,
        // while styleAnswer falls back to the global style.
        return top ? top->prefersStatusBarHidden() : false;
    }
    return state().hidden;
}

pf::ViewController* childForStyleAnswer(const pf::ViewController& vc) {
    if (auto* nav = dynamic_cast<const pf::NavigationController*>(&vc)) return nav->topViewController().get();
    return nullptr;
}

}  // namespace

void StatusBarControl::dx_installStatusBarControl() {
    if (state().installed) return;
    state().installed = true;
    auto& hook = pf::ViewController::statusBarHook();
    hook.style = styleAnswer;
    hook.hidden = hiddenAnswer;
    hook.childForStyle = childForStyleAnswer;
}

bool StatusBarControl::isInstalled() { return state().installed; }

pf::StatusBarStyle StatusBarControl::dx_statusBarStyle() { return state().style; }

void StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle style) {
    state().style = style;
    refresh(state().lastStyleController);
}

bool StatusBarControl::dx_statusBarHidden() { return state().hidden; }

void StatusBarControl::dx_setStatusBarHidden(bool hidden) {
    state().hidden = hidden;
    refresh(state().lastHiddenController);
}

void StatusBarControl::dx_modifyStatusBarStyle(const std::function<void(pf::StatusBarStyle&)>& change) {
    auto style = state().style;
    // The change works on a copy, so an exception leaves the stored style as it was. An empty
    // function still reaches the setter and causes a refresh.
    if (change) change(style);
    dx_setStatusBarStyle(style);
}

void StatusBarControl::dx_modifyStatusBarHidden(const std::function<void(bool&)>& change) {
    bool hidden = state().hidden;
    if (change) change(hidden);
    dx_setStatusBarHidden(hidden);
}

void StatusBarControl::resetForTesting() {
    // This clears the installed flag too, so a later install assigns the hooks again instead of
    // returning early.
    state() = State{};
    pf::ViewController::statusBarHook() = {};
}
