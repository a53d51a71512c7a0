#pragma once
// The app delegate's base: hands every delegate message to each
// sub-application that handles it, in list order (a message with a result
// gives the platform the last handler's answer), and owns two process-wide
// start-up services: the one-slot gate for a deferred start-up task and the
// finished-loading signal of the launch page. Main thread only.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployerDelegate.h"

#include <functional>
#include <memory>
#include <vector>

inline constexpr const char* kAppDeployerDidFinishLoadingNotification = "AppDeployerDidFinishLoadingNotification";

class AppDeployer : public AppDeployerDelegate {
public:
    using Task = std::function<void()>;

    const std::vector<std::shared_ptr<AppDeployerDelegate>>& subApps() const { return subApps_; }
    void setSubApps(std::vector<std::shared_ptr<AppDeployerDelegate>> subApps) { subApps_ = std::move(subApps); }

    // Own messages first (a subclass overrides respondsToSelf), then the
    // first sub-application that handles it.
    bool respondsTo(AppDelegateMessage message) const override;
    virtual bool respondsToSelf(AppDelegateMessage message) const { return false; }

    // Fan-out of the messages the class does not implement itself.
    bool didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationWillEnterForeground() override;
    void applicationDidEnterBackground() override;
    void applicationWillTerminate() override;
    bool openURL(const pf::URL& url, const pf::Dictionary& options) override;
    bool continueUserActivity(const UserActivity& activity, RestorationHandler restorationHandler) override;
    void performActionForShortcutItem(const ShortcutItem& item, std::function<void(bool)> completionHandler) override;
    void applicationDidFinishLoading() override;
    void applicationDidFinishCustomTask() override;

    // The deferred-task gate. Before the start only the last parked task
    // survives; after it the next task runs (on a later turn of the main
    // queue) and further ones are dropped until resetCustomTask().
    static void useCustomTask(Task task);
    static void startCustomTask();
    static void resetCustomTask();
    static bool hasCustomTask();

    // Tells the application delegate that loading finished, then posts
    // "AppDeployerDidFinishLoadingNotification".
    static void finishLoading();

    // The shared application's delegate (set by the entry point).
    static std::shared_ptr<AppDeployerDelegate> applicationDelegate();
    static void setApplicationDelegate(const std::shared_ptr<AppDeployerDelegate>& delegate);

private:
    template <class Fn>
    void fanOut(AppDelegateMessage message, Fn&& fn) const;
    std::vector<std::shared_ptr<AppDeployerDelegate>> subApps_;
};
