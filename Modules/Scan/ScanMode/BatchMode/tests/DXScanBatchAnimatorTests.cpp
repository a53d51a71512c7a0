// The batch capture animation on the virtual clock: the page starts on its
// outline, unfolds with accelerating steps, rests, flies into the thumbnail
// and leaves nothing behind.

#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchAnimator.h"
#include "Platform/UI/CustomAnimation.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>

namespace {

class DXScanBatchAnimatorTest : public fwtest::UITest {
protected:
    // A page image of one colour, 300 × 400 points.
    static pf::ImagePtr page() {
        return pf::Image::fromMat(cv::Mat(400, 300, CV_8UC4, cv::Scalar(40, 160, 30, 255)));
    }
    pf::View* flying() { return driver.findByIdentifier("scan.batch.flyingPage"); }
};

pf::Point corner(pf::View& v, pf::Point p) { return v.convertPointTo(p, v.superview()); }

TEST_F(DXScanBatchAnimatorTest, PageUnfoldsFromItsOutlineRestsThenFliesIntoTheThumbnail) {
    pf::Screen::main().setScale(1);
    auto host = root->view();
    host->setBackgroundColor(pf::Color::black());
    const pf::Rect from{0, 91, 390, 520}, to{298, 700, 60, 60};
    // A tilted outline in the preview's own coordinates.
    auto quad = Quadrilateral::make(pf::Point{70, 80}, pf::Point{330, 110}, pf::Point{310, 470}, pf::Point{50, 430});
    int completions = 0;
    DXScanBatchAnimator::animateInView(host, from, to, {from.width() - 80, from.height() - 120}, quad, page(),
                                       [&] { ++completions; });
    auto* image = flying();
    ASSERT_TRUE(image);
    // The page is fitted into 310 × 400 (height-bound: 300 × 400) and centred.
    EXPECT_EQ(image->bounds().size, (pf::Size{300, 400}));
    // At the start its corners sit on the outline.
    EXPECT_NEAR(corner(*image, {0, 0}).x, 70, 1e-6);
    EXPECT_NEAR(corner(*image, {300, 0}).y, 110, 1e-6);
    EXPECT_NEAR(corner(*image, {300, 400}).x, 310, 1e-6);
    EXPECT_NEAR(corner(*image, {0, 400}).y, 430, 1e-6);

    // Each frame adds the time since the start: 1/60 + 2/60 + … reaches 1
    // after 11 frames (0.183 s), not after 60.
    driver.run(5.5 / 60);
    auto midway = driver.screenshot();
    driver.run(5.0 / 60);
    ASSERT_TRUE(pf::CustomAnimation::forKey(*image, DXScanBatchAnimator::kMorphKey));
    EXPECT_GT(std::abs(corner(*image, {0, 0}).x - 45), 0.5);  // not yet upright
    driver.run(1.0 / 60);
    EXPECT_FALSE(pf::CustomAnimation::forKey(*image, DXScanBatchAnimator::kMorphKey));
    // Upright and centred in the preview: (390 − 300) / 2, (520 − 400) / 2.
    EXPECT_NEAR(corner(*image, {0, 0}).x, 45, 1e-6);
    EXPECT_NEAR(corner(*image, {0, 0}).y, 60, 1e-6);
    EXPECT_NEAR(corner(*image, {300, 400}).x, 345, 1e-6);

    // It rests 0.3 s, then flies to the thumbnail in 0.2 s.
    driver.run(0.28);
    EXPECT_NEAR(image->presentationCenter().x, 195, 1e-6);
    driver.run(0.12);
    pf::Point c = image->presentationCenter();
    EXPECT_GT(c.x, 200);
    EXPECT_LT(c.x, 328);
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(flying());
    driver.run(0.15);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(flying());

    // A quarter of the way through the unfolding the page is drawn on a
    // slanted outline: inside it the page's colour, at the upright
    // rectangle's corner not yet.
    ASSERT_TRUE(midway);
    auto at = [&](pf::Point p) { return midway->mat().at<cv::Vec4b>(int(p.y), int(p.x)); };
    const cv::Vec4b green{40, 160, 30, 255};
    EXPECT_EQ(at({195, 91 + 270}), green);
    EXPECT_NE(at({46, 91 + 61}), green);
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) midway->writePNG(keep);
}

TEST_F(DXScanBatchAnimatorTest, HostGoneMidwayStillCompletesOnce) {
    auto host = pf::makeView<pf::View>(pf::Rect{0, 0, 390, 844});
    root->view()->addSubview(host);
    int completions = 0;
    DXScanBatchAnimator::animateInView(host, {0, 91, 390, 520}, {298, 700, 60, 60}, {310, 400},
                                       Quadrilateral::make(pf::Rect{20, 20, 300, 400}), page(), [&] { ++completions; });
    driver.run(0.1);
    host->removeFromSuperview();
    host.reset();
    driver.run(1);
    EXPECT_EQ(completions, 1);
    // An image without pixels or no outline animates nothing but still completes.
    DXScanBatchAnimator::animateInView(root->view(), {0, 0, 10, 10}, {0, 0, 1, 1}, {5, 5}, nullptr, page(),
                                       [&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

}  // namespace
