// The four-corner crop editor driven by touches: handle order, snapping at
// its distances, the edge clamp, the shape check and the loupe.

#include "Modules/Scan/Crop/DXCropView.h"

#include "Platform/UI/ImpactFeedback.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the success flag of each end call in order, so one comparison with a vector checks both
// how many ends were reported and what they said.
struct RecordingDelegate : DXCropViewDelegate {
    int began = 0;
    std::vector<bool> ended;
    void cropViewDidBeganCrop(DXCropView&) override { ++began; }
    void cropViewDidEndCrop(DXCropView&, bool success) override { ended.push_back(success); }
};

class DXCropViewTest : public fwtest::UITest {
protected:
    // The editor sits at the window's origin, so window touches and corner positions share one
    // coordinate system. Corners are passed row by row (top left, top right, bottom left, bottom
    // right), giving a 200 by 100 rectangle. The haptic counts are static and would otherwise
    // carry over from an earlier test.
    void SetUp() override {
        fwtest::UITest::SetUp();
        pf::ImpactFeedbackGenerator::resetCountsForTesting();
        crop = std::make_shared<DXCropView>(true, pf::Rect{0, 0, 380, 600});
        root->view()->addSubview(crop);
        crop->delegate = recorder;
        crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 200}, {350, 200});
    }

    // One touch sequence in the crop view's coordinates (the view sits at
    // the window's origin).
    void begin(pf::Point p) { window->sendTouches(pf::TouchPhase::Began, {{1, p}}); }
    // Uses the same touch id, 1, as begin and end, which makes the three calls one finger's
    // sequence.
    void move(pf::Point p) { window->sendTouches(pf::TouchPhase::Moved, {{1, p}}); }
    void end(pf::Point p) { window->sendTouches(pf::TouchPhase::Ended, {{1, p}}); }
    // Lifts the finger at the last path point, so the end adds no movement of its own; with an
    // empty path it lifts where it went down.
    void drag(pf::Point from, std::vector<pf::Point> path) {
        begin(from);
        for (auto p : path) move(p);
        end(path.empty() ? from : path.back());
    }
    static void expectNear(pf::Point actual, pf::Point expected) {
        EXPECT_NEAR(actual.x, expected.x, 1e-9);
        EXPECT_NEAR(actual.y, expected.y, 1e-9);
    }

    std::shared_ptr<DXCropView> crop;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
};

TEST_F(DXCropViewTest, PlacingPutsTheEdgeAndCentreHandlesOnTheMidpoints) {
    const auto& h = crop->circleViewAry();
    // Four corners, four edges and the centre. This is an assertion that stops the test because
    // the lines below index into the list.
    ASSERT_EQ(h.size(), 9u);
    expectNear(h[DXCropView::LeftEdge]->center(), {150, 150});
    expectNear(h[DXCropView::TopEdge]->center(), {250, 100});
    expectNear(h[DXCropView::RightEdge]->center(), {350, 150});
    expectNear(h[DXCropView::BottomEdge]->center(), {250, 200});
    expectNear(h[DXCropView::Centre]->center(), {250, 150});
    EXPECT_TRUE(h[DXCropView::Centre]->isHidden());
    EXPECT_TRUE(crop->canEdit());
    EXPECT_EQ(crop->statusColor().resolved(), pf::Color::named("fill_primary")->withAlpha(0.3).resolved());
}

// The touch lands exactly where the hidden centre handle lies, and the drag of (10, 20) still
// shifts no corner. The end reports true because the untouched rectangle is still a usable shape.
TEST_F(DXCropViewTest, TouchOutsideEveryHandleMovesNothingButStillReportsBothCalls) {
    drag({250, 150}, {{260, 170}});
    EXPECT_EQ(recorder->began, 1);
    EXPECT_EQ(recorder->ended, std::vector<bool>{true});
    expectNear(crop->topLeft(), {150, 100});
    EXPECT_FALSE(crop->isMove());
}

TEST_F(DXCropViewTest, CornersWinOverEdgesWhereTouchAreasOverlap) {
    // Close corners: the top-left and left-edge handles' areas overlap.
    crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 140}, {350, 140});
    // The left edge handle is centred on (150, 120), only about 3 pt from this touch, while the
    // corner is 18 pt away, yet the corner is taken. It moves by the finger's travel of 10 pt
    // rather than jumping to the finger, ending at (150, 110). An edge drag would have moved the
    // bottom left corner as well.
    drag({152, 118}, {{152, 128}});
    expectNear(crop->topLeft(), {150, 110});
    expectNear(crop->bottomLeft(), {150, 140});
}

