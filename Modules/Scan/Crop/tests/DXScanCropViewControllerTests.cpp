// The crop screen: list, paging arrows, the shape gate, delete and discard,
// retake through the one-shot capture screen, and done rendering every page
// into the document on disk.

#include "Modules/Scan/Crop/tests/CropTestSupport.h"

#include "DXPhotoEngine/DXFilter.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/UI/Render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

using croptest::CropScreenTest;

TEST_F(CropScreenTest, DoneRendersEveryPageIntoTheDocumentWithProgressAndOpensThePreview) {
    addPages(3);
    // Mode 2 is counted as batch and mode 1 as single in the events; the card tests open the
    // screen with 3.
    showCrop(2);
    auto names = doc->imageNameAry();
    ASSERT_EQ(names.size(), 3u);
    auto original = doc->originalImageWithName(names[0], false);
    // The pages share one photo size and the same corners, so a single expected image gives the
    // size for all three.
    auto expected = DXFilter::cgImageCropAndPerspectiveCorrectionWithImageInfoObj(original, croptest::recordWithCorners(kCorners).get());
    ASSERT_TRUE(expected);

    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    // Progress texts as each page starts.
    std::vector<std::string> progress;
    std::regex pattern(R"(\d+ / \d+)");
    // The condition also collects: each poll reads the visible texts and keeps a progress text
    // only when it differs from the last one kept. It ends once another screen is on top.
    ASSERT_TRUE(modeltest::runUntil([&] {
        for (const auto& t : driver.visibleTexts())
            if (std::regex_match(t, pattern) && (progress.empty() || progress.back() != t)) progress.push_back(t);
        return nav->topViewController() != crop;
    }));
    modeltest::settle();
    // The number counts pages already finished, so it starts at 0 and the text for the third page
    // is "2 / 3".
    EXPECT_EQ(progress, (std::vector<std::string>{"0 / 3", "1 / 3", "2 / 3"}));
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_EQ(nav->topViewController()->title(), doc->name());
    // Once the work is over, the device may go to sleep again.
    EXPECT_FALSE(pf::Application::shared().isIdleTimerDisabled());

    for (const auto& name : doc->imageNameAry()) {
        // Read back from disk, so the check covers the file that was written and not an image
        // still in memory.
        auto page = pf::Image::fromFile(doc->pageFilePath(name, ".png"));
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->pixelWidth(), expected->pixelWidth());
        EXPECT_EQ(page->pixelHeight(), expected->pixelHeight());
        // The corrected page is the light paper, not the desk.
        cv::Scalar mean = cv::mean(page->uprightBGRA());
        // Index 0 is blue. The desk has about 60 there, so a page that still held much of it would
        // pull the mean down.
        EXPECT_GT(mean[0], 150);
        EXPECT_TRUE(fs::exists(doc->thumbImagePath(name)));
    }

    // No editor was touched in this test, hence NO.
    expectOneEvent("dx_1_3_crop_done", {{"is_crop", "NO"}, {"mode", "batch"}});
    expectOneEvent("dx_1_3_crop_start", {{"is_recog", "NO"}, {"mode", "batch"}});
}

TEST_F(CropScreenTest, OnePageShowsNoProgressAndEventsNameTheMode) {
    addPages(1);
    showCrop(1);
    // A tap on the editor counts as cropping.
    auto cell = crop->cellAt(0);
    // The centre of the editor, away from its corners, turned into window coordinates for the
    // driver.
    pf::Point inside = cell->cropView()->convertPointTo({cell->cropView()->bounds().width() / 2, cell->cropView()->bounds().height() / 2}, nullptr);
    driver.tap(inside);
    // The tap alone sets the flag; no corner has to move.
    EXPECT_TRUE(crop->isCroped());
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    bool sawProgress = false;
    // The search is for a slash with spaces around it. The index badge is written without them, as
    // in "1/3", and so is not taken for progress.
    ASSERT_TRUE(modeltest::runUntil([&] {
        for (const auto& t : driver.visibleTexts())
            if (t.find(" / ") != std::string::npos) sawProgress = true;
        return nav->topViewController() != crop;
    }));
    EXPECT_FALSE(sawProgress);
    expectOneEvent("dx_1_3_crop_done", {{"is_crop", "YES"}, {"mode", "single"}});
}

