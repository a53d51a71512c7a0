/*
 * Shows a capture screen that leaves the fate of each photo to its delegate. The shutter, the end
 * of its countdown and the album button all start work in the base class with the same two
 * callbacks: one hands image and outline to the delegate, the other reports the outcome. A fixed
 * crop area, chosen before the view loads, replaces the live outline and the countdown. Callbacks
 * hold the screen weakly, so a late result after it has gone is dropped.
 */
#include "Modules/Scan/DXScanEasyCameraViewController.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/UI/NavigationController.h"

// Works only once a shared_ptr owns the screen, so it must not be called from a constructor.
std::shared_ptr<DXScanEasyCameraViewController> DXScanEasyCameraViewController::self() {
    return std::static_pointer_cast<DXScanEasyCameraViewController>(shared_from_this());
}

const std::shared_ptr<DXCaptureView>& DXScanEasyCameraViewController::captureView() {
    if (!captureView_) {
        captureView_ = pf::makeView<DXCaptureView>(pf::Rect{0, 0, kShutterSide, kShutterSide});
        captureView_->setAccessibilityIdentifier("camera.shutter");
    }
    return captureView_;
}

const std::shared_ptr<pf::Button>& DXScanEasyCameraViewController::albumButton() {
    if (!albumButton_) {
        albumButton_ = pf::makeView<pf::Button>(pf::ButtonType::System);
        albumButton_->setImage(pf::Image::named("scan_import"));
        albumButton_->setAccessibilityIdentifier("camera.album");
        // The screen owns the button and the button owns this closure; a strong pointer here would
        // keep both alive for good.
        std::weak_ptr<DXScanEasyCameraViewController> weak = self();
        albumButton_->addTarget(weak, [weak](pf::Control&, pf::ControlEvents) {
            if (auto me = weak.lock()) me->onAlbumButtonClick();
        }, pf::ControlEventTouchUpInside);
    }
    return albumButton_;
}

const std::shared_ptr<pf::Button>& DXScanEasyCameraViewController::cancelButton() {
    if (!cancelButton_) {
        cancelButton_ = pf::makeView<pf::Button>(pf::ButtonType::Custom);
        cancelButton_->setImage(pf::Image::named("scan_close"));
        cancelButton_->setAccessibilityIdentifier("camera.cancel");
        std::weak_ptr<DXScanEasyCameraViewController> weak = self();
        cancelButton_->addTarget(weak, [weak](pf::Control&, pf::ControlEvents) {
            if (auto me = weak.lock()) me->onCancelButtonClick();
        }, pf::ControlEventTouchUpInside);
    }
    return cancelButton_;
}

// Has to come before the view loads; later calls are ignored. It is also what turns on the fixed
// area that the methods below test for.
void DXScanEasyCameraViewController::configBeforeLoadViewWithEnableDetect(bool enableDetect, pf::Rect area,
                                                                         const std::string& toast, double offset) {
    if (isViewLoaded()) return;
    isCustomArea_ = true;
    DXScanBasicCameraViewController::configBeforeLoadViewWithEnableDetect(enableDetect, area, toast, offset);
}

// Moves the fixed area but does not switch it on: without the configuration call above, it does
// nothing. The values are stored first because showCustomArea reads them back.
void DXScanEasyCameraViewController::setCustomCropArea(pf::Rect area, const std::string& toast, double offset) {
    if (!isCustomArea_) return;
    storeCustomCropArea(area, toast, offset);
    showCustomArea();
}

void DXScanEasyCameraViewController::showCustomArea() {
    pf::Rect r = customCropArea();
    // Corners go row by row. An area at (10, 20) of 100 by 50 gives (10, 20), (110, 20), (10, 70),
    // (110, 70).
    auto quad = Quadrilateral::make(Quadrilateral::rowByRow, pf::Point{r.minX(), r.minY()}, pf::Point{r.maxX(), r.minY()},
                                    pf::Point{r.minX(), r.maxY()}, pf::Point{r.maxX(), r.maxY()});
    scanDetector()->updateCustomDetectStatusUI(quad, customToast(), customToastOffset());
}

// With a fixed area, resetting means drawing it again; otherwise both the shutter and the outline
// go back to their starting state.
void DXScanEasyCameraViewController::resetCustomCropArea() {
    if (isCustomArea_) {
        showCustomArea();
        return;
    }
    captureView()->setState(0);
    scanDetector()->resetDetectStatusUI();
}

// Passes each detection result on to the shutter and the outline. With a fixed area, state, status
// and quad are all ignored and the area is drawn again.
void DXScanEasyCameraViewController::updateCaptureStateWithIsHold(bool, unsigned long captureState, long detectStatus,
                                                                  const QuadrilateralPtr& quad) {
    if (isCustomArea_) {
        // A fixed area never starts the countdown.
        showCustomArea();
        return;
    }
    captureView()->setState(captureState);
    scanDetector()->updateDetectStatusUI(detectStatus, quad);
}

