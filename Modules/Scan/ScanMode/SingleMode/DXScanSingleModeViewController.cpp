/*
 * Takes one picture, by shutter or from the album, and moves on to the next page once it is
 * stored. The delegate does the capturing, importing and navigation; this class supplies the
 * controls and mirrors the detector's state on the capture view. The delegate is held weakly and
 * locked for each use, so an action without one does nothing.
 */
#include "Modules/Scan/ScanMode/SingleMode/DXScanSingleModeViewController.h"

std::weak_ptr<DXScanSingleModeViewController> DXScanSingleModeViewController::weakSelf() {
    return std::static_pointer_cast<DXScanSingleModeViewController>(shared_from_this());
}

// Built on first use, since the handler needs weakSelf, which works only once a shared_ptr owns
// this object.
const std::shared_ptr<DXCaptureView>& DXScanSingleModeViewController::captureView() {
    if (!captureView_) {
        auto weak = weakSelf();
        captureView_ = makeCaptureView([weak](bool isAuto) {
            if (auto me = weak.lock()) me->capture(isAuto);
        });
    }
    return captureView_;
}

const std::shared_ptr<pf::Button>& DXScanSingleModeViewController::cancelButton() {
    if (!cancelButton_) {
        auto weak = weakSelf();
        cancelButton_ = makeImageButton("scan_close", "scan.single.cancel", "Close", [weak] {
            if (auto me = weak.lock()) me->onCancelButtonClick();
        });
    }
    return cancelButton_;
}

const std::shared_ptr<pf::Button>& DXScanSingleModeViewController::albumButton() {
    if (!albumButton_) {
        auto weak = weakSelf();
        albumButton_ = makeImageButton("scan_import", "scan.single.album", "Album", [weak] {
            if (auto me = weak.lock()) me->onAlbumButtonClick();
        });
    }
    return albumButton_;
}

void DXScanSingleModeViewController::viewDidLoad() {
    if (!delegate.lock()) return;
    auto root = view();
    auto bar = addBottomBar();
    root->addSubview(captureView());
    layoutCaptureView(captureView());
    root->addSubview(albumButton());
    albumButton()->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    albumButton()->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing, -32);
    root->addSubview(cancelButton());
    cancelButton()->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    cancelButton()->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, 32);
}

// The shutter goes back to state 0, detection is switched on, and the detector's display is reset
// with status 0 and no outline.
void DXScanSingleModeViewController::resetCustomCropArea() {
    auto d = delegate.lock();
    if (!d) return;
    captureView()->setState(0);
    d->setEnableDetect(true);
    if (auto detector = d->cameraDetector()) detector->updateDetectStatusUI(0, nullptr);
}

void DXScanSingleModeViewController::onScanWillCaptureWithIsAuto(bool) { trackEvent("dx_1_1_scan_single_start"); }

void DXScanSingleModeViewController::onScanSuccessWithIsImport(bool, long) { trackEvent("dx_1_1_scan_single_succ"); }

void DXScanSingleModeViewController::attach() {
    DXScanBasicModeViewController::attach();
    captureView()->setState(0);
}

void DXScanSingleModeViewController::disattach() {
    isAttached = false;
    captureView()->setState(0);
}

void DXScanSingleModeViewController::updateCaptureStateWithIsHold(bool isHold, unsigned long captureState,
                                                                  long detectStatus, const QuadrilateralPtr& quad) {
    updateDetectStatus(detectStatus, quad);
    // Detector updates can still arrive after the mode was left. The shutter is then held at 0, so
    // it does not show progress for a mode that is not active.
    captureView()->setState(isAttached ? captureState : 0);
}

void DXScanSingleModeViewController::resetCurrentStatus() { captureView()->setState(0); }

void DXScanSingleModeViewController::capture(bool isAuto) {
    auto d = delegate.lock();
    if (!d) return;
    // The callback holds the delegate strongly, so it stays alive until the capture has finished.
    // When nothing was stored, the user remains on the camera page.
    d->captureToModelWithIsAuto(isAuto, [d](bool stored) {
        if (stored) d->openNextPageWithIsImport(false);
    });
}

void DXScanSingleModeViewController::onAlbumButtonClick() {
    auto d = delegate.lock();
    if (!d) return;
    // The limit of 1 matches the mode. The flag true tells the next page that the picture was
    // imported and not captured.
    d->importsToModelWithLimited(1, [d](bool stored) {
        if (stored) d->openNextPageWithIsImport(true);
    });
}

void DXScanSingleModeViewController::onCancelButtonClick() {
    if (auto d = delegate.lock()) d->exitScanPage();
}
