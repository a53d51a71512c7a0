// The scanning flow in the launched app: the photo_capture quick action opens
// the real scan screen (installed by the scan module), two shots in batch
// mode, the crop screen's done, the new document in the library and the
// preview; leaving without done deletes the scan's temporary document; with
// greeting-card styles activated, the greeting-card mode saves a card page.

#include "AppFrame/Delegate/AppMain.h"
#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/AppModules.h"
#include "AppFrame/Delegate/tests/AppLaunchFixture.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "Model/DXLibraryAppModule.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Modules/Rate/DXRateModuleApi.h"
#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/DXScanAppModule.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"
#include "Modules/Preview/Result/DXPreviewResultViewController.h"
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModeController.h"
#include "Modules/Scan/tests/HandwrittenNote.h"
#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/UserActivity.h"
#include "Platform/UI/UITestDriver.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace {

// Corners run top left, top right, bottom left, bottom right, in pixels of the 1200 x 1600 photos.
// The test reads index 0 as the top left and index 3 as the bottom right.
const croptest::Corners kFirst{{{200, 250}, {1000, 300}, {250, 1300}, {950, 1350}}};
const croptest::Corners kSecond{{{150, 200}, {1050, 220}, {180, 1400}, {1000, 1380}}};

class ScanFlowTest : public fwtest::AppLaunchFixture {
protected:
    // The base set-up comes first because the camera folder is made inside its sandbox. The tests
    // launch the app themselves, so the permission, the camera source and the modules are all in
    // place before the launch.
    void SetUp() override {
        AppLaunchFixture::SetUp();
        pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
        // Frames are delivered one at a time, so each shot films a known photo.
        pf::CaptureSession::setAutomaticFrameDelivery(false);
        // A folder of two page photos is the camera, as the host's --camera.
        auto folder = sandbox.root() / "camera";
        std::filesystem::create_directories(folder);
        // The shots are expected in the order of these names: page 0 is compared with kFirst and
        // page 1 with kSecond.
        cv::imwrite((folder / "1.jpg").string(), croptest::pagePhoto(1200, 1600, kFirst)->uprightBGRA());
        cv::imwrite((folder / "2.jpg").string(), croptest::pagePhoto(1200, 1600, kSecond)->uprightBGRA());
        pf::CaptureDevice::setDefaultSource(folder.string());
        AppModules::install({{"library", DXLibraryAppModule::install}, {"scan", DXScanAppModule::install}});
    }
    // The main loop runs on for 0.5 s and pending model work settles before anything is taken
    // down, so late callbacks still find the app and its sandbox.
    void TearDown() override {
        bool passed = false;
        pf::DispatchQueue::main()->asyncAfter(0.5, [&passed] { passed = true; });
        pf::RunLoop::main().runUntil([&passed] { return passed; });
        modeltest::settle();
        AppModules::install({});
        // Values a test activated must not reach the tests after it.
        std::filesystem::remove(DXRemoteConfig::activatedFile());
        // Reset only after the file is gone, so that the shared configuration cannot pick the
        // activated values up again.
        DXRemoteConfig::shared().reset();
        // The capture device, the frame delivery and the run loop's virtual time are settings of
        // the whole process, so each is put back for the tests that follow.
        pf::CaptureDevice::removeDefaultDevice();
        pf::CaptureSession::setAutomaticFrameDelivery(true);
        AppLaunchFixture::TearDown();
        pf::RunLoop::main().setVirtualTime(false);
    }

    // Opens the scanner through the quick action, as a cold launch from it does.
    std::shared_ptr<DXScanMainCameraViewController> openScanner(pf::UITestDriver& driver) {
        // The flow is presented over the app's window in a navigation controller of its own, with
        // the scan screen on top of that stack. What is found instead goes into the failure
        // message.
        app->performActionForShortcutItem({AppMainDelegate::kShortcutPhotoCapture, ""}, nullptr);
        driver.run(2);
        auto* top = app->window()->topPresentedViewController();
        auto* presented = dynamic_cast<pf::NavigationController*>(top);
        if (!presented) {
            // ADD_FAILURE rather than an ASSERT macro, which returns void and cannot be used in a
            // function with a result. Callers therefore have to assert the returned pointer.
            ADD_FAILURE() << "on top: " << (top ? top->className() : "nothing");
            return nullptr;
        }
        auto scanner = std::dynamic_pointer_cast<DXScanMainCameraViewController>(presented->topViewController());
        if (!scanner) ADD_FAILURE() << "on top: " << presented->topViewController()->className();
        // The camera starts its session on its own queue, which virtual-time
        // runs do not wait for; frames pulled before it runs are refused.
        if (scanner && !pf::RunLoop::main().runUntil([&] { return scanner->camera()->captureSession()->isRunning(); }))
            ADD_FAILURE() << "the scanner's camera never started";
        // A scanner whose camera never started is still returned; the test is already marked as
        // failed by then.
        return scanner;
    }

};

