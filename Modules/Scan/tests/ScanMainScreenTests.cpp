// The main scan screen on the capture stand-in: the mode list and switching
// by tap and swipe, the bar lock while a batch holds pages, the page
// bookkeeping (discarding only this scan's pages, a refused page) and the
// capture event's properties.

#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"
#include "Modules/Scan/ScanMode/SingleMode/DXScanSingleModeViewController.h"
#include "Modules/Scan/tests/ScanScreenTestSupport.h"
#include "Platform/Photos/PHAsset.h"
#include "Modules/Scan/Import/DXScanImportModuleApi.h"
#include "Modules/Rate/DXRateModuleApi.h"
#include "Modules/Scan/ScanMode/View/DXScanModeStateCell.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/SystemVersion.h"
#include "Platform/Foundation/UserActivity.h"

#include <gtest/gtest.h>

namespace {

// Corners run top left, top right, bottom left, bottom right, in pixels of a 720 × 960 photo. The
// flight test scales the first one into preview points, so the photo size in SetUp and the
// divisors there must change together.
const croptest::Corners kPage{{{120, 150}, {600, 170}, {140, 800}, {580, 790}}};

class ScanMainScreenTest : public scantest::ScanScreenTest {
protected:
    void SetUp() override {
        ScanScreenTest::SetUp();
        film(croptest::pagePhoto(720, 960, kPage)->uprightBGRA());
    }
    // Looks the controller up again on each call and gives null while another mode is current, so
    // callers that dereference the result must first be sure that batch is the current mode.
    std::shared_ptr<DXScanBatchModeController> batch() {
        return std::dynamic_pointer_cast<DXScanBatchModeController>(screen->currentModeController());
    }
    // One frame, then a tap on the shutter; true when a page was stored.
    bool shoot() {
        // Empty until the completion runs, which keeps "no answer yet" apart from "answered, but
        // the page was refused".
        std::optional<bool> stored;
        if (!deliverFrame()) return false;
        driver.run(0.2);
        // Calling the capture directly hands back the stored result, which a tap on the button
        // would not; false marks it as a manual shot.
        screen->captureToModelWithIsAuto(false, [&](bool ok) { stored = ok; });
        // Both conditions are needed: the completion reports the page, while isCapturing tells
        // when the screen can take the next shot.
        bool done = modeltest::runUntil([&] { return stored.has_value() && !screen->isCapturing(); });
        driver.run(1);  // a batch page's flight into the thumbnail ends within 0.7 s
        return done && *stored;
    }
    // The pages go straight into the document without passing through the scan screen, so they
    // stand for content that was there before the scan. Zero pages gives an existing but empty
    // document.
    static DXImageFolderAggPtr documentWithPages(int pages) {
        auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
        // EXPECT is used inside the loop because a fatal ASSERT returns without a value and cannot
        // compile in a function that returns a document.
        for (int i = 0; i < pages; ++i)
            EXPECT_TRUE(croptest::addPage(doc, croptest::pagePhoto(300, 400, {{{20, 20}, {280, 20}, {20, 380}, {280, 380}}}),
                                          croptest::recordWithCorners({{{20, 20}, {280, 20}, {20, 380}, {280, 380}}})));
        return doc;
    }
};

TEST_F(ScanMainScreenTest, OpensInBatchAndSwitchesByTapAndSwipeUntilABatchHoldsPages) {
    // The order of this list drives the rest of the test: the modes run 3, 1, 2, 5, so a left
    // swipe goes from 1 to 2 and from 2 to 5, and 5 has nothing after it.
    auto modes = DXScanModeArrayFactory::modeDisplayInfoDictList();
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].at("mode").asInt(), 3);
    EXPECT_EQ(modes[1].at("mode").asInt(), 1);
    EXPECT_EQ(modes[2].at("mode").asInt(), 2);
    EXPECT_EQ(modes[3].at("mode").asInt(), 5);

    show();
    // A 390 × 844 phone: 199 points under the preview hold a 44-point mode
    // bar above a 155-point control area.
    EXPECT_DOUBLE_EQ(screen->bottomHeight(), 155);
    // The bar and the control area add up to the bottom inset: 44 + 155 = 199.
    EXPECT_DOUBLE_EQ(screen->modeScrollViewHeight(), 44);
    EXPECT_DOUBLE_EQ(screen->modeToolInsets().bottom, 199);
    auto bar = screen->operateToolView();
    EXPECT_EQ(screen->currentMode(), 2);
    // Kept in its own pointer because batch() gives null once another mode is current, and the old
    // controller's detached state is still to be checked.
    auto first = batch();
    ASSERT_TRUE(first && first->isAttached);
    EXPECT_FALSE(screen->model());  // opening makes no document

    // A tap on "Single" attaches the single-page mode; the batch view fades.
    ASSERT_TRUE(driver.tap(driver.findByText("Single")));
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 1);
    EXPECT_FALSE(first->isAttached);
    EXPECT_TRUE(first->view()->isHidden());
    auto single = std::dynamic_pointer_cast<DXScanSingleModeViewController>(screen->currentModeController());
    ASSERT_TRUE(single && single->isAttached);

    // A swipe left moves to the next mode, a short one does nothing, and one
    // past the end stays (the haptic still plays).
    int taps = pf::ImpactFeedbackGenerator::impactCount(pf::ImpactFeedbackStyle::Medium);
    // Ten points of travel stay below what counts as a swipe; the later drags cover 200.
    driver.drag({300, 400}, {290, 400});
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 1);
    driver.drag({300, 400}, {100, 400});
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 2);
    driver.drag({300, 400}, {100, 400});
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 5);
    driver.drag({300, 400}, {100, 400});
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 5);
    // Three impacts come from the three long left drags: 1 to 2, 2 to 5, and the one that stays on
    // 5. The 10-point drag adds none.
    EXPECT_EQ(pf::ImpactFeedbackGenerator::impactCount(pf::ImpactFeedbackStyle::Medium), taps + 3);
    driver.drag({100, 400}, {300, 400});  // back to the batch
    driver.run(0.5);
    // Fatal on purpose: the steps below dereference batch(), which is null in any other mode.
    ASSERT_EQ(screen->currentMode(), 2);

    // A stored batch page locks the bar: only "Batch" shows, taps and swipes
    // do nothing.
    ASSERT_TRUE(deliverFrame());
    driver.run(0.2);
    ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
    // The badge rises when the page has landed in the thumbnail, so this wait covers the storing
    // and the flight as well as the end of the capture.
    ASSERT_TRUE(modeltest::runUntil([&] { return batch()->saveButton()->badge() == 1 && !screen->isCapturing(); }));
    driver.run(0.5);
    EXPECT_TRUE(batch()->cancelButton()->isSelected());
    EXPECT_TRUE(screen->currentModeOnly());
    EXPECT_TRUE(bar->isOnlyMode());
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) driver.screenshot()->writePNG(keep);
    driver.drag({100, 400}, {300, 400});
    driver.run(0.5);
    // Asks the bar directly, without a gesture, for index 0, which is mode 3. The lock has to hold
    // here too; the check below covers both this call and the drag before it.
    bar->changeToModeWithIndex(0);
    EXPECT_EQ(screen->currentMode(), 2);

    // The capture event carries the four properties.
    bool seen = false;
    // Other events may be recorded as well, so the loop picks this one by name; the seen flag
    // keeps the test from passing when the event is absent.
    for (const auto& e : DXAnalyticsService::shared().events())
        if (e.name == "dx_1_1_scan_succ") {
            seen = true;
            EXPECT_EQ(e.parameters.at("is_auto").asString(), "NO");
            EXPECT_EQ(e.parameters.at("is_capt").asString(), "YES");
            EXPECT_EQ(e.parameters.at("flash").asString(), "auto");
            // Just the presence of this property is checked, so its value may be either outcome.
            EXPECT_TRUE(e.parameters.count("is_recog"));
        }
    EXPECT_TRUE(seen);
}

