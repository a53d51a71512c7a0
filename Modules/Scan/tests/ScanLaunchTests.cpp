// The crop screen and the one-shot capture screen in the launched app: the
// real start-up, its navigation controller and the real renderer, with no
// stand-ins injected.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/UI/UITestDriver.h"

#include <gtest/gtest.h>

namespace {

class ScanLaunchTest : public fwtest::AppLaunchFixture {
protected:
    void SetUp() override {
        AppLaunchFixture::SetUp();
        pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
    }
    void TearDown() override {
        bool passed = false;
        pf::DispatchQueue::main()->asyncAfter(0.5, [&passed] { passed = true; });
        pf::RunLoop::main().runUntil([&passed] { return passed; });
        modeltest::settle();
        AppLaunchFixture::TearDown();
    }
};

TEST_F(ScanLaunchTest, CropScreenOverTheLaunchedHomeRendersThePageAndRetakeOpensTheCaptureScreen) {
    app = AppMain::launch();
    pf::RunLoop::main().runFor(0.6);
    auto nav = AppMainDelegate::rootNavigationController();
    ASSERT_TRUE(nav);
    pf::UITestDriver driver(app->window());

    const croptest::Corners corners{{{200, 250}, {1000, 300}, {250, 1300}, {950, 1350}}};
    auto doc = DXImageFolderAgg::createWithIsDraft(true, "");
    ASSERT_TRUE(croptest::addPage(doc, croptest::pagePhoto(1200, 1600, corners), croptest::recordWithCorners(corners)));
    auto crop = std::make_shared<DXScanCropViewController>(doc, 0, 2, false);
    nav->pushViewController(crop, false);
    // The page list and image load off the main thread; the driver lays the
    // window out as the clock moves.
    ASSERT_TRUE(modeltest::runUntil([&] { return !crop->modelItems().empty(); }));
    driver.settle();
    ASSERT_TRUE(modeltest::runUntil([&] { return crop->cellAt(0) && crop->cellAt(0)->zoomableView()->image(); }));
    driver.run(1.1);

    // Retake presents the one-shot capture screen; its cancel returns here.
    ASSERT_TRUE(driver.tap(crop->bottomButton(DXScanCropViewController::Retake).get()));
    driver.run(1);
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto camera = std::dynamic_pointer_cast<DXScanEasyCameraViewController>(presented->topViewController());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(driver.tap(camera->cancelButton().get()));
    driver.run(1);
    EXPECT_FALSE(nav->presentedViewController());

    ASSERT_TRUE(driver.tap(crop->saveButton().get()));
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }));
    modeltest::settle();
    auto name = doc->nameWithIndex(0);
    ASSERT_TRUE(name);
    auto rendered = pf::Image::fromFile(doc->pageFilePath(*name, ".png"));
    ASSERT_TRUE(rendered);
    EXPECT_LT(rendered->pixelWidth(), 1200);  // the corrected page, not the photo
    auto names = DXAnalyticsService::shared().eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "dx_1_3_crop_done"), names.end());
}

}  // namespace
