// Greeting-card mode on the main scan screen and the camera stand-in: the
// mode bar offers it only with a usable remote style, the first start shows
// the guide, a style selection fits the card window and shows only the
// latest hint, and a shot of a handwritten note becomes a composed card page
// that stays in the document when the screen is left afterwards.

#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Preview/Result/DXPreviewResultViewController.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModeController.h"
#include "Modules/Scan/tests/HandwrittenNote.h"
#include "Modules/Scan/tests/ScanScreenTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

// The built-in portrait style, as the remote list names it.
const char* kStyles = R"([
  {"style": "local", "backImage": {"any": "scan_greeting_balloons_back"},
   "assistImage": {"any": "scan_greeting_balloons_assist"}, "previewImage": {"any": "scan_greeting_balloons_preview"},
   "coverImage": {"any": "scan_greeting_balloons_cover"},
   "imageSize": {"w": 900, "h": 1200}, "textRect": {"x": 130, "y": 430, "w": 640, "h": 500}},
  {"style": "native", "backImage": {"any": "scan_greeting_stars_back"},
   "assistImage": {"any": "scan_greeting_stars_assist"}, "previewImage": {"any": "scan_greeting_stars_preview"},
   "coverImage": {"any": "scan_greeting_stars_cover"},
   "imageSize": {"w": 1200, "h": 900}, "textRect": {"x": 200, "y": 260, "w": 800, "h": 420}},
  {"style": "local", "backImage": {"any": "no_such_card"}, "imageSize": {"w": 10, "h": 10},
   "textRect": {"x": 1, "y": 1, "w": 5, "h": 5}}
])";

cv::Mat bgra(const char* asset) { return pf::Image::named(asset)->uprightBGRA(); }

// The card without ink: background, then the assisting picture over it.
cv::Mat blankCard(const char* back, const char* assist) {
    cv::Mat b = bgra(back), a = bgra(assist), out = b.clone();
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            auto l = a.at<cv::Vec4b>(y, x);
            auto& o = out.at<cv::Vec4b>(y, x);
            double k = l[3] / 255.0;
            for (int c = 0; c < 3; ++c) o[c] = cv::saturate_cast<uchar>(l[c] * k + o[c] * (1 - k));
        }
    return out;
}

// Pixels of a composed balloons card that differ from the blank card: dark
// enough to be ink inside the text area, and changed at all outside it.
const cv::Rect kBalloonsText(130, 430, 640, 500);
std::pair<long, long> inkAgainstBlankCard(const cv::Mat& card, const cv::Rect& text) {
    static const cv::Mat blank = blankCard("scan_greeting_balloons_back", "scan_greeting_balloons_assist");
    cv::Mat cardLuma, blankLuma;
    cv::cvtColor(card, cardLuma, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(blank, blankLuma, cv::COLOR_BGRA2GRAY);
    auto diff = [&](int x, int y, int bx, int by) {
        return std::abs(int(cardLuma.at<uchar>(y, x)) - int(blankLuma.at<uchar>(by, bx)));
    };
    // A stored page is compressed: brightness is compared (colour is kept
    // at lower resolution), and a pixel counts as changed only when no blank
    // pixel next to it is close, as sharp edges ring by a pixel.
    long inkInside = 0, changedOutside = 0;
    for (int y = 1; y < card.rows - 1; ++y)
        for (int x = 1; x < card.cols - 1; ++x) {
            if (text.contains({x, y})) {
                inkInside += diff(x, y, x, y) > 60;
                continue;
            }
            int nearest = 1 << 20;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) nearest = std::min(nearest, diff(x, y, x + dx, y + dy));
            changedOutside += nearest > 40;
        }
    return {inkInside, changedOutside};
}

