#pragma once
// The mode bar: one button per offered mode, a horizontal row under the
// preview (a column in the side area when the preview fills the screen). A
// tap selects a mode and tells the delegate; a locked bar shows only the
// current mode and takes no selection.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Platform/UI/Button.h"

#include <memory>
#include <vector>

class DXScanOperationViewChangeModeDelegate {
public:
    virtual ~DXScanOperationViewChangeModeDelegate() = default;
    virtual void changeToMode(long mode) = 0;
};

class DXScanOperationView : public pf::View {
public:
    static constexpr double kButtonHeight = 40;
    static constexpr double kVerticalItemHeight = 40;

    static std::shared_ptr<DXScanOperationView> makeWithIsFullScreen(bool isFullScreen, long mode, double height,
                                                                     double bottomHeight);
    std::string className() const override { return "DXScanOperationView"; }

    bool isFullScreen = false;
    std::vector<DXScanModeArrayFactory::ModeInfo> allModeList;
    // The bar's listener (the mode manager); held weakly here, the scan
    // screen owns the manager.
    std::weak_ptr<DXScanOperationViewChangeModeDelegate> delegate;
    bool isOnlyMode() const { return isOnlyMode_; }
    long currentIndex() const { return currentIndex_; }
    long currentMode() const;
    const std::vector<std::shared_ptr<pf::Button>>& buttons() const { return buttons_; }

    void showOnlyModeWithMode(long mode);
    void resetAllModeDisplay();
    // Selects that entry and tells the delegate; nothing outside the list or
    // while locked.
    void changeToModeWithIndex(long index);
    void layoutSubviews() override;

private:
    void select(long index);
    void buttonDidClicked(pf::Button& button);

    bool isOnlyMode_ = false;
    long currentIndex_ = 0;
    double bottomHeight_ = 0;
    std::vector<std::shared_ptr<pf::Button>> buttons_;
};
