// The camera screens on the capture stand-in: layout figures, the camera
// permission in its three states, the hold test leading to an automatic shot
// after the countdown, the photo cap, and album imports with their progress
// and failures.

#include "Modules/Scan/Camera/DXScanBasicCameraViewController.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/Camera/tests/CameraTestSupport.h"
#include "Modules/Scan/Crop/tests/CropTestSupport.h"
#include "Modules/Scan/DXScanEasyCameraViewController.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Photos/PHAsset.h"
#include "Modules/Scan/Import/DXScanImportModuleApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Runs the camera screens from input to outcome: a filmed page goes through camera and detector,
// or album assets go through the picker, and the result is read from this recording delegate, the
// analytics events and the alerts. The delegate answers the process step at once with its verdict,
// and the screen then reports the finish. CameraScreenTest prepares the page and presents the
// screen; a derived fixture adds album imports. Analytics and toasts are shared between tests, so
// they are reset during setup. Much of the work completes on the main run loop, which tests turn
// before they look.
struct EasyDelegate : DXScanEasyCameraViewControllerDelegate {
    std::vector<pf::Size> processed;
    std::vector<QuadrilateralPtr> quads;
    std::vector<std::pair<bool, bool>> finished;
    bool verdict = true;
    int loaded = 0;
    void scannerWillProcess(DXScanEasyCameraViewController&, const pf::ImagePtr& image, const Quadrilateral& quad,
                            std::function<void(bool)> completion) override {
        // A null image is recorded as an empty size, so the number of entries still equals the
        // number of calls.
        processed.push_back(image ? image->size() : pf::Size{});
        quads.push_back(Quadrilateral::make(quad));
        completion(verdict);
    }
    // The pair is success first, then whether the pages came from an import.
    void scannerDidFinish(DXScanEasyCameraViewController&, bool ok, bool isImport) override { finished.push_back({ok, isImport}); }
    void scannerWillLayoutTo(DXScanEasyCameraViewController&, pf::Size) override {}
    bool scannerShouldClose(DXScanEasyCameraViewController&) override { return true; }
    void scannerDidLoadView(DXScanEasyCameraViewController&) override { ++loaded; }
};

class CameraScreenTest : public fwtest::CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
        DXToast2::resetForTesting();
        // The corners are given as top left, top right, bottom left, bottom right, in pixels of
        // the 720 x 960 page. The automatic shot is later compared with the first one.
        page = croptest::pagePhoto(720, 960, {{{120, 150}, {600, 170}, {140, 800}, {580, 790}}});
        film(page->uprightBGRA());
    }
    void TearDown() override {
        // Turns the main loop for half a second before the screen is released, so that work
        // already queued for it runs while it and its navigation controller still exist.
        bool passed = false;
        pf::DispatchQueue::main()->asyncAfter(0.5, [&passed] { passed = true; });
        pf::RunLoop::main().runUntil([&passed] { return passed; });
        screen.reset();
        nav.reset();
        CameraTest::TearDown();
    }

    // Presents the one-shot capture screen in the app's navigation controller.
    void showEasyCamera() {
        screen = std::make_shared<DXScanEasyCameraViewController>();
        // Set before presenting, because loading the view reports to the delegate and a later
        // assignment would miss that call.
        screen->delegate = delegate;
        nav = std::make_shared<DXBaseNavigationController>(screen);
        root->presentViewController(nav, false);
        driver.run(1);
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& e : DXAnalyticsService::shared().events()) names.push_back(e.name);
        return names;
    }
    // Returns the first event of that name, or null. The pointer leads into a static copy of the
    // event list that the next call overwrites, so a result must be used before event() is called
    // again.
    const DXAnalyticsEvent* event(const std::string& name) const {
        static std::vector<DXAnalyticsEvent> keep;
        keep = DXAnalyticsService::shared().events();
        for (const auto& e : keep)
            if (e.name == name) return &e;
        return nullptr;
    }

    pf::ImagePtr page;
    std::shared_ptr<DXScanEasyCameraViewController> screen;
    std::shared_ptr<DXBaseNavigationController> nav;
    std::shared_ptr<EasyDelegate> delegate = std::make_shared<EasyDelegate>();
};

