/*
 * Supplies the behaviour that concrete scan modes inherit, and the ordered table they are created
 * from. attach starts a mode; detection updates then enter through updateCaptureStateWithIsHold
 * and pass through updateDetectStatus to the delegate's detector. The remaining helpers build and
 * place the shutter, the bottom bar and image buttons for subclasses. The delegate is held weakly,
 * and once it is gone these methods do nothing or fall back on the last or a zero height.
 */
#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModeController.h"
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardModeController.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeModeController.h"
#include "Modules/Scan/ScanMode/SingleMode/DXScanSingleModeViewController.h"
#include "Platform/Foundation/Console.h"
#include "Platform/UI/Button.h"

// The order matters: isAttached goes up first because updateDetectStatus ignores updates while it
// is false, and bottomHeight is fresh before the two reset hooks run, so an override can rely on
// both.
void DXScanBasicModeViewController::attach() {
    isAttached = true;
    refreshBottomHeight();
    resetCurrentStatus();
    resetCustomCropArea();
}

void DXScanBasicModeViewController::refreshBottomHeight() {
    // When the delegate is gone the last height stays, rather than falling to zero.
    if (auto d = delegate.lock()) bottomHeight = d->bottomHeight();
}

void DXScanBasicModeViewController::updateCaptureStateWithIsHold(bool, unsigned long, long detectStatus,
                                                                 const QuadrilateralPtr& quad) {
    updateDetectStatus(detectStatus, quad);
}

void DXScanBasicModeViewController::resetCurrentStatus() {
    pf::consoleLine(className() + ": reset current status");
}

void DXScanBasicModeViewController::updateDetectStatus(long detectStatus, const QuadrilateralPtr& quad) {
    auto d = delegate.lock();
    // A detached mode is ignored, so a late update cannot redraw a hint that now belongs to
    // another mode.
    if (!d || !isAttached) return;
    auto detector = d->cameraDetector();
    if (!detector) return;
    auto tool = d->cameraToolView();
    // The else branch clears the hint on the first update after auto capture is switched off, and
    // also when there is no tool view.
    if (tool && tool->isAutoCapture()) detector->updateDetectStatusUI(detectStatus, quad);
    else detector->resetDetectStatusUI();
}

void DXScanBasicModeViewController::layoutCaptureView(const std::shared_ptr<DXCaptureView>& c) {
    auto d = delegate.lock();
    if (!d || !c) return;
    auto host = view();
    bool full = d->isPreviewFullScreen();
    double b = d->bottomHeight(), r = d->modeToolInsets().right;
    // Centres the shutter in the bottom area: a bottomHeight of 120 leaves (120 - 64) / 2 = 28
    // points under it. A height below 64 makes the offset negative and moves the shutter lower.
    double offset = (b - kCaptureSide) / 2;
    if (full) {
        c->constrain(pf::LayoutAttribute::CenterY, host, pf::LayoutAttribute::CenterY);
        // The side column is r wide, so its middle lies r / 2 in from the right edge: 50 for an
        // inset of 100.
        c->constrain(pf::LayoutAttribute::CenterX, host, pf::LayoutAttribute::Right, -r / 2);
    } else {
        c->constrain(pf::LayoutAttribute::Bottom, host, pf::LayoutAttribute::Bottom,
                     -(DXUIDesign::safeAeraInsets().bottom + offset));
        c->constrain(pf::LayoutAttribute::CenterX, host, pf::LayoutAttribute::CenterX);
    }
    c->constrain(pf::LayoutAttribute::Width, kCaptureSide);
    c->constrain(pf::LayoutAttribute::Height, kCaptureSide);
}

pf::ViewPtr DXScanBasicModeViewController::addBottomBar() {
    auto bar = pf::makeView<pf::View>();
    bar->setUserInteractionEnabled(false);
    auto root = view();
    root->addSubview(bar);
    double height = 0;
    if (auto d = delegate.lock()) height = d->bottomHeight();
    bar->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom, -DXUIDesign::safeAeraInsets().bottom);
    bar->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
    bar->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
    bar->constrain(pf::LayoutAttribute::Height, height);
    return bar;
}

std::shared_ptr<DXCaptureView> DXScanBasicModeViewController::makeCaptureView(std::function<void(bool)> capture) {
    auto c = pf::makeView<DXCaptureView>(pf::Rect{0, 0, kCaptureSide, kCaptureSide});
    c->setAccessibilityIdentifier("scan.shutter");
    c->setAccessibilityLabel("Shutter");
    // The view keeps both blocks and their copies of capture, so a callback made by a controller
    // that holds the shutter must capture that controller weakly, or the two keep each other
    // alive.
    c->tapBlock = [capture] { capture(false); };
    c->endBlock = [capture] { capture(true); };
    return c;
}

std::shared_ptr<pf::Button> DXScanBasicModeViewController::makeImageButton(const std::string& image,
                                                                          const std::string& identifier,
                                                                          const std::string& label,
                                                                          std::function<void()> action) {
    auto b = pf::makeView<pf::Button>(pf::ButtonType::Custom);
    b->setImage(pf::Image::named(image));
    b->setAccessibilityIdentifier(identifier);
    b->setAccessibilityLabel(label);
    // shared_from_this works only once a shared_ptr owns the controller, so buttons cannot be made
    // in a constructor.
    std::weak_ptr<pf::ViewController> owner = shared_from_this();
    b->addTarget(owner, [action = std::move(action)](pf::Control&, pf::ControlEvents) { action(); },
                 pf::ControlEventTouchUpInside);
    return b;
}

void DXScanBasicModeViewController::trackEvent(const std::string& name, const pf::Dictionary& properties) {
    if (properties.empty()) DXStatisticTool::trackEvent(name);
    else DXStatisticTool::trackEvent(name, properties);
}

std::vector<DXScanModeArrayFactory::ModeInfo> DXScanModeArrayFactory::modeInfoList() {
    auto L = [](const char* key) { return UIViewLocalize::localized(key); };
    // Each factory makes a new controller per call, so whoever wants one controller per mode must
    // keep the result.
    std::vector<ModeInfo> list = {
        {L("ID Card"), long(DXScanMode::idCard), [] { return std::make_shared<DXScanIdCardModeController>(); }},
        {L("Single"), long(DXScanMode::single), [] { return std::make_shared<DXScanSingleModeViewController>(); }},
        {L("Batch"), long(DXScanMode::batch), [] { return std::make_shared<DXScanBatchModeController>(); }},
        {L("QR Code"), long(DXScanMode::qrCode), [] { return std::make_shared<DXScanQRCodeModeController>(); }},
    };
    // Without a usable style the mode could take no card, so it is offered
    // only while the remote configuration names one.
    if (!DXScanGreetingCardModel::loadStyleList().empty())
        list.push_back({L("Greeting Card"), long(DXScanMode::greetingCard),
                        [] { return std::make_shared<DXScanGreetingCardModeController>(); }});
    return list;
}

std::vector<pf::Dictionary> DXScanModeArrayFactory::modeDisplayInfoDictList() {
    std::vector<pf::Dictionary> out;
    for (const auto& info : modeInfoList()) out.push_back({{"name", pf::Value(info.name)}, {"mode", pf::Value(info.mode)}});
    return out;
}
