/*
 * Checks ordering, concurrency limits and thread identity of queues, semaphores and the main run
 * loop. Tasks record what they see in locals captured by reference, so the tests wait for them
 * before reading the results or letting the locals go. Tests that post to the main thread pump its
 * run loop, because blocking it would keep the posted work from running.
 */
#include "Platform/Foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace pf {
namespace {

TEST(Dispatch, SerialQueueRunsTasksOneAtATimeInOrder) {
    auto q = DispatchQueue::serial("test.serial");
    std::vector<int> order;  // touched only by the queue's tasks
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 500; ++i) {
        q->async([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // task was still inside.
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    // The queue is first in, first out, so this empty task returns only after the 500 before it
    // have run.
    q->sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 500u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(Dispatch, IsCurrentAndSyncFromInsideRunInline) {
    auto q = DispatchQueue::serial("test.current");
    auto other = DispatchQueue::serial("test.other");
    // The flags start at the opposite of the expected values, so a task that never ran fails the
    // test.
    bool current = false, otherCurrent = true, nested = false;
    q->sync([&] {
        current = q->isCurrent();
        otherCurrent = other->isCurrent();
        q->sync([&] { nested = true; });  // would deadlock if not inline
    });
    EXPECT_TRUE(current);
    EXPECT_FALSE(otherCurrent);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(q->isCurrent());
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());  // the test runs on the main thread

    bool globalCurrent = false;
    DispatchQueue::global()->sync([&] { globalCurrent = DispatchQueue::global()->isCurrent(); });
    EXPECT_TRUE(globalCurrent);
}

TEST(Dispatch, OperationQueueNeverExceedsItsWidth) {
    for (int width : {1, 3}) {
        SCOPED_TRACE(width);
        OperationQueue q(width, "test.ops");
        std::atomic<int> running{0}, peak{0}, done{0};
        std::atomic<bool> wasCurrent{true};
        for (int i = 0; i < 40; ++i) {
            q.addOperation([&] {
                int now = running.fetch_add(1) + 1;
                int p = peak.load();
                // Raises peak to now unless another thread already stored more. A failed exchange
                // reloads p: with now at 2 and peak moved from 1 to 3, the loop ends and keeps 3.
                while (now > p && !peak.compare_exchange_weak(p, now)) {
                }
                if (!q.isCurrent()) wasCurrent = false;
                // Nobody signals this semaphore, so the wait simply times out after 2 ms.
                Semaphore s;
                s.wait(0.002);  // keep it busy so operations overlap
                running.fetch_sub(1);
                done.fetch_add(1);
            });
        }
        q.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done.load(), 40);
        EXPECT_LE(peak.load(), width);
        EXPECT_TRUE(wasCurrent);
        EXPECT_FALSE(q.isCurrent());
        EXPECT_EQ(q.operationCount(), 0u);
    }
}

TEST(Dispatch, BlockedPoolThreadsDoNotStarveTheWorkTheyWaitFor) {
    // More tasks than pool threads each wait for a serial queue's task,
    // which needs a pool thread of its own.
    auto serial = DispatchQueue::serial("test.starve");
    OperationQueue ops(64, "test.wide");
    std::atomic<int> done{0};
    for (int i = 0; i < 64; ++i) {
        ops.addOperation([&] {
            serial->sync([] {});
            done.fetch_add(1);
        });
    }
    ops.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 64);
}

TEST(Dispatch, SemaphoreCountsAndTimesOut) {
    Semaphore s(1);
    EXPECT_TRUE(s.wait(0.0));
    EXPECT_FALSE(s.wait(0.01));
    // The count is 0 again by now, so the next wait depends on this signal; its 10 seconds are
    // merely an upper bound.
    DispatchQueue::global(DispatchQueue::QoS::Background)->async([&] { s.signal(); });
    EXPECT_TRUE(s.wait(10.0));
}

TEST(Dispatch, RunOnMainIsInlineOnMainAndPostedElsewhere) {
    bool inlineRan = false;
    runOnMain([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);

    std::atomic<bool> ranOnMain{false};
    // A plain bool is enough when the work is posted to the main thread, which also reads it in
    // runUntil.
    bool finished = false;
    DispatchQueue::global()->async([&] {
        runOnMain([&] {
            ranOnMain = RunLoop::isMainThread();
            finished = true;
        });
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return finished; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(Dispatch, MainQueueSyncFromABackgroundThreadRunsOnMain) {
    std::atomic<bool> onMain{false};
    // Atomic here, because the background thread sets it while the main thread polls.
    std::atomic<bool> finished{false};
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->sync([&] { onMain = RunLoop::isMainThread(); });
        finished = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return finished.load(); }));
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace pf