TEST_F(CropScreenTest, ArrowsAndTheIndexBadgeFollowThePage) {
    addPages(3);
    showCrop(2);
    EXPECT_EQ(crop->indexLabel()->text(), "1/3");
    EXPECT_TRUE(crop->checkLeftButton()->isHidden());
    EXPECT_FALSE(crop->checkRightButton()->isHidden());
    // Two taps follow each other with no settle in between, so the second has to go on from the
    // page the first one aimed at: 0, 1, 2.
    ASSERT_TRUE(driver.tap(crop->checkRightButton().get()));
    ASSERT_TRUE(driver.tap(crop->checkRightButton().get()));
    driver.settle();
    EXPECT_EQ(crop->currentIndex(), 2);
    EXPECT_EQ(crop->indexLabel()->text(), "3/3");
    // At either end, the arrow that would lead out of the list is hidden.
    EXPECT_TRUE(crop->checkRightButton()->isHidden());
    EXPECT_FALSE(crop->checkLeftButton()->isHidden());
    // Only the current page's editor shows.
    for (long k = 0; k < 3; ++k)
        if (auto cell = crop->cellAt(k)) EXPECT_EQ(cell->showCropView(), k == 2) << k;
}

TEST_F(CropScreenTest, AnUnusableOutlineBlocksSwipingAndDoneUntilAUsableOneEndsADrag) {
    addPages(2);
    showCrop(2);
    auto cell = crop->cellAt(0);
    auto editor = cell->cropView();
    auto toWindow = [&](pf::Point p) { return editor->convertPointTo(p, nullptr); };
    // Read before the drag, because the old top left is needed later to put the outline right
    // again.
    pf::Point tl = editor->topLeft(), tr = editor->topRight();
    // Top left pulled right past the top right: the outline folds.
    driver.drag(toWindow(tl), toWindow({tr.x - 5, tl.y + 40}));
    // The editor's verdict on the shape drives both the Done button and the paging, which are
    // checked next.
    EXPECT_FALSE(editor->canEdit());
    EXPECT_EQ(crop->collectionView()->contentOffset().x, 0) << "a handle drag never scrolls the pager";
    EXPECT_FALSE(crop->saveButton()->isEnabled());
    EXPECT_FALSE(crop->collectionView()->isScrollEnabled());
    // The folded corner stays in the editor only, so at this moment editor and record differ.
    EXPECT_EQ(crop->modelItems()[0]->info->topLeft(), kCorners[0]);  // the record keeps its corners
    // The drag starts from where the handle is now, not from the record's corner, and ends on the
    // starting position.
    driver.drag(toWindow(editor->topLeft()), toWindow(tl));
    EXPECT_TRUE(editor->canEdit());
    EXPECT_TRUE(crop->saveButton()->isEnabled());
    EXPECT_TRUE(crop->collectionView()->isScrollEnabled());
}

TEST_F(CropScreenTest, DeletingThePageLeavesTheDocumentAndTheListAndTheLastDeletionLeavesTheScreen) {
    addPages(2);
    showCrop(2);
    auto names = doc->imageNameAry();
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Delete));
    // The button only brings up the alert; the page goes once this action is chosen.
    ASSERT_TRUE(driver.tapAlertAction("Delete this page"));
    driver.settle();
    EXPECT_EQ(doc->imageNameAry(), std::vector<std::string>{names[1]});
    ASSERT_EQ(crop->modelItems().size(), 1u);
    // The remaining entry was at 1 and is numbered again from 0, in step with the document.
    EXPECT_EQ(crop->modelItems()[0]->index, 0);
    EXPECT_EQ(recorder->updates, 1);
    EXPECT_EQ(eventsNamed("dx_1_3_crop_delete").size(), 1u);

    driver.run(1);
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Delete));
    ASSERT_TRUE(driver.tapAlertAction("Delete this page"));
    driver.run(1);
    // With the last page gone there is nothing left to crop: the delegate hears of a cancel and
    // the screen is popped.
    EXPECT_EQ(doc->pageCount(), 0u);
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(nav->topViewController(), first);
}

