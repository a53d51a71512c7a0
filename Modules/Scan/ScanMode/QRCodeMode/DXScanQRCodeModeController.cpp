/*
 * Live frames and album photos meet in decodeImage, which works on the serial queue_ and then hops
 * to the main queue, where showDecodeResults builds the overlay of picture and buttons. Two flags
 * under lock_ steer this: isDetecting_ admits one live frame at a time, and paused_ holds live
 * frames back while codes wait to be chosen or an import runs. Clicking a code opens the result
 * screen, stamps lastDetectedTime_ and lifts the pause, so decoding starts again after a short
 * gap. A path that sets either flag must also clear it when it gives up, or live scanning stays
 * stopped.
 */
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeModeController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "DXPhotoEngine/DXFilter.h"
#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeResultViewController.h"
#include "Platform/Foundation/Console.h"
#include "Platform/UI/ImageView.h"
#include "Modules/Scan/Import/DXScanImportModuleApi.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Seconds on the steady clock, so a change of the wall clock cannot stretch or cut the resume gap.
// The value only means something when compared with another one from here.
double absoluteNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The title a code button keeps its text under; the button is never
// selected, so only its image shows.
constexpr unsigned kTextState = pf::ControlStateSelected;

}  // namespace

DXScanQRCodeModeController::DXScanQRCodeModeController()
    : contentView_(pf::makeView<pf::View>()), queue_(pf::DispatchQueue::serial("scan.qrcode.detect")) {
    // The container is transparent and clips, so a button centred near the picture's edge is cut
    // off there instead of lying over the bottom bar.
    contentView_->setBackgroundColor(pf::Color::clear());
    contentView_->setClipsToBounds(true);
    contentView_->setAccessibilityIdentifier("scan.qrcode.results");
}

// shared_from_this needs an owning shared_ptr, so this cannot be called from the constructor. That
// is why the buttons are built on first use.
std::weak_ptr<DXScanQRCodeModeController> DXScanQRCodeModeController::weakSelf() {
    return std::static_pointer_cast<DXScanQRCodeModeController>(shared_from_this());
}

// The flag is set by the frame callback and cleared on queue_ or the main queue, so even a plain
// read takes the lock.
bool DXScanQRCodeModeController::isDetecting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return isDetecting_;
}

bool DXScanQRCodeModeController::paused() const {
    std::lock_guard<std::mutex> guard(lock_);
    return paused_;
}

void DXScanQRCodeModeController::setPaused(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = on;
}

// The button is owned by this object and keeps the handler, so the handler holds a weak pointer; a
// strong one would form a cycle and neither would be freed.
const std::shared_ptr<pf::Button>& DXScanQRCodeModeController::cancelButton() {
    if (!cancelButton_) {
        auto weak = weakSelf();
        cancelButton_ = makeImageButton("scan_close", "scan.qrcode.cancel", "Close", [weak] {
            if (auto me = weak.lock()) me->onCancelClick();
        });
    }
    return cancelButton_;
}

const std::shared_ptr<pf::Button>& DXScanQRCodeModeController::importButton() {
    if (!importButton_) {
        auto weak = weakSelf();
        importButton_ = makeImageButton("scan_import", "scan.qrcode.import", "Album", [weak] {
            if (auto me = weak.lock()) me->onImportClick();
        });
    }
    return importButton_;
}

// The overlay's first subview is the picture, which the cast skips; the buttons follow in the
// order showDecodeResults added them.
std::vector<std::shared_ptr<pf::Button>> DXScanQRCodeModeController::codeButtons() const {
    std::vector<std::shared_ptr<pf::Button>> out;
    for (const auto& v : contentView_->subviews())
        if (auto b = std::dynamic_pointer_cast<pf::Button>(v)) out.push_back(b);
    return out;
}

// Without a delegate the screen stays bare: no bar and no buttons are added.
void DXScanQRCodeModeController::viewDidLoad() {
    if (!delegate.lock()) return;
    auto root = view();
    auto bar = addBottomBar();
    root->addSubview(cancelButton());
    cancelButton()->constrain(pf::LayoutAttribute::Leading, bar, pf::LayoutAttribute::Leading, 32);
    cancelButton()->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
    root->addSubview(importButton());
    importButton()->constrain(pf::LayoutAttribute::Trailing, bar, pf::LayoutAttribute::Trailing, -32);
    importButton()->constrain(pf::LayoutAttribute::CenterY, bar, pf::LayoutAttribute::CenterY);
}

