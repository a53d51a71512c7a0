// Greeting-card styles from their remote entries and the card composition,
// checked pixel by pixel on small pictures.

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardMaker.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModel.h"
#include "Platform/Foundation/Json.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

// Must name an asset that pf::Image::named can find where the tests run; otherwise the cases
// expected to be offered would be dropped for their background.
constexpr const char* kExistingAsset = "basic_close";

// The parse result is dereferenced without a check, so the text passed in has to be valid JSON.
pf::Value json(const std::string& text) { return *pf::json::parse(text); }

TEST(DXScanGreetingCardModelTest, StyleListKeepsOnlyOfferableStyles) {
    auto lang = DXLanguageTool::currentLanguage();
    // The background table below has an empty text for "xx" and the real asset under "any". The
    // accepted cases rely on the pick falling through to "any", which needs a current language
    // other than "xx".
    ASSERT_NE(lang, "xx");
    struct Case {
        const char* name;
        std::string entry;
        bool offered;
    };
    const std::string back = R"("backImage": {"xx": "", "any": ")" + std::string(kExistingAsset) + R"("})";
    const std::string geometry = R"("imageSize": {"w": 1000, "h": 600}, "textRect": {"x": 100, "y": 50, "w": 400, "h": 200})";
    // Each rejected entry departs from an acceptable one in a single respect, so a failing case
    // points at one rule of the filter.
    const Case cases[] = {
        {"local style with an any-language background", "{\"style\": \"local\", " + back + ", " + geometry + "}", true},
        {"native style", "{\"style\": \"native\", " + back + ", " + geometry + "}", true},
        {"other style word", "{\"style\": \"remote\", " + back + ", " + geometry + "}", false},
        {"disabled in English", "{\"style\": \"local\", \"enable\": {\"en\": \"no\"}, " + back + ", " + geometry + "}",
         false},
        {"enable with an empty text", "{\"style\": \"local\", \"enable\": {\"any\": \"\"}, " + back + ", " + geometry + "}", false},
        {"missing background asset", "{\"style\": \"local\", \"backImage\": {\"any\": \"no_such_asset\"}, " + geometry + "}", false},
        {"no card size", "{\"style\": \"local\", " + back + ", \"textRect\": {\"x\": 1, \"y\": 1, \"w\": 4, \"h\": 2}}", false},
        {"negative text area", "{\"style\": \"local\", " + back +
                                   ", \"imageSize\": {\"w\": 100, \"h\": 60}, \"textRect\": {\"x\": 1, \"y\": 1, \"w\": -4, \"h\": 2}}",
         false},
    };
    // Every entry is wrapped in an array of its own, so the list size is 1 or 0 and no case can
    // influence another.
    for (const auto& c : cases) {
        auto list = DXScanGreetingCardModel::styleListFromConfig(json("[" + c.entry + "]"));
        EXPECT_EQ(list.size(), c.offered ? 1u : 0u) << c.name;
        if (c.offered && !list.empty()) {
            EXPECT_EQ(list[0]->backImage, kExistingAsset);
            EXPECT_EQ(list[0]->imageSize, (pf::Size{1000, 600}));
            EXPECT_EQ(list[0]->textRect, (pf::Rect{100, 50, 400, 200}));
        }
    }
    // One element that is not an object empties the whole list.
    auto good = "{\"style\": \"local\", " + back + ", " + geometry + "}";
    EXPECT_TRUE(DXScanGreetingCardModel::styleListFromConfig(json("[" + good + ", 3]")).empty());
    // A value that is not an array and an absent value both end in an empty list, so callers need
    // no separate error path.
    EXPECT_TRUE(DXScanGreetingCardModel::styleListFromConfig(json("{\"a\": 1}")).empty());
    EXPECT_TRUE(DXScanGreetingCardModel::styleListFromConfig(std::nullopt).empty());
}

