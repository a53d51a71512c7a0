/*
 * Renders views into images and checks them pixel by pixel, both through the driver's screenshot
 * of the whole screen and through snapshots of a single view. Tests speak in points, and the
 * helpers multiply by the image's scale to find the pixels. Colours are compared as 8-bit BGRA, so
 * blue comes first and red third.
 */
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

using namespace pf;

namespace {

class RenderTest : public fwtest::UITest {};

// The matrix takes the row first, hence y before x. At scale 2 the point (70, 125) reads row 250,
// column 140. The point must lie inside the image.
cv::Vec4b pixel(const ImagePtr& img, Point p) {
    double s = img->scale();
    return img->mat().at<cv::Vec4b>(int(p.y * s), int(p.x * s));
}

// Pixels that differ from the background inside a rectangle.
int inkIn(const ImagePtr& img, const Rect& r, cv::Vec4b background) {
    double s = img->scale();
    int n = 0;
    // The right and bottom edges are left out. A pixel counts if any channel differs, so the soft
    // edges of text count as well.
    for (int y = int(r.minY() * s); y < int(r.maxY() * s); ++y)
        for (int x = int(r.minX() * s); x < int(r.maxX() * s); ++x)
            if (img->mat().at<cv::Vec4b>(y, x) != background) ++n;
    return n;
}

}  // namespace

TEST_F(RenderTest, ScreenDrivenByTheDriverRendersColoursAndText) {
    Screen::main().setScale(2);
    root->view()->setBackgroundColor(Color::white());
    auto red = makeView<View>(Rect{20, 100, 100, 50});
    red->setBackgroundColor(Color::red());
    red->setAccessibilityIdentifier("red");
    auto field = makeView<TextField>(Rect{20, 200, 300, 40});
    field->setPlaceholder("Name");
    auto label = makeView<Label>(Rect{20, 300, 300, 40});
    label->setTextColor(Color::black());
    auto button = makeView<Button>(ButtonType::Custom, Rect{20, 400, 200, 50});
    button->setTitle(std::string("Save"));
    button->setBackgroundColor(Color::blue());
    // Reads the field when tapped, so the text has to be typed before the button is pressed.
    button->addTarget([&](Control&, ControlEvents) { label->setText("Saved " + field->text()); }, ControlEventTouchUpInside);
    for (auto& v : std::vector<ViewPtr>{red, field, label, button}) root->view()->addSubview(v);

    ASSERT_TRUE(driver.typeText(driver.findByText("Name"), "Ada"));
    ASSERT_TRUE(driver.tap(driver.findByText("Save")));
    EXPECT_EQ(label->text(), "Saved Ada");

    // Fade the red box half way: its colour mixes with the white behind.
    View::animate(0.2, 0, {AnimationCurve::Linear}, [&] { red->setAlpha(0); });
    // Half of a linear 0.2 s fade leaves alpha at 0.5. Red over white keeps its red at 255, while
    // green becomes about 255 × 0.5 = 128. The screenshot thus has to show the value in flight,
    // not the final alpha of 0.
    RunLoop::main().runFor(0.1);
    auto shot = driver.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 780);
    EXPECT_EQ(shot->pixelHeight(), 1688);
    cv::Vec4b mid = pixel(shot, {70, 125});
    EXPECT_NEAR(mid[2], 255, 2);   // red channel
    EXPECT_NEAR(mid[1], 128, 3);   // half white through
    EXPECT_EQ(pixel(shot, {5, 5}), (cv::Vec4b{255, 255, 255, 255}));
    EXPECT_EQ(pixel(shot, {210, 440}), (cv::Vec4b{255, 0, 0, 255}));  // blue (BGRA), outside the title
    EXPECT_GT(inkIn(shot, {20, 300, 300, 40}, {255, 255, 255, 255}), 50);  // the label's text is drawn
    EXPECT_GT(inkIn(shot, {20, 200, 300, 40}, {255, 255, 255, 255}), 30);  // the typed text
    EXPECT_TRUE(shot->writePNG(sandbox->root() / "screen.png"));
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) shot->writePNG(keep);
}

TEST_F(RenderTest, DynamicColoursFollowTheWindowAppearance) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    v->setBackgroundColor(Color::dynamic({1, 1, 1, 1}, {0, 0, 0, 1}));
    root->view()->addSubview(v);
    // The background is set once and both snapshots use the same view, so the colour has to be
    // resolved at drawing time.
    auto light = snapshotView(*v, std::nullopt, 1);
    window->setOverrideUserInterfaceStyle(UserInterfaceStyle::Dark);
    auto dark = snapshotView(*v, std::nullopt, 1);
    EXPECT_EQ(pixel(light, {5, 5}), (cv::Vec4b{255, 255, 255, 255}));
    EXPECT_EQ(pixel(dark, {5, 5}), (cv::Vec4b{0, 0, 0, 255}));
    // A rectangle without width gives no image at all.
    EXPECT_FALSE(snapshotView(*v, Rect{0, 0, 0, 5}));
}