void DXScanQRCodeModeController::resetCustomCropArea() {
    auto d = delegate.lock();
    if (!d) return;
    d->setEnableDetect(true);
    if (auto detector = d->cameraDetector()) detector->resetDetectStatusUIWithQuadHidden(true);
}

// The auto-capture button is hidden because this mode takes no photo; disattach shows it again for
// the other modes.
void DXScanQRCodeModeController::attach() {
    isAttached = true;
    refreshBottomHeight();
    if (auto d = delegate.lock()) {
        d->setEnableDetect(true);
        if (auto detector = d->cameraDetector()) detector->resetDetectStatusUIWithQuadHidden(true);
        if (auto tool = d->cameraToolView()) tool->setAutoCaptureButtonHidden(true);
    }
    trackEvent("dx_1_1_scan_qrcode_start");
}

void DXScanQRCodeModeController::disattach() {
    isAttached = false;
    if (auto d = delegate.lock())
        if (auto tool = d->cameraToolView()) tool->setAutoCaptureButtonHidden(false);
    // Both the pause and the overlay are dropped, so the next attach starts with live scanning and
    // not with old results.
    setPaused(false);
    clearResultOverlay();
}

void DXScanQRCodeModeController::onReceiveSampleBuffer(const pf::SampleBufferPtr& sampleBuffer) {
    // Frames are dropped for 1.6 seconds after a code was opened: with a click at 10.0, decoding
    // resumes at 11.6. This keeps the code still in view from being reported again at once.
    if (absoluteNow() < lastDetectedTime_ + kResumeGapSeconds) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Test and set happen under one lock, so two frames cannot both get through. Frames that
        // arrive during a decode are dropped, not queued, which keeps the queue from filling with
        // old pictures.
        if (isDetecting_ || paused_) return;
        isDetecting_ = true;
    }
    // The conversion is done before queueing, so the block carries a picture of its own and not
    // the camera's sample buffer.
    auto image = DXScanDetectViewController::convertUIImageWithSampleBuffer(sampleBuffer);
    auto weak = weakSelf();
    queue_->async([weak, image] {
        auto me = weak.lock();
        if (!me) return;
        {
            std::lock_guard<std::mutex> guard(me->lock_);
            // The pause may have begun after this frame was queued. As decodeImage is not reached
            // here, its completion cannot clear isDetecting_, so it is cleared by hand.
            if (me->paused_) {
                me->isDetecting_ = false;
                return;
            }
        }
        // Frames come in sideways; turned, they stand like the preview.
        auto upright = image ? DXFilter::dxr_rotatedByAngle(image, -M_PI / 2) : nullptr;
        // A null picture is passed on as well: decodeImage treats it as having no results and
        // still runs the completion, which frees the slot for the next frame.
        me->decodeImage(upright, false, [weak](long) {
            if (auto me = weak.lock()) {
                std::lock_guard<std::mutex> guard(me->lock_);
                me->isDetecting_ = false;
            }
        });
    });
}

// A missing or tiny picture, a failed decode and a picture without codes all end as an empty list,
// so the completion gets 0 and callers need no error path. Both callers run this on queue_,
// because decoding is too slow for the main queue.
void DXScanQRCodeModeController::decodeImage(const pf::ImagePtr& image, bool isImport,
                                             std::function<void(long)> completion) {
    std::vector<DXScanQRCodeResult> results;
    bool usable = image && !image->mat().empty() && image->pixelWidth() >= 2 && image->pixelHeight() >= 2;
    if (usable) {
        double start = absoluteNow();
        std::string error;
        if (auto found = DXScanQRCodeReader::decodeAll(image, error)) {
            results = std::move(*found);
            char line[64];
            std::snprintf(line, sizeof line, "decode qrcode eclapse: %.3lf", absoluteNow() - start);
            pf::consoleLine(line);
        } else {
            pf::consoleLine("decode qrcode failed: " + error);
        }
    }
    auto weak = weakSelf();
    pf::ImagePtr shown = image;
    pf::DispatchQueue::main()->async([weak, shown, isImport, results = std::move(results), completion] {
        auto me = weak.lock();
        if (!me) return;
        // A live result that arrives after a pause began is discarded, so it cannot cover the
        // album page or a choice in progress. An import has to pass, since onImportClick set the
        // pause itself.
        if (me->paused() && !isImport) {
            if (completion) completion(0);
            return;
        }
        me->showDecodeResults(shown, isImport, results);
        // The completion comes after the overlay is built. For an import with 3 codes it therefore
        // confirms the pause showDecodeResults has just set, and with 0 codes it lifts the one
        // from onImportClick.
        if (completion) completion(long(results.size()));
    });
}

