// The photo picker over the stand-in library: taps and swipes and their
// numbers, the limits, the import button, the delegate's calls and events,
// and the album drop-down.

#include "Utils/KPImagePicker/Controllers/KPAlbumImagesController.h"

#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using namespace pf;

namespace {

// Records what the picker reports while the tests drive it by calling its tap and pan handlers
// directly. Delegate calls and event names go into one list in order of arrival, so a test can
// compare the whole sequence. The fixture fills the shared library with twelve photos whose ids
// match their grid positions, and open pushes a picker and waits until they are listed. After
// that, pick reads the chosen ids in pick order and badge reads the number held by a cell. Loading
// and navigation finish on the run loop, so checks on them come after it has run.
struct RecordingDelegate : KPAlbumImagesControllerDelegate {
    std::vector<std::string> calls;
    std::vector<PHAssetPtr> imported, lastSelection;
    bool allowImport = true;
    void kp_onImportFinishWithImages(const std::vector<PHAssetPtr>& images, KPAlbumImagesController&) override {
        calls.push_back("import");
        imported = images;
    }
    void kp_onCloseWithController(KPAlbumImagesController&) override { calls.push_back("close"); }
    void kp_onAnalysisEventWithEvent(const std::string& event, const std::optional<Dictionary>&) override {
        calls.push_back(event);
    }
    bool kp_onShouldImportFinshWithImages(const std::vector<PHAssetPtr>&, KPAlbumImagesController&) override {
        calls.push_back("should");
        return allowImport;
    }
    void kp_onSelectWithImages(const std::vector<PHAssetPtr>& images, KPAlbumImagesController&) override {
        calls.push_back("select");
        lastSelection = images;
    }
};

class PickerTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        PHPhotoLibrary::shared().reset();
        DXAnalyticsService::shared().reset();
        for (int i = 0; i < 12; ++i) {
            auto asset = PHAsset::makeImage("p" + std::to_string(i),
                                            Image::fromMat(cv::Mat(30, 40, CV_8UC4, cv::Scalar(i * 20, 0, 0, 255))));
            // Rising dates make p0 the oldest, and the grid lists oldest first, so item N is pN;
            // the tests count on this.
            asset->setCreationDate(1000 + i);
            PHPhotoLibrary::shared().addAsset(asset);
        }
        navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        window->setRootViewController(navigation);
        driver.run(1);
    }
    void TearDown() override {
        picker.reset();
        navigation.reset();
        UITest::TearDown();
        PHPhotoLibrary::shared().reset();
    }

    // The delegate and limits are set before the push, so they are in place when the screen loads.
    // The wait is for exactly 12 assets, so this works only with the full fixture library. A
    // failed ASSERT leaves this helper but not the calling test.
    void open(long limit = 0) {
        picker = KPAlbumImagesController::make();
        picker->delegate = recorder;
        picker->limitCount = limit;
        picker->imageOnly = true;
        navigation->pushViewController(picker, false);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return picker->allAssetArray.size() == 12; }));
        driver.run(1);
        // Creates the visible cells, which cell and badge then look up.
        picker->photoCollectionView->layoutIfNeeded();
    }
    std::shared_ptr<KPImageCollectionCell> cell(long item) {
        return std::dynamic_pointer_cast<KPImageCollectionCell>(picker->photoCollectionView->cellForItem({0, item}));
    }
    Point centre(long item) { return picker->photoCollectionView->frameForItem({0, item})->center(); }
    void tap(long item) { picker->didSelectItem(*picker->photoCollectionView, {0, item}); }
    void swipe(std::initializer_list<long> items) {
        picker->didPanToSelect(GestureState::Began, centre(*items.begin()));
        for (long item : items) picker->didPanToSelect(GestureState::Changed, centre(item));
        picker->didPanToSelect(GestureState::Ended, centre(*(items.end() - 1)));
    }
    std::vector<std::string> pick() const {
        std::vector<std::string> out;
        for (const auto& a : picker->selectedAssetArray) out.push_back(a->localIdentifier());
        return out;
    }
    // Zero-based: 0 is shown as 1, and -1 means not picked.
    long badge(long item) { return cell(item)->chooseIndex(); }

    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<KPAlbumImagesController> picker;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
};

