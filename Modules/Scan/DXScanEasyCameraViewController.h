#pragma once
// The one-shot capture screen: takes one photo, from the camera or the
// album, and hands it with its page quad to its delegate, which writes it
// where it belongs (a retaken page, a stamp, a signature). It writes no pages
// itself. Optionally a fixed capture area with a hint replaces live
// detection's outline.

#include "Modules/Scan/Camera/DXCaptureView.h"
#include "Modules/Scan/Camera/DXScanBasicCameraViewController.h"
#include "Modules/Scan/DXScanEasyCameraViewControllerDelegate.h"
#include "Platform/UI/Button.h"

#include <any>
#include <memory>

class DXScanEasyCameraViewController : public DXScanBasicCameraViewController {
public:
    static constexpr double kShutterSide = 64;
    static constexpr double kButtonSide = 54;
    static constexpr double kButtonInset = 32;

    std::string className() const override { return "DXScanEasyCameraViewController"; }

    std::weak_ptr<DXScanEasyCameraViewControllerDelegate> delegate;
    // Opaque value for the opener (the crop screen keeps the page index here).
    std::any context;
    bool isCustomArea() const { return isCustomArea_; }

    const std::shared_ptr<DXCaptureView>& captureView();
    const std::shared_ptr<pf::Button>& albumButton();
    const std::shared_ptr<pf::Button>& cancelButton();

    void configBeforeLoadViewWithEnableDetect(bool enableDetect, pf::Rect customCropArea,
                                              const std::string& customToast, double customToastOffset) override;
    void setCustomCropArea(pf::Rect area, const std::string& toast, double offset);
    void resetCustomCropArea() override;
    void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                      const QuadrilateralPtr& quad) override;
    void viewDidLoad() override;
    void viewWillTransitionToSize(pf::Size size) override;
    void onCancelButtonClick();
    void onAlbumButtonClick();

private:
    void showCustomArea();
    void capture(bool isAuto);
    // The photo goes to the delegate's processing, the verdict to its outcome.
    DXScanProcessStep delegateProcessStep();
    DXScanBoolCompletion delegateOutcome();
    std::shared_ptr<DXScanEasyCameraViewController> self();

    std::shared_ptr<DXCaptureView> captureView_;
    std::shared_ptr<pf::Button> albumButton_, cancelButton_;
    bool isCustomArea_ = false;
};
