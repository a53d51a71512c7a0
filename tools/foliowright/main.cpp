// foliowright: the app's command-line host (see AppHostCommandLine).

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "Modules/Scan/Detect/DXCropDebugHostOption.h"
#include "Platform/Foundation/ExitDrain.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    DXCropDebugHostOption::install();
    int status = AppHostCommandLine::run(args, std::cout, std::cerr, foliowrightModules());
    // The virtual clock does not wait for background threads: let document
    // writes, the recognition of their text and the search rows still in
    // flight finish, in that order, before the process takes its shared
    // objects and libraries down.
    pf::drainBeforeExit();
    return status;
}
