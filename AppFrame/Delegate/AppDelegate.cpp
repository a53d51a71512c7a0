/*
 * Builds the ordered list of sub-applications and passes opened URLs, continued activities and the
 * ad tracking decision along it. The first two go to the entries whose respondsTo accepts the
 * message; the tracking decision goes to those that implement the tracking interface.
 */
#include "AppFrame/Delegate/AppDelegate.h"

#include "AppFrame/Delegate/AppSetupDelegate.h"
#include "Platform/Foundation/Console.h"

bool AppAdjustDelegate::respondsTo(AppDelegateMessage message) const {
    return message == AppDelegateMessage::didFinishLaunchingWithOptions || message == AppDelegateMessage::openURL ||
           message == AppDelegateMessage::continueUserActivity;
}

bool AppAdjustDelegate::continueUserActivity(const UserActivity&, RestorationHandler) {
    // Attribution would read a web page link here; it has nothing to do.
    return true;
}

void AppADDelegate::notifyAdTrackAllowed(bool allowed) {
    pf::consoleLine(std::string("user track is ") + (allowed ? "allowed" : "denied"));
}

// The main delegate is created first and then listed last, so the window reached through
// AppDelegate belongs to the same object that receives the messages.
AppDelegate::AppDelegate() : mainDelegate_(std::make_shared<AppMainDelegate>()) {
    setSubApps({std::make_shared<AppSetupDelegate>(), std::make_shared<AppFacebookDelegate>(),
                std::make_shared<AppAdjustDelegate>(), std::make_shared<AppADDelegate>(), mainDelegate_});
}

bool AppDelegate::respondsToSelf(AppDelegateMessage message) const {
    return message == AppDelegateMessage::openURL || message == AppDelegateMessage::continueUserActivity;
}

bool AppDelegate::openURL(const pf::URL& url, const pf::Dictionary& options) {
    bool answer = false;
    // The call stands left of ||, so a later handler still runs after an earlier one answered
    // true.
    for (const auto& app : subApps())
        if (app->respondsTo(AppDelegateMessage::openURL)) answer = app->openURL(url, options) || answer;
    return answer;
}

bool AppDelegate::continueUserActivity(const UserActivity& activity, RestorationHandler restorationHandler) {
    bool answer = false;
    for (const auto& app : subApps()) {
        if (!app->respondsTo(AppDelegateMessage::continueUserActivity)) continue;
        // The wrapper lets a handler call its restoration handler even when the caller passed
        // null.
        RestorationHandler own = [restorationHandler](std::optional<std::vector<std::string>> objects) {
            if (restorationHandler) restorationHandler(std::move(objects));
        };
        answer = app->continueUserActivity(activity, own) || answer;
    }
    return answer;
}

void AppDelegate::notifyAdTrackAllowed(bool allowed) {
    for (const auto& app : subApps())
        if (auto* tracker = dynamic_cast<AppDelegateAdTrackProtocol*>(app.get())) tracker->notifyAdTrackAllowed(allowed);
}
