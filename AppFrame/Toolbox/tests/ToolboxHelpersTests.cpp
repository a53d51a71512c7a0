/*
 * Checks the toolbox helpers by their visible results: controller lookups, alerts, label and
 * button factories, text measurement, screenshots, frame accessors, Base64 and bar images. Cases
 * that need a window or simulated taps use the UI fixture. Alerts are queued on the main queue, so
 * those cases run the loop until idle before looking for one. Pixel checks read matrices as
 * at(row, column), so y comes before x, and screenshot pixels are in blue, green, red, alpha
 * order.
 */
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "AppFrame/Toolbox/DXBaseViewController.h"
#include "AppFrame/Toolbox/DXCommonTools.h"
#include "AppFrame/Toolbox/DXViewExtensions.h"
#include "Platform/Foundation/Device.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

using namespace pf;

namespace {
class ToolboxHelpersTest : public fwtest::UITest {};

// cv::Mat takes rows before columns, hence h before w. The colour is blue, green, red, alpha, so
// {0, 0, 255, 255} is opaque red. At scale 1.0 one pixel is one point.
ImagePtr solid(int w, int h, cv::Scalar bgra) { return Image::fromMat(cv::Mat(h, w, CV_8UC4, bgra), 1.0); }

// A 100 × 50 view: red on the left half, clear on the right.
ViewPtr halfRed() {
    auto v = makeView<View>(Rect{0, 0, 100, 50});
    auto left = makeView<View>(Rect{0, 0, 50, 50});
    left->setBackgroundColor(Color::red());
    v->addSubview(left);
    return v;
}
}  // namespace

TEST_F(ToolboxHelpersTest, TopControllerLookups) {
    auto a = std::make_shared<ViewController>();
    auto b = std::make_shared<ViewController>();
    auto nav = std::make_shared<DXBaseNavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    // A raised key window (an alert's) is passed over for the normal one.
    auto raised = Window::make();
    raised->setWindowLevel(kWindowLevelAlert);
    raised->setRootViewController(std::make_shared<ViewController>());
    raised->makeKeyAndVisible();
    // Makes sure the next check goes through a subview; the fallback to the root controller is
    // tested at the end.
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(GetCurrentViewController::getCurrentVC(), nav);  // the owner of the window's first subview
    EXPECT_EQ(DXBaseNavigationController::getCurrentVC(), nav);

    window->makeKey();
    // Two stacked presentations tell the lookups apart: one follows the chain to its end at b, the
    // other stops at a, the first controller presented by nav.
    nav->presentViewController(a, false);
    a->presentViewController(b, false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(GetCurrentViewController::getCurrentTopPresentedVC(), b);
    EXPECT_EQ(DXBaseNavigationController::getCurrentPresentedVC(), a);

    // A window without subviews gives its root.
    auto bare = Window::make();
    auto bareRoot = std::make_shared<ViewController>();
    bare->makeKeyAndVisible();
    bare->setRootViewController(bareRoot);
    // Takes out whatever views the window holds, so the lookup has to fall back to the root
    // controller.
    for (auto s : bare->subviews()) s->removeFromSuperview();
    EXPECT_EQ(GetCurrentViewController::getCurrentVC(), bareRoot);
}

TEST_F(ToolboxHelpersTest, AlertsButtonsAndHandlers) {
    auto screen = std::make_shared<DXBaseViewController>();
    window->setRootViewController(screen);
    int cancelled = 0, okayed = 0;
    // The cancel title is empty and the OK title is unset. They are treated differently: the empty
    // one removes its button, while the unset one falls back to "OK".
    screen->showAlertWithTitle("T", "M", "", std::nullopt, [&] { ++cancelled; }, [&] { ++okayed; });
    EXPECT_FALSE(driver.topAlert());  // built on the main queue, not inline
    RunLoop::main().runUntilIdle();
    auto* alert = driver.topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 1u);  // an empty cancel title adds no button
    EXPECT_EQ(alert->actions()[0].title, "OK");
    EXPECT_TRUE(driver.tapAlertAction("OK"));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(okayed, 1);

    // Both titles are given, so two buttons appear with cancel first. The OK handler is null here,
    // but cancel is the one tapped.
    screen->showAlertWithTitle(std::nullopt, std::nullopt, "No", "Yes", [&] { ++cancelled; }, nullptr);
    RunLoop::main().runUntilIdle();
    // Fetched again because the earlier pointer belonged to the alert that was just closed.
    alert = driver.topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "No");
    EXPECT_EQ(alert->actions()[1].title, "Yes");
    EXPECT_TRUE(driver.tapAlertAction("No"));
    RunLoop::main().runUntilIdle();
    // A count of exactly 1 also shows that tapping OK on the first alert did not run its cancel
    // handler.
    EXPECT_EQ(cancelled, 1);

    screen->showAlertWithString("Hello");
    RunLoop::main().runUntilIdle();
    alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Hello");
    EXPECT_TRUE(driver.tapAlertAction("OK"));  // no handler given: nothing breaks
    RunLoop::main().runUntilIdle();
}

