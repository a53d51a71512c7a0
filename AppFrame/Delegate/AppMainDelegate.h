#pragma once
// The main sub-application: owns the window, records the first launch, builds
// the home screen under the launch page, reports the launch and the open,
// applies the 60-second rule on returns to the foreground, and routes opened
// URLs, quick actions and continued activities to the deferred task gate.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployerDelegate.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <memory>
#include <optional>
#include <string>

class DXLoadingForAdViewController;

inline constexpr const char* kHomeActivityNotification = "kHomeActivityNotification";

class AppMainDelegate : public AppDeployerDelegate, public std::enable_shared_from_this<AppMainDelegate> {
public:
    static constexpr const char* kFirstLaunchDateKey = "FIRST_LAUNCH_APP_DATE";
    static constexpr const char* kIsFirstLaunchKey = "IS_FIRST_LAUNCH_APP";
    static constexpr const char* kThemeStyleKey = "dx_app_theme_style";
    static constexpr double kResumeWithoutLoadingSeconds = 60;

    static constexpr const char* kShortcutAlbumImport = "album_import";
    static constexpr const char* kShortcutPhotoCapture = "photo_capture";
    static constexpr const char* kScanShortcutActivityType = "quillstack.app.shortcut.scan";
    static constexpr const char* kChallengePathPrefix = "/ulink/challenge";
    static constexpr const char* kActivityImagePathPrefix = "/ulink/activity_image_page.html";

    AppMainDelegate();

    bool respondsTo(AppDelegateMessage message) const override;
    bool didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) override;
    void applicationDidFinishLoading() override;
    void applicationDidFinishCustomTask() override {}
    void applicationWillEnterForeground() override { resumeFromBackground(); }
    void applicationDidEnterBackground() override { enterBackground(); }
    bool openURL(const pf::URL& url, const pf::Dictionary& options) override { return routeOpenURL(url, options); }
    bool continueUserActivity(const UserActivity& activity, RestorationHandler) override {
        return routeUserActivity(activity);
    }
    void performActionForShortcutItem(const ShortcutItem& item, std::function<void(bool)> completion) override {
        routeShortcutItem(item, std::move(completion));
    }

    std::shared_ptr<pf::Window> window() const { return window_; }
    void setWindow(std::shared_ptr<pf::Window> window) { window_ = std::move(window); }
    const std::string& openType() const { return openType_; }
    bool needReportOpen() const { return needReportOpen_; }
    std::shared_ptr<DXLoadingForAdViewController> loadingVC() const { return loadingVC_.lock(); }

    static std::shared_ptr<pf::NavigationController> rootNavigationController();

    void setupWindow();
    void recordFirstLaunch();
    void setupRootViewController(const std::shared_ptr<pf::Window>& window);
    void startServices();
    void reportAppOpen();
    void enterBackground();
    void resumeFromBackground();

    bool routeOpenURL(const pf::URL& url, const pf::Dictionary& options);
    void routeShortcutItem(const ShortcutItem& item, std::function<void(bool)> completion);
    bool routeUserActivity(const UserActivity& activity);
    static void presentScanCamera(const std::weak_ptr<AppMainDelegate>& main, bool importOnceAfterAppeared);
    static void postHomeActivity(const pf::URL& components);

private:
    // Parks the import of files still waiting in the inbox when no other task
    // is parked, so a file whose task was replaced or reset is not lost.
    void parkPendingInboxImport();
    void openChallengeOnTopHome();
    // Shows a failure at once, or, while the launch page covers the window,
    // when it hands over (an alert over the launch page would leave with it).
    void showFailure(const std::string& text);

    std::shared_ptr<pf::Window> window_;
    std::string openType_ = "normal";
    bool needReportOpen_ = true;
    double inactiveTime_;  // the main loop's clock when the app last entered the background
    std::weak_ptr<DXLoadingForAdViewController> loadingVC_;
    std::optional<std::string> pendingFailure_;
};
