/*
 * Tests the global status-bar values through controllers: before installation, with a plain
 * controller, with a destroyed one and with navigation controllers. The fixture resets the control
 * around each test, because its state and the toolkit's hook are process-wide and would carry
 * over. Refreshes are observed through the root controller's update count.
 */
#include "Cellarbase/Sources/DevKit/StatusBar/StatusBarControl.h"

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Answers the style question itself. DarkContent differs from the global LightContent used in the
// navigation test, which shows whose answer came through.
struct OwnStyle : pf::ViewController {
    pf::StatusBarStyle preferredStatusBarStyle() const override { return pf::StatusBarStyle::DarkContent; }
};

class StatusBarControlTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        StatusBarControl::resetForTesting();
    }
    void TearDown() override {
        StatusBarControl::resetForTesting();
        UITest::TearDown();
    }
};

TEST_F(StatusBarControlTest, UntilInstalledTheToolkitsAnswersApply) {
    StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle::LightContent);
    EXPECT_EQ(root->preferredStatusBarStyle(), pf::StatusBarStyle::Default);
    EXPECT_EQ(StatusBarControl::dx_statusBarStyle(), pf::StatusBarStyle::LightContent);
}

TEST_F(StatusBarControlTest, PlainControllersAnswerTheGlobalValuesAndAreRefreshedOnChange) {
    StatusBarControl::dx_installStatusBarControl();
    StatusBarControl::dx_installStatusBarControl();  // once only
    // Taken as a baseline, so updates caused by the fixture's own setup do not matter.
    int before = root->statusBarUpdateCount();
    StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle::LightContent);  // nobody answered yet
    EXPECT_EQ(root->statusBarUpdateCount(), before);

    // Asking for the style records root as the last style controller, so the next write raises its
    // count by exactly one.
    EXPECT_EQ(root->preferredStatusBarStyle(), pf::StatusBarStyle::LightContent);
    StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle::DarkContent);
    EXPECT_EQ(root->statusBarUpdateCount(), before + 1);
    EXPECT_EQ(pf::Application::shared().statusBarStyle(), pf::StatusBarStyle::DarkContent);

    // Style and visibility remember their last controllers separately, so this question must be
    // asked before a visibility change can reach root.
    EXPECT_FALSE(root->prefersStatusBarHidden());
    StatusBarControl::dx_modifyStatusBarHidden([](bool& h) { h = true; });
    EXPECT_TRUE(root->prefersStatusBarHidden());
    EXPECT_TRUE(pf::Application::shared().isStatusBarHidden());

    int updates = root->statusBarUpdateCount();
    // The exception leaves before the setter is called, so neither the count nor the stored
    // DarkContent changes.
    EXPECT_THROW(StatusBarControl::dx_modifyStatusBarStyle([](pf::StatusBarStyle&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(root->statusBarUpdateCount(), updates);
    EXPECT_EQ(StatusBarControl::dx_statusBarStyle(), pf::StatusBarStyle::DarkContent);
}

TEST_F(StatusBarControlTest, AReleasedControllerIsNotRefreshed) {
    StatusBarControl::dx_installStatusBarControl();
    {
        auto vc = std::make_shared<pf::ViewController>();
        // Records vc as the last style controller; its only owner goes at the end of the block, so
        // the setter below finds an expired reference.
        vc->preferredStatusBarStyle();
    }
    StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle::LightContent);  // must not touch the freed one
    EXPECT_EQ(StatusBarControl::dx_statusBarStyle(), pf::StatusBarStyle::LightContent);
}

TEST_F(StatusBarControlTest, NavigationControllersAnswerForTheirTopController) {
    StatusBarControl::dx_installStatusBarControl();
    StatusBarControl::dx_setStatusBarStyle(pf::StatusBarStyle::LightContent);
    StatusBarControl::dx_setStatusBarHidden(true);
    auto empty = std::make_shared<pf::NavigationController>();
    EXPECT_EQ(empty->preferredStatusBarStyle(), pf::StatusBarStyle::LightContent);
    // The global flag is true here, yet without a top controller the answer is false; the style
    // above does fall back to the global value.
    EXPECT_FALSE(empty->prefersStatusBarHidden());
    EXPECT_EQ(empty->childViewControllerForStatusBarStyle(), nullptr);

    auto own = std::make_shared<OwnStyle>();
    auto nav = std::make_shared<pf::NavigationController>(own);
    EXPECT_EQ(nav->preferredStatusBarStyle(), pf::StatusBarStyle::DarkContent);
    EXPECT_EQ(nav->childViewControllerForStatusBarStyle(), own.get());
    // OwnStyle overrides the style alone, so the visibility question passes through nav to own and
    // ends at the global true.
    EXPECT_TRUE(nav->prefersStatusBarHidden());
    window->setRootViewController(nav);
    EXPECT_EQ(pf::Application::shared().statusBarStyle(), pf::StatusBarStyle::DarkContent);
}

}  // namespace
