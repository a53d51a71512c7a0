#pragma once
// The document model's part of the app's start-up: the home-screen widget
// reads its documents from the library of the run.

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"

#include <vector>

class DXLibraryAppModule {
public:
    DXLibraryAppModule() = delete;
    // Makes the library (DXImageFolderArrayAgg::shared) the widget's source.
    static void install(AppMainServices& services);
    // The library's top level as the widget sees it, in display order.
    static std::vector<DXWidgetLibraryItem> widgetItems();
};