TEST(DXScanGreetingCardModelTest, MissingOrMistypedKeysKeepTheDefaults) {
    // The number 5 is not a text and "flat text" is not a language table, so both fields keep
    // their defaults. The size has "w" but no "h", which gives 10 x 0: fromConfig still returns
    // such a style, and only the list filter would drop it.
    auto m = DXScanGreetingCardModel::fromConfig(json(R"({"style": 5, "previewImage": "flat text", "imageSize": {"w": 10}})"));
    EXPECT_EQ(m->style, "default");
    EXPECT_TRUE(m->enable);
    EXPECT_EQ(m->previewImage, "");
    EXPECT_EQ(m->imageSize, (pf::Size{10, 0}));
    // The round trip goes through the "width" and "height" keys of the encoded form, not the "w"
    // and "h" of the configuration.
    auto round = DXScanGreetingCardModel::decode(m->encode());
    EXPECT_EQ(round->imageSize, m->imageSize);
    EXPECT_EQ(round->style, m->style);
}

// The colour is in blue, green, red, alpha order, and cv::Mat takes rows before columns, hence h
// before w.
pf::ImagePtr bgra(int w, int h, cv::Scalar colour) { return pf::Image::fromMat(cv::Mat(h, w, CV_8UC4, colour)); }

TEST(DXScanGreetingCardMakerTest, InkFillsTheTextAreaOnlyOverTheBackgroundUnderTheAssist) {
    // Background 500 x 300, scaled up to the 1000 x 600 card; its right
    // strip x >= 240 (card x >= 480) is transparent.
    cv::Mat back(300, 500, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    // colRange excludes its end, so columns 240 to 499 become transparent. The card doubles them
    // to x 480 to 999, which overlaps the last 20 columns of the text area (x 100 to 499).
    back.colRange(240, 500).setTo(cv::Scalar(0, 0, 0, 0));
    // Assist: transparent with opaque red squares at card (200..250,
    // 500..550) over the background and (900..950, 500..550) past it.
    cv::Mat assist(600, 1000, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    assist(cv::Rect(200, 500, 50, 50)).setTo(cv::Scalar(0, 0, 255, 255));
    assist(cv::Rect(900, 500, 50, 50)).setTo(cv::Scalar(0, 0, 255, 255));
    // Ink 200 x 100: left half black, right half blue.
    cv::Mat ink(100, 200, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // The 200 x 100 ink is stretched to the 400 x 200 text area, a factor of 2, so its colour
    // change at column 100 lands at card x 100 + 2 * 100 = 300.
    ink.colRange(100, 200).setTo(cv::Scalar(255, 0, 0, 255));

    auto card = DXScanGreetingCardMaker::makeCard(pf::Image::fromMat(back), pf::Image::fromMat(assist),
                                                  pf::Image::fromMat(ink), {1000, 600}, {100, 50, 400, 200});
    // Stops the test here, since the card is dereferenced next; the size checks below likewise
    // keep the probes inside the picture.
    ASSERT_TRUE(card);
    cv::Mat px = card->uprightBGRA();
    ASSERT_EQ(px.cols, 1000);
    ASSERT_EQ(px.rows, 600);
    // OpenCV addresses pixels by row and then column, so the lambda swaps the arguments to let the
    // probes be written as x, y.
    auto at = [&](int x, int y) { return px.at<cv::Vec4b>(y, x); };
    // The probes sit at least 5 pixels away from the edges, where scaling may blend neighbouring
    // colours: 295 and 305 straddle the ink's colour change at 300, and 490 lies 10 past the
    // background's edge at 480.
    const struct { int x, y; cv::Vec4b expected; const char* what; } probes[] = {
        {105, 55, {0, 0, 0, 255}, "ink's top-left corner at (100, 50)"},
        {295, 245, {0, 0, 0, 255}, "black half ends at x 300, bottom at y 250"},
        {305, 60, {255, 0, 0, 255}, "blue half from x 300"},
        {95, 55, {255, 255, 255, 255}, "left of the text area"},
        {150, 45, {255, 255, 255, 255}, "above the text area"},
        {150, 255, {255, 255, 255, 255}, "below the text area"},
        {490, 100, {0, 0, 0, 0}, "ink over transparent background is dropped"},
        {225, 525, {0, 0, 255, 255}, "assist over the background"},
        {925, 525, {0, 0, 0, 0}, "assist over transparent background is dropped too"},
    };
    for (const auto& p : probes) {
        auto got = at(p.x, p.y);
        // Source-atop keeps the destination's alpha: over a transparent
        // background nothing shows, the assist included.
        EXPECT_EQ(got[3], p.expected[3]) << p.what;
        // Colour is compared only where the pixel should be opaque, as it has no visible meaning
        // at zero alpha. The tolerance of 8 leaves room for rounding in scaling and blending.
        if (p.expected[3] == 255) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], p.expected[c], 8) << p.what << " channel " << c;
        }
    }
}

