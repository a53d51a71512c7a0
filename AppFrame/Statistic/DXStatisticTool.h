#pragma once
// The one entry through which the app sends analytics events, records
// non-fatal errors and reads remote-configuration values. Class members only:
// the facade keeps no state of its own and may be called from any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <optional>
#include <string>

class DXStatisticTool {
public:
    DXStatisticTool() = delete;

    // Every event carries "isFirst" ("YES"/"NO" from the key-value Bool
    // "IS_FIRST_LAUNCH_APP", default YES) and "country" (the upper-case
    // country code; absent when none is known). Both replace caller entries of
    // the same names. Name and parameters are passed on unchanged.
    static void trackEvent(const std::string& name);
    static void trackEvent(const std::string& name, const pf::Dictionary& properties);
    static void trackEvent(const std::string& name, const std::optional<pf::Dictionary>& properties);

    // Records a non-fatal error with the crash-report service.
    static void reportError(const pf::Error& error);

    // Nothing for an empty key; otherwise the value's string form, or "" when
    // the key has no value, a null value or an empty string.
    static std::optional<std::string> getConfigStrWithKey(const std::string& key);
    // False for an empty key or an absent value.
    static bool getConfigBoolWithKey(const std::string& key);
    // Nothing for an empty key, empty bytes or bytes that are not JSON;
    // otherwise the parsed JSON. Both do the same parse and neither checks the
    // container kind, so callers test what they get.
    static std::optional<pf::Value> getConfigArrayWithKey(const std::string& key);
    static std::optional<pf::Value> getConfigDictWithKey(const std::string& key);

    // Lower-case country code of the current locale, "us" when it has none.
    static std::string currentRegion();

    // The upper-case country code sent with every event: the cellular
    // carrier's, else the locale's; nothing when neither is known.
    static std::optional<std::string> countryCode();
};
