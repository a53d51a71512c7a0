#pragma once
// The keychain: text items per service and key, kept in one file readable by
// the owner only (mode 0600) at "<root>/Library/Keychains/keychain.plist".
// Values are never logged.

#include <optional>
#include <string>

namespace pf {

class Keychain {
public:
    explicit Keychain(std::string service) : service_(std::move(service)) {}
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool setString(const std::string& value, const std::string& key);
    bool removeItem(const std::string& key);
    const std::string& service() const { return service_; }

private:
    std::string service_;
};

}  // namespace pf
