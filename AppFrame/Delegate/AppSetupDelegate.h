#pragma once
// The first sub-application: brings up the process-wide services everything
// else reads (key-value store, in-app language, the cloud-function layer's
// delegate, analytics and crash-report user ids, remote-configuration
// defaults and fetch) before the main sub-application builds the window.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployerDelegate.h"
#include "Cellarbase/Sources/DevKit/Lifecycle/ViewLifecycler.h"

#include <memory>

class AppSetupDelegate : public AppDeployerDelegate,
                         public ViewLifecycleDelegateProtocol,
                         public std::enable_shared_from_this<AppSetupDelegate> {
public:
    static constexpr const char* kFetchErrorCountKey = "firebase_fetch_error_count";
    // More failed fetches in a row than this and readers fall back to their
    // built-in defaults.
    static constexpr int kHealthyFetchErrorLimit = 4;

    bool respondsTo(AppDelegateMessage message) const override;
    bool didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) override;

    // The lifecycle tracker never reports the root navigation controller as
    // finished.
    bool vf_shouldIgnoreFinish(pf::ViewController& controller) override;

    static void startFirebase();
    static void updateRemoteConfigFetchErrorCount(bool success);
    static bool isRemoteConfigFetchHealthy();
};

// The start-up task that owns the 12-hour sign-out rule.
class DXNetworkStartupTask {
public:
    static constexpr const char* kLoginTimestampKey = "auth.login.ts";
    static constexpr long long kLoginExpirySeconds = 43200;
    // Signs the anonymous user out at the first launch and then at the first
    // launch 12 hours or more after the previous sign-out.
    static void checkLoginExpiry();
};

// Guard against turning a page view controller to an empty list of pages.
// The exchange only happens where the platform has the private page-curl
// method; this platform's page views have none, so there is nothing to guard.
class DXCrashFixPageViewController {
public:
    static void fix() {}
};

// Start-up task shells that nothing instantiates or calls.
class DXDoKitActionSetup {
public:
    static void install() {}
};
class DXASATrackStartupTask {};
class DXCustomTrackerStartupTask {};
