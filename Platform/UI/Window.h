#pragma once
// A window: the root of a view tree, with a level, a root controller, the
// key-window role, safe-area insets and touch delivery.
//
// sendTouches() is the entry for synthetic touches: a new touch is
// hit-tested, the gesture recognisers of the hit view and its ancestors
// (deepest first) receive it, and the hit view receives it unless a
// recogniser that cancels touches has recognised. A one-tap recogniser above
// a control leaves the control's taps alone, as the platform does.

#include "Platform/UI/Application.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Touch.h"
#include "Platform/UI/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

class Window : public View {
public:
    explicit Window(Rect frame = Screen::main().bounds());
    ~Window() override;
    static std::shared_ptr<Window> make(Rect frame = Screen::main().bounds()) { return std::make_shared<Window>(frame); }

    double windowLevel() const { return level_; }
    void setWindowLevel(double l) { level_ = l; }

    ViewControllerPtr rootViewController() const { return root_; }
    void setRootViewController(const ViewControllerPtr& vc);

    // Shows the window (hidden until then) and makes it key.
    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;

    // The screen's insets unless set.
    EdgeInsets safeAreaInsets() const { return safeArea_ ? *safeArea_ : Screen::main().safeAreaInsets(); }
    void setSafeAreaInsets(std::optional<EdgeInsets> e) { safeArea_ = e; }

    UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle s);
    // Tells every controller and view of the window that the traits changed.
    void propagateTraitChange(const TraitCollection& previous);

    // The text input being edited.
    View* firstResponder() const { return firstResponder_; }
    void setFirstResponder(View* v) { firstResponder_ = v; }

    // The topmost presented controller (root's chain), or the root.
    ViewController* topPresentedViewController() const;
    // Applies the status-bar style and visibility that the top controller asks for.
    void updateStatusBarAppearance();

    // Synthetic touches: identifiers with window locations, all in one phase.
    void sendTouches(TouchPhase phase, const std::vector<std::pair<int, Point>>& touches);

private:
    struct ActiveTouch {
        Touch touch;
    };
    void deliver(TouchPhase phase, std::vector<Touch>& touches);

    double level_ = kWindowLevelNormal;
    ViewControllerPtr root_;
    std::optional<EdgeInsets> safeArea_;
    UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::Unspecified;
    View* firstResponder_ = nullptr;
    std::map<int, Touch> touches_;
    std::vector<GestureRecognizerPtr> sequence_;
    std::vector<ViewPtr> touchViews_;  // keeps hit views alive during a sequence
    bool viewTouchesCancelled_ = false;
    double lastTapTime_ = -1;
    Point lastTapLocation_;
    int lastTapCount_ = 0;
};

}  // namespace pf
