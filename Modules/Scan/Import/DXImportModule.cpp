/*
 * Connects the import code to the application's service hooks: each hook is a lambda without
 * captures that forwards to a static function or to the shared hand-over center, so installing
 * does no import work by itself.
 */
#include "Modules/Scan/Import/DXImportModule.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "Modules/Scan/Import/DXImageFolderGroupShareCenter.h"
#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Modules/Scan/Import/DXShareExtensionManager.h"

namespace DXImportModule {

void install(AppMainServices& services) {
    services.copyOpenedFile = [](const pf::URL& url) { return DXImportFileManager::copyOpenedFile(url); };
    // The inbox counts as waiting when index 0 holds an item; other indexes are not looked at.
    services.hasPendingInboxFiles = [] { return DXShareExtensionDataCenter::itemAtIndex(0).has_value(); };
    services.importFromShareExtension = [] { DXShareExtensionManager::importFromShareExtension(); };
    services.handleShareExtensionURL = [](const pf::URL& url) { return DXShareExtensionManager::handleOpenURL(url); };
    services.hasHandOverFolders = [] { return DXImageFolderGroupShareCenter::shared().hasHandOverFolders(); };
    services.isHandOverLoading = [] { return DXImageFolderGroupShareCenter::shared().isLoading(); };
    services.importHandedOverDocuments = [] { DXImageFolderGroupShareCenter::shared().importHandedOverDocuments(); };
}

}  // namespace DXImportModule
