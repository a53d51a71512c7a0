#pragma once
// How the modules above this layer plug into the app's start-up.
//
// Static libraries drop objects that nothing references, so no module
// registers itself from a static initialiser. Each module offers one
// installer, `void install(AppMainServices&)`, that replaces the hooks it
// serves (AppMainServices.h) and sets the providers of this layer's services
// it feeds (such as the widget's library). The host lists the installers of
// the modules it links, lowest layer first, and hands them to
// AppModules::install once at start, before AppMain::launch.

#include "AppFrame/Delegate/AppMainServices.h"

#include <functional>
#include <string>
#include <vector>

struct AppModule {
    std::string name;
    std::function<void(AppMainServices&)> install;
};

class AppModules {
public:
    AppModules() = delete;
    // Puts AppMainServices::shared() back to its defaults, then runs each
    // installer over it in order and logs its name.
    static void install(const std::vector<AppModule>& modules);
    // Names of the modules installed by the last install, in order.
    static const std::vector<std::string>& installed();
};