void DXScanEasyCameraViewController::viewDidLoad() {
    DXScanBasicCameraViewController::viewDidLoad();
    auto root = view();
    double safeBottom = DXUIDesign::safeAeraInsets().bottom;
    double bottom = bottomHeight();

    // The shutter sits where the scan modes put theirs.
    auto shutter = captureView();
    root->addSubview(shutter);
    shutter->constrain(pf::LayoutAttribute::Width, kShutterSide);
    shutter->constrain(pf::LayoutAttribute::Height, kShutterSide);
    if (isPreviewFullScreen()) {
        shutter->constrain(pf::LayoutAttribute::CenterY, root, pf::LayoutAttribute::CenterY);
        // Centres the shutter in the tool strip at the right: with an inset of 100 its centre lies
        // 50 from the edge.
        shutter->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::Right, -modeToolInsets().right / 2);
    } else {
        // Centres the shutter in the bottom strip. With a safe area of 34, a strip of 120 and a
        // shutter of 70, its bottom lies 34 + 25 = 59 above the edge and its centre at 94, the
        // middle of the strip.
        shutter->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
        shutter->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom,
                           -(safeBottom + (bottom - kShutterSide) / 2));
    }
    std::weak_ptr<DXScanEasyCameraViewController> weak = self();
    shutter->tapBlock = [weak] {
        if (auto me = weak.lock()) me->capture(false);
    };
    // The end of the countdown takes the photo by itself, so it is passed on as automatic, unlike
    // the tap.
    shutter->endBlock = [weak] {
        if (auto me = weak.lock()) me->capture(true);
    };

    auto bar = pf::makeView<pf::View>();
    // The bar only gives the two buttons a line to centre on. It lies over the shutter's strip and
    // was added after it, so it must not take touches.
    bar->setUserInteractionEnabled(false);
    root->addSubview(bar);
    bar->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom, -safeBottom);
    bar->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
    bar->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
    bar->constrain(pf::LayoutAttribute::Height, bottom);

    auto cancel = cancelButton();
    root->addSubview(cancel);
    cancel->constrain(pf::LayoutAttribute::Width, kButtonSide);
    cancel->constrain(pf::LayoutAttribute::Height, kButtonSide);
    cancel->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    cancel->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, kButtonInset);

    auto album = albumButton();
    root->addSubview(album);
    album->constrain(pf::LayoutAttribute::Width, kButtonSide);
    album->constrain(pf::LayoutAttribute::Height, kButtonSide);
    album->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    album->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing, -kButtonInset);

    // Comes last, so the delegate finds all the controls in place and can change them.
    if (auto d = delegate.lock()) d->scannerDidLoadView(*this);
}

// Builds the step that gives a photo to the delegate. The continuation is answered with false when
// the screen, the delegate or the outline is missing; otherwise it passes to the delegate, which
// then has to call it.
DXScanProcessStep DXScanEasyCameraViewController::delegateProcessStep() {
    std::weak_ptr<DXScanEasyCameraViewController> weak = self();
    return [weak](const pf::ImagePtr& image, const QuadrilateralPtr& quad, std::function<void(bool)> continuation) {
        auto me = weak.lock();
        auto d = me ? me->delegate.lock() : nullptr;
        if (!me || !d || !quad) {
            continuation(false);
            return;
        }
        d->scannerWillProcess(*me, image, *quad, std::move(continuation));
    };
}

// Reports the end of a capture or an import, in success and in failure alike. If the screen or the
// delegate has gone by then, nothing is reported.
DXScanBoolCompletion DXScanEasyCameraViewController::delegateOutcome() {
    std::weak_ptr<DXScanEasyCameraViewController> weak = self();
    // The import flag is false on the album path too, as openers expect.
    return [weak](bool ok) {
        auto me = weak.lock();
        if (!me) return;
        if (auto d = me->delegate.lock()) d->scannerDidFinish(*me, ok, false);
    };
}

// Without a delegate nobody could take the photo, so none is taken. The callbacks look the
// delegate up again, as it may go away meanwhile.
void DXScanEasyCameraViewController::capture(bool isAuto) {
    if (!delegate.lock()) return;
    captureFromCameraWithIsAuto(isAuto, delegateProcessStep(), delegateOutcome());
}

void DXScanEasyCameraViewController::onAlbumButtonClick() {
    if (!delegate.lock()) return;
    // At most one picture, which then takes the same path as a photo from the camera.
    importFromAlbumWithLimited(1, delegateProcessStep(), delegateOutcome());
}

void DXScanEasyCameraViewController::onCancelButtonClick() {
    if (auto d = delegate.lock()) {
        // The delegate may refuse, and the screen then stays open. With no delegate it closes
        // unasked.
        if (!d->scannerShouldClose(*this)) return;
    }
    // Pops when there is a screen underneath. As the only one in its navigation controller, or
    // without one, it was presented and is dismissed instead.
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() > 1) {
        nav->popViewControllerAnimated(true);
    } else {
        dismissViewController(true);
    }
}

void DXScanEasyCameraViewController::viewWillTransitionToSize(pf::Size size) {
    DXScanBasicCameraViewController::viewWillTransitionToSize(size);
    // Told before the area is drawn again, so an area that the delegate sets for the new size is
    // the one shown.
    if (auto d = delegate.lock()) d->scannerWillLayoutTo(*this, size);
    if (isCustomArea_) showCustomArea();
}
