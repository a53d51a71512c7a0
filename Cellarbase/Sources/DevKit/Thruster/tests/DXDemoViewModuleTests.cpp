#include "Cellarbase/Sources/DevKit/Thruster/DXDemoViewModule.h"

#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

long countLines(const pf::ConsoleCapture& console, const std::string& line) {
    auto lines = console.lines();
    return std::count(lines.begin(), lines.end(), line);
}

TEST(DXDemoViewModuleTest, TestEndsWithTheBoundStatesInStepAndTheLabelShowingTheLastName) {
    auto module = std::make_shared<DXDemoViewModule>();
    pf::ConsoleCapture console;
    module->test();
    EXPECT_EQ(module->text->text(), "hello world");
    EXPECT_EQ(module->classData()->value()->name, "hello world");
    EXPECT_EQ(module->checkState3->value().name, "hello world");
    EXPECT_EQ(module->checkState2->value()->name, "hello world");
    EXPECT_EQ(module->checkState2->value()->count, 100);
    EXPECT_EQ(module->checkStateInt->value(), 100);
    EXPECT_FALSE(module->checkState2->userInfo().has_value());
    // The trigger inside test() ran the hooks once and did not re-enter test().
    EXPECT_EQ(countLines(console, "before"), 1);
    EXPECT_EQ(countLines(console, "after"), 1);
    EXPECT_EQ(module->intData->value(), pf::Value(0));
    EXPECT_TRUE(module->listData->value().empty());
}

TEST(DXDemoViewModuleTest, FiringCheckFromOutsideRunsTestAgain) {
    auto module = std::make_shared<DXDemoViewModule>();
    module->test();
    module->text->setText("changed");
    pf::ConsoleCapture console;
    EXPECT_TRUE(module->check->trigger().has_value());
    EXPECT_EQ(module->text->text(), "hello world");
    // The outer firing runs the one "before" hook the first test() added;
    // its block runs test() again, which adds a second pair of hooks and
    // fires with both (the re-entered test() returns at once). Each list is
    // taken when its step begins, so the outer "after" step sees both too.
    EXPECT_EQ(countLines(console, "before"), 1 + 2);
    EXPECT_EQ(countLines(console, "after"), 2 + 2);
}

TEST(DXDemoViewModuleTest, SharedIsOneInstance) {
    EXPECT_EQ(DXDemoViewModule::shared().get(), DXDemoViewModule::shared().get());
    EXPECT_EQ(DXDemoViewModule::shared()->nilData->value(), nullptr);
}

}  // namespace
