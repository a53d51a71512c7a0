#pragma once
// A UI test of the main scan screen on the capture stand-in: a fresh key-value
// store, analytics and toasts, the screen in the app's navigation controller,
// frames delivered by hand, and a way to open a mode from the mode bar.

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Modules/Scan/Camera/tests/CameraTestSupport.h"
#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"

#include <memory>
#include <string>

namespace scantest {

class ScanScreenTest : public fwtest::CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXToast2::resetForTesting();
    }
    void TearDown() override {
        DXImageFolderAgg::setFreeSpaceOverride(std::nullopt);
        bool passed = false;
        pf::DispatchQueue::main()->asyncAfter(0.5, [&passed] { passed = true; });
        pf::RunLoop::main().runUntil([&passed] { return passed; });
        modeltest::settle();
        screen.reset();
        nav.reset();
        CameraTest::TearDown();
    }
    // Shows the scan screen (for `model` when given) in the app's navigation
    // controller.
    void show(DXImageFolderAggPtr model = nullptr) {
        screen = std::make_shared<DXScanMainCameraViewController>();
        if (model) screen->setModel(model);
        nav = std::make_shared<DXBaseNavigationController>(screen);
        root->presentViewController(nav, false);
        driver.run(1);
    }
    // Hands the screen's camera the next filmed frame once its session runs:
    // the camera starts the session on its own queue, which virtual-time
    // driver runs do not wait for, and a frame pulled before then is refused.
    bool deliverFrame() {
        auto session = screen->camera()->captureSession();
        return waitUntilRunning(session) && session->deliverNextFrame();
    }
    // Shows the screen and taps that mode's name in the mode bar.
    template <class Mode>
    std::shared_ptr<Mode> showMode(const std::string& name) {
        show();
        EXPECT_TRUE(driver.tap(driver.findByText(name)));
        driver.run(0.5);
        return std::dynamic_pointer_cast<Mode>(screen->currentModeController());
    }

    std::shared_ptr<DXScanMainCameraViewController> screen;
    std::shared_ptr<DXBaseNavigationController> nav;
};

}  // namespace scantest
