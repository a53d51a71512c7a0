// The outline overlay: animated and immediate draws and removals, the mask
// form, colour rules, layout redraws and the plain rectangle view.

#include "Modules/Scan/Detect/DXRectangleView.h"
#include "Modules/Scan/Detect/QuadrilateralView.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

// Holds a 200 × 300 overlay and builds the paths it is expected to draw. run() moves time on so
// that animations can be sampled part way through.
class QuadrilateralViewTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        overlay = pf::makeView<QuadrilateralView>(pf::Rect{0, 0, 200, 300});
        // Laid out once here, so that a later layout at 200 × 300 counts as an unchanged size.
        overlay->layoutTree();
    }
    static QuadrilateralPtr page() { return Quadrilateral::make(pf::Rect{40, 60, 120, 160}); }
    // The overlay's bounds pushed out by w on each side: a width of 2 gives a rectangle from (-2,
    // -2) of size 204 × 304, whose stroke lies outside the visible area.
    pf::Path grownBounds(double w) const { return pf::Path::rect(pf::Rect{-w, -w, 200 + 2 * w, 300 + 2 * w}); }
    pf::Path outline(const Quadrilateral& q) const {
        // Paths are compared point by point, so the corners must go round in the order the view
        // draws them.
        return pf::Path::polygon({q.topLeft, q.topRight, q.bottomRight, q.bottomLeft});
    }
    void run(double s) { pf::RunLoop::main().runFor(s); }

    std::shared_ptr<QuadrilateralView> overlay;
};

TEST_F(QuadrilateralViewTest, FirstAnimatedDrawShrinksOntoThePageWhileFadingIn) {
    auto layer = overlay->quadLayer();
    ASSERT_TRUE(layer->hidden);
    overlay->setLineWidth(2);
    overlay->drawQuadrilateralWithQuad(page(), true);
    EXPECT_FALSE(layer->hidden);
    EXPECT_EQ(layer->presentationPath(), grownBounds(2));
    EXPECT_EQ(layer->presentationOpacity(), 0);
    // Half the opacity after 0.125 s fits a steady fade over 0.25 s, so the further 0.2 s below is
    // past the end.
    run(0.125);
    EXPECT_NEAR(layer->presentationOpacity(), 0.5, 1e-9);
    run(0.2);
    EXPECT_EQ(layer->presentationPath(), outline(*page()));
    EXPECT_EQ(layer->presentationOpacity(), 1);
    EXPECT_EQ(layer->opacity, 0) << "the end values are held by the animation, not assigned";
}

TEST_F(QuadrilateralViewTest, LaterAnimatedDrawsStartFromTheScreenAndReplaceOneAnimation) {
    auto layer = overlay->quadLayer();
    overlay->drawQuadrilateralWithQuad(page(), true);
    run(1);
    auto moved = Quadrilateral::make(pf::Rect{10, 20, 100, 100});
    overlay->drawQuadrilateralWithQuad(moved, true);
    EXPECT_EQ(layer->presentationPath(), outline(*page())) << "no start values: from the outline on screen";
    run(0.125);
    // The first corner goes from (40, 60) to (10, 20), so half way through it stands at (25, 40).
    auto mid = layer->presentationPath().subpaths.at(0).at(0);
    EXPECT_NEAR(mid.x, 25, 1e-9);
    EXPECT_NEAR(mid.y, 40, 1e-9);
    // Twenty draws without a pause must leave a single animation: they share one key, and each
    // replaces the one before instead of piling up.
    for (int i = 0; i < 20; ++i) overlay->drawQuadrilateralWithQuad(i % 2 ? page() : moved, true);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{QuadrilateralView::kQuadAnimationKey});

    // An animated removal grows out and fades, and the next draw starts there.
    overlay->removeQuadrilateralWithAnimated(true);
    run(1);
    EXPECT_EQ(layer->presentationOpacity(), 0);
    // After an animated removal the layer is invisible through its opacity alone, not through
    // `hidden`.
    EXPECT_FALSE(layer->hidden);
    overlay->drawQuadrilateralWithQuad(page(), true);
    EXPECT_EQ(layer->presentationPath(), grownBounds(layer->lineWidth));
    EXPECT_EQ(layer->presentationOpacity(), 0);
    run(1);
    EXPECT_EQ(layer->presentationOpacity(), 1);
}

TEST_F(QuadrilateralViewTest, ImmediateRemovalHidesButTheQuadReturnsOnTheNextResize) {
    auto layer = overlay->quadLayer();
    overlay->drawQuadrilateralWithQuad(page(), false);
    EXPECT_EQ(layer->path, outline(*page()));
    overlay->removeQuadrilateralWithAnimated(false);
    EXPECT_TRUE(layer->hidden);
    EXPECT_TRUE(layer->path.empty());
    // Removal clears the drawn path but keeps the stored quad, and that is what the resize below
    // draws again.
    ASSERT_TRUE(overlay->quad());
    overlay->layoutTree();
    EXPECT_TRUE(layer->hidden) << "an unchanged size does nothing";
    overlay->setFrame(pf::Rect{0, 0, 220, 300});
    overlay->layoutTree();
    EXPECT_FALSE(layer->hidden);
    EXPECT_EQ(layer->path, outline(*overlay->quad()));

    overlay->setQuad(Quadrilateral::make(pf::Rect{1, 1, 5, 5}));
    // The path still equals the original page although the overlay grew to 220 wide, so a resize
    // redraws the quad without scaling it.
    EXPECT_EQ(layer->path, outline(*page())) << "storing a quad draws nothing";
}