TEST_F(ScanFlowTest, TwoBatchShotsAndDoneMakeANewLibraryDocumentAndOpenThePreview) {
    app = AppMain::launch();
    pf::UITestDriver driver(app->window());
    // Sets a different operation first, so the "scan" checked below can only come from opening the
    // scanner.
    DXRateModuleApi::shared().updateWithOperation("share");
    auto scanner = openScanner(driver);
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->currentMode(), long(DXScanMode::batch));
    // Loading offers the scanning shortcut and names the rating operation.
    auto activity = pf::UserActivity::current();
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->activityType(), "quillstack.app.shortcut.scan");
    EXPECT_EQ(scanner->userActivity, activity);
    // The launched app's string table turns the keyword keys into texts.
    EXPECT_TRUE(activity->keywords.count("scan document"));
    // A raw key left among the keywords would mean that the string table was not applied.
    EXPECT_FALSE(activity->keywords.count("siri_kw_scan_2"));
    EXPECT_EQ(DXRateModuleApi::shared().operationType, "scan");
    auto batch = std::dynamic_pointer_cast<DXScanBatchModeController>(scanner->currentModeController());
    ASSERT_TRUE(batch);
    // The shared list may already hold documents, so only the growth by one is checked later.
    const std::size_t before = DXImageFolderArrayAgg::shared().list.size();

    // Each round hands over exactly one frame, gives it 0.3 s to be handled and then taps the
    // shutter, so shot 1 films 1.jpg and shot 2 films 2.jpg.
    for (int shot = 1; shot <= 2; ++shot) {
        ASSERT_TRUE(scanner->camera()->captureSession()->deliverNextFrame());
        driver.run(0.3);
        ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
        // The badge shows that the page has been added, and isCapturing() that the capture is
        // over. Waiting for both keeps the next frame from arriving in the middle of this shot.
        ASSERT_TRUE(modeltest::runUntil([&] { return batch->saveButton()->badge() == shot && !scanner->isCapturing(); }))
            << "shot " << shot;
        driver.run(0.5);
    }
    auto doc = scanner->model();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageCount(), 2u);
    EXPECT_TRUE(scanner->currentModeOnly());  // the bar is locked while the batch holds pages

    ASSERT_TRUE(driver.tap(driver.findByLabel("Pages")));
    driver.run(1);
    auto nav = scanner->navigationController();
    ASSERT_TRUE(nav);
    auto crop = std::dynamic_pointer_cast<DXScanCropViewController>(nav->topViewController());
    ASSERT_TRUE(crop);
    // The crop screen's items are not there at once; tapping done earlier could save fewer than
    // two pages.
    ASSERT_TRUE(modeltest::runUntil([&] { return crop->modelItems().size() == 2; }));
    driver.run(1.1);
    ASSERT_TRUE(driver.tap(crop->saveButton().get()));
    // Saving runs in the background, and the crop screen giving up the top of the stack is the
    // sign that it has finished.
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }, 60));
    modeltest::settle();
    driver.run(1);
    auto preview = std::dynamic_pointer_cast<DXPreviewController>(nav->topViewController());
    ASSERT_TRUE(preview);
    // Compares pointers: the preview must show the very document that the scanner filled, not
    // another one with the same pages.
    EXPECT_EQ(preview->model(), doc);

    // The library lists the document, its record has both pages with their
    // corners, the default filter and style 0, and its page images are the
    // corrected pages.
    auto& library = DXImageFolderArrayAgg::shared();
    EXPECT_EQ(library.list.size(), before + 1);
    // A list made afresh, so finding the document does not rest on the entry in the shared list
    // checked above. It is matched by name, as the objects differ.
    auto reloaded = DXImageFolderArrayAgg::create();
    bool listed = false;
    for (const auto& item : reloaded->list)
        if (item && item->name() == doc->name()) listed = true;
    EXPECT_TRUE(listed);
    EXPECT_FALSE(doc->isDraft());
    const croptest::Corners* corners[2] = {&kFirst, &kSecond};
    for (long i = 0; i < 2; ++i) {
        auto info = doc->imageModifiedInfoWithIndex(i);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->filterType(), loadDefaultFilterType());
        EXPECT_EQ(int(info->style()), 0);
        // The corners are detected in the photo, so they may be off by up to 40 pixels. That is
        // still tight enough to catch swapped pages: the left corners lie at 200 and 150, 50
        // apart. The bottom corners, at 1350 and 1380, could not tell the pages apart.
        EXPECT_NEAR(info->topLeft().x, (*corners[i])[0].x, 40) << "page " << i;
        EXPECT_NEAR(info->bottomRight().y, (*corners[i])[3].y, 40) << "page " << i;
        auto page = doc->composeImageWithIndex(i, false);
        ASSERT_TRUE(page);
        // The photo is 1200 wide but the sheet's top edge only about 800 on the first and 900 on
        // the second, so a page stored without cropping fails here.
        EXPECT_LT(page->pixelWidth(), 1200);
    }
    EXPECT_EQ(scanner->pageStartIndex(), 2);

    // Exactly one success event per shot: the steps after the shots, cropping and saving, must not
    // log another.
    int shots = 0;
    for (const auto& e : DXAnalyticsService::shared().events()) {
        if (e.name != "dx_1_1_scan_succ") continue;
        ++shots;
        for (const char* key : {"is_auto", "is_recog", "is_capt", "flash"}) EXPECT_TRUE(e.parameters.count(key)) << key;
        EXPECT_EQ(e.parameters.at("is_capt").asString(), "YES");
    }
    EXPECT_EQ(shots, 2);
}

