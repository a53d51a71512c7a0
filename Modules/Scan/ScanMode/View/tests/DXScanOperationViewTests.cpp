// The mode bar: the horizontal bar's spacing, selection dot, scrolling and
// the locked mode's spring glide to the middle; the full-screen side
// column's vertical list, its cells' selection and its lock.

#include "Modules/Scan/ScanMode/View/DXScanModeStateCell.h"
#include "Modules/Scan/ScanMode/View/DXScanOperationView.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

struct ModeListener : DXScanOperationViewChangeModeDelegate {
    std::vector<long> modes;
    void changeToMode(long mode) override { modes.push_back(mode); }
};

class DXScanOperationViewTest : public fwtest::UITest {
protected:
    std::shared_ptr<DXScanOperationView> place(bool fullScreen, pf::Rect frame) {
        auto bar = DXScanOperationView::makeWithIsFullScreen(fullScreen, 2, frame.height(), 64);
        bar->delegate = listener;
        bar->setFrame(frame);
        root->view()->addSubview(bar);
        root->view()->layoutTree();
        driver.run(0.5);
        return bar;
    }
    static bool dotShown(const pf::Button& b) {
        auto* dot = const_cast<pf::Button&>(b).viewWithTag(DXScanModeScrollView::kDotTag);
        return dot && !dot->isHidden();
    }
    std::shared_ptr<ModeListener> listener = std::make_shared<ModeListener>();
};

TEST_F(DXScanOperationViewTest, BarSpreadsTheNamesAndALockGlidesTheLoneModeToTheMiddleOnASpring) {
    auto bar = place(false, {0, 611, 390, 44});
    auto scroll = bar->scrollView();
    ASSERT_TRUE(scroll);
    const auto& buttons = scroll->buttons();
    ASSERT_EQ(buttons.size(), 4u);
    // Equal gaps before, between and after the four names.
    double gap = scroll->calculateSep();
    EXPECT_NEAR(buttons[0]->frame().minX(), gap, 1e-9);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(buttons[i]->frame().minX() - buttons[i - 1]->frame().maxX(), gap, 1e-9);
    EXPECT_NEAR(390 - buttons[3]->frame().maxX(), gap, 1e-9);
    // "Batch" is the third and the only one selected, with its dot.
    EXPECT_EQ(bar->currentMode(), 2);
    EXPECT_EQ(bar->currentIndex(), 2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->isSelected(), i == 2) << i;
        EXPECT_EQ(dotShown(*buttons[i]), i == 2) << i;
    }

    // A tap on "Single" selects it and tells the listener.
    ASSERT_TRUE(driver.tap(buttons[1].get()));
    EXPECT_EQ(listener->modes, std::vector<long>{1});
    EXPECT_EQ(bar->currentMode(), 1);
    EXPECT_TRUE(dotShown(*buttons[1]));
    EXPECT_FALSE(dotShown(*buttons[2]));
    bar->changeToModeWithIndex(2);

    // Locking on "Batch": the others hide, "Batch" springs to the middle of
    // the screen in 0.5 s, swinging slightly past it on the way.
    bar->showOnlyModeWithMode(2);
    EXPECT_TRUE(bar->isOnlyMode());
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->isHidden(), i != 2) << i;
    auto screenX = [&] {
        return buttons[2]->center().x + buttons[2]->presentationTransform().tx - scroll->contentOffset().x;
    };
    const double startX = buttons[2]->center().x - scroll->contentOffset().x;
    const double shift = 195 - startX;
    ASSERT_GT(std::abs(shift), 5);
    driver.run(0.1);
    double early = screenX();
    EXPECT_GT(std::abs(early - startX), std::abs(shift) * 0.3);  // a spring starts fast
    double furthest = 0;
    for (int i = 0; i < 20; ++i) {
        driver.run(0.019);
        furthest = std::max(furthest, (screenX() - startX) / shift);
    }
    EXPECT_GT(furthest, 1.0);
    driver.run(0.1);
    EXPECT_NEAR(screenX(), 195, 1e-9);
    // A locked bar ignores a programmatic choice.
    bar->changeToModeWithIndex(0);
    EXPECT_EQ(bar->currentMode(), 2);

    // Unlocking shows all four again, untransformed, with "Batch" selected.
    bar->resetAllModeDisplay();
    EXPECT_FALSE(bar->isOnlyMode());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(buttons[i]->isHidden()) << i;
        EXPECT_TRUE(buttons[i]->transform().isIdentity()) << i;
    }
    EXPECT_TRUE(buttons[2]->isSelected());
    EXPECT_TRUE(dotShown(*buttons[2]));
}

