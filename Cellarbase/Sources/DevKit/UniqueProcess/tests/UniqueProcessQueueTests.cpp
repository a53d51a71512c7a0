/*
 * Drives a process queue by hand and checks which jobs start, what each request receives and on
 * which thread. A test adds requests, waits until the manual processor has parked the started
 * job's completion, then finishes or cancels that job. Outcomes travel back through the main run
 * loop, which moves only while the test pumps it, so delivery checks follow a wait. Processor and
 * delegate state is shared with the queue's threads and guarded by mutexes, whereas the delivery
 * list has no lock and relies on completions running on the main thread.
 */
#include "Cellarbase/Sources/DevKit/UniqueProcess/UniqueProcessQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using Queue = UniqueProcessQueue<std::string, int, int>;
using Outcome = Queue::Outcome;

// A processor whose jobs finish when the test says so.
class ManualProcessor : public Queue::Processor {
public:
    // Parks the completion instead of calling it, so the job counts as running until finish() is
    // called for its key.
    void process(const Queue::TaskDetailPtr& task, Queue::Completion completion) override {
        std::lock_guard lock(m_);
        processed_.push_back(task->source());
        pending_.emplace(task->source(), std::move(completion));
        // A second job for the same key replaces the entry, so a test that needs the earlier task
        // must fetch it before the next one starts.
        tasks_[task->source()] = task;
        cv_.notify_all();
    }
    // Only records the call. The parked completion stays in pending_, which lets a test send an
    // outcome after the cancel.
    void cancel(const Queue::TaskDetailPtr& task) override {
        std::lock_guard lock(m_);
        cancelled_.push_back(task->source());
    }
    bool check(const std::string& source) override {
        std::lock_guard lock(m_);
        return existing_.count(source) > 0;
    }
    // Source and key are the same string here, so the names passed to add() also work for finish()
    // and task().
    std::string key(const std::string& source) override { return source; }

    // Waits (real time) until `n` jobs have started.
    bool waitProcessed(std::size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return processed_.size() >= n; });
    }
    // Finishes the oldest unfinished job of the key.
    void finish(const std::string& key, const Outcome& outcome) {
        // The key must have a parked completion, so wait with waitProcessed() first; the lookup
        // result is used without a check.
        Queue::Completion completion;
        {
            std::lock_guard lock(m_);
            auto it = pending_.find(key);
            completion = std::move(it->second);
            pending_.erase(it);
        }
        // Called after the lock is released, because the completion may lead the queue back into
        // this processor, and m_ is not recursive.
        completion(outcome);
    }
    Queue::TaskDetailPtr task(const std::string& key) {
        std::lock_guard lock(m_);
        // Throws std::out_of_range if no job of this key has started.
        return tasks_.at(key);
    }
    std::vector<std::string> processed() {
        std::lock_guard lock(m_);
        return processed_;
    }
    std::vector<std::string> cancelled() {
        std::lock_guard lock(m_);
        return cancelled_;
    }
    void setExisting(const std::string& key) {
        std::lock_guard lock(m_);
        existing_.insert(key);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> processed_, cancelled_;
    // A multimap, because a key that is cancelled and added again can have two unfinished jobs at
    // once.
    std::multimap<std::string, Queue::Completion> pending_;
    std::map<std::string, Queue::TaskDetailPtr> tasks_;
    std::set<std::string> existing_;
};

// Puts both kinds of event into one list, so a test can check their order as well as their number.
class RecordingDelegate : public UniqueProcessQueueDelegate {
public:
    void willProcess(const std::string& key) override {
        std::lock_guard lock(m);
        log.push_back("will " + key);
    }
    void didProcess(const std::string& key) override {
        std::lock_guard lock(m);
        log.push_back("did " + key);
        cv.notify_all();
    }
    // Waits (real time) for `n` entries; didProcess runs on an operation
    // thread and posts nothing to the main loop.
    bool waitEntries(std::size_t n) {
        // Only didProcess() signals cv, so pick an n whose last entry is a "did": 2 for will, did;
        // 3 for two wills and the first did.
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return log.size() >= n; });
    }
    std::condition_variable cv;
    std::vector<std::string> entries() {
        std::lock_guard lock(m);
        return log;
    }
    std::mutex m;
    std::vector<std::string> log;
};

// What one completion saw, recorded on the thread it ran on.
struct Delivery {
    std::string who;
    bool onMain;
    bool success;
    // Meaningful only when success is true and 0 otherwise; error is the reverse, default-built on
    // success.
    int value;
    pf::Error error;
};

class UniqueProcessQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor = std::make_shared<ManualProcessor>();
        // Width 1 lets a single running job hold back the other keys, which the tests for queued
        // work depend on.
        queue = std::make_shared<Queue>(processor, 1);
    }

    Queue::Completion record(const std::string& who) {
        // Captures the fixture by pointer, so a recorded completion must run while the test object
        // is still alive.
        return [this, who](const Outcome& o) {
            deliveries.push_back({who, pf::RunLoop::isMainThread(), o.isSuccess(), o.isSuccess() ? o.value() : 0,
                                  o.isSuccess() ? pf::Error{} : o.error()});
        };
    }
    bool waitDeliveries(std::size_t n) {
        // Pumps the main loop from the test thread; without this, completions posted there would
        // stay queued.
        return pf::RunLoop::main().runUntil([&] { return deliveries.size() >= n; }, 5);
    }

    std::shared_ptr<ManualProcessor> processor;
    std::shared_ptr<Queue> queue;
    std::vector<Delivery> deliveries;
};

TEST_F(UniqueProcessQueueTest, RequestsForOneKeyShareOneJobDeliveredOnMainInRequestOrder) {
    queue->add("a");  // no completion: counts as a request all the same
    queue->add("a", record("first"));
    queue->add("a", record("second"));
    ASSERT_TRUE(processor->waitProcessed(1));
    queue->add("a", record("third"));  // joins the running job
    processor->finish("a", Outcome::success(42));
    // Four requests but three deliveries, since the first add() passed no completion.
    ASSERT_TRUE(waitDeliveries(3));
    // Drains what is left in the loop, so that an unwanted extra delivery would show up in the
    // exact count below.
    pf::RunLoop::main().runUntilIdle();

    EXPECT_EQ(processor->processed(), std::vector<std::string>{"a"});
    ASSERT_EQ(deliveries.size(), 3u);
    const char* order[] = {"first", "second", "third"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].who, order[i]);
        EXPECT_TRUE(deliveries[i].onMain);
        EXPECT_TRUE(deliveries[i].success);
        EXPECT_EQ(deliveries[i].value, 42);
    }
    EXPECT_EQ(queue->taskMapping().size(), 0u);
}

TEST_F(UniqueProcessQueueTest, CompletionsNeverRunInsideTheCallThatCausedThem) {
    queue->add("a", record("a"));
    ASSERT_TRUE(processor->waitProcessed(1));
    queue->cancel("a");
    // The test thread has not pumped the loop since the cancel, so an entry here could only come
    // from an inline call.
    EXPECT_TRUE(deliveries.empty());  // queued to the main loop, not called inline
    ASSERT_TRUE(waitDeliveries(1));
}

TEST_F(UniqueProcessQueueTest, ARequestAfterDeliveryRunsASecondJob) {
    queue->add("a", record("one"));
    ASSERT_TRUE(processor->waitProcessed(1));
    processor->finish("a", Outcome::success(1));
    // Waiting for the delivery matters: a request added while the first job still ran would join
    // it and start no second job.
    ASSERT_TRUE(waitDeliveries(1));

    queue->add("a", record("two"));
    ASSERT_TRUE(processor->waitProcessed(2));
    processor->finish("a", Outcome::success(2));
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(processor->processed().size(), 2u);
    EXPECT_EQ(deliveries[1].value, 2);
}

TEST_F(UniqueProcessQueueTest, AFailureReachesEveryCallbackUnchanged) {
    auto failure = pf::Error::make("Job", 7, "broken");
    queue->add("a", record("one"));
    queue->add("a", record("two"));
    ASSERT_TRUE(processor->waitProcessed(1));
    processor->finish("a", Outcome::failure(failure));
    ASSERT_TRUE(waitDeliveries(2));
    for (const auto& d : deliveries) {
        EXPECT_FALSE(d.success);
        EXPECT_EQ(d.error, failure);
        EXPECT_FALSE(queue->isCancelError(d.error));
    }
}

TEST_F(UniqueProcessQueueTest, CancelErrorIsTheSharedUniqueProcessTaskError) {
    const pf::Error& e = uniqueProcessCancelError();
    EXPECT_EQ(e.domain, "UniqueProcessTaskError");
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.localizedDescription(), "Cancel");
    // Compares addresses: each call must return the same object.
    EXPECT_EQ(&e, &uniqueProcessCancelError());
    // A separately built error with equal domain, code and text also matches, so the test is by
    // content; changing just the text, as in the next line, breaks the match.
    EXPECT_TRUE(queue->isCancelError(pf::Error::make("UniqueProcessTaskError", -1, "Cancel")));
    EXPECT_FALSE(queue->isCancelError(pf::Error::make("UniqueProcessTaskError", -1, "Other")));
    EXPECT_STREQ(uniqueProcessProgressKey, "progress");
}

