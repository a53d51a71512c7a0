/*
 * Passes analytics calls and configuration questions to one process-wide delegate, and turns its
 * loosely typed answers into typed ones. Raw answers arrive as std::any; bytesOf and jsonContainer
 * reduce them to text and then to a parsed list or object, and the StatisticToolObjc getters put
 * the caller's default in place of an empty result. The first-launch answer is separate: a stored
 * mark combined with a value cached for the process.
 */
#include "Cellarbase/Sources/DevKit/Statistics/StatisticTool.h"

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/UserDefaults.h"

#include <mutex>

namespace {

constexpr const char* kLaunchMarkKey = "statistic_launch_mark";

std::shared_ptr<StatisticToolDelegate>& delegateSlot() {
    static std::shared_ptr<StatisticToolDelegate> slot;
    return slot;
}

struct LaunchAnswer {
    std::mutex mutex;
    std::optional<bool> value;  // not asked yet, yes, no
};

LaunchAnswer& launchAnswer() {
    static LaunchAnswer answer;
    return answer;
}

}  // namespace

const std::shared_ptr<StatisticToolDelegate>& StatisticTool::delegate() { return delegateSlot(); }

void StatisticTool::setDelegate(std::shared_ptr<StatisticToolDelegate> delegate) {
    delegateSlot() = std::move(delegate);
}

void StatisticTool::trackEvent(const std::string& name, const std::map<std::string, std::string>& properties) {
    // The local copy of the pointer keeps the delegate alive until the call returns.
    if (auto d = delegate()) d->trackEvent(name, properties);
}

void StatisticTool::trackEvent(const std::string& name) { trackEvent(name, {}); }

void StatisticTool::reportError(const pf::Error& error) {
    if (auto d = delegate()) d->reportError(error);
}

void StatisticTool::logInfo(const std::string& text) {
    if (auto d = delegate()) d->logInfo(text);
}

bool StatisticTool::isAbtestValid() {
    auto d = delegate();
    return d ? d->isAbtestValid() : true;
}

std::string StatisticTool::currentCountryCode() { return pf::Device::current().localeCountry; }

bool StatisticTool::isFirstLaunch() {
    auto& answer = launchAnswer();
    std::lock_guard lock(answer.mutex);
    if (answer.value) return *answer.value;
    auto& defaults = pf::UserDefaults::standard();
    // Only a stored boolean true counts as marked; a value of another type is treated as absent
    // and overwritten.
    const bool marked = defaults.objectForKey(kLaunchMarkKey).isBool() && defaults.boolForKey(kLaunchMarkKey);
    if (!marked) defaults.setBool(true, kLaunchMarkKey);  // written through at once
    // Cached because the mark has now been written: reading it again would turn a first launch's
    // true into false.
    answer.value = !marked;
    return *answer.value;
}

void StatisticTool::resetFirstLaunchAnswer() {
    auto& answer = launchAnswer();
    std::lock_guard lock(answer.mutex);
    answer.value.reset();
}

std::any StatisticTool::askDelegate(const std::string& key, const std::type_info& type) {
    auto d = delegate();
    return d ? d->configValue(key, type) : std::any();
}

// A std::string is not taken as bytes, so callers can treat texts differently. The bytes are
// copied unchecked; they need not be UTF-8.
std::optional<std::string> StatisticTool::bytesOf(const std::any& raw) {
    if (const auto* data = std::any_cast<pf::Data>(&raw)) return std::string(data->bytes.begin(), data->bytes.end());
    if (const auto* bytes = std::any_cast<std::vector<std::uint8_t>>(&raw))
        return std::string(bytes->begin(), bytes->end());
    return std::nullopt;
}

std::optional<nlohmann::json> StatisticTool::jsonContainer(const std::string& key, const std::type_info& type) {
    std::any raw = askDelegate(key, type);
    std::optional<std::string> text = bytesOf(raw);
    if (!text) {
        // The pointer form of any_cast gives null on a mismatch, so an empty answer or one of
        // another type ends here without an exception.
        const auto* s = std::any_cast<std::string>(&raw);
        if (!s) return std::nullopt;
        text = *s;
    }
    try {
        // The text 12 parses without error and is refused by the check below, while [1, throws and
        // ends in the catch.
        auto json = nlohmann::json::parse(*text);
        // The object parser without options takes only lists and objects.
        if (!json.is_array() && !json.is_object()) return std::nullopt;
        return json;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string StatisticToolObjc::stringValue(const std::string& key, const std::string& defaultValue) {
    return configValue<std::string>(key).value_or(defaultValue);
}

// The default replaces only an empty result: a 0 from the delegate is returned as 0.
std::int64_t StatisticToolObjc::intValue(const std::string& key, std::int64_t defaultValue) {
    return configValue<std::int64_t>(key).value_or(defaultValue);
}

float StatisticToolObjc::floatValue(const std::string& key, float defaultValue) {
    return configValue<float>(key).value_or(defaultValue);
}

double StatisticToolObjc::doubleValue(const std::string& key, double defaultValue) {
    return configValue<double>(key).value_or(defaultValue);
}

bool StatisticToolObjc::boolValue(const std::string& key, bool defaultValue) {
    return configValue<bool>(key).value_or(defaultValue);
}

// An answer that is already a pf::Array is neither bytes nor text, so it too gives the default.
pf::Array StatisticToolObjc::listValue(const std::string& key, const pf::Array& defaultValue) {
    auto json = jsonContainer(key, typeid(pf::Array));
    if (!json || !json->is_array()) return defaultValue;
    return pf::json::fromJson(*json).asArray();
}

pf::Dictionary StatisticToolObjc::dictValue(const std::string& key, const pf::Dictionary& defaultValue) {
    auto json = jsonContainer(key, typeid(pf::Dictionary));
    if (!json || !json->is_object()) return defaultValue;
    return pf::json::fromJson(*json).asDictionary();
}
