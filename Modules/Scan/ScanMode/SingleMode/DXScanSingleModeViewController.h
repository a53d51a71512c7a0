/*
 * Declares the controller that runs scanning when the mode is DXScanMode::single. It plugs into
 * the scan flow by overriding hooks of DXScanBasicModeViewController and adds a capture view, a
 * cancel button and an album button of its own.
 */
#pragma once
// Single-page mode: each stored photo goes straight on to the crop screen.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Platform/UI/Button.h"

class DXScanSingleModeViewController : public DXScanBasicModeViewController {
public:
    std::string className() const override { return "DXScanSingleModeViewController"; }

    const std::shared_ptr<DXCaptureView>& captureView();
    const std::shared_ptr<pf::Button>& cancelButton();
    const std::shared_ptr<pf::Button>& albumButton();

    // The mode travels as a long here, the same form the mode bars and their delegate use, so the
    // enum value is cast.
    long mode() const override { return long(DXScanMode::single); }
    void viewDidLoad() override;
    void resetCustomCropArea() override;
    void onScanWillCaptureWithIsAuto(bool isAuto) override;
    void onScanSuccessWithIsImport(bool isImport, long count) override;
    void attach() override;
    void disattach() override;
    void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                      const QuadrilateralPtr& quad) override;
    // Shares the album button's handler, so a change to onAlbumButtonClick also changes this
    // import path.
    void importFromAlbumOnAppear() override { onAlbumButtonClick(); }
    void resetCurrentStatus() override;
    void onCancelButtonClick();
    void onAlbumButtonClick();

private:
    void capture(bool isAuto);
    std::weak_ptr<DXScanSingleModeViewController> weakSelf();

    std::shared_ptr<DXCaptureView> captureView_;
    std::shared_ptr<pf::Button> cancelButton_, albumButton_;
};
