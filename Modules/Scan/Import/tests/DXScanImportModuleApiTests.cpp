// The camera screens' album import: one open request at a time, the pick in
// picking order, an empty list for a close, and the picker's events in the
// app's analytics.

#include "Modules/Scan/Import/DXScanImportModuleApi.h"

#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using namespace pf;

namespace {

// Gives each test a window whose navigation stack has one camera page at its root, and a library
// of six photos, p0 to p5. The import object is shared by the whole process, so a request left
// open by one test would make the next test's request end empty.
class AlbumImportTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        PHPhotoLibrary::shared().reset();
        DXAnalyticsService::shared().reset();
        for (int i = 0; i < 6; ++i)
            PHPhotoLibrary::shared().addAsset(
                PHAsset::makeImage("p" + std::to_string(i), Image::fromMat(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255)))));
        camera = std::make_shared<ViewController>();
        navigation = std::make_shared<NavigationController>(camera);
        window->setRootViewController(navigation);
        driver.run(1);
    }
    void TearDown() override {
        camera.reset();
        navigation.reset();
        UITest::TearDown();
        PHPhotoLibrary::shared().reset();
    }
    // Gives the picker on top of the stack, or null when another page is there. It waits until the
    // picker's list holds all six assets and lays the grid out, so a test can tap an index path
    // straight away.
    std::shared_ptr<KPAlbumImagesController> shownPicker() {
        auto picker = std::dynamic_pointer_cast<KPAlbumImagesController>(navigation->topViewController());
        if (picker) {
            RunLoop::main().runUntil([&] { return picker->allAssetArray.size() == 6; });
            driver.run(1);
            picker->photoCollectionView->layoutIfNeeded();
        }
        return picker;
    }

    std::shared_ptr<ViewController> camera;
    std::shared_ptr<NavigationController> navigation;
};

TEST_F(AlbumImportTest, SingleSelectCompletesWithTheTappedPhotoAndASecondRequestGetsNothing) {
    std::optional<std::vector<PHAssetPtr>> first, second;
    // The value true picks the bool overload, which turns it into a limit of 1; the 5L further
    // down picks the long overload.
    DXScanImportModuleApi::showAlbumImportPageFrom(*camera, true, [&](std::vector<PHAssetPtr> a) { first = a; });
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->limitCount, 1);
    DXScanImportModuleApi::showAlbumImportPageFrom(*camera, 5L, [&](std::vector<PHAssetPtr> a) { second = a; });
    // The refusal comes inside the call, so no run loop turn is needed before the check.
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->empty());
    // Item 3 counts from zero and so is p3; with a limit of 1 the tap alone ends the request.
    picker->didSelectItem(*picker->photoCollectionView, {0, 3});
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front()->localIdentifier(), "p3");
    EXPECT_FALSE(DXScanImportModuleApi::shared()->hasOpenRequest());
    auto names = DXAnalyticsService::shared().eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "dx_1_2_import_select"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "dx_1_2_import_import"), names.end());
    driver.run(1);
    EXPECT_EQ(navigation->topViewController(), camera);
}

TEST_F(AlbumImportTest, BackCompletesEmptyAndAFreshRequestOpensANewPicker) {
    std::optional<std::vector<PHAssetPtr>> result;
    DXScanImportModuleApi::showAlbumImportPageFrom(*camera, 0L, [&](std::vector<PHAssetPtr> a) { result = a; });
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    picker->closeImportPhotos();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
    // The test lets go of the old picker, so its own reference does not keep it alive past the
    // back animation.
    picker.reset();
    driver.run(1);
    auto names = DXAnalyticsService::shared().eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "dx_1_2_import_cancel"), names.end());

    result.reset();
    DXScanImportModuleApi::showAlbumImportPageFrom(*camera, 0L, [&](std::vector<PHAssetPtr> a) { result = a; });
    EXPECT_TRUE(shownPicker());
    // A result here would mean that the second request had ended before its picker was closed.
    EXPECT_FALSE(result.has_value());
    navigation->popViewControllerAnimated(false);
    driver.run(1);
    ASSERT_TRUE(result.has_value()) << "a removal of the picker counts as a close";
}

TEST_F(AlbumImportTest, ACallerOutsideANavigationStackGetsAnEmptyListAtOnce) {
    // A controller in no stack has no navigation controller, so the request is answered inside the
    // call and no completion is stored.
    auto loose = std::make_shared<ViewController>();
    std::optional<std::vector<PHAssetPtr>> result;
    DXScanImportModuleApi::showAlbumImportPageFrom(*loose, 2L, [&](std::vector<PHAssetPtr> a) { result = a; });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
    EXPECT_FALSE(DXScanImportModuleApi::shared()->hasOpenRequest());
}

}  // namespace
