/*
 * Settles the application's identity strings and resources folder when the single Bundle is first
 * used, then answers resource lookups against that folder. A lookup vets the name, tries the exact
 * path, and only for a bare file name goes on to search subfolders. File system errors are taken
 * as "not found" through error codes.
 */
#include "Platform/Foundation/Bundle.h"

#include <cstdlib>
#include <system_error>

namespace pf {

namespace {

constexpr const char* kBundleIdentifier = "quillstack.app.zaza";
constexpr const char* kShortVersion = "1.0.0";
constexpr const char* kBuildVersion = "1";
constexpr const char* kDisplayName = "Foliowright";
// How many folders above the executable are searched for "Resources".
constexpr int kResourceSearchDepth = 4;

bool isDirectory(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

std::filesystem::path findResources() {
    // An empty variable counts as unset; a set one is used as given, without checking that the
    // folder exists.
    if (const char* env = std::getenv("FOLIOWRIGHT_RESOURCES"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto dir = exe.parent_path();
        // Index 0 is the executable's own folder, so up to five folders are tried.
        for (int i = 0; i <= kResourceSearchDepth && !dir.empty(); ++i) {
            if (isDirectory(dir / "Resources")) return dir / "Resources";
            // The root is its own parent, so going on would only test it again.
            if (dir == dir.parent_path()) break;
            dir = dir.parent_path();
        }
    }
#ifdef FOLIOWRIGHT_SOURCE_RESOURCES_DIR
    return FOLIOWRIGHT_SOURCE_RESOURCES_DIR;
#else
    return {};
#endif
}

// A resource name may name a subfolder but never climb out of the
// resources folder.
bool isSafeRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute()) return false;
    // Whole components are compared: "a/../b" is refused, while "a..b" is an ordinary name.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

Bundle::Bundle()
    : identifier_(kBundleIdentifier),
      shortVersion_(kShortVersion),
      buildVersion_(kBuildVersion),
      displayName_(kDisplayName),
      resources_(findResources()) {}

Bundle& Bundle::main() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Bundle* bundle = new Bundle();
    return *bundle;
}

std::filesystem::path Bundle::resourcesPath() const { return resources_; }

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& ext) const {
    std::string fileName = ext.empty() ? name : name + "." + ext;
    std::filesystem::path rel(fileName);
    if (!isSafeRelative(rel) || resources_.empty()) return std::nullopt;
    std::error_code ec;
    auto direct = resources_ / rel;
    if (std::filesystem::is_regular_file(direct, ec)) return direct;
    // A name with a folder must match exactly; only bare names are searched for deeper down.
    if (rel.has_parent_path()) return std::nullopt;
    // Search subfolders (language folders and the like) in a stable order.
    std::optional<std::filesystem::path> best;
    for (auto it = std::filesystem::recursive_directory_iterator(resources_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == rel && it->is_regular_file(ec)) {
            // Directory order is unspecified, so the smallest path wins: "de/x.txt" before
            // "en/x.txt".
            if (!best || it->path() < *best) best = it->path();
        }
    }
    return best;
}

}  // namespace pf
