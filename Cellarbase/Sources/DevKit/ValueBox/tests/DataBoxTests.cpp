/*
 * Exercises a DataBox, which holds a value and tells observers about it, along with its key-path
 * views and DataBoxUserInfo. Most tests take the same path: put a box and an Owner in shared
 * pointers, register a callback that appends to the owner's vectors, act on the box, then compare
 * each vector with the whole expected history, so a missing or an extra call fails. Histories made
 * with observe begin with the value at registration, while those made with observeChange begin
 * empty. The tests share no state and can run in any order.
 */
#include "Cellarbase/Sources/DevKit/ValueBox/DataBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Persons that differ just in count are unequal as wholes though their names match, which is the
// situation the change-filter test sets up.
struct Person {
    std::string name;
    int count = 0;
    bool operator==(const Person&) const = default;
};

// Records what observers were told. Callbacks reach it through their Owner& parameter; capturing
// its shared pointer instead would keep the owner alive and defeat the release test.
struct Owner {
    std::vector<int> ints;
    std::vector<std::string> names;
    // A call made without user info is stored as nullopt, so the size still counts the calls.
    std::vector<std::optional<DataBoxUserInfo::OperationType>> infos;
    int pings = 0;
    void ping() { ++pings; }
};

TEST(DataBoxTest, ObserveDeliversTheCurrentValueAtOnceThenEveryNotification) {
    auto box = std::make_shared<DataBox<int>>(5);
    auto owner = std::make_shared<Owner>();
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    EXPECT_EQ(owner->ints, std::vector<int>{5});
    box->notify(6);
    EXPECT_EQ(owner->ints, (std::vector<int>{5, 6}));
    EXPECT_EQ(box->typeName(), "DataBox");
}

TEST(DataBoxTest, PlainAssignmentNotifiesNobodyUntilNotify) {
    auto box = std::make_shared<DataBox<int>>(1);
    auto owner = std::make_shared<Owner>();
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    // Stores 2 silently; the notify without an argument below then delivers that stored value.
    box->setValue(2);
    EXPECT_EQ(owner->ints, std::vector<int>{1});
    box->notify();
    EXPECT_EQ(owner->ints, (std::vector<int>{1, 2}));
}

TEST(DataBoxTest, ObserveChangeRunsOnlyForDifferentValues) {
    auto box = std::make_shared<DataBox<int>>(3);
    auto owner = std::make_shared<Owner>();
    box->observeChange<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    // A second registration for the same owner adds to the first one: both react to the 4 below.
    box->observeChange(owner, &Owner::ping);
    EXPECT_TRUE(owner->ints.empty());
    EXPECT_EQ(owner->pings, 0);
    // Equal to the value at registration, so it is filtered out. Of the two 4s that follow, the
    // first differs from 3 and runs, the second equals the first and does not.
    box->notify(3);
    EXPECT_TRUE(owner->ints.empty());
    box->notify(4);
    box->notify(4);
    EXPECT_EQ(owner->ints, std::vector<int>{4});
    EXPECT_EQ(owner->pings, 1);
}

TEST(DataBoxTest, SelectorObserverRunsAtRegistrationAndOnEveryNotification) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto owner = std::make_shared<Owner>();
    box->observe(owner, &Owner::ping);
    EXPECT_EQ(owner->pings, 1);
    box->notify(1);
    EXPECT_EQ(owner->pings, 2);
}

TEST(DataBoxTest, ObserversReadTheUpdatesUserInfoOnlyWhileItRuns) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto owner = std::make_shared<Owner>();
    // The callback is stored by the box, so capturing the shared pointer in it would form a cycle
    // and the box would never be freed.
    auto* raw = box.get();
    box->observe<Owner>(owner, [raw](Owner& o, const int&) {
        auto info = raw->userInfo();
        o.infos.push_back(info ? std::optional(info->type) : std::nullopt);
    });
    box->update(DataBoxUserInfo(DataBoxUserInfo::OperationType::insert), [](int& v) { v = 9; });
    // One entry comes from registration, when no update is running, and one from the update. Once
    // the update has returned, the box holds no user info.
    ASSERT_EQ(owner->infos.size(), 2u);
    EXPECT_EQ(owner->infos[0], std::nullopt);
    EXPECT_EQ(owner->infos[1], DataBoxUserInfo::OperationType::insert);
    EXPECT_FALSE(box->userInfo().has_value());
    EXPECT_EQ(box->value(), 9);
}

