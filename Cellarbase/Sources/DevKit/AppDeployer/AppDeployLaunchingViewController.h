#pragma once
// Base of a launch page: takes the window's root place while the app finishes
// starting and later gives the window back to the real root under a fading
// snapshot of itself. Its dismissal is the moment the app counts as loaded:
// AppDeployer::finishLoading() runs on a later turn of the main queue.

#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <memory>

class AppDeployLaunchingViewController : public pf::ViewController {
public:
    static constexpr double kFadeDelaySeconds = 0.1;
    static constexpr double kFadeDurationSeconds = 0.2;

    std::string className() const override { return "AppDeployLaunchingViewController"; }

    pf::ViewControllerPtr root() const { return root_; }
    void setRoot(pf::ViewControllerPtr root) { root_ = std::move(root); }
    std::shared_ptr<pf::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<pf::Window> window) { window_ = std::move(window); }
    bool isDismissed() const { return isDismissed_; }

    virtual void setupWithRoot(const pf::ViewControllerPtr& root, const std::shared_ptr<pf::Window>& window);
    // Puts this page in the window's root place, keeping the old root to
    // restore; nothing (and no change) without a window, without a root, or
    // when a launch page is already the root.
    std::shared_ptr<AppDeployLaunchingViewController> showLoadingPageIn(const std::shared_ptr<pf::Window>& window);
    // Restores the root once. When someone else replaced the root meanwhile
    // nothing is restored, but loading still counts as finished, so the
    // open event is sent and a parked task runs.
    void dismissViewOnce();

private:
    pf::ViewControllerPtr root_;
    std::shared_ptr<pf::Window> window_;
    bool isDismissed_ = false;
};
