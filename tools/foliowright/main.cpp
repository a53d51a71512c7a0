// foliowright: the app's command-line host (see AppHostCommandLine).

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return AppHostCommandLine::run(args, std::cout, std::cerr, foliowrightModules());
}
