/*
 * Drives a presented navigation controller through pushes, pops and replacements, checking the
 * transition flag after requests that change nothing. Running the main loop for one transition's
 * length lets animated changes finish.
 */
#include "Cellarbase/Sources/DevKit/Navigation/CustomNavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
class CustomNavTest : public fwtest::UITest {};
class Closing : public ViewController, public CustomLifeCycleProtocol {
public:
    int closes = 0;
    void navigationWillClose() override { ++closes; }
};
}  // namespace

TEST_F(CustomNavTest, DropsRequestsDuringTransitionsAndRecoversFromAnUnchangedSet) {
    auto rootScreen = std::make_shared<Closing>();
    auto nav = CustomNavigationController::make(rootScreen);
    root->presentViewController(nav, false);
    EXPECT_TRUE(rootScreen->navigationItem().leftBarButtonItem);  // the close button

    nav->pushViewController(std::make_shared<ViewController>(), true);
    nav->pushViewController(std::make_shared<ViewController>(), true);  // dropped
    // The first push is still running, so this pop is refused too.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    RunLoop::main().runFor(kTransitionDuration);
    // The root and the first pushed screen remain; the second push was not queued.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_FALSE(nav->viewControllers()[1]->navigationItem().leftBarButtonItem);

    nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // nothing to pop
    EXPECT_FALSE(nav->isAnimating());
    // Passing the same stack back runs no transition, so the flag must fall at once.
    nav->setViewControllers(nav->viewControllers(), true);  // top unchanged
    EXPECT_FALSE(nav->isAnimating());
    // This push succeeds only if the flag is down.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // Returning to the root puts its close button on screen and makes it the top screen that is
    // told of the closing.
    nav->popViewControllerAnimated(false);
    driver.tap(driver.findByLabel("close"));
    EXPECT_EQ(rootScreen->closes, 1);
    RunLoop::main().runFor(kTransitionDuration);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}
