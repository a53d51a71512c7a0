/*
 * Exercises two-way bindings between observable states, whole or by property, and the animation
 * flag that observers can read during a change. Binding registers one observer on each side;
 * registering delivers the current value at once, so the receiver's value wins at the start. After
 * that a change on either side is compared, written and announced on the other, and the echo stops
 * because the values are already equal. Tests clear their records after they start watching, so
 * that this first delivery does not count.
 */
#include "Cellarbase/Sources/DevKit/Binding/ViewState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Form {
    std::string name;
    int count = 0;
    bool operator==(const Form&) const = default;
};

struct Watcher {
    std::vector<int> ints;
    std::vector<std::string> names;
    std::vector<bool> animated;
    int pings = 0;
};

// The caller must hold the returned watcher, since an observer ends with its owner, and `seen`
// must outlive it because the lambda keeps a reference.
template <class T>
std::shared_ptr<Watcher> watchWhole(const std::shared_ptr<ViewState<T>>& state, std::vector<T>& seen) {
    auto w = std::make_shared<Watcher>();
    state->template observe<Watcher>(w, [&seen](Watcher&, const T& v) { seen.push_back(v); });
    return w;
}

TEST(ViewStateTest, BindingCopiesTheReceiversValueOnceAndChangesCrossOnce) {
    auto a = std::make_shared<ViewState<int>>(1);
    auto b = std::make_shared<ViewState<int>>(2);
    std::vector<int> seenA, seenB;
    auto wa = watchWhole(a, seenA);
    auto wb = watchWhole(b, seenB);
    seenA.clear();
    seenB.clear();

    // The first observer writes 1 into b; the second then offers b's 1 back to a, finds it equal
    // and stops, so a's watchers hear nothing.
    a->bind(b);
    EXPECT_EQ(a->value(), 1);
    EXPECT_EQ(b->value(), 1);
    EXPECT_EQ(seenB, std::vector<int>{1});
    EXPECT_TRUE(seenA.empty());

    seenB.clear();
    b->notify(5);
    EXPECT_EQ(a->value(), 5);
    EXPECT_EQ(seenA, std::vector<int>{5});
    EXPECT_EQ(seenB, std::vector<int>{5});
    EXPECT_EQ(a->typeName(), "ViewState");
}

// A transfer writes one property into a copy of the target's value and notifies with that
// property's key. Name and whole-state observers therefore run once, count observers do not, and
// b's count stays 2.
TEST(ViewStateTest, KeyPathBindingReachesOnlyThatPathsAndWholeStateObservers) {
    auto a = std::make_shared<ViewState<Form>>(Form{"a", 1});
    auto b = std::make_shared<ViewState<Form>>(Form{"b", 2});
    (*a)[&Form::name]->bind((*b)[&Form::name]);
    EXPECT_EQ(b->value().name, "a");

    auto w = std::make_shared<Watcher>();
    (*b)[&Form::name]->observe<Watcher>(w, [](Watcher& x, const std::string& n) { x.names.push_back(n); });
    (*b)[&Form::count]->observe<Watcher>(w, [](Watcher& x, const int& c) { x.ints.push_back(c); });
    b->observe<Watcher>(w, [](Watcher& x, const Form&) { ++x.pings; });
    w->names.clear();
    w->ints.clear();
    w->pings = 0;

    (*a)[&Form::name]->notify("renamed");
    EXPECT_EQ(b->value().name, "renamed");
    EXPECT_EQ(b->value().count, 2);
    EXPECT_EQ(w->names, std::vector<std::string>{"renamed"});
    EXPECT_TRUE(w->ints.empty());
    EXPECT_EQ(w->pings, 1);
}