TEST_F(ToolboxHelpersTest, FactoriesKeepDefaultsForUnsetArguments) {
    auto plain = makeView<Label>();
    // Empty text, unset colours and font, and the alignment code 7 must leave the label as a plain
    // one has it. The shrink flag and the line count are still applied.
    auto odd = DXCommonTools::createUILabelWithText("", std::nullopt, std::nullopt, std::nullopt, 7, true, 2);
    EXPECT_EQ(odd->textAlignment(), plain->textAlignment());
    EXPECT_EQ(odd->text(), plain->text());
    EXPECT_TRUE(odd->adjustsFontSizeToFitWidth());
    EXPECT_EQ(odd->numberOfLines(), 2);
    // Here the alignment code is 1, which gives centred text.
    auto set = DXCommonTools::createUILabelWithText("Hi", Color::red(), Font::systemFont(20), Color::blue(), 1, false, 0);
    EXPECT_EQ(set->text(), "Hi");
    EXPECT_EQ(set->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(set->font().pointSize, 20);
    EXPECT_EQ(set->backgroundColor(), Color::blue());

    auto img = solid(4, 4, {0, 0, 255, 255});
    // The last argument chooses where the image goes: 1 makes it the button's image, 2 its
    // background image, and 3 leaves it out. Each case also checks that the other slot stays
    // empty.
    auto asImage = DXCommonTools::createUIButtonWithTitle("Go", std::nullopt, std::nullopt, std::nullopt, false, img, 1);
    EXPECT_EQ(asImage->buttonType(), ButtonType::Custom);
    EXPECT_EQ(asImage->frame(), Rect{});
    EXPECT_EQ(asImage->imageForState(ControlStateNormal), img);
    EXPECT_FALSE(asImage->backgroundImageForState(ControlStateNormal));
    auto asBackground = DXCommonTools::createUIButtonWithTitle("", std::nullopt, std::nullopt, std::nullopt, false, img, 2);
    EXPECT_EQ(asBackground->backgroundImageForState(ControlStateNormal), img);
    EXPECT_FALSE(asBackground->imageForState(ControlStateNormal));
    auto ignored = DXCommonTools::createUIButtonWithTitle("", std::nullopt, std::nullopt, std::nullopt, false, img, 3);
    EXPECT_FALSE(ignored->imageForState(ControlStateNormal));
    EXPECT_FALSE(ignored->backgroundImageForState(ControlStateNormal));
}

TEST_F(ToolboxHelpersTest, MeasurementCountryNotchAndURLs) {
    Font f = Font::systemFont(17);
    // Empty text or a missing font measures as 0, so callers get a number in both cases.
    EXPECT_EQ(DXCommonTools::checkWidthForString("", f, 20), 0);
    EXPECT_EQ(DXCommonTools::checkWidthForString("abc", std::nullopt, 20), 0);
    double shortW = DXCommonTools::checkWidthForString("abc", f, 30);
    double longW = DXCommonTools::checkWidthForString("abcabcabc", f, 30);
    EXPECT_GT(shortW, 0);
    // Nine letters against three should be about three times as wide. Asking for more than twice
    // leaves room for rounding and spacing.
    EXPECT_GT(longW, shortW * 2);
    double one = DXCommonTools::checkHeightWithString("word", f, 300);
    double wrapped = DXCommonTools::checkHeightWithString("word word word word word word word word", f, 60);
    EXPECT_GT(one, 0);
    EXPECT_GT(wrapped, one * 2);
    Size s = sizeWithFont("word word word word", f, 60);
    EXPECT_LE(s.width, 60);
    EXPECT_GT(s.height, one);

    // The override replaces the facts that Device::current() returns, so the original is kept and
    // put back below. Failed EXPECT checks do not end a test, so the restore is still reached
    // after one.
    const DeviceFacts saved = Device::current();
    DeviceFacts facts = saved;
    facts.carrierCountry = "";
    facts.localeCountry = "de";
    Device::override(facts);
    EXPECT_EQ(DXCommonTools::checkCountryCode(), "DE");
    // The locale still says "de", so getting "FR" shows that the carrier's country wins when it is
    // set.
    facts.carrierCountry = "fr";
    Device::override(facts);
    EXPECT_EQ(DXCommonTools::checkCountryCode(), "FR");
    // With neither source set the result is no value, not an empty string.
    facts.carrierCountry = facts.localeCountry = "";
    Device::override(facts);
    EXPECT_EQ(DXCommonTools::checkCountryCode(), std::nullopt);
    Device::override(saved);

    Screen::main().setSafeAreaInsets({47, 0, 34, 0});
    EXPECT_TRUE(DXCommonTools::isIphoneXSeries());
    // The screen's insets stay at 47 and 34, yet giving the window 20 and 0 turns the answer to
    // false, so the window's own insets take part.
    window->setSafeAreaInsets(EdgeInsets{20, 0, 0, 0});
    EXPECT_FALSE(DXCommonTools::isIphoneXSeries());

    // Runs before the real address, so the empty list proves that an empty string opens nothing.
    DXCommonTools::applicationOpenURLString("");
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    DXCommonTools::applicationOpenURLString("https://example.com");
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(Application::shared().openedURLs()[0].url, "https://example.com");
    EXPECT_EQ(Application::shared().openedURLs()[0].options.at("UIApplicationOpenURLOptionsSourceApplicationKey"),
              Value(true));
}

TEST_F(ToolboxHelpersTest, ScreenshotsOpacityCutAndContentsScale) {
    auto v = halfRed();
    // Opaque shots have no transparency; the alpha variants keep the clear half.
    auto opaque = dx_screenshotWithRect(*v, {0, 0, 100, 50}, true, 1);
    ASSERT_TRUE(opaque);
    // Row 25, column 75 lies in the right half, which the view leaves clear, so an alpha of 255
    // comes from the opaque option.
    EXPECT_EQ(opaque->mat().at<cv::Vec4b>(25, 75)[3], 255);
    // The card size must not stretch the picture. In one 300 pixels wide, column 75 would fall in
    // the red half and have an alpha of 255.
    auto clear = dx_screenshotCardImageWithImageSize(*v, {300, 150}, 1, true);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->mat().at<cv::Vec4b>(25, 75)[3], 0);
    EXPECT_EQ(v->contentsScale(), 1);  // restored
    // A rectangle without width gives no image.
    EXPECT_FALSE(dx_screenshotWithRect(*v, {0, 0, 0, 10}, false, 1));

    // The rectangle's origin moves the drawing: (50, 0) shows the clear half.
    auto right = dx_screenshotWithRect(*v, {50, 0, 50, 50}, false, 2);
    ASSERT_TRUE(right);
    // 50 points at scale 2 give 100 pixels. Pixel (10, 10) is then 5 points into the rectangle,
    // which is x = 55 in the view.
    EXPECT_EQ(right->pixelWidth(), 100);
    EXPECT_EQ(right->mat().at<cv::Vec4b>(10, 10)[3], 0);
    EXPECT_EQ(dx_screenshot(*v)->scale(), Screen::main().scale());

    auto cut = DXCommonTools::screenshotForView(*v, {0, 0, 50, 50}, 2, true, true);
    ASSERT_TRUE(cut);
    // The size is in points, so scale 2 does not change it. Pixel (50, 50) is point (25, 25),
    // inside the red half.
    EXPECT_EQ(cut->size(), (Size{50, 50}));
    EXPECT_EQ(cut->mat().at<cv::Vec4b>(50, 50), (cv::Vec4b{0, 0, 255, 255}));
    // Without the cut the rectangle has no effect, and the result covers the full 100 × 50 view.
    auto whole = DXCommonTools::screenshotForView(*v, {0, 0, 50, 50}, false, false);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (Size{100, 50}));
    // Column 200 exists only with more than 2 pixels per point. At 3 it is near x = 67, in the
    // clear half, so the full alpha shows that this shot is opaque.
    EXPECT_EQ(whole->mat().at<cv::Vec4b>(10, 200)[3], 255);
    // The card size {200, 10} has another shape than the view, yet the picture keeps the view's
    // 100 × 50.
    auto card = DXCommonTools::screenshotForCardView(*v, {200, 10}, 1, false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), (Size{100, 50}));
    EXPECT_EQ(v->contentsScale(), 1);
}