TEST(DataBoxTest, NotificationsAreDroppedWhileUpdating) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto owner = std::make_shared<Owner>();
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    box->setUpdating(true);
    box->notify(1);
    box->notify(2);
    box->update(std::nullopt, [](int& v) { v = 3; });
    EXPECT_TRUE(box->updating());  // an update inside a batch leaves the batch open
    // None of the three calls above reached the observer, yet the update's block did write its 3.
    EXPECT_EQ(owner->ints, std::vector<int>{0});
    EXPECT_EQ(box->value(), 3);
    // Ending the batch replays nothing by itself: a delivery here plus the notify below would give
    // {0, 3, 3}.
    box->setUpdating(false);
    box->notify();
    EXPECT_EQ(owner->ints, (std::vector<int>{0, 3}));
}

TEST(DataBoxTest, NotifyInsideAnUpdateBlockIsDroppedAndTheUpdateNotifiesOnce) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto owner = std::make_shared<Owner>();
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    box->update(std::nullopt, [&](int& v) {
        v = 1;
        box->notify();
    });
    // Had the inner notify got through, the history would be {0, 1, 1}. The update opened the
    // updating state itself, so it also closes it, unlike an update inside a batch.
    EXPECT_EQ(owner->ints, (std::vector<int>{0, 1}));
    EXPECT_FALSE(box->updating());
}

TEST(DataBoxTest, KeyPathViewsNotifyTheirOwnPathAndWholeBoxObservers) {
    auto box = std::make_shared<DataBox<Person>>(Person{"ann", 1});
    auto owner = std::make_shared<Owner>();
    auto whole = std::make_shared<Owner>();
    auto selector = std::make_shared<Owner>();
    (*box)[&Person::name]->observe<Owner>(owner, [](Owner& o, const std::string& n) { o.names.push_back(n); });
    (*box)[&Person::count]->observe<Owner>(owner, [](Owner& o, const int& c) { o.ints.push_back(c); });
    box->observe<Owner>(whole, [](Owner& o, const Person& p) { o.names.push_back(p.name); });
    (*box)[&Person::count]->observe(selector, &Owner::ping);

    (*box)[&Person::name]->notify("bob");
    // The view writes into the box's own Person, so the change shows in the whole value.
    EXPECT_EQ(box->value().name, "bob");
    // Registration and notification use separate index expressions; they meet because equal paths
    // have equal hash values.
    EXPECT_EQ(owner->names, (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(owner->ints, std::vector<int>{1});  // the count view was not told
    EXPECT_EQ(whole->names, (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(selector->pings, 2);  // selector views listen to the whole box

    // Notifying the whole box reaches the views of both properties.
    box->notify(Person{"cy", 2});
    EXPECT_EQ(owner->ints, (std::vector<int>{1, 2}));
    EXPECT_EQ(owner->names.back(), "cy");
}

TEST(DataBoxTest, KeyPathViewWritesEvenWhileUpdatingAndChangeFilterSkipsEqualProperties) {
    auto box = std::make_shared<DataBox<Person>>(Person{"ann", 1});
    auto owner = std::make_shared<Owner>();
    (*box)[&Person::name]->observeChange<Owner>(owner, [](Owner& o, const std::string& n) { o.names.push_back(n); });
    // The Person as a whole changes, count going from 1 to 5, but the view's filter compares names
    // alone.
    box->notify(Person{"ann", 5});  // name unchanged
    EXPECT_TRUE(owner->names.empty());
    box->setUpdating(true);
    (*box)[&Person::name]->notify("zed");
    EXPECT_EQ(box->value().name, "zed");
    EXPECT_TRUE(owner->names.empty());
    box->setUpdating(false);
    // "zed" is compared with "ann", the last name the filter accounted for, so the held change is
    // delivered now.
    box->notify();
    EXPECT_EQ(owner->names, std::vector<std::string>{"zed"});
}

TEST(DataBoxTest, KeyPathsIntoSharedObjectsWriteThroughThePointer) {
    // Held through a shared pointer, so the path leads into the pointee and the test's own `item`
    // sees the write.
    struct Item {
        std::string name;
    };
    auto item = std::make_shared<Item>();
    auto box = std::make_shared<DataBox<std::shared_ptr<Item>>>(item);
    auto owner = std::make_shared<Owner>();
    (*box)[&Item::name]->observe<Owner>(owner, [](Owner& o, const std::string& n) { o.names.push_back(n); });
    (*box)[&Item::name]->notify("shared");
    EXPECT_EQ(item->name, "shared");
    // The first entry is the default empty name, read at registration.
    EXPECT_EQ(owner->names, (std::vector<std::string>{"", "shared"}));
    auto empty = std::make_shared<DataBox<std::shared_ptr<Item>>>(nullptr);
    (*empty)[&Item::name]->notify("ignored");  // a null object ignores writes
    EXPECT_EQ(empty->value(), nullptr);
}

TEST(DataBoxTest, ReleasedOwnersFallSilentWhileOthersStillRun) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto gone = std::make_shared<Owner>();
    auto stays = std::make_shared<Owner>();
    // Kept outside the owner because it is read after the owner is gone.
    int goneCalls = 0;
    box->observe<Owner>(gone, [&goneCalls](Owner&, const int&) { ++goneCalls; });
    box->observe<Owner>(stays, [](Owner& o, const int& v) { o.ints.push_back(v); });
    // Drops the last shared pointer, which destroys the owner; registration with the box does not
    // keep it alive.
    gone.reset();
    box->notify(1);
    EXPECT_EQ(goneCalls, 1);  // the registration call only
    EXPECT_EQ(stays->ints, (std::vector<int>{0, 1}));
    EXPECT_EQ(box->observerCount(), 1u);
}

TEST(DataBoxTest, RemoveAllObserversSilencesEveryoneAndNewRegistrationsStillWork) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto owner = std::make_shared<Owner>();
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v); });
    box->removeAllObservers();
    box->notify(1);
    EXPECT_EQ(owner->ints, std::vector<int>{0});
    // The factor of 10 marks the new callback: the stored 1 arrives as 10, which the removed
    // callback could not produce.
    box->observe<Owner>(owner, [](Owner& o, const int& v) { o.ints.push_back(v * 10); });
    EXPECT_EQ(owner->ints, (std::vector<int>{0, 10}));
    box->observe<Owner>(owner, DataBox<int>::Block<Owner>{});  // a missing block registers nothing
    EXPECT_EQ(box->observerCount(), 1u);
}

