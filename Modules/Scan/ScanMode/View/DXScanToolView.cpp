/*
 * Lays out a flash button and an auto-capture button, keeps their states in DXKVPool and reports
 * taps to a delegate. setupViews must run once the view is owned by a shared_ptr; it wires the
 * buttons and loads the stored states. After that a tap updates the button, shows a toast, stores
 * the value and then tells the delegate. The flash mode lives in the flash button's tag and is
 * copied to flashMode_ and the pool by applyFlashDisplay.
 */
#include "Modules/Scan/ScanMode/View/DXScanToolView.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Platform/Graphics/Image.h"

namespace {

// The English texts passed in are lookup keys for localeWithKey, so rewording one also changes
// which translation is found.
void toast(const std::string& key) { DXToast2::message(DXLanguageTool::localeWithKey(key), DXScanToolView::kToastDuration); }

}  // namespace

DXScanToolView::DXScanToolView(pf::Rect frame)
    : pf::View(frame), flashButton_(pf::makeView<pf::Button>()), captureButton_(pf::makeView<pf::Button>()) {
    flashButton_->setAccessibilityIdentifier("scan.tool.flash");
    captureButton_->setAccessibilityIdentifier("scan.tool.autoCapture");
}

void DXScanToolView::setupViews(bool horizontal) {
    // The handlers belong to buttons this view owns; a weak pointer avoids a cycle and turns a
    // late tap into a no-op.
    std::weak_ptr<pf::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<DXScanToolView>(weak.lock()); };
    auto me = shared_from_this();

    flashButton_->addTarget(
        [self](pf::Control& c, pf::ControlEvents) {
            if (auto t = self()) t->flashButtonAction(static_cast<pf::Button&>(c));
        },
        pf::ControlEventTouchUpInside);
    addSubview(flashButton_);
    flashButton_->constrain(pf::LayoutAttribute::Width, kButtonSide);
    flashButton_->constrain(pf::LayoutAttribute::Height, kButtonSide);
    if (horizontal) {
        // kButtonInset runs from the edge to the button's centre, not to its near side. The
        // horizontal form insets from leading and trailing, the other from top and bottom.
        flashButton_->constrain(pf::LayoutAttribute::CenterX, me, pf::LayoutAttribute::Leading, kButtonInset);
        flashButton_->constrain(pf::LayoutAttribute::CenterY, me, pf::LayoutAttribute::CenterY);
    } else {
        flashButton_->constrain(pf::LayoutAttribute::CenterY, me, pf::LayoutAttribute::Top, kButtonInset);
        flashButton_->constrain(pf::LayoutAttribute::CenterX, me, pf::LayoutAttribute::CenterX);
    }
    refreshFlashButtonDisplay();

    captureButton_->setImage(pf::Image::named("scan_capture_off"), pf::ControlStateNormal);
    captureButton_->setImage(pf::Image::named("scan_capture_on"), pf::ControlStateSelected);
    captureButton_->addTarget(
        [self](pf::Control& c, pf::ControlEvents) {
            if (auto t = self()) t->captureButtonAction(static_cast<pf::Button&>(c));
        },
        pf::ControlEventTouchUpInside);
    captureButton_->setSelected(DXKVPool::shared().boolForKey(kAutoCaptureKey, kDefaultAutoCapture));
    addSubview(captureButton_);
    captureButton_->constrain(pf::LayoutAttribute::Width, kButtonSide);
    captureButton_->constrain(pf::LayoutAttribute::Height, kButtonSide);
    if (horizontal) {
        captureButton_->constrain(pf::LayoutAttribute::CenterX, me, pf::LayoutAttribute::Trailing, -kButtonInset);
        captureButton_->constrain(pf::LayoutAttribute::CenterY, me, pf::LayoutAttribute::CenterY);
    } else {
        captureButton_->constrain(pf::LayoutAttribute::CenterY, me, pf::LayoutAttribute::Bottom, -kButtonInset);
        captureButton_->constrain(pf::LayoutAttribute::CenterX, me, pf::LayoutAttribute::CenterX);
    }
}

void DXScanToolView::refreshFlashButtonDisplay() {
    // A hidden button keeps its tag, and the stored mode is neither read nor rewritten.
    if (flashButton_->isHidden()) return;
    auto& pool = DXKVPool::shared();
    // contains() separates a missing entry from a stored 0, which means flash off and must not be
    // replaced by the default.
    int mode = pool.contains(kFlashModeKey) ? pool.int32ForKey(kFlashModeKey, 0) : kDefaultFlashMode;
    flashButton_->setTag(mode);
    applyFlashDisplay(false);
}

void DXScanToolView::applyFlashDisplay(bool withToast) {
    int tag = flashButton_->tag();
    // Tag 0 is off, 1 is on and any other value shows the auto image. Auto has an empty text, so
    // the toast below is skipped for it.
    const char* image = tag == 0 ? "scan_flash_off" : tag == 1 ? "scan_flash_on" : "scan_flash_auto";
    const char* text = tag == 0 ? "Flash off" : tag == 1 ? "Flash on" : "";
    flashMode_ = tag;
    flashButton_->setImage(pf::Image::named(image), pf::ControlStateNormal);
    if (withToast && *text) toast(text);
    // Stored on a plain refresh too, so the default mode is written to the pool the first time it
    // is shown.
    DXKVPool::shared().setInt32(tag, kFlashModeKey);
}

void DXScanToolView::flashButtonAction(pf::Button& button) {
    // Cycles 0, 1, 2 and back to 0: from 1 the next is 2, and from 2 the sum of 3 exceeds the
    // limit and gives 0.
    int next = button.tag() + 1 <= 2 ? button.tag() + 1 : 0;
    button.setTag(next);
    toast(next == 1 ? "Flash on" : next == 2 ? "Flash Auto" : "Flash off");
    applyFlashDisplay(true);
    // Told last, when tag, image and stored mode already agree. The state is sent as a long here,
    // whereas captureButtonAction sends a bool.
    if (auto d = delegate.lock()) d->toolActionTriggered(kActionFlash, {{"state", long(next)}});
}

void DXScanToolView::captureButtonAction(pf::Button& button) {
    bool on = !button.isSelected();
    button.setSelected(on);
    toast(on ? "Auto capture on" : "Auto capture off");
    // setupViews reads this key to set the button's initial state, so the choice outlives the
    // view.
    DXKVPool::shared().setBool(on, kAutoCaptureKey);
    if (auto d = delegate.lock()) d->toolActionTriggered(kActionAutoCapture, {{"state", on}});
}
