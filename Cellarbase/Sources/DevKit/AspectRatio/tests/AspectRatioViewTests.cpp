/*
 * Lays out real view trees and compares the subview frames with rectangles worked out by hand, for
 * both aspect modes, for modes that ignore the ratio and for bounds of zero size.
 */
#include "Cellarbase/Sources/DevKit/AspectRatio/AspectRatioView.h"

#include <gtest/gtest.h>

namespace {

TEST(AspectRatioViewTest, SubviewsGetTheRatioRectangleOfTheContentMode) {
    struct Case {
        pf::Size bounds;
        double ratio;
        pf::ContentMode mode;
        // For 300x100 at ratio 1, the width exceeds 100 * 1, so fit keeps the height and starts at
        // x = (300 - 100) * 0.5 = 100. Fill keeps the width and starts at y = (100 - 300) * 0.5 =
        // -100.
        pf::Rect expected;
    } cases[] = {
        {{300, 100}, 1.0, pf::ContentMode::ScaleAspectFit, {100, 0, 100, 100}},
        {{300, 100}, 1.0, pf::ContentMode::ScaleAspectFill, {0, -100, 300, 300}},
        {{100, 300}, 2.0, pf::ContentMode::ScaleAspectFit, {0, 125, 100, 50}},
        {{100, 300}, 2.0, pf::ContentMode::ScaleAspectFill, {-250, 0, 600, 300}},
        {{300, 100}, 1.0, pf::ContentMode::ScaleToFill, {0, 0, 300, 100}},
        {{300, 100}, 1.0, pf::ContentMode::Center, {0, 0, 300, 100}},
        // No rectangle for a ratio of zero or less: the bounds.
        {{300, 100}, 0.0, pf::ContentMode::ScaleAspectFit, {0, 0, 300, 100}},
        {{300, 100}, -2.0, pf::ContentMode::ScaleAspectFill, {0, 0, 300, 100}},
    };
    for (const auto& c : cases) {
        auto view = pf::makeView<AspectRatioView>(pf::Rect{{0, 0}, c.bounds});
        EXPECT_EQ(view->ratio(), 1.0);
        auto a = pf::makeView(), b = pf::makeView();
        view->addSubview(a);
        view->addSubview(b);
        view->setRatio(c.ratio);
        view->setContentMode(c.mode);
        view->layoutTree();
        EXPECT_EQ(a->frame(), c.expected) << c.bounds.width << "x" << c.bounds.height << " ratio " << c.ratio;
        EXPECT_EQ(b->frame(), c.expected);
    }
}

TEST(AspectRatioViewTest, ZeroBoundsLeaveTheSubviewsAlone) {
    auto view = pf::makeView<AspectRatioView>();
    // Layout returns early on zero bounds; without that, this frame would be overwritten with an
    // empty rectangle.
    auto sub = pf::makeView(pf::Rect{5, 6, 7, 8});
    view->addSubview(sub);
    view->setContentMode(pf::ContentMode::ScaleAspectFit);
    view->layoutTree();
    EXPECT_EQ(sub->frame(), (pf::Rect{5, 6, 7, 8}));
}

}  // namespace
