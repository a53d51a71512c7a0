#include "tools/foliowright/FoliowrightModules.h"

#include "Model/DXLibraryAppModule.h"
#include "Modules/Scan/DXScanAppModule.h"

std::vector<AppModule> foliowrightModules() {
    return {
        {"library", DXLibraryAppModule::install},
        {"scan", DXScanAppModule::install},
    };
}
