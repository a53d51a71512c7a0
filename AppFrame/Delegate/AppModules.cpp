/*
 * Resets the shared hook table and lets each module write over it in the caller's order, so the
 * later of two modules setting the same hook wins.
 */
#include "AppFrame/Delegate/AppModules.h"

#include "Cellarbase/Sources/DevKit/Log/Log.h"

namespace {
std::vector<std::string>& installedNames() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

void AppModules::install(const std::vector<AppModule>& modules) {
    auto& services = AppMainServices::shared();
    services = AppMainServices::defaults();
    installedNames().clear();
    for (const auto& module : modules) {
        // An entry without an installer is skipped and does not appear in installed().
        if (!module.install) continue;
        module.install(services);
        installedNames().push_back(module.name);
        Log::info("module installed: %@", module.name);
    }
}

const std::vector<std::string>& AppModules::installed() { return installedNames(); }
