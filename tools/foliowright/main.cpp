// foliowright: the app's command-line host (see AppHostCommandLine).

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/AppMainServices.h"
#include "Modules/Home/DXHomeModule.h"

#include <iostream>

int main(int argc, char** argv) {
    // The screen modules linked into the app replace their stand-ins.
    DXHomeModule::install(AppMainServices::shared());
    std::vector<std::string> args(argv + 1, argv + argc);
    return AppHostCommandLine::run(args, std::cout, std::cerr);
}
