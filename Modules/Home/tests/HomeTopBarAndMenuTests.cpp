// The top bar's Select / CANCEL control, the empty-state add button and the
// import menu.

#include "Modules/Home/ImportMenu/DXHomeImportMenuView.h"
#include "Modules/Home/TopBar/DXAddButtonView.h"
#include "Modules/Home/TopBar/DXHomeRightBarView.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <vector>

using fwtest::UITest;

// The unselected, selected and withdrawn states are each built on a new bar, so no state carries
// over between cases. The withdrawn case never calls setSelected, and both controls must then be
// hidden.
TEST(HomeRightBar, VisibilityFollowsOfferAndSelection) {
    struct Case { bool show, selected, selectShown, cancelShown; double width; };
    const Case cases[] = {{true, false, true, false, 44}, {true, true, false, true, 44}, {false, false, false, false, 0.01}};
    for (const auto& c : cases) {
        DXHomeRightBarView bar({0, 0, 88, 44});
        bar.setShowSelect(c.show);
        if (c.show) bar.setSelected(c.selected);
        EXPECT_EQ(!bar.selectButton->isHidden(), c.selectShown);
        EXPECT_EQ(!bar.unSelectButton->isHidden(), c.cancelShown);
        EXPECT_TRUE(bar.challengeButton->isHidden());
        // The width is read from the select button even while it is hidden. In the selected case
        // it must still be 44, and only withdrawing the offer shrinks it to 0.01.
        EXPECT_DOUBLE_EQ(bar.selectButton->frame().width(), c.width);
    }
}

TEST(HomeRightBar, SelectAndCancelReportTheirActionWithTheNewState) {
    DXHomeRightBarView bar({0, 0, 88, 44});
    std::vector<std::pair<DXHomeRightBarView::ActionType, bool>> seen;
    bar.addTarget([&](pf::Control& c, pf::ControlEvents) {
        // The event carries no action, so the handler reads actionType from the bar. The click
        // methods must therefore set both the action and the selected state before they send the
        // event.
        seen.emplace_back(bar.actionType, c.isSelected());
    }, pf::ControlEventTouchUpInside);
    bar.onSelectedClicked();
    bar.onUnSelectedClicked();
    bar.onChallengeClicked();
    using A = DXHomeRightBarView::ActionType;
    // The challenge entry carries false because the cancel just before it cleared the selection.
    EXPECT_EQ(seen, (std::vector<std::pair<A, bool>>{{A::select, true}, {A::unSelect, false}, {A::challenge, false}}));
}

TEST_F(UITest, AddButtonViewTakesTouchesOnlyOnItsButtonOutsideEmptyMode) {
    int taps = 0;
    auto view = std::make_shared<DXAddButtonView>([&] { ++taps; });
    view->setFrame({0, 0, 240, 240});
    view->layoutTree();
    EXPECT_FALSE(view->isEmptyMode());
    // The point lies inside the 240 x 240 frame but off the button, so outside empty mode touches
    // there pass to whatever is behind the view.
    EXPECT_FALSE(view->pointInside({5, 5}));
    EXPECT_TRUE(view->pointInside(view->addButton->center()));
    view->setEmptyMode(true);
    EXPECT_TRUE(view->pointInside({5, 5}));
    EXPECT_FALSE(view->tapLabel->isHidden());
    EXPECT_TRUE(view->isPulsing());
    driver.run(0.45);
    EXPECT_GT(view->buttonAnimationBGView->presentationTransform().a, 1.0) << "the circle pulses";
    view->setEmptyMode(false);
    EXPECT_TRUE(view->tapLabel->isHidden());
    EXPECT_FALSE(view->addButton->isHidden());
    // The check comes before the driver runs again, so the scale must be reset by setEmptyMode
    // itself. The three seconds that follow would expose a pulse step still pending.
    EXPECT_DOUBLE_EQ(view->buttonAnimationBGView->transform().a, 1.0) << "the pulse stops at once";
    driver.run(3);
    EXPECT_DOUBLE_EQ(view->buttonAnimationBGView->transform().a, 1.0);
    view->addButtonClicked();
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(DXAddButtonView::pulseScale(0.15), 1.1);
    EXPECT_DOUBLE_EQ(DXAddButtonView::pulseScale(0.7), 1.2);
}

TEST_F(UITest, ImportMenuReportsAChoiceOnlyAfterItStartedClosing) {
    auto host = root->view();
    auto anchor = std::make_shared<pf::Button>(pf::ButtonType::Custom, pf::Rect{300, 700, 64, 64});
    // The inset shifts the button by 20, so its top is at 700 + 20 = 720 in the host and its
    // centre at 720 + 32 = 752. A menu that used the button's own frame would be 20 off.
    auto inset = std::make_shared<pf::View>(pf::Rect{0, 20, 390, 800});
    host->addSubview(inset);
    inset->addSubview(anchor);
    auto menu = DXHomeImportMenuView::loadFromNib();
    std::vector<std::string> order;
    std::optional<DXHomeImportMenuView::ActionType> chosen;
    menu->clickEvent().bindBlock(root, [&](pf::ViewController&, DXHomeImportMenuView::ActionType a) {
        // Disabled interaction is the sign that closing has begun, so the handler records it at
        // the moment the choice arrives.
        order.push_back(menu->isUserInteractionEnabled() ? "choice while open" : "choice while closing");
        chosen = a;
        return EventVoid{};
    });
    menu->show(host, *anchor);
    // The menu's add button is centred at the height of the caller's, whose
    // origin counts in the container's coordinates.
    double expected = host->bounds().height() - (720 + 32) - DXHomeImportMenuView::kAddButtonSize / 2;
    EXPECT_DOUBLE_EQ(menu->addButtonY, expected);
    driver.run(1);
    EXPECT_DOUBLE_EQ(menu->cameraButtonWidth, DXHomeImportMenuView::kChoiceDesignWidth);
    menu->onImportButtonClickWithSender(menu->filesButton.get());
    EXPECT_EQ(order, (std::vector<std::string>{"choice while closing"}));
    EXPECT_EQ(chosen, DXHomeImportMenuView::ActionType::files);
    menu->onImportButtonClickWithSender(menu->cameraButton.get());
    EXPECT_EQ(order.size(), 1u) << "a tap while closing changes nothing";
    menu->dismiss();
    // The choice already started the closing animation, so this dismiss must not start a second
    // one.
    EXPECT_EQ(menu->closeAnimationCount(), 1);
    driver.run(1);
    EXPECT_FALSE(menu->superview());
}
