// The folder screen as the launched app reaches it: the host's module list,
// the real entry point, a library with a virtual folder on disk, and a tap
// on that folder in the home grid; its add button scans into that folder.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Modules/Home/Folder/DXHomeFolderViewController.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/UITestDriver.h"
#include "bench/support/SampleLibrary.h"
#include "tools/foliowright/FoliowrightModules.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>

namespace {

// Starts the real module list over a library written to disk. Module list, capture device and
// frame delivery are process-wide, so what a test changes there has to be undone afterwards.
class FolderLaunchTest : public fwtest::AppLaunchFixture {
protected:
    // Runs even when a test stopped at a failed ASSERT, so the camera set up by the scan test does
    // not reach a later one. The base class is torn down last.
    void TearDown() override {
        modeltest::settle();
        AppModules::install({});
        pf::CaptureDevice::removeDefaultDevice();
        pf::CaptureSession::setAutomaticFrameDelivery(true);
        AppLaunchFixture::TearDown();
    }
    // Launches the host's modules over a library of four documents, two of
    // them in a virtual folder, and opens that folder from the home grid.
    std::shared_ptr<DXHomeFolderViewController> launchIntoFolder() {
        samplelib::Options o;
        o.documents = 4;
        o.pagesPerDocument = 1;
        o.folderEvery = 3;
        o.folderSize = 2;
        // The library is written before the launch, so the app finds it on disk as it starts.
        samplelib::write(o);
        AppModules::install(foliowrightModules());
        app = AppMain::launch();
        pf::RunLoop::main().runFor(2);
        auto root = AppMainDelegate::rootNavigationController();
        auto home = std::dynamic_pointer_cast<DXHomeViewController>(root->viewControllers().front());
        // A step that does not get where it should returns null instead of failing here, so
        // callers assert the result before using it.
        if (!home) return nullptr;
        // Stays -1 when no cell holds a folder; with several, the last one would win.
        long folderItem = -1;
        for (std::size_t i = 0; i < home->cellModels.size(); ++i)
            if (home->cellModels[i]->folderModel->isFolder()) folderItem = long(i);
        if (folderItem < 0) return nullptr;
        // Calls the grid's selection handler directly instead of tapping. The position in
        // cellModels serves as the item number.
        home->didSelectItem(*home->collectionView, {0, folderItem});
        pf::RunLoop::main().runFor(1);
        // The cast also gives null when some other screen ended up on top.
        return std::dynamic_pointer_cast<DXHomeFolderViewController>(root->topViewController());
    }
};

TEST_F(FolderLaunchTest, TheHomeGridOpensTheFolderScreenWithTheFoldersDocuments) {
    auto screen = launchIntoFolder();
    ASSERT_TRUE(screen);
    auto root = AppMainDelegate::rootNavigationController();
    auto home = root->viewControllers().front();
    // Matches the folderSize of 2 the library was written with.
    EXPECT_EQ(screen->cellModels.size(), 2u);
    ASSERT_TRUE(screen->documentLabel->attributedText());
    EXPECT_EQ(screen->documentLabel->attributedText()->string(), screen->virtualModel->name());
    screen->backAction();
    pf::RunLoop::main().runFor(1);
    // Compares the controller itself, so going back must reveal the same home screen and not a new
    // one.
    EXPECT_EQ(root->topViewController(), home);
}

// Follows one page the whole way: add button, scanner, shutter, crop screen, save. It then checks
// the result three times: in the folder object, in the open folder screen and in a library loaded
// again from disk.
TEST_F(FolderLaunchTest, AScanStartedFromTheFolderScreenIsFiledAtTheTopOfThatFolder) {
    // The corners go row by row, top left, top right, bottom left, bottom right, and not around
    // the page. They lie inside the 1200 x 1600 photo made from them.
    const croptest::Corners corners{{{200, 250}, {1000, 300}, {250, 1300}, {950, 1350}}};
    auto camera = sandbox.root() / "camera";
    std::filesystem::create_directories(camera);
    cv::imwrite((camera / "1.jpg").string(), croptest::pagePhoto(1200, 1600, corners)->uprightBGRA());
    pf::CaptureDevice::setDefaultSource(camera.string());
    // With automatic delivery off, the scanner gets a frame only when the test hands one over
    // below. This and the camera source are set before the launch.
    pf::CaptureSession::setAutomaticFrameDelivery(false);
    pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
    auto screen = launchIntoFolder();
    ASSERT_TRUE(screen);
    auto folder = screen->virtualModel;
    ASSERT_TRUE(folder);
    // Both counts are taken before the scan: the folder must grow by one while the top level keeps
    // its size.
    const std::size_t before = folder->folders.size();
    const std::size_t topLevel = DXImageFolderArrayAgg::shared().list.size();
    pf::UITestDriver driver(app->window());

    ASSERT_TRUE(driver.tap(screen->addButton.get()));
    driver.run(2);
    // The folder screen presents from its outermost container, the root.
    auto presented =
        std::dynamic_pointer_cast<pf::NavigationController>(AppMainDelegate::rootNavigationController()->presentedViewController());
    ASSERT_TRUE(presented);
    auto scanner = std::dynamic_pointer_cast<DXScanMainCameraViewController>(presented->topViewController());
    ASSERT_TRUE(scanner) << "the real scanner, not a stand-in";
    // The same folder object, not just one of the same name; the checks after saving read the new
    // document from it.
    EXPECT_EQ(scanner->virtualModel, folder);
    auto batch = std::dynamic_pointer_cast<DXScanBatchModeController>(scanner->currentModeController());
    ASSERT_TRUE(batch);
    // The camera starts its session on its own queue: wait for it before
    // handing it a frame.
    ASSERT_TRUE(modeltest::runUntil([&] { return scanner->camera()->captureSession()->isRunning(); }));
    // Has to come before the shutter tap, as no frame arrives by itself.
    ASSERT_TRUE(scanner->camera()->captureSession()->deliverNextFrame());
    driver.run(0.3);
    ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
    // Waits for both signs, the page counted on the save button and the capture over, before
    // leaving for the crop screen.
    ASSERT_TRUE(modeltest::runUntil([&] { return batch->saveButton()->badge() == 1 && !scanner->isCapturing(); }));
    driver.run(0.5);
    ASSERT_TRUE(driver.tap(driver.findByLabel("Pages")));
    driver.run(1);
    auto crop = std::dynamic_pointer_cast<DXScanCropViewController>(presented->topViewController());
    ASSERT_TRUE(crop);
    // The crop screen may open before its page is there, so the test waits for the one item before
    // saving.
    ASSERT_TRUE(modeltest::runUntil([&] { return crop->modelItems().size() == 1; }));
    driver.run(1.1);
    ASSERT_TRUE(driver.tap(crop->saveButton().get()));
    // The crop screen leaving the top is the sign that saving has got through; the model is read
    // only after the work behind it has settled.
    ASSERT_TRUE(modeltest::runUntil([&] { return presented->topViewController() != crop; }, 60));
    modeltest::settle();
    driver.run(1);

    auto doc = scanner->model();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->source(), folder->name());
    ASSERT_EQ(folder->folders.size(), before + 1);
    // The front of the list is the top of the folder, so the new document must come before the two
    // older ones.
    EXPECT_EQ(folder->folders.front(), doc);
    EXPECT_EQ(DXImageFolderArrayAgg::shared().list.size(), topLevel) << "nothing new at the top level";
    // The folder screen's grid follows, and the stored library agrees.
    EXPECT_EQ(screen->cellModels.size(), before + 1);
    // Builds a second list beside the shared one. Its objects are different, so from here on
    // folders and documents are matched by name.
    auto reloaded = DXImageFolderArrayAgg::create();
    std::shared_ptr<DXImageFolderVirtual> stored;
    for (const auto& item : reloaded->list)
        if (auto f = std::dynamic_pointer_cast<DXImageFolderVirtual>(item); f && f->name() == folder->name()) stored = f;
    ASSERT_TRUE(stored);
    // Checked first because front() on an empty list is undefined.
    ASSERT_FALSE(stored->folders.empty());
    EXPECT_EQ(stored->folders.front()->name(), doc->name());
    // The document must not be stored a second time outside its folder.
    for (const auto& item : reloaded->list) EXPECT_NE(item->name(), doc->name());
}

}  // namespace
