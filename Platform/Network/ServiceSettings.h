#pragma once
// Deployment settings of the outside services: hosts, API keys and client
// ids. None is built into the code. A setting "some_key" is read from the
// environment variable FOLIOWRIGHT_SOME_KEY, else from the JSON object in
// "<sandbox root>/Library/services.json". An empty value counts as unset.
// Values are secrets or close to it: nothing here logs them.
//
// Keys in use:
//   remote_config_url   JSON document of remote-configuration values (GET)
//   auth_url            anonymous sign-in service (POST)
//   functions_host      base URL of the cloud functions
//   firestore_url       base URL of the document store
//   version_host        base URL of the version service
//   version_api_key     its API key ("x-api-key")

#include <filesystem>
#include <optional>
#include <string>

namespace pf {

class ServiceSettings {
public:
    static std::optional<std::string> value(const std::string& key);
    static std::string environmentName(const std::string& key);  // "FOLIOWRIGHT_" + upper-case key
    static std::filesystem::path configFile();
};

}  // namespace pf
