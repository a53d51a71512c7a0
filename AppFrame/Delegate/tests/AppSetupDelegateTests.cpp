/*
 * Checks start-up rules that rest on stored settings: the count of failed configuration fetches,
 * the sign-out stamp and the theme style, and also which controller is exempt from finish reports.
 * The first two call static functions directly over the installed store. The other two launch the
 * app on virtual time and undo the process-wide state themselves, because this fixture has no
 * tear-down.
 */
#include "AppFrame/Delegate/AppSetupDelegate.h"

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Network/DXAuthService.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AppSetupTest : public ::testing::Test {
protected:
    // The sandbox member is constructed before SetUp runs, so it is already in place when the
    // store is opened.
    void SetUp() override { DXKVPool::install(); }
    fwtest::TempSandbox sandbox;
};

TEST_F(AppSetupTest, FourFailedFetchesInARowMakeTheConfigUnhealthyUntilOneSucceeds) {
    // Three failures still count as healthy and the fourth does not, so reaching the limit of 4 is
    // enough.
    for (int i = 0; i < 3; ++i) AppSetupDelegate::updateRemoteConfigFetchErrorCount(false);
    EXPECT_TRUE(AppSetupDelegate::isRemoteConfigFetchHealthy());
    AppSetupDelegate::updateRemoteConfigFetchErrorCount(false);
    EXPECT_EQ(DXKVPool::shared().int32ForKey(AppSetupDelegate::kFetchErrorCountKey, -1), 4);
    EXPECT_FALSE(AppSetupDelegate::isRemoteConfigFetchHealthy());
    AppSetupDelegate::updateRemoteConfigFetchErrorCount(true);
    // With -1 as the default, a result of 0 proves that success stored a zero and did not just
    // remove the key.
    EXPECT_EQ(DXKVPool::shared().int32ForKey(AppSetupDelegate::kFetchErrorCountKey, -1), 0);
}

TEST_F(AppSetupTest, SignOutRuleWaitsTwelveHoursSinceTheLastSignOut) {
    auto& pool = DXKVPool::shared();
    // Rounded down to whole seconds, so a stamp written later within the same second still passes
    // the "not before now" check.
    auto now = static_cast<std::int64_t>(std::trunc(pf::Date::now().secondsSince1970));
    // The first stamp is 43140 seconds old, which leaves a minute's margin for a slow run, and the
    // second is 43205 seconds old. An expected value of -1 means that a new stamp must be written.
    const std::int64_t cases[][2] = {
        // stored stamp, expected stamp afterwards (unchanged: no sign-out)
        {now - 43200 + 60, now - 43200 + 60},  // 11 h 59 min ago
        {now - 43200 - 5, -1},                 // 12 h or more ago: signs out and stamps now
        {0, -1},                               // first launch
    };
    for (const auto& c : cases) {
        pool.setInt64(c[0], DXNetworkStartupTask::kLoginTimestampKey);
        DXNetworkStartupTask::checkLoginExpiry();
        auto stamp = pool.int64ForKey(DXNetworkStartupTask::kLoginTimestampKey, 0);
        if (c[1] >= 0)
            EXPECT_EQ(stamp, c[1]);
        else
            EXPECT_GE(stamp, now);
    }
}

TEST_F(AppSetupTest, RootNavigationControllerIsNeverReportedFinished) {
    pf::RunLoop::main().setVirtualTime(true);
    pf::Application::shared().reset();
    {
        auto app = AppMain::launch();
        // No shared pointer owns this object, so only members that do not call shared_from_this
        // may be used on it.
        AppSetupDelegate setup;
        EXPECT_TRUE(setup.vf_shouldIgnoreFinish(*AppMainDelegate::rootNavigationController()));
        pf::ViewController other;
        EXPECT_FALSE(setup.vf_shouldIgnoreFinish(other));
        // Lets the delayed hand-over from the loading page finish before the delegate is let go.
        pf::RunLoop::main().runFor(1);
        AppDeployer::setApplicationDelegate(nullptr);
    }
    AppDeployer::resetCustomTask();
    pf::Application::shared().reset();
    pf::RunLoop::main().runUntilIdle();
    pf::RunLoop::main().setVirtualTime(false);
}

TEST_F(AppSetupTest, ThemeStyleSettingForcesTheWindowStyle) {
    pf::RunLoop::main().setVirtualTime(true);
    pf::Application::shared().reset();
    // Stored before the launch because the style is checked as soon as the launch returns. The
    // value 2 selects the dark style.
    DXKVPool::shared().setInt(2, AppMainDelegate::kThemeStyleKey);
    {
        auto app = AppMain::launch();
        EXPECT_EQ(app->window()->overrideUserInterfaceStyle(), pf::UserInterfaceStyle::Dark);
        pf::RunLoop::main().runFor(1);
        AppDeployer::setApplicationDelegate(nullptr);
    }
    AppDeployer::resetCustomTask();
    pf::Application::shared().reset();
    pf::RunLoop::main().runUntilIdle();
    pf::RunLoop::main().setVirtualTime(false);
}

}  // namespace
