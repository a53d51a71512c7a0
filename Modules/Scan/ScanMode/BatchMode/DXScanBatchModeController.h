#pragma once
// Batch mode, the mode the scan screen opens in: photos collect in the
// working document, counted on a badge over a thumbnail of the latest page,
// until the thumbnail button hands them all to the crop screen. While it
// holds pages the mode bar is locked on it and closing asks before
// discarding them.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

// A button with a round count on its top-leading corner.
class DXScanBadgeButton : public pf::Button {
public:
    explicit DXScanBadgeButton(pf::Rect frame = {});
    std::string className() const override { return "DXScanBadgeButton"; }
    long badge() const { return badge_; }
    // Below 1 the count is hidden.
    void configBadgeValueWithBadge(long badge);
    void increaseBadge() { configBadgeValueWithBadge(badge_ + 1); }
    // Sets the count without resizing the label (the reset look).
    void setBadgeDirectly(long badge) { badge_ = badge; }
    const std::shared_ptr<pf::Label>& badgeLabel() const { return badgeLabel_; }

private:
    long badge_ = 0;
    std::shared_ptr<pf::Label> badgeLabel_;
    pf::ConstraintPtr badgeWidth_, badgeHeight_;
};

class DXScanBatchModeController : public DXScanBasicModeViewController {
public:
    static constexpr const char* kExitTitle = "Exit scanning";
    static constexpr const char* kExitMessage =
        "The photo(s) just taken will not be saved. Are you sure to discard the photo(s)";

    // The box the flying page is fitted into: the preview less these margins.
    static constexpr double kFlyInsetX = 40;
    static constexpr double kFlyInsetY = 60;

    std::string className() const override { return "DXScanBatchModeController"; }

    const std::shared_ptr<DXCaptureView>& captureView();
    const std::shared_ptr<pf::Button>& cancelButton();
    const std::shared_ptr<pf::Button>& arrowButton();
    const std::shared_ptr<DXScanBadgeButton>& saveButton();

    long mode() const override { return long(DXScanMode::batch); }
    void viewDidLoad() override;
    void resetCustomCropArea() override;
    void onScanWillCaptureWithIsAuto(bool isAuto) override;
    void onScanSuccessWithIsImport(bool isImport, long count) override;
    void attach() override;
    void disattach() override;
    void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                      const QuadrilateralPtr& quad) override;
    void importFromAlbumOnAppear() override;
    void resetCurrentStatus() override;
    void refreshViewDisplay() override;
    void onPageAppendedWithImage(const pf::ImagePtr& image, const QuadrilateralPtr& quad, bool isImport) override;

    void onCancelButtonClick();
    void onSaveButtonClick();
    void onArrowButtonClick() {}
    void onCaptureViewDownWithIsAuto(bool isAuto);

private:
    void importThenOpen();
    void showPages(long count, const pf::ImagePtr& thumbnail);
    std::weak_ptr<DXScanBatchModeController> weakSelf();

    std::shared_ptr<DXCaptureView> captureView_;
    std::shared_ptr<pf::Button> cancelButton_, arrowButton_;
    std::shared_ptr<DXScanBadgeButton> saveButton_;
};
