/*
 * Checks who receives a post, in what order and on which thread. Each test builds its own center,
 * registers callbacks that record into locals, posts, and compares the record. Delivery follows
 * registration order, so the expected lists also pin the order down.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pf {
namespace {

TEST(NotificationCenter, DeliversByNameAndSenderIdentity) {
    NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    auto otherSender = std::make_shared<int>(1);  // equal value, different object
    std::vector<std::string> seen;
    center.addObserver("Doc", sender.get(), [&](const Notification& n) { seen.push_back("fromSender:" + n.name); });
    center.addObserver("Doc", nullptr, [&](const Notification& n) {
        seen.push_back("anySender:" + n.userInfo.at("page").asString());
    });
    center.addObserver("", nullptr, [&](const Notification& n) { seen.push_back("every:" + n.name); });

    // The first observer is bound to sender's address, so this post skips it although both ints
    // hold 1; the next post reaches it.
    center.post("Doc", otherSender, Dictionary{{"page", Value("p1")}});
    center.post("Doc", sender, Dictionary{{"page", Value("p2")}});
    center.post("Other");
    EXPECT_EQ(seen, (std::vector<std::string>{"anySender:p1", "every:Doc", "fromSender:Doc", "anySender:p2",
                                              "every:Doc", "every:Other"}));
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    NotificationCenter center;
    std::vector<int> calls;
    // Declared before the callbacks, which capture them by reference: the ids are known only once
    // addObserver has returned.
    ObserverId first = 0, second = 0;
    first = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back(1);
        center.removeObserver(first);   // itself
        center.removeObserver(second);  // the next one: not called any more
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back(2); });
    center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back(3);
        center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back(4); });
    });
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));  // added during the post: next time
    calls.clear();
    // This post registers another observer that records 4, which again waits for the next post, so
    // 4 appears once.
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{3, 4}));
}

TEST(NotificationCenter, WeakOwnersAreDroppedOnceGoneAndCanBeRemovedTogether) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<int>(0);
    center.addObserver(std::weak_ptr<const void>(owner), "N", nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(std::weak_ptr<const void>(owner), "M", nullptr, [&](const Notification&) { ++calls; });
    auto keeper = std::make_shared<int>(0);
    // Adding 10 rather than 1 tells the two owners apart in one total: the first post gives 1 + 10
    // = 11.
    center.addObserver(std::weak_ptr<const void>(keeper), "N", nullptr, [&](const Notification&) { calls += 10; });
    center.post("N");
    EXPECT_EQ(calls, 11);

    owner.reset();
    // Both registrations of the dead owner stop counting before any further post. Only keeper's 10
    // is added next: 11 + 10 = 21.
    EXPECT_EQ(center.observerCount(), 1u);
    center.post("N");
    center.post("M");
    EXPECT_EQ(calls, 21);

    // The cast selects removal by owner address instead of by id.
    center.removeObserver(static_cast<const void*>(keeper.get()));
    center.post("N");
    EXPECT_EQ(calls, 21);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, DeliveryHappensOnThePostingThread) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    center.addObserver("N", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("N");
    });
    // join makes both ids written on the thread visible here before they are compared.
    t.join();
    EXPECT_EQ(deliveredOn, poster);
}

}  // namespace
}  // namespace pf