TEST_F(CameraScreenTest, LayoutLeavesThePhoneBottomAreaAndAThreeByFourPreview) {
    auto s = std::make_shared<DXScanBasicCameraViewController>();
    pf::Size screenSize = DXUIDesign::size();
    pf::EdgeInsets insets = DXUIDesign::safeAeraInsets();
    // What is left under a 3:4 preview of full width after the safe areas, counted as at least 20,
    // and the navigation bar. On a 390 x 844 screen with insets 47 and 34 that is 844 - 520 - 81 -
    // 44 = 199. On short screens the result may not drop below 64.
    double expected = screenSize.height - screenSize.width * 4 / 3 - std::max(insets.top + insets.bottom, 20.0) -
                      DXUIDesign::navigationBarHeight();
    auto info = s->calculateLayoutInfo();
    EXPECT_FALSE(info.isFull);
    EXPECT_DOUBLE_EQ(info.bottomHeight, std::max(expected, 64.0));
    if (screenSize == pf::Size{390, 844} && insets.top == 47 && insets.bottom == 34 &&
        DXUIDesign::navigationBarHeight() == 44)
        EXPECT_DOUBLE_EQ(info.bottomHeight, 199);
    // The short side sets the preview in both directions: 390 x 4 / 3 = 520 becomes the height in
    // portrait and the width in landscape.
    EXPECT_EQ(s->calculatePreviewSizeWithSize({390, 844}), (pf::Size{390, 520}));
    EXPECT_EQ(s->calculatePreviewSizeWithSize({844, 390}), (pf::Size{520, 390}));
    EXPECT_EQ(s->modeToolInsets(), (pf::EdgeInsets{0, 0, info.bottomHeight, 0}));
    EXPECT_FALSE(s->dx_shouldNavigationReturn());
}

TEST_F(CameraScreenTest, CameraPermissionGrantedDeniedAndNotYetAsked) {
    struct Case {
        const char* name;
        pf::CaptureAuthorizationStatus status;
        bool answer;
        std::vector<std::string> events;
        bool alert;
    };
    // The answer matters just for the two cases not yet asked; the others never put the question
    // and so log no permission event. An alert is expected wherever access ends up missing.
    const Case cases[] = {
        {"granted", pf::CaptureAuthorizationStatus::Authorized, true, {}, false},
        {"denied", pf::CaptureAuthorizationStatus::Denied, true, {}, true},
        {"restricted", pf::CaptureAuthorizationStatus::Restricted, true, {}, true},
        {"not yet asked, allowed", pf::CaptureAuthorizationStatus::NotDetermined, true,
         {"dx_0_app_camera_auth_show", "dx_0_app_camera_auth_succ"}, false},
        {"not yet asked, refused", pf::CaptureAuthorizationStatus::NotDetermined, false,
         {"dx_0_app_camera_auth_show", "dx_0_app_camera_auth_cancel"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DXAnalyticsService::shared().reset();
        // Status and answer must be in place before the screen is shown, since showing it starts
        // the permission check.
        pf::CaptureDevice::setAuthorizationStatus(c.status);
        pf::CaptureDevice::setAccessRequestAnswer(c.answer);
        showEasyCamera();
        // With no expected events this wait ends at once. The second of running that follows gives
        // an unexpected event or alert time to appear.
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return eventNames().size() >= c.events.size(); }));
        driver.run(1);
        std::vector<std::string> auth;
        // The screen may log other events too, so the comparison keeps those with the permission
        // prefix, in the order they were logged.
        for (const auto& n : eventNames())
            if (n.rfind("dx_0_app_camera_auth_", 0) == 0) auth.push_back(n);
        EXPECT_EQ(auth, c.events);
        if (c.status == pf::CaptureAuthorizationStatus::NotDetermined) {
            // The last expected event is the outcome, success or cancel, and both carry the error
            // code 0.
            const auto* e = event(c.events.back());
            ASSERT_TRUE(e);
            EXPECT_EQ(e->parameters.at("errorCode"), pf::Value("0"));
        }
        auto* alert = driver.topAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->alertTitle(), "Attention");
            EXPECT_EQ(alert->message(), "app_name_has_no_permission_to_use_camera");
            ASSERT_TRUE(driver.tapAlertAction("Cancel"));
            driver.run(1);
            EXPECT_FALSE(root->presentedViewController()) << "cancel closes the camera screen";
        } else {
            // Without an alert nothing closes the screen, and the next case needs the root
            // controller free to present a new one.
            nav->dismissViewController(false);
        }
        screen.reset();
        nav.reset();
        driver.run(1);
    }
}