TEST_F(ScanMainScreenTest, LoadingOffersTheScanShortcutAndNamesTheRatingOperation) {
    // Suggestions by the voice assistant come with system version 12.
    struct Row {
        int systemVersion;
        bool prediction;
    };
    for (Row row : {Row{11, false}, Row{12, true}}) {
        SCOPED_TRACE(row.systemVersion);
        // The version has to be set before show(), because the activity is built while the screen
        // loads.
        pf::setSystemMajorVersion(row.systemVersion);
        // A different operation is put in first, so finding "scan" afterwards proves that this
        // load set it. On the second pass it also clears the "scan" left by the first.
        DXRateModuleApi::shared().updateWithOperation("share");
        show();
        auto activity = pf::UserActivity::current();
        ASSERT_TRUE(activity);
        EXPECT_EQ(activity, screen->userActivity);
        EXPECT_EQ(activity->activityType(), "quillstack.app.shortcut.scan");
        EXPECT_TRUE(activity->eligibleForSearch);
        EXPECT_EQ(activity->eligibleForPrediction, row.prediction);
        EXPECT_EQ(activity->suggestedInvocationPhrase, row.prediction ? "Scan and save into your phone" : "");
        EXPECT_EQ(activity->title, "Is there any paper to scan?");
        EXPECT_EQ(activity->keywords.size(), 5u);
        EXPECT_EQ(DXRateModuleApi::shared().operationType, "scan");
        // Dismissing the screen lets the next row present a new one, which loads again under its
        // own version.
        root->dismissViewController(false);
        driver.run(1);
    }
    // The version is global state, so it goes back to the default for the tests that follow.
    pf::setSystemMajorVersion(pf::kDefaultSystemMajorVersion);
}

