/*
 * Tests the navigation controller's push and back-swipe rules, then the fitting, colour, scaling
 * and image helpers. The navigation case builds on one controller stack from step to step, so its
 * counts depend on the order of the pushes and swipes. The plain calculations use tables of inputs
 * and expected results. Image sizes are given in pixels or in points, and the scale links the two.
 */
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Toolbox/DXCommonTools.h"
#include "AppFrame/Toolbox/DXImageExtensions.h"
#include "AppFrame/Toolbox/DXZoomableImageView.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

using namespace pf;

namespace {
class ToolboxTest : public fwtest::UITest {};
// Separate classes are needed because a push is dropped when its class is the one already on top.
class Home : public ViewController {};
class Preview : public ViewController, public DXNavigationControllerShouldReturnProtocol {
public:
    bool dx_shouldNavigationReturn() override { return false; }
};
class Detail : public ViewController {};

// w and h are pixels, so a 200 × 100 image at scale 2 measures 100 × 50 points.
ImagePtr blank(int w, int h, double scale = 1, ImageOrientation o = ImageOrientation::Up) {
    return Image::fromMat(cv::Mat(h, w, CV_8UC4, cv::Scalar(1, 2, 3, 255)), scale, o);
}
}  // namespace

TEST_F(ToolboxTest, NavigationDropsSameClassPushAndHonoursTheBackSwipeVeto) {
    auto nav = std::make_shared<DXBaseNavigationController>(std::make_shared<Home>());
    window->setRootViewController(nav);
    auto first = std::make_shared<Detail>();
    nav->pushViewController(first, false);
    EXPECT_TRUE(first->hidesBottomBarWhenPushed());
    nav->pushViewController(std::make_shared<Detail>(), false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);  // same class on top: dropped
    nav->popViewControllerAnimated(false);
    driver.swipeBack();
    EXPECT_EQ(nav->viewControllers().size(), 1u);  // the root never swipes back

    nav->pushViewController(std::make_shared<Preview>(), false);
    driver.swipeBack();
    EXPECT_EQ(nav->viewControllers().size(), 2u);  // the preview vetoes
    // With a Detail above the Preview, the swipe works again and brings the count from 3 to 2. The
    // veto counts only while its controller is on top.
    nav->pushViewController(std::make_shared<Detail>(), false);
    driver.swipeBack();
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    auto presented = std::make_shared<ViewController>();
    nav->presentViewController(presented, false);
    EXPECT_EQ(GetCurrentViewController::getCurrentTopPresentedVC(), presented);
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::Default);
    Application::shared().setUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::LightContent);
}

TEST(Toolbox, CenterFramesFitAndCentre) {
    struct Case { Size image, view; Rect want; };
    // The second case fits by height: 500 × (300 / 1000) = 150 wide, leaving 75 on each side. The
    // third has no width to scale by and gets the whole view.
    const Case cases[] = {
        {{1000, 500}, {300, 600}, {0, 225, 300, 150}},
        {{500, 1000}, {300, 300}, {75, 0, 150, 300}},
        {{0, 100}, {300, 300}, {0, 0, 300, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DXZoomableImageView::centerFrameForImageSize(c.image, c.view), c.want) << toString(c.image);
}

TEST(Toolbox, HexColoursAndScales) {
    struct Case { const char* text; bool clear; Rgba want; };
    // Spaces around the text are ignored, and "0X#" is accepted as a prefix while "#0X" is not.
    // What remains must be six digits; three or eight give the clear colour.
    const Case cases[] = {
        {"  #ff8000 ", false, {1, float(128) / 255.0f, 0, 1}},
        {"0x00FF00", false, {0, 1, 0, 1}},
        {"0X#00FF00", false, {0, 1, 0, 1}},
        {"00ff00", false, {0, 1, 0, 1}},
        {"#0X00FF00", true, {}},
        {"#FFF", true, {}},
        {"#FF800080", true, {}},
    };
    for (const auto& c : cases) {
        Color col = colorWithHexString(c.text);
        if (c.clear) EXPECT_EQ(col, Color::clear()) << c.text;
        else {
            Rgba v = col.resolved();
            EXPECT_NEAR(v.r, c.want.r, 1e-6) << c.text;
            EXPECT_NEAR(v.g, c.want.g, 1e-6) << c.text;
            EXPECT_NEAR(v.b, c.want.b, 1e-6) << c.text;
        }
    }
    // The added value lies above the low 24 bits, which must not affect the colour.
    EXPECT_EQ(colorWithHex(0xFF8000 + 0x3000000), colorWithHex(0xFF8000));
    // The smaller ratio wins: 100 / 200 = 0.5 against 100 / 100 = 1. An image with a zero side
    // gets 1.
    EXPECT_EQ(DXCommonTools::checkFitScaleWithSize({200, 100}, {100, 100}), 0.5);
    EXPECT_EQ(DXCommonTools::checkFitScaleWithSize({50, 50}, {100, 200}), 2);
    EXPECT_EQ(DXCommonTools::checkFitScaleWithSize({0, 50}, {100, 200}), 1);
    EXPECT_EQ(DXCommonTools::makeFloat(5, 0, 3), 3);
    EXPECT_EQ(DXCommonTools::makeFloat(-1, 0, 3), 0);
    // A stored empty string counts as missing, so the placeholder is returned.
    EXPECT_EQ(DXCommonTools::checkStringForKey("k", Dictionary{{"k", ""}}, "ph"), "ph");
}

TEST(Toolbox, ThumbnailsCropsAndResizes) {
    struct Case { int w, h, tw, th; };
    // The shorter side becomes 300 and the other keeps the proportion: 4000 × 3000 is scaled by
    // 0.1 to 400 × 300.
    for (auto c : {Case{4000, 3000, 400, 300}, Case{3000, 4000, 300, 400}, Case{1000, 1000, 300, 300}}) {
        auto t = DXCommonTools::thumbnailOfImage(*blank(c.w, c.h), 300);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->pixelWidth(), c.tw);
        EXPECT_EQ(t->pixelHeight(), c.th);
    }
    auto scaled = blank(200, 100, 2);
    // The rectangle is in points, so 20 × 30 at scale 2 cuts out 40 × 60 pixels.
    auto crop = DXCommonTools::cropImage(*scaled, {10, 10, 20, 30});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 40);
    EXPECT_EQ(crop->pixelHeight(), 60);
    EXPECT_EQ(crop->scale(), 2);
    EXPECT_FALSE(DXCommonTools::cropImage(*scaled, {500, 500, 10, 10}));  // outside: nothing

    // The target size is in points too: 100 wide at scale 2 makes 200 pixels.
    auto r = resized(*scaled, 100, 50, 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), (Size{100, 50}));
    EXPECT_EQ(r->pixelWidth(), 200);
    EXPECT_FALSE(resized(*scaled, 0, 50, 2));
    auto solid = dxext_imageWithColor(Color::red());
    EXPECT_EQ(solid->size(), (Size{10, 10}));
    EXPECT_EQ(solid->mat().at<cv::Vec4b>(5, 5), (cv::Vec4b{0, 0, 255, 255}));
}
