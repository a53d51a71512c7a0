/*
 * Runs the batch mode's controls and keeps them in step with the pages collected so far. User
 * actions go out through the weakly held delegate, and results come back through callbacks that
 * update the badge, the thumbnail and the button states. The selected flag of the cancel button
 * doubles as the record that pages are held: it decides whether closing asks first and whether the
 * thumbnail button opens the pages or imports. showPages and resetCurrentStatus set that flag
 * together with the rest of the display, so the controls have to change through them.
 */
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"

#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchAnimator.h"
#include "DXPhotoEngine/DXFilter.h"
#include "Platform/UI/AlertController.h"

#include <algorithm>
#include <cstdio>

// The label is created hidden and not yet added to the button: its constraints need
// shared_from_this, which does not work inside a constructor. The first configBadgeValueWithBadge
// call attaches it.
DXScanBadgeButton::DXScanBadgeButton(pf::Rect frame) : pf::Button(pf::ButtonType::Custom) {
    setFrame(frame);
    badgeLabel_ = pf::makeView<pf::Label>();
    badgeLabel_->setTextColor(pf::Color::namedOr("font_absolute_white", pf::Color::white()));
    badgeLabel_->setBackgroundColor(pf::Color::namedOr("fill_primary", pf::Color::white(0.3)));
    badgeLabel_->setFont(pf::Font::systemFont(10));
    badgeLabel_->setTextAlignment(pf::TextAlignment::Center);
    badgeLabel_->setClipsToBounds(true);
    badgeLabel_->setHidden(true);
}

void DXScanBadgeButton::configBadgeValueWithBadge(long badge) {
    badge_ = badge;
    if (!badgeLabel_->superview()) {
        addSubview(badgeLabel_);
        badgeLabel_->constrain(pf::LayoutAttribute::CenterX, shared_from_this(), pf::LayoutAttribute::Leading);
        badgeLabel_->constrain(pf::LayoutAttribute::CenterY, shared_from_this(), pf::LayoutAttribute::Top);
        // These tiny sizes are placeholders; the two constraints are kept so that later counts can
        // change their constants instead of adding new constraints.
        badgeWidth_ = badgeLabel_->constrain(pf::LayoutAttribute::Width, 0.01);
        badgeHeight_ = badgeLabel_->constrain(pf::LayoutAttribute::Height, 0.01);
    }
    if (badge < 1) {
        badgeLabel_->setHidden(true);
        return;
    }
    badgeLabel_->setHidden(false);
    badgeLabel_->setText(std::to_string(badge));
    pf::Size fit = badgeLabel_->sizeThatFits({1000, 1000});
    // The larger side plus 2 gives a square, and half of it as radius makes a circle: text of 18 ×
    // 12 gives a side of 20 and a radius of 10.
    double d = std::max(fit.width, fit.height) + 2;
    badgeWidth_->constant = d;
    badgeHeight_->constant = d;
    badgeLabel_->setCornerRadius(d / 2);
    setNeedsLayout();
}

// Callbacks stored in the controller's own buttons capture this weak pointer, since a strong one
// would form a cycle and keep the controller alive. The controller must already be owned by a
// shared_ptr, so this cannot be called from a constructor.
std::weak_ptr<DXScanBatchModeController> DXScanBatchModeController::weakSelf() {
    return std::static_pointer_cast<DXScanBatchModeController>(shared_from_this());
}

// Created on first use, like the buttons below, so state can be set on it before viewDidLoad has
// placed it in the view.
const std::shared_ptr<DXCaptureView>& DXScanBatchModeController::captureView() {
    if (!captureView_) {
        auto weak = weakSelf();
        captureView_ = makeCaptureView([weak](bool isAuto) {
            if (auto me = weak.lock()) me->onCaptureViewDownWithIsAuto(isAuto);
        });
    }
    return captureView_;
}

const std::shared_ptr<pf::Button>& DXScanBatchModeController::cancelButton() {
    if (!cancelButton_) {
        auto weak = weakSelf();
        cancelButton_ = makeImageButton("scan_close", "scan.batch.cancel", "Close", [weak] {
            if (auto me = weak.lock()) me->onCancelButtonClick();
        });
        // The selected state means pages are held, so the icon changes from close to back along
        // with what a tap does.
        cancelButton_->setImage(pf::Image::named("scan_back"), pf::ControlStateSelected);
    }
    return cancelButton_;
}