TEST(DataBoxTest, EveryObserverOfOnePassSeesTheSameSnapshot) {
    auto box = std::make_shared<DataBox<int>>(0);
    auto first = std::make_shared<Owner>();
    auto second = std::make_shared<Owner>();
    box->observe<Owner>(first, [&](Owner& o, const int& v) {
        o.ints.push_back(v);
        // The guard skips the registration call with 0. setValue does not notify, so this cannot
        // recurse. If the second observer read the live value after this, it would record 100
        // instead of 1.
        if (v == 1) box->setValue(100);  // changes the box, not this pass's snapshot
    });
    box->observe<Owner>(second, [](Owner& o, const int& v) { o.ints.push_back(v); });
    box->notify(1);
    EXPECT_EQ(second->ints, (std::vector<int>{0, 1}));
}

TEST(DataBoxUserInfoTest, OperationTypesAndTypedReads) {
    // Covers both ends of the valid range, 0 and 4, and the values just outside it, -1 and 5.
    struct Case {
        int raw;
        std::optional<DataBoxUserInfo::OperationType> expected;
    } cases[] = {{0, DataBoxUserInfo::OperationType::change},
                 {4, DataBoxUserInfo::OperationType::reorder},
                 {5, std::nullopt},
                 {-1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(DataBoxUserInfo::operationType(c.raw), c.expected) << c.raw;

    // std::any keeps the exact type, so the string is built explicitly; a bare literal would be
    // stored as const char* and dataString would find nothing.
    DataBoxUserInfo text(DataBoxUserInfo::OperationType::update, std::string("hello"));
    EXPECT_EQ(text.dataString(), "hello");
    // Typed reads do not convert between text and numbers; a mismatch gives nothing.
    EXPECT_EQ(text.dataInt(), std::nullopt);
    EXPECT_EQ(text.dataDouble(), std::nullopt);
    DataBoxUserInfo number(DataBoxUserInfo::OperationType::insert, std::int64_t{3});
    EXPECT_EQ(number.dataInt(), 3);
    EXPECT_EQ(number.dataString(), std::nullopt);
    // With the payload left out, std::any is empty and a read of any type gives nothing.
    DataBoxUserInfo none(DataBoxUserInfo::OperationType::remove);
    EXPECT_EQ(none.dataAs<int>(), std::nullopt);
}

}  // namespace
