/*
 * Serves configuration values as bytes from two layers: an active set that was fetched and stored
 * on disk, and the defaults beneath it. Values pass through bytesOfValue() on their way into
 * either map, so lookups can read entries as Data without a type check. fetchAndActivate()
 * replaces the whole active map and writes it to a file, which loadActivated() reads at the next
 * launch. One mutex guards both maps; a fetch does its parsing, file writing and completion
 * outside it.
 */
#include "AppFrame/Statistic/DXRemoteConfig.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Network/ServiceSettings.h"
#include "Platform/Network/URLSession.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kEndpointSetting = "remote_config_url";
constexpr double kFetchTimeoutSeconds = 60;

pf::Data textData(const std::string& text) { return pf::Data{std::vector<std::uint8_t>(text.begin(), text.end())}; }

pf::Error fetchError(const std::string& message) { return pf::Error::make(kDXRemoteConfigErrorDomain, 8003, message); }

// Stored form of the active set: key -> UTF-8 text (values are text in
// practice; other bytes survive as base64 through the JSON conversion).
pf::Dictionary bytesDictionary(const pf::Dictionary& values) {
    pf::Dictionary out;
    for (const auto& [key, value] : values) out[key] = DXRemoteConfig::bytesOfValue(value);
    return out;
}

}  // namespace

std::string DXRemoteConfigValue::stringValue() const { return std::string(data.bytes.begin(), data.bytes.end()); }

bool DXRemoteConfigValue::boolValue() const {
    std::string text = stringValue();
    // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true" || text == "yes" || text == "on" || text == "y" || text == "t") return true;
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // The number must reach the end of the text: "2.5" and "1e3" are true, while "0", "0.0" and
    // "12px" are false.
    return !text.empty() && end && *end == '\0' && number != 0;
}

DXRemoteConfig& DXRemoteConfig::shared() {
    static DXRemoteConfig instance;
    return instance;
}

// Needs no lock, since no other thread can hold the instance before shared() has built it.
DXRemoteConfig::DXRemoteConfig() { loadActivated(); }

std::filesystem::path DXRemoteConfig::activatedFile() {
    return pf::Sandbox::shared().library() / "RemoteConfig" / "activated.json";
}

// Apart from the constructor, the caller must hold mutex_; locking here would deadlock reset(), as
// the mutex is not recursive. A missing file or one that is not a JSON object leaves the active
// set empty.
void DXRemoteConfig::loadActivated() {
    active_.clear();
    auto text = pf::file::readText(activatedFile());
    if (!text) return;
    auto parsed = pf::json::parse(*text);
    if (!parsed || !parsed->isDictionary()) return;
    for (const auto& [key, value] : parsed->asDictionary()) active_[key] = bytesOfValue(value);
}

void DXRemoteConfig::reset() {
    std::lock_guard lock(mutex_);
    defaults_.clear();
    loadActivated();
}

pf::Data DXRemoteConfig::bytesOfValue(const pf::Value& value) {
    using T = pf::Value::Type;
    switch (value.type()) {
    // A null becomes an entry with no bytes, not a missing key.
    case T::Null: return {};
    case T::Bool: return textData(value.asBool() ? "true" : "false");
    case T::Integer: return textData(std::to_string(value.asInt()));
    case T::Real: {
        std::ostringstream out;
        // 17 significant digits let any double be read back exactly, at the price of longer text:
        // 0.1 becomes "0.10000000000000001".
        out.precision(17);
        out << value.asDouble();
        return textData(out.str());
    }
    case T::String: return textData(value.asString());
    case T::Date: return textData(std::to_string(value.asDate().secondsSince1970));
    case T::Data: return value.asData();
    case T::Array:
    case T::Dictionary: return textData(pf::json::serialize(value));
    }
    return {};
}

void DXRemoteConfig::setDefaults(const pf::Dictionary& defaults) {
    // Converted before locking, so the lock covers only the move. The new set replaces the old
    // one: keys from an earlier call are not kept.
    auto bytes = bytesDictionary(defaults);
    std::lock_guard lock(mutex_);
    defaults_ = std::move(bytes);
}