TEST_F(UniqueProcessQueueTest, CancellingAQueuedKeyNeverProcessesItAndDeliversTheCancelError) {
    queue->add("busy", record("busy"));  // width 1: keeps the only slot
    ASSERT_TRUE(processor->waitProcessed(1));
    queue->add("b", record("b1"));
    queue->add("b", record("b2"));
    queue->cancel("b");
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(deliveries[0].who, "b1");
    EXPECT_EQ(deliveries[1].who, "b2");
    for (const auto& d : deliveries) {
        EXPECT_TRUE(d.onMain);
        EXPECT_TRUE(queue->isCancelError(d.error));
    }
    // Two requests shared the key, yet the processor hears of one cancel.
    EXPECT_EQ(processor->cancelled(), std::vector<std::string>{"b"});

    processor->finish("busy", Outcome::success(1));
    ASSERT_TRUE(waitDeliveries(3));
    queue->add("c", record("c"));  // the slot is free again; "b" was skipped
    // The second start must be "c"; had "b" survived its cancel, it would have been next in line
    // for the slot.
    ASSERT_TRUE(processor->waitProcessed(2));
    EXPECT_EQ(processor->processed(), (std::vector<std::string>{"busy", "c"}));
    processor->finish("c", Outcome::success(3));
    ASSERT_TRUE(waitDeliveries(4));
}

TEST_F(UniqueProcessQueueTest, CancellingARunningKeyDeliversAtOnceAndDropsTheLateOutcome) {
    auto delegate = std::make_shared<RecordingDelegate>();
    queue->setDelegate(delegate);
    queue->add("a", record("a"));
    ASSERT_TRUE(processor->waitProcessed(1));
    queue->cancel("a");
    ASSERT_TRUE(waitDeliveries(1));
    EXPECT_TRUE(queue->isCancelError(deliveries[0].error));

    processor->finish("a", Outcome::success(5));
    // Waits for the cancelled job to end, as otherwise the count below could pass before the late
    // outcome had been handled.
    ASSERT_TRUE(delegate->waitEntries(2));
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(delegate->entries(), (std::vector<std::string>{"will a", "did a"}));
}

TEST_F(UniqueProcessQueueTest, AKeyCancelledAndAddedAgainKeepsTheNewerJob) {
    // Width 2 is needed because the cancelled job keeps its slot until it finishes; with width 1
    // the new job could not start beside it.
    queue = std::make_shared<Queue>(processor, 2);
    auto delegate = std::make_shared<RecordingDelegate>();
    queue->setDelegate(delegate);
    queue->add("a", record("old"));
    ASSERT_TRUE(processor->waitProcessed(1));
    // Taken now because the second start overwrites the processor's entry for "a".
    auto oldTask = processor->task("a");
    queue->cancel("a");
    queue->add("a", record("new"));
    ASSERT_TRUE(processor->waitProcessed(2));
    EXPECT_NE(oldTask, processor->task("a"));
    // The first job finishing now must not take the newer record.
    processor->finish("a", Outcome::success(1));
    // didProcess follows the hand-over of any callbacks to the main loop.
    ASSERT_TRUE(delegate->waitEntries(3));
    pf::RunLoop::main().runUntilIdle();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].who, "old");
    EXPECT_TRUE(queue->isCancelError(deliveries[0].error));
    // The newer record is still there after the older job ended, and the value 1 reached nobody.
    EXPECT_EQ(queue->taskMapping().size(), 1u);

    // The older completion has been used up, so this one finishes the newer job and its 2 goes to
    // "new".
    processor->finish("a", Outcome::success(2));
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(deliveries[1].who, "new");
    EXPECT_EQ(deliveries[1].value, 2);
}

TEST_F(UniqueProcessQueueTest, CancelWithoutARecordAndCancelAllOnAnEmptyQueueCallNothing) {
    queue->cancel("nothing");
    queue->cancelAll();
    pf::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(processor->cancelled().empty());
}

