#pragma once
// The navigation bar the home tools' pickers share: a back item on the left,
// a "next" item on the right (disabled until the adopter enables it) and a
// title in the middle. Adopters are view controllers; the bar's buttons call
// the three methods below.

#include "Platform/UI/Button.h"

#include <memory>
#include <string>

class DXBackNextTitleNaviBarProtocol {
public:
    static constexpr const char* kBackImageName = "basic_back";
    static constexpr const char* kNextTitleKey = "next";
    static constexpr const char* kNextColorName = "font_secondary";
    static constexpr const char* kTitleColorName = "font_neutrals_3";
    static constexpr const char* kLimitFormatKey = "Up to %d pages";

    virtual ~DXBackNextTitleNaviBarProtocol() = default;

    virtual void updateBarState() = 0;
    virtual void onBackItemClick() = 0;
    virtual void onNextItemClick() = 0;

    // Installs the three items in the adopter's navigation item, then runs
    // updateBarState.
    void setupNaviBar(const std::string& title);
    // The button inside the right item's container; none before setupNaviBar.
    std::shared_ptr<pf::Button> nextButton();

    // What the pickers' bars share. The next button reads the done title,
    // followed by "(n)" once pages are chosen, and is enabled from `minimum`
    // chosen pages on; nothing without a next button.
    void showSelectionCount(const std::string& doneTitle, long selected, long minimum);
    // True while another page may be chosen; at the limit (`maximum` above 0)
    // the adopter's failure alert shows "Up to %d pages" and the answer is false.
    bool allowsAnotherSelection(long selected, long maximum);
    // The back button's fallback when no handler ran: pops the adopter when
    // it sits above its navigation controller's first screen, else dismisses
    // that navigation controller.
    void goBackBySelf();
};