// The bind checks that both boxes are view states before it registers anything, so a plain box on
// either side leaves both observer counts at zero.
TEST(ViewStateTest, KeyPathViewsOnPlainBoxesAreNotBound) {
    auto plain = std::make_shared<DataBox<Form>>(Form{"plain", 0});
    auto state = std::make_shared<ViewState<Form>>(Form{"state", 0});
    auto plainView = std::make_shared<ViewStateKeyPath<Form, std::string>>(plain, &Form::name);
    plainView->bind((*state)[&Form::name]);
    (*state)[&Form::name]->bind(plainView);
    EXPECT_EQ(plain->value().name, "plain");
    EXPECT_EQ(state->value().name, "state");
    EXPECT_EQ(plain->observerCount(), 0u);
    EXPECT_EQ(state->observerCount(), 0u);
}

TEST(ViewStateTest, PropertyAndWholeStateBindInBothDirections) {
    auto form = std::make_shared<ViewState<Form>>(Form{"f", 7});
    auto count = std::make_shared<ViewState<int>>(0);
    (*form)[&Form::count]->bind(count);
    EXPECT_EQ(count->value(), 7);
    count->update(std::nullopt, [](int& v) { v = 100; });
    EXPECT_EQ(form->value().count, 100);

    auto other = std::make_shared<ViewState<int>>(3);
    // The receiver wins here too: 3 replaces the 100 in the form's count.
    other->bind((*form)[&Form::count]);
    EXPECT_EQ(form->value().count, 3);
    EXPECT_EQ(count->value(), 3);  // and on through the first binding
    (*form)[&Form::count]->notify(4);
    EXPECT_EQ(other->value(), 4);
    EXPECT_EQ(count->value(), 4);
}

TEST(ViewStateTest, BindingAStateToItselfChangesNothingAndNotifiesNobody) {
    auto s = std::make_shared<ViewState<int>>(1);
    std::vector<int> seen;
    auto w = watchWhole(s, seen);
    seen.clear();
    // Both observers land on the same state, and each transfer finds its own value already there,
    // so notify(2) is seen once rather than looping.
    s->bind(s);
    EXPECT_TRUE(seen.empty());
    s->notify(2);
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(ViewStateTest, ReleasingOneSideEndsTheTransfersToIt) {
    auto a = std::make_shared<ViewState<int>>(1);
    auto b = std::make_shared<ViewState<int>>(2);
    std::weak_ptr<ViewState<int>> weakB = b;
    a->bind(b);
    b.reset();
    EXPECT_TRUE(weakB.expired());  // the binding does not keep b alive
    a->notify(9);
    EXPECT_EQ(a->value(), 9);
    EXPECT_EQ(a->observerCount(), 0u);
}

// The observer that carries b's changes is registered on b, so clearing a's list cuts only the
// path from a to b.
TEST(ViewStateTest, RemoveAllObserversEndsOnlyTheDirectionFromThatState) {
    auto a = std::make_shared<ViewState<int>>(1);
    auto b = std::make_shared<ViewState<int>>(1);
    a->bind(b);
    a->removeAllObservers();
    a->notify(2);
    EXPECT_EQ(b->value(), 1);
    b->notify(3);
    EXPECT_EQ(a->value(), 3);
}

TEST(AnimateViewStateTest, AnimatedIsVisibleDuringTheChangeAndFalseAfterwards) {
    auto s = std::make_shared<AnimateViewState<int>>(0);
    auto w = std::make_shared<Watcher>();
    // A shared pointer captured by an observer that s itself stores would keep s alive.
    auto* raw = s.get();
    s->observe<Watcher>(w, [raw](Watcher& x, const int&) { x.animated.push_back(raw->animated()); });
    s->notify(true, 1);
    EXPECT_FALSE(s->animated());
    s->perform(true, [&] { s->notify(); });
    EXPECT_FALSE(s->animated());
    s->setAnimated(true);
    s->perform(false, nullptr);
    EXPECT_FALSE(s->animated());
    // The leading false comes from registration; the two true values come from notify(true, 1) and
    // from the notify inside perform.
    EXPECT_EQ(w->animated, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(s->value(), 1);
    EXPECT_EQ(s->typeName(), "ViewState");
}

}  // namespace
