#pragma once
// The command-line host: starts the app through its real entry point with a
// headless window and acts as the phone's system would: opens a file or a
// URL in the app, triggers a quick action or the scan shortcut, runs a
// script of UI steps, runs for a while, prints the view tree and writes a
// screenshot.

#include "AppFrame/Delegate/AppModules.h"

#include <iosfwd>
#include <string>
#include <vector>

class AppHostCommandLine {
public:
    static constexpr int kExitOK = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 2;

    // args without the program name; `modules`: the installers of the
    // modules linked into the host, run before the launch.
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::vector<AppModule>& modules = {});
    static std::string usage();
};
