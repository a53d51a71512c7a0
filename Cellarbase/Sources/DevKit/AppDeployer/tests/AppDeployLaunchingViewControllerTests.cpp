/*
 * Checks that a launch page takes and gives back the window's root place and that loading is
 * reported once, on a later turn of the main queue. The fixture counts the finished-loading
 * notifications in `finished` and builds a visible window with a plain root. Each test dismisses a
 * page and then runs the loop to let the posted steps happen.
 */
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployLaunchingViewController.h"

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"

#include <gtest/gtest.h>

namespace {

class AppDeployLaunchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::main().setVirtualTime(true);
        pf::Application::shared().reset();
        observer = pf::NotificationCenter::defaultCenter().addObserver(kAppDeployerDidFinishLoadingNotification, nullptr,
                                                                       [this](const pf::Notification&) { ++finished; });
        window = pf::Window::make();
        root = std::make_shared<pf::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The observer captures the fixture and is removed first; the loop then works off steps
        // still scheduled, such as a fade, before the application is reset.
        pf::NotificationCenter::defaultCenter().removeObserver(observer);
        pf::RunLoop::main().runFor(1);
        pf::Application::shared().reset();
        pf::RunLoop::main().setVirtualTime(false);
    }
    int finished = 0;
    pf::ObserverId observer = 0;
    std::shared_ptr<pf::Window> window;
    pf::ViewControllerPtr root;
};

TEST_F(AppDeployLaunchingTest, ShowsOnlyOverARealRootAndRestoresItOnce) {
    EXPECT_FALSE(std::make_shared<AppDeployLaunchingViewController>()->showLoadingPageIn(nullptr));
    // A window without a root has nothing to restore later, so the page refuses it just as it
    // refuses a null window.
    EXPECT_FALSE(std::make_shared<AppDeployLaunchingViewController>()->showLoadingPageIn(pf::Window::make()));

    auto page = std::make_shared<AppDeployLaunchingViewController>();
    ASSERT_EQ(page->showLoadingPageIn(window), page);
    EXPECT_EQ(window->rootViewController(), page);
    EXPECT_EQ(page->root(), root);
    EXPECT_FALSE(std::make_shared<AppDeployLaunchingViewController>()->showLoadingPageIn(window));  // never stacked
    EXPECT_EQ(window->rootViewController(), page);

    page->dismissViewOnce();
    EXPECT_EQ(window->rootViewController(), root);
    EXPECT_EQ(finished, 0);  // never inside the call
    page->dismissViewOnce();
    // One second covers the 0.1 second delay and the 0.2 second fade; the second dismissal must
    // add nothing to the count.
    pf::RunLoop::main().runFor(1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(root->view()->subviews().empty());  // the snapshot has faded and gone
}

TEST_F(AppDeployLaunchingTest, ARootReplacedMeanwhileStaysButLoadingStillFinishes) {
    auto page = std::make_shared<AppDeployLaunchingViewController>();
    ASSERT_TRUE(page->showLoadingPageIn(window));
    auto other = std::make_shared<pf::ViewController>();
    window->setRootViewController(other);
    page->dismissViewOnce();
    EXPECT_EQ(window->rootViewController(), other);
    EXPECT_TRUE(page->isDismissed());
    // No snapshot is made on this path, so there is no fade to wait for.
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(finished, 1);
}

}  // namespace
