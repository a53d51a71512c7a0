// Shared main of every test binary: binds the main run loop to this thread
// and points the sandbox at a throw-away root, so no test can reach a real
// data folder even before its own fixture sets a fresh one.

#include "Platform/Foundation/ExitDrain.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pf::RunLoop::main();
    // A second process of a test binary that its parent may kill at any
    // moment (the crash-safety workers) is handed a root inside the parent's
    // own folder, which the parent removes; a killed process removes nothing.
    const char* handed = std::getenv("FW_TEST_GUARD_ROOT");
    std::filesystem::path guardRoot;
    if (handed && *handed) {
        guardRoot = handed;
        std::filesystem::create_directories(guardRoot);
    } else {
        guardRoot = fwtest::makeTempDir("fwguard");
    }
    setenv("FOLIOWRIGHT_HOME", guardRoot.c_str(), 1);
    pf::Sandbox::shared().setRoot(guardRoot);
    setenv("OMP_THREAD_LIMIT", "1", 0);
#if defined(__SANITIZE_THREAD__)
    // OpenCV's worker threads (its thread-building backend) are not
    // instrumented, so under the thread checker its loops run on the caller.
    cv::setNumThreads(0);
#endif
    int rc = RUN_ALL_TESTS();
    // Background work a test left running (a page's text recognition, say)
    // finishes before the process takes its libraries down.
    pf::drainBeforeExit();
    if (!handed || !*handed) {
        std::error_code ec;
        std::filesystem::remove_all(guardRoot, ec);
    }
    return rc;
}
