#pragma once
// The entry point: makes the application delegate, hands it the
// application's life-cycle changes and launches it. appMain() then drives the
// main run loop until the app stops.

#include "AppFrame/Delegate/AppDelegate.h"

#include <memory>

class AppMain {
public:
    // Launches the app and returns its delegate (kept alive by the caller
    // and by AppDeployer's application-delegate slot while it lives).
    static std::shared_ptr<AppDelegate> launch(const pf::Dictionary& launchOptions = {});
    // launch() plus the main run loop; the exit status.
    static int appMain(int argc, char** argv);
};
