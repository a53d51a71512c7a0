// The view-animation engine beyond property fades: per-frame custom
// animations on the run loop's clock, the damped spring, and projective layer
// transforms in hit-testing coordinates and in the renderer.

#include "Platform/UI/CustomAnimation.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace pf;

namespace {

class LayerAnimationTest : public fwtest::UITest {};

// A transform that lays the square (0, 0)–(s, s) onto four corners, built
// from the four point correspondences.
Transform3D squareOnto(double s, Point tl, Point tr, Point br, Point bl) {
    cv::Point2f src[4] = {{0, 0}, {float(s), 0}, {float(s), float(s)}, {0, float(s)}};
    cv::Point2f dst[4] = {{float(tl.x), float(tl.y)}, {float(tr.x), float(tr.y)}, {float(br.x), float(br.y)},
                          {float(bl.x), float(bl.y)}};
    cv::Mat h = cv::getPerspectiveTransform(src, dst);
    Transform3D t;
    t.m11 = h.at<double>(0, 0), t.m21 = h.at<double>(0, 1), t.m41 = h.at<double>(0, 2);
    t.m12 = h.at<double>(1, 0), t.m22 = h.at<double>(1, 1), t.m42 = h.at<double>(1, 2);
    t.m14 = h.at<double>(2, 0), t.m24 = h.at<double>(2, 1), t.m44 = h.at<double>(2, 2);
    return t;
}

}  // namespace

TEST_F(LayerAnimationTest, CustomAnimationRunsPerFrameUntilItAnswersNoAndStopsWithItsTarget) {
    auto view = makeView<View>(Rect{0, 0, 10, 10});
    std::vector<double> seen;
    std::optional<bool> finished;
    auto a = CustomAnimation::make([&](View&, double t) { seen.push_back(t); return t < 0.095; },
                                   [&](bool f) { finished = f; });
    a->addTo(view, "k");
    EXPECT_EQ(CustomAnimation::forKey(*view, "k"), a);
    RunLoop::main().runFor(0.5);
    // Frames 1/60 s apart, each told the time since the start; the first
    // past 0.095 s is the last.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_NEAR(seen.front(), 1.0 / 60, 1e-9);
    EXPECT_NEAR(seen.back(), 0.1, 1e-9);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_FALSE(CustomAnimation::forKey(*view, "k"));

    // A second animation under the same key cancels the first.
    std::optional<bool> first, second;
    auto forever = [](View&, double) { return true; };
    auto a1 = CustomAnimation::make(forever, [&](bool f) { first = f; });
    auto a2 = CustomAnimation::make(forever, [&](bool f) { second = f; });
    a1->addTo(view, "k");
    RunLoop::main().runFor(0.05);
    a2->addTo(view, "k");
    EXPECT_EQ(first, std::optional<bool>(false));
    EXPECT_EQ(CustomAnimation::forKey(*view, "k"), a2);
    // Losing the target ends it at the next frame, unfinished.
    view.reset();
    RunLoop::main().runFor(0.05);
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_FALSE(a2->isRunning());
}

TEST_F(LayerAnimationTest, SpringOvershootsOnceAndEndsOnTheModelValueAtItsDuration) {
    auto view = makeView<View>(Rect{0, 0, 10, 10});
    root->view()->addSubview(view);
    bool done = false;
    View::animateWithSpring(0.5, 0, 0.8, 0.9, {AnimationCurve::EaseIn},
                            [&] { view->setTransform(AffineTransform::translation(100, 0)); },
                            [&](bool) { done = true; });
    double peak = 0, atQuarter = 0;
    for (int i = 1; i <= 29; ++i) {
        RunLoop::main().runFor(1.0 / 60);
        double x = view->presentationTransform().tx;
        peak = std::max(peak, x);
        if (i == 8) atQuarter = x;
    }
    // A damping ratio of 0.8 swings a little past the target and back; an
    // ease-in curve would still be far from it a quarter of the way in.
    EXPECT_GT(peak, 100.5);
    EXPECT_LT(peak, 104);
    EXPECT_GT(atQuarter, 50);
    EXPECT_FALSE(done);
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(view->presentationTransform().tx, 100);
}

TEST_F(LayerAnimationTest, ProjectiveLayerTransformMapsCoordinatesAndDrawsTheContentOntoTheCorners) {
    Screen::main().setScale(2);
    root->view()->setBackgroundColor(Color::white());
    const Point tl{60, 120}, tr{300, 100}, br{330, 420}, bl{40, 380};
    auto square = makeView<View>(Rect{0, 0, 200, 200});
    square->setBackgroundColor(Color::red());
    square->setAnchorPoint({0, 0});
    square->setCenter({0, 0});
    square->setTransform3D(squareOnto(200, tl, tr, br, bl));
    root->view()->addSubview(square);

    // The corners and the middle land where the transform puts them, and
    // converting back gives the same bounds points.
    EXPECT_NEAR(square->convertPointTo({0, 0}, root->view().get()).x, tl.x, 1e-6);
    EXPECT_NEAR(square->convertPointTo({200, 200}, root->view().get()).y, br.y, 1e-6);
    Point mid = square->convertPointFrom(square->convertPointTo({100, 100}, root->view().get()), root->view().get());
    EXPECT_NEAR(mid.x, 100, 1e-6);
    EXPECT_NEAR(mid.y, 100, 1e-6);
    EXPECT_NEAR(square->frame().minX(), 40, 1e-6);
    EXPECT_NEAR(square->frame().maxY(), 420, 1e-6);

    auto shot = driver.screenshot();
    ASSERT_TRUE(shot);
    auto at = [&](Point p) { return shot->mat().at<cv::Vec4b>(int(p.y * 2), int(p.x * 2)); };
    const cv::Vec4b red{0, 0, 255, 255}, white{255, 255, 255, 255};
    Point inside = square->convertPointTo({100, 100}, root->view().get());
    EXPECT_EQ(at(inside), red);
    EXPECT_EQ(at({tl.x + 8, tl.y + 10}), red);           // just inside a corner
    EXPECT_EQ(at({50, 110}), white);                       // outside, above the top-left corner
    EXPECT_EQ(at({320, 150}), white);                      // outside the right edge's slant
    EXPECT_EQ(at({100, 10}), white);                       // where the untransformed square was
    if (const char* keep = std::getenv("FW_KEEP_SCREENSHOT")) shot->writePNG(keep);
}
