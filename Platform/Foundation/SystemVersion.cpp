/*
 * Keeps the major version in one atomic, where 0 means not read yet, and fills it from the
 * environment on first use.
 */
#include "Platform/Foundation/SystemVersion.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace pf {

namespace {
std::atomic<int> gVersion{0};

int fromEnvironment() {
    const char* env = std::getenv("FOLIOWRIGHT_SYSTEM_VERSION");
    if (!env) return kDefaultSystemMajorVersion;
    try {
        // stoi stops at the first character that is not a digit, so "16.4" gives 16.
        int v = std::stoi(env);
        return v >= 1 && v <= 99 ? v : kDefaultSystemMajorVersion;
    } catch (const std::exception&) {
        return kDefaultSystemMajorVersion;
    }
}
}  // namespace

int systemMajorVersion() {
    int v = gVersion.load();
    if (v == 0) {
        int expected = 0;
        // Succeeds only while the value is still 0, so a version set meanwhile by
        // setSystemMajorVersion() wins.
        gVersion.compare_exchange_strong(expected, fromEnvironment());
        v = gVersion.load();
    }
    return v;
}

void setSystemMajorVersion(int major) { gVersion = major; }

}  // namespace pf
