#include "tools/foliowright/FoliowrightModules.h"

#include "Model/DXLibraryAppModule.h"

std::vector<AppModule> foliowrightModules() {
    return {
        {"library", DXLibraryAppModule::install},
    };
}
