#pragma once
// The main bundle: identifier, version strings and the resources folder.
//
// Resources are found, in order, under FOLIOWRIGHT_RESOURCES, a "Resources"
// folder beside or above the running executable, and the source tree's
// Resources folder recorded at build time.

#include "Platform/Foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pf {

class Bundle {
public:
    static Bundle& main();

    // "quillstack.app.zaza" unless overridden (tests may clear it).
    const std::optional<std::string>& bundleIdentifier() const { return identifier_; }
    std::string shortVersionString() const { return shortVersion_; }  // "1.0.0"
    std::string bundleVersion() const { return buildVersion_; }
    std::string displayName() const { return displayName_; }

    std::filesystem::path resourcesPath() const;
    // Path of "<name>.<ext>" in the resources (searched in subfolders too);
    // nothing when absent.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& ext) const;

    // Tests.
    void setBundleIdentifier(std::optional<std::string> id) { identifier_ = std::move(id); }
    void setShortVersionString(std::string v) { shortVersion_ = std::move(v); }
    void setResourcesPath(std::filesystem::path p) { resources_ = std::move(p); }

private:
    Bundle();
    std::optional<std::string> identifier_;
    std::string shortVersion_, buildVersion_, displayName_;
    std::filesystem::path resources_;
};

}  // namespace pf