TEST_F(CameraScreenTest, SteadyOutlineHoldsAndTheCountdownTakesTheShotAutomatically) {
    pf::CaptureDevice::setAuthorizationStatus(pf::CaptureAuthorizationStatus::Authorized);
    showEasyCamera();
    ASSERT_EQ(delegate->loaded, 1);
    ASSERT_TRUE(screen->cameraToolView()->isAutoCapture());
    // The detector sees the same large page in every frame ("Hold still").
    pf::RectangleObservation o;
    // Corners are fractions of the frame with y growing upwards, so the top corners have the
    // larger y.
    o.bottomLeft = {0.15, 0.15};
    o.bottomRight = {0.85, 0.15};
    o.topRight = {0.85, 0.85};
    o.topLeft = {0.15, 0.85};
    o.boundingBox = {0.15, 0.15, 0.7, 0.7};
    o.confidence = 1;
    // Replaces the detector's rectangle search with a fixed answer. The observation is captured by
    // value, so the lambda does not depend on this local, and an identical outline in each report
    // is what makes the page count as steady.
    screen->scanDetector()->setRectangleRequest(
        [o](const cv::Mat&, const pf::RectangleDetectionOptions&, std::string&) {
            return std::optional<std::vector<pf::RectangleObservation>>{{o}};
        });
    auto session = screen->camera()->captureSession();
    ASSERT_TRUE(waitUntilRunning(session));
    // Frames go through the camera and the detector until the hold test
    // reports a hold (from the second steady report on), which starts the
    // shutter's countdown.
    for (int i = 0; i < 6 && screen->captureView()->state() == 0u; ++i) {
        ASSERT_TRUE(session->deliverNextFrame());
        // The result is not asserted: one steady report is not enough for a hold, so the first
        // wait can run its full 2 s before the next frame is sent. Six frames bound the loop if no
        // hold comes.
        pf::RunLoop::main().runUntil([&] { return screen->captureView()->state() == 1u; }, 2);
        driver.run(0.05);
    }
    ASSERT_EQ(screen->captureView()->state(), 1u);
    ASSERT_TRUE(screen->holdState().lastDetectedTime() > 0);
    // Saves a picture if the variable is set; the checks do not depend on it.
    if (const char* dir = std::getenv("FW_SCREENSHOT_DIR")) driver.saveScreenshot(std::filesystem::path(dir) / "one_shot_camera.png");
    // The shutter sits centred in the bottom area, the cancel and album buttons beside it.
    pf::Rect shutter = screen->captureView()->convertRectTo(screen->captureView()->bounds(), nullptr);
    EXPECT_NEAR(shutter.midX(), window->bounds().width() / 2, 0.5);
    EXPECT_GT(shutter.minY(), screen->contentView()->convertRectTo(screen->contentView()->bounds(), nullptr).maxY());
    pf::Rect cancel = screen->cancelButton()->convertRectTo(screen->cancelButton()->bounds(), nullptr);
    EXPECT_NEAR(cancel.minX(), 32, 0.5);
    EXPECT_NEAR(cancel.midY(), shutter.midY(), 0.5);
    // The hold was reported a moment ago and the countdown takes 1.6 s, so nothing may have been
    // processed yet.
    EXPECT_TRUE(delegate->processed.empty());
    // The countdown runs on the clock and ends in an automatic capture.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return !delegate->finished.empty(); }, 30));
    ASSERT_EQ(delegate->processed.size(), 1u);
    // The photo has the filmed size: its longer side is under the 2800-pixel cap, so it is not
    // reduced.
    EXPECT_EQ(delegate->processed[0], (pf::Size{720, 960}));
    ASSERT_TRUE(delegate->quads[0]);
    // The quad is in the photo's points and lies on the filmed page.
    EXPECT_NEAR(delegate->quads[0]->topLeft.x, 120, 60);
    EXPECT_NEAR(delegate->quads[0]->topLeft.y, 150, 60);
    EXPECT_EQ(delegate->finished[0], (std::pair<bool, bool>{true, false}));
    EXPECT_FALSE(screen->isCapturing());
}

