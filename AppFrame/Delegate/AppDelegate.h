#pragma once
// The application delegate: the ordered sub-applications, the window of the
// main one, and the two messages whose answers are combined (opened URLs and
// continued activities: the OR of every handler's answer).

#include "AppFrame/Delegate/AppMainDelegate.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"

#include <memory>

// Sub-applications that want to hear whether ad tracking is allowed.
class AppDelegateAdTrackProtocol {
public:
    virtual ~AppDelegateAdTrackProtocol() = default;
    virtual void notifyAdTrackAllowed(bool allowed) = 0;
};

class AppFacebookDelegate : public AppDeployerDelegate {};

class AppAdjustDelegate : public AppDeployerDelegate {
public:
    bool respondsTo(AppDelegateMessage message) const override;
    bool didFinishLaunchingWithOptions(const pf::Dictionary&) override { return true; }
    bool openURL(const pf::URL&, const pf::Dictionary&) override { return true; }
    bool continueUserActivity(const UserActivity& activity, RestorationHandler) override;
};

class AppADDelegate : public AppDeployerDelegate, public AppDelegateAdTrackProtocol {
public:
    bool respondsTo(AppDelegateMessage message) const override {
        return message == AppDelegateMessage::didFinishLaunchingWithOptions;
    }
    bool didFinishLaunchingWithOptions(const pf::Dictionary&) override { return true; }
    void notifyAdTrackAllowed(bool allowed) override;
};

class AppDelegate : public AppDeployer, public AppDelegateAdTrackProtocol {
public:
    AppDelegate();

    std::shared_ptr<AppMainDelegate> mainDelegate() const { return mainDelegate_; }
    std::shared_ptr<pf::Window> window() const { return mainDelegate_->window(); }
    void setWindow(std::shared_ptr<pf::Window> window) { mainDelegate_->setWindow(std::move(window)); }

    bool respondsToSelf(AppDelegateMessage message) const override;
    bool openURL(const pf::URL& url, const pf::Dictionary& options) override;
    bool continueUserActivity(const UserActivity& activity, RestorationHandler restorationHandler) override;
    void notifyAdTrackAllowed(bool allowed) override;

private:
    std::shared_ptr<AppMainDelegate> mainDelegate_;
};
