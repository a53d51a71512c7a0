/*
 * Runs the command-line host in-process with lists of arguments and checks the exit status, the
 * text on both output streams and the files left on disk. The script and screenshot files live in
 * a sandbox, and the application and task gate are reset around each test because they are
 * process-wide. One test covers refused input and the help text, the other a full launch with a
 * script, a tree print and screenshots.
 */
#include "AppFrame/Delegate/AppHostCommandLine.h"

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class AppHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::Application::shared().reset();
        AppDeployer::resetCustomTask();
    }
    void TearDown() override {
        AppDeployer::resetCustomTask();
        pf::Application::shared().reset();
        // Queued work is run off before virtual time is switched off, so that it does not carry
        // over into the next test.
        pf::RunLoop::main().runUntilIdle();
        pf::RunLoop::main().setVirtualTime(false);
    }
    // Empties both streams first, so checks after a call see the output of that call alone.
    int run(std::vector<std::string> args) {
        out.str(""), err.str("");
        return AppHostCommandLine::run(args, out, err);
    }
    fwtest::TempSandbox sandbox;
    std::ostringstream out, err;
};

TEST_F(AppHostTest, BadOptionsAndUnreadableFilesExitWithStatus2) {
    auto script = sandbox.root() / "bad.txt";
    pf::file::writeAtomically(script, "tap Foliowright\njump high\n");
    // "nan" is a word that common number parsers accept, so the wait step has to refuse it
    // explicitly.
    auto endless = sandbox.root() / "endless.txt";
    pf::file::writeAtomically(endless, "wait 0.5\nwait nan\n");
    // Output goes only where it is asked to: a folder that does not exist is
    // an error, not one made on the way.
    const auto nowhere = sandbox.root() / "nowhere";
    auto shotScript = sandbox.root() / "shot.txt";
    pf::file::writeAtomically(shotScript, "wait 0.1\nscreenshot " + (nowhere / "a.png").string() + "\n");
    const std::vector<std::string> cases[] = {
        {"--screenshot", (nowhere / "end.png").string()},
        {"--script", shotScript.string()},
        {"--bogus"},
        {"--open", (sandbox.root() / "missing.pdf").string()},
        {"--shortcut", "dance"},
        {"--run", "soon"},
        {"--run", "nan"},
        {"--run", "inf"},
        {"--run", "-1"},
        {"--url"},
        {"--script", script.string()},
        {"--script", endless.string()},
    };
    // Each run clears the error stream, so the texts are collected here for the folder checks that
    // follow the loop.
    std::string messages;
    for (const auto& args : cases) {
        const std::string what = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(run(args), AppHostCommandLine::kExitUsage) << what;
        EXPECT_NE(err.str().find("foliowright: "), std::string::npos) << what;
        messages += err.str();
    }
    EXPECT_EQ(run({"--script", script.string()}), AppHostCommandLine::kExitUsage);
    EXPECT_NE(err.str().find("script line 2"), std::string::npos);
    EXPECT_EQ(run({"--script", endless.string()}), AppHostCommandLine::kExitUsage);
    EXPECT_NE(err.str().find("script line 2: wait needs a number of seconds, not \"nan\""), std::string::npos) << err.str();
    EXPECT_NE(messages.find("no folder \"" + nowhere.string() + "\" for the screenshot"), std::string::npos);
    EXPECT_NE(messages.find("script line 2: no folder"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(run({"--help"}), 0);
    for (const char* option : {"--open", "--url", "--shortcut", "--camera", "--script", "--run", "--tree", "--screenshot"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option;
}

TEST_F(AppHostTest, LaunchWritesTheHomeScreenAndPrintsTheTree) {
    auto shot = sandbox.root() / "home.png";
    auto script = sandbox.root() / "steps.txt";
    auto scripted = sandbox.root() / "scripted.png";
    pf::file::writeAtomically(script, "# wait for nothing in particular\nwait 0.5\nscreenshot " + scripted.string() + "\n");
    ASSERT_EQ(run({"--script", script.string(), "--tree", "--screenshot", shot.string()}), 0) << err.str();
    for (const auto& png : {shot, scripted}) {
        auto bytes = pf::file::readBytes(png);
        // A PNG file starts with an eight-byte signature whose bytes 1 to 3 spell "PNG". The size
        // check also rules out a file that holds nothing but the signature.
        ASSERT_TRUE(bytes && bytes->size() > 8) << png;
        EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
    }
    EXPECT_NE(out.str().find("\"Foliowright\""), std::string::npos);  // the home screen, not the launch page
    EXPECT_NE(out.str().find("NavigationBar"), std::string::npos);
}

}  // namespace
