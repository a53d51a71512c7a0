#pragma once
// The screen every camera page is built on: it owns the camera, the preview
// container with the live detector over it, the tool bar and two containers
// its subclasses fill (the operation view and the bottom indicator view). It
// lays them out for phones and tablets, checks the camera permission, pauses
// and resumes detection as the screen and the app come and go, and offers
// the scan modes captures, imports and corner finding.
//
// Threads: views, the lifecycle, the hold test and every completion run on
// the main thread; frames arrive on the camera's video queue; still
// detection and photo compression run on a global queue; the album loop on
// the document operation queue. Flags read on the video queue are atomic;
// `selfLock` guards every test-and-set of capturing and importing.

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Model/Quadrilateral.h"
#include "Modules/Scan/Camera/DXCamera.h"
#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Modules/Scan/Detect/DXScanHoldState.h"
#include "Modules/Scan/ScanMode/View/DXScanToolView.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Photos/PHAsset.h"
#include "Platform/UI/ViewController.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// (photo, its quad in the photo's points, continuation) — the continuation
// must be called exactly once with the step's verdict.
using DXScanProcessStep =
    std::function<void(const pf::ImagePtr& image, const QuadrilateralPtr& quad, std::function<void(bool)> continuation)>;
using DXScanImageCompletion = std::function<void(pf::ImagePtr image)>;
using DXScanBoolCompletion = std::function<void(bool)>;

struct DXScanLayoutInfo {
    bool isFull = false;
    double bottomHeight = 0;
    double bottomSpareHeight = 0;
};

// What the scan modes and the subclasses may ask of a camera screen.
class DXScanCameraBasicViewDelegate {
public:
    virtual ~DXScanCameraBasicViewDelegate() = default;
    virtual bool enableDetect() const = 0;
    virtual void setEnableDetect(bool on) = 0;
    virtual bool enableCapture() const = 0;
    virtual void setEnableCapture(bool on) = 0;
    virtual bool enableImport() const = 0;
    virtual void setEnableImport(bool on) = 0;
    virtual pf::ViewController& source() = 0;
    virtual bool isPreviewFullScreen() = 0;
    virtual bool isPreviewLandscape() const = 0;
    virtual double bottomHeight() = 0;
    virtual pf::EdgeInsets modeToolInsets() = 0;
    virtual double bottomToolHeight() = 0;
    virtual double topToolHeight() = 0;
    virtual pf::ViewPtr cameraPreviewView() = 0;
    virtual std::shared_ptr<DXScanDetectViewController> cameraDetector() = 0;
    virtual std::shared_ptr<DXScanToolView> cameraToolView() = 0;
    virtual pf::ViewPtr cameraOperationView() = 0;
    virtual pf::ViewPtr cameraBottomIndicatorView() = 0;
    virtual void importsWithCompletion(DXScanImageCompletion completion) = 0;
    virtual void captureWithCompletion(DXScanImageCompletion completion) = 0;
    virtual void captureFromCameraWithIsAuto(bool isAuto, DXScanProcessStep process, DXScanBoolCompletion completion) = 0;
    virtual void importFromAlbumWithLimited(long limit, DXScanProcessStep process, DXScanBoolCompletion completion) = 0;
    virtual void detectQuadWithImage(const pf::ImagePtr& image, bool enableAutoCapture, QuadrilateralPtr firstQuad,
                                     QuadrilateralPtr defaultQuad, std::function<void(QuadrilateralPtr)> completion) = 0;
};