TEST_F(ScanMainScreenTest, ACapturedBatchPageFliesFromItsOutlineIntoTheThumbnailAndCountsWhenItLands) {
    show();
    auto b = batch();
    ASSERT_TRUE(b);
    ASSERT_TRUE(deliverFrame());
    driver.run(0.2);
    std::optional<bool> stored;
    screen->captureToModelWithIsAuto(false, [&](bool ok) { stored = ok; });
    // Waits for the stored result alone and does not run the clock on as shoot() does, so the
    // checks below see the page still in flight.
    ASSERT_TRUE(modeltest::runUntil([&] { return stored.has_value(); }));
    ASSERT_TRUE(*stored);

    // The page starts on its outline over the preview, scaled from the photo.
    auto* flying = driver.findByIdentifier("scan.batch.flyingPage");
    ASSERT_TRUE(flying);
    auto preview = screen->cameraPreviewView();
    pf::Rect from = preview->convertRectTo(preview->bounds(), screen->view().get());
    // Converting the view's own origin takes its current placement into account, which gives the
    // corner as it appears on screen.
    pf::Point start = flying->convertPointTo({0, 0}, screen->view().get());
    // The first corner is at (120, 150), so the page should start 120/720, a sixth, across the
    // preview and 150/960, about 0.16, down it. The 25 points allow for a detected outline that
    // differs a little from the drawn one.
    EXPECT_NEAR(start.x, from.minX() + kPage[0].x * from.width() / 720, 25);
    EXPECT_NEAR(start.y, from.minY() + kPage[0].y * from.height() / 960, 25);
    // While it flies the page is not counted and the two buttons take no taps.
    EXPECT_EQ(b->saveButton()->badge(), 0);
    EXPECT_FALSE(b->saveButton()->isUserInteractionEnabled());
    EXPECT_FALSE(b->cancelButton()->isUserInteractionEnabled());

    // One second outlasts the flight. The view is then searched for again by identifier, since the
    // earlier pointer may no longer be valid.
    driver.run(1);
    EXPECT_FALSE(driver.findByIdentifier("scan.batch.flyingPage"));
    EXPECT_EQ(b->saveButton()->badge(), 1);
    EXPECT_TRUE(b->saveButton()->isSelected());
    EXPECT_TRUE(b->saveButton()->imageForState(pf::ControlStateSelected));
    EXPECT_TRUE(b->cancelButton()->isSelected());
    EXPECT_FALSE(b->arrowButton()->isHidden());
    EXPECT_TRUE(b->saveButton()->isUserInteractionEnabled());
    EXPECT_TRUE(b->cancelButton()->isUserInteractionEnabled());
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) driver.screenshot()->writePNG(keep);
}