const std::shared_ptr<pf::Button>& DXScanBatchModeController::arrowButton() {
    if (!arrowButton_) {
        auto weak = weakSelf();
        arrowButton_ = makeImageButton("scan_arrow", "scan.batch.arrow", "", [weak] {
            if (auto me = weak.lock()) me->onArrowButtonClick();
        });
    }
    return arrowButton_;
}

const std::shared_ptr<DXScanBadgeButton>& DXScanBatchModeController::saveButton() {
    if (!saveButton_) {
        saveButton_ = pf::makeView<DXScanBadgeButton>(pf::Rect{0, 0, 60, 60});
        saveButton_->setImage(pf::Image::named("scan_import"));
        saveButton_->setContentMode(pf::ContentMode::ScaleAspectFit);
        saveButton_->imageView()->setContentMode(pf::ContentMode::ScaleAspectFit);
        saveButton_->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Trailing);
        saveButton_->setAccessibilityIdentifier("scan.batch.save");
        saveButton_->setAccessibilityLabel("Pages");
        auto weak = weakSelf();
        saveButton_->addTarget(weak, [weak](pf::Control&, pf::ControlEvents) {
            if (auto me = weak.lock()) me->onSaveButtonClick();
        }, pf::ControlEventTouchUpInside);
    }
    return saveButton_;
}

// Without a delegate no controls are placed. Each control is added to the root before it is
// constrained, and the save button comes before the arrow because the arrow is laid out against
// it.
void DXScanBatchModeController::viewDidLoad() {
    auto d = delegate.lock();
    if (!d) return;
    auto root = view();
    auto bar = addBottomBar();
    auto shutter = captureView();
    root->addSubview(shutter);
    if (d->isPreviewFullScreen()) {
        layoutCaptureView(shutter);
    } else {
        shutter->constrain(pf::LayoutAttribute::CenterX, bar, pf::LayoutAttribute::CenterX);
        shutter->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
        shutter->constrain(pf::LayoutAttribute::Width, kCaptureSide);
        shutter->constrain(pf::LayoutAttribute::Height, kCaptureSide);
    }
    auto save = saveButton();
    root->addSubview(save);
    save->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    save->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing, -32);
    save->constrain(pf::LayoutAttribute::Width, 60);
    save->constrain(pf::LayoutAttribute::Height, 60);
    auto arrow = arrowButton();
    arrow->setHidden(true);
    root->addSubview(arrow);
    arrow->constrain(pf::LayoutAttribute::CenterY, save, pf::LayoutAttribute::CenterY);
    arrow->constrain(pf::LayoutAttribute::Leading, save, pf::LayoutAttribute::Trailing, 5);
    arrow->constrain(pf::LayoutAttribute::Width, 10);
    arrow->constrain(pf::LayoutAttribute::Height, 14);
    auto cancel = cancelButton();
    root->addSubview(cancel);
    cancel->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    cancel->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading, 32);
}

// The shutter is reset even when the delegate is gone; turning detection back on and clearing the
// drawn outline, by passing a null quad, need the delegate.
void DXScanBatchModeController::resetCustomCropArea() {
    captureView()->setState(0);
    auto d = delegate.lock();
    if (!d) return;
    d->setEnableDetect(true);
    if (auto detector = d->cameraDetector()) detector->updateDetectStatusUI(0, nullptr);
}

void DXScanBatchModeController::onScanWillCaptureWithIsAuto(bool) { trackEvent("dx_1_1_scan_batch_start"); }

void DXScanBatchModeController::onScanSuccessWithIsImport(bool, long count) {
    char total[32];
    std::snprintf(total, sizeof total, "%d", int(count));
    trackEvent("dx_1_2_scan_batch_succ", {{"total", pf::Value(std::string(total))}});
}

// Starts from the empty look, whatever the document holds; refreshViewDisplay can then bring back
// the count and thumbnail, and it does so only while isAttached is set.
void DXScanBatchModeController::attach() {
    isAttached = true;
    refreshBottomHeight();
    resetCurrentStatus();
    if (delegate.lock()) resetCustomCropArea();
    captureView()->setState(0);
}