class DXScanBasicCameraViewController : public pf::ViewController,
                                        public virtual DXScanCameraBasicViewDelegate,
                                        public DXScanDetectViewControllerDelegate,
                                        public DXScanToolViewDelegate,
                                        public DXNavigationControllerShouldReturnProtocol {
public:
    static constexpr double maxImageSide = 2800;
    static constexpr double sideToolWidth = 120;
    static constexpr double minBottomHeight = 64;
    static constexpr double kMainScreenBarSpare = 84;  // read by the main scan screen's layout
    static constexpr int kSmallestFrameSide = 128;
    static constexpr double kRefusalDelay = 0.2;
    static constexpr double kShutterCoverSeconds = 0.15;
    static constexpr const char* kEventAuthShow = "dx_0_app_camera_auth_show";
    static constexpr const char* kEventAuthSucc = "dx_0_app_camera_auth_succ";
    static constexpr const char* kEventAuthCancel = "dx_0_app_camera_auth_cancel";
    static constexpr const char* kEventImportFail = "dx_1_2_import_fail";

    DXScanBasicCameraViewController();
    ~DXScanBasicCameraViewController() override;
    std::string className() const override { return "DXScanBasicCameraViewController"; }

    // Screens whose views have loaded and that are not released yet.
    static std::vector<std::int64_t> liveScanningStamps();
    std::int64_t scanningStamp() const { return scanningStamp_; }

    // Before the view loads only; ignored afterwards.
    virtual void configBeforeLoadViewWithEnableDetect(bool enableDetect, pf::Rect customCropArea,
                                                      const std::string& customToast, double customToastOffset);
    void configCameraBeforeLoadViewWithZoom(double zoom);
    pf::Size calculatePreviewSizeWithSize(pf::Size size);
    virtual DXScanLayoutInfo calculateLayoutInfo();
    // The room under a 3:4 preview on the main screen, in points.
    static double availableBottomRoom();
    const DXScanLayoutInfo& layoutInfo();
    pf::Size previewSize();
    QuadrilateralPtr defaultNormQuad();

    // Views and parts (made on first use).
    const pf::ViewPtr& contentView();
    const std::shared_ptr<DXCamera>& camera();
    const pf::ViewPtr& operationView();
    const pf::ViewPtr& bottomIndicatorView();
    const std::shared_ptr<DXScanToolView>& toolView();
    const std::shared_ptr<DXScanDetectViewController>& scanDetector();

    bool isCapturing() const { return isCapturing_; }
    bool isImporting() const { return isImporting_; }
    bool isDetecting() const { return isDetecting_; }
    bool isAppActive() const { return isAppActive_; }
    const DXScanHoldState& holdState() const { return hold_; }
    pf::Rect customCropArea() const { return customCropArea_; }
    const std::string& customToast() const { return customToast_; }
    double customToastOffset() const { return customToastOffset_; }

    // Lifecycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    pf::StatusBarStyle preferredStatusBarStyle() const override { return pf::StatusBarStyle::LightContent; }
    virtual void viewWillTransitionToSize(pf::Size size);
    void onAppEnterBackground() { isAppActive_ = false; }
    void onAppEnterForeground() { isAppActive_ = true; }
    bool dx_shouldNavigationReturn() override { return false; }

    // Behaviour the subclasses change.
    virtual void onCameraDidReceiveWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer, long orientation);
    virtual void processCaptureImage(const pf::ImagePtr& image, DXScanProcessStep process, DXScanBoolCompletion completion);
    virtual void onScanWillCaptureImageWithIsAuto(bool isAuto) {}
    virtual void resetCustomCropArea() {}
    virtual void pauseDetect();
    virtual void resumeDetect();
    void scanController(DXScanDetectViewController& controller, long didUpdateStatus, QuadrilateralPtr quad) override;
    virtual void updateCaptureStateWithIsHold(bool isHold, unsigned long captureState, long detectStatus,
                                              const QuadrilateralPtr& quad) {}
    void toolActionTriggered(long action, const std::map<std::string, std::variant<long, bool>>& params) override;
    virtual void setupOperationView();
    virtual void onOperationUserInterationEnableUpdate();

    // The quad a still capture keeps: the still result when it passes the
    // steadiness check against the live outline, else the live outline.
    static QuadrilateralPtr pickDetectedQuad(const QuadrilateralPtr& found, const QuadrilateralPtr& live, pf::Size size);
    // A photo larger than maxImageSide on a side, reduced to fit.
    static pf::ImagePtr boundedPhoto(const pf::ImagePtr& photo);
    // Loads an album photo as the import does: nothing for a missing asset,
    // a video, a failed request or a degenerate image.
    static pf::ImagePtr requestOriginalImage(const pf::PHAssetPtr& asset);

    // DXScanCameraBasicViewDelegate.
    bool enableDetect() const override { return enableDetect_; }
    void setEnableDetect(bool on) override { enableDetect_ = on; }
    bool enableCapture() const override { return enableCapture_; }
    void setEnableCapture(bool on) override { enableCapture_ = on; }
    bool enableImport() const override { return enableImport_; }
    void setEnableImport(bool on) override { enableImport_ = on; }
    pf::ViewController& source() override { return *this; }
    bool isPreviewFullScreen() override { return layoutInfo().isFull; }
    bool isPreviewLandscape() const override;
    double bottomHeight() override { return layoutInfo().bottomHeight; }
    pf::EdgeInsets modeToolInsets() override;
    double bottomToolHeight() override { return layoutInfo().bottomSpareHeight; }
    double topToolHeight() override;
    pf::ViewPtr cameraPreviewView() override { return contentView(); }
    std::shared_ptr<DXScanDetectViewController> cameraDetector() override { return scanDetector(); }
    std::shared_ptr<DXScanToolView> cameraToolView() override { return toolView(); }
    pf::ViewPtr cameraOperationView() override { return operationView(); }
    pf::ViewPtr cameraBottomIndicatorView() override { return bottomIndicatorView(); }
    void importsWithCompletion(DXScanImageCompletion completion) override;
    void captureWithCompletion(DXScanImageCompletion completion) override;
    void captureFromCameraWithIsAuto(bool isAuto, DXScanProcessStep process, DXScanBoolCompletion completion) override;
    void importFromAlbumWithLimited(long limit, DXScanProcessStep process, DXScanBoolCompletion completion) override;
    void detectQuadWithImage(const pf::ImagePtr& image, bool enableAutoCapture, QuadrilateralPtr firstQuad,
                             QuadrilateralPtr defaultQuad, std::function<void(QuadrilateralPtr)> completion) override;

