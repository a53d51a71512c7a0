/*
 * Gives senders and receivers of application messages a common interface. For each enumerator
 * there is a virtual method of the same name, and a sender asks respondsTo() with the enumerator
 * before it calls the method, as AppDeployer's fan-out does. A class that overrides a method but
 * not respondsTo() is therefore skipped there. UserActivity and ShortcutItem only carry arguments.
 */
#pragma once
// The application-delegate protocol shared by the app's delegate and its
// sub-applications. Every message is optional: an object says which ones it
// handles through respondsTo(), and the default implementations do nothing.

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A new message needs an enumerator, a default method below and an override in AppDeployer, or its
// fan-out would not reach the sub-applications.
enum class AppDelegateMessage {
    didFinishLaunchingWithOptions,
    applicationDidBecomeActive,
    applicationWillResignActive,
    applicationWillEnterForeground,
    applicationDidEnterBackground,
    applicationWillTerminate,
    openURL,
    continueUserActivity,
    performActionForShortcutItem,
    applicationDidFinishLoading,
    applicationDidFinishCustomTask,
};

// The web-browsing activity type: a universal link.
inline constexpr const char* kUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

struct UserActivity {
    std::string activityType;
    // May be empty, so test it before use.
    std::optional<pf::URL> webpageURL;
    pf::Dictionary userInfo;
};

struct ShortcutItem {
    std::string type;
    std::string localizedTitle;
};

using RestorationHandler = std::function<void(std::optional<std::vector<std::string>> restorableObjects)>;

class AppDeployerDelegate {
public:
    virtual ~AppDeployerDelegate() = default;

    virtual bool respondsTo(AppDelegateMessage message) const { return false; }

    virtual bool didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) { return false; }
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillTerminate() {}
    virtual bool openURL(const pf::URL& url, const pf::Dictionary& options) { return false; }
    virtual bool continueUserActivity(const UserActivity& activity, RestorationHandler restorationHandler) {
        return false;
    }
    // The default returns without calling completionHandler, so an override has to take care of
    // that call itself.
    virtual void performActionForShortcutItem(const ShortcutItem& item, std::function<void(bool)> completionHandler) {}
    virtual void applicationDidFinishLoading() {}
    virtual void applicationDidFinishCustomTask() {}
};
