/*
 * Checks how a deployer hands application messages to its sub-applications, how one custom task is
 * parked and run, and how the end of loading is announced. Each recording sub-app appends
 * "name:event" to a log owned by the fixture, so a test can read who was called and in what order.
 * The delegate and the task slot are reached through static calls and outlive a single test, so
 * the fixture resets both around each one. Tasks run from the main run loop, which a test must
 * drain before it looks at their effects.
 */
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Msg = AppDelegateMessage;

// A sub-application that handles a chosen set of messages and records them.
class RecordingApp : public AppDeployerDelegate {
public:
    RecordingApp(std::string name, std::set<Msg> handled, std::vector<std::string>* log, bool answer = true)
        : name_(std::move(name)), handled_(std::move(handled)), log_(log), answer_(answer) {}
    // The recording methods do not check this set themselves, so a deployer that forwards a
    // message without asking first leaves an extra entry in the log.
    bool respondsTo(Msg m) const override { return handled_.count(m) > 0; }
    bool didFinishLaunchingWithOptions(const pf::Dictionary&) override {
        log_->push_back(name_ + ":launch");
        return answer_;
    }
    void applicationDidFinishLoading() override { log_->push_back(name_ + ":loaded"); }
    void applicationDidFinishCustomTask() override { log_->push_back(name_ + ":task"); }

private:
    std::string name_;
    std::set<Msg> handled_;
    std::vector<std::string>* log_;
    bool answer_;
};

class AppDeployerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppDeployer::resetCustomTask();
        deployer = std::make_shared<AppDeployer>();
        // "a" answers true and "b" false, so the launch result tells the last answer from the
        // first. "skip" handles nothing and must stay out of the log.
        deployer->setSubApps({std::make_shared<RecordingApp>("a", std::set<Msg>{Msg::didFinishLaunchingWithOptions}, &log, true),
                              std::make_shared<RecordingApp>("skip", std::set<Msg>{}, &log),
                              std::make_shared<RecordingApp>(
                                  "b",
                                  std::set<Msg>{Msg::didFinishLaunchingWithOptions, Msg::applicationDidFinishLoading,
                                                Msg::applicationDidFinishCustomTask},
                                  &log, false)});
        AppDeployer::setApplicationDelegate(deployer);
    }
    void TearDown() override {
        AppDeployer::setApplicationDelegate(nullptr);
        AppDeployer::resetCustomTask();
        // Blocks still queued on the shared main loop would otherwise run during a later test.
        pf::RunLoop::main().runUntilIdle();
    }
    // Declared before the deployer and so destroyed after it, because the sub-apps write here
    // through a raw pointer.
    std::vector<std::string> log;
    std::shared_ptr<AppDeployer> deployer;
};

TEST_F(AppDeployerTest, FanOutReachesEveryHandlerInOrderAndKeepsTheLastAnswer) {
    EXPECT_FALSE(deployer->didFinishLaunchingWithOptions({}));  // "b" answers last, with NO
    EXPECT_EQ(log, (std::vector<std::string>{"a:launch", "b:launch"}));
    // One handler is enough for the deployer to respond: only "b" takes this message, and no
    // sub-app takes the next one.
    EXPECT_TRUE(deployer->respondsTo(Msg::applicationDidFinishLoading));
    EXPECT_FALSE(deployer->respondsTo(Msg::applicationWillTerminate));
}

TEST_F(AppDeployerTest, OnlyTheLastTaskParkedBeforeTheStartRunsOnce) {
    std::vector<int> ran;
    AppDeployer::useCustomTask([&] { ran.push_back(1); });
    AppDeployer::useCustomTask([&] { ran.push_back(2); });
    AppDeployer::startCustomTask();
    EXPECT_TRUE(ran.empty());  // never inside the call
    EXPECT_EQ(log, std::vector<std::string>{"b:task"});
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{2});

    AppDeployer::startCustomTask();  // a second start does nothing
    AppDeployer::useCustomTask([&] { ran.push_back(3); });  // the slot is used: dropped
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(log, std::vector<std::string>{"b:task"});
    // The slot still counts as taken after its task has run; only the reset empties it.
    EXPECT_TRUE(AppDeployer::hasCustomTask());
    AppDeployer::resetCustomTask();
    EXPECT_FALSE(AppDeployer::hasCustomTask());
}

TEST_F(AppDeployerTest, StartWithNothingParkedRunsTheNextTaskAndDropsTheRest) {
    AppDeployer::startCustomTask();
    EXPECT_FALSE(AppDeployer::hasCustomTask());
    EXPECT_EQ(log, std::vector<std::string>{"b:task"});
    std::vector<int> ran;
    // Once started, the first task offered takes the slot and the second is dropped, the reverse
    // of parking before the start, where the last one wins.
    AppDeployer::useCustomTask([&] { ran.push_back(1); });
    AppDeployer::useCustomTask([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(AppDeployerTest, FinishLoadingTellsTheDelegateAndPostsTheNotification) {
    int posted = 0;
    auto id = pf::NotificationCenter::defaultCenter().addObserver(kAppDeployerDidFinishLoadingNotification, nullptr,
                                                                  [&](const pf::Notification&) { ++posted; });
    AppDeployer::finishLoading();
    EXPECT_EQ(log, std::vector<std::string>{"b:loaded"});
    AppDeployer::setApplicationDelegate(nullptr);
    AppDeployer::finishLoading();  // posted even without a delegate
    EXPECT_EQ(posted, 2);
    // The observer captures `posted` by reference, so it must be removed before that local goes
    // away.
    pf::NotificationCenter::defaultCenter().removeObserver(id);
}

}  // namespace