bool DXRemoteConfig::setDefaultsFromPlistFileName(const std::string& name) {
    auto path = pf::Bundle::main().pathForResource(name, "plist");
    if (!path) return false;
    auto plist = pf::plist::readFile(*path);
    if (!plist || !plist->isDictionary()) return false;
    setDefaults(plist->asDictionary());
    return true;
}

DXRemoteConfigValue DXRemoteConfig::configValueForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // The presence of the key decides, not its content: a fetched null is held as empty bytes and
    // still hides the default.
    if (auto it = active_.find(key); it != active_.end())
        return {DXRemoteConfigValue::Source::Remote, it->second.asData()};
    if (auto it = defaults_.find(key); it != defaults_.end())
        return {DXRemoteConfigValue::Source::Default, it->second.asData()};
    return {};
}

void DXRemoteConfig::fetchAndActivate(FetchCompletion completion) {
    // Lets callers pass an empty function. It holds its own copy of the completion, which runs
    // after this method may have returned.
    auto finish = [completion](FetchStatus status, std::optional<pf::Error> error) {
        if (completion) completion(status, std::move(error));
    };
    auto endpoint = pf::ServiceSettings::value(kEndpointSetting);
    if (!endpoint) {
        // Offline: answer on a background thread like a real fetch would.
        std::thread([finish] { finish(FetchStatus::Error, fetchError("remote configuration endpoint not set")); })
            .detach();
        return;
    }
    pf::URLRequest request;
    request.url = *endpoint;
    request.timeoutSeconds = kFetchTimeoutSeconds;
    request.setHeader("accept", "application/json");
    auto session = pf::URLSession::ephemeral();
    // Capturing this is sound because the only instance is the static one in shared(), which lasts
    // until the program exits.
    session->dataTask(request, [this, finish](std::optional<pf::Data> body, std::optional<pf::HTTPURLResponse> response,
                                              std::optional<pf::Error> error) {
        // The failure paths return before the active set or its file is touched, so earlier values
        // stay in force. Only status 200 counts as success; a 204 or 304 is reported as an error.
        if (error) return finish(FetchStatus::Error, error);
        if (!response || response->statusCode != 200 || !body)
            return finish(FetchStatus::Error, fetchError("remote configuration fetch failed"));
        auto parsed = pf::json::parse(std::string(body->bytes.begin(), body->bytes.end()));
        if (!parsed || !parsed->isDictionary())
            return finish(FetchStatus::Error, fetchError("remote configuration reply is not a JSON object"));
        // Either a plain object of values or one wrapped under "entries".
        const pf::Value& entries = (*parsed)["entries"].isDictionary() ? (*parsed)["entries"] : *parsed;
        // {"entries":{"text":"remote"}} gives the single key "text". If "entries" is not an
        // object, the whole reply is used and "entries" becomes a key like the others. Nested
        // objects turn into their JSON text.
        pf::Dictionary fetched = bytesDictionary(entries.asDictionary());
        bool changed;
        {
            std::lock_guard lock(mutex_);
            // Compares with the set in force, which may come from disk, so even the first fetch
            // after a launch can report pre-fetched data. A key missing from the new reply falls
            // back to its default.
            changed = fetched != active_;
            active_ = fetched;
        }
        // Bytes are stored as strings because loadActivated() turns a string back into the same
        // bytes.
        pf::Dictionary stored;
        for (const auto& [key, value] : fetched) {
            const auto& bytes = value.asData().bytes;
            stored[key] = std::string(bytes.begin(), bytes.end());
        }
        std::error_code ec;
        std::filesystem::create_directories(activatedFile().parent_path(), ec);
        // Comes before finish(), so a caller that waits for its completion and then calls reset()
        // reads the newly written file.
        pf::file::writeAtomically(activatedFile(), pf::json::serialize(pf::Value(stored)));
        finish(changed ? FetchStatus::SuccessFetchedFromRemote : FetchStatus::SuccessUsingPreFetchedData, std::nullopt);
    });
}