TEST_F(CameraScreenTest, HoldNeedsAutoCaptureOnAndAnyOtherStatusRestartsIt) {
    showEasyCamera();
    auto full = DXScanDetectViewController::loadFullNormQuad();
    auto quad = Quadrilateral::make(pf::Rect{0.1, 0.1, 0.8, 0.8});
    auto& d = *screen->scanDetector();
    // Reports are fed straight to the screen, without frames, so the order of statuses is exact. A
    // hold takes two status-2 reports in a row; 2, 1, 2 does not qualify.
    screen->scanController(d, 2, quad);
    screen->scanController(d, 1, quad);
    screen->scanController(d, 2, quad);
    EXPECT_EQ(screen->captureView()->state(), 0u) << "a status-1 report in between restarts the count";
    // A new object with the same corners completes the hold, so steadiness depends on the
    // outline's shape and not on receiving the same pointer.
    screen->scanController(d, 2, Quadrilateral::make(*quad));
    EXPECT_EQ(screen->captureView()->state(), 1u);
    // Back to 0, so that a countdown wrongly started with auto capture off would be visible in the
    // last check.
    screen->captureView()->setState(0);
    screen->cameraToolView()->setIsAutoCapture(false);
    auto before = screen->holdState().lastDetectedQuad();
    // A clearly different quad is sent, so the unchanged stored outline shows that the report was
    // ignored and not merely stored again.
    screen->scanController(d, 2, full);
    EXPECT_EQ(screen->holdState().lastDetectedQuad(), before) << "with auto capture off nothing changes";
    EXPECT_EQ(screen->captureView()->state(), 0u);
}

TEST_F(CameraScreenTest, PhotosAreCappedAtTwentyEightHundredPixels) {
    auto big = pf::Image::fromMat(cv::Mat(3024, 4032, CV_8UC4, cv::Scalar::all(128)));
    auto bounded = DXScanBasicCameraViewController::boundedPhoto(big);
    ASSERT_TRUE(bounded);
    // The longer side is brought to 2800 and the other follows: 3024 x 2800 / 4032 = 2100.
    EXPECT_EQ(bounded->pixelWidth(), 2800);
    EXPECT_EQ(bounded->pixelHeight(), 2100);
    auto fits = pf::Image::fromMat(cv::Mat(2100, 2800, CV_8UC4, cv::Scalar::all(128)));
    // A photo exactly at the limit comes back as the same object, without a copy or rescaling.
    EXPECT_EQ(DXScanBasicCameraViewController::boundedPhoto(fits), fits);
}

class CameraAlbumImportTest : public CameraScreenTest {
protected:
    // Runs an import of `assets` through the picker; returns the loading
    // texts seen, in order.
    // The photo picker the album import pushed on the camera's navigation stack.
    std::shared_ptr<KPAlbumImagesController> shownPicker() {
        // Null when the screen has no navigation controller or when something other than the
        // picker is on top.
        auto navigation = screen->navigationController();
        return navigation ? std::dynamic_pointer_cast<KPAlbumImagesController>(navigation->topViewController()) : nullptr;
    }
    // Both outputs belong to the caller and are written from the callbacks. The result must be
    // empty on entry, because the wait below ends as soon as it holds a value; a left-over one
    // would end it before the import had finished.
    std::vector<std::string> runImport(std::vector<pf::PHAssetPtr> assets, std::optional<bool>& result, int& processed,
                                       bool verdict = true) {
        std::vector<std::string> texts;
        screen->importFromAlbumWithLimited(
            long(assets.size()),
            [&processed, verdict](const pf::ImagePtr&, const QuadrilateralPtr& quad, std::function<void(bool)> cont) {
                ++processed;
                // A missing quad counts as a refusal even if the verdict is true, so a successful
                // import also shows that a page outline was passed along.
                cont(verdict && quad != nullptr);
            },
            [&result](bool ok) { result = ok; });
        driver.run(1);
        auto picker = shownPicker();
        EXPECT_TRUE(picker);
        if (!picker) return texts;
        // The photos picked, then the picker's import button.
        picker->selectedAssetArray = std::move(assets);
        picker->saveImportPhotos();
        auto loading = dxt_loadingView(*screen->view());
        // The condition doubles as a sampler: at each evaluation it looks at the loading text and
        // stores it if it is neither empty nor the same as the last one stored. What comes back is
        // the sequence of changes, not one entry per turn of the loop.
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] {
            const std::string& t = loading->textLabel()->text();
            if (!t.empty() && (texts.empty() || texts.back() != t)) texts.push_back(t);
            return result.has_value();
        }, 30));
        driver.run(1);
        return texts;
    }
};

