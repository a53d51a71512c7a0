#pragma once
// QR-code mode: no shutter; it decodes the live frames itself, one at a
// time, or one album photo, freezes the decoded picture over the preview
// with a button on every code, and opens the result screen for the chosen
// code (a single code by itself after half a second).

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeReader.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/Button.h"

#include <atomic>
#include <functional>
#include <mutex>

class DXScanQRCodeModeController : public DXScanBasicModeViewController {
public:
    static constexpr double kResumeGapSeconds = 1.6;
    static constexpr double kAutoOpenSeconds = 0.5;
    static constexpr double kButtonSide = 64;
    static constexpr const char* kNotFound = "QR Code Not Found";

    DXScanQRCodeModeController();
    std::string className() const override { return "DXScanQRCodeModeController"; }

    const pf::ViewPtr& contentView() const { return contentView_; }
    const std::shared_ptr<pf::Button>& cancelButton();
    const std::shared_ptr<pf::Button>& importButton();
    bool isDetecting() const;
    bool paused() const;
    // The code buttons on screen, in result order.
    std::vector<std::shared_ptr<pf::Button>> codeButtons() const;

    long mode() const override { return long(DXScanMode::qrCode); }
    void viewDidLoad() override;
    void resetCustomCropArea() override;
    void onScanWillCaptureWithIsAuto(bool) override {}
    void onScanSuccessWithIsImport(bool, long) override {}
    void attach() override;
    void disattach() override;
    void updateCaptureStateWithIsHold(bool, unsigned long, long, const QuadrilateralPtr&) override {}
    void resetCurrentStatus() override {}
    bool handlesSampleBuffer() const override { return true; }
    void onReceiveSampleBuffer(const pf::SampleBufferPtr& sampleBuffer) override;

    void onCancelClick();
    void onImportClick();
    void onQRCodeNextClick(pf::Button& button);
    // Decodes on the caller's thread; the completion gets the number of
    // results handled, on the main queue, exactly once while this exists.
    void decodeImage(const pf::ImagePtr& image, bool isImport, std::function<void(long)> completion);
    void showDecodeResults(const pf::ImagePtr& image, bool isImport, const std::vector<DXScanQRCodeResult>& results);
    void clearResultOverlay();

private:
    std::weak_ptr<DXScanQRCodeModeController> weakSelf();
    void setPaused(bool on);

    pf::ViewPtr contentView_;
    std::shared_ptr<pf::Button> cancelButton_, importButton_;
    bool isDetecting_ = false;
    bool paused_ = false;
    mutable std::mutex lock_;
    std::shared_ptr<pf::DispatchQueue> queue_;
    std::atomic<double> lastDetectedTime_{0};
};
