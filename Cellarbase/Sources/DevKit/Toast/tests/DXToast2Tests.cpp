/*
 * Checks toasts, the failure alert and the loading overlay by advancing the main run loop in set
 * steps and reading superviews, texts and on-screen alpha in between. The waits are worked out
 * from the default 0.2 s animation and 2.0 s stay, so changing either default shifts the expected
 * times. The shared toast views and the settings are static, which is why the fixture resets them
 * around each test.
 */
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {

class ToastTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        DXToast2::resetForTesting();
    }
    void TearDown() override {
        UITest::TearDown();
        // Reset here as well, so that a setting changed by a test, such as alertActionTitle, does
        // not reach tests outside this fixture.
        DXToast2::resetForTesting();
    }
    // Reads the alpha as shown during an animation, which the tests need in order to see values
    // between 0.1 and 1.
    double boxAlpha(const DXTToast2View& v) { return v.contentView()->presentationAlpha(); }
};

}  // namespace

TEST_F(ToastTest, InfoToastGrowsStaysTwoSecondsShrinksAndDropsRepeats) {
    DXToast2::message("Saved");
    auto info = DXToast2::infoView();
    ASSERT_EQ(info->superview(), window.get());
    // Half of the 0.2 s growth, so the alpha must lie strictly between the shrunk 0.1 and the full
    // 1.
    RunLoop::main().runFor(0.1);
    EXPECT_GT(boxAlpha(*info), 0.1);
    EXPECT_LT(boxAlpha(*info), 1);
    RunLoop::main().runFor(0.1);
    EXPECT_EQ(boxAlpha(*info), 1);
    EXPECT_EQ(info->contentView()->presentationTransform(), AffineTransform::identity());

    RunLoop::main().runFor(0.3);        // t = 0.5
    DXToast2::message("Second");        // dropped
    EXPECT_EQ(info->textLabel()->text(), "Saved");
    // The shrink is due at 0.2 + 2.0 = 2.2 s; the dropped repeat at 0.5 s must not have moved it.
    RunLoop::main().runFor(1.69);       // t = 2.19: still at full size
    EXPECT_EQ(boxAlpha(*info), 1);
    EXPECT_EQ(info->superview(), window.get());
    // Halfway through the shrink, which lasts from 2.2 s to 2.4 s.
    RunLoop::main().runFor(0.11);       // t = 2.3: shrinking
    EXPECT_LT(boxAlpha(*info), 1);
    RunLoop::main().runFor(0.11);       // t = 2.41: gone
    EXPECT_EQ(info->superview(), nullptr);
    EXPECT_EQ(driver.visibleTexts(), std::vector<std::string>{});
}

TEST_F(ToastTest, SuccessToastLiesOnTopOfAnInfoToastAndPlaysOnce) {
    DXToast2::message("Info");
    DXToast2::success("Done");
    auto& subs = window->subviews();
    ASSERT_GE(subs.size(), 2u);
    // The last subview is the topmost, so the later toast must come last with the earlier one
    // directly below it.
    EXPECT_EQ(subs.back().get(), DXToast2::successView().get());
    EXPECT_EQ(subs[subs.size() - 2].get(), DXToast2::infoView().get());
    EXPECT_EQ(DXToast2::successView()->animateView()->loopMode, AnimationLoopMode::PlayOnce);
    // Toasts take the touches on the whole window.
    driver.settle();
    // The point is near the corner, well away from the box in the middle, so the hit shows that
    // the overlay itself covers the window.
    EXPECT_EQ(window->hitTest({10, 10}), DXToast2::successView().get());
}

TEST_F(ToastTest, LoadingUpdatesInPlaceAndOneHideRemovesIt) {
    auto host = root->view();
    dxt_showLoading(*host, "Working", Color::red());
    auto l = dxt_loadingView(*host);
    ASSERT_EQ(l->superview(), host.get());
    EXPECT_EQ(l->animateView()->loopMode, AnimationLoopMode::Loop);
    RunLoop::main().runFor(0.5);
    dxt_showLoading(*host, "Still working", Color::blue());
    EXPECT_EQ(l->textLabel()->text(), "Still working");
    EXPECT_EQ(l->contentView()->backgroundColor(), Color::blue());
    EXPECT_EQ(host->subviews().back(), l);
    dxt_hideLoading(*host);
    // Just longer than the 0.2 s shrink, after which the completion has removed the view and its
    // constraints.
    RunLoop::main().runFor(0.21);
    EXPECT_EQ(l->superview(), nullptr);
    EXPECT_TRUE(l->constraints().empty());
    dxt_hideLoading(*host);  // nothing to hide
    EXPECT_EQ(l->superview(), nullptr);
}

