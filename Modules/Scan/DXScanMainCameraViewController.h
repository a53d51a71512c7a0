#pragma once
// The app's scanning screen: the camera screen with the mode bar under the
// preview and the current scan mode over it. It keeps the working document
// of the scan and the count of pages that existed before it
// (`pageStartIndex`): captures and imports become pages after that count,
// the crop screen reviews them, a finished flow commits a new document to
// the library, and leaving discards only what this scan added.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderVirtual.h"
#include "Modules/Scan/Camera/DXScanBasicCameraViewController.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/DXScanModeManager.h"
#include "Modules/Scan/ScanMode/View/DXScanOperationView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DXScanMainCameraViewController : public DXScanBasicCameraViewController,
                                       public DXScanCameraModeViewDelegate,
                                       public DXScanModeChangedDelegate,
                                       public DXScanCropViewControllerDelegate {
public:
    static constexpr const char* kInsufficientCapacity = "Insufficient remaining capacity";
    static constexpr const char* kUserActivityType = "quillstack.app.shortcut.scan";
    // The operation the rating module reports once this screen has loaded.
    static constexpr const char* kRateOperation = "scan";

    DXScanMainCameraViewController();
    ~DXScanMainCameraViewController() override;
    std::string className() const override { return "DXScanMainCameraViewController"; }

    // Opens the document preview of a document at a page; the app installs
    // the preview module's. Without one a labelled stand-in is pushed.
    using PreviewOpener = std::function<void(pf::ViewController& from, const DXImageFolderAggPtr& model, long index)>;
    static PreviewOpener& previewOpener();

    std::shared_ptr<DXImageFolderVirtual> virtualModel;
    // The working document; an opener adding pages to a document sets it.
    DXImageFolderAggPtr model() const;
    void setModel(DXImageFolderAggPtr model);
    // The preview the user came from; shown again on exit.
    pf::ViewControllerPtr previewVC;
    bool importOnceAfterAppeared = false;
    void setPageStartIndex(long index) { pageStartIndex_ = index; }
    double modeScrollViewHeight();
    const std::shared_ptr<DXScanOperationView>& operateToolView();
    const std::shared_ptr<DXScanModeManager>& modeManager();
    // The controller of the mode bar's current mode (batch without a bar).
    std::shared_ptr<DXScanBasicModeViewController> currentModeController();
    void updateInitialCount();

    // Camera screen behaviour.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    DXScanLayoutInfo calculateLayoutInfo() override;
    pf::EdgeInsets modeToolInsets() override;
    void setupOperationView() override;
    void onOperationUserInterationEnableUpdate() override;
    void importsWithCompletion(DXScanImageCompletion completion) override;
    void onCameraDidReceiveWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer, long orientation) override;
    void scanController(DXScanDetectViewController& controller, long didUpdateStatus, QuadrilateralPtr quad) override;
    void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                      const QuadrilateralPtr& quad) override;
    void onScanWillCaptureImageWithIsAuto(bool isAuto) override;
    void processCaptureImage(const pf::ImagePtr& image, DXScanProcessStep process, DXScanBoolCompletion completion) override;
    void resetCustomCropArea() override;
    void resumeDetect() override;

    // Mode requests.
    long currentMode() override;
    bool currentModeOnly() const override { return isCurrentModeOnly_; }
    void setCurrentModeOnly(bool only) override;
    void exitScanPage() override;
    void openNextPageWithIsImport(bool isImport) override;
    void openPreviewPageWithIsImport(bool isImport) override;
    void captureToModelWithIsAuto(bool isAuto, DXScanBoolCompletion completion) override;
    void importsToModelWithLimited(long limit, DXScanBoolCompletion completion) override;
    void clearModeWithCompletion(std::function<void()> completion) override;
    void appendWithImage(const pf::ImagePtr& image, const pf::ImagePtr& wrapImage,
                         const DXImageFolderImageInfoObjPtr& info, DXScanBoolCompletion completion) override;
    DXImageFolderAggPtr imageFolder() override;
    DXImageFolderAggPtr existingImageFolder() const override { return model(); }
    long pageStartIndex() const override { return pageStartIndex_; }
    void finishScanFlow() override { onScanFlowFinished(); }

    void dxScanModeDidChangedToMode(long mode, const std::shared_ptr<DXScanBasicModeViewController>& vc) override;

    // Crop screen.
    void onCropEditFinish(DXScanCropViewController& crop) override;
    void onCropEditCancel(DXScanCropViewController& crop) override;
    void onCropEditClose(DXScanCropViewController& crop) override;
    void onCropEditUpdateModel() override;
    void onScanFlowFinished() override;

    // The root view's hit test: the first subview answer that is not the
    // current mode's own view nor the mode bar itself, else the root view.
    pf::View* hitTestRoot(pf::View& root, pf::Point point);

private:
    std::shared_ptr<DXScanMainCameraViewController> self();
    DXScanProcessStep pageStep(bool isImport);
    // The shortcut activity the system offers in search and suggestions.
    void offerShortcutActivity();
    void setCurrentModeController(const std::shared_ptr<DXScanBasicModeViewController>& vc);

    // Guards only the once-made working document, so the page step that
    // runs off the main thread never waits on the capture flags' lock.
    mutable std::mutex modelMutex_;
    DXImageFolderAggPtr model_;
    bool ownsModel_ = false;  // made by this scan, so discarding deletes it whole
    std::atomic<long> pageStartIndex_{0};
    std::optional<double> modeScrollViewHeight_;
    std::shared_ptr<DXScanOperationView> operateToolView_;
    std::shared_ptr<DXScanModeManager> modeManager_;
    bool isCurrentModeOnly_ = false;
    // Read on the video queue once per frame; the main thread replaces it.
    std::shared_ptr<DXScanBasicModeViewController> currentMode_;
    mutable std::mutex currentModeMutex_;
};
