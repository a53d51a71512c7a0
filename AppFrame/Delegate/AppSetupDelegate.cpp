/*
 * Prepares shared services when the app launches: the key-value pool, language, strings, network
 * delegate, analytics and remote configuration. The pool is installed before startFirebase(),
 * whose fetch result is counted in it. isRemoteConfigFetchHealthy() judges by that count. The
 * login check uses the same pool but is called from AppMainDelegate while it records the launch.
 */
#include "AppFrame/Delegate/AppSetupDelegate.h"

#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Network/DXAuthNetworkRepo.h"
#include "AppFrame/Network/DXNetworkApiMiddle.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"
#include "Platform/Foundation/Value.h"

#include <cmath>

namespace {

constexpr const char* kRemoteConfigDefaultsName = "FirebaseRemoteConfig";

// The cloud-function layer's delegate: its presence is what authorised
// callers check; nothing calls its operations.
class DXMiddleDelegate : public DXNetworkApiMiddleDelegate {
public:
    static std::shared_ptr<DXMiddleDelegate> shared() {
        static auto instance = std::make_shared<DXMiddleDelegate>();
        return instance;
    }
};

}  // namespace

bool AppSetupDelegate::respondsTo(AppDelegateMessage message) const {
    return message == AppDelegateMessage::didFinishLaunchingWithOptions;
}

bool AppSetupDelegate::didFinishLaunchingWithOptions(const pf::Dictionary&) {
    ViewLifecycler::install(weak_from_this());
    DXKVPool::install();
    DXLanguageTool::detect();
    // The localised tables ship as resources; without them every lookup
    // answers with its key.
    LocalizableStrings::installBundled();
    DXNetworkApiMiddle::shared().setDelegate(DXMiddleDelegate::shared());
    startFirebase();
    DXCrashFixPageViewController::fix();
    return true;
}

bool AppSetupDelegate::vf_shouldIgnoreFinish(pf::ViewController& controller) {
    auto root = AppMainDelegate::rootNavigationController();
    // Compares addresses, so only the app's root navigation controller gets true; before that root
    // exists the answer is false.
    return root && root.get() == &controller;
}

void AppSetupDelegate::startFirebase() {
    std::string uuid = DXDeviceKit::shared().getUUID();
    // An empty identifier is not passed on to either service.
    if (!uuid.empty()) {
        DXAnalyticsService::shared().setUserID(uuid);
        DXCrashReportService::shared().setUserID(uuid);
    }
    auto& config = DXRemoteConfig::shared();
    config.setDefaultsFromPlistFileName(kRemoteConfigDefaultsName);
    config.fetchAndActivate([](DXRemoteConfig::FetchStatus, std::optional<pf::Error> error) {
        // Success means that no error came back; the fetch status is not consulted.
        updateRemoteConfigFetchErrorCount(!error.has_value());
    });
}

// Counts failures in a row: two failures and then a success store 1, 2 and 0.
void AppSetupDelegate::updateRemoteConfigFetchErrorCount(bool success) {
    auto& pool = DXKVPool::shared();
    if (success) {
        pool.setInt32(0, kFetchErrorCountKey);
        return;
    }
    pool.setInt32(pool.int32ForKey(kFetchErrorCountKey, 0) + 1, kFetchErrorCountKey);
}

bool AppSetupDelegate::isRemoteConfigFetchHealthy() {
    // A missing count reads as 0, and reaching the limit itself already counts as unhealthy.
    return DXKVPool::shared().int32ForKey(kFetchErrorCountKey, 0) < kHealthyFetchErrorLimit;
}

void DXNetworkStartupTask::checkLoginExpiry() {
    auto& pool = DXKVPool::shared();
    // A missing timestamp reads as 0, the start of 1970.
    std::int64_t stored = pool.int64ForKey(kLoginTimestampKey, 0);
    auto now = static_cast<std::int64_t>(std::trunc(pf::Date::now().secondsSince1970));
    // The last second is included: when now equals the stored time plus the span, the login has
    // expired.
    if (now < stored + kLoginExpirySeconds) return;
    // Storing the current time starts a new span, so the next launch does not sign out again
    // straight away.
    pool.setInt64(now, kLoginTimestampKey);
    DXAuthNetworkRepo::signOut();
}
