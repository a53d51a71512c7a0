/*
 * Looks up a setting by key, first in the environment and then in a JSON file in the sandbox
 * library. The file is read and parsed anew at each lookup that gets that far, so an edit counts
 * from the next call.
 */
#include "Platform/Network/ServiceSettings.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Sandbox.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace pf {

namespace {

// Says once per file content that the settings file is unusable: its
// values (tokens, addresses) are never logged, only why it was ignored.
void reportMalformed(const std::string& text, const std::string& why) {
    static std::mutex mutex;
    static std::string reported;
    const std::string file = ServiceSettings::configFile().string();
    // Path and content hash together identify a report. Only the latest is remembered, so a
    // changed file is reported again, while repeated lookups in the same one stay quiet.
    const std::string stamp = file + "\n" + std::to_string(std::hash<std::string>{}(text));
    std::lock_guard lock(mutex);
    if (stamp == reported) return;
    reported = stamp;
    consoleLine("service settings " + file + " ignored: " + why);
}

}  // namespace

std::string ServiceSettings::environmentName(const std::string& key) {
    std::string name = "FOLIOWRIGHT_";
    // toupper is undefined for negative values, which a plain char above 127 can be.
    for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::filesystem::path ServiceSettings::configFile() { return Sandbox::shared().library() / "services.json"; }

std::optional<std::string> ServiceSettings::value(const std::string& key) {
    // A variable set to an empty string falls through to the file.
    if (const char* env = std::getenv(environmentName(key).c_str()); env && *env) return std::string(env);
    auto text = file::readText(configFile());
    if (!text) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed || !parsed->isDictionary()) {
        reportMalformed(*text, parsed ? "not a JSON object" : "not JSON");
        return std::nullopt;
    }
    const Value& v = (*parsed)[key];
    if (!v.isString() || v.asString().empty()) return std::nullopt;
    return v.asString();
}

}  // namespace pf
