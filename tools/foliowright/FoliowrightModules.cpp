/*
 * Returns a new list on each call, pairing each module's name with the function that installs it.
 */
#include "tools/foliowright/FoliowrightModules.h"

#include "Model/DXLibraryAppModule.h"
#include "Modules/Home/DXHomeModule.h"
#include "Modules/Scan/Import/DXImportModule.h"

std::vector<AppModule> foliowrightModules() {
    return {
        {"library", DXLibraryAppModule::install},
        {"import", DXImportModule::install},
        {"home", DXHomeModule::install},
    };
}
