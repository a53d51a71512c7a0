/*
 * Locates, creates and removes one edition's folder in the app-group container. Creating and
 * removing both start from editionFolderURL and do nothing when it returns none.
 */
#include "Model/DXAppGroupDataCenter.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Sandbox.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::optional<pf::URL> DXAppGroupDataCenter::editionFolderURL(bool isZaza) {
    fs::path container = pf::Sandbox::shared().appGroupContainer(kAppGroupIdentifier);
    if (container.empty()) return std::nullopt;
    // The empty last component ends the path with a separator, marking it as a folder.
    return pf::URL::fileURL(container / (isZaza ? "zaza" : "free") / "");
}

void DXAppGroupDataCenter::removeEditionFolder(bool isZaza) {
    auto url = editionFolderURL(isZaza);
    if (!url) return;
    std::error_code ec;
    fs::remove_all(url->filePath(), ec);
}

void DXAppGroupDataCenter::createEditionFolders(bool isZaza) {
    auto url = editionFolderURL(isZaza);
    if (!url) return;
    fs::path folder = url->filePath();
    std::error_code ec;
    // Folders that already exist are not an error, so this can be repeated.
    fs::create_directories(folder, ec);
    if (ec) pf::consoleLine("blog: error= " + ec.message());
    fs::create_directories(folder / "home", ec);
    fs::create_directories(folder / "original", ec);
}