TEST_F(ToolboxHelpersTest, FrameAccessorsAndGuardedTree) {
    auto v = makeView<View>(Rect{10, 20, 30, 40});
    // The setters are applied one after another to the same view, so each check also shows that a
    // setter left the other parts of the frame alone.
    setX(*v, 5);
    EXPECT_EQ(v->frame(), (Rect{5, 20, 30, 40}));
    setY(*v, 6);
    setWidth(*v, 100);
    setHeight(*v, 50);
    EXPECT_EQ(v->frame(), (Rect{5, 6, 100, 50}));
    setSize(*v, {10, 10});
    EXPECT_EQ(origin(*v), (Point{5, 6}));
    setOrigin(*v, {0, 0});
    EXPECT_EQ(size(*v), (Size{10, 10}));
    // Moving the centre keeps the size. With a 10 × 10 view, centre x = 50 puts the left edge at
    // 45, and centre y = 60 later puts the top at 55.
    setCenterX(*v, 50);
    EXPECT_EQ(v->center(), (Point{50, 5}));
    setCenterY(*v, 60);
    EXPECT_EQ(v->center(), (Point{50, 60}));
    EXPECT_EQ(x(*v), 45);
    EXPECT_EQ(y(*v), 55);
    EXPECT_EQ(width(*v), 10);
    EXPECT_EQ(height(*v), 10);
    EXPECT_EQ(centerX(*v), 50);
    EXPECT_EQ(centerY(*v), 60);

    auto a = makeView<View>(), b = makeView<View>(), child = makeView<View>();
    safelyRemove(*child);  // no superview: nothing happens
    safelyAddView(*a, child);
    safelyAddView(*b, child);  // already placed: stays in a
    EXPECT_EQ(child->superview(), a.get());
    EXPECT_TRUE(b->subviews().empty());
    // Adding the child again to the parent it already has must not list it twice.
    safelyAddView(*a, child);
    EXPECT_EQ(a->subviews().size(), 1u);
    safelyRemove(*child);
    EXPECT_FALSE(child->superview());

    clipRoundForView(*b, 8, 2, Color::red());
    EXPECT_EQ(b->cornerRadius(), 8);
    EXPECT_TRUE(b->clipsToBounds());
    EXPECT_EQ(b->borderWidth(), 2);
    EXPECT_EQ(b->borderColor(), Color::red());
}

