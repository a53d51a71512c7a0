// ID-card mode: the style list from remote configuration, a two-sided card
// taken front then back and composed onto one page by the crop screen, and
// a page the document refuses.

#include "AppFrame/Statistic/DXRemoteConfig.h"
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardCollectionViewCell.h"
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardModeController.h"
#include "Modules/Scan/tests/ScanScreenTestSupport.h"

#include <gtest/gtest.h>

namespace {

const char* kStyles = R"({
  "list": {"any": "both,single, single,missing"},
  "both": {"style": "both", "icon": "scan_id_card_preview_both", "name": {"en": "Both Sides"},
           "captureTimes": 5, "margin": 20,
           "cardInfo": {"any": {"cardSize": {"w": 90, "h": 60}, "cardRadius": 3, "orientation": "right"}}},
  "single": {"style": "single", "icon": "../../etc/passwd", "name": {"fr": "Recto"}, "captureTimes": 0,
             "cardInfo": {"de": {"cardRadius": 9}}}
})";

class ScanIdCardTest : public scantest::ScanScreenTest {
protected:
    void SetUp() override {
        ScanScreenTest::SetUp();
        DXRemoteConfig::shared().setDefaults({{DXScanIdCardStyleModel::kConfigKey, kStyles}});
        film(croptest::pagePhoto(720, 960, {{{150, 300}, {570, 300}, {150, 580}, {570, 580}}})->uprightBGRA());
    }
    void TearDown() override {
        ScanScreenTest::TearDown();
        DXRemoteConfig::shared().reset();
    }
    std::shared_ptr<DXScanIdCardModeController> showIdCardMode() { return showMode<DXScanIdCardModeController>("ID Card"); }
    // One frame and a tap on the shutter; waits until the capture ends.
    void shoot() {
        ASSERT_TRUE(deliverFrame());
        driver.run(0.2);
        ASSERT_TRUE(driver.tap(driver.findByLabel("Shutter")));
        ASSERT_TRUE(modeltest::runUntil([&] { return !screen->isCapturing(); }, 30));
        modeltest::settle();
        driver.run(0.5);
    }
};

TEST_F(ScanIdCardTest, StylesFollowTheRemoteListWithItsBoundsAndFallbacks) {
    auto styles = DXScanIdCardStyleModel::styleList();
    // " single" keeps its blank and names no entry; "missing" has none.
    ASSERT_EQ(styles.size(), 2u);
    const auto& both = styles[0];
    EXPECT_EQ(both.key, "both");
    EXPECT_EQ(both.style, DXScanIdCardStyle::both);
    EXPECT_EQ(both.name, "Both Sides");
    EXPECT_EQ(both.captureTimes, 2);  // 5 is bounded to 2
    EXPECT_DOUBLE_EQ(both.margin, 20);
    EXPECT_DOUBLE_EQ(both.cardSize.width, 90);
    EXPECT_DOUBLE_EQ(both.cardRadius, 3);
    EXPECT_EQ(both.icon, "scan_id_card_preview_both_right");
    const auto& single = styles[1];
    EXPECT_EQ(single.name, "");  // no entry for the language, "any" or "en"
    EXPECT_DOUBLE_EQ(single.cardRadius, DXScanIdCardStyleModel().cardRadius);
    EXPECT_EQ(single.icon, "../../etc/passwd_left");
    EXPECT_EQ(single.thumbnailAssetName(), DXScanIdCardStyleModel::kDefaultIcon);  // never a path

    for (const char* broken : {"", "[1,2]", "{\"list\": 3}", "{\"list\": {\"en\": \"x\"}}"}) {
        DXRemoteConfig::shared().setDefaults({{DXScanIdCardStyleModel::kConfigKey, broken}});
        auto fallback = DXScanIdCardStyleModel::styleList();
        ASSERT_EQ(fallback.size(), 1u) << broken;
        EXPECT_EQ(fallback[0].icon, DXScanIdCardStyleModel::kDefaultIcon) << broken;
        EXPECT_EQ(fallback[0].name, "Single Side") << broken;
    }
}

