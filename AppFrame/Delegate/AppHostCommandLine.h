#pragma once
// The command-line host: starts the app through its real entry point with a
// headless window and acts as the phone's system would: opens a file or a
// URL in the app, triggers a quick action or the scan shortcut, runs a
// script of UI steps, runs for a while, prints the view tree and writes a
// screenshot.

#include "AppFrame/Delegate/AppModules.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace pf {
class UITestDriver;
}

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

    // A developer entry of the host: an option with a value that opens a
    // screen no screen of the app reaches. `open` runs after the launch and
    // before the script; false (with the reason on err) fails the run.
    struct DeveloperOption {
        std::string flag;
        std::string valueName;
        std::string help;
        std::function<bool(pf::UITestDriver& driver, const std::string& value, std::ostream& err)> open;
    };
    // The host registers its developer options before run.
    static std::vector<DeveloperOption>& developerOptions();
};
