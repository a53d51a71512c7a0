#pragma once
// Owns one controller per offered mode and switches the current one: the old
// mode's view fades out, the new one is attached, and the scan screen is told.
// A horizontal swipe anywhere on the scan screen (vertical when the preview
// fills the screen) moves to the next or previous mode.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/View/DXScanOperationView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImpactFeedback.h"

#include <memory>
#include <vector>

class DXScanModeChangedDelegate {
public:
    virtual ~DXScanModeChangedDelegate() = default;
    virtual void dxScanModeDidChangedToMode(long mode, const std::shared_ptr<DXScanBasicModeViewController>& vc) = 0;
};

class DXScanModeManager : public DXScanOperationViewChangeModeDelegate,
                          public std::enable_shared_from_this<DXScanModeManager> {
public:
    static constexpr double kSwipeThreshold = 20;
    static constexpr double kFadeSeconds = 0.3;

    std::weak_ptr<DXScanBasicModeViewController> currentVc;
    // The scan screen: its view carries the swipe, its mode requests are the
    // controllers' delegate.
    std::weak_ptr<DXScanModeChangedDelegate> changeDelegate;
    std::weak_ptr<DXScanCameraModeViewDelegate> modeDelegate;
    std::weak_ptr<pf::View> gestureHost;
    bool isUserInteractionEnabled = true;
    std::weak_ptr<DXScanOperationView> operateView;

    const std::shared_ptr<pf::PanGestureRecognizer>& panGesture();
    const std::vector<std::shared_ptr<DXScanBasicModeViewController>>& list() const { return list_; }
    void setupWithOperateView(const std::shared_ptr<DXScanOperationView>& bar);
    // The controller of that mode, else the first, else a new batch controller.
    std::shared_ptr<DXScanBasicModeViewController> viewControllerWithMode(long mode);
    void changeToMode(long mode) override;
    void panGestureRecognizedWithGesture(pf::GestureRecognizer& gesture);
    // Counts the haptic taps of the swipe.
    pf::ImpactFeedbackGenerator& feedback() { return feedback_; }

private:
    std::shared_ptr<pf::PanGestureRecognizer> panGesture_;
    std::vector<std::shared_ptr<DXScanBasicModeViewController>> list_;
    pf::ImpactFeedbackGenerator feedback_{pf::ImpactFeedbackStyle::Medium};
};
