/*
 * Checks the safe-area fallbacks, right-to-left mirroring and landscape tests by changing the
 * application, window and scroll view state and asking again. Expected sizes rest on the fixture's
 * 390 by 844 screen and its 47 point status bar.
 */
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {
class UIDesignTest : public fwtest::UITest {
protected:
    void TearDown() override {
        // The override is static and would otherwise carry over into later tests.
        DXUIDirection::forcedRTL.reset();
        UITest::TearDown();
    }
};
}  // namespace

TEST_F(UIDesignTest, SafeAreaFallsBackToTheStatusBar) {
    struct Case { bool window; EdgeInsets windowInsets; bool statusHidden; EdgeInsets want; double outside; };
    // The rows walk through the fallbacks: the window's own insets, the status bar height, nothing
    // once the bar is hidden, and the status bar again without a key window.
    const Case cases[] = {
        {true, {47, 0, 34, 0}, false, {47, 0, 34, 0}, 47},
        {true, {}, false, {47, 0, 0, 0}, 20},
        {true, {}, true, {}, 20},
        {false, {}, false, {47, 0, 0, 0}, 20},
    };
    for (const auto& c : cases) {
        window->setSafeAreaInsets(c.windowInsets);
        Application::shared().setStatusBarHidden(c.statusHidden);
        if (!c.window) window->setHidden(true);
        EXPECT_EQ(DXUIDesign::safeAeraInsets(), c.want);
        EXPECT_EQ(DXUIDesign::outsideSafeAera(), c.outside);
        // Undoes the hiding, so that the next row starts with a key window.
        window->makeKeyAndVisible();
    }
    EXPECT_EQ(DXUIDesign::navigationBarHeight(), 44);
    EXPECT_EQ(DXUIDesign::size(), (Size{390, 844}));
}

TEST_F(UIDesignTest, RightToLeftMirrorsInsetsOffsetsAndPositions) {
    EXPECT_EQ(DXUIDirection::flipWithInsets({1, 2, 3, 4}), (EdgeInsets{1, 2, 3, 4}));
    EXPECT_TRUE(DXUIDirection::ltr());
    Application::shared().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    EXPECT_TRUE(DXUIDirection::rtl());
    EXPECT_EQ(DXUIDirection::flipWithInsets({1, 2, 3, 4}), (EdgeInsets{1, 4, 3, 2}));
    EXPECT_EQ(leadingScrollPosition(), ScrollPosition::Right);

    auto s = makeView<ScrollView>(Rect{0, 0, 300, 100});
    s->setContentSize({1000, 100});
    // 1000 - 0 - 300, the distance from the right edge.
    EXPECT_EQ(natureContentOffset(*s).x, 700);
    s->setContentSize({200, 100});
    s->setContentOffset({50, 0});
    // 200 - 50; the content fits the view, so its width is not subtracted.
    EXPECT_EQ(natureContentOffset(*s).x, 150);

    // forcedRTL wins over the platform for the direction class, not for the layout.
    DXUIDirection::forcedRTL = false;
    EXPECT_FALSE(DXUIDirection::rtl());
    auto layout = std::make_shared<DXUIDirectionCollectionViewFlowLayout>();
    auto cv = makeView<CollectionView>(Rect{0, 0, 100, 100}, layout);
    EXPECT_TRUE(layout->flipsHorizontallyInOppositeLayoutDirection());
    // The collection view's own attribute outweighs the application's direction, which is still
    // right to left.
    cv->setSemanticContentAttribute(SemanticContentAttribute::ForceLeftToRight);
    EXPECT_FALSE(layout->flipsHorizontallyInOppositeLayoutDirection());
}

TEST_F(UIDesignTest, LandscapeQuestions) {
    EXPECT_EQ(DXUILandscape::screenSizeDuringTransition({844, 390}), (Size{844, 390}));
    // A square target is not wider than tall, so it gives portrait, with the screen's sides rather
    // than 500.
    EXPECT_EQ(DXUILandscape::screenSizeDuringTransition({500, 500}), (Size{390, 844}));
    EXPECT_FALSE(DXUILandscape::isLandscape());
    Application::shared().setInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(DXUILandscape::isLandscape());
    // The orientation is still landscape, so only the lost key window can turn the answer to
    // false.
    window->setHidden(true);
    EXPECT_FALSE(DXUILandscape::isLandscape());  // no key window
}
