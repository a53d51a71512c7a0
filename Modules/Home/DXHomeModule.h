#pragma once
// Plugs the home screen into the app's start-up: the launched app's root is
// the real home grid, and activity links that arrive before it has loaded
// wait for it. Called from the host's start-up path.

struct AppMainServices;

namespace DXHomeModule {
void install(AppMainServices& services);
}
