/*
 * Checks how the main run loop orders, waits for and cancels work. The fixture puts the one shared
 * loop on a virtual clock and drains ready work before a test, then expects nothing pending and
 * restores the real clock, so long delays need not be waited out. The last test stands outside the
 * fixture and needs that real clock.
 */
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace pf {
namespace {

// Every test here drives the main loop in virtual time and leaves it empty.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.setVirtualTime(true);
        // Runs ready work left on the shared loop by earlier code, which would otherwise run
        // inside the test. It does not fire timers that are due later.
        loop.runUntilIdle();
    }
    // Tests cancel or run every timer they post: a timer left behind would
    // capture the test's dead locals.
    void TearDown() override {
        EXPECT_EQ(loop.pendingCount(), 0u);
        // RunLoopRealTime asserts that the clock is real again.
        loop.setVirtualTime(false);
    }
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, VirtualClockFiresTimersByDueTimeThenPostingOrder) {
    std::vector<std::string> fired;
    double start = loop.now();
    loop.asyncAfter(2.0, [&] { fired.push_back("b@2"); });
    loop.asyncAfter(1.0, [&] { fired.push_back("a@1"); });
    loop.asyncAfter(2.0, [&] { fired.push_back("c@2"); });
    loop.asyncAfter(0.0, [&] { fired.push_back("now"); });
    DispatchQueue::main()->asyncAfter(1.0, [&] { fired.push_back("d@1"); });
    loop.asyncAfter(5.0, [&] { fired.push_back("late"); });

    loop.runFor(0.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"now"}));
    loop.runFor(1.5);  // up to and including t = 2
    // Equal due times keep posting order, also across the two ways of posting: a@1 came before
    // d@1, which went through the dispatch queue.
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "a@1", "d@1", "b@2", "c@2"}));
    EXPECT_DOUBLE_EQ(loop.now() - start, 2.0);
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.runFor(3.0);
    EXPECT_EQ(fired.back(), "late");
}

TEST_F(RunLoopTest, TimersPostedByTimersSeeTheClockAtTheirOwnDueTime) {
    std::vector<double> at;
    double start = loop.now();
    loop.asyncAfter(1.0, [&] {
        at.push_back(loop.now() - start);
        loop.asyncAfter(1.0, [&] { at.push_back(loop.now() - start); });
    });
    // The clock must stop at each due time on its way to 10. If it jumped straight there, the
    // inner timer would not read 1 + 1 = 2.
    loop.runFor(10);
    EXPECT_EQ(at, (std::vector<double>{1.0, 2.0}));
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns) {
    bool ran = false;
    auto id = loop.asyncAfter(1.0, [&] { ran = true; });
    loop.cancel(id);
    loop.runFor(2.0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, RunUntilIdleRunsChainedWorkWithoutMovingTheClock) {
    int depth = 0;
    double before = loop.now();
    // Posts itself again while depth is below 3: the runs bring depth to 1, 2 and 3, and the third
    // posts nothing, hence the count of 3.
    std::function<void()> chain = [&] {
        if (++depth < 3) loop.async(chain);
    };
    loop.async(chain);
    bool timer = false;
    auto id = loop.asyncAfter(1.0, [&] { timer = true; });
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(depth, 3);
    EXPECT_FALSE(timer);
    EXPECT_EQ(loop.now(), before);
    loop.cancel(id);
}

TEST_F(RunLoopTest, RunUntilWaitsForWorkPostedFromAGlobalQueue) {
    std::atomic<bool> onMain{false};
    bool done = false;
    // A timeout timer far away must not fire while the background work,
    // which will post to main, is still running.
    bool timedOut = false;
    auto timeout = loop.asyncAfter(30.0, [&] { timedOut = true; });
    DispatchQueue::global()->async([&] {
        Semaphore pause;
        // Nothing signals this semaphore, so the wait just runs out after 0.05 s.
        pause.wait(0.05);  // real work takes real time
        RunLoop::main().async([&] {
            onMain = RunLoop::isMainThread();
            done = true;
        });
    });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 10.0));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timedOut);
    loop.cancel(timeout);
}

TEST_F(RunLoopTest, RunUntilFiresVirtualTimersWhenNothingElseIsReady) {
    bool done = false;
    loop.asyncAfter(60.0, [&] { done = true; });
    // The limit of 5 cannot be virtual seconds, as the timer lies 60 ahead on that clock.
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 5.0));
}

TEST_F(RunLoopTest, RunReturnsAfterStop) {
    int n = 0;
    loop.async([&] { ++n; });
    loop.asyncAfter(1.0, [&] {
        ++n;
        loop.stop();
    });
    auto never = loop.asyncAfter(2.0, [&] { ++n; });
    // Returns with the 2 s timer still pending, so n stays 2 and that timer must be cancelled for
    // TearDown.
    loop.run();
    EXPECT_EQ(n, 2);
    loop.cancel(never);
}

TEST(RunLoopRealTime, RunUntilWaitsForAShortRealTimer) {
    auto& loop = RunLoop::main();
    ASSERT_FALSE(loop.isVirtualTime());
    bool fired = false;
    loop.asyncAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 10.0));
}

}  // namespace
}  // namespace pf
