#pragma once
// Local stand-in for the remote-configuration service. Values are bytes, as
// the service keeps them: defaults come from a property list among the
// resources; fetchAndActivate() reads a JSON object of values from the
// "remote_config_url" setting and makes it the active set, which is kept
// under the sandbox's library so the next launch starts from it. With no
// endpoint configured a fetch fails and the defaults stay in force.
// Safe from any thread.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* kDXRemoteConfigErrorDomain = "DXRemoteConfigErrorDomain";

struct DXRemoteConfigValue {
    enum class Source { Static, Default, Remote };
    Source source = Source::Static;  // Static: the key has no value anywhere
    pf::Data data;

    std::string stringValue() const;  // the bytes as UTF-8 text
    // True for "true", "yes", "on", "y", "t" or a non-zero number (any case).
    bool boolValue() const;
    const pf::Data& dataValue() const { return data; }
};

class DXRemoteConfig {
public:
    enum class FetchStatus { SuccessFetchedFromRemote, SuccessUsingPreFetchedData, Error };
    using FetchCompletion = std::function<void(FetchStatus, std::optional<pf::Error>)>;

    static DXRemoteConfig& shared();

    void setDefaults(const pf::Dictionary& defaults);
    // Defaults from "<name>.plist" in the resources; false when it is missing
    // or not a dictionary (the defaults stay as they were).
    bool setDefaultsFromPlistFileName(const std::string& name);

    // The active (fetched) value, else the default, else a Static empty one.
    DXRemoteConfigValue configValueForKey(const std::string& key) const;

    // Fetches and activates; the completion runs on a background thread.
    void fetchAndActivate(FetchCompletion completion);

    // Bytes of one property-list value, as defaults and fetched values are
    // stored: text as UTF-8, Booleans "true"/"false", numbers in decimal,
    // data as is, arrays and dictionaries as JSON.
    static pf::Data bytesOfValue(const pf::Value& value);

    // "<library>/RemoteConfig/activated.json"
    static std::filesystem::path activatedFile();
    // Tests: drop defaults and active values and re-read the stored set.
    void reset();

private:
    DXRemoteConfig();
    void loadActivated();
    mutable std::mutex mutex_;
    pf::Dictionary defaults_;  // key -> Data
    pf::Dictionary active_;    // key -> Data
};