void DXScanQRCodeModeController::showDecodeResults(const pf::ImagePtr& image, bool isImport,
                                                   const std::vector<DXScanQRCodeResult>& results) {
    const std::size_t n = results.size();
    if (n == 0) {
        // A live frame without a code is the normal case and stays silent; only a chosen photo
        // earns a message.
        if (isImport) {
            clearResultOverlay();
            DXToast2::failure(UIViewLocalize::localized(kNotFound));
        }
        return;
    }
    // An import replaces what is on screen, while a live result gives way to an overlay that is
    // already there.
    if (isImport) clearResultOverlay();
    else if (!contentView_->subviews().empty()) return;
    trackEvent("dx_1_1_scan_qrcode_succ",
               {{"total", pf::Value(std::to_string(n))}, {"from", pf::Value(std::string(isImport ? "import" : "scan"))}});
    // From here live frames are held back until a code is opened, the overlay is cancelled or the
    // mode is left.
    setPaused(true);
    auto d = delegate.lock();
    // clearResultOverlay takes the container out of the view tree, so it is added and pinned to
    // the preview afresh for each new overlay.
    if (!contentView_->superview() && d) {
        view()->addSubview(contentView_);
        auto preview = d->cameraPreviewView();
        contentView_->constrain(pf::LayoutAttribute::Top, preview, pf::LayoutAttribute::Top);
        contentView_->constrain(pf::LayoutAttribute::Bottom, preview, pf::LayoutAttribute::Bottom);
        contentView_->constrain(pf::LayoutAttribute::Leading, preview, pf::LayoutAttribute::Leading);
        contentView_->constrain(pf::LayoutAttribute::Trailing, preview, pf::LayoutAttribute::Trailing);
    }
    auto picture = pf::makeView<pf::ImageView>();
    // The picture is stretched to the container on both axes, so a fraction of the picture's width
    // or height is the same fraction of the container's. The button positions below rely on this.
    picture->setContentMode(pf::ContentMode::ScaleToFill);
    picture->setImage(image);
    contentView_->addSubview(picture);
    for (auto a : {pf::LayoutAttribute::Top, pf::LayoutAttribute::Bottom, pf::LayoutAttribute::Leading,
                   pf::LayoutAttribute::Trailing})
        picture->constrain(a, contentView_, a);
    // The lower bound of 1 keeps the divisions below from dividing by zero.
    double w = image ? std::max(1.0, double(image->pixelWidth())) : 1, h = image ? std::max(1.0, double(image->pixelHeight())) : 1;
    auto weak = weakSelf();
    for (const auto& r : results) {
        // A result without points gets its button in the picture's middle.
        double fx = 0.5, fy = 0.5;
        if (!r.points.empty()) {
            double sx = 0, sy = 0;
            for (const auto& p : r.points) {
                sx += p.x;
                sy += p.y;
            }
            // The mean of the points as a fraction of the picture: x values 200, 300, 300 and 200
            // average 250, and in a picture 1000 pixels wide that gives 0.25.
            fx = sx / double(r.points.size()) / w;
            fy = sy / double(r.points.size()) / h;
        }
        auto b = pf::makeView<pf::Button>(pf::ButtonType::Custom);
        b->setImage(pf::Image::named("scan_qrcode_next"));
        b->setTitle(r.text, kTextState);
        b->setAccessibilityIdentifier("scan.qrcode.next");
        b->addTarget(weak, [weak](pf::Control& c, pf::ControlEvents) {
            if (auto me = weak.lock()) me->onQRCodeNextClick(static_cast<pf::Button&>(c));
        }, pf::ControlEventTouchUpInside);
        contentView_->addSubview(b);
        // The fraction serves as the multiplier on the container's far edge, so 0.25 in a
        // container 400 wide puts the button's centre at 100. It stays right when the container
        // changes size.
        b->constrain(pf::LayoutAttribute::CenterX, contentView_, pf::LayoutAttribute::Right, 0, fx);
        b->constrain(pf::LayoutAttribute::CenterY, contentView_, pf::LayoutAttribute::Bottom, 0, fy);
        b->constrain(pf::LayoutAttribute::Width, kButtonSide);
        b->constrain(pf::LayoutAttribute::Height, kButtonSide);
    }
    // A single code opens by itself. The buttons are counted again when the delay ends, because a
    // cancel or a mode change in between has emptied the overlay and nothing should open then.
    if (n == 1) {
        pf::DispatchQueue::main()->asyncAfter(kAutoOpenSeconds, [weak] {
            auto me = weak.lock();
            if (!me) return;
            auto buttons = me->codeButtons();
            if (buttons.size() == 1) me->onQRCodeNextClick(*buttons.front());
        });
    }
}

