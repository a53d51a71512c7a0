/*
 * Checks a cache that shares one object per key while somebody outside holds it, through both the
 * direct and the request path. Most tests control when a creation ends by keeping the finishing
 * callback or by calling it on a chosen thread, then look at who was answered. Because the cache
 * holds objects weakly, a test that expects a hit has to keep its own pointer to the object.
 */
#include "Cellarbase/Sources/DevKit/DataActivator/DataActivator.h"

#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Pipeline {
    explicit Pipeline(int n) : id(n) {}
    int id;
};

using Cache = DataActivator<Pipeline>;
using Finish = Cache::Finish;

}  // namespace

TEST(DataActivator, ConcurrentRequestsShareOneCreationInRequestOrder) {
    Cache cache;
    int creations = 0;
    // Keeping the callback instead of calling it leaves the creation in flight, so a second
    // request can join it.
    Finish pending;
    std::vector<std::pair<int, std::shared_ptr<Pipeline>>> answers;
    auto creator = [&](Finish finish) {
        ++creations;
        pending = std::move(finish);
    };
    cache.requestObject("doc_page1", creator, [&](auto p) { answers.emplace_back(1, p); });
    cache.requestObject("doc_page1", creator, [&](auto p) { answers.emplace_back(2, p); });
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(cache.pendingCount("doc_page1"), 2u);
    EXPECT_TRUE(answers.empty());

    auto made = std::make_shared<Pipeline>(7);
    pending(made);  // on the main thread: delivered inline
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, 1);
    EXPECT_EQ(answers[1].first, 2);
    EXPECT_EQ(answers[0].second, made);
    EXPECT_EQ(answers[1].second, made);
    EXPECT_EQ(cache.pendingCount("doc_page1"), 0u);

    // A second finish of the same creation is dropped.
    pending(std::make_shared<Pipeline>(8));
    EXPECT_EQ(answers.size(), 2u);
    // `made` is still held here, so this hit also shows that the late finish with id 8 did not
    // replace the stored object.
    EXPECT_EQ(cache.object("doc_page1", [] { return std::make_shared<Pipeline>(9); }), made);
}

TEST(DataActivator, LiveObjectAnswersAtOnceWithoutTheCreator) {
    Cache cache;
    auto held = cache.object("k", [] { return std::make_shared<Pipeline>(1); });
    bool creatorRan = false, answered = false;
    cache.requestObject(
        "k", [&](Finish) { creatorRan = true; },
        [&](auto p) {
            answered = true;
            EXPECT_EQ(p, held);
        });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(creatorRan);
}

TEST(DataActivator, SynchronousFinishOnMainAnswersBeforeTheCallReturns) {
    Cache cache;
    std::shared_ptr<Pipeline> kept;
    // The completion is queued before the creator runs, so a creator that finishes inside the call
    // already finds it waiting.
    cache.requestObject(
        "k", [](Finish finish) { finish(std::make_shared<Pipeline>(3)); }, [&](auto p) { kept = p; });
    ASSERT_NE(kept, nullptr);
    int calls = 0;
    EXPECT_EQ(cache.object("k", [&] { ++calls; return std::make_shared<Pipeline>(4); }), kept);
    EXPECT_EQ(calls, 0);
}

TEST(DataActivator, BackgroundFinishIsDeliveredLaterOnTheMainThread) {
    Cache cache;
    std::thread worker;
    bool answered = false, onMain = false;
    cache.requestObject(
        "k", [&](Finish finish) { worker = std::thread([finish] { finish(std::make_shared<Pipeline>(5)); }); },
        [&](auto p) {
            answered = p && p->id == 5;
            onMain = pf::RunLoop::isMainThread();
        });
    worker.join();
    // The join proves that the worker has called finish, yet off the main thread that only queues
    // the delivery.
    EXPECT_FALSE(answered);  // waits for a turn of the main queue
    EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return answered; }, 5.0));
    EXPECT_TRUE(onMain);
}

TEST(DataActivator, ReleasedObjectsAreNotKeptAndGetRecreated) {
    Cache cache;
    int calls = 0;
    auto creator = [&] { return std::make_shared<Pipeline>(++calls); };
    auto first = cache.object("k", creator);
    std::weak_ptr<Pipeline> watch = first;
    EXPECT_EQ(cache.object("k", creator), first);
    // This was the last strong pointer, so the next lookup finds an expired entry, erases it and
    // runs the creator again, giving id 2.
    first.reset();
    EXPECT_TRUE(watch.expired());  // the cache held it only weakly
    auto second = cache.object("k", creator);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second->id, 2);
}

TEST(DataActivator, CreatorsThatMakeNothingAreRetriedNextTime) {
    Cache cache;
    int calls = 0;
    // A null result is not stored, so the second call has nothing to find and asks its creator
    // again.
    EXPECT_EQ(cache.object("k", [&] { ++calls; return std::shared_ptr<Pipeline>(); }), nullptr);
    EXPECT_EQ(cache.object("k", [&] { ++calls; return std::shared_ptr<Pipeline>(); }), nullptr);
    EXPECT_EQ(calls, 2);

    int asyncCalls = 0, nothings = 0;
    // Finishing with null still removes the key's waiting list, so the second round counts as a
    // first request and starts a new creation.
    for (int round = 0; round < 2; ++round) {
        cache.requestObject(
            "a", [&](Finish finish) { ++asyncCalls; finish(nullptr); },
            [&](auto p) { nothings += p ? 0 : 1; });
    }
    EXPECT_EQ(asyncCalls, 2);
    EXPECT_EQ(nothings, 2);
}

TEST(DataActivator, KeysDoNotWaitForEachOther) {
    Cache cache;
    Finish pendingA;
    // Waiting lists are kept per key, so "b" is the first in its own list and runs its creator
    // while "a" is still unfinished.
    cache.requestObject("a", [&](Finish f) { pendingA = std::move(f); }, [](auto) {});
    std::shared_ptr<Pipeline> b;
    cache.requestObject("b", [](Finish f) { f(std::make_shared<Pipeline>(2)); }, [&](auto p) { b = p; });
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cache.pendingCount("a"), 1u);
    pendingA(nullptr);
}

TEST(DataActivator, WaitingCompletionsAreAnsweredEvenAfterTheCacheIsGone) {
    // Both locals outlive the cache's scope. The callback shares ownership of the state that holds
    // the waiting completion, so calling it later still reaches `got`.
    Finish pending;
    std::shared_ptr<Pipeline> got;
    {
        Cache cache;
        cache.requestObject("k", [&](Finish f) { pending = std::move(f); }, [&](auto p) { got = p; });
    }
    pending(std::make_shared<Pipeline>(6));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, 6);
}
