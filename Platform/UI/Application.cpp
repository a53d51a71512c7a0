/*
 * Holds the process-wide screen, application and pasteboard state that the UI code reads. Windows
 * report being shown, hidden or made key, and the application keeps them by weak reference, so it
 * never extends their life and has to skip expired entries. Appearance changes are passed on to
 * the windows listed here, and state changes go out as notifications in a fixed order around the
 * change. Resetting the application also resets the screen, the pasteboard and the user activity
 * state.
 */
#include "Platform/UI/Application.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserActivity.h"
#include "Platform/UI/Window.h"

#include <algorithm>

namespace pf {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

void Screen::reset() {
    bounds_ = {0, 0, 390, 844};
    scale_ = 3;
    safeArea_ = {47, 0, 34, 0};
    statusBarHeight_ = 47;
}

Application& Application::shared() {
    static Application app;
    return app;
}

std::vector<WindowPtr> Application::windows() const {
    std::vector<WindowPtr> out;
    for (auto& w : windows_)
        if (auto p = w.lock()) out.push_back(p);
    return out;
}

WindowPtr Application::keyWindow() const {
    auto k = key_.lock();
    // A hidden window is not reported as key, though key_ still refers to it and it counts again
    // once visible.
    if (k && k->isHidden()) return nullptr;
    return k;
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    return {0, 0, Screen::main().bounds().width(), Screen::main().statusBarHeight()};
}

void Application::setUserInterfaceStyle(UserInterfaceStyle s) {
    if (s == UserInterfaceStyle::Unspecified) s = UserInterfaceStyle::Light;
    if (s == style_) return;
    // Old traits are collected before style_ changes, since they are needed for the comparison
    // below. The shared pointers also keep each window alive while the change is passed on.
    std::vector<std::pair<WindowPtr, TraitCollection>> before;
    for (auto& w : windows()) before.push_back({w, w->traitCollection()});
    style_ = s;
    for (auto& [w, previous] : before)
        if (!(w->traitCollection() == previous)) w->propagateTraitChange(previous);
}

bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return openable_.count(scheme) > 0;
}

void Application::openURL(const std::string& url, Dictionary options, std::function<void(bool)> completion) {
    // Recorded before the check, so refused URLs appear in the list too.
    opened_.push_back({url, std::move(options)});
    bool ok = canOpenURL(url);
    // The completion runs later on the main run loop, not inside this call, with the answer worked
    // out now.
    if (completion) RunLoop::main().async([completion, ok] { completion(ok); });
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // Observers of this first notification still see the old state; those of the second see
    // Background. Calling again while in the background posts nothing.
    NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
    state_ = ApplicationState::Background;
    NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ == ApplicationState::Active) return;
    NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::reset() {
    // The windows are only forgotten, not hidden, and the style is then set directly, so they get
    // no trait change.
    windows_.clear();
    key_.reset();
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    style_ = UserInterfaceStyle::Light;
    direction_ = LayoutDirection::LeftToRight;
    interfaceOrientation_ = InterfaceOrientation::Portrait;
    deviceOrientation_ = DeviceOrientation::Portrait;
    idleTimerDisabled_ = false;
    opened_.clear();
    openable_ = {"http", "https", "mailto"};
    state_ = ApplicationState::Active;
    Screen::main().reset();
    Pasteboard::general().clear();
    UserActivity::resetForTesting();
}

void Application::windowDidShow(const WindowPtr& w) {
    // Removing an earlier entry first means a window shown again moves to the end and is listed
    // once. Expired entries go in the same pass.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const std::weak_ptr<Window>& p) { return p.expired() || p.lock() == w; }),
                   windows_.end());
    windows_.push_back(w);
}

void Application::windowDidHide(const Window* w) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const std::weak_ptr<Window>& p) {
                                      auto l = p.lock();
                                      return !l || l.get() == w;
                                  }),
                   windows_.end());
    // Hiding the key window leaves no key window; no other one is promoted here.
    if (auto k = key_.lock(); !k || k.get() == w) key_.reset();
}

void Application::windowDidBecomeKey(const WindowPtr& w) { key_ = w; }

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

}  // namespace pf