TEST_F(ScanMainScreenTest, OnATabletWithoutRoomUnderThePreviewTheModesFillTheSideColumn) {
    pf::DeviceFacts tablet = pf::Device::current();
    tablet.isPad = true;
    pf::Device::override(tablet);
    // The destructor restores the device even when a failed ASSERT leaves the test early, so later
    // tests do not run as a tablet.
    struct ResetDevice {
        ~ResetDevice() { pf::Device::reset(); }
    } resetDevice;
    // A 3:4 preview as wide as this screen is 768 × 4/3 = 1024 points high, the full height, which
    // leaves nothing below for the bar. The size must be set before show() lays the screen out.
    pf::Screen::main().setBounds({0, 0, 768, 1024});
    pf::Screen::main().setSafeAreaInsets({20, 0, 0, 0});
    pf::Screen::main().setStatusBarHeight(20);
    show();
    ASSERT_TRUE(screen->isPreviewFullScreen());
    auto bar = screen->operateToolView();
    ASSERT_TRUE(bar->isFullScreen);
    pf::Rect column = screen->operationView()->frame();
    EXPECT_EQ(bar->frame(), column);
    EXPECT_DOUBLE_EQ(column.width(), 120);
    auto list = bar->collectionView();
    ASSERT_EQ(list->numberOfItems(0), 4);
    // Item 1 is mode 1, as the mode list runs 3, 1, 2, 5; the upward swipe below therefore ends on
    // mode 2. The cast also checks that the column uses the vertical cell.
    auto single = std::dynamic_pointer_cast<DXScanModeStateVerticalCell>(list->cellForItem({0, 1}));
    ASSERT_TRUE(single);
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) driver.screenshot()->writePNG(keep);
    // A tap on a name in the column switches the mode; an upward swipe moves on.
    ASSERT_TRUE(driver.tap(single.get()));
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 1);
    driver.drag({100, 600}, {100, 500});
    driver.run(0.5);
    EXPECT_EQ(screen->currentMode(), 2);
}

TEST_F(ScanMainScreenTest, AnAlbumImportOpenerImportsOnceAfterAppearingAndGoesStraightToTheCropScreen) {
    screen = std::make_shared<DXScanMainCameraViewController>();
    // The screen is built by hand here instead of through show(), because the flag must be set
    // before the screen appears.
    screen->importOnceAfterAppeared = true;
    nav = std::make_shared<DXBaseNavigationController>(screen);
    root->presentViewController(nav, false);
    driver.run(1);
    auto picker = DXScanImportModuleApi::shared()->currentPicker();
    ASSERT_TRUE(picker);
    // The flag is cleared once the picker is open; this is what stops a second import when the
    // screen appears again.
    EXPECT_FALSE(screen->importOnceAfterAppeared);
    // The selection is filled in directly and saved, which stands in for the user choosing a photo
    // in the picker.
    picker->selectedAssetArray = {pf::PHAsset::makeImage("page", croptest::pagePhoto(720, 960, kPage))};
    picker->saveImportPhotos();
    ASSERT_TRUE(modeltest::runUntil([&] {
        return std::dynamic_pointer_cast<DXScanCropViewController>(nav->topViewController()) != nullptr;
    }, 30));
    auto crop = std::dynamic_pointer_cast<DXScanCropViewController>(nav->topViewController());
    EXPECT_TRUE(crop->isImport());
    // The import keeps the scan screen's current mode, 2 for batch, and passes it on to the crop
    // screen.
    EXPECT_EQ(crop->scanMode(), 2);
    ASSERT_TRUE(screen->model());
    EXPECT_EQ(screen->model()->pageCount(), 1u);
    // Shown again, the screen does not import again.
    nav->popViewControllerAnimated(false);
    driver.run(1);
    EXPECT_FALSE(DXScanImportModuleApi::shared()->currentPicker());
}

