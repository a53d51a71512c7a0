/*
 * Exercises the toolbox controls through their public state. Touches are simulated by sending
 * control events to the label's tap area, layout by calling layoutTree, and time by running the
 * main run loop for a set span. The countdown tests share one static counter with each other, so
 * they set it before they start.
 */
#include "AppFrame/Toolbox/Controls/DXAnimation.h"
#include "AppFrame/Toolbox/Controls/DXCountDownButton.h"
#include "AppFrame/Toolbox/Controls/DXFixImageButton.h"
#include "AppFrame/Toolbox/Controls/DXThemeGradientView.h"
#include "AppFrame/Toolbox/Controls/DXToolBar.h"
#include "AppFrame/Toolbox/Controls/DXUnderLineLabel.h"
#include "AppFrame/Toolbox/Controls/DXVideoLoopPlayer.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

class ControlsTest : public fwtest::UITest {};

TEST_F(ControlsTest, UnderLineLabelChoosesItsHighlightReactionsWhenTheTapAreaIsMade) {
    auto label = pf::makeView<DXUnderLineLabel>(pf::Rect{0, 0, 100, 20});
    int taps = 0;
    label->setTapBlock([&] { ++taps; });
    label->textHighlightedColor = pf::Color::red();  // too late for this tap area
    label->setTextNormalColor(pf::Color::blue());
    ASSERT_TRUE(label->actionView());
    EXPECT_EQ(label->actionView()->frame(), (pf::Rect{0, 0, 100, 20}));
    EXPECT_TRUE(label->isUserInteractionEnabled());
    // The tap area was made with no highlight colour set, so it has no touch-down target and the
    // text stays blue.
    label->actionView()->sendActionsForControlEvents(pf::ControlEventTouchDown);
    EXPECT_EQ(label->textColor(), pf::Color::blue());
    label->actionView()->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);

    // Clearing the block drops the control, which is what lets the next setTapBlock build one with
    // new reactions.
    label->setTapBlock(nullptr);
    EXPECT_FALSE(label->actionView());
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // Resized while there is no tap area, because the control takes the label's bounds only when
    // it is created.
    label->setFrame({0, 0, 50, 10});
    label->setTapBlock([&] { ++taps; });  // a new area with the current bounds, now highlighting
    EXPECT_EQ(label->actionView()->frame(), (pf::Rect{0, 0, 50, 10}));
    label->actionView()->sendActionsForControlEvents(pf::ControlEventTouchDown);
    EXPECT_EQ(label->textColor(), pf::Color::red());
    // One event reaches two targets here: one puts the normal colour back, the other runs the tap
    // block.
    label->actionView()->sendActionsForControlEvents(pf::ControlEventTouchUpInside);
    EXPECT_EQ(label->textColor(), pf::Color::blue());
    EXPECT_EQ(taps, 2);
}

TEST_F(ControlsTest, UnderLineLabelDrawsItsLineAndLogsTheFrameSize) {
    auto label = pf::makeView<DXUnderLineLabel>(pf::Rect{0, 0, 120, 30});
    label->setText("Terms");
    label->underline = true;
    pf::GraphicsContext ctx({120, 30}, 1);
    // draw logs the frame size only after its underline check, so finding the message shows that
    // the underline path ran.
    pf::ConsoleCapture console;
    label->draw(ctx, label->bounds());
    EXPECT_TRUE(console.contains("frame size = {120, 30}"));
}