TEST_F(ScanIdCardTest, StyleStripHasOneSelectableCellPerStyleAndFreezesWhileACardIsHalfTaken) {
    auto mode = showIdCardMode();
    ASSERT_TRUE(mode);
    auto strip = mode->collectionView();
    ASSERT_EQ(strip->numberOfItems(0), 2);
    driver.run(0.5);
    // Two 60-point cells 5 apart inside 20-point margins, centred, 35 points
    // above the controls, on a dark band as wide as the screen.
    pf::Rect frame = strip->convertRectTo(strip->bounds(), mode->view().get());
    EXPECT_DOUBLE_EQ(frame.width(), 165);
    EXPECT_DOUBLE_EQ(frame.height(), 92);
    EXPECT_DOUBLE_EQ(frame.midX(), 195);
    EXPECT_DOUBLE_EQ(frame.maxY(), mode->view()->bounds().height() - 34 - screen->bottomHeight() - 35);

    auto cell = [&](long i) {
        return std::dynamic_pointer_cast<DXScanIdCardCollectionViewCell>(strip->cellForItem({0, i}));
    };
    ASSERT_TRUE(cell(0) && cell(1));
    const pf::Color primary = pf::Color::namedOr("fill_primary", pf::Color{0.2, 0.4, 1, 1});
    const pf::Color neutral = pf::Color::namedOr("fill_neutrals_6", pf::Color{0.6, 0.6, 0.6, 1});
    auto looksSelected = [&](long i) {
        return cell(i)->isSelected() && cell(i)->imageView()->borderColor() == primary &&
               cell(i)->tipLabel()->textColor() == pf::Color::namedOr("font_primary", primary);
    };
    auto looksPlain = [&](long i) {
        return !cell(i)->isSelected() && cell(i)->imageView()->borderColor() == neutral &&
               cell(i)->tipLabel()->textColor() == pf::Color::namedOr("font_neutrals_6", neutral);
    };
    EXPECT_TRUE(looksSelected(0));
    EXPECT_TRUE(looksPlain(1));
    EXPECT_EQ(cell(0)->tipLabel()->text(), "Both Sides");
    EXPECT_EQ(cell(1)->tipLabel()->text(), "");  // no name for this language
    // An icon that is not an asset name shows the built-in card.
    EXPECT_EQ(cell(1)->imageView()->image(), pf::Image::named(DXScanIdCardStyleModel::kDefaultIcon));
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) driver.screenshot()->writePNG(keep);

    // A tap on the second cell chooses its style.
    ASSERT_TRUE(driver.tap(cell(1).get()));
    driver.run(0.5);
    EXPECT_EQ(mode->currentStyle().key, "single");
    EXPECT_EQ(mode->currentHint(), "Please fit your card into square");
    EXPECT_TRUE(looksPlain(0));
    EXPECT_TRUE(looksSelected(1));

    // Back to the two-sided style: after the front the strip takes no taps.
    ASSERT_TRUE(driver.tap(cell(0).get()));
    driver.run(0.5);
    ASSERT_EQ(mode->currentStyle().key, "both");
    shoot();
    ASSERT_TRUE(mode->cancelButton()->isSelected());
    driver.tap(cell(1).get());
    driver.run(0.5);
    EXPECT_EQ(mode->currentStyle().key, "both");
    EXPECT_TRUE(looksSelected(0));
}

TEST_F(ScanIdCardTest, TwoSidedCardIsTakenFrontThenBackAndBecomesOneComposedPage) {
    auto mode = showIdCardMode();
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->currentStyle().key, "both");
    EXPECT_FALSE(screen->enableDetect());  // the card box replaces page detection
    EXPECT_EQ(mode->currentHint(), "Scan the front side");

    shoot();
    auto doc = screen->model();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1u);
    auto front = doc->imageModifiedInfoWithIndex(0);
    EXPECT_EQ(front->style(), DXImageFolderImageInfoStyle::idCard);
    EXPECT_FALSE(front->isExtraInfo());
    EXPECT_EQ(front->filterType(), 1);
    EXPECT_TRUE(mode->cancelButton()->isSelected());
    EXPECT_EQ(mode->currentHint(), "Scan the back side");
    EXPECT_TRUE(screen->currentModeOnly());

    driver.run(2);  // the success toast goes
    shoot();
    auto crop = std::dynamic_pointer_cast<DXScanCropViewController>(nav->topViewController());
    ASSERT_TRUE(crop) << nav->topViewController()->className() << " pages " << doc->pageCount() << " left "
                      << mode->leftCaptureTimes();
    // The crop screen joins the back to its front: two entries, one page.
    ASSERT_TRUE(modeltest::runUntil([&] { return crop->modelItems().size() == 2; }));
    EXPECT_EQ(crop->modelItems()[0]->index, crop->modelItems()[1]->index);
    driver.run(1.1);
    ASSERT_TRUE(driver.tap(crop->saveButton().get()));
    ASSERT_TRUE(modeltest::runUntil([&] { return nav->topViewController() != crop; }, 60));
    modeltest::settle();
    // Front and back are one page on the renderer's portrait page.
    ASSERT_EQ(doc->pageCount(), 1u);
    auto page = doc->composeImageWithIndex(0, false);
    ASSERT_TRUE(page);
    EXPECT_GT(page->pixelHeight(), page->pixelWidth());
}

TEST_F(ScanIdCardTest, ARefusedCardPageKeepsTheCountAndControlsAndDoesNotAdvance) {
    auto mode = showIdCardMode();
    ASSERT_TRUE(mode);
    long before = mode->leftCaptureTimes();
    DXImageFolderAgg::setFreeSpaceOverride(1024);
    shoot();
    EXPECT_TRUE(driver.findByText(DXScanMainCameraViewController::kInsufficientCapacity));
    EXPECT_EQ(mode->leftCaptureTimes(), before);
    EXPECT_FALSE(mode->cancelButton()->isSelected());
    EXPECT_EQ(mode->currentHint(), "Scan the front side");
    EXPECT_EQ(nav->topViewController(), screen);
}

}  // namespace
