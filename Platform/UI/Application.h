#pragma once
// The application object, the main screen and the pasteboard.
//
// Application::shared() keeps the windows that are shown, the key window,
// the status bar, the system appearance and layout direction, the device and
// interface orientation, the idle-timer switch and opened URLs (recorded;
// canOpenURL answers from a settable list of schemes). Tests change the
// screen and the traits through the setters and drive the state changes
// (enterBackground, enterForeground) that post the platform's notifications.

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {

class Window;
using WindowPtr = std::shared_ptr<Window>;

// Notification names the application posts.
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };
enum class InterfaceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
enum class ApplicationState { Active, Inactive, Background };

class Screen {
public:
    static Screen& main();
    // A phone with a notch by default: 390 × 844 points at scale 3, safe
    // area (47, 0, 34, 0), status bar 47 high.
    Rect bounds() const { return bounds_; }
    double scale() const { return scale_; }
    EdgeInsets safeAreaInsets() const { return safeArea_; }
    double statusBarHeight() const { return statusBarHeight_; }
    void setBounds(Rect r) { bounds_ = r; }
    void setScale(double s) { scale_ = s; }
    void setSafeAreaInsets(EdgeInsets e) { safeArea_ = e; }
    void setStatusBarHeight(double h) { statusBarHeight_ = h; }
    void reset();

private:
    Screen() { reset(); }
    Rect bounds_;
    double scale_ = 3;
    EdgeInsets safeArea_;
    double statusBarHeight_ = 47;
};

struct OpenedURL {
    std::string url;
    Dictionary options;
};

class Application {
public:
    static Application& shared();

    // Windows in the order they were shown; the key window.
    std::vector<WindowPtr> windows() const;
    WindowPtr keyWindow() const;

    // Status bar.
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle s) { statusBarStyle_ = s; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
    Rect statusBarFrame() const;  // zero when hidden

    // Traits: system appearance and layout direction. Changing the
    // appearance tells every window's controllers and views.
    UserInterfaceStyle userInterfaceStyle() const { return style_; }
    void setUserInterfaceStyle(UserInterfaceStyle s);
    LayoutDirection userInterfaceLayoutDirection() const { return direction_; }
    void setUserInterfaceLayoutDirection(LayoutDirection d) { direction_ = d; }

    InterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(InterfaceOrientation o) { interfaceOrientation_ = o; }
    DeviceOrientation deviceOrientation() const { return deviceOrientation_; }
    void setDeviceOrientation(DeviceOrientation o) { deviceOrientation_ = o; }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

    // Opening URLs: recorded; the answer is whether the scheme may be opened.
    bool canOpenURL(const std::string& url) const;
    void openURL(const std::string& url, Dictionary options = {}, std::function<void(bool)> completion = nullptr);
    const std::vector<OpenedURL>& openedURLs() const { return opened_; }
    void setOpenableSchemes(std::set<std::string> schemes) { openable_ = std::move(schemes); }

    ApplicationState applicationState() const { return state_; }
    // Moves the state and posts the matching notifications.
    void enterBackground();
    void enterForeground();

    // Forgets windows and resets every setting (tests).
    void reset();

    // Window bookkeeping (used by Window).
    void windowDidShow(const WindowPtr& w);
    void windowDidHide(const Window* w);
    void windowDidBecomeKey(const WindowPtr& w);

private:
    Application() = default;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    UserInterfaceStyle style_ = UserInterfaceStyle::Light;
    LayoutDirection direction_ = LayoutDirection::LeftToRight;
    InterfaceOrientation interfaceOrientation_ = InterfaceOrientation::Portrait;
    DeviceOrientation deviceOrientation_ = DeviceOrientation::Portrait;
    bool idleTimerDisabled_ = false;
    std::vector<OpenedURL> opened_;
    std::set<std::string> openable_{"http", "https", "mailto"};
    ApplicationState state_ = ApplicationState::Active;
};

// The general pasteboard: text, URL and image.
class Pasteboard {
public:
    static Pasteboard& general();
    std::optional<std::string> string() const { return strings_.empty() ? std::nullopt : std::optional(strings_.front()); }
    void setString(const std::string& s) { strings_ = {s}; image_.reset(); }
    const std::vector<std::string>& strings() const { return strings_; }
    void setStrings(std::vector<std::string> s) { strings_ = std::move(s); }
    ImagePtr image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); strings_.clear(); }
    void clear() { strings_.clear(); image_.reset(); }

private:
    std::vector<std::string> strings_;
    ImagePtr image_;
};

}  // namespace pf
