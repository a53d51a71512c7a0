#pragma once
// The control on the right of the home screen's top bar: Select turns
// selection mode on, CANCEL turns it off; the challenge button stays hidden.
// It reports through its touch-up-inside actions, with `actionType` saying
// which button was used.

#include "Platform/UI/Button.h"
#include "Platform/UI/Control.h"

#include <memory>

class DXHomeRightBarView : public pf::Control {
public:
    enum class ActionType { none = 0, challenge = 1, select = 2, unSelect = 3 };
    static constexpr double kSelectButtonWidth = 44;
    static constexpr double kCollapsedWidth = 0.01;

    explicit DXHomeRightBarView(pf::Rect frame);
    std::string className() const override { return "DXHomeRightBarView"; }
    void setSelected(bool s) override;
    void layoutSubviews() override;

    void onSelectedClicked();
    void onUnSelectedClicked();
    void onChallengeClicked();
    void updateButtons();
    // Offers selection (or withdraws it) and collapses the select button.
    void setShowSelect(bool show);

    std::shared_ptr<pf::Button> unSelectButton, selectButton, challengeButton;
    bool isShowSelect = true;
    ActionType actionType = ActionType::none;
    double selectButtonWidth = kSelectButtonWidth;

private:
    void setupUI();
    bool ready_ = false;
};
