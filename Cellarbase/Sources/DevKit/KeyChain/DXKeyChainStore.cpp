/*
 * Derives per-app names by adding a suffix to the main bundle's identifier, and passes reads,
 * writes and removals to one process-wide keychain opened under such a name. Both names come from
 * one fallback rule, so they agree on the identifier. The first use of each name at run time fixes
 * it until the process ends.
 */
#include "Cellarbase/Sources/DevKit/KeyChain/DXKeyChainStore.h"

#include "Platform/Foundation/Bundle.h"

#include <memory>
#include <mutex>

namespace {

std::string identifierOrFallback(const std::optional<std::string>& bundleIdentifier) {
    // An empty identifier counts as missing, else the service name would be a bare
    // ".keyChainStore".
    if (bundleIdentifier && !bundleIdentifier->empty()) return *bundleIdentifier;
    return DXKeyChainStore::kFallbackIdentifier;
}

}  // namespace

std::string DXKeyChainStore::serviceNameFor(const std::optional<std::string>& bundleIdentifier) {
    return identifierOrFallback(bundleIdentifier) + ".keyChainStore";
}

std::string DXKeyChainStore::uuidKeyFor(const std::optional<std::string>& bundleIdentifier) {
    return identifierOrFallback(bundleIdentifier) + ".uuidKey";
}

pf::Keychain& DXKeyChainStore::store() {
    static std::once_flag once;
    static std::unique_ptr<pf::Keychain> keychain;
    std::call_once(once, [] {
        // Concurrent first callers wait here until the keychain exists.
        keychain = std::make_unique<pf::Keychain>(serviceNameFor(pf::Bundle::main().bundleIdentifier()));
    });
    return *keychain;
}

const std::string& DXKeyChainStore::uuidKey() {
    static const std::string key = uuidKeyFor(pf::Bundle::main().bundleIdentifier());
    return key;
}

std::optional<std::string> DXKeyChainStore::stringForKey(const std::string& key) {
    return store().stringForKey(key);
}

bool DXKeyChainStore::setStringForKey(const std::string& value, const std::string& key) {
    return store().setString(value, key);
}

void DXKeyChainStore::removeItemForKey(const std::string& key) {
    store().removeItem(key);
}
