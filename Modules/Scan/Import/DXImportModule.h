#pragma once
// The import's part of the launch: opened files, the share extension's link
// and the waiting inbox go to the real import, and a document the sibling
// edition handed over is taken into the library.

struct AppMainServices;

namespace DXImportModule {
void install(AppMainServices& services);
}