// Each call spoils one argument and keeps the rest usable: a background without a bitmap, a null
// assist picture, a card of zero width and a text area of negative width. An empty image and a
// null pointer are separate cases that must both give no card.
TEST(DXScanGreetingCardMakerTest, NoBitmapOrNoSizeGivesNothing) {
    auto ok = bgra(10, 10, {255, 255, 255, 255});
    EXPECT_FALSE(DXScanGreetingCardMaker::makeCard(pf::emptyImage(), ok, ok, {10, 10}, {0, 0, 5, 5}));
    EXPECT_FALSE(DXScanGreetingCardMaker::makeCard(ok, nullptr, ok, {10, 10}, {0, 0, 5, 5}));
    EXPECT_FALSE(DXScanGreetingCardMaker::makeCard(ok, ok, ok, {0, 10}, {0, 0, 5, 5}));
    EXPECT_FALSE(DXScanGreetingCardMaker::makeCard(ok, ok, ok, {10, 10}, {0, 0, -5, 5}));
}

}  // namespace

#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardCollectionViewCell.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardGuideView.h"
#include "Platform/UI/tests/UITestFixture.h"

namespace {

// At all three widths the picture is 40 points narrower than the screen, for example 375 - 40 =
// 335.
TEST(DXScanGreetingCardGuideViewTest, CardPictureWidthFollowsTheScreen) {
    EXPECT_EQ(DXScanGreetingCardGuideView::cardWidthForScreenWidth(320), 280);
    EXPECT_EQ(DXScanGreetingCardGuideView::cardWidthForScreenWidth(365), 325);
    EXPECT_EQ(DXScanGreetingCardGuideView::cardWidthForScreenWidth(375), 335);
}

class GreetingGuideTest : public fwtest::UITest {};

TEST_F(GreetingGuideTest, ShowsOverTheWindowAndGotItRunsTheCompletionOnce) {
    auto guide = std::make_shared<DXScanGreetingCardGuideView>();
    int completions = 0;
    // The lambda captures the local counter by reference, so the counter has to outlive the
    // guide's use of the completion.
    guide->show([&] { ++completions; });
    // Runs slightly past the animation's length so that the frame and visibility are read in their
    // final state.
    driver.run(DXScanGreetingCardGuideView::kAnimationSeconds + 0.1);
    driver.settle();
    EXPECT_EQ(guide->superview(), window.get());
    EXPECT_EQ(guide->frame(), window->bounds());
    EXPECT_FALSE(guide->isHidden());
    // Showing the guide must not run the completion by itself; it becomes due only after the
    // button is tapped.
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(driver.tap(guide->doneButton().get()));
    // Hiding is animated too, so the hidden state and the completion count are checked once that
    // time has passed.
    driver.run(DXScanGreetingCardGuideView::kAnimationSeconds + 0.1);
    EXPECT_TRUE(guide->isHidden());
    EXPECT_EQ(completions, 1);
}

TEST(DXScanGreetingCardCollectionViewCellTest, SelectionShowsTheBorder) {
    DXScanGreetingCardCollectionViewCell cell;
    cell.setSelected(true);
    // Asserted rather than expected because the next line dereferences the colour.
    ASSERT_TRUE(cell.imageView()->borderColor());
    EXPECT_GT(cell.imageView()->borderColor()->alpha(), 0);
    cell.setSelected(false);
    // Deselecting leaves a border colour set but fully transparent, so the test reads its alpha
    // instead of looking for a missing colour.
    EXPECT_EQ(cell.imageView()->borderColor()->alpha(), 0);
}

}  // namespace