TEST_F(CropScreenTest, DiscardInSingleModeRemovesEveryPageAndLeaves) {
    addPages(3);
    showCrop(1);
    // In single mode, Close asks first, since leaving throws the scanned pages away.
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Close));
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Exit scanning");
    ASSERT_TRUE(driver.tapAlertAction("Discard"));
    driver.run(1);
    modeltest::settle();
    EXPECT_EQ(doc->pageCount(), 0u);
    // Three pages give two updates and one cancel, not three updates.
    EXPECT_EQ(recorder->updates, 2);
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_EQ(eventsNamed("dx_1_3_crop_back").size(), 1u);
}

TEST_F(CropScreenTest, CloseInBatchModeLeavesItToTheDelegate) {
    addPages(1);
    showCrop(2);
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Close));
    // The delegate alone is told: no alert comes up, and the page stays in the document.
    EXPECT_EQ(recorder->closes, 1);
    EXPECT_FALSE(driver.topAlert());
    EXPECT_EQ(doc->pageCount(), 1u);
}

TEST_F(CropScreenTest, RetakeReplacesThePageAndDoneSavesTheNewPhoto) {
    addPages(3);
    showCrop(2);
    // Moves to position 1, so that the retake hits a page in the middle and a wrong index would
    // show.
    ASSERT_TRUE(driver.tap(crop->checkRightButton().get()));
    driver.settle();
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Retake));
    driver.run(1);  // the capture screen is up before it takes a photo
    // The capture screen comes inside a navigation controller of its own, so it is reached as the
    // top of the presented one.
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto camera = std::dynamic_pointer_cast<DXScanEasyCameraViewController>(presented->topViewController());
    ASSERT_TRUE(camera);
    // The context carries the page to replace. It has to hold exactly a long, because any_cast
    // throws for any other type, int included.
    EXPECT_EQ(std::any_cast<long>(camera->context), 1);
    EXPECT_EQ(eventsNamed("dx_1_3_crop_retake").size(), 1u);

    // The capture screen hands over a red page photo with its quad.
    auto photo = croptest::pagePhoto(kPhotoWidth, kPhotoHeight, kCorners, {40, 40, 220, 255});
    // Row by row order again, the same as in kCorners, so the points can be passed straight
    // through.
    Quadrilateral quad(Quadrilateral::rowByRow, kCorners[0], kCorners[1], kCorners[2], kCorners[3]);
    auto delegate = camera->delegate.lock();
    ASSERT_TRUE(delegate);
    // Empty means that the callback has not run yet, which a plain bool could not tell from a
    // failure.
    std::optional<bool> processed;
    // The test takes the camera's part and keeps its order: hand over the photo, wait for the
    // answer, then report the finish with that success and the import flag false.
    delegate->scannerWillProcess(*camera, photo, quad, [&](bool ok) { processed = ok; });
    ASSERT_TRUE(modeltest::runUntil([&] { return processed.has_value(); }));
    ASSERT_TRUE(*processed);
    delegate->scannerDidFinish(*camera, true, false);
    driver.run(1);
    modeltest::settle();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(recorder->updates, 1);

    // Names are read again, because the page at position 1 now stands for a new photo. The count
    // of 3 shows that it was replaced and not added.
    auto newNames = doc->imageNameAry();
    ASSERT_EQ(newNames.size(), 3u);
    ASSERT_TRUE(crop->modelItems()[1]->name);
    EXPECT_EQ(*crop->modelItems()[1]->name, newNames[1]);  // the entry is made again from the document
    // The pager shows the new photo.
    ASSERT_TRUE(modeltest::runUntil([&] {
        auto cell = crop->cellAt(1);
        if (!cell || !cell->zoomableView()->image()) return false;
        cv::Scalar m = cv::mean(cell->zoomableView()->image()->uprightBGRA());
        return m[2] > m[0] + 40;
    }));

    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }));
    modeltest::settle();
    auto page = pf::Image::fromFile(doc->pageFilePath(newNames[1], ".png"));
    ASSERT_TRUE(page);
    cv::Scalar mean = cv::mean(page->uprightBGRA());
    // The margin is wider than the 40 used in the pager, because the saved page is cut to the
    // paper and the desk no longer weighs on the mean. The paper was painted with red 220 against
    // blue 40.
    EXPECT_GT(mean[2], mean[0] + 80);  // red paper: the retaken photo was saved
}

