/*
 * Checks the gradient's colour list and rendered pixels, the vertical button's insets in both
 * layout directions, and how fade() reports its end. The button test calls layoutVertically()
 * directly instead of waiting for a layout pass, and the fade test moves time on by running the
 * main run loop.
 */
#include "Cellarbase/Sources/DevKit/GradientView/ThemeGradientView.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
class GradientTest : public fwtest::UITest {};

// cv::Mat takes rows before columns, so the height comes first.
ImagePtr solid(double w, double h) {
    return Image::fromMat(cv::Mat(int(h), int(w), CV_8UC4, cv::Scalar(0, 0, 0, 255)));
}
}  // namespace

TEST_F(GradientTest, EndColoursKeepTheOtherEndAndDrawLeftToRight) {
    auto g = makeView<ThemeGradientView>(Rect{0, 0, 100, 10});
    EXPECT_EQ(g->beginColor(), Color::clear());
    EXPECT_TRUE(g->colors.empty());
    // On an empty list this stores red alone; the next call then puts blue in front of it.
    g->setEndColor(Color::red());
    g->setBeginColor(Color::blue());
    EXPECT_EQ(g->colors, (std::vector<Color>{Color::blue(), Color::red()}));
    g->setBeginColor(Color::green());
    EXPECT_EQ(g->layerColors(), (std::vector<Color>{Color::green(), Color::red()}));
    g->fillWithColors({Color::blue(), Color::red()}, {0, 0.5, 1});
    EXPECT_EQ(g->layerLocations().size(), 3u);  // passed on unchecked
    g->setCornerRadius(0);
    EXPECT_TRUE(g->clipsToBounds());

    g->fillWithColors({Color::blue(), Color::red()}, {0, 1});
    auto img = snapshotView(*g, std::nullopt, 1);
    // Indexed by row, then column. The centre of column 1 lies 1.5 hundredths along the gradient,
    // so a little red is mixed in and the limit sits below 255.
    auto left = img->mat().at<cv::Vec4b>(5, 1), right = img->mat().at<cv::Vec4b>(5, 98);
    EXPECT_GT(left[0], 240);   // blue at the left (BGRA)
    EXPECT_GT(right[2], 240);  // red at the right
}

TEST_F(GradientTest, VerticalButtonInsetsAndMirroring) {
    auto b = makeView<VerticalButton>(Rect{0, 0, 60, 80});
    b->setImage(solid(64, 30));
    b->setTitle(std::string("Scan"));
    b->layoutVertically(b->spacing);
    // The 64-wide image is capped at 52; its height of 30 is not capped and gives the bottom
    // inset.
    EXPECT_EQ(b->titleEdgeInsets().left, -52);  // A = 60 - 2 × 4
    EXPECT_EQ(b->titleEdgeInsets().bottom, -30);
    EXPECT_EQ(b->titleEdgeInsets().right, 0);
    b->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    b->layoutVertically(b->spacing);
    EXPECT_EQ(b->titleEdgeInsets().right, -52);
    EXPECT_EQ(b->titleEdgeInsets().left, 0);
    EXPECT_EQ(b->imageEdgeInsets().right, 0);
    EXPECT_LT(b->imageEdgeInsets().left, 0);
    EXPECT_EQ(b->flippedInsets({1, 2, 3, 4}), (EdgeInsets{1, 4, 3, 2}));
}

TEST_F(GradientTest, FadeReportsFinishingAndRefusal) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    std::vector<bool> calls;
    fade(*v, 1, 0, 0.3, [&](bool f) { calls.push_back(f); });
    // Half of the 0.3 seconds, so the linear fade stands at 0.5; the next 0.16 seconds carry it
    // past the end.
    RunLoop::main().runFor(0.15);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    RunLoop::main().runFor(0.16);
    EXPECT_EQ(calls, std::vector<bool>{true});
    fade(*v, 0, 1, 1.0, [&](bool f) { calls.push_back(f); });
    fade(*v, 1, 0, 1.0, [&](bool f) { calls.push_back(f); });  // replaces the first
    // The false is there before the run loop turns again: starting the second fade cancels the
    // first at once.
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    // The negative duration is refused without cancelling the running fade, which is why the last
    // entry is true.
    fade(*v, 0, 1, -1, [&](bool f) { calls.push_back(f); });
    EXPECT_EQ(calls.back(), false);
    RunLoop::main().runFor(1.1);  // the replacing fade ends while `calls` lives
    EXPECT_EQ(calls, (std::vector<bool>{true, false, false, true}));
}