class ScanGreetingCardTest : public scantest::ScanScreenTest {
protected:
    void SetUp() override {
        ScanScreenTest::SetUp();
        DXRemoteConfig::shared().setDefaults({{DXScanGreetingCardModel::kStyleListKey, kStyles}});
        film(scantest::handwrittenNote(1080, 1440, 1));
    }
    void TearDown() override {
        ScanScreenTest::TearDown();
        DXRemoteConfig::shared().reset();
        DXImageFolderArrayAgg::shared().list.clear();
    }
    // Opens the mode with its guide already seen, so the first style is chosen.
    std::shared_ptr<DXScanGreetingCardModeController> openMode(DXImageFolderAggPtr model = nullptr) {
        DXKVPool::shared().setBool(true, DXScanGreetingCardModeController::kGuideShownKey);
        show(std::move(model));
        screen->operateToolView()->changeToModeWithIndex(4);
        driver.run(1.5);
        return std::dynamic_pointer_cast<DXScanGreetingCardModeController>(screen->currentModeController());
    }
    // One frame and a tap on the shutter; waits until the loading cover is gone.
    void shoot() {
        ASSERT_TRUE(deliverFrame());
        driver.run(0.2);
        ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
        ASSERT_TRUE(modeltest::runUntil([&] { return !screen->isCapturing() && !dxt_loadingView(*screen->view())->superview(); }, 60));
        modeltest::settle();
        driver.run(1);
    }
    long events(const std::string& name) {
        long n = 0;
        for (const auto& e : DXAnalyticsService::shared().eventNames()) n += e == name;
        return n;
    }
};

TEST(DXScanGreetingCardGeometryTest, TheCardWindowFitsTheAreaKeepingTheCardsProportions) {
    struct Case {
        pf::Size card, area, fitted;
    } cases[] = {
        {{1000, 500}, {400, 600}, {400, 200}},   // wider than the area: full width
        {{900, 1200}, {400, 400}, {300, 400}},   // taller: full height
        {{900, 1200}, {0.5, 600}, {0, 0}},       // an area side below one point
        {{0, 1200}, {400, 600}, {0, 0}},         // no card width
    };
    for (const auto& c : cases) {
        auto f = DXScanGreetingCardModeController::fittedSize(c.card, c.area);
        EXPECT_NEAR(f.width, c.fitted.width, 1e-9);
        EXPECT_NEAR(f.height, c.fitted.height, 1e-9);
    }
    DXScanGreetingCardModel style;
    style.imageSize = {1000, 600};
    style.textRect = {100, 50, 400, 200};
    EXPECT_EQ(DXScanGreetingCardModeController::scaledTextRect(style, {500, 300}), (pf::Rect{50, 25, 200, 100}));
    EXPECT_EQ(DXScanGreetingCardModeController::scaledTextRect(style, {0, 0}), (pf::Rect{0, 0, 0, 0}));
}

TEST_F(ScanGreetingCardTest, TheModeBarOffersTheModeOnlyWhileAUsableStyleIsConfigured) {
    auto modes = DXScanModeArrayFactory::modeDisplayInfoDictList();
    ASSERT_EQ(modes.size(), 5u);
    EXPECT_EQ(modes[4].at("mode").asInt(), 4);
    EXPECT_EQ(modes[4].at("name").asString(), "Greeting Card");
    for (const char* unusable : {"", "[]", R"([{"style": "remote", "backImage": {"any": "scan_greeting_stars_back"},
                                   "imageSize": {"w": 9, "h": 9}, "textRect": {"x": 1, "y": 1, "w": 2, "h": 2}}])"}) {
        DXRemoteConfig::shared().setDefaults({{DXScanGreetingCardModel::kStyleListKey, unusable}});
        EXPECT_EQ(DXScanModeArrayFactory::modeInfoList().size(), 4u) << unusable;
    }
}

TEST_F(ScanGreetingCardTest, FirstStartShowsTheGuideAndClosingItChoosesTheFirstStyle) {
    show();
    ASSERT_TRUE(driver.tap(driver.findByText("Greeting Card")));
    driver.run(1);
    auto mode = std::dynamic_pointer_cast<DXScanGreetingCardModeController>(screen->currentModeController());
    ASSERT_TRUE(mode && mode->isAttached);
    EXPECT_FALSE(screen->enableDetect());
    EXPECT_TRUE(screen->cameraToolView()->captureButton()->isHidden());
    ASSERT_EQ(mode->list().size(), 2u);  // the style without a background asset is dropped
    auto guide = mode->guideView();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->superview(), window.get());
    EXPECT_EQ(guide->frame(), window->bounds());
    EXPECT_TRUE(DXKVPool::shared().contains(DXScanGreetingCardModeController::kGuideShownKey));
    EXPECT_TRUE(mode->collectionView()->indexPathsForSelectedItems().empty());
    ASSERT_TRUE(driver.tap(guide->doneButton().get()));
    driver.run(2);
    EXPECT_TRUE(guide->isHidden());
    ASSERT_EQ(mode->collectionView()->indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(mode->collectionView()->indexPathsForSelectedItems()[0].item, 0);
    EXPECT_EQ(mode->imageView()->image(), pf::Image::named("scan_greeting_balloons_assist"));
    EXPECT_FALSE(mode->tipsView()->isHidden());

    // Leaving the mode gives the auto-capture switch back.
    screen->operateToolView()->changeToModeWithIndex(2);
    driver.run(0.5);
    EXPECT_FALSE(screen->cameraToolView()->captureButton()->isHidden());
}