TEST_F(CropScreenTest, ScreenshotShowsTheOutlineAndHandlesOnThePageCorners) {
    addPages(1);
    showCrop(2);
    driver.settle();
    auto shot = driver.screenshot();
    ASSERT_TRUE(shot);
    // The picture is written only when the variable is set; the checks below work on the shot in
    // memory.
    if (const char* dir = std::getenv("FW_SCREENSHOT_DIR")) driver.saveScreenshot(fs::path(dir) / "crop_screen.png");

    auto cell = crop->cellAt(0);
    auto editor = cell->cropView();
    cv::Mat px = shot->uprightBGRA();
    double s = shot->scale();
    // Window points become pixels through the shot's scale, and OpenCV takes the row first. At
    // scale 3 the point (100, 50) is read at row 150, column 300.
    auto pixel = [&](pf::Point windowPoint) {
        return px.at<cv::Vec4b>(int(windowPoint.y * s), int(windowPoint.x * s));
    };
    // Each handle sits on its page corner: the corner of the record, through
    // the cell's conversion.
    for (auto [record, handle] : {std::pair{kCorners[0], editor->topLeft()}, std::pair{kCorners[3], editor->bottomRight()}}) {
        // Tests placing and drawing apart: the handle's coordinates first, then the colour of the
        // pixel under it.
        pf::Point view = cell->convertPoint(record);
        EXPECT_NEAR(view.x, handle.x, 1e-6);
        EXPECT_NEAR(view.y, handle.y, 1e-6);
        auto centre = pixel(editor->convertPointTo(handle, nullptr));
        EXPECT_GT(centre[0], 200);  // the white disc of the handle
        EXPECT_GT(centre[1], 200);
    }
    // Inside the outline the page is tinted blue; outside it the desk is not.
    pf::Point middle = editor->convertPointTo(
        {(editor->topLeft().x + editor->bottomRight().x) / 2, (editor->topLeft().y + editor->bottomRight().y) / 2 + 7}, nullptr);
    auto in = pixel(middle);
    // Blue has to lead red clearly here, which is what the tint adds to the paper.
    EXPECT_GT(int(in[0]) - int(in[2]), 20);
    // Three points in from the editor's top left corner lies outside the outline, on the desk.
    auto desk = pixel(editor->convertPointTo({3, 3}, nullptr));
    EXPECT_LT(std::abs(int(desk[0]) - 60), 12);  // the desk's blue channel, untinted
}

}  // namespace

namespace {

using croptest::CropScreenTest;

// Two-sided card (front, back) followed by a one-sided card, as the ID-card
// mode writes them.
class CardCropTest : public CropScreenTest {
protected:
    // Adds three pages that share one photo and differ only in their records. The back is told by
    // its extra-info flag, while the front and the single card are told by their style.
    void addCards() {
        auto photo = croptest::pagePhoto(kPhotoWidth, kPhotoHeight, kCorners);
        auto front = croptest::recordWithCorners(kCorners);
        front->setStyle(DXImageFolderImageInfoStyle::idCard);
        auto back = croptest::recordWithCorners(kCorners);
        back->setIsExtraInfo(true);
        auto single = croptest::recordWithCorners(kCorners);
        single->setStyle(DXImageFolderImageInfoStyle::singleCard);
        for (const auto& info : {front, back, single}) ASSERT_TRUE(croptest::addPage(doc, photo, info));
        modeltest::settle();
        // Taken before the crop screen opens. That screen drops the back from the page list, and
        // afterwards its name could no longer be read from the document.
        names = doc->imageNameAry();
    }
    // In the order added: front, back, single card. The tests use names[1] to look for the back's
    // original.
    std::vector<std::string> names;
};

TEST_F(CardCropTest, BackSidesShareTheirFrontsIndexAndDoneComposesEachCardPage) {
    addCards();
    showCrop(3);
    ASSERT_EQ(crop->modelItems().size(), 3u);
    std::vector<long> indices;
    for (const auto& e : crop->modelItems()) indices.push_back(e->index);
    // Three entries but two cards: front and back both have 0, and the single card follows with 1.
    EXPECT_EQ(indices, (std::vector<long>{0, 0, 1}));
    EXPECT_EQ(doc->imageNameAry(), (std::vector<std::string>{names[0], names[2]}));  // the back left the page list
    EXPECT_TRUE(fs::exists(DXImageFolderAgg::originalBackupPath(names[1])));     // but keeps its original
    // Single and ID-card mode offer no retake or delete.
    EXPECT_FALSE(crop->bottomButton(DXScanCropViewController::Retake)->imageForState(pf::ControlStateNormal));

    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }));
    modeltest::settle();
    // Only the two names still in the page list get a rendered page; the back goes into its
    // front's.
    for (const auto& name : {names[0], names[2]}) {
        auto page = pf::Image::fromFile(doc->pageFilePath(name, ".png"));
        ASSERT_TRUE(page) << name;
        // 297 / 210 is about 1.414, height over width, so the page stands upright whatever shape
        // the photo had.
        EXPECT_NEAR(double(page->pixelHeight()) / page->pixelWidth(), 297.0 / 210, 0.02);  // an A4 card page
    }
}