TEST_F(ControlsTest, CountDownButtonReadsThreeTwoOneAndComesBackAfterTheFade) {
    // The counter is static and outlives each button, so a value left by an earlier countdown
    // would change the labels expected here.
    DXCountDownButton::sharedCounter() = 2;
    auto a = pf::makeView<DXCountDownButton>(pf::Rect{0, 0, 44, 44});
    a->startCountDown();
    EXPECT_EQ(a->countDownLabel()->text(), "3s");
    EXPECT_FALSE(a->isUserInteractionEnabled());
    EXPECT_TRUE(a->imageView()->isHidden());
    EXPECT_EQ(a->countDownView()->alpha(), 1);
    EXPECT_TRUE(a->countDownTimer());
    // The first tick shows the counter's 2 and lowers it to 1; the second shows 1 and lowers it to
    // 0.
    pf::RunLoop::main().runFor(1);
    EXPECT_EQ(a->countDownLabel()->text(), "2s");
    pf::RunLoop::main().runFor(1);
    EXPECT_EQ(a->countDownLabel()->text(), "1s");
    pf::RunLoop::main().runFor(1);
    // The third tick finds 0, invalidates the timer and clears the button's pointer to it, while
    // touches stay off until the fade's completion runs.
    EXPECT_FALSE(a->countDownTimer());
    EXPECT_FALSE(a->isUserInteractionEnabled());  // still fading
    // Just longer than the 0.3 second fade, so its completion has run by the time of the checks
    // below.
    pf::RunLoop::main().runFor(0.31);
    EXPECT_TRUE(a->isUserInteractionEnabled());
    EXPECT_FALSE(a->imageView()->isHidden());
    EXPECT_EQ(a->countDownView()->alpha(), 0);
    EXPECT_EQ(DXCountDownButton::sharedCounter(), 2);
}

TEST_F(ControlsTest, ASecondCountDownContinuesFromTheSharedCounter) {
    DXCountDownButton::sharedCounter() = 2;
    auto a = pf::makeView<DXCountDownButton>(pf::Rect{0, 0, 44, 44});
    auto b = pf::makeView<DXCountDownButton>(pf::Rect{0, 0, 44, 44});
    a->startCountDown();
    // The first button's tick shows "2s" and leaves the shared counter at 1 before the second
    // button starts.
    pf::RunLoop::main().runFor(1);
    b->startCountDown();
    EXPECT_EQ(b->countDownLabel()->text(), "3s");
    pf::RunLoop::main().runFor(1);  // a takes the counter to 0, so b's first tick ends it
    EXPECT_EQ(a->countDownLabel()->text(), "1s");
    // The second button's only tick found the counter at 0, so it went straight to the fade
    // without changing its label.
    EXPECT_EQ(b->countDownLabel()->text(), "3s");
    EXPECT_FALSE(b->countDownTimer());
    // Lets the first button's last tick and both fades finish, which puts the shared counter back
    // to 2.
    pf::RunLoop::main().runFor(10);
}

TEST_F(ControlsTest, FixImageButtonCentresTheImageAndKeepsTheTitleRect) {
    auto button = pf::makeView<DXFixImageButton>(pf::Rect{0, 0, 120, 80});
    // The x of 100 is deliberately not the centred position: the result must be (120 - 40) / 2 =
    // 40 whatever x says.
    button->imageFrame = {100, 10, 40, 40};
    button->labelFrame = {0, 55, 120, 20};
    EXPECT_EQ(button->imageRectForContentRect({0, 0, 120, 80}), (pf::Rect{40, 10, 40, 40}));
    // The content rect passed in is unrelated to the label's frame, to show that the title ignores
    // it.
    EXPECT_EQ(button->titleRectForContentRect({5, 5, 1, 1}), (pf::Rect{0, 55, 120, 20}));
    button->layoutTree();
    EXPECT_EQ(button->imageView()->frame(), (pf::Rect{40, 10, 40, 40}));
    button->animateSelect();
    EXPECT_EQ(button->imageAnchorPoint(), (pf::Point{0.5, 1}));
    // The image spans y 10 to 50. Scaled about its centre it would span 2 to 58, and the shift of
    // 8 upwards makes that -6 to 50.
    EXPECT_NEAR(button->imageView()->frame().maxY(), 50, 1e-9);  // grows from the bottom centre
    // The width grows from 40 to 40 * 1.4 = 56.
    EXPECT_NEAR(button->imageView()->frame().width(), 56, 1e-9);
    button->animateDeselect();
    EXPECT_TRUE(button->imageView()->transform().isIdentity());
    // Deselecting resets the transform only, so the anchor still reads as the bottom centre.
    EXPECT_EQ(button->imageAnchorPoint(), (pf::Point{0.5, 1}));
}

