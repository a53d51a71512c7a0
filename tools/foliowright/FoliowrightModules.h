#pragma once
// The modules the app host links, lowest layer first, each with its
// installer (see AppFrame/Delegate/AppModules.h). The host and its launch
// tests start the app with exactly this list.

#include "AppFrame/Delegate/AppModules.h"

#include <vector>

std::vector<AppModule> foliowrightModules();