void DXScanQRCodeModeController::onQRCodeNextClick(pf::Button& button) {
    std::string text = button.titleForState(kTextState).value_or("");
    auto d = delegate.lock();
    if (!d) return;
    auto weak = weakSelf();
    // The overlay is cleared in the completion and not right here, so the frozen picture stays up
    // while the result screen moves in.
    DXScanQRCodeResultViewController::show(text, [weak] {
        if (auto me = weak.lock()) me->clearResultOverlay();
    }, d->source());
    // The time is stamped before the pause is lifted, so the gap is already running when frames
    // are admitted again.
    lastDetectedTime_ = absoluteNow();
    setPaused(false);
}

void DXScanQRCodeModeController::clearResultOverlay() {
    // The loop walks a copy, because removing a view changes the list it would otherwise be
    // iterating.
    for (const auto& v : std::vector<pf::ViewPtr>(contentView_->subviews())) v->removeFromSuperview();
    contentView_->removeFromSuperview();
}

// Close works in two steps: with results on screen it only returns to live scanning, and without
// them it leaves the scan page.
void DXScanQRCodeModeController::onCancelClick() {
    trackEvent("dx_1_1_scan_qrcode_cancel");
    if (!contentView_->subviews().empty()) {
        setPaused(false);
        clearResultOverlay();
        return;
    }
    if (auto d = delegate.lock()) d->exitScanPage();
}

void DXScanQRCodeModeController::onImportClick() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Checking and setting in one locked step makes a second tap do nothing while the first
        // import is still open, and also blocks imports while results wait to be chosen.
        if (paused_) return;
        paused_ = true;
    }
    auto weak = weakSelf();
    pf::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        auto d = me ? me->delegate.lock() : nullptr;
        if (!d) {
            if (me) me->setPaused(false);
            return;
        }
        DXScanImportModuleApi::showAlbumImportPageFrom(d->source(), 1L, [weak](std::vector<pf::PHAssetPtr> assets) {
            auto me = weak.lock();
            if (!me) return;
            // Anything but exactly one photo, an empty pick included, ends the import and lets
            // live frames through again.
            if (assets.size() != 1) {
                me->setPaused(false);
                return;
            }
            auto asset = assets.front();
            // Fetching and decoding go back to queue_, so they stay off the main queue and never
            // overlap with the decode of a live frame.
            me->queue_->async([weak, asset] {
                auto me = weak.lock();
                if (!me) return;
                // Nothing for a video or a photo that cannot be fetched.
                auto image = DXScanBasicCameraViewController::requestOriginalImage(asset);
                if (image) image = DXFilter::dxr_fixOrientation(image);
                me->decodeImage(image, true, [weak](long count) {
                    if (auto me = weak.lock()) me->setPaused(count > 0);
                });
            });
        });
    });
}