TEST_F(ScanFlowTest, LeavingWithoutDoneDeletesTheTemporaryDocumentAndDismissesTheFlow) {
    app = AppMain::launch();
    pf::UITestDriver driver(app->window());
    auto scanner = openScanner(driver);
    ASSERT_TRUE(scanner);
    auto batch = std::dynamic_pointer_cast<DXScanBatchModeController>(scanner->currentModeController());
    ASSERT_TRUE(batch);
    // Opening alone makes no document.
    EXPECT_FALSE(scanner->model());
    // One shot is enough to create the temporary document that the close button then has to ask
    // about.
    ASSERT_TRUE(scanner->camera()->captureSession()->deliverNextFrame());
    driver.run(0.3);
    ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
    ASSERT_TRUE(modeltest::runUntil([&] { return batch->saveButton()->badge() == 1 && !scanner->isCapturing(); }));
    driver.run(0.5);  // the capture's loading cover fades
    auto doc = scanner->model();
    ASSERT_TRUE(doc);
    // The path is taken now, since the scanner lets go of the document on discard. Seeing the
    // folder exist first gives its later absence a meaning.
    auto folder = doc->folderPath();
    ASSERT_TRUE(std::filesystem::exists(folder));

    // Close asks first; "Discard" deletes the scan's own document.
    EXPECT_TRUE(batch->cancelButton()->isSelected());
    ASSERT_TRUE(driver.tap(batch->cancelButton().get()));
    driver.run(0.5);
    auto alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), std::string(DXScanBatchModeController::kExitTitle));
    ASSERT_TRUE(driver.tapAlertAction("Discard"));
    driver.run(0.5);
    modeltest::settle();
    // After the discard the scanner is back to its state before the first shot: no document, an
    // empty badge and an unlocked mode bar.
    EXPECT_FALSE(scanner->model());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(batch->saveButton()->badge(), 0);
    EXPECT_FALSE(scanner->currentModeOnly());

    // Without pages, close leaves at once.
    ASSERT_TRUE(driver.tap(batch->cancelButton().get()));
    driver.run(1);
    // Whatever is on top now may have no navigation controller. The null pointer then goes through
    // dynamic_cast as null, which passes as well: the check is only that no scan screen is on top.
    EXPECT_FALSE(dynamic_cast<DXScanMainCameraViewController*>(
        app->window()->topPresentedViewController()->navigationController()
            ? app->window()->topPresentedViewController()->navigationController()->topViewController().get()
            : nullptr));
}