TEST_F(DXScanOperationViewTest, NamesWiderThanTheScreenKeepTheSmallestGapAndScrollTheChoiceIntoView) {
    pf::Screen::main().setBounds({0, 0, 200, 844});
    auto bar = place(false, {0, 611, 200, 44});
    auto scroll = bar->scrollView();
    const auto& buttons = scroll->buttons();
    double names = 0;
    for (const auto& b : buttons) names += b->frame().width();
    ASSERT_GT(names, 200 - 5 * DXScanModeScrollView::kMinimumGap);
    EXPECT_DOUBLE_EQ(scroll->calculateSep(), DXScanModeScrollView::kMinimumGap);
    // The selection stays at least a gap from either edge.
    const double g = scroll->calculateSep();
    auto visible = [&](std::size_t i) {
        double o = scroll->contentOffset().x;
        return buttons[i]->frame().minX() >= g + o - 1e-9 && buttons[i]->frame().maxX() <= o + 200 - g + 1e-9;
    };
    EXPECT_TRUE(visible(2));
    bar->changeToModeWithIndex(3);
    EXPECT_TRUE(visible(3));
    EXPECT_NEAR(scroll->contentOffset().x, g + buttons[3]->frame().maxX() - 200, 1e-9);
    bar->changeToModeWithIndex(0);
    EXPECT_TRUE(visible(0));
    EXPECT_NEAR(scroll->contentOffset().x, buttons[0]->frame().minX() - g, 1e-9);
    EXPECT_EQ(listener->modes, (std::vector<long>{5, 3}));
}

TEST_F(DXScanOperationViewTest, FullScreenSideColumnListsTheModesInRoundedCellsAndLocksOnOne) {
    // The 120-point side column of a full-screen preview, 64 points of
    // controls at its foot.
    auto bar = place(true, {270, 0, 120, 844});
    EXPECT_FALSE(bar->scrollView());
    auto anchor = bar->centerView();
    EXPECT_TRUE(anchor->isHidden());
    EXPECT_EQ(anchor->frame(), (pf::Rect{32, 394, 56, 56}));
    auto list = bar->collectionView();
    EXPECT_DOUBLE_EQ(list->frame().minY(), 450 + 40);
    EXPECT_DOUBLE_EQ(list->frame().maxY(), 844 - 64);
    ASSERT_EQ(list->numberOfItems(0), 4);
    auto cell = [&](long i) { return std::dynamic_pointer_cast<DXScanModeStateVerticalCell>(list->cellForItem({0, i})); };
    const pf::Color primary = pf::Color::namedOr("fill_primary", pf::Color{0.2, 0.4, 1, 1});
    for (long i = 0; i < 4; ++i) {
        ASSERT_TRUE(cell(i)) << i;
        EXPECT_EQ(cell(i)->frame().size, (pf::Size{96, 40}));
        EXPECT_EQ(cell(i)->isSelected(), i == 2) << i;
        EXPECT_EQ(cell(i)->contentLabel()->backgroundColor(),
                  i == 2 ? std::optional<pf::Color>(primary) : std::optional<pf::Color>(pf::Color::clear()));
    }
    EXPECT_EQ(cell(1)->contentLabel()->text(), "Single");
    EXPECT_DOUBLE_EQ(cell(0)->frame().maxY(), cell(1)->frame().minY());  // no spacing between rows

    // A tap on "ID Card" chooses it.
    ASSERT_TRUE(driver.tap(cell(0).get()));
    EXPECT_EQ(listener->modes, std::vector<long>{3});
    EXPECT_TRUE(cell(0)->isSelected());
    EXPECT_FALSE(cell(2)->isSelected());

    // Locked on "ID Card": one item, selected, and taps choose nothing.
    bar->showOnlyModeWithMode(3);
    driver.run(0.5);
    EXPECT_TRUE(bar->isOnlyMode());
    ASSERT_EQ(list->numberOfItems(0), 1);
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->contentLabel()->text(), "ID Card");
    EXPECT_TRUE(cell(0)->isSelected());
    driver.tap(cell(0).get());
    EXPECT_EQ(listener->modes.size(), 1u);
    // Unlocked: all four again and the manager hears the current mode.
    bar->resetAllModeDisplay();
    driver.run(0.5);
    EXPECT_EQ(list->numberOfItems(0), 4);
    EXPECT_EQ(listener->modes, (std::vector<long>{3, 3}));
    EXPECT_TRUE(cell(0)->isSelected());
}

}  // namespace
