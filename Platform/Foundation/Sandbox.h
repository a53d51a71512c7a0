#pragma once
// The app's sandbox: every folder the app touches lies under one data root.
//
// The root is FOLIOWRIGHT_HOME when set, otherwise "$XDG_DATA_HOME/foliowright"
// (XDG_DATA_HOME defaulting to ~/.local/share). Under it:
//   Documents/                 the documents folder
//   Library/                   library folder (Preferences/, Keychains/)
//   Library/Caches/            the caches folder
//   tmp/                       temporary files
//   AppGroups/<group id>/      app-group containers
//   Ubiquity/                  the cloud-drive container
// Folders are created on first request.

#include <filesystem>
#include <mutex>
#include <string>

namespace pf {

class Sandbox {
public:
    static Sandbox& shared();

    std::filesystem::path root() const;
    // The root without creating it.
    std::filesystem::path rootPath() const;
    std::filesystem::path documents() const;
    std::filesystem::path library() const;
    std::filesystem::path caches() const;
    std::filesystem::path tmp() const;
    std::filesystem::path preferences() const;
    std::filesystem::path appGroupContainer(const std::string& groupId) const;
    std::filesystem::path ubiquityContainer() const;

    // Re-reads the environment, or uses `root` when given (tests).
    void setRoot(const std::filesystem::path& root);
    void resetFromEnvironment();

private:
    Sandbox();
    std::filesystem::path ensure(const std::filesystem::path& p) const;
    mutable std::mutex mutex_;
    std::filesystem::path root_;
};

}  // namespace pf