TEST_F(ScanFlowTest, TheLaunchedScannerOffersActivatedGreetingCardStylesAndSavesACardPage) {
    // Styles activated by an earlier launch's fetch, as they are kept on disk.
    const char* activated = R"({"scan_greeting_card_style_list": [
      {"style": "local", "backImage": {"any": "scan_greeting_stars_back"},
       "assistImage": {"any": "scan_greeting_stars_assist"}, "previewImage": {"any": "scan_greeting_stars_preview"},
       "coverImage": {"any": "scan_greeting_stars_cover"},
       "imageSize": {"w": 1200, "h": 900}, "textRect": {"x": 200, "y": 260, "w": 800, "h": 420}}]})";
    // The folder for activated values may not exist yet in a new sandbox, and the write needs it.
    std::filesystem::create_directories(DXRemoteConfig::activatedFile().parent_path());
    ASSERT_TRUE(pf::file::writeAtomically(DXRemoteConfig::activatedFile(), std::string(activated)));
    // Drops what the shared configuration already holds, so the values just written are the ones
    // the launch finds.
    DXRemoteConfig::shared().reset();
    // A folder apart from the two page photos, so that the note is the only picture the camera can
    // deliver. It replaces the source chosen in SetUp() and must do so before the scanner opens.
    auto note = sandbox.root() / "note";
    std::filesystem::create_directories(note);
    cv::imwrite((note / "note.jpg").string(), scantest::handwrittenNote(1500, 2000, 7));
    pf::CaptureDevice::setDefaultSource(note.string());

    app = AppMain::launch();
    pf::UITestDriver driver(app->window());
    auto scanner = openScanner(driver);
    ASSERT_TRUE(scanner);
    // The mode bar has this name only if the activated style was read and found usable, so the tap
    // also tests the configuration.
    ASSERT_TRUE(driver.tap(driver.findByText("Greeting Card")));
    driver.run(1);
    auto mode = std::dynamic_pointer_cast<DXScanGreetingCardModeController>(scanner->currentModeController());
    ASSERT_TRUE(mode);
    // The guide comes up on the mode's first start and covers the window. Until its button is
    // tapped it lies over the shutter and no style is chosen.
    ASSERT_TRUE(mode->guideView());
    ASSERT_TRUE(driver.tap(mode->guideView()->doneButton().get()));
    driver.run(2);
    ASSERT_TRUE(scanner->camera()->captureSession()->deliverNextFrame());
    driver.run(0.3);
    ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
    // The scanner has no document until the shot is saved, so the pointer is tested before its
    // page count.
    ASSERT_TRUE(modeltest::runUntil([&] { return scanner->model() && scanner->model()->pageCount() == 1; }, 60));
    modeltest::settle();
    driver.run(1);

    auto doc = scanner->model();
    EXPECT_FALSE(doc->isDraft());
    EXPECT_TRUE(doc->isFestivalCard());
    auto page = doc->composeImageWithIndex(0, false);
    ASSERT_TRUE(page);
    // The page takes its size from the style's imageSize, 1200 x 900, and not from the upright
    // 1500 x 2000 photo.
    EXPECT_EQ(page->pixelWidth(), 1200);
    EXPECT_EQ(page->pixelHeight(), 900);
    auto reloaded = DXImageFolderArrayAgg::create();
    bool listed = false;
    for (const auto& item : reloaded->list) listed = listed || (item && item->name() == doc->name());
    EXPECT_TRUE(listed);
    // Unlike the batch flow, which opens the preview on the scanner's own stack, a card in a new
    // document is shown on a result page presented in its own navigation controller.
    auto* top = app->window()->topPresentedViewController();
    auto* result = top ? dynamic_cast<pf::NavigationController*>(top) : nullptr;
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::dynamic_pointer_cast<DXPreviewResultViewController>(result->topViewController()));
}

}  // namespace