TEST_F(QuadrilateralViewTest, EditableFillsOutsideTheQuadAndDrawQuadFillsInside) {
    auto layer = overlay->quadLayer();
    // The page covers x from 40 to 160 and y from 60 to 220, so the two points lie clearly on
    // either side of its outline.
    const pf::Point inside{100, 140}, outside{10, 10};
    overlay->drawQuadrilateralWithQuad(page(), false);
    EXPECT_TRUE(layer->path.contains(inside));
    EXPECT_FALSE(layer->path.contains(outside));

    overlay->setEditable(true);
    EXPECT_FALSE(layer->path.contains(inside));
    EXPECT_TRUE(layer->path.contains(outside));
    EXPECT_FALSE(overlay->topLeftCornerView()->isHidden());
    EXPECT_EQ(overlay->bottomRightCornerView()->center(), page()->bottomRight);
    EXPECT_EQ(*layer->fillColor, overlay->quadMaskEditingColor());

    // The colour is remembered while editing and reaches the layer only when editing is switched
    // off below.
    overlay->setQuadMaskNormalColor(pf::Color::red());
    EXPECT_EQ(*layer->fillColor, overlay->quadMaskEditingColor()) << "normal colour waits for non-editable";
    overlay->drawQuad(*page(), std::nullopt);
    EXPECT_TRUE(layer->path.contains(inside)) << "drawQuad ignores the editable flag";
    // Passing a rectangle turns the quad into a hole in it, while nullopt above fills the quad
    // itself.
    overlay->drawQuad(*page(), overlay->bounds());
    EXPECT_FALSE(layer->path.contains(inside));
    EXPECT_TRUE(layer->path.contains(outside));

    overlay->setEditable(false);
    EXPECT_EQ(*layer->fillColor, pf::Color::red());
    EXPECT_TRUE(overlay->topLeftCornerView()->isHidden());
}

TEST_F(QuadrilateralViewTest, StrokeColourReachesTheLayerAndEveryHandle) {
    overlay->setStrokeColor(pf::Color::green());
    EXPECT_EQ(*overlay->quadLayer()->strokeColor, pf::Color::green());
    for (auto& c : {overlay->topLeftCornerView(), overlay->topRightCornerView(), overlay->bottomRightCornerView(),
                    overlay->bottomLeftCornerView()}) {
        EXPECT_EQ(*c->circleLayer()->strokeColor, pf::Color::green());
    }
    EXPECT_EQ(CornerPositionFromRaw(2), CornerPosition::bottomRight);
    // Raw corner values outside the four corners, above or below, convert to no value.
    EXPECT_FALSE(CornerPositionFromRaw(4));
    EXPECT_FALSE(CornerPositionFromRaw(-1));
}

TEST_F(QuadrilateralViewTest, OutlineShowsInASnapshot) {
    overlay->setStrokeColor(pf::Color::red());
    overlay->setQuadMaskNormalColor(pf::Color::clear());
    overlay->setLineWidth(4);
    overlay->drawQuadrilateralWithQuad(page(), true);
    // Lets the fade finish first, as the outline would otherwise still be transparent in the
    // picture.
    run(1);
    auto shot = pf::snapshotView(*overlay, std::nullopt, 1);
    ASSERT_TRUE(shot);
    // OpenCV addresses pixels as row, column, hence the swap. The channels are in BGRA order, so
    // index 2 is red and index 3 is alpha.
    auto at = [&](int x, int y) { return shot->mat().at<cv::Vec4b>(y, x); };
    // A 4 point stroke centred on x = 40 covers 38 to 42, and at scale 1 a point is one pixel.
    EXPECT_GT(at(40, 140)[2], 200) << "the left edge is stroked";
    EXPECT_EQ(at(100, 140)[3], 0) << "the inside stays clear";
}

TEST_F(QuadrilateralViewTest, EmptyRectangleViewDrawsNotEvenItsBackground) {
    auto view = pf::makeView<DXRectangleView>(pf::Rect{0, 0, 50, 50});
    view->setBackgroundColor(pf::Color::blue());
    // The corners are passed row by row, with bottom left before bottom right, not round the
    // outline.
    view->drawEdgeWithTopLeft({5, 5}, {45, 5}, {5, 45}, {45, 45});
    EXPECT_EQ(view->topRight, (pf::Point{})) << "corners arrive on the main queue";
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->topRight, (pf::Point{45, 5}));
    auto drawn = pf::snapshotView(*view, std::nullopt, 1);
    EXPECT_NEAR(drawn->mat().at<cv::Vec4b>(25, 25)[3], 255 * 0.3, 2) << "the mask replaces the background";
    // This pixel is outside the edge, where the blue background still shows in full; index 0 is
    // blue.
    EXPECT_EQ(drawn->mat().at<cv::Vec4b>(1, 1)[0], 255);
    view->isEmpty = true;
    auto empty = pf::snapshotView(*view, std::nullopt, 1);
    // countNonZero accepts a single channel only, so the four are laid out as one; a result of 0
    // means that even alpha is empty throughout.
    EXPECT_EQ(cv::countNonZero(empty->mat().reshape(1)), 0);
}

}  // namespace
