/*
 * Checks the log from both ends: the lines that reach the console through the default delegate,
 * and the text that formatting produces from arguments. The fixture saves and restores the
 * delegate and level because both are process-wide. The formatting cases need no fixture, since
 * they call the formatter directly and send nothing to a delegate.
 */
#include "Cellarbase/Sources/DevKit/Log/Log.h"

#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

namespace {

struct Recorded {
    LogLevel level;
    std::string message;
};

// Formats each line on arrival, so tests compare finished text rather than a format and its
// arguments.
class RecordingDelegate : public LogDelegate {
public:
    void log(LogLevel level, const std::string& format, const std::vector<LogArgument>& arguments) override {
        lines.push_back({level, Log::formatMessage(format, arguments)});
    }
    std::vector<Recorded> lines;
};

// Puts the process's delegate and level back after each test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDelegate_ = Log::delegate();
        savedLevel_ = Log::level();
    }
    void TearDown() override {
        Log::setDelegate(savedDelegate_);
        Log::setLevel(savedLevel_);
    }

private:
    std::shared_ptr<LogDelegate> savedDelegate_;
    LogLevel savedLevel_{};
};

}  // namespace

TEST_F(LogTest, DefaultDelegateWritesOneTaggedConsoleLine) {
    // The delegate is left as found here, so the lines pass through the default one and are
    // captured from the console.
    pf::ConsoleCapture console;
    Log::warning("retry %d", 3);
    Log::info("saved %@", "page 1");
    Log::error(pf::Error::make("DXShareDocumentErrorDomain", -1, "disk full"));
    Log::log(LogLevel::verbose, "v", {});
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"[W] retry 3", "[I] saved page 1", "[E] Error: disk full", "[V] v"}));
}

TEST_F(LogTest, DebugNeverReachesADelegateAndTheLevelFiltersNothing) {
    auto recorder = std::make_shared<RecordingDelegate>();
    Log::setDelegate(recorder);
    Log::debug("never %d", 1);
    // The strictest level is set before an info line, which must still arrive.
    Log::setLevel(LogLevel::error);
    Log::info("a");
    Log::setLevel(LogLevel::verbose);
    Log::warning("b");
    // Two lines remain of three calls: "a" as entry 0 and "b" as entry 1. The debug call has an
    // empty body and adds none.
    ASSERT_EQ(recorder->lines.size(), 2u);
    EXPECT_EQ(recorder->lines[0].level, LogLevel::info);
    EXPECT_EQ(recorder->lines[1].message, "b");
}

TEST_F(LogTest, NoDelegateSilencesTheLog) {
    // Every sending form is tried with no delegate, including the overload that takes an error
    // object.
    Log::setDelegate(nullptr);
    pf::ConsoleCapture console;
    Log::error("e");
    Log::warning("w");
    Log::info("i");
    Log::error(pf::Error::make("d", -1, "x"));
    EXPECT_TRUE(console.lines().empty());
}

TEST(LogFormat, ConversionsTakeTheArgumentsInOrder) {
    const struct {
        std::string format;
        std::vector<LogArgument> args;
        std::string expected;
    } cases[] = {
        {"%@: %@", {"orirignal write error", "no space"}, "orirignal write error: no space"},
        {"%d / %d", {2, 5}, "2 / 5"},
        {"%ld %lu %lld", {-7L, 8UL, 9LL}, "-7 8 9"},
        {"%.2f|%5.1f|%g", {3.14159, 2.0, 0.5}, "3.14|  2.0|0.5"},
        {"%02hhx%02hhx", {0x0f, 0x1ff}, "0fff"},
        {"%s and %@", {std::string("a"), 42}, "a and 42"},
        {"%-4d|%04d|%x|%X", {5, 7, 255, 255}, "5   |0007|ff|FF"},
        {"100%% of %d", {3}, "100% of 3"},
        {"missing %d and %@", {1}, "missing 1 and %@"},
        {"trailing %", {}, "trailing %"},
        {"bool %d", {true}, "bool 1"},
    };
    // The format is printed on failure to identify the case. Among them, 0x1ff under "%02hhx"
    // keeps only its low byte and gives "ff", while a lone trailing percent sign stays as written.
    for (const auto& c : cases) EXPECT_EQ(Log::formatMessage(c.format, c.args), c.expected) << c.format;
    EXPECT_STREQ(logLevelTag(LogLevel::debug), "D");
}
