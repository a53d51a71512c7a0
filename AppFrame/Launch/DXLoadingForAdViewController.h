#pragma once
// The app's launch page: the launch picture, centred at its own size on
// black, shown at every cold launch and after a long absence; it hands the
// window back half a second after it first appears.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployLaunchingViewController.h"

class DXLoadingForAdViewController : public AppDeployLaunchingViewController {
public:
    static constexpr double kDismissDelaySeconds = 0.5;

    std::string className() const override { return "DXLoadingForAdViewController"; }

    // A new page shown on the window; nothing when it could not be shown.
    static std::shared_ptr<DXLoadingForAdViewController> showOnWindow(const std::shared_ptr<pf::Window>& window);

    void setupWithRoot(const pf::ViewControllerPtr& root, const std::shared_ptr<pf::Window>& window) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    bool isAppeared() const { return isAppeared_; }

private:
    bool isAppeared_ = false;
};
