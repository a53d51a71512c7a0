/*
 * Launches the app through its entry point and steps virtual time to check the hand-over from the
 * loading page to the home screen, the analytics events and the first-launch settings. The fixture
 * supplies the run loop, the sandbox and the event filter, so each test only launches, advances
 * time and looks at the result. The times are picked just on either side of a limit.
 */
#include "AppFrame/Delegate/AppMain.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Launch/DXLoadingForAdViewController.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

using pf::RunLoop;

class AppLaunchTest : public fwtest::AppLaunchFixture {
protected:
    // Needs a launched app whose window already has a root controller, as both are dereferenced
    // unchecked.
    std::string rootName() const { return app->window()->rootViewController()->className(); }
};

TEST_F(AppLaunchTest, ColdLaunchHandsOverToHomeAndReportsLaunchThenOpen) {
    app = AppMain::launch();
    ASSERT_TRUE(app->window());
    EXPECT_EQ(rootName(), "DXLoadingForAdViewController");
    EXPECT_TRUE(app->mainDelegate()->loadingVC());

    // The two steps bracket the hand-over: the loading page is still up at 0.49 s and home has
    // replaced it by 0.51 s.
    RunLoop::main().runFor(0.49);
    EXPECT_EQ(rootName(), "DXLoadingForAdViewController");
    RunLoop::main().runFor(0.02);
    auto navigation = std::dynamic_pointer_cast<pf::NavigationController>(app->window()->rootViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation, AppMainDelegate::rootNavigationController());
    EXPECT_EQ(navigation->topViewController()->className(), "DXHomeViewController");

    auto names = DXAnalyticsService::shared().eventNames();
    // Comparing the whole list checks the order too, and that no other event was sent.
    ASSERT_EQ(names, (std::vector<std::string>{"dx_0_app_launch", "dx_0_app_open"}));
    auto open = opens().at(0);
    EXPECT_EQ(open.parameters["from"], pf::Value("normal"));
    EXPECT_EQ(open.parameters["isFirst"], pf::Value("YES"));

    auto& pool = DXKVPool::shared();
    EXPECT_TRUE(pool.contains("FIRST_LAUNCH_APP_DATE"));
    EXPECT_TRUE(pool.boolForKey("IS_FIRST_LAUNCH_APP", false));
    EXPECT_GT(pool.int64ForKey("auth.login.ts", 0), 0);  // the first launch signs out and stamps the rule

    RunLoop::main().runFor(0.4);  // the snapshot has faded: the page is gone
    EXPECT_FALSE(app->mainDelegate()->loadingVC());
}

TEST_F(AppLaunchTest, ReturnAfter59SecondsSendsNoOpenAndAfter60ShowsTheLoadingScreen) {
    app = AppMain::launch();
    RunLoop::main().runFor(1.0);
    ASSERT_EQ(opens().size(), 1u);

    auto& application = pf::Application::shared();
    application.enterBackground();
    RunLoop::main().runFor(59);
    application.enterForeground();
    // Gives a late open event a full second to turn up before the count is checked again.
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(opens().size(), 1u);
    EXPECT_NE(rootName(), "DXLoadingForAdViewController");

    application.enterBackground();
    // Exactly 60 seconds already counts as a long absence. The loading page must be the root as
    // soon as the foreground call returns, without a turn of the run loop.
    RunLoop::main().runFor(60);
    application.enterForeground();
    EXPECT_EQ(rootName(), "DXLoadingForAdViewController");
    RunLoop::main().runFor(0.6);
    ASSERT_EQ(opens().size(), 2u);
    EXPECT_EQ(opens()[1].parameters["from"], pf::Value("normal"));
    EXPECT_EQ(app->window()->rootViewController(), std::static_pointer_cast<pf::ViewController>(AppMainDelegate::rootNavigationController()));
}

TEST_F(AppLaunchTest, SecondLaunchIsNotFirstAndAnOldUserDefaultsDateIsCarriedOver) {
    pf::UserDefaults::standard().setObject(pf::Value(pf::Date{1000}), "FIRST_LAUNCH_APP_DATE");
    app = AppMain::launch();
    auto& pool = DXKVPool::shared();
    EXPECT_EQ(pool.dateForKey("FIRST_LAUNCH_APP_DATE", {}), pf::Date{1000});
    // The default passed here is true, so the check holds only if the launch really stored false.
    // A missing key would fail it.
    EXPECT_FALSE(pool.boolForKey("IS_FIRST_LAUNCH_APP", true));
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(opens().at(0).parameters["isFirst"], pf::Value("NO"));
}

}  // namespace