TEST(ToolboxStrings, Base64RoundTripsAndRejects) {
    struct Case { const char* plain; const char* encoded; };
    // The lengths cover each padding form: one byte ends in "==", two in "=", and three or six
    // need none. The last case has multi-byte characters and no expected encoding, so only its
    // round trip is checked.
    for (auto c : {Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foobar", "Zm9vYmFy"},
                   Case{"Grüße, 世界", nullptr}}) {
        auto enc = base64EncodeString(std::string(c.plain));
        ASSERT_TRUE(enc) << c.plain;
        if (c.encoded) EXPECT_EQ(*enc, c.encoded);
        EXPECT_EQ(base64DecodeString(enc), c.plain);
    }
    // Empty input gives no value in both directions, so a caller cannot tell it from a failed
    // conversion.
    EXPECT_EQ(base64EncodeString(std::string()), std::nullopt);
    EXPECT_EQ(base64EncodeString(std::nullopt), std::nullopt);
    EXPECT_EQ(base64DecodeString(std::string()), std::nullopt);
    for (const char* bad : {"Zm9v!", "Zm9", "Zg=a", "Z===", "/w=="})  // bad alphabet, length, padding, not UTF-8
        EXPECT_EQ(base64DecodeString(std::string(bad)), std::nullopt) << bad;
}