TEST_F(ScanMainScreenTest, DiscardRemovesOnlyThePagesAddedSinceTheScreenOpened) {
    // A document with 5 pages before the scan, 8 after three shots.
    auto doc = documentWithPages(5);
    show(doc);
    // The start index is the page count on opening, so the three shots take indexes 5, 6 and 7 and
    // a discard removes from 5 on.
    EXPECT_EQ(screen->pageStartIndex(), 5);
    std::vector<std::string> kept;
    // Names are noted before shooting because a count of 5 alone would not show which pages
    // survived.
    for (long i = 0; i < 5; ++i) kept.push_back(*doc->nameWithIndex(i));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shoot()) << "shot " << i;
    ASSERT_EQ(doc->pageCount(), 8u);
    // The badge counts this scan's 3 pages, not the document's 8.
    EXPECT_EQ(batch()->saveButton()->badge(), 3);

    bool cleared = false;
    screen->clearModeWithCompletion([&] { cleared = true; });
    modeltest::settle();
    EXPECT_TRUE(cleared);
    // Fatal because the loop below dereferences the name of each of the five pages.
    ASSERT_EQ(doc->pageCount(), 5u);
    for (long i = 0; i < 5; ++i) EXPECT_EQ(*doc->nameWithIndex(i), kept[std::size_t(i)]);
    EXPECT_EQ(screen->model(), doc);
}

TEST_F(ScanMainScreenTest, AnEmptyDocumentFromAnOpenerIsKeptWhenTheScanIsDiscarded) {
    auto doc = documentWithPages(0);
    // The path is taken before the discard, so the last check looks at the folder on disk and not
    // just at the object in memory.
    auto folder = doc->folderPath();
    show(doc);
    ASSERT_TRUE(shoot());
    ASSERT_EQ(doc->pageCount(), 1u);
    // With a start index of 0 the discard takes out every page, yet the opener's document and its
    // folder must stay. A null completion is accepted.
    screen->clearModeWithCompletion(nullptr);
    modeltest::settle();
    EXPECT_EQ(doc->pageCount(), 0u);
    EXPECT_EQ(screen->model(), doc);
    EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST_F(ScanMainScreenTest, ARefusedPageShowsTheCapacityToastAndCountsNothing) {
    show();
    // Set after the screen is open, so it is the storing of the page that meets the lack of space.
    DXImageFolderAgg::setFreeSpaceOverride(1024);
    std::optional<bool> stored;
    ASSERT_TRUE(deliverFrame());
    driver.run(0.2);
    screen->captureToModelWithIsAuto(false, [&](bool ok) { stored = ok; });
    // A refusal still calls the completion, with false, so callers are not left waiting.
    ASSERT_TRUE(modeltest::runUntil([&] { return stored.has_value(); }));
    EXPECT_FALSE(*stored);
    EXPECT_TRUE(driver.findByText(DXScanMainCameraViewController::kInsufficientCapacity));
    driver.run(0.5);
    EXPECT_EQ(batch()->saveButton()->badge(), 0);
    EXPECT_FALSE(screen->currentModeOnly());
    auto doc = screen->model();
    // Either outcome is accepted: no document was made, or one exists without pages.
    EXPECT_TRUE(!doc || doc->pageCount() == 0);
}

}  // namespace
