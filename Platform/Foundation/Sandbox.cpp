/*
 * Turns a single root path into the folders the app uses and creates each one when it is asked
 * for. The root comes from the environment at first use and can be replaced later; paths already
 * handed out do not change then. The folder methods go through root(), which takes the mutex
 * briefly and returns a copy, so they must not hold the mutex themselves.
 */
#include "Platform/Foundation/Sandbox.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pf {

namespace {

// HOME comes first, with an empty one counting as unset, then the password database, then the
// temporary folder.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path rootFromEnvironment() {
    if (const char* root = std::getenv("FOLIOWRIGHT_HOME"); root && *root) return root;
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "foliowright";
    }
    return homeFolder() / ".local" / "share" / "foliowright";
}

// An app-group id names one folder; anything that could climb out of the
// containers folder is refused.
bool isSafeComponent(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

}  // namespace

Sandbox::Sandbox() : root_(rootFromEnvironment()) {}

Sandbox& Sandbox::shared() {
    static Sandbox* sandbox = new Sandbox();
    return *sandbox;
}

// A folder that cannot be created is not reported here: the error code is dropped and the path
// comes back regardless.
std::filesystem::path Sandbox::ensure(const std::filesystem::path& p) const {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p;
}

std::filesystem::path Sandbox::root() const {
    std::lock_guard lock(mutex_);
    return ensure(root_);
}

std::filesystem::path Sandbox::rootPath() const {
    std::lock_guard lock(mutex_);
    return root_;
}

std::filesystem::path Sandbox::documents() const { return ensure(root() / "Documents"); }
std::filesystem::path Sandbox::library() const { return ensure(root() / "Library"); }
std::filesystem::path Sandbox::caches() const { return ensure(root() / "Library" / "Caches"); }
std::filesystem::path Sandbox::tmp() const { return ensure(root() / "tmp"); }
std::filesystem::path Sandbox::preferences() const { return ensure(root() / "Library" / "Preferences"); }

std::filesystem::path Sandbox::appGroupContainer(const std::string& groupId) const {
    // A refused id such as "a/b" or ".." lands in the shared folder _invalid, so callers still get
    // a path under AppGroups.
    std::string safe = isSafeComponent(groupId) ? groupId : std::string("_invalid");
    return ensure(root() / "AppGroups" / safe);
}

std::filesystem::path Sandbox::ubiquityContainer() const { return ensure(root() / "Ubiquity"); }

void Sandbox::setRoot(const std::filesystem::path& root) {
    std::lock_guard lock(mutex_);
    root_ = root;
}

void Sandbox::resetFromEnvironment() {
    std::lock_guard lock(mutex_);
    root_ = rootFromEnvironment();
}

}  // namespace pf