TEST(ToolboxImages, PixelBufferIsUprightARGB) {
    // Top half blue, bottom half red (BGRA), scaled to 4 × 4.
    cv::Mat m(8, 8, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    m.rowRange(4, 8).setTo(cv::Scalar(0, 0, 255, 255));
    auto img = Image::fromMat(m, 1.0);
    cv::Mat buf = pixelBuffer(*img, 4, 4);
    ASSERT_EQ(buf.size(), cv::Size(4, 4));
    EXPECT_EQ(buf.at<cv::Vec4b>(0, 0), (cv::Vec4b{255, 0, 0, 255}));  // A R G B: blue at the top
    // This pixel proves the channel order. Opaque blue has the same four numbers in BGRA and ARGB,
    // but red changes from {0, 0, 255, 255} to {255, 255, 0, 0}.
    EXPECT_EQ(buf.at<cv::Vec4b>(3, 3), (cv::Vec4b{255, 255, 0, 0}));
    // A zero width gives an empty matrix instead of an exception.
    EXPECT_TRUE(pixelBuffer(*img, 0, 4).empty());
}

TEST_F(ToolboxHelpersTest, BarImagesFollowTheAppearance) {
    auto nav = std::make_shared<DXBaseNavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    nav->loadViewIfNeeded();
    // Asks the bar for its image on each call, so the same lambda sees the new picture after the
    // appearance changes. Index 2 of the pixel is red.
    auto pixel = [&] { return nav->navigationBar()->backgroundImage()->mat().at<cv::Vec4b>(5, 5); };
    auto shadowAlpha = [&] { return nav->navigationBar()->shadowImage()->mat().at<cv::Vec4b>(0, 5)[3]; };
    Rgba light = Color::namedOr("fill_neutrals_f").resolved(UserInterfaceStyle::Light);
    Rgba dark = Color::namedOr("fill_neutrals_f").resolved(UserInterfaceStyle::Dark);
    // If both appearances had the same colour, the pixel checks below could pass without any
    // update.
    ASSERT_NE(light, dark);  // the asset colour has two appearances
    EXPECT_EQ(pixel()[2], uchar(std::lround(light.r * 255)));
    EXPECT_EQ(nav->navigationBar()->shadowImage()->size(), (Size{10, 1}));
    // 0.1 × 255 is 25.5, so the stored byte may round either way; the tolerance allows for that.
    EXPECT_NEAR(shadowAlpha(), 0.1 * 255, 1.5);

    Application::shared().setUserInterfaceStyle(UserInterfaceStyle::Dark);
    // Read straight after the change without running the loop, so the bar has to be redrawn within
    // the style call.
    EXPECT_EQ(pixel()[2], uchar(std::lround(dark.r * 255)));
    EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::LightContent);
}
