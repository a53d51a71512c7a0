#pragma once
// The folders of the app-group container through which the two editions hand
// documents to each other: "zaza" (plus) and "free", each with "home" for
// document folders and "original" for their pages' originals.

#include "Platform/Foundation/URL.h"

#include <optional>

class DXAppGroupDataCenter {
public:
    DXAppGroupDataCenter() = delete;

    static constexpr const char* kAppGroupIdentifier = "group.quillstack.app.publicdata";

    // The edition folder, or none without access to the group.
    static std::optional<pf::URL> editionFolderURL(bool isZaza);
    static void removeEditionFolder(bool isZaza);
    static void createEditionFolders(bool isZaza);
};