// Each touch starts exactly on the corner, so an unsnapped corner ends at the finger's position.
// For the capture, (140, 110) is 14.1 pt from the start, which frees the magnets, and (122, 128)
// is 2.8 pt from the magnet at (120, 130), inside the 3.5 pt limit. Stopping at (123.5, 130) is
// exactly 3.5 pt away and does not capture.
TEST_F(DXCropViewTest, SnappingFollowsTheStickCaptureAndReleaseDistances) {
    const pf::Point start{150, 100};
    const pf::Point magnet{120, 130};
    struct Case {
        const char* name;
        bool magnets;
        std::vector<pf::Point> path;  // finger positions (the touch starts on the corner)
        pf::Point expected;
        // Medium impacts expected over the whole drag. Capture gives one; holding on the magnet or
        // leaving it adds none.
        int haptics;
    };
    const Case cases[] = {
        {"no magnets: follows from the first move", false, {{152, 100}}, {152, 100}, 0},
        {"magnets: sticks at the start below 7 pt", true, {{156.9, 100}}, start, 0},
        {"magnets: free past 7 pt", true, {{157.1, 100}}, {157.1, 100}, 0},
        {"captured within 3.5 pt once 14 pt from the start", true,
         {{140, 110}, {135, 115}, {122, 128}}, magnet, 1},
        {"not captured at 3.5 pt or more", true, {{140, 110}, {135, 115}, {123.5, 130}}, {123.5, 130}, 0},
        {"held on the magnet below 7 pt from it", true,
         {{140, 110}, {135, 115}, {122, 128}, {126.9, 130}}, magnet, 1},
        {"leaves the magnet past 7 pt from it", true,
         {{140, 110}, {135, 115}, {122, 128}, {127.1, 130}}, {127.1, 130}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::ImpactFeedbackGenerator::resetCountsForTesting();
        // Puts the corner back at the start, since the previous case left it elsewhere and every
        // distance is measured from there.
        crop->drawWithTopLeft(start, {350, 100}, {150, 200}, {350, 200});
        crop->setMagneticPoints(c.magnets ? std::vector<pf::Point>{magnet, {300, 300}} : std::vector<pf::Point>{});
        drag(start, c.path);
        expectNear(crop->topLeft(), c.expected);
        EXPECT_EQ(pf::ImpactFeedbackGenerator::impactCount(pf::ImpactFeedbackStyle::Medium), c.haptics);
    }
}

// Both corners of the edge take one common shift, so the edge keeps its length and direction. In
// the first case the magnets ask for shifts of 1 pt and 2 pt from x = 130; the 1 pt shift wins and
// both corners end at x = 131, leaving the bottom one off its own magnet at 132.
TEST_F(DXCropViewTest, EdgeDragSnapsTheCornerWithTheShorterShift) {
    struct Case {
        const char* name;
        std::vector<pf::Point> magnets;
        pf::Point expectedTopLeft, expectedBottomLeft;
    };
    // The left edge (top left 150,100; bottom left 150,200) is dragged 20 pt
    // left: the corners would land on (130,100) and (130,200).
    const Case cases[] = {
        {"the top corner's snap is shorter", {{131, 100}, {132, 200}}, {131, 100}, {131, 200}},
        {"the bottom corner's snap is shorter", {{132, 100}, {129, 200}}, {129, 100}, {129, 200}},
        {"equal shifts take the second base corner (top left)", {{131, 100}, {129, 200}}, {131, 100}, {131, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 200}, {350, 200});
        crop->setMagneticPoints(c.magnets);
        // Past 14 pt first so the edge's own start no longer holds it.
        drag({150, 150}, {{140, 150}, {130, 150}});
        expectNear(crop->topLeft(), c.expectedTopLeft);
        expectNear(crop->bottomLeft(), c.expectedBottomLeft);
    }
}

// The view is 380 pt wide, so the largest x is 379. The right edge is asked to move by (150, 20)
// but has only 29 pt of room, so x is cut to 379 while the full 20 pt in y is kept. The left side
// stays at x = 150, hence the width of 229.
TEST_F(DXCropViewTest, CornerAndEdgeStopOnePointInsideTheView) {
    drag({150, 100}, {{-50, -80}});
    expectNear(crop->topLeft(), {1, 1});

    crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 200}, {350, 200});
    // The right edge dragged far right stops when its corners reach 379.
    drag({350, 150}, {{500, 170}});
    expectNear(crop->topRight(), {379, 120});
    expectNear(crop->bottomRight(), {379, 220});
    EXPECT_NEAR(crop->topRight().x - crop->topLeft().x, 229, 1e-9);
}

TEST_F(DXCropViewTest, CornerAnglesOutsideFortyFiveToOneThirtyFiveTurnTheOutlineToWarning) {
    // Dragging the top-left corner left makes its angle acute and the
    // bottom-left one obtuse by the same amount.
    struct Case {
        double topLeftAngle;
        bool usable;
    };
    const Case cases[] = {{44, false}, {45, true}, {60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topLeftAngle);
        // The recorder lives through all cases, so old results must go before the exact comparison
        // below.
        recorder->ended.clear();
        crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 200}, {350, 200});
        // The bottom left corner is 100 pt below the top left one, so moving the latter left by
        // 100 / tan(angle) gives that angle. For 45 degrees x is 50; for 44 it is about 46.4, and
        // the bottom left angle becomes 136. Exactly 45 and 135 still pass.
        double x = 150 - 100 / std::tan(c.topLeftAngle * M_PI / 180);
        drag({150, 100}, {{(150 + x) / 2, 100}, {x, 100}});
        EXPECT_NEAR(DXCropView::getAnglesWithThreePoints(crop->bottomLeft(), crop->topLeft(), crop->topRight()),
                    c.topLeftAngle, 1e-3);
        EXPECT_EQ(crop->canEdit(), c.usable);
        EXPECT_EQ(recorder->ended, std::vector<bool>{c.usable});
        const char* colour = c.usable ? "fill_primary" : "fill_warning";
        EXPECT_EQ(crop->statusColor().resolved(), pf::Color::named(colour)->withAlpha(0.3).resolved());
    }
}

