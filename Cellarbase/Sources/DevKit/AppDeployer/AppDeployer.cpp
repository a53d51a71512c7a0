/*
 * Delivers application messages to the sub-applications and runs the process-wide gate for the
 * deferred task. Each message method goes through fanOut(), which asks respondsTo() before it
 * calls a sub-application. The static functions work on state outside the instances: the gate and
 * a weak reference to the application's delegate. startCustomTask() and finishLoading() send their
 * messages to that delegate, so when it is an AppDeployer its fan-out passes them on.
 */
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// Before the start, the slot holds the task to run at the start. Started with an empty slot, the
// gate still takes one task; started with a filled slot, it drops further ones.
struct GateState {
    std::optional<AppDeployer::Task> customTask;  // the pending task, or the used marker
    bool customTaskStarted = false;
};

GateState& gate() {
    static GateState state;
    return state;
}

// Its only use is to fill the slot. The gate never runs it, since it is stored only after the
// start and resetCustomTask() clears it together with the flag.
AppDeployer::Task usedMarker() {
    return [] {};
}

std::weak_ptr<AppDeployerDelegate>& applicationDelegateSlot() {
    static std::weak_ptr<AppDeployerDelegate> slot;
    return slot;
}

}  // namespace

bool AppDeployer::respondsTo(AppDelegateMessage message) const {
    if (respondsToSelf(message)) return true;
    for (const auto& app : subApps_)
        if (app && app->respondsTo(message)) return true;
    return false;
}

template <class Fn>
void AppDeployer::fanOut(AppDelegateMessage message, Fn&& fn) const {
    // A copy, so a sub-application that changes the list does not disturb
    // this delivery.
    auto apps = subApps_;
    for (const auto& app : apps)
        if (app && app->respondsTo(message)) fn(*app);
}

bool AppDeployer::didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) {
    // Each handler overwrites the result: answers of true and then false give false, and no
    // handler at all gives false.
    bool result = false;
    fanOut(AppDelegateMessage::didFinishLaunchingWithOptions,
           [&](AppDeployerDelegate& app) { result = app.didFinishLaunchingWithOptions(launchOptions); });
    return result;
}

void AppDeployer::applicationDidBecomeActive() {
    fanOut(AppDelegateMessage::applicationDidBecomeActive, [](AppDeployerDelegate& app) { app.applicationDidBecomeActive(); });
}

void AppDeployer::applicationWillResignActive() {
    fanOut(AppDelegateMessage::applicationWillResignActive, [](AppDeployerDelegate& app) { app.applicationWillResignActive(); });
}

void AppDeployer::applicationWillEnterForeground() {
    fanOut(AppDelegateMessage::applicationWillEnterForeground,
           [](AppDeployerDelegate& app) { app.applicationWillEnterForeground(); });
}

void AppDeployer::applicationDidEnterBackground() {
    fanOut(AppDelegateMessage::applicationDidEnterBackground,
           [](AppDeployerDelegate& app) { app.applicationDidEnterBackground(); });
}

void AppDeployer::applicationWillTerminate() {
    fanOut(AppDelegateMessage::applicationWillTerminate, [](AppDeployerDelegate& app) { app.applicationWillTerminate(); });
}

bool AppDeployer::openURL(const pf::URL& url, const pf::Dictionary& options) {
    bool result = false;
    fanOut(AppDelegateMessage::openURL, [&](AppDeployerDelegate& app) { result = app.openURL(url, options); });
    return result;
}

bool AppDeployer::continueUserActivity(const UserActivity& activity, RestorationHandler restorationHandler) {
    bool result = false;
    fanOut(AppDelegateMessage::continueUserActivity,
           [&](AppDeployerDelegate& app) { result = app.continueUserActivity(activity, restorationHandler); });
    return result;
}

void AppDeployer::performActionForShortcutItem(const ShortcutItem& item, std::function<void(bool)> completionHandler) {
    fanOut(AppDelegateMessage::performActionForShortcutItem,
           [&](AppDeployerDelegate& app) { app.performActionForShortcutItem(item, completionHandler); });
}

void AppDeployer::applicationDidFinishLoading() {
    fanOut(AppDelegateMessage::applicationDidFinishLoading, [](AppDeployerDelegate& app) { app.applicationDidFinishLoading(); });
}

void AppDeployer::applicationDidFinishCustomTask() {
    fanOut(AppDelegateMessage::applicationDidFinishCustomTask,
           [](AppDeployerDelegate& app) { app.applicationDidFinishCustomTask(); });
}

void AppDeployer::useCustomTask(Task task) {
    auto& state = gate();
    if (!state.customTaskStarted) {
        // Parking A and then B leaves only B. An empty Task fills the slot too, so the start then
        // runs nothing and still marks the slot as used.
        state.customTask = std::move(task);
    } else if (!state.customTask) {
        if (task) pf::RunLoop::main().async(std::move(task));
        state.customTask = usedMarker();
    }
    // Started with the slot taken: the task is dropped.
}

void AppDeployer::startCustomTask() {
    auto& state = gate();
    if (state.customTaskStarted) return;
    state.customTaskStarted = true;
    // With nothing parked the slot stays empty, which lets one later useCustomTask() through;
    // otherwise the marker replaces the moved-out task and closes the gate.
    if (state.customTask) {
        if (*state.customTask) pf::RunLoop::main().async(std::move(*state.customTask));
        state.customTask = usedMarker();
    }
    // The delegate is told within this call, even when nothing was parked, and a task posted above
    // runs only on a later turn.
    auto delegate = applicationDelegate();
    if (delegate && delegate->respondsTo(AppDelegateMessage::applicationDidFinishCustomTask))
        delegate->applicationDidFinishCustomTask();
}

void AppDeployer::resetCustomTask() {
    auto& state = gate();
    // Both fields go together: clearing the flag alone would leave the marker parked as if it were
    // a task.
    state.customTaskStarted = false;
    state.customTask.reset();
}

bool AppDeployer::hasCustomTask() { return gate().customTask.has_value(); }

void AppDeployer::finishLoading() {
    auto delegate = applicationDelegate();
    if (delegate && delegate->respondsTo(AppDelegateMessage::applicationDidFinishLoading))
        delegate->applicationDidFinishLoading();
    // Nothing here stops a repeat: each call sends both signals again, and it is the launch page's
    // isDismissed_ that limits its own to one.
    pf::NotificationCenter::defaultCenter().post(kAppDeployerDidFinishLoadingNotification);
}

std::shared_ptr<AppDeployerDelegate> AppDeployer::applicationDelegate() { return applicationDelegateSlot().lock(); }

void AppDeployer::setApplicationDelegate(const std::shared_ptr<AppDeployerDelegate>& delegate) {
    applicationDelegateSlot() = delegate;
}
