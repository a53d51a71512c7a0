#include "Platform/Network/ServiceSettings.h"

#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Sandbox.h"

#include <cctype>
#include <cstdlib>

namespace pf {

std::string ServiceSettings::environmentName(const std::string& key) {
    std::string name = "FOLIOWRIGHT_";
    for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::filesystem::path ServiceSettings::configFile() { return Sandbox::shared().library() / "services.json"; }

std::optional<std::string> ServiceSettings::value(const std::string& key) {
    if (const char* env = std::getenv(environmentName(key).c_str()); env && *env) return std::string(env);
    auto text = file::readText(configFile());
    if (!text) return std::nullopt;
    auto parsed = json::parse(*text);
    if (!parsed) return std::nullopt;
    const Value& v = (*parsed)[key];
    if (!v.isString() || v.asString().empty()) return std::nullopt;
    return v.asString();
}

}  // namespace pf
