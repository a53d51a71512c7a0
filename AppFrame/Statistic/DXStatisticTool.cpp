/*
 * Applies the app's own rules to events, errors and configuration reads and hands them to the
 * shared services. The trackEvent overloads meet in the one that takes an optional dictionary,
 * which adds the first-launch and country parameters before logging. Configuration reads answer an
 * empty key themselves and otherwise ask DXRemoteConfig for text, a Boolean or a JSON container.
 */
#include "AppFrame/Statistic/DXStatisticTool.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Json.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kIsFirstLaunchKey = "IS_FIRST_LAUNCH_APP";
constexpr const char* kIsFirstParameter = "isFirst";
constexpr const char* kCountryParameter = "country";
constexpr const char* kDefaultRegion = "us";

// Read again for each event, so storing false changes "isFirst" from the next event on.
bool isFirstLaunch() { return DXKVPool::shared().boolForKey(kIsFirstLaunchKey, true); }

// Works byte by byte, which suits ASCII country codes. The unsigned char keeps the argument in the
// range that tolower and toupper accept.
std::string transformed(std::string text, int (*fn)(int)) {
    std::transform(text.begin(), text.end(), text.begin(), [fn](unsigned char c) { return static_cast<char>(fn(c)); });
    return text;
}

std::optional<pf::Value> parseConfigJson(const std::string& key) {
    if (key.empty()) return std::nullopt;
    // Kept in a local because dataValue() returns a reference into it; called on the temporary, it
    // would leave bytes dangling.
    const DXRemoteConfigValue value = DXRemoteConfig::shared().configValueForKey(key);
    const auto& bytes = value.dataValue().bytes;
    if (bytes.empty()) return std::nullopt;
    // Only a container is a JSON document here: a bare number, text, true,
    // false or null gives nothing, as it does for the platform's reader.
    auto parsed = pf::json::parse(std::string(bytes.begin(), bytes.end()));
    if (!parsed || !(parsed->isArray() || parsed->isDictionary())) return std::nullopt;
    return parsed;
}

}  // namespace

void DXStatisticTool::trackEvent(const std::string& name) { trackEvent(name, std::optional<pf::Dictionary>{}); }

void DXStatisticTool::trackEvent(const std::string& name, const pf::Dictionary& properties) {
    // The explicit optional selects the overload below. Passing the dictionary itself would choose
    // this same overload and recurse without end.
    trackEvent(name, std::optional<pf::Dictionary>(properties));
}

void DXStatisticTool::trackEvent(const std::string& name, const std::optional<pf::Dictionary>& properties) {
    // Works on a copy, so the caller's dictionary stays unchanged.
    pf::Dictionary parameters = properties.value_or(pf::Dictionary{});
    parameters[kIsFirstParameter] = isFirstLaunch() ? "YES" : "NO";
    // With no code known, a caller's own "country" is removed too, so the parameter always comes
    // from countryCode().
    if (auto country = countryCode())
        parameters[kCountryParameter] = *country;
    else
        parameters.erase(kCountryParameter);
    DXAnalyticsService::shared().logEvent(name, parameters);
}

void DXStatisticTool::reportError(const pf::Error& error) { DXCrashReportService::shared().recordError(error); }

std::optional<std::string> DXStatisticTool::getConfigStrWithKey(const std::string& key) {
    if (key.empty()) return std::nullopt;
    return DXRemoteConfig::shared().configValueForKey(key).stringValue();
}

bool DXStatisticTool::getConfigBoolWithKey(const std::string& key) {
    if (key.empty()) return false;
    return DXRemoteConfig::shared().configValueForKey(key).boolValue();
}

std::optional<pf::Value> DXStatisticTool::getConfigArrayWithKey(const std::string& key) { return parseConfigJson(key); }

std::optional<pf::Value> DXStatisticTool::getConfigDictWithKey(const std::string& key) { return parseConfigJson(key); }

std::string DXStatisticTool::currentRegion() {
    // Looks at the locale only: carrier "fr" with locale "GB" gives "gb" here but "FR" from
    // countryCode().
    const auto& country = pf::Device::current().localeCountry;
    return country.empty() ? kDefaultRegion : transformed(country, ::tolower);
}

std::optional<std::string> DXStatisticTool::countryCode() {
    const auto& facts = pf::Device::current();
    const std::string& code = facts.carrierCountry.empty() ? facts.localeCountry : facts.carrierCountry;
    if (code.empty()) return std::nullopt;
    return transformed(code, ::toupper);
}