TEST_F(ScanGreetingCardTest, QuickSelectionsShowOnlyTheLastStylesHintInItsFittedWindow) {
    auto mode = openMode();
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->guideView() == nullptr);  // seen before: the first style at once
    driver.run(1.5);
    auto strip = mode->collectionView();
    auto tap = [&](long item) {
        strip->selectItem(pf::IndexPath{0, item});
        mode->didSelectItem(*strip, {0, item});
    };
    tap(1);
    driver.run(0.3);
    tap(0);
    driver.run(0.3);
    tap(1);
    EXPECT_TRUE(mode->tipsView()->isHidden());
    driver.run(1.1);  // 0.2 s + 0.8 s: the second dissolve is under way
    EXPECT_TRUE(mode->tipsView()->isHidden());
    driver.run(0.3);
    EXPECT_FALSE(mode->tipsView()->isHidden());
    EXPECT_EQ(mode->imageView()->image(), pf::Image::named("scan_greeting_stars_assist"));

    // The landscape card is as wide as the area allows, centred; the hint
    // sits on the middle of its text area and is no wider than it.
    pf::Size area = mode->maxImageSize();
    pf::Rect window = mode->imageView()->frame();
    EXPECT_NEAR(window.size.width, area.width, 0.5);
    EXPECT_NEAR(window.size.height, area.width * 900 / 1200, 0.5);
    EXPECT_NEAR(window.origin.x + window.size.width / 2, mode->contentView()->bounds().size.width / 2, 0.5);
    pf::Rect tips = mode->tipsView()->frame();
    double sx = window.size.width / 1200;
    EXPECT_NEAR(tips.origin.x + tips.size.width / 2, window.origin.x + (200 + 400) * sx, 1);
    EXPECT_NEAR(tips.origin.y + tips.size.height / 2, window.origin.y + (260 + 210) * sx, 1);
    EXPECT_LE(tips.size.width, 800 * sx + 0.5);
}

TEST_F(ScanGreetingCardTest, ACardShotIntoANewDocumentIsSavedAndStaysWhenTheScreenIsLeft) {
    auto mode = openMode();
    ASSERT_TRUE(mode);
    const std::size_t before = DXImageFolderArrayAgg::shared().list.size();
    shoot();
    auto doc = screen->model();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1u);
    EXPECT_FALSE(doc->isDraft());
    EXPECT_TRUE(doc->isFestivalCard());
    EXPECT_EQ(DXImageFolderArrayAgg::shared().list.size(), before + 1);
    EXPECT_EQ(events(DXScanGreetingCardModeController::kStartEvent), 1);
    EXPECT_EQ(events(DXScanGreetingCardModeController::kSuccessEvent), 1);

    auto info = doc->imageModifiedInfoWithIndex(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(int(info->style()), 3);
    EXPECT_EQ(info->filterType(), 1);
    EXPECT_EQ(info->topLeft(), (pf::Point{0, 0}));
    EXPECT_EQ(info->bottomRight(), (pf::Point{900, 1200}));

    // The stored page is the card: the blank card everywhere but the text
    // area, which holds the ink of the note.
    auto page = doc->composeImageWithIndex(0, false);
    ASSERT_TRUE(page);
    cv::Mat card = page->uprightBGRA();
    ASSERT_EQ(card.cols, 900);
    ASSERT_EQ(card.rows, 1200);
    auto [inkInside, changedOutside] = inkAgainstBlankCard(card, kBalloonsText);
    EXPECT_GT(inkInside, kBalloonsText.area() / 50) << "the note's ink lies in the text area";
    EXPECT_LT(changedOutside, 50) << "nothing outside the text area changes";

    // The result page is up; the mend: leaving the scan screen now keeps the
    // finished card instead of deleting the scan's document.
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto result = std::dynamic_pointer_cast<DXPreviewResultViewController>(presented->topViewController());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->folderModel, doc);
    screen->exitScanPage();
    driver.run(1);
    modeltest::settle();
    EXPECT_TRUE(std::filesystem::exists(doc->folderPath()));
    auto reloaded = DXImageFolderArrayAgg::create();
    bool listed = false;
    for (const auto& item : reloaded->list) listed = listed || (item && item->name() == doc->name());
    EXPECT_TRUE(listed);
}

