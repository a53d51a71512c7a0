/*
 * Finds the window and controller to show things on. A controller from the delegate ends either
 * top-controller lookup at once; otherwise the search starts at the root of the window keyWindow
 * picks and follows presentations upward, and topViewController may then step into a navigation
 * stack.
 */
#include "Cellarbase/Sources/DevKit/Router/Router.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"

pf::WindowPtr Router::keyWindow() {
    auto key = pf::Application::shared().keyWindow();
    if (key && key->windowLevel() == pf::kWindowLevelNormal) return key;
    for (const auto& w : pf::Application::shared().windows()) {
        if (w && w->windowLevel() == pf::kWindowLevelNormal) return w;
    }
    return key;
}

pf::ViewControllerPtr Router::topPresentedViewController() {
    if (auto d = delegate()) {
        if (auto vc = d->routerTopViewController()) return vc;
    }
    auto window = keyWindow();
    pf::ViewControllerPtr vc = window ? window->rootViewController() : nullptr;
    // Without a window or root a fresh, detached controller stands in, so the loop below and
    // topViewController can dereference the result without a null check.
    if (!vc) vc = std::make_shared<pf::ViewController>();
    while (auto next = vc->presentedViewController()) vc = next;
    return vc;
}

pf::ViewControllerPtr Router::topViewController() {
    if (auto d = delegate()) {
        if (auto vc = d->routerTopViewController()) return vc;
    }
    auto vc = topPresentedViewController();
    while (auto next = vc->presentedViewController()) vc = next;
    // One level only; tab bar controllers are not modelled by the toolkit.
    if (auto* nav = dynamic_cast<pf::NavigationController*>(vc.get())) {
        auto stack = nav->viewControllers();
        if (!stack.empty()) return stack.back();
    }
    return vc;
}