void DXScanBatchModeController::disattach() {
    isAttached = false;
    captureView()->setState(0);
}

void DXScanBatchModeController::updateCaptureStateWithIsHold(bool, unsigned long captureState, long detectStatus,
                                                             const QuadrilateralPtr& quad) {
    updateDetectStatus(detectStatus, quad);
    // While the mode is detached, incoming states are replaced by 0, so a late update cannot undo
    // the reset made in disattach.
    captureView()->setState(isAttached ? captureState : 0);
}

// Nothing changes if the import stores no page or the delegate has gone by then. The callback
// holds the delegate weakly so that a pending import does not keep it alive.
void DXScanBatchModeController::importThenOpen() {
    auto d = delegate.lock();
    if (!d) return;
    std::weak_ptr<DXScanCameraModeViewDelegate> weakDelegate = d;
    d->importsToModelWithLimited(0, [weakDelegate](bool stored) {
        auto d = weakDelegate.lock();
        if (!stored || !d) return;
        d->setCurrentModeOnly(true);
        d->openNextPageWithIsImport(true);
    });
}

void DXScanBatchModeController::importFromAlbumOnAppear() { importThenOpen(); }

// Returns the controls to the state without pages; the document itself is left alone. Clearing the
// cancel button's selection makes the next tap on the save button import again and the next tap on
// cancel leave without asking.
void DXScanBatchModeController::resetCurrentStatus() {
    if (auto d = delegate.lock()) d->setCurrentModeOnly(false);
    cancelButton()->setSelected(false);
    arrowButton()->setHidden(true);
    saveButton()->setBadgeDirectly(0);
    saveButton()->badgeLabel()->setHidden(true);
    saveButton()->setSelected(false);
    saveButton()->setImage(pf::Image::named("scan_import"));
}

void DXScanBatchModeController::showPages(long count, const pf::ImagePtr& thumbnail) {
    saveButton()->configBadgeValueWithBadge(count);
    saveButton()->setSelected(count != 0);
    saveButton()->setImage(thumbnail, pf::ControlStateSelected);
    // The pressed state of a selected button is set separately, so the thumbnail also shows while
    // a finger is down.
    saveButton()->setImage(thumbnail, pf::ControlStateSelected | pf::ControlStateHighlighted);
    cancelButton()->setSelected(count != 0);
    arrowButton()->setHidden(count == 0);
}

// Rebuilds the display from the last page of the document, cropping its original image by the
// stored corners. A missing folder, page, image or crop returns early and leaves the controls as
// they were.
void DXScanBatchModeController::refreshViewDisplay() {
    auto d = delegate.lock();
    if (!isAttached || !d) return;
    // Showing the controls never makes the working document.
    auto folder = d->existingImageFolder();
    if (!folder) return;
    long n = long(folder->pageCount());
    if (n < 1) return;
    auto info = folder->imageModifiedInfoWithIndex(n - 1);
    auto image = folder->originalImageWithIndex(n - 1);
    if (!info || !image) return;
    auto thumbnail = DXFilter::cgImageCropAndPerspectiveCorrection(image, info->topLeft(), info->topRight(),
                                                                   info->bottomLeft(), info->bottomRight());
    if (!thumbnail) return;
    // Pages before the start index are not counted: 5 pages with a start index of 3 show 2. At 0
    // the controls return to their import look and the mode bar is unlocked.
    long c = n - d->pageStartIndex();
    showPages(c, thumbnail);
    d->setCurrentModeOnly(c != 0);
}