TEST_F(PickerTest, TapsPickInOrderAndAnUnpickRenumbersTheLaterOnes) {
    open();
    EXPECT_EQ(picker->allAssetArray.front()->localIdentifier(), "p0") << "oldest first";
    tap(0), tap(1), tap(2);
    EXPECT_EQ(badge(2), 2);
    EXPECT_EQ(picker->naviRightButton->titleForState(ControlStateNormal), std::optional<std::string>("(3) Import"));
    tap(1);
    picker->photoCollectionView->layoutIfNeeded();
    EXPECT_EQ(pick(), (std::vector<std::string>{"p0", "p2"}));
    EXPECT_EQ(badge(2), 1) << "the third photo now shows 2";
    EXPECT_EQ(badge(1), -1);
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "dx_1_2_import_select"), 3)
        << "an un-pick sends no event";
}

TEST_F(PickerTest, ALimitOfOneImportsAtTheFirstTapAndPops) {
    open(1);
    tap(4);
    // The import runs inside the tap, so kp_onSelectWithImages, logged as select, comes last,
    // after import.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"dx_1_2_import_select", "dx_1_2_import_import", "should", "import",
                                                         "select"}));
    ASSERT_EQ(recorder->imported.size(), 1u);
    EXPECT_EQ(recorder->imported[0]->localIdentifier(), "p4");
    driver.run(1);
    EXPECT_NE(navigation->topViewController(), picker);
    recorder->calls.clear();
    // The pop has taken the picker off the stack; giving up the test's own reference must add
    // nothing to the cleared list.
    picker.reset();
    EXPECT_TRUE(recorder->calls.empty()) << "no cancel event after an import";
}

TEST_F(PickerTest, SwipesPickRangesAndGoingBackUnpicksTheAssetsPassedOver) {
    struct Case {
        std::vector<long> path;
        long limit;
        std::vector<std::string> picked;
    };
    // In the first path, 5 to 8 picks p5 to p8, and going back to 6 un-picks p8 and p7. In the
    // second the finger passes its start, so p6 to p8 go, p5 stays, and p4, p3 and p2 follow in
    // that order. In the third the limit of 3 stops the range at p2.
    const Case cases[] = {
        {{5, 8, 6}, 0, {"p5", "p6"}},
        {{5, 8, 2}, 0, {"p5", "p4", "p3", "p2"}},
        {{0, 9}, 3, {"p0", "p1", "p2"}},
    };
    for (const auto& c : cases) {
        // Gives 306, 302 and 209 for the three cases, which tells them apart in a failure message.
        SCOPED_TRACE(c.path.size() * 100 + c.path.back());
        recorder->calls.clear();
        open(c.limit);
        picker->didPanToSelect(GestureState::Began, centre(c.path.front()));
        for (long item : c.path) picker->didPanToSelect(GestureState::Changed, centre(item));
        // Checked before the Ended call, which imports when the limit is full.
        EXPECT_EQ(pick(), c.picked);
        // substr(1) strips the p, so p5 reads the badge of item 5; its expected number is its
        // place in the pick.
        for (std::size_t i = 0; i < c.picked.size(); ++i) EXPECT_EQ(badge(std::stol(c.picked[i].substr(1))), long(i));
        picker->didPanToSelect(GestureState::Ended, centre(c.path.back()));
        const bool imported = std::find(recorder->calls.begin(), recorder->calls.end(), "import") != recorder->calls.end();
        EXPECT_EQ(imported, c.limit > 0) << "a full limit imports when the finger lifts";
        // Without a limit the picker is still on the stack, so it is popped before the next case
        // opens a new one.
        navigation->popToRootViewControllerAnimated(false);
        driver.run(1);
    }
}

