/*
 * Checks an overlay that keeps touches on its interactive subviews and lets the others fall
 * through, running the registered actions for those on the way. Each test builds a Fixture, sends
 * points to hitTest and judges the result by the returned view, the points the Listener recorded
 * and the length of the overlay's target list.
 */
#include "Cellarbase/Sources/DevKit/PassThrough/TransparentView.h"

#include <gtest/gtest.h>

namespace {

struct Listener {
    std::vector<std::optional<pf::Point>> points;
    int others = 0;
    // Reads the point while the action runs, because it is gone once hitTest has returned.
    void touched(TransparentView& v) { points.push_back(v.touchingPoint()); }
    void other(TransparentView&) { ++others; }
};

struct Fixture {
    std::shared_ptr<TransparentView> overlay = pf::makeView<TransparentView>(pf::Rect{0, 0, 200, 200});
    // With this frame (20, 20) lands on the button, while (150, 150) meets nothing but the
    // overlay.
    std::shared_ptr<pf::View> button = pf::makeView(pf::Rect{10, 10, 50, 50});
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    Fixture() {
        overlay->addSubview(button);
        overlay->addTarget(listener, &Listener::touched);
    }
};

TEST(TransparentViewTest, TouchesOnInteractiveSubviewsStayAndOthersFallThroughWithActions) {
    Fixture f;
    EXPECT_EQ(f.overlay->hitTest({20, 20}), f.button.get());
    EXPECT_TRUE(f.listener->points.empty());

    EXPECT_EQ(f.overlay->hitTest({150, 150}), nullptr);
    ASSERT_EQ(f.listener->points.size(), 1u);
    EXPECT_EQ(f.listener->points[0], (pf::Point{150, 150}));
    EXPECT_FALSE(f.overlay->touchingPoint().has_value());

    // The unary plus turns each lambda into a plain function pointer, so that both list elements
    // have one type.
    for (auto disable : {+[](pf::View& v) { v.setHidden(true); },
                         +[](pf::View& v) { v.setUserInteractionEnabled(false); }}) {
        Fixture g;
        disable(*g.button);
        EXPECT_EQ(g.overlay->hitTest({20, 20}), nullptr);
        EXPECT_EQ(g.listener->points.size(), 1u);
    }
}

TEST(TransparentViewTest, SuperviewHitTestTakesTheTouchAfterTheActions) {
    Fixture f;
    f.overlay->setUseSuperViewHitTest(true);
    // With the flag set the overlay itself is the answer instead of null, and the action has still
    // run once.
    EXPECT_EQ(f.overlay->hitTest({150, 150}), f.overlay.get());
    EXPECT_EQ(f.listener->points.size(), 1u);
}

TEST(TransparentViewTest, TargetsAreKeptOncePerActionAndRemovedWithReleasedOnes) {
    Fixture f;
    f.overlay->addTarget(f.listener, &Listener::touched);
    // The fixture registered this same pair already, so the repeat adds no entry.
    EXPECT_EQ(f.overlay->list().size(), 1u);
    f.overlay->addTarget(f.listener, &Listener::other);
    EXPECT_EQ(f.overlay->list().size(), 2u);

    auto gone = std::make_shared<Listener>();
    f.overlay->addTarget(gone, &Listener::touched);
    f.overlay->addTarget(gone, &Listener::other);
    gone.reset();
    f.overlay->hitTest({150, 150});  // released targets are skipped but stay
    // Two entries of the live listener plus two of the released one.
    EXPECT_EQ(f.overlay->list().size(), 4u);
    EXPECT_EQ(f.listener->others, 1);

    f.overlay->removeTarget(f.listener.get(), &Listener::other);  // also the released target's "other"
    EXPECT_EQ(f.overlay->list().size(), 2u);
    auto unrelated = std::make_shared<Listener>();
    f.overlay->removeTarget(unrelated.get());  // drops the released target's remaining entry
    ASSERT_EQ(f.overlay->list().size(), 1u);
    EXPECT_EQ(f.overlay->list()[0].identity, f.listener.get());
    f.overlay->removeTarget(f.listener.get());
    EXPECT_TRUE(f.overlay->list().empty());
}

}  // namespace
