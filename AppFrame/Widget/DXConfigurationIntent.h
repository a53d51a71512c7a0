#pragma once
// The widget's configuration intent: it has no parameters, and its response
// carries only a code. Nothing in the app calls these.

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployerDelegate.h"

#include <optional>

enum class DXConfigurationIntentResponseCode : int {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// Nothing for a raw value outside 0...6.
inline std::optional<DXConfigurationIntentResponseCode> DXConfigurationIntentResponseCodeFromRawValue(int raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<DXConfigurationIntentResponseCode>(raw);
}

class DXConfigurationIntent {};

class DXConfigurationIntentResponse {
public:
    DXConfigurationIntentResponse() = default;
    DXConfigurationIntentResponse(DXConfigurationIntentResponseCode code, std::optional<UserActivity> userActivity)
        : code(code), userActivity(std::move(userActivity)) {}
    DXConfigurationIntentResponseCode code = DXConfigurationIntentResponseCode::unspecified;
    std::optional<UserActivity> userActivity;
};
