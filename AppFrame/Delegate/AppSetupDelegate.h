#pragma once
// The first sub-application: brings up the process-wide services everything
// else reads (key-value store, in-app language, the cloud-function layer's
// delegate, analytics and crash-report user ids, remote-configuration
// defaults and fetch) before the main sub-application builds the window.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployerDelegate.h"

#include <memory>

namespace pf {
class ViewController;
}

class AppSetupDelegate : public AppDeployerDelegate {
public:
    static constexpr const char* kFetchErrorCountKey = "firebase_fetch_error_count";
    // More failed fetches in a row than this and readers fall back to their
    // built-in defaults.
    static constexpr int kHealthyFetchErrorLimit = 4;

    bool respondsTo(AppDelegateMessage message) const override;
    bool didFinishLaunchingWithOptions(const pf::Dictionary& launchOptions) override;

    // The lifecycle tracker never reports the root navigation controller as
    // finished.
    bool vf_shouldIgnoreFinish(const pf::ViewController* controller) const;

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
