#pragma once
// Text values in the keychain, under one service name per app:
// "<bundle id>.keyChainStore". The device identifier lives under the key
// "<bundle id>.uuidKey". Values are never logged.

#include "Platform/Foundation/Keychain.h"

#include <optional>
#include <string>

class DXKeyChainStore {
public:
    DXKeyChainStore() = delete;

    // Stands in for the bundle identifier when the main bundle has none.
    static constexpr const char* kFallbackIdentifier = "dev.cellarbase.devkit";

    // The store, made once for the life of the process.
    static pf::Keychain& store();
    // The key of the device identifier, computed once.
    static const std::string& uuidKey();

    static std::optional<std::string> stringForKey(const std::string& key);
    // True when the text was stored.
    static bool setStringForKey(const std::string& value, const std::string& key);
    static void removeItemForKey(const std::string& key);

    // The names built from a bundle identifier (or the fallback without one).
    static std::string serviceNameFor(const std::optional<std::string>& bundleIdentifier);
    static std::string uuidKeyFor(const std::optional<std::string>& bundleIdentifier);
};
