// foliowright: the app's command-line host (see AppHostCommandLine).

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "AppFrame/Delegate/AppMainServices.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Modules/Home/DXHomeModule.h"

#include <iostream>

int main(int argc, char** argv) {
    // The screen modules linked into the app replace their stand-ins.
    DXHomeModule::install(AppMainServices::shared());
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = AppHostCommandLine::run(args, std::cout, std::cerr);
    // The virtual clock does not wait for background threads: let document
    // writes and index reads still in flight finish before the process's
    // shared objects go away.
    DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
    DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
    return status;
}
