#pragma once
// The camera screens' small tool bar: the flash button, which cycles off →
// on → automatic and remembers the mode across launches, and the
// auto-capture toggle, whose selected state is the auto-capture setting.
// Each tap toasts the new state, stores it and tells the delegate.

#include "Platform/UI/Button.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

class DXScanToolViewDelegate {
public:
    virtual ~DXScanToolViewDelegate() = default;
    // action 0: flash mode changed, params "state" = new mode (int);
    // action 1: auto capture switched, params "state" = new setting (bool).
    virtual void toolActionTriggered(long action, const std::map<std::string, std::variant<long, bool>>& params) = 0;
};

class DXScanToolView : public pf::View {
public:
    static constexpr const char* kFlashModeKey = "scan_flash_mode";
    static constexpr const char* kAutoCaptureKey = "scan_capture_auto_enable";
    static constexpr int kDefaultFlashMode = 2;
    static constexpr bool kDefaultAutoCapture = true;
    static constexpr double kButtonSide = 44;
    static constexpr double kButtonInset = 32;
    static constexpr double kToastDuration = 0.8;
    static constexpr long kActionFlash = 0;
    static constexpr long kActionAutoCapture = 1;

    explicit DXScanToolView(pf::Rect frame = {});
    std::string className() const override { return "DXScanToolView"; }

    // Builds and lays out both buttons; once, right after creation.
    void setupViews(bool horizontal);
    bool isAutoCapture() const { return captureButton_->isSelected(); }
    // Neither stored nor told to the delegate.
    void setIsAutoCapture(bool on) { captureButton_->setSelected(on); }
    int getCurrentFlashMode() const { return flashMode_; }
    void refreshFlashButtonDisplay();
    void setFlashButtonHidden(bool hidden) { flashButton_->setHidden(hidden); }
    void setAutoCaptureButtonHidden(bool hidden) { captureButton_->setHidden(hidden); }
    void flashButtonAction(pf::Button& button);
    void captureButtonAction(pf::Button& button);

    const std::shared_ptr<pf::Button>& flashButton() const { return flashButton_; }
    const std::shared_ptr<pf::Button>& captureButton() const { return captureButton_; }
    std::weak_ptr<DXScanToolViewDelegate> delegate;

private:
    void applyFlashDisplay(bool withToast);

    std::shared_ptr<pf::Button> flashButton_;
    std::shared_ptr<pf::Button> captureButton_;
    int flashMode_ = kDefaultFlashMode;
};