TEST_F(CameraAlbumImportTest, ThreePhotosShowTheirProgressAndEachReachesTheProcessStep) {
    showEasyCamera();
    std::vector<pf::PHAssetPtr> assets;
    for (int i = 0; i < 3; ++i) assets.push_back(pf::PHAsset::makeImage("photo-" + std::to_string(i), page));
    std::optional<bool> result;
    int processed = 0;
    auto texts = runImport(assets, result, processed);
    // The counter starts at 0 before the first photo is done, so three photos give four texts.
    EXPECT_EQ(texts, (std::vector<std::string>{"0 / 3", "1 / 3", "2 / 3", "3 / 3"}));
    EXPECT_EQ(processed, 3);
    EXPECT_EQ(result, true);
    EXPECT_FALSE(driver.topAlert());
    EXPECT_FALSE(screen->isImporting());
}

TEST_F(CameraAlbumImportTest, ABadPhotoIsReportedAndAnImportWithoutPagesShowsTheFailureAlert) {
    showEasyCamera();
    // A single pixel cannot serve as a page: it never reaches the process step and is logged as
    // one failure, while the good photo beside it keeps the whole import successful.
    auto tiny = pf::Image::fromMat(cv::Mat(1, 1, CV_8UC4, cv::Scalar::all(0)));
    std::optional<bool> result;
    int processed = 0;
    runImport({pf::PHAsset::makeImage("good", page), pf::PHAsset::makeImage("tiny", tiny)}, result, processed);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(result, true);
    auto names = eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "dx_1_2_import_fail"), 1);

    // Cleared because runImport waits for this value to be set.
    result.reset();
    processed = 0;
    // The photo itself is fine, but the process step refuses it. The import then ends with no page
    // at all, which is what brings up the alert.
    runImport({pf::PHAsset::makeImage("refused", page)}, result, processed, false);
    EXPECT_EQ(result, false);
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "import_failed_tips");
}