TEST_F(DXCropViewTest, BowTiesAndCollinearCornersAreRefused) {
    struct Case {
        const char* name;
        // Runs around the outline, unlike drawWithTopLeft, which takes the bottom left corner
        // before the bottom right.
        std::array<pf::Point, 4> clockwise;  // top left, top right, bottom right, bottom left
        bool usable;
    };
    // The bow-tie's corners all measure 45 degrees, within the allowed range, so the angle check
    // alone would accept it. The mirrored rectangle shows that the direction around the outline
    // does not matter.
    const Case cases[] = {
        {"rectangle", {{{0, 0}, {200, 0}, {200, 100}, {0, 100}}}, true},
        {"mirrored rectangle", {{{200, 0}, {0, 0}, {0, 100}, {200, 100}}}, true},
        {"bow-tie with four 45 degree corners", {{{100, 100}, {300, 300}, {300, 100}, {100, 300}}}, false},
        {"three collinear corners", {{{0, 0}, {100, 0}, {200, 0}, {100, 100}}}, false},
        {"two corners on one point", {{{0, 0}, {0, 0}, {200, 100}, {0, 100}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DXCropView::isUsableQuadrilateral(c.clockwise), c.usable);
    }
    // The editor refuses a bow-tie it is given and one a drag makes.
    crop->drawWithTopLeft({100, 100}, {300, 300}, {100, 300}, {300, 100});
    // The shape is judged on placing, before any touch.
    EXPECT_FALSE(crop->canEdit());
    crop->drawWithTopLeft({150, 100}, {350, 100}, {150, 200}, {350, 200});
    drag({150, 200}, {{250, 150}, {360, 60}});  // bottom left pulled across to above the top right
    EXPECT_FALSE(crop->canEdit());
    EXPECT_EQ(recorder->ended.back(), false);
}

// The loupe's centre lies 100 pt above the corner: 210 gives 110. At y = 60 that would be -40,
// outside the view, so it goes 100 pt below, to 160. The loupe hangs on the window rather than on
// the editor, and lifting the finger removes it.
TEST_F(DXCropViewTest, LoupeFloatsAboveTheCornerAndBelowItNearTheTop) {
    // The matrix takes rows first, so this image is 380 wide and 600 high, matching the editor it
    // lies under.
    auto image = std::make_shared<pf::ImageView>(pf::Image::fromMat(cv::Mat(600, 380, CV_8UC4, cv::Scalar(0, 0, 255, 255))));
    image->setFrame(crop->frame());
    root->view()->insertSubviewBelow(image, crop.get());
    crop->setMagnifierBGView(image);

    begin({150, 200});
    move({150, 210});
    ASSERT_TRUE(crop->magnifierView());
    EXPECT_EQ(crop->magnifierView()->superview(), window.get());
    expectNear(crop->magnifierView()->center(), {150, 110});
    EXPECT_EQ(crop->magnifierView()->bounds().size, (pf::Size{100, 100}));
    EXPECT_TRUE(crop->circleViewAry()[DXCropView::BottomLeft]->isMovingUI());
    move({150, 60});
    expectNear(crop->magnifierView()->center(), {150, 160});  // within 100 pt of the top: below
    end({150, 60});
    EXPECT_FALSE(crop->magnifierView());
    EXPECT_FALSE(crop->circleViewAry()[DXCropView::BottomLeft]->isMovingUI());
}

// At scale 2 a handle 44 pt wide on screen covers 22 pt in the editor's own coordinates, so its
// edge is 11 pt from the corner at x = 150. The touch area ends about 16 pt beyond that edge,
// between the two probes at 15.9 and 16.1.
TEST_F(DXCropViewTest, ScaledEditorKeepsHandlesAtScreenSizeWithScaledTouchAreas) {
    crop->updateTransformWithScale({2, 2}, 0);
    const auto& handle = crop->circleViewAry()[DXCropView::TopLeft];
    pf::Rect onScreen = handle->convertRectTo(handle->bounds(), nullptr);
    EXPECT_NEAR(onScreen.width(), 44, 1e-9);
    EXPECT_TRUE(handle->containsPoint({150 + 11 + 15.9, 100}));
    EXPECT_FALSE(handle->containsPoint({150 + 11 + 16.1, 100}));
}

}  // namespace
