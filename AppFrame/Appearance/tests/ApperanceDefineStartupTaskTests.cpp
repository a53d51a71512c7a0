/*
 * Runs the appearance task twice, as two launches in one process would, then checks the static
 * settings it leaves and that a loading indicator shown afterwards picks up the animation name.
 * The settings belong to the whole process, so the fixture resets localisation and the toast after
 * each test.
 */
#include "AppFrame/Appearance/ApperanceDefineStartupTask.h"
#include "Cellarbase/Sources/DevKit/Navigation/CustomNavigationController.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
class AppearanceTest : public fwtest::UITest {
protected:
    void TearDown() override {
        // The call is a toggle, so it is made only while localisation is on; otherwise it would
        // switch it on for later tests.
        if (UIViewLocalize::isReplaced()) UIViewLocalize::replaceNibLocalize();
        DXToast2::resetForTesting();
        UITest::TearDown();
    }
};
}  // namespace

TEST_F(AppearanceTest, LoadingIndicatorAndNavigationTakeTheAppLook) {
    ApperanceDefineStartupTask::install();
    EXPECT_TRUE(UIViewLocalize::isReplaced());
    ApperanceDefineStartupTask::install();  // a second launch in the same process
    EXPECT_TRUE(UIViewLocalize::isReplaced());
    EXPECT_EQ(DXToast2::loadingBackgroundColor, *Color::named("fill_neutrals_0_50"));
    EXPECT_EQ(DXToast2::alertActionTitle, UIViewLocalize::localized("OK"));
    ASSERT_TRUE(CustomNavigationController::closeItemImage);
    EXPECT_EQ(CustomNavigationController::closeItemImage->scale(), 2);
    // The task sets no status bar style, so the optional stays empty.
    EXPECT_FALSE(CustomNavigationController::statusBarStyle.has_value());
    dxt_showLoading(*root->view(), "Loading");
    auto l = dxt_loadingView(*root->view());
    ASSERT_TRUE(l->animateView()->animation());
    EXPECT_EQ(l->animateView()->animation()->name, "basic_anim_loading");
    EXPECT_NEAR(l->animateView()->animation()->duration(), 2.0, 1e-9);
}
