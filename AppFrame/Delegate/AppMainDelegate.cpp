/*
 * Builds the window and home screen at launch and turns links, quick actions and activities into
 * work for later. A route opens no screen itself: it parks a closure with AppDeployer, which
 * applicationDidFinishLoading() starts when the launch page ends, or resumeFromBackground() after
 * a short absence. The routes also set openType_, which reportAppOpen() sends once per launch page
 * and enterBackground() puts back to normal. A live loadingVC_ means the launch page is still up,
 * which holds back both resuming and failure alerts.
 */
#include "AppFrame/Delegate/AppMainDelegate.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Delegate/AppSetupDelegate.h"
#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Launch/DXLoadingForAdViewController.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Network/NetworkReachability.h"
#include "Platform/Network/ServiceSettings.h"
#include "WVVersionKit/WVVersionKit.h"

namespace {

constexpr const char* kOpenTypeNormal = "normal";
constexpr const char* kOpenTypeWidget = "widget";
constexpr const char* kOpenTypeCopyTo = "copy_to";
constexpr const char* kOpenTypeShare = "share";
constexpr const char* kOpenTypeLead = "lead";
constexpr const char* kOpenType3DTouch = "3DTouch";
constexpr const char* kOpenTypeSiri = "siri";
constexpr const char* kAppLaunchEvent = "dx_0_app_launch";
constexpr const char* kAppOpenEvent = "dx_0_app_open";
constexpr const char* kFileRefusedText = "This file cannot be imported.";
// Settings: the Dropbox app key behind the "db-<key>" redirect scheme, and
// the web host that universal links must come from.
constexpr const char* kDropboxAppKeySetting = "dropbox_app_key";
constexpr const char* kLinkHostSetting = "universal_link_host";

// Weak, so this slot alone does not keep the controller alive; rootNavigationController() answers
// null before the root is set up and after it is gone.
std::weak_ptr<pf::NavigationController>& rootNavigationSlot() {
    static std::weak_ptr<pf::NavigationController> slot;
    return slot;
}

AppMainServices& services() { return AppMainServices::shared(); }

// A universal link names one of our pages only over https on our own link
// host, with the path equal to the prefix or continuing after a "/".
bool matchesLinkPrefix(const std::string& path, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start, which makes this a plain
    // starts-with test.
    if (path.rfind(prefix, 0) != 0) return false;
    // The path is at least as long as the prefix here, so the index is valid when the sizes
    // differ. "/ulink/challenge" and "/ulink/challenge/7" match, "/ulink/challenges" does not.
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

}  // namespace

// Seeds the clock, so a return to the foreground with no earlier background entry measures from
// construction and not from an unset value.
AppMainDelegate::AppMainDelegate() : inactiveTime_(pf::RunLoop::main().now()) {}

std::shared_ptr<pf::NavigationController> AppMainDelegate::rootNavigationController() { return rootNavigationSlot().lock(); }

// Keep this list in step with the overrides: a message missing here is answered with false even
// when the class implements it.
bool AppMainDelegate::respondsTo(AppDelegateMessage message) const {
    switch (message) {
    case AppDelegateMessage::didFinishLaunchingWithOptions:
    case AppDelegateMessage::applicationDidFinishLoading:
    case AppDelegateMessage::applicationDidFinishCustomTask:
    case AppDelegateMessage::applicationWillEnterForeground:
    case AppDelegateMessage::applicationDidEnterBackground:
    case AppDelegateMessage::openURL:
    case AppDelegateMessage::continueUserActivity:
    case AppDelegateMessage::performActionForShortcutItem: return true;
    default: return false;
    }
}

bool AppMainDelegate::didFinishLaunchingWithOptions(const pf::Dictionary&) {
    setupWindow();
    return true;
}

// The order matters: recordFirstLaunch() applies the appearance defaults before any screen is
// made, and the launch page is put on the window before the window becomes visible. Services start
// last, when the interface is in place.
void AppMainDelegate::setupWindow() {
    recordFirstLaunch();
    auto window = pf::Window::make();
    // 1 forces light and 2 forces dark; 0, which a missing key gives, and other numbers set no
    // override.
    long style = DXKVPool::shared().intForKey(kThemeStyleKey, 0);
    if (style == 1) window->setOverrideUserInterfaceStyle(pf::UserInterfaceStyle::Light);
    if (style == 2) window->setOverrideUserInterfaceStyle(pf::UserInterfaceStyle::Dark);
    window_ = window;
    setupRootViewController(window);
    window->makeKeyAndVisible();
    startServices();
}

void AppMainDelegate::recordFirstLaunch() {
    if (services().applyAppearanceDefaults) services().applyAppearanceDefaults();
    auto& pool = DXKVPool::shared();
    // A date found only in the user defaults is carried into the pool first. Without this the next
    // test would take an existing installation for a first run.
    if (!pool.contains(kFirstLaunchDateKey)) {
        pf::Value old = pf::UserDefaults::standard().objectForKey(kFirstLaunchDateKey);
        if (old.isDate()) pool.setDate(old.asDate(), kFirstLaunchDateKey);
    }
    bool firstRun = false;
    if (!pool.contains(kFirstLaunchDateKey)) {
        pool.setDate(pf::Date::now(), kFirstLaunchDateKey);
        firstRun = true;
    }
    // Written on each launch, so the true stored by the first run becomes false on the second.
    pool.setBool(firstRun, kIsFirstLaunchKey);
    WVVersionKit::shared().checkVersion(DXDeviceKit::shared().getUUID());
    DXNetworkStartupTask::checkLoginExpiry();
}

void AppMainDelegate::setupRootViewController(const std::shared_ptr<pf::Window>& window) {
    auto home = services().makeHomeViewController();
    auto navigation = services().makeNavigationController(home);
    window->setRootViewController(navigation);
    rootNavigationSlot() = navigation;
    loadingVC_ = DXLoadingForAdViewController::showOnWindow(window);
}

void AppMainDelegate::startServices() {
    DXStatisticTool::trackEvent(kAppLaunchEvent);
    pf::NetworkReachability::shared().startMonitoring();
    // The hand-over is parked before the inbox import is considered. parkPendingInboxImport()
    // gives way to a parked task, so waiting inbox files do not displace the hand-over.
    if (!services().isHandOverLoading() && services().hasHandOverFolders())
        AppDeployer::useCustomTask([] { AppMainServices::shared().importHandedOverDocuments(); });
    parkPendingInboxImport();
    // An empty hook skips the preload; otherwise it goes to the global queue, so the launch does
    // not wait for the model.
    if (auto preload = services().preloadSegmentationModel)
        pf::DispatchQueue::global()->async(preload);
}

void AppMainDelegate::reportAppOpen() {
    // The flag starts true and is set again only when a long absence brings the launch page back,
    // so short returns send no open event.
    if (!needReportOpen_) return;
    DXStatisticTool::trackEvent(kAppOpenEvent, pf::Dictionary{{"from", openType_}});
    needReportOpen_ = false;
}

void AppMainDelegate::applicationDidFinishLoading() {
    reportAppOpen();
    // A parked task goes before a waiting challenge: the challenge is looked at only when nothing
    // is parked.
    if (AppDeployer::hasCustomTask())
        AppDeployer::startCustomTask();
    else
        openChallengeOnTopHome();
    if (pendingFailure_) {
        // Queued after the task the gate released, so the alert stands over
        // whatever that task opens.
        pf::RunLoop::main().async([text = std::move(*pendingFailure_)] { services().showFailureToast(text); });
        // Moving the text out leaves the optional engaged, so without this reset the next launch
        // page would queue another alert.
        pendingFailure_.reset();
    }
}

void AppMainDelegate::showFailure(const std::string& text) {
    // Only one text is kept, so a second failure during the same launch page replaces the first.
    if (loadingVC_.lock()) {
        pendingFailure_ = text;
        return;
    }
    services().showFailureToast(text);
}

void AppMainDelegate::openChallengeOnTopHome() {
    if (!window_) return;
    auto* top = window_->topPresentedViewController();
    // The cast also turns a null top into null. The challenge opens only when the frontmost
    // controller is a navigation controller showing the home screen; anything presented over it
    // ends the attempt quietly.
    auto* navigation = dynamic_cast<pf::NavigationController*>(top);
    if (!navigation) return;
    auto home = navigation->topViewController();
    if (home && services().isHomeViewController(*home)) services().openChallengeIfPending(*home);
}

void AppMainDelegate::enterBackground() {
    openType_ = kOpenTypeNormal;
    inactiveTime_ = pf::RunLoop::main().now();
    // Drops whatever was parked but not started. Files still in the inbox are not lost by this, as
    // resumeFromBackground() parks their import again.
    AppDeployer::resetCustomTask();
}

void AppMainDelegate::resumeFromBackground() {
    // The launch page is still up, and its end will start the parked task through
    // applicationDidFinishLoading().
    if (loadingVC_.lock()) return;
    double away = pf::RunLoop::main().now() - inactiveTime_;
    // After 59 seconds away the parked task starts at once; after exactly 60 the launch page
    // returns, a new open is reported, and the task waits for that page to finish.
    if (away < kResumeWithoutLoadingSeconds) {
        parkPendingInboxImport();
        AppDeployer::startCustomTask();
        return;
    }
    needReportOpen_ = true;
    parkPendingInboxImport();
    loadingVC_ = DXLoadingForAdViewController::showOnWindow(window_);
}

void AppMainDelegate::parkPendingInboxImport() {
    if (AppDeployer::hasCustomTask() || !services().hasPendingInboxFiles()) return;
    // The hook is looked up when the task runs, so one replaced in the meantime is the one called.
    AppDeployer::useCustomTask([] { AppMainServices::shared().importFromShareExtension(); });
}

bool AppMainDelegate::routeOpenURL(const pf::URL& url, const pf::Dictionary& options) {
    // Without a configured key the scheme is not examined. With the key "abc" it has to begin with
    // "db-abc".
    if (auto key = pf::ServiceSettings::value(kDropboxAppKeySetting);
        key && url.scheme().rfind("db-" + *key, 0) == 0) {
        services().handleDropboxRedirect(url);
    }
    // The OneDrive and widget handlers both see the URL, whatever the other one answered, and
    // their results are combined below.
    bool oneDrive = services().handleOneDriveURL(url, options);
    bool widget = DXWidgetKitManager::routerFromWidgetKitWithUrl(url);
    if (widget) openType_ = kOpenTypeWidget;
    bool answer;
    if (url.isFileURL()) {
        // A refused file parks nothing: there is nothing to import.
        if (services().copyOpenedFile(url)) {
            AppDeployer::useCustomTask([] { AppMainServices::shared().importFromShareExtension(); });
            openType_ = kOpenTypeCopyTo;
        } else {
            showFailure(kFileRefusedText);
        }
        answer = oneDrive || widget;
    } else {
        bool extension = services().handleShareExtensionURL(url);
        if (extension) openType_ = kOpenTypeShare;
        answer = oneDrive || widget || extension;
    }
    // Checked last, so for a lead URL the open type, and the task when folders are waiting, take
    // the place of those set above. The answer is true even when there is nothing to import.
    if (services().isLeadUrl(url)) {
        if (services().hasHandOverFolders())
            AppDeployer::useCustomTask([] { AppMainServices::shared().importHandedOverDocuments(); });
        openType_ = kOpenTypeLead;
        return true;
    }
    return answer;
}

void AppMainDelegate::routeShortcutItem(const ShortcutItem& item, std::function<void(bool)> completion) {
    openType_ = kOpenType3DTouch;
    std::weak_ptr<AppMainDelegate> weakSelf = weak_from_this();
    bool known = item.type == kShortcutAlbumImport || item.type == kShortcutPhotoCapture;
    if (known) {
        // "album_import" gives true and "photo_capture" false; both park the same camera screen.
        bool importOnce = item.type == kShortcutAlbumImport;
        AppDeployer::useCustomTask([weakSelf, importOnce] { presentScanCamera(weakSelf, importOnce); });
    } else {
        pf::consoleLine("shortcut router not found");
    }
    // Called as soon as the item is recognised or not. The camera is only parked by then, so true
    // does not mean that it was shown.
    if (completion) completion(known);
}

bool AppMainDelegate::routeUserActivity(const UserActivity& activity) {
    if (activity.activityType == kScanShortcutActivityType) {
        openType_ = kOpenTypeSiri;
        std::weak_ptr<AppMainDelegate> weakSelf = weak_from_this();
        AppDeployer::useCustomTask([weakSelf] { presentScanCamera(weakSelf, false); });
        return true;
    }
    // The URL is tested for presence here because it is dereferenced right after.
    if (activity.activityType != kUserActivityTypeBrowsingWeb || !activity.webpageURL) return false;
    auto components = pf::URL::parse(activity.webpageURL->absoluteString());
    if (!components) return false;
    auto linkHost = pf::ServiceSettings::value(kLinkHostSetting);
    // With no link host configured, web links are refused altogether.
    if (!linkHost || components->scheme() != "https" || components->host() != *linkHost) return false;
    const std::string path = components->path();
    if (matchesLinkPrefix(path, kChallengePathPrefix)) {
        std::weak_ptr<AppMainDelegate> weakSelf = weak_from_this();
        AppDeployer::useCustomTask([weakSelf] {
            // The flag is set before the home screen is asked, since openChallengeIfPending acts
            // on it. It is set even when the delegate is gone or another screen is on top.
            services().setPendingChallenge(true);
            if (auto self = weakSelf.lock()) self->openChallengeOnTopHome();
        });
        return true;
    }
    if (matchesLinkPrefix(path, kActivityImagePathPrefix)) {
        // The closure takes its own copy, because components ends with this call and the task runs
        // later.
        AppDeployer::useCustomTask([url = *components] { postHomeActivity(url); });
        return true;
    }
    return false;
}

// Static with a weak reference, because the parked closure may run after the delegate is gone. It
// does nothing while a camera screen is alive, so a repeated shortcut does not stack a second one.
void AppMainDelegate::presentScanCamera(const std::weak_ptr<AppMainDelegate>& main, bool importOnceAfterAppeared) {
    auto self = main.lock();
    if (!self || services().isCameraScreenAlive() || !self->window_) return;
    auto* top = self->window_->topPresentedViewController();
    if (!top) return;
    auto camera = services().makeScanCamera(importOnceAfterAppeared, nullptr);
    auto navigation = services().makeNavigationController(camera);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    top->presentViewController(navigation, true);
}

void AppMainDelegate::postHomeActivity(const pf::URL& components) {
    // The link goes out twice: as the notification's object for current observers, and through the
    // services hook, whose default ignores it.
    pf::NotificationCenter::defaultCenter().post(kHomeActivityNotification, std::make_shared<pf::URL>(components));
    services().setPendingActivityComponents(components);
}