TEST_F(CameraAlbumImportTest, CapturesAndImportsExcludeEachOther) {
    showEasyCamera();
    std::optional<bool> first, second;
    // The import counts as running from this call on, before the picker appears. The process step
    // may be null here because no photo is ever picked.
    screen->importFromAlbumWithLimited(1, nullptr, [&](bool ok) { first = ok; });
    EXPECT_TRUE(screen->isImporting());
    screen->importFromAlbumWithLimited(1, nullptr, [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    std::optional<bool> captured;
    // Like the second import, this is turned down within the call: the result is checked without
    // turning the run loop.
    screen->captureFromCameraWithIsAuto(false, nullptr, [&](bool ok) { captured = ok; });
    EXPECT_EQ(captured, false);
    driver.run(1);
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    // Closing the picker without a choice ends the first import with false and clears the
    // importing flag, so the screen is free again.
    picker->closeImportPhotos();
    driver.run(1);
    EXPECT_EQ(first, false);
    EXPECT_FALSE(screen->isImporting());
}

}  // namespace

namespace {

// Counts how often the screen asks for leave to close and answers with allowClose; the recording
// is inherited.
struct ClosingDelegate : EasyDelegate {
    bool allowClose = true;
    int asked = 0;
    bool scannerShouldClose(DXScanEasyCameraViewController&) override {
        ++asked;
        return allowClose;
    }
};

TEST_F(CameraScreenTest, OneShotScreenTakesItsAreaOnlyBeforeLoadingAndClosesAsItsDelegateSays) {
    // Configured before loading: a fixed area that never starts the countdown.
    screen = std::make_shared<DXScanEasyCameraViewController>();
    screen->configBeforeLoadViewWithEnableDetect(false, {0.2, 0.3, 0.6, 0.25}, "hint", -0.3);
    EXPECT_TRUE(screen->isCustomArea());
    screen->loadViewIfNeeded();
    // Reports a hold directly, which would start the countdown on a screen without a custom area.
    screen->updateCaptureStateWithIsHold(true, 1, 2, Quadrilateral::make(pf::Rect{0.1, 0.1, 0.5, 0.5}));
    EXPECT_EQ(screen->captureView()->state(), 0u);
    EXPECT_EQ(screen->customToast(), "hint");

    // After loading, neither the configuration nor a new area without one counts.
    auto late = std::make_shared<DXScanEasyCameraViewController>();
    late->loadViewIfNeeded();
    // The view already exists, so the call must leave the defaults in place: no custom area, and
    // detection still enabled.
    late->configBeforeLoadViewWithEnableDetect(false, {0.2, 0.3, 0.6, 0.25}, "hint", -0.3);
    EXPECT_FALSE(late->isCustomArea());
    EXPECT_TRUE(late->enableDetect());
    late->setCustomCropArea({0.1, 0.1, 0.2, 0.2}, "other", 0);
    EXPECT_EQ(late->customCropArea(), pf::Rect{});

    // Cancel: a delegate answering no keeps the screen; without a delegate it closes.
    auto closing = std::make_shared<ClosingDelegate>();
    closing->allowClose = false;
    screen = std::make_shared<DXScanEasyCameraViewController>();
    screen->delegate = closing;
    nav = std::make_shared<DXBaseNavigationController>(screen);
    root->presentViewController(nav, false);
    driver.run(1);
    ASSERT_TRUE(driver.tap(screen->cancelButton().get()));
    driver.run(1);
    EXPECT_EQ(closing->asked, 1);
    EXPECT_TRUE(root->presentedViewController());
    // The refusal left the same screen up, so the second tap differs from the first just in having
    // no delegate to ask.
    screen->delegate.reset();
    ASSERT_TRUE(driver.tap(screen->cancelButton().get()));
    driver.run(1);
    EXPECT_FALSE(root->presentedViewController());
}

}  // namespace

namespace {

TEST_F(CameraScreenTest, FramesBelowTheSmallestSideAreSkipped) {
    showEasyCamera();
    // Atomic, as the detector may make its request away from the main thread.
    std::atomic<int> requests{0};
    // An empty list means the frame was examined and nothing was found. The counter therefore
    // separates skipped frames from examined ones, whatever the picture holds.
    screen->scanDetector()->setRectangleRequest([&requests](const cv::Mat&, const pf::RectangleDetectionOptions&, std::string&) {
        ++requests;
        return std::optional<std::vector<pf::RectangleObservation>>{std::vector<pf::RectangleObservation>{}};
    });
    struct Case {
        int width, height;
        bool examined;
    };
    // One side of 127 is enough to skip a frame, however long the other is, and 128 x 128 is the
    // smallest that passes. The first two entries leave out the flag, which then defaults to
    // false.
    const Case cases[] = {{127, 2000}, {2000, 127}, {128, 128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        int before = requests;
        screen->onCameraDidReceiveWithSampleBuffer(pf::SampleBuffer::make(cv::Mat(c.height, c.width, CV_8UC4, cv::Scalar::all(0))), 1);
        ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return !screen->scanDetector()->busy(); }));
        // A skipped frame may never make the detector busy, so the wait above can end at once;
        // this extra time lets a late request show up in the count.
        driver.run(0.5);
        EXPECT_EQ(requests - before, c.examined ? 1 : 0);
    }
}

