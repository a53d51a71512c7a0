#pragma once
// Runs this test binary a second time, as a separate process, limited to the
// tests of one gtest filter. Tests of what must survive a restart (keychain
// identifiers, stored settings) write in one child run and read in the next.
//
// The child's test main points FOLIOWRIGHT_HOME at a throw-away root, so the
// sandbox root to use travels in kChildHomeVariable; a child test skips
// itself when that variable is missing (the normal, non-child run).

#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/TempSandbox.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kittest {

inline constexpr const char* kChildHomeVariable = "FW_KIT_CHILD_HOME";

// Exit status of the child run (0 when all its tests passed); -1 when it
// could not be started or did not exit normally.
inline int runSelf(const std::string& gtestFilter, const std::filesystem::path& home,
                   const std::map<std::string, std::string>& extraEnvironment = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["FOLIOWRIGHT_HOME"] = home.string();
    env[kChildHomeVariable] = home.string();
    for (const auto& [k, v] : extraEnvironment) env[k] = v;

    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = fwtest::selfExecutable().string();
    std::string filter = "--gtest_filter=" + gtestFilter;
    std::string brief = "--gtest_brief=1";
    std::vector<char*> argv = {exe.data(), filter.data(), brief.data(), nullptr};

    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// In a child run: the sandbox root handed down by the parent, now in use.
// Nothing in a normal run.
inline std::optional<std::filesystem::path> adoptChildHome() {
    const char* home = std::getenv(kChildHomeVariable);
    if (!home || !*home) return std::nullopt;
    setenv("FOLIOWRIGHT_HOME", home, 1);
    pf::Sandbox::shared().setRoot(home);
    pf::UserDefaults::resetAll();
    return std::filesystem::path(home);
}

}  // namespace kittest
