#pragma once
// The app's navigation controller: an opaque bar in the asset colours with a
// hairline shadow, a push that drops a second screen of the class already on
// top, and a back swipe the top screen may veto. Beside it, the lookup of
// the controller on top of the key window's presentation chain.

#include "Platform/UI/NavigationController.h"

class DXNavigationControllerShouldReturnProtocol {
public:
    virtual ~DXNavigationControllerShouldReturnProtocol() = default;
    // May the interactive back swipe start?
    virtual bool dx_shouldNavigationReturn() = 0;
};

class DXBaseNavigationController : public pf::NavigationController, public pf::GestureRecognizerDelegate {
public:
    using pf::NavigationController::NavigationController;
    void viewDidLoad() override;
    pf::StatusBarStyle preferredStatusBarStyle() const override;
    pf::ViewController* childViewControllerForStatusBarStyle() const override { return topViewController().get(); }
    // As GetCurrentViewController::getCurrentVC.
    static pf::ViewControllerPtr getCurrentVC();
    // The key window's root, or what the root presents directly (one level).
    static pf::ViewControllerPtr getCurrentPresentedVC();
    void pushViewController(const pf::ViewControllerPtr& vc, bool animated) override;
    void hideTabBar() {}  // no tab bars in this app
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer& g) override;
    void traitCollectionDidChange(const pf::TraitCollection& previous) override;

private:
    void applyBarImages();
};

class GetCurrentViewController {
public:
    GetCurrentViewController() = delete;
    // The controller behind the normal-level window: the key window unless a
    // raised one (an alert) is key. The window's first subview's controller,
    // else the window's root.
    static pf::ViewControllerPtr getCurrentVC();
    // The key window's root, followed along presented controllers; none without one.
    static pf::ViewControllerPtr getCurrentTopPresentedVC();
};