TEST_F(CameraScreenTest, WithAutoCaptureOffAPhotosQuadIsTheCurrentOutlineScaledToIt) {
    showEasyCamera();
    screen->cameraToolView()->setIsAutoCapture(false);
    // Mat takes rows before columns, so the photo is 600 wide and 800 high.
    auto photo = pf::Image::fromMat(cv::Mat(800, 600, CV_8UC4, cv::Scalar::all(200)));
    QuadrilateralPtr got;
    std::optional<bool> ok;
    screen->processCaptureImage(photo, [&got](const pf::ImagePtr&, const QuadrilateralPtr& quad, std::function<void(bool)> cont) {
        got = quad;
        cont(true);
    }, [&ok](bool r) { ok = r; });
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->topLeft, (pf::Point{0, 0}));
    // The full-frame outline in unit coordinates is scaled by the photo's size, so its far corner
    // goes from 1, 1 to 600, 800.
    EXPECT_EQ(got->bottomRight, (pf::Point{600, 800}));  // nothing detected: the full frame

    std::optional<bool> none;
    // Without a photo the failure is reported within the call and the process step is not used, so
    // it may be null.
    screen->processCaptureImage(nullptr, nullptr, [&none](bool r) { none = r; });
    EXPECT_EQ(none, false);
}

}  // namespace

namespace {

TEST_F(CameraScreenTest, EachLoadedScreenKeepsItsStampAndDetectionResumesOnlyWhileShownAndActive) {
    showEasyCamera();
    auto second = std::make_shared<DXScanEasyCameraViewController>();
    // Loading the view is enough to register a stamp; this screen is never presented.
    second->loadViewIfNeeded();
    auto stamps = DXScanBasicCameraViewController::liveScanningStamps();
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), screen->scanningStamp()), 1);
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), second->scanningStamp()), 1);
    // Copied out first, because the screen is destroyed on the next line and its stamp is then
    // looked up in the list.
    std::int64_t gone = second->scanningStamp();
    second.reset();
    driver.run(0.1);
    stamps = DXScanBasicCameraViewController::liveScanningStamps();
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), gone), 0);
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), screen->scanningStamp()), 1);

    EXPECT_TRUE(screen->isDetecting());
    pf::NotificationCenter::defaultCenter().post(pf::kApplicationDidEnterBackgroundNotification, nullptr);
    screen->pauseDetect();
    // The screen is still presented, so the background state is the one reason for this refusal.
    screen->resumeDetect();
    EXPECT_FALSE(screen->isDetecting()) << "no resume while the app is in the background";
    pf::NotificationCenter::defaultCenter().post(pf::kApplicationWillEnterForegroundNotification, nullptr);
    // Detection was paused explicitly, so it is resumed by a call of its own once the app is back
    // in the foreground.
    screen->resumeDetect();
    EXPECT_TRUE(screen->isDetecting());
    EXPECT_TRUE(pf::Application::shared().isIdleTimerDisabled());
}

}  // namespace

namespace {

TEST_F(CameraScreenTest, WhileTheCameraFocusesAnAutomaticShotIsRefusedAndAManualOneGoesAhead) {
    showEasyCamera();
    // The session's start also installs the focus observer the refusal relies on.
    ASSERT_TRUE(waitUntilRunning(screen->camera()->captureSession()));
    ASSERT_TRUE(screen->camera()->captureSession()->deliverNextFrame());  // a photo is cut from the last frame
    screen->camera()->focusAtPoint({100, 100});
    // The refusal applies just while focusing is under way, so the automatic request follows this
    // wait directly, with no turn of the loop in between.
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return screen->camera()->isAdjustingFocus(); }, 5));
    int processed = 0;
    // Both requests share this step, so a final count of 1 shows that the refused one never got as
    // far as processing.
    auto step = [&processed](const pf::ImagePtr&, const QuadrilateralPtr&, std::function<void(bool)> cont) {
        ++processed;
        cont(true);
    };
    std::optional<bool> automatic, manual;
    screen->captureFromCameraWithIsAuto(true, step, [&](bool ok) { automatic = ok; });
    EXPECT_EQ(automatic, false);
    EXPECT_FALSE(screen->isCapturing());
    screen->captureFromCameraWithIsAuto(false, step, [&](bool ok) { manual = ok; });
    // The flag is up as soon as the request is accepted and has to be down again once the photo
    // has been processed, or later captures and imports would be refused.
    EXPECT_TRUE(screen->isCapturing());
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return manual.has_value(); }, 20));
    EXPECT_TRUE(*manual);
    EXPECT_EQ(processed, 1);
    EXPECT_FALSE(screen->isCapturing());
}

}  // namespace
