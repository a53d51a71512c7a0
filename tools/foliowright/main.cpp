// foliowright: the app's command-line host (see AppHostCommandLine).

#include "AppFrame/Delegate/AppHostCommandLine.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Modules/Scan/Detect/DXCropDebugHostOption.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    DXCropDebugHostOption::install();
    int status = AppHostCommandLine::run(args, std::cout, std::cerr, foliowrightModules());
    // The virtual clock does not wait for background threads: let document
    // writes and index reads still in flight finish before the process's
    // shared objects go away.
    DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
    DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
    return status;
}
