#include "tools/foliowright/FoliowrightModules.h"

#include "Model/DXLibraryAppModule.h"
#include "Modules/Home/DXHomeModule.h"

std::vector<AppModule> foliowrightModules() {
    return {
        {"library", DXLibraryAppModule::install},
        {"home", DXHomeModule::install},
    };
}
