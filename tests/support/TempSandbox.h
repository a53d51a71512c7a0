#pragma once
// A fresh sandbox root for one test: a new temporary folder that the sandbox,
// user defaults and the keychain use until the fixture ends, then removed.

#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/UserDefaults.h"

#include <filesystem>
#include <string>

namespace fwtest {

class TempSandbox {
public:
    TempSandbox();
    ~TempSandbox();
    TempSandbox(const TempSandbox&) = delete;
    TempSandbox& operator=(const TempSandbox&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    // What was in force before, put back at the end so a later test never
    // writes into this removed folder.
    std::filesystem::path previousRoot_;
    std::string previousHome_;
    bool hadPreviousHome_ = false;
};

// Path of a fresh temporary folder (removed by the caller or at exit).
std::filesystem::path makeTempDir(const std::string& prefix = "fwtest");

// Path of this test binary (for tests that run a second process of it).
std::filesystem::path selfExecutable();

}  // namespace fwtest
