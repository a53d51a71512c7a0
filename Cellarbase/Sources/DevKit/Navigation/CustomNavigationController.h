#pragma once
// The kit's navigation controller for modal flows: a flat bar from
// class-level colours, a close button on the root screen that dismisses the
// flow, per-screen bar visibility and back-swipe veto, the status-bar style
// of the top screen, and pushes and pops dropped while a transition runs.
// A replacement of the stack that leaves the top as it was ends the
// transition at once, so later pushes are not dropped.

#include "Platform/UI/NavigationController.h"

#include <optional>

class CustomNavigationBarLeftItemProtocol {
public:
    virtual ~CustomNavigationBarLeftItemProtocol() = default;
};
class CustomNavigationBarHiddenProtocol {
public:
    virtual ~CustomNavigationBarHiddenProtocol() = default;
    virtual bool prefersNavigationBarHidden() const = 0;
};
class CustomNavigationGestureInteractiveProtocol : public pf::GestureRecognizerDelegate {};
class CustomLifeCycleProtocol {
public:
    virtual ~CustomLifeCycleProtocol() = default;
    virtual void navigationWillClose() = 0;
};

class CustomNavigationController : public pf::NavigationController,
                                   public pf::NavigationControllerDelegate,
                                   public pf::GestureRecognizerDelegate {
public:
    using pf::NavigationController::NavigationController;
    // Makes the controller and makes it its own delegate.
    static std::shared_ptr<CustomNavigationController> make(pf::ViewControllerPtr root);

    static inline pf::Color barTintColor = pf::Color::white();
    static inline pf::Color barBackgroundColor = pf::Color::black();
    static inline pf::ImagePtr closeItemImage;
    static inline std::optional<pf::StatusBarStyle> statusBarStyle;

    bool isAnimating() const { return isAnimating_; }

    void viewDidLoad() override;
    void traitCollectionDidChange(const pf::TraitCollection& previous) override;
    pf::StatusBarStyle preferredStatusBarStyle() const override;
    void pushViewController(const pf::ViewControllerPtr& vc, bool animated) override;
    pf::ViewControllerPtr popViewControllerAnimated(bool animated) override;
    std::vector<pf::ViewControllerPtr> popToRootViewControllerAnimated(bool animated) override;
    std::vector<pf::ViewControllerPtr> popToViewController(const pf::ViewController* vc, bool animated) override;
    void setViewControllers(std::vector<pf::ViewControllerPtr> vcs, bool animated) override;

    void onClose();
    void onHandleInteractivePop(pf::GestureRecognizer& g);
    void navigationControllerWillShow(pf::NavigationController& nav, pf::ViewController& vc, bool animated) override;
    void navigationControllerDidShow(pf::NavigationController& nav, pf::ViewController& vc, bool animated) override;
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer& g) override;

private:
    bool isAnimating_ = false;
};
