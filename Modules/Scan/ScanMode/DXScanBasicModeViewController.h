#pragma once
// What every scan mode shares: the mode controller base that lies over the
// camera preview and turns the user's actions into requests to the scan
// screen, the interface through which a mode drives that screen, and the
// ordered list of modes the mode bar offers.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Scan/Camera/DXCaptureView.h"
#include "Modules/Scan/Camera/DXScanBasicCameraViewController.h"
#include "Modules/Scan/DXScanMode.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DXScanBasicModeViewController;

// What a mode may ask of the main scan screen, besides the camera screen's
// own requests.
class DXScanCameraModeViewDelegate : public virtual DXScanCameraBasicViewDelegate {
public:
    virtual long currentMode() = 0;
    virtual bool currentModeOnly() const = 0;
    // True locks the mode bar on the current mode.
    virtual void setCurrentModeOnly(bool only) = 0;
    virtual void exitScanPage() = 0;
    virtual void openNextPageWithIsImport(bool isImport) = 0;
    virtual void openPreviewPageWithIsImport(bool isImport) = 0;
    // The completion gets true when the page was stored.
    virtual void captureToModelWithIsAuto(bool isAuto, DXScanBoolCompletion completion) = 0;
    virtual void importsToModelWithLimited(long limit, DXScanBoolCompletion completion) = 0;
    virtual void clearModeWithCompletion(std::function<void()> completion) = 0;
    virtual void appendWithImage(const pf::ImagePtr& image, const pf::ImagePtr& wrapImage,
                                 const DXImageFolderImageInfoObjPtr& info, DXScanBoolCompletion completion) = 0;
    virtual DXImageFolderAggPtr imageFolder() = 0;
    // The working document when one exists, without making it.
    virtual DXImageFolderAggPtr existingImageFolder() const = 0;
    virtual long pageStartIndex() const = 0;
    // The pages added so far are a finished flow (as after the crop screen's
    // done): a new document is committed, and leaving the screen later keeps
    // them.
    virtual void finishScanFlow() = 0;
};

// The base of every mode controller; never used by itself.
class DXScanBasicModeViewController : public pf::ViewController {
public:
    static constexpr double kCaptureSide = 64;

    std::weak_ptr<DXScanCameraModeViewDelegate> delegate;
    bool isAttached = false;
    double bottomHeight = 0;
    bool userInteractionEnable = true;

    virtual long mode() const = 0;
    virtual void resetCustomCropArea() = 0;
    virtual void onScanWillCaptureWithIsAuto(bool isAuto) = 0;
    virtual void onScanSuccessWithIsImport(bool isImport, long count) = 0;
    virtual void attach();
    virtual void disattach() { isAttached = false; }
    virtual void refreshBottomHeight();
    virtual void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                              const QuadrilateralPtr& quad);
    virtual void importFromAlbumOnAppear() {}
    virtual void resetCurrentStatus();
    virtual void refreshViewDisplay() {}
    virtual bool handlesSampleBuffer() const { return false; }
    virtual void onReceiveSampleBuffer(const pf::SampleBufferPtr&) {}
    virtual void onCaptureProcessedWithImage(const pf::ImagePtr&, const QuadrilateralPtr&, bool isImport) {}
    virtual void onPageAppendedWithImage(const pf::ImagePtr&, const QuadrilateralPtr&, bool isImport) {}

    // Places a mode's shutter (already a subview of this controller's view):
    // in the middle of the side column when the preview fills the screen,
    // else centred in the area of bottomHeight under the preview.
    void layoutCaptureView(const std::shared_ptr<DXCaptureView>& captureView);
    // The live-detection hint: shown while auto capture is on, else reset.
    void updateDetectStatus(long detectStatus, const QuadrilateralPtr& quad);

protected:
    // A plain bar that takes no touches, pinned to the bottom of the safe
    // area with the delegate's bottomHeight; the mode's controls centre on it.
    pf::ViewPtr addBottomBar();
    // The shutter, with a label the host's scripts can tap: a tap captures
    // with isAuto false, the end of the auto-capture countdown with true.
    std::shared_ptr<DXCaptureView> makeCaptureView(std::function<void(bool isAuto)> capture);
    std::shared_ptr<pf::Button> makeImageButton(const std::string& image, const std::string& identifier,
                                                const std::string& label, std::function<void()> action);
    static void trackEvent(const std::string& name, const pf::Dictionary& properties = {});
};

// The modes the mode bar offers, in its order: the four fixed ones, then the
// greeting-card mode when the remote style list offers at least one style.
class DXScanModeArrayFactory {
public:
    struct ModeInfo {
        std::string name;  // localised
        long mode = 0;
        std::function<std::shared_ptr<DXScanBasicModeViewController>()> controllerClass;
    };
    static std::vector<ModeInfo> modeInfoList();
    // The same entries as {"name": text, "mode": number}.
    static std::vector<pf::Dictionary> modeDisplayInfoDictList();
};