TEST_F(UniqueProcessQueueTest, CancelAllDeliversTheCancelErrorToEveryRequest) {
    queue->add("a", record("a1"));
    ASSERT_TRUE(processor->waitProcessed(1));
    // Joins the running job, while "b" waits for the slot, so cancelAll() meets a running key with
    // two requests and a queued one.
    queue->add("a", record("a2"));
    queue->add("b", record("b"));
    queue->cancelAll();
    ASSERT_TRUE(waitDeliveries(3));
    for (const auto& d : deliveries) EXPECT_TRUE(queue->isCancelError(d.error));
    EXPECT_EQ(queue->taskMapping().size(), 0u);
    processor->finish("a", Outcome::success(1));
}

TEST_F(UniqueProcessQueueTest, ReleasingTheQueueDeliversTheCancelErrorToPendingRequests) {
    queue->add("a", record("running"));
    ASSERT_TRUE(processor->waitProcessed(1));
    queue->add("b", record("queued"));
    // Drops the fixture's reference before the loop is pumped, so both cancel errors are delivered
    // after this release.
    queue.reset();
    // The processor still answers its cancelled work, as processors must;
    // that late outcome reaches nobody.
    processor->finish("a", Outcome::success(9));
    ASSERT_TRUE(waitDeliveries(2));
    pf::RunLoop::main().runUntilIdle();
    ASSERT_EQ(deliveries.size(), 2u);
    for (const auto& d : deliveries) EXPECT_EQ(d.error, uniqueProcessCancelError());
    EXPECT_EQ(processor->processed(), std::vector<std::string>{"a"});
}

TEST_F(UniqueProcessQueueTest, QueriesReportStateAndProgressOnMain) {
    processor->setExisting("done");
    struct Answer {
        UniqueProcessState state;
        std::optional<double> progress;
        bool onMain;
    };
    // Makes the asynchronous query look like a plain call by pumping the loop until the callback
    // has filled the local answer.
    auto ask = [&](const std::string& key) {
        std::optional<Answer> answer;
        queue->stateAndProgress(key, [&](UniqueProcessState s, std::optional<double> p) {
            answer = Answer{s, p, pf::RunLoop::isMainThread()};
        });
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return answer.has_value(); }, 5));
        return *answer;
    };
    auto askState = [&](const std::string& key) {
        std::optional<UniqueProcessState> answer;
        queue->state(key, [&](UniqueProcessState s) { answer = s; });
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return answer.has_value(); }, 5));
        return *answer;
    };
    auto askProgress = [&](const std::string& key) {
        // A separate flag is needed because an empty progress is itself a valid answer and cannot
        // mean "not answered yet".
        bool answered = false;
        std::optional<double> progress;
        queue->progress(key, [&](std::optional<double> p) {
            progress = p;
            answered = true;
        });
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return answered; }, 5));
        return progress;
    };

    // No job was ever added for "done"; the finished state comes from the processor's check().
    EXPECT_EQ(askState("done"), UniqueProcessState::finished);
    EXPECT_EQ(askState("missing"), UniqueProcessState::unloaded);
    EXPECT_EQ(askProgress("missing"), std::nullopt);
    auto idle = ask("done");
    EXPECT_EQ(idle.state, UniqueProcessState::finished);
    EXPECT_EQ(idle.progress, std::nullopt);

    queue->add("a", record("a"));
    ASSERT_TRUE(processor->waitProcessed(1));
    auto before = ask("a");
    EXPECT_EQ(before.state, UniqueProcessState::loading);
    // A running job reports no progress until its task is given one.
    EXPECT_EQ(before.progress, std::nullopt);
    EXPECT_TRUE(before.onMain);
    processor->task("a")->setProgress(0.25);
    auto during = ask("a");
    EXPECT_EQ(during.state, UniqueProcessState::loading);
    // 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(during.progress, 0.25);
    EXPECT_EQ(askProgress("a"), 0.25);

    processor->finish("a", Outcome::success(1));
    ASSERT_TRUE(waitDeliveries(1));
    // Success alone does not make a key finished: its record is gone and check() still returns
    // false for "a", so it reads as unloaded.
    EXPECT_EQ(askState("a"), UniqueProcessState::unloaded);
}

TEST_F(UniqueProcessQueueTest, TakingTheRequestHandleClearsItOnce) {
    Queue::TaskDetail detail("x");
    // Taking from an empty detail is allowed and gives nullopt; after 12 is set, the first take
    // returns it and later reads find nothing.
    EXPECT_EQ(detail.takeReqeust(), std::nullopt);
    detail.setReqeust(12);
    EXPECT_EQ(detail.takeReqeust(), 12);
    EXPECT_EQ(detail.reqeust(), std::nullopt);
    EXPECT_EQ(detail.takeReqeust(), std::nullopt);
}

}  // namespace
