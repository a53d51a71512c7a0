/*
 * Small view trees are built on the fixture's root view and checked against the framework's hit
 * testing, constraint layout, control events and animations. Touches come from the fixture's
 * driver, and animation time passes only where a test runs the main loop. The steps within a test
 * build on one another: later checks reuse the views, targets and result lists that earlier ones
 * left behind, so their order matters.
 */
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
class ViewTest : public fwtest::UITest {};
}

TEST_F(ViewTest, HitTestingFindsTheFrontmostInteractiveView) {
    auto host = makeView<View>(Rect{10, 10, 200, 200});
    auto back = makeView<View>(Rect{0, 0, 100, 100});
    auto front = makeView<View>(Rect{50, 50, 100, 100});
    // This view covers the host's whole area and is added last, so it would win at every point in
    // the host if hidden views could be hit.
    auto hidden = makeView<View>(Rect{0, 0, 200, 200});
    auto label = makeView<Label>(Rect{120, 120, 40, 40});  // labels take no touches
    hidden->setHidden(true);
    host->addSubview(back);
    host->addSubview(front);
    host->addSubview(label);
    host->addSubview(hidden);
    root->view()->addSubview(host);

    struct Case { Point p; View* want; };
    // The host starts at 10,10, so window 70,70 is host 60,60, which lies in both back (0 to 100)
    // and front (50 to 150). Window 205,205 is host 195,195, past every visible child.
    const Case cases[] = {
        {{20, 20}, back.get()},     // window point 20,20 -> host 10,10
        {{70, 70}, front.get()},    // overlap: the later sibling wins
        {{140, 140}, front.get()},  // under the label: the view behind it
        {{205, 205}, host.get()},
        {{5, 5}, root->view().get()},
    };
    for (const auto& c : cases) EXPECT_EQ(window->hitTest(c.p), c.want) << toString(c.p);

    front->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({70, 70}), back.get());
    // A transformed view is hit where it is drawn.
    back->setTransform(AffineTransform::translation(100, 0));
    EXPECT_EQ(window->hitTest({130, 20}), back.get());
    // A null source view stands for window coordinates: 130 less the host's 10 and the shift of
    // 100 gives 20, and 20 less 10 gives 10.
    EXPECT_EQ(back->convertPointFrom({130, 20}, nullptr), (Point{20, 10}));
}

TEST_F(ViewTest, ConstraintsPlaceViewsAndSizeBoxesFromTheirContent) {
    auto host = makeView<View>(Rect{0, 0, 300, 400});
    auto box = makeView<View>();
    auto label = makeView<Label>();
    label->setNumberOfLines(0);
    label->setText("one two three four five six seven eight nine ten eleven twelve");
    host->addSubview(box);
    box->addSubview(label);
    // The box is given a width and a centre but no height. That has to follow from the label's top
    // and bottom constraints, while its side insets leave the text 146 - 16 - 16 = 114 points.
    box->constrain(LayoutAttribute::Width, 146);
    box->pinCenter(host);
    label->constrain(LayoutAttribute::Top, box, LayoutAttribute::Top, 72);
    label->constrain(LayoutAttribute::Leading, box, LayoutAttribute::Leading, 16);
    label->constrain(LayoutAttribute::Trailing, box, LayoutAttribute::Trailing, -16);
    label->constrain(LayoutAttribute::Bottom, box, LayoutAttribute::Bottom, -16);
    host->layoutTree();

    double lh = label->frame().height();
    EXPECT_GT(lh, 30);  // wrapped onto several lines at 114 points
    EXPECT_EQ(label->frame().width(), 114);
    EXPECT_EQ(box->frame().width(), 146);
    EXPECT_DOUBLE_EQ(box->frame().height(), 72 + lh + 16);
    EXPECT_DOUBLE_EQ(box->center().x, 150);
    EXPECT_DOUBLE_EQ(box->center().y, 200);
    EXPECT_EQ(label->frame().minX(), 16);

    // Right to left: leading is the right edge.
    Application::shared().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    auto chip = makeView<View>();
    host->addSubview(chip);
    chip->constrain(LayoutAttribute::Leading, host, LayoutAttribute::Leading, 10);
    chip->constrain(LayoutAttribute::Width, 50);
    chip->constrain(LayoutAttribute::Height, 20);
    chip->constrain(LayoutAttribute::Top, host, LayoutAttribute::Top);
    host->layoutTree();
    // The trailing edge lies to the left here: the chip's right edge is at 300 - 10 = 290, and its
    // width of 50 puts x at 240.
    EXPECT_EQ(chip->frame(), (Rect{240, 0, 50, 20}));
}

TEST_F(ViewTest, ButtonSendsTouchUpInsideOnlyForTapsInside) {
    auto button = makeView<Button>(ButtonType::Custom, Rect{20, 100, 120, 44});
    button->setTitle(std::string("Go"));
    root->view()->addSubview(button);
    std::vector<ControlEvents> seen;
    // The value is never read; only the pointer's lifetime matters, since the target is tied to
    // it.
    auto owner = std::make_shared<int>(0);
    button->addTarget(owner, [&](Control&, ControlEvents e) { seen.push_back(e); },
                      ControlEventTouchDown | ControlEventTouchUpInside | ControlEventTouchUpOutside);
    ASSERT_TRUE(driver.tap(driver.findByText("Go")));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], ControlEventTouchDown);
    EXPECT_EQ(seen[1], ControlEventTouchUpInside);

    seen.clear();
    // The drag starts inside the button (20 to 140 across, 100 to 144 down) and ends far outside.
    // Only the last event is checked, because others, such as the touch down, come before it.
    driver.drag({40, 120}, {300, 600});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), ControlEventTouchUpOutside);

    // A target bound to an owner stops once the owner is gone.
    seen.clear();
    owner.reset();
    driver.tap({40, 120});
    EXPECT_TRUE(seen.empty());

    // Disabled: the tap goes to the view behind.
    int plain = 0;
    // Added without an owner, so this target outlives the reset above and can show that disabling
    // silences the button only until it is enabled again.
    button->addTarget([&](Control&, ControlEvents) { ++plain; }, ControlEventTouchUpInside);
    button->setEnabled(false);
    driver.tap({40, 120});
    EXPECT_EQ(plain, 0);
    button->setEnabled(true);
    driver.tap({40, 120});
    EXPECT_EQ(plain, 1);
}

TEST_F(ViewTest, AnimationsRunOnTheLoopClockAndReportCompletion) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    root->view()->addSubview(v);
    // Gathers the flags of all three animations and is never cleared, so the expected sizes 1, 2
    // and 3 would also expose a completion that ran twice.
    std::vector<bool> done;
    View::animate(0.2, 0, {AnimationCurve::Linear}, [&] { v->setAlpha(0); }, [&](bool f) { done.push_back(f); });
    EXPECT_EQ(v->alpha(), 0);  // the model changes at once
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    RunLoop::main().runFor(0.1);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    EXPECT_TRUE(done.empty());
    // Together with the first 0.1 this makes 0.21 seconds, just past the end at 0.2.
    RunLoop::main().runFor(0.11);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0]);
    EXPECT_EQ(v->presentationAlpha(), 0);

    // Cancelling reports finished = false; no change means completion next turn.
    auto handle = View::animate(1.0, [&] { v->setTransform(AffineTransform::scale(2, 2)); }, [&](bool f) { done.push_back(f); });
    handle->cancel();
    // The loop has not run since the cancel, so the completion must have been called from within
    // it.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(done[1]);
    View::animate(1.0, [] {}, [&](bool f) { done.push_back(f); });
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_TRUE(done[2]);
}