TEST_F(ControlsTest, ToolBarPutsViewsIntoItsRoundedContentArea) {
    auto bar = pf::makeView<DXToolBar>(pf::Rect{0, 0, 300, 60});
    auto button = pf::makeView<pf::Button>();
    bar->addContentSubview(button);
    EXPECT_EQ(button->superview(), bar->contentView().get());
    // The content view is created without a frame and gets the bar's size only in layoutSubviews,
    // so layout must run before the frame is checked.
    bar->layoutTree();
    EXPECT_EQ(bar->contentView()->frame(), (pf::Rect{0, 0, 300, 60}));
    EXPECT_TRUE(bar->contentView()->clipsToBounds());
    EXPECT_EQ(bar->shadow().opacity, 0.2);
}

TEST(DXAnimationTest, TheBounceWobblesInTheFirstFourIntervals) {
    auto a = DXAnimation::bounceAnimationWithDuration(1.5, true);
    EXPECT_EQ(a.keyPath, "transform.scale");
    // Five wobble values and eleven ones make 16 keyframes, hence 15 intervals.
    ASSERT_EQ(a.values.size(), 16u);
    EXPECT_EQ(a.values[2], 1.02);
    EXPECT_EQ(a.repeatCount, 9999);
    // A count of 0 stands for no repeat; valueAt still treats it as one cycle.
    EXPECT_EQ(DXAnimation::bounceAnimationWithDuration(1, false).repeatCount, 0);
    EXPECT_NEAR(a.valueAt(0.1), 0.98, 1e-9);  // keyframe 1 of 15 at 0.1 s
    // With intervals of 0.1 s the wobble is back at 1 after 0.5 s, and t = 1.0 falls at keyframe
    // 10, among the ones.
    EXPECT_EQ(a.valueAt(1.0), 1.0);          // still after the wobble
}

TEST(DXVideoLoopPlayerTest, StoppingIsFinal) {
    auto host = pf::makeView();
    DXVideoLoopPlayer player(*pf::URL::parse("file:///guide.mp4"));
    EXPECT_FALSE(player.isPlaying());
    player.appendToLayer(*host);
    EXPECT_EQ(player.layer()->superview(), host.get());
    player.play();
    EXPECT_TRUE(player.queue().playing);
    player.updateWithFrame({0, 0, 200, 100});  // pauses and plays around the change
    // The one pause comes from the resize, since the test has not called pause itself.
    EXPECT_EQ(player.queue().pauseCount, 1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.layer()->frame(), (pf::Rect{0, 0, 200, 100}));

    player.removeFromLayer();
    EXPECT_TRUE(player.stopped());
    EXPECT_FALSE(player.looper().looping);
    EXPECT_FALSE(player.queue().playing);
    EXPECT_EQ(player.layer()->superview(), nullptr);
    // Taken after the stop, so that the calls below can be shown to leave the count alone.
    const int plays = player.queue().playCount;
    player.play();
    player.appendToLayer(*host);
    player.updateWithFrame({1, 1, 1, 1});
    player.removeFromLayer();
    EXPECT_EQ(player.queue().playCount, plays);
    EXPECT_EQ(player.layer()->superview(), nullptr);
    // The frame from before the stop remains, as the later updateWithFrame returned early.
    EXPECT_EQ(player.layer()->frame(), (pf::Rect{0, 0, 200, 100}));
}

TEST(DXThemeGradientViewTest, IsTheKitsGradientView) {
    auto v = pf::makeView<DXThemeGradientView>(pf::Rect{0, 0, 10, 10});
    // This compiles only while the view derives publicly from the kit's view, and the frame check
    // shows that the inherited constructor passes it on.
    ThemeGradientView* base = v.get();
    EXPECT_EQ(base->frame(), (pf::Rect{0, 0, 10, 10}));
}

}  // namespace
