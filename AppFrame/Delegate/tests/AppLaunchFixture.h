#pragma once
// Fixture of tests that launch the app through its entry point: virtual time
// on the main run loop, a fresh application, task gate, analytics log and
// sandbox; the app's delegate let go and leftover timers run off at the end,
// with the look a launch applies put back.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fwtest {

class AppLaunchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::main().setVirtualTime(true);
        pf::Application::shared().reset();
        AppDeployer::resetCustomTask();
        DXAnalyticsService::shared().reset();
    }
    void TearDown() override {
        app.reset();
        AppDeployer::setApplicationDelegate(nullptr);
        AppDeployer::resetCustomTask();
        pf::Application::shared().reset();
        pf::RunLoop::main().runUntilIdle();
        pf::RunLoop::main().setVirtualTime(false);
        if (UIViewLocalize::isReplaced()) UIViewLocalize::replaceNibLocalize();
        DXToast2::resetForTesting();
    }
    // The "dx_0_app_open" events sent so far.
    static std::vector<DXAnalyticsEvent> opens() {
        std::vector<DXAnalyticsEvent> out;
        for (const auto& e : DXAnalyticsService::shared().events())
            if (e.name == "dx_0_app_open") out.push_back(e);
        return out;
    }

    TempSandbox sandbox;
    std::shared_ptr<AppDelegate> app;
};

}  // namespace fwtest