void DXScanBatchModeController::onPageAppendedWithImage(const pf::ImagePtr& image, const QuadrilateralPtr& quad,
                                                        bool isImport) {
    auto d = delegate.lock();
    if (!d || !d->source().isViewLoaded() || !image || !quad) return;
    // The crop is made before the buttons are disabled, because returning after that point would
    // leave them without the completion that enables them again.
    auto thumbnail = DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(image, quad.get());
    if (!thumbnail) return;
    if (isImport) {
        showPages(long(d->imageFolder()->pageCount()) - d->pageStartIndex(), thumbnail);
        return;
    }
    // A captured page flies from its outline on the preview into the
    // thumbnail, which counts it when it lands; the two buttons wait for it.
    auto save = saveButton();
    auto cancel = cancelButton();
    save->setUserInteractionEnabled(false);
    cancel->setUserInteractionEnabled(false);
    auto host = d->source().view();
    auto preview = d->cameraPreviewView();
    // Both frames are converted into the host's coordinates, as the animator expects; without a
    // preview the page starts from the whole host.
    pf::Rect from = preview ? preview->convertRectTo(preview->bounds(), host.get()) : host->bounds();
    pf::Rect to = save->convertRectTo(save->bounds(), host.get());
    pf::Size fit{from.width() - 2 * kFlyInsetX, from.height() - 2 * kFlyInsetY};
    pf::Size photo = image->size();
    // Maps the outline from photo pixels to the preview's size: for a 3000 × 4000 photo on a 390 ×
    // 520 preview both factors are 0.13, so (1000, 2000) becomes (130, 260). A zero photo side
    // uses factor 1 and avoids the division.
    auto outline = quad->applying(pf::AffineTransform::scale(photo.width > 0 ? from.width() / photo.width : 1,
                                                             photo.height > 0 ? from.height() / photo.height : 1));
    auto weak = weakSelf();
    DXScanBatchAnimator::animateInView(host, from, to, fit, outline, thumbnail, [weak, thumbnail] {
        auto me = weak.lock();
        if (!me) return;
        me->saveButton()->setUserInteractionEnabled(true);
        me->cancelButton()->setUserInteractionEnabled(true);
        // The badge is read on landing, not at capture, so two pages in flight over a badge of 3
        // bring it to 4 and then 5.
        me->showPages(me->saveButton()->badge() + 1, thumbnail);
    });
}

// The mode bar is locked and the shutter reset only once the page is stored; a failed capture
// leaves both as they were.
void DXScanBatchModeController::onCaptureViewDownWithIsAuto(bool isAuto) {
    auto d = delegate.lock();
    if (!d) return;
    auto weak = weakSelf();
    d->captureToModelWithIsAuto(isAuto, [weak](bool stored) {
        auto me = weak.lock();
        if (!stored || !me) return;
        me->captureView()->setState(0);
        if (auto d = me->delegate.lock()) d->setCurrentModeOnly(true);
    });
}

void DXScanBatchModeController::onSaveButtonClick() {
    auto d = delegate.lock();
    if (!d) return;
    if (cancelButton()->isSelected()) d->openNextPageWithIsImport(false);
    else importThenOpen();
}

// With no pages held this leaves at once. Otherwise nothing is discarded until the user confirms
// in the alert.
void DXScanBatchModeController::onCancelButtonClick() {
    auto d = delegate.lock();
    if (!d) return;
    if (!cancelButton()->isSelected()) {
        d->exitScanPage();
        return;
    }
    auto L = [](const char* key) { return UIViewLocalize::localized(key); };
    auto alert = pf::AlertController::make(L(kExitTitle), L(kExitMessage));
    alert->addAction({L("Cancel"), pf::AlertActionStyle::Cancel, nullptr});
    auto weak = weakSelf();
    alert->addAction({L("Discard"), pf::AlertActionStyle::Default, [weak] {
        auto me = weak.lock();
        auto d = me ? me->delegate.lock() : nullptr;
        if (!d) return;
        // The controls are reset in the completion, after the clearing, so they keep showing the
        // pages until then. The controller and its delegate are looked up again because either may
        // have gone in the meantime.
        d->clearModeWithCompletion([weak] {
            auto me = weak.lock();
            if (!me) return;
            me->resetCurrentStatus();
            me->captureView()->setState(0);
            if (auto d = me->delegate.lock()) {
                d->setEnableDetect(true);
                if (auto detector = d->cameraDetector()) detector->updateDetectStatusUI(0, nullptr);
            }
        });
        trackEvent("dx_1_1_scan_batch_cancel");
    }});
    // The mode's view lies over the scan screen, which presents for it.
    d->source().presentViewController(alert, true);
    alert->view()->setTintColor(pf::Color::namedOr("fill_primary", pf::Color::white()));
}