protected:
    std::weak_ptr<DXScanBasicCameraViewController> weakSelf();
    void storeCustomCropArea(pf::Rect area, const std::string& toast, double offset) {
        customCropArea_ = area;
        customToast_ = toast;
        customToastOffset_ = offset;
    }
    bool operationUserInteractionEnable = true;
    std::atomic<bool> isViewDisappear_{true};

private:
    void checkCameraPermission();
    void showNoPermissionAlert();
    bool shouldSkipSampleBuffer(const pf::SampleBufferPtr& sampleBuffer);
    void reportNoHoldOnMain();
    // The shared front half of a still capture: guards, indicator, cover and
    // the camera request. `done` gets the bounded photo (none when refused or
    // unusable) and whether the capture began (and so needs its end step).
    void takeStillPhoto(bool isAuto, std::function<void(pf::ImagePtr photo, bool began)> done);
    void endCapture();
    void showShutterCover();
    bool beginImport();
    void endImport();

    std::int64_t scanningStamp_;
    std::atomic<bool> isAppActive_{true};
    std::mutex selfLock;
    std::atomic<bool> isCapturing_{false}, isImporting_{false};
    std::atomic<bool> enableCapture_{true}, enableDetect_{true}, enableImport_{true};
    std::atomic<bool> isDetecting_{false};
    double cameraZoom_ = 1.0;
    pf::Rect customCropArea_;
    std::string customToast_;
    double customToastOffset_ = -0.2;
    DXScanHoldState hold_;

    pf::ViewPtr contentView_, operationView_, bottomIndicatorView_;
    std::shared_ptr<DXCamera> camera_;
    std::shared_ptr<DXScanToolView> toolView_;
    std::shared_ptr<DXScanDetectViewController> scanDetector_;
    std::optional<DXScanLayoutInfo> layoutInfo_;
    std::optional<pf::Size> previewSize_;
    pf::ConstraintPtr contentWidth_, contentHeight_;
    std::vector<pf::ObserverId> observers_;
};
