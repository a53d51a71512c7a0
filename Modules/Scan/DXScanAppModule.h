#pragma once
// The scan module's part of the app's start-up: the quick actions and the
// shortcut open the real scan screen, and a finished scan lands on a
// document preview.

#include "AppFrame/Delegate/AppMainServices.h"

class DXScanAppModule {
public:
    DXScanAppModule() = delete;
    static void install(AppMainServices& services);
};
