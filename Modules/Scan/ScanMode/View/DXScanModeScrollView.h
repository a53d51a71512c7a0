#pragma once
// The horizontal mode bar under the preview: one title button per mode with
// a dot under the selected one, spread over the screen width (gaps of at
// least 10 points; when the names are wider the bar scrolls by itself to
// keep the selection a gap away from either edge). Locked, only one mode
// shows and glides to the middle of the screen on a spring.

#include "Platform/UI/Button.h"
#include "Platform/UI/ScrollView.h"

#include <functional>
#include <memory>
#include <vector>

class DXScanModeScrollView : public pf::ScrollView {
public:
    static constexpr double kButtonHeight = 40;
    static constexpr double kMinimumGap = 10;
    static constexpr int kDotTag = 2000;
    static constexpr double kDotSide = 12;
    // The lone mode's glide to the middle.
    static constexpr double kGlideDuration = 0.5;
    static constexpr double kGlideDamping = 0.8;
    static constexpr double kGlideVelocity = 0.9;

    // Frame, start mode and the block told after a tap changed the mode.
    static std::shared_ptr<DXScanModeScrollView> make(pf::Rect frame, long mode, std::function<void(long)> changeBack);
    // Use make(), which also builds the buttons.
    DXScanModeScrollView(pf::Rect frame, long mode) : pf::ScrollView(frame), currentMode_(mode) {}
    std::string className() const override { return "DXScanModeScrollView"; }

    long currentMode() const { return currentMode_; }
    long currentIndex() const { return currentIndex_; }
    // Ignores positions outside the buttons.
    void setCurrentIndex(long index);
    double calculateSep() const { return gap_; }
    const std::vector<std::shared_ptr<pf::Button>>& buttons() const { return buttons_; }

    std::function<bool()> getCanChangeModeState;
    std::function<void(long)> modeChangedCallBack;
    std::function<void(long)> modeWillChangeToMode;

    void changeToNewModeWithIndex(long index);
    bool natureFlip() const;
    void changeToNextMode();
    void changeToForeMode();
    void showOnlyModeEnteranceWithMode(long mode);
    void resetAllModeDisplay();
    void buttonDidClicked(pf::Button& button);

private:
    void setupUI();

    long currentMode_ = 0;
    long currentIndex_ = 0;
    double gap_ = kMinimumGap;
    pf::ViewPtr content_;
    std::vector<std::shared_ptr<pf::Button>> buttons_;
};
