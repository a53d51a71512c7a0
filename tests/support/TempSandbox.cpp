/*
 * Moves the process-wide sandbox root and home variable to a new temporary folder while an object
 * lives. The constructor notes both old values before overwriting them. The destructor resets the
 * user defaults while the temporary root is still set, and only then restores the old values.
 */
#include "tests/support/TempSandbox.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fwtest {

std::filesystem::path makeTempDir(const std::string& prefix) {
    auto base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the six X characters in place, so tmpl then names the created folder.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

TempSandbox::TempSandbox() : root_(makeTempDir("fwhome")), previousRoot_(pf::Sandbox::shared().rootPath()) {
    if (const char* home = std::getenv("FOLIOWRIGHT_HOME")) {
        hadPreviousHome_ = true;
        previousHome_ = home;
    }
    setenv("FOLIOWRIGHT_HOME", root_.c_str(), 1);
    pf::Sandbox::shared().setRoot(root_);
    pf::UserDefaults::resetAll();
}

TempSandbox::~TempSandbox() {
    pf::UserDefaults::resetAll();
    if (hadPreviousHome_)
        setenv("FOLIOWRIGHT_HOME", previousHome_.c_str(), 1);
    else
        unsetenv("FOLIOWRIGHT_HOME");
    pf::Sandbox::shared().setRoot(previousRoot_);
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path selfExecutable() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace fwtest
