/*
 * Shows either a Select or a CANCEL button at the trailing edge and turns their taps into actions
 * of the control itself. A tap records actionType, updates the selected state and only then sends
 * touch-up-inside, so listeners read both values already up to date. Visibility follows from
 * isShowSelect and isSelected() in updateButtons, which setSelected and setShowSelect both call.
 */
#include "Modules/Home/TopBar/DXHomeRightBarView.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Graphics/Image.h"

DXHomeRightBarView::DXHomeRightBarView(pf::Rect frame) : pf::Control(frame) { setupUI(); }

void DXHomeRightBarView::setupUI() {
    unSelectButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    selectButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    challengeButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    challengeButton->setImage(pf::Image::named("home_icon_activity"));
    challengeButton->addTarget([this](pf::Control&, pf::ControlEvents) { onChallengeClicked(); },
                               pf::ControlEventTouchUpInside);
    selectButton->setImage(pf::Image::named("home_icon_select"));
    // Without the artwork the select button reads "Select".
    if (!selectButton->imageForState(pf::ControlStateNormal)) selectButton->setTitle(DXLanguageTool::localeWithKey("Select"));
    // Falls back from font_secondary to fill_primary and then to plain blue when a named colour is
    // absent.
    selectButton->setTitleColor(pf::Color::namedOr("font_secondary", pf::Color::namedOr("fill_primary", pf::Color::blue())));
    selectButton->titleLabel()->setFont(pf::Font::systemFont(13, pf::FontWeight::Semibold));
    selectButton->setAccessibilityIdentifier("home.select");
    selectButton->addTarget([this](pf::Control&, pf::ControlEvents) { onSelectedClicked(); }, pf::ControlEventTouchUpInside);
    unSelectButton->titleLabel()->setFont(pf::Font::boldSystemFont(16));
    unSelectButton->setTitle(DXLanguageTool::localeWithKey("CANCEL"));
    unSelectButton->setTitleColor(pf::Color::namedOr("font_secondary", pf::Color::namedOr("fill_primary", pf::Color::blue())));
    unSelectButton->setAccessibilityIdentifier("home.cancelSelect");
    unSelectButton->addTarget([this](pf::Control&, pf::ControlEvents) { onUnSelectedClicked(); },
                              pf::ControlEventTouchUpInside);
    addSubview(challengeButton);
    addSubview(selectButton);
    addSubview(unSelectButton);
    // updateButtons dereferences all three buttons, so setSelected may call it only from here on.
    // The two calls below then bring visibility and width in line with the defaults.
    ready_ = true;
    setSelected(false);
    setShowSelect(isShowSelect);
}

void DXHomeRightBarView::setSelected(bool s) {
    pf::Control::setSelected(s);
    if (ready_) updateButtons();
}

void DXHomeRightBarView::layoutSubviews() {
    pf::Control::layoutSubviews();
    pf::Rect b = bounds();
    challengeButton->setFrame({0, 0, kSelectButtonWidth, b.height()});
    // The select button ends at the trailing edge; CANCEL takes its title's width.
    selectButton->setFrame({b.width() - selectButtonWidth, 0, selectButtonWidth, b.height()});
    // Capped at the bar's width: a title 130 wide in a bar of 100 gets 100 and starts at 0 instead
    // of at -30.
    double cancelWidth = std::min(b.width(), unSelectButton->intrinsicContentSize().width);
    unSelectButton->setFrame({b.width() - cancelWidth, 0, cancelWidth, b.height()});
}

// While selection is offered exactly one of the two buttons is visible; otherwise both are hidden.
void DXHomeRightBarView::updateButtons() {
    selectButton->setHidden(!isShowSelect || isSelected());
    unSelectButton->setHidden(!isShowSelect || !isSelected());
    challengeButton->setHidden(true);
}

void DXHomeRightBarView::setShowSelect(bool show) {
    isShowSelect = show;
    // Withdrawing selection also leaves selection mode, but sends no action and keeps actionType,
    // so the caller must handle the change itself.
    if (!show) setSelected(false);
    updateButtons();
    selectButtonWidth = show ? kSelectButtonWidth : kCollapsedWidth;
    // The width is used only in layoutSubviews, so layout is forced at once to make the change
    // take effect.
    setNeedsLayout();
    layoutIfNeeded();
}

void DXHomeRightBarView::onSelectedClicked() {
    actionType = ActionType::select;
    setSelected(true);
    sendActionsForControlEvents(pf::ControlEventTouchUpInside);
}

void DXHomeRightBarView::onUnSelectedClicked() {
    actionType = ActionType::unSelect;
    setSelected(false);
    sendActionsForControlEvents(pf::ControlEventTouchUpInside);
}

// Reports the tap without touching the selected state.
void DXHomeRightBarView::onChallengeClicked() {
    actionType = ActionType::challenge;
    sendActionsForControlEvents(pf::ControlEventTouchUpInside);
}