TEST_F(CardCropTest, DiscardingACardAlsoDeletesTheOriginalOfItsBack) {
    addCards();
    showCrop(3);
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Close));
    ASSERT_TRUE(driver.tapAlertAction("Discard"));
    driver.run(1);
    modeltest::settle();
    EXPECT_EQ(doc->pageCount(), 0u);
    // The empty page list says nothing about the back, which had already left it, so the originals
    // are checked on disk for all three names.
    for (const auto& name : names) EXPECT_FALSE(fs::exists(DXImageFolderAgg::originalBackupPath(name))) << name;
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(nav->topViewController(), first);
}

TEST_F(CropScreenTest, APageWithoutItsOriginalIsSkippedAndThePreviewOpensWithoutTheTransition) {
    addPages(2);
    showCrop(2);
    auto names = doc->imageNameAry();
    // The whole file is kept as text for each page, to tell later whether it was written again.
    std::vector<std::string> before;
    for (const auto& n : names) before.push_back(pf::file::readText(doc->pageFilePath(n, ".png")).value_or(""));
    // Removed while the crop screen is open and before Done, so rendering finds nothing to work
    // from for the page being shown.
    fs::remove(DXImageFolderAgg::originalBackupPath(names[0]));
    std::optional<DXScanCropViewController::PreviewRequest> request;
    // Stands in for the preview and only records the request. The hook is static and the lambda
    // refers to locals of this test, hence the reset to null at the end.
    DXScanCropViewController::previewOpener() = [&](DXScanCropViewController&, const DXScanCropViewController::PreviewRequest& r) {
        request = r;
    };
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    ASSERT_TRUE(modeltest::runUntil([&] { return request.has_value(); }));
    modeltest::settle();
    EXPECT_FALSE(request->originImage) << "the current page was not rendered";
    // An empty frame goes with the missing image: there is nothing to start a transition from.
    EXPECT_TRUE(request->frame.isEmpty());
    EXPECT_EQ(request->index, 0);
    EXPECT_EQ(pf::file::readText(doc->pageFilePath(names[0], ".png")).value_or(""), before[0]);  // kept as it was
    // One page without an original does not stop the others from being rendered.
    EXPECT_NE(pf::file::readText(doc->pageFilePath(names[1], ".png")).value_or(""), before[1]);  // rendered
    DXScanCropViewController::previewOpener() = nullptr;
}

TEST_F(CropScreenTest, ThePreviewGetsTheCurrentPagesImagesAndTheSwipeBackNeverStarts) {
    addPages(2);
    showCrop(2);
    // The gesture must not pop the screen. Its drag reaches the list instead and turns the page.
    driver.swipeBack();
    driver.run(1);
    EXPECT_EQ(nav->topViewController(), crop);
    // The drag pages the list over; the preview reads the page it lands on.
    ASSERT_TRUE(waitForCurrentPage());
    std::optional<DXScanCropViewController::PreviewRequest> request;
    DXScanCropViewController::previewOpener() = [&](DXScanCropViewController&, const DXScanCropViewController::PreviewRequest& r) {
        request = r;
    };
    ASSERT_TRUE(tapBottom(DXScanCropViewController::Done));
    ASSERT_TRUE(modeltest::runUntil([&] { return request.has_value(); }));
    ASSERT_TRUE(request->originImage && request->croppedImage && request->resultImage);
    // Both are the same image object, not two equal copies.
    EXPECT_EQ(request->croppedImage, request->resultImage);
    EXPECT_FALSE(request->frame.isEmpty());
    EXPECT_EQ(request->model, doc);
    DXScanCropViewController::previewOpener() = nullptr;
}

}  // namespace
