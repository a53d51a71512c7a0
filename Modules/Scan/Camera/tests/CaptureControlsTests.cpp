// The shutter and its countdown ring, and the shared detector toast.

#include "Modules/Scan/Camera/DXCaptureView.h"
#include "Modules/Scan/Camera/DXDetectorToast.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

// Puts the shutter and its ring through state changes and taps, and lets the main run loop advance
// between checks. The fixture builds a new shutter for each test and hooks its callbacks and the
// ring's tick callback into counters, so a test reads the outcome from ends, taps and ticks. State
// 1 starts a countdown and state 0 cancels it. The toast test leaves the shutter alone and works
// through static calls on one shared toast.
class CaptureControlsTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        shutter = pf::makeView<DXCaptureView>(pf::Rect{100, 600, 64, 64});
        root->view()->addSubview(shutter);
        root->view()->layoutTree();
        shutter->endBlock = [this] { ++ends; };
        shutter->tapBlock = [this] { ++taps; };
        ring = shutter->countdownView();
        // The capture copies the ring's existing block before the assignment replaces it. The old
        // block runs first, so the shutter's own handling of a tick stays in place and the test
        // merely records the value after it.
        ring->countdownBlock = [this, inner = ring->countdownBlock](long s) {
            inner(s);
            ticks.push_back(s);
        };
    }
    std::string label() { return shutter->countdownLabel()->text(); }
    void run(double s) { pf::RunLoop::main().runFor(s); }

    std::shared_ptr<DXCaptureView> shutter;
    std::shared_ptr<DXCountdownView> ring;
    int ends = 0, taps = 0;
    std::vector<long> ticks;
};

TEST_F(CaptureControlsTest, CountdownTicksTwoTwoOneThenEndsAtOnePointSix) {
    EXPECT_EQ(label(), "");
    shutter->setState(1);
    shutter->setState(1);  // a repeated hold report does not restart it
    EXPECT_EQ(label(), "2");
    // This 10 ms offset puts the next two checks at 0.81 s and 1.61 s, just past the steps at 0.8
    // s and 1.6 s.
    run(0.01);
    run(0.8);
    EXPECT_EQ(label(), "1");
    EXPECT_EQ(ends, 0);
    run(0.8);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(label(), "");
    EXPECT_EQ(ticks, (std::vector<long>{2, 2, 1}));
    EXPECT_EQ(ring->state(), 1u) << "the state stays until the owner sets it";
    EXPECT_NEAR(ring->blueCircle()->presentationStrokeEnd(), 1.6 / 2, 0.02) << "the ring still fills until 2 s";
    run(3);
    EXPECT_EQ(ends, 1);
}

TEST_F(CaptureControlsTest, TapsStopAnEarlyCountdownButNotALateOne) {
    driver.tap(shutter.get());
    EXPECT_EQ(taps, 1) << "idle: a tap shoots at once";

    shutter->setState(1);
    run(1.0);
    driver.tap(shutter.get());
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(ring->state(), 0u);
    EXPECT_EQ(shutter->state(), 1u) << "the shutter's own state is left as it is";
    run(2);
    EXPECT_EQ(ends, 0) << "a stopped countdown never ends";

    // The tap left the shutter at 1, and a repeated 1 does not restart a countdown, so the state
    // must pass through 0 first.
    shutter->setState(0);
    shutter->setState(1);
    run(2.0);
    EXPECT_EQ(ends, 1);
    driver.tap(shutter.get());
    EXPECT_EQ(taps, 2) << "2 s after the start a tap is ignored";
}

TEST_F(CaptureControlsTest, ZeroStateCancelsTheTimer) {
    shutter->setState(1);
    run(0.5);
    // Taken before the cancel, so a tick sent by the cancel itself would also fail the comparison
    // below.
    auto before = ticks.size();
    shutter->setState(0);
    EXPECT_FALSE(ring->hasTimer());
    EXPECT_EQ(label(), "");
    run(3);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(ticks.size(), before);
    EXPECT_EQ(ring->blueCircle()->presentationStrokeEnd(), 0) << "the ring is drawn afresh, empty";
    // A redraw has to replace the old layers; if it added to them the count would grow.
    EXPECT_EQ(ring->sublayers().size(), 3u);
}

TEST_F(CaptureControlsTest, DetectorToastShowsOnceAndOnlyMovesForLaterMessages) {
    auto container = root->view();
    // This must come before the first real message, while no shared toast exists yet.
    DXDetectorToast::toastMessage("", container);
    EXPECT_FALSE(DXDetectorToast::sharedToast());
    DXDetectorToast::toastMessage("Hello", container, 10);
    auto toast = DXDetectorToast::sharedToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->alpha(), 1);
    // alpha() already holds the target value, while the presentation value follows the running
    // fade.
    EXPECT_EQ(toast->presentationAlpha(), 0) << "fading in";
    run(0.3);
    EXPECT_EQ(toast->center().y, container->bounds().size.height / 2 + 10);
    // The offset counts from the container's centre and does not add up: after +10, a -20 gives
    // centre - 20, not centre - 10.
    DXDetectorToast::toastMessage("Hello again", container, -20);
    EXPECT_EQ(DXDetectorToast::sharedToast(), toast);
    EXPECT_EQ(toast->messageLabel()->text(), "Hello again");
    EXPECT_EQ(toast->presentationAlpha(), 1) << "no second fade-in";
    EXPECT_EQ(toast->center().y, container->bounds().size.height / 2 - 20);

    std::string longText(400, 'w');
    DXDetectorToast::toastMessage(longText, container);
    EXPECT_LE(toast->messageLabel()->frame().size.width, 0.8 * container->bounds().size.width + 1e-9);
    EXPECT_EQ(toast->messageLabel()->numberOfLines(), 1);
    DXDetectorToast::hideToast();
    run(0.3);
    // The local pointer keeps the toast object alive, so its removal from the view tree can still
    // be checked.
    EXPECT_FALSE(toast->superview());
    EXPECT_FALSE(DXDetectorToast::sharedToast());
}

}  // namespace