TEST_F(PickerTest, TheLargestPickShowsTheUpToAlertAndChangesNothing) {
    open();
    // maxSelectCount is separate from limitCount, which stays 0 here, so the second tap does not
    // start an import.
    picker->maxSelectCount = 2;
    tap(0), tap(1);
    recorder->calls.clear();
    tap(2);
    auto alert = std::dynamic_pointer_cast<AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("Up to 2"));
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(pick().size(), 2u);
}

TEST_F(PickerTest, TheRemoteLargestPickIsAPositiveDecimal) {
    // 12x starts with digits but gives 100, not 12, so the whole text has to be a number; 0 and -3
    // are numbers but not positive.
    const std::pair<std::optional<std::string>, long> cases[] = {
        {"250", 250}, {"0", 100}, {"-3", 100}, {"abc", 100}, {"", 100}, {std::nullopt, 100}, {"12x", 100},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(KPAlbumImagesController::maxSelectCountFromConfig(value), expected);
}

TEST_F(PickerTest, BackReportsACloseAndTheDestroyedScreenACancel) {
    open();
    picker->closeImportPhotos();
    driver.run(1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"close"}));
    // The test's own reference kept the closed picker alive, which is why the cancel comes only
    // now.
    picker.reset();
    driver.run(1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"close", "dx_1_2_import_cancel"}));
}

TEST_F(PickerTest, TheAlbumListPutsTheUserLibraryFirstAndLeavesOutVideosAndEmptyAlbums) {
    using ST = PHAssetCollectionSubtype;
    auto smart = [](const char* id, ST subtype, std::vector<std::string> members) {
        PHPhotoLibrary::shared().addCollection(
            std::make_shared<PHAssetCollection>(id, id, PHAssetCollectionType::SmartAlbum, subtype, std::move(members)));
    };
    smart("Favorites", ST::SmartAlbumFavorites, {"p1", "p2"});
    // p3 is an image, so this album can only be left out by its subtype.
    smart("Videos", ST::SmartAlbumVideos, {"p3"});
    smart("Screenshots", ST::SmartAlbumScreenshots, {});
    // Added last, yet expected first in the list.
    smart("Recents", ST::SmartAlbumUserLibrary, {"p0", "p1", "p2", "p3"});
    auto list = KPAlbumListView::buildAlbumList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].assetCollection->localizedTitle(), "Recents");
    EXPECT_EQ(list[0].fetchResult.size(), 4u);
    EXPECT_EQ(list[0].fetchResult.front()->localIdentifier(), "p3") << "newest first: the cover";
    EXPECT_EQ(list[1].assetCollection->localizedTitle(), "Favorites");

    // Choosing an album from the drop-down shows its photos; picks keep their numbers.
    open();
    tap(2);
    picker->clickTitleButton();
    // The list is built on a background queue, so it is awaited before a row is chosen.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return picker->albumsView->albumCollectionArray().size() == 2; }));
    // Row 1 is Favorites, with p1 and p2; listed oldest first, p2 moves from item 2 to item 1.
    picker->albumsView->didSelectRow(*picker->albumsView->albumTableView(), {0, 1});
    EXPECT_EQ(DXAnalyticsService::shared().eventNames().back(), "dx_1_2_import_album");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return picker->allAssetArray.size() == 2; }));
    driver.run(1);
    EXPECT_FALSE(picker->albumsView->superview());
    EXPECT_EQ(picker->naviTitleButton->titleForState(ControlStateNormal), std::optional<std::string>("Favorites"));
    picker->photoCollectionView->layoutIfNeeded();
    EXPECT_EQ(badge(1), 0) << "p2, picked before, keeps its number";
}

TEST_F(PickerTest, DeniedAccessShowsTheSettingsAlertAndAnEmptyGrid) {
    PHPhotoLibrary::setAuthorizationStatus(PHAuthorizationStatus::Denied);
    // open is not used, because it would wait for twelve assets, while the grid is expected to
    // stay empty here.
    picker = KPAlbumImagesController::make();
    navigation->pushViewController(picker, false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return navigation->presentedViewController() != nullptr; }));
    auto alert = std::dynamic_pointer_cast<AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_TRUE(picker->allAssetArray.empty());
}

}  // namespace