TEST_F(ToastTest, LoadingShownDuringItsHideAnimationStays) {
    DXToast2::loadingAnimationName = "basic_anim_loading";
    auto host = root->view();
    dxt_showLoading(*host, "Export");
    // The isAnimationPlaying check below needs a real animation, so the test stops here if none
    // was loaded.
    ASSERT_TRUE(dxt_loadingView(*host)->animateView()->animation());
    auto l = dxt_loadingView(*host);
    RunLoop::main().runFor(0.3);
    dxt_hideLoading(*host);
    // Half of the 0.2 s shrink, so the next show arrives while the removal is still pending.
    RunLoop::main().runFor(0.1);  // shrinking
    dxt_showLoading(*host, "Next job");
    // Long enough for both the old hide's completion, 0.1 s away, and the 0.2 s growth; a removal
    // that was not cancelled would show up here.
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(l->superview(), host.get());
    EXPECT_EQ(l->contentView()->presentationAlpha(), 1);
    EXPECT_TRUE(l->animateView()->isAnimationPlaying());
    // A cancelled removal must not block a later one: this hide makes a fresh flag.
    dxt_hideLoading(*host);
    RunLoop::main().runFor(0.21);
    EXPECT_EQ(l->superview(), nullptr);
}

TEST_F(ToastTest, BoxHeightsFollowTheText) {
    auto info = DXTToast2View::make<DXTInfoView>(Screen::main().bounds());
    auto loading = DXTToast2View::make<DXTLoadingView>(Screen::main().bounds());
    window->addSubview(info);
    window->addSubview(loading);
    info->textLabel()->setText("");
    loading->textLabel()->setText("");
    window->layoutTree();
    EXPECT_EQ(info->contentView()->frame().height(), 32);
    EXPECT_EQ(loading->contentView()->frame().height(), 88);
    // The animation is centred in the box: (146 - 84) / 2 = 31.
    EXPECT_EQ(loading->animateView()->frame(), (Rect{31, 0, 84, 84}));
    EXPECT_EQ(info->contentView()->frame().width(), 146);

    std::string longText;
    // Sixty times five characters make 300, more than the label's six lines can hold, so the text
    // must be cut.
    for (int i = 0; i < 60; ++i) longText += "word ";
    info->textLabel()->setText(longText);
    window->layoutTree();
    auto m = info->textLabel()->textMetrics();
    EXPECT_EQ(m.lineCount, 6);
    EXPECT_TRUE(m.truncated);
    EXPECT_EQ(info->textLabel()->frame().width(), 114);
}

TEST_F(ToastTest, FailureAlertShowsOnceAndRunsItsCompletionFromTheButton) {
    int first = 0, second = 0;
    DXToast2::alertActionTitle = "Fine";
    DXToast2::failure("Could not save", [&] { ++first; });
    // Gives the presentation time to finish before the alert is looked up.
    driver.run(0.4);
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Could not save");
    EXPECT_EQ(alert->alertTitle(), "");
    // The alert is now the top controller, so this call is dropped together with its completion,
    // and second stays 0.
    DXToast2::failure("Again", [&] { ++second; });
    EXPECT_EQ(driver.topAlert(), alert);
    EXPECT_TRUE(driver.tapAlertAction("Fine"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(ToastTest, ControllerLoadingNeedsALoadedViewAndOverlayTakesTouches) {
    // The view of this controller has never been loaded, and asking for a loading overlay must not
    // load it.
    auto vc = std::make_shared<ViewController>();
    dxt_showLoading(*vc, "x");
    EXPECT_FALSE(vc->isViewLoaded());

    int taps = 0;
    // The button fills the whole 390 by 844 screen, so both taps below would count if the overlay
    // let them through.
    auto button = makeView<Button>(ButtonType::Custom, Rect{0, 0, 390, 844});
    button->addTarget([&](Control&, ControlEvents) { ++taps; }, ControlEventTouchUpInside);
    root->view()->addSubview(button);
    dxt_showLoading(*root, "Busy");
    driver.tap({20, 20});
    // The centre of the screen, where the box lies; the tap before it lands outside the box, on
    // the overlay alone.
    driver.tap({195, 422});
    EXPECT_EQ(taps, 0);
    dxt_hideLoading(*root);
    driver.run(0.3);
    driver.tap({20, 20});
    EXPECT_EQ(taps, 1);

    setDxt_huding(*button, true);
    EXPECT_TRUE(dxt_huding(*button));
    EXPECT_FALSE(button->isUserInteractionEnabled());
    // The state is stored per view, so setting it on the button leaves its parent unaffected.
    EXPECT_FALSE(dxt_huding(*root->view()));
}