TEST_F(ScanGreetingCardTest, ClosingTheResultPageDismissesItAndThenTheScanScreen) {
    auto mode = openMode();
    ASSERT_TRUE(mode);
    shoot();
    auto presented = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    auto result = std::dynamic_pointer_cast<DXPreviewResultViewController>(presented->topViewController());
    ASSERT_TRUE(result);
    ASSERT_TRUE(driver.tap(result->closeButton().get()));
    driver.run(2);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(ScanGreetingCardTest, ACardAddedToADocumentWithPagesOpensItsPreviewAndSurvivesALaterExit) {
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(croptest::addPage(doc, croptest::pagePhoto(300, 400, {{{20, 20}, {280, 20}, {20, 380}, {280, 380}}}),
                                      croptest::recordWithCorners({{{20, 20}, {280, 20}, {20, 380}, {280, 380}}})));
    auto mode = openMode(doc);
    ASSERT_TRUE(mode);
    shoot();
    ASSERT_EQ(doc->pageCount(), 3u);
    EXPECT_EQ(events(DXScanGreetingCardModeController::kSuccessEvent), 1);
    EXPECT_EQ(nav->topViewController()->className(), "DXPreviewController");
    EXPECT_FALSE(nav->presentedViewController());  // no result page for a document that has pages

    nav->popViewControllerAnimated(false);
    driver.run(0.5);
    ASSERT_TRUE(driver.tap(mode->cancelButton().get()));
    driver.run(1);
    modeltest::settle();
    EXPECT_EQ(doc->pageCount(), 3u);
    auto info = doc->imageModifiedInfoWithIndex(2);
    ASSERT_TRUE(info);
    EXPECT_EQ(int(info->style()), 3);
}

TEST_F(ScanGreetingCardTest, PhotosOfOtherSizesAndTonesGiveTheirInkInTheTextAreaOnly) {
    auto mode = openMode();
    ASSERT_TRUE(mode);
    struct Case {
        int width, height;
        unsigned seed;
        double gain;  // exposure of the photo
    } cases[] = {{720, 960, 2, 1.0}, {1440, 1080, 3, 1.0}, {2000, 2600, 4, 0.75}, {480, 640, 5, 1.1}};
    for (const auto& c : cases) {
        cv::Mat note = scantest::handwrittenNote(c.width, c.height, c.seed);
        note.convertTo(note, -1, c.gain);
        std::optional<pf::ImagePtr> card;
        mode->makeImage(pf::Image::fromMat(note), [&](pf::ImagePtr image) { card = image; });
        ASSERT_TRUE(modeltest::runUntil([&] { return card.has_value(); }, 60)) << c.width;
        ASSERT_TRUE(*card) << c.width;
        cv::Mat pixels = (*card)->uprightBGRA();
        ASSERT_EQ(pixels.size(), cv::Size(900, 1200));
        auto [inside, outside] = inkAgainstBlankCard(pixels, kBalloonsText);
        EXPECT_GT(inside, kBalloonsText.area() / 50) << c.width << " x " << c.height;
        EXPECT_LT(outside, 50) << c.width << " x " << c.height;
    }
}

TEST_F(ScanGreetingCardTest, AShotWithoutAStyleMakesNoPage) {
    DXRemoteConfig::shared().setDefaults({{DXScanGreetingCardModel::kStyleListKey, kStyles}});
    auto mode = openMode();
    ASSERT_TRUE(mode);
    mode->collectionView()->deselectItem({0, 0});
    shoot();
    EXPECT_FALSE(screen->model() && screen->model()->pageCount() > 0);
    EXPECT_EQ(events(DXScanGreetingCardModeController::kSuccessEvent), 0);
    EXPECT_FALSE(nav->presentedViewController());
}

}  // namespace
