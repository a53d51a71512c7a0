/*
 * Runs a camera screen that looks for a quadrilateral in live frames, takes stills and imports
 * album photos. Frames pass a filter to the detector, which reports back to scanController for the
 * hold test behind auto-capture. Stills and album photos can go on to a search for their own quad
 * and a caller's process step, off the main thread. selfLock guards isCapturing_ and isImporting_,
 * which shut each other out; whoever sets one has to clear it through endCapture or endImport.
 * Parts are built on first use, and the configure calls count only before the view loads.
 */
#include "Modules/Scan/Camera/DXScanBasicCameraViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Modules/Scan/Import/DXScanImportModuleApi.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Photos/PHImageManager.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Utils/KPImagePicker/Controllers/KPImageManager.h"

#include <algorithm>
#include <chrono>

namespace {

// The platform's reference date, 1 January 2001, in Unix seconds.
constexpr double kReferenceDate = 978307200;
constexpr const char* kSettingsURL = "app-settings:";
constexpr const char* kImportFailedTips = "import_failed_tips";

// Guards stamps(). A screen has its entry in that list from viewDidLoad until shortly after its
// destruction, and detection resumes only while the list is not empty.
std::mutex& stampsMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::int64_t>& stamps() {
    static std::vector<std::int64_t> s;
    return s;
}
bool hasLiveStamps() {
    std::lock_guard<std::mutex> guard(stampsMutex());
    return !stamps().empty();
}

std::string L(const std::string& key) { return DXLanguageTool::localeWithKey(key); }

long statusBarOrientationCode() {
    switch (pf::Application::shared().interfaceOrientation()) {
        case pf::InterfaceOrientation::PortraitUpsideDown: return 2;
        case pf::InterfaceOrientation::LandscapeRight: return 3;
        case pf::InterfaceOrientation::LandscapeLeft: return 4;
        default: return 1;
    }
}

std::string progressText(long done, long total) { return std::to_string(done) + " / " + std::to_string(total); }

}  // namespace

DXScanBasicCameraViewController::DXScanBasicCameraViewController() {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Milliseconds since the reference date, used as this screen's entry in stamps(): a clock at
    // 978307201.5 gives 1500.
    scanningStamp_ = std::int64_t((now - kReferenceDate) * 1000);
    customToast_ = L("Please fit your card into square");
}

DXScanBasicCameraViewController::~DXScanBasicCameraViewController() {
    if (camera_) camera_->stop();
    for (auto id : observers_) pf::NotificationCenter::defaultCenter().removeObserver(id);
    std::int64_t stamp = scanningStamp_;
    // The block gets a copy of the stamp because the object is gone by the time it runs. If the
    // view never loaded, the stamp is not in the list and nothing is erased.
    pf::DispatchQueue::main()->async([stamp] {
        std::lock_guard<std::mutex> guard(stampsMutex());
        auto& s = stamps();
        s.erase(std::remove(s.begin(), s.end(), stamp), s.end());
    });
}

std::vector<std::int64_t> DXScanBasicCameraViewController::liveScanningStamps() {
    std::lock_guard<std::mutex> guard(stampsMutex());
    return stamps();
}

// Blocks passed to queues, the camera and notifications capture this, so that they do not keep the
// screen alive. It needs a shared_ptr owner and so cannot be called from the constructor or the
// destructor.
std::weak_ptr<DXScanBasicCameraViewController> DXScanBasicCameraViewController::weakSelf() {
    return std::static_pointer_cast<DXScanBasicCameraViewController>(shared_from_this());
}

// ---- Configuration and geometry -------------------------------------------------

void DXScanBasicCameraViewController::configBeforeLoadViewWithEnableDetect(bool enableDetect, pf::Rect area,
                                                                          const std::string& toast, double offset) {
    if (isViewLoaded()) return;
    enableDetect_ = enableDetect;
    customCropArea_ = area;
    customToast_ = toast;
    customToastOffset_ = offset;
}

void DXScanBasicCameraViewController::configCameraBeforeLoadViewWithZoom(double zoom) {
    // camera() reads the zoom when it builds the camera, which viewDidLoad brings about, so a
    // later value would go unused.
    if (isViewLoaded()) return;
    cameraZoom_ = zoom;
}

// Works out the strip left below a 4:3 preview. For a 390 by 844 screen with insets of 47 and 34
// and a bar 44 high it is 844 - 520 - 81 - 44 = 199. The long and the short side stand in for
// height and width, so that turning the screen does not swap them.
DXScanLayoutInfo DXScanBasicCameraViewController::calculateLayoutInfo() {
    pf::Size s = DXUIDesign::size();
    double longSide = std::max(s.width, s.height), shortSide = std::min(s.width, s.height);
    pf::EdgeInsets insets = DXUIDesign::safeAeraInsets();
    double bottom = longSide - shortSide * 4 / 3 - std::max(insets.top + insets.bottom, 20.0) -
                    DXUIDesign::navigationBarHeight();
    bool full = false;
    if (bottom < minBottomHeight) {
        // Too little room: an iPad changes to the full layout, where the preview fills the screen
        // and the controls sit at the side. Other devices keep the 4:3 preview, and the strip of
        // minimum height may cover its lower part.
        full = pf::Device::current().isPad;
        bottom = minBottomHeight;
    }
    return {full, bottom, bottom};
}

const DXScanLayoutInfo& DXScanBasicCameraViewController::layoutInfo() {
    if (!layoutInfo_) layoutInfo_ = calculateLayoutInfo();
    return *layoutInfo_;
}

// Outside the full layout the preview is 4:3 along the longer side: 390 by 844 gives 390 by 520,
// and 844 by 390 gives 520 by 390.
pf::Size DXScanBasicCameraViewController::calculatePreviewSizeWithSize(pf::Size size) {
    if (layoutInfo().isFull) return size;
    double shortSide = std::min(size.width, size.height);
    if (size.height >= size.width) return {size.width, shortSide / 3 * 4};
    return {shortSide / 3 * 4, size.height};
}

pf::Size DXScanBasicCameraViewController::previewSize() {
    if (!previewSize_) previewSize_ = calculatePreviewSizeWithSize(DXUIDesign::size());
    return *previewSize_;
}

bool DXScanBasicCameraViewController::isPreviewLandscape() const { return DXUILandscape::isLandscape(); }

// The room taken by the controls: a column on the right in the full layout, otherwise the strip at
// the bottom.
pf::EdgeInsets DXScanBasicCameraViewController::modeToolInsets() {
    if (layoutInfo().isFull) return {0, 0, 0, sideToolWidth};
    return {0, 0, layoutInfo().bottomHeight, 0};
}

double DXScanBasicCameraViewController::topToolHeight() { return toolView()->frame().height(); }

// Gives a quad in normalised coordinates, which the album import scales to each photo. The custom
// quad is used only while the detector still has it as its current one; otherwise the full quad
// stands in.
QuadrilateralPtr DXScanBasicCameraViewController::defaultNormQuad() {
    auto& d = scanDetector();
    if (d->customNormQuad && d->detectNormQuad == d->customNormQuad) return d->customNormQuad;
    return DXScanDetectViewController::loadFullNormQuad();
}

// ---- Parts ----------------------------------------------------------------------------

const pf::ViewPtr& DXScanBasicCameraViewController::contentView() {
    if (!contentView_) {
        pf::Size p = previewSize();
        contentView_ = pf::makeView<pf::View>(pf::Rect{0, 0, p.width, p.height});
        contentView_->setAccessibilityIdentifier("camera.preview");
    }
    return contentView_;
}

const std::shared_ptr<DXCamera>& DXScanBasicCameraViewController::camera() {
    if (!camera_) {
        pf::Size p = previewSize();
        pf::Rect frame{0, 0, p.width, p.height};
        // The camera may fail to be made. camera_ then stays null, and the code outside
        // viewDidLoad tests camera_ directly instead of calling camera(), which would try again.
        camera_ = DXCamera::cameraWithPreViewFrame(frame, contentView(), true);
        if (camera_) {
            camera_->updateOrientation(statusBarOrientationCode(), frame);
            camera_->setZoom(cameraZoom_);
        }
    }
    return camera_;
}

const pf::ViewPtr& DXScanBasicCameraViewController::operationView() {
    if (!operationView_) operationView_ = pf::makeView<pf::View>();
    return operationView_;
}

const pf::ViewPtr& DXScanBasicCameraViewController::bottomIndicatorView() {
    if (!bottomIndicatorView_) {
        bottomIndicatorView_ = pf::makeView<pf::View>();
        bottomIndicatorView_->setUserInteractionEnabled(false);
    }
    return bottomIndicatorView_;
}

const std::shared_ptr<DXScanToolView>& DXScanBasicCameraViewController::toolView() {
    if (!toolView_) {
        toolView_ = pf::makeView<DXScanToolView>();
        toolView_->setupViews(!layoutInfo().isFull);
        toolView_->delegate = std::static_pointer_cast<DXScanToolViewDelegate>(
            std::static_pointer_cast<DXScanBasicCameraViewController>(shared_from_this()));
    }
    return toolView_;
}

const std::shared_ptr<DXScanDetectViewController>& DXScanBasicCameraViewController::scanDetector() {
    if (!scanDetector_) {
        scanDetector_ = std::make_shared<DXScanDetectViewController>();
        scanDetector_->delegate = std::static_pointer_cast<DXScanDetectViewControllerDelegate>(
            std::static_pointer_cast<DXScanBasicCameraViewController>(shared_from_this()));
        pf::Size p = previewSize();
        scanDetector_->installTo(contentView(), {0, 0, p.width, p.height});
    }
    return scanDetector_;
}

// ---- Lifecycle -------------------------------------------------------------------------

void DXScanBasicCameraViewController::viewDidLoad() {
    auto weak = weakSelf();
    auto& center = pf::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(pf::kApplicationDidEnterBackgroundNotification, nullptr, [weak](const pf::Notification&) {
        if (auto me = weak.lock()) me->onAppEnterBackground();
    }));
    observers_.push_back(center.addObserver(pf::kApplicationWillEnterForegroundNotification, nullptr, [weak](const pf::Notification&) {
        if (auto me = weak.lock()) me->onAppEnterForeground();
    }));
    {
        // Must come before the first resumeDetect, which refuses to run while the list is empty.
        std::lock_guard<std::mutex> guard(stampsMutex());
        stamps().push_back(scanningStamp_);
    }
    view()->setBackgroundColor(pf::Color::namedOr("fill_absolute_black_3", pf::Color::white(0.1)));
    checkCameraPermission();

    // Preview container, then the camera inside it and the detector over it.
    auto content = contentView();
    view()->addSubview(content);
    pf::Size p = previewSize();
    if (layoutInfo().isFull) {
        content->constrain(pf::LayoutAttribute::Top, view(), pf::LayoutAttribute::Top);
    } else {
        content->constrain(pf::LayoutAttribute::Top, view(), pf::LayoutAttribute::Top,
                           DXUIDesign::safeAeraInsets().top + DXUIDesign::navigationBarHeight());
    }
    content->constrain(pf::LayoutAttribute::Left, view(), pf::LayoutAttribute::Left);
    contentWidth_ = content->constrain(pf::LayoutAttribute::Width, p.width);
    contentHeight_ = content->constrain(pf::LayoutAttribute::Height, p.height);
    // The detector has to exist before the camera starts, since the frame callback reads
    // scanDetector_ and does not build it; without one, frames are dropped.
    scanDetector();
    if (auto& cam = camera()) {
        cam->setOutputBlock([weak](const pf::SampleBufferPtr& buffer, long orientation) {
            if (auto me = weak.lock()) me->onCameraDidReceiveWithSampleBuffer(buffer, orientation);
        });
        cam->start();
    } else {
        pf::consoleLine("camera screen: no camera could be made");
    }

    setupOperationView();

    auto tool = toolView();
    view()->addSubview(tool);
    if (layoutInfo().isFull) {
        tool->constrain(pf::LayoutAttribute::Bottom, view(), pf::LayoutAttribute::CenterY, -72);
        tool->constrain(pf::LayoutAttribute::Height, 140);
        tool->constrain(pf::LayoutAttribute::Width, modeToolInsets().right);
        tool->constrain(pf::LayoutAttribute::Right, view(), pf::LayoutAttribute::Right);
    } else {
        tool->constrain(pf::LayoutAttribute::Leading, view(), pf::LayoutAttribute::Leading);
        tool->constrain(pf::LayoutAttribute::Trailing, view(), pf::LayoutAttribute::Trailing);
        tool->constrain(pf::LayoutAttribute::Top, view(), pf::LayoutAttribute::Top, DXUIDesign::safeAeraInsets().top);
        tool->constrain(pf::LayoutAttribute::Height, DXUIDesign::navigationBarHeight());
    }
    tool->setFlashButtonHidden(!(camera_ && camera_->isSupportedFlashModes()));
}

// Places the indicator strip above the bottom safe area, and the view for the controls. In the
// full layout the controls get a fixed column along the right edge; otherwise only their leading
// and trailing edges are pinned here.
void DXScanBasicCameraViewController::setupOperationView() {
    double safeBottom = DXUIDesign::safeAeraInsets().bottom;
    auto indicator = bottomIndicatorView();
    view()->addSubview(indicator);
    indicator->constrain(pf::LayoutAttribute::Leading, view(), pf::LayoutAttribute::Leading);
    indicator->constrain(pf::LayoutAttribute::Trailing, view(), pf::LayoutAttribute::Trailing);
    indicator->constrain(pf::LayoutAttribute::Bottom, view(), pf::LayoutAttribute::Bottom, -safeBottom);
    indicator->constrain(pf::LayoutAttribute::Height, layoutInfo().bottomHeight);
    auto operation = operationView();
    view()->addSubview(operation);
    if (layoutInfo().isFull) {
        operation->constrain(pf::LayoutAttribute::Top, view(), pf::LayoutAttribute::Top);
        operation->constrain(pf::LayoutAttribute::Bottom, view(), pf::LayoutAttribute::Bottom);
        operation->constrain(pf::LayoutAttribute::Right, view(), pf::LayoutAttribute::Right);
        operation->constrain(pf::LayoutAttribute::Width, sideToolWidth);
    } else {
        operation->constrain(pf::LayoutAttribute::Leading, view(), pf::LayoutAttribute::Leading);
        operation->constrain(pf::LayoutAttribute::Trailing, view(), pf::LayoutAttribute::Trailing);
    }
}

// Copies the flag to the view. The flag alone has no effect on touches, so takeStillPhoto and
// endCapture call this after each change.
void DXScanBasicCameraViewController::onOperationUserInterationEnableUpdate() {
    operationView()->setUserInteractionEnabled(operationUserInteractionEnable);
}

void DXScanBasicCameraViewController::viewWillAppear(bool animated) {
    // Cleared first, as resumeDetect does nothing while it is set.
    isViewDisappear_ = false;
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    toolView()->refreshFlashButtonDisplay();
    resumeDetect();
}

void DXScanBasicCameraViewController::viewDidAppear(bool) {
    pf::Application::shared().setIdleTimerDisabled(true);
    resumeDetect();
}

void DXScanBasicCameraViewController::viewWillDisappear(bool animated) {
    isViewDisappear_ = true;
    if (auto* nav = navigationController()) {
        bool toCrop = std::dynamic_pointer_cast<DXScanCropViewController>(nav->topViewController()) != nullptr;
        if (!toCrop) nav->setNavigationBarHidden(false, animated);
    }
    pauseDetect();
}

void DXScanBasicCameraViewController::viewDidDisappear(bool) {
    hold_.clearLastDetectedTime();
    pf::Application::shared().setIdleTimerDisabled(false);
    pauseDetect();
}

void DXScanBasicCameraViewController::viewWillTransitionToSize(pf::Size size) {
    pf::Size p = calculatePreviewSizeWithSize(size);
    if (contentWidth_) contentWidth_->constant = p.width;
    if (contentHeight_) contentHeight_->constant = p.height;
    view()->setNeedsLayout();
    resetCustomCropArea();
    auto weak = weakSelf();
    // The camera is updated after the transition's length, because statusBarOrientationCode reads
    // the interface orientation at the moment of the call; the crop area is then reset a second
    // time for the new layout.
    pf::DispatchQueue::main()->asyncAfter(pf::kTransitionDuration, [weak, p] {
        auto me = weak.lock();
        if (!me) return;
        if (me->camera_) me->camera_->updateOrientation(statusBarOrientationCode(), {0, 0, p.width, p.height});
        me->resetCustomCropArea();
    });
}

// ---- Permission ---------------------------------------------------------------------------

void DXScanBasicCameraViewController::checkCameraPermission() {
    auto status = pf::CaptureDevice::authorizationStatus();
    switch (status) {
        case pf::CaptureAuthorizationStatus::Authorized: pf::consoleLine("camera permission: authorised"); break;
        case pf::CaptureAuthorizationStatus::Restricted:
        case pf::CaptureAuthorizationStatus::Denied: showNoPermissionAlert(); break;
        case pf::CaptureAuthorizationStatus::NotDetermined: {
            DXStatisticTool::trackEvent(kEventAuthShow);
            // The status before the question is noted here, as the answer changes it; both events
            // send it as errorCode.
            std::string before = std::to_string(static_cast<int>(status));
            auto weak = weakSelf();
            pf::CaptureDevice::requestAccess([weak, before](bool granted) {
                if (granted) {
                    DXStatisticTool::trackEvent(kEventAuthSucc, pf::Dictionary{{"errorCode", before}});
                    return;
                }
                DXStatisticTool::trackEvent(kEventAuthCancel, pf::Dictionary{{"errorCode", before}});
                pf::DispatchQueue::main()->async([weak] {
                    if (auto me = weak.lock()) me->showNoPermissionAlert();
                });
            });
            break;
        }
    }
}

void DXScanBasicCameraViewController::showNoPermissionAlert() {
    auto alert = pf::AlertController::make(L("Attention"), L("app_name_has_no_permission_to_use_camera"),
                                           pf::AlertStyle::Alert);
    alert->addAction({L("OK"), pf::AlertActionStyle::Default, [] { pf::Application::shared().openURL(kSettingsURL); }});
    auto weak = weakSelf();
    alert->addAction({L("Cancel"), pf::AlertActionStyle::Cancel, [weak] {
        if (auto me = weak.lock()) me->dismissViewController(true);
    }});
    alert->view()->setTintColor(pf::Color::namedOr("fill_primary", pf::Color::blue()));
    presentViewController(alert, true);
}

// ---- Detection on and off -------------------------------------------------------------------

void DXScanBasicCameraViewController::pauseDetect() {
    isDetecting_ = false;
    // Uses camera_ and not camera(), so that pausing cannot build a camera.
    if (camera_) camera_->suspendOutput();
    resetCustomCropArea();
}

void DXScanBasicCameraViewController::resumeDetect() {
    // These checks let callers resume without knowing the state of the screen: a finished import
    // or a failed capture may call this after the user has left, and nothing starts.
    if (!hasLiveStamps() || isViewDisappear_ || !isAppActive_) return;
    isDetecting_ = true;
    if (camera_) camera_->resumeOutput();
    resetCustomCropArea();
}

void DXScanBasicCameraViewController::toolActionTriggered(long, const std::map<std::string, std::variant<long, bool>>&) {
    resetCustomCropArea();
}

// ---- Frame path and hold test -------------------------------------------------------------

bool DXScanBasicCameraViewController::shouldSkipSampleBuffer(const pf::SampleBufferPtr& buffer) {
    if (!enableDetect_) return true;
    // The lock is taken only when a flag reads true, so frames in the idle state do not wait for
    // it; the second look under the lock decides.
    if (isCapturing_ || isImporting_) {
        std::lock_guard<std::mutex> guard(selfLock);
        if (isCapturing_ || isImporting_) return true;
    }
    if (!buffer || !buffer->isValid() || !buffer->imageBuffer()) return true;
    pf::Size s = buffer->displaySize();
    return s.width < kSmallestFrameSide || s.height < kSmallestFrameSide;
}

// Feeds status 0 and no quad into scanController, so that the hold test also hears about frames
// that are kept from the detector. It goes to the main queue because scanController works with
// views.
void DXScanBasicCameraViewController::reportNoHoldOnMain() {
    auto weak = weakSelf();
    pf::DispatchQueue::main()->async([weak] {
        if (auto me = weak.lock()) me->scanController(*me->scanDetector(), 0, nullptr);
    });
}

void DXScanBasicCameraViewController::onCameraDidReceiveWithSampleBuffer(const pf::SampleBufferPtr& buffer,
                                                                        long orientation) {
    if (shouldSkipSampleBuffer(buffer)) return;
    if (!hasLiveStamps() || isViewDisappear_ || !isAppActive_) {
        reportNoHoldOnMain();
        return;
    }
    if (camera_ && camera_->isAdjustingFocus()) {
        reportNoHoldOnMain();
        return;
    }
    // The detector is made on the main thread at load, so it exists here.
    auto detector = scanDetector_;
    // A frame that comes while the detector is busy is dropped, not queued, so no backlog of old
    // frames builds up.
    if (detector && !detector->busy()) detector->onReceiveWithSampleBuffer(buffer, orientation);
}

// Receives both the detector's results and the reports from reportNoHoldOnMain. Without
// auto-capture, or during a capture or import, the result is dropped and the hold state stays as
// it was.
void DXScanBasicCameraViewController::scanController(DXScanDetectViewController&, long status, QuadrilateralPtr quad) {
    if (!enableDetect_ || !toolView()->isAutoCapture()) return;
    if (isCapturing_ || isImporting_) {
        std::lock_guard<std::mutex> guard(selfLock);
        if (isCapturing_ || isImporting_) return;
    }
    bool hold = hold_.updateHoldState(status, quad, DXScanDetectViewController::now());
    updateCaptureStateWithIsHold(hold, hold ? 1 : 0, status, quad);
}

// ---- Still capture ----------------------------------------------------------------------------

void DXScanBasicCameraViewController::showShutterCover() {
    // A white flash: it fades in and out, each in kShutterCoverSeconds, and then removes itself.
    // It takes no touches, and the captures in the blocks keep it alive until then.
    auto cover = pf::makeView<pf::View>(contentView()->bounds());
    cover->setBackgroundColor(pf::Color::white());
    cover->setAlpha(0);
    cover->setUserInteractionEnabled(false);
    contentView()->addSubview(cover);  // above the detector's outline
    pf::View::animate(kShutterCoverSeconds, [cover] { cover->setAlpha(1); }, [cover](bool) {
        pf::View::animate(kShutterCoverSeconds, [cover] { cover->setAlpha(0); }, [cover](bool) { cover->removeFromSuperview(); });
    });
}

// Undoes what takeStillPhoto set up. It changes views and so belongs on the main thread, and it
// frees the flag last so that no new capture can start before the controls are back.
void DXScanBasicCameraViewController::endCapture() {
    dxt_hideLoading(*this);
    operationUserInteractionEnable = true;
    onOperationUserInterationEnableUpdate();
    std::lock_guard<std::mutex> guard(selfLock);
    isCapturing_ = false;
}

// `began` tells the caller who cleans up: false means the request was refused and nothing changed,
// true means isCapturing_ is set and the caller must call endCapture, even when the photo is null.
// An automatic capture is also refused while the app is inactive or the camera is focusing; a
// manual one is not.
void DXScanBasicCameraViewController::takeStillPhoto(bool isAuto, std::function<void(pf::ImagePtr photo, bool began)> done) {
    // A refused capture changes nothing: in particular it leaves the flag of
    // a capture that is running alone.
    if (isAuto && (!isAppActive_ || (camera_ && camera_->isAdjustingFocus()))) {
        done(nullptr, false);
        return;
    }
    {
        // Testing and setting the flag under one lock lets only one of two simultaneous requests
        // through.
        std::lock_guard<std::mutex> guard(selfLock);
        if (isCapturing_ || isImporting_ || !enableCapture_) {
            done(nullptr, false);
            return;
        }
        isCapturing_ = true;
    }
    onScanWillCaptureImageWithIsAuto(isAuto);
    operationUserInteractionEnable = false;
    onOperationUserInterationEnableUpdate();
    scanDetector()->resetDetectStatusUIWithQuadHidden(false);
    dxt_showLoading(*this, "", pf::Color::clear());
    showShutterCover();
    auto weak = weakSelf();
    // For failures after the flag is set. It passes true for began, so the caller still clears the
    // flag, and it calls done even if the screen has gone.
    auto refuse = [weak, done] {
        pf::DispatchQueue::main()->asyncAfter(kRefusalDelay, [weak, done] {
            if (auto me = weak.lock()) me->resumeDetect();
            done(nullptr, true);
        });
    };
    if (!camera_) {
        refuse();
        return;
    }
    bool queued = camera_->captureStillImageWithMode(toolView()->getCurrentFlashMode(), [weak, done](pf::ImagePtr photo) {
        pf::DispatchQueue::global()->async([weak, done, photo] {
            pf::ImagePtr bounded = boundedPhoto(photo);
            pf::DispatchQueue::main()->async([done, bounded] {
                bool usable = bounded && bounded->size().width >= 1 && bounded->size().height >= 1;
                done(usable ? bounded : nullptr, true);
            });
        });
    });
    if (!queued) refuse();
}

// Returns the same object when both the pixel and the logical size are within maxImageSide, as the
// two can differ by the image's scale. Null stays null.
pf::ImagePtr DXScanBasicCameraViewController::boundedPhoto(const pf::ImagePtr& photo) {
    if (!photo) return nullptr;
    if (photo->pixelWidth() <= maxImageSide && photo->pixelHeight() <= maxImageSide &&
        photo->size().width <= maxImageSide && photo->size().height <= maxImageSide)
        return photo;
    return DXFilter::dxext_imageCompressWithMaxWidth(photo, maxImageSide, maxImageSide);
}

void DXScanBasicCameraViewController::captureWithCompletion(DXScanImageCompletion completion) {
    auto weak = weakSelf();
    takeStillPhoto(false, [weak, completion](pf::ImagePtr photo, bool began) {
        auto me = weak.lock();
        // Ends the capture before the completion runs, so that the completion may start the next
        // one.
        if (me && began) me->endCapture();
        if (completion) completion(photo);
    });
}

// Takes a photo and keeps the capture open until the process step has reported, so no second
// capture or import can start meanwhile. A refused request travels the same way with a null photo,
// which processCaptureImage turns into false.
void DXScanBasicCameraViewController::captureFromCameraWithIsAuto(bool isAuto, DXScanProcessStep process,
                                                                 DXScanBoolCompletion completion) {
    auto weak = weakSelf();
    takeStillPhoto(isAuto, [weak, process, completion](pf::ImagePtr photo, bool began) {
        auto me = weak.lock();
        if (!me) {
            if (completion) completion(false);
            return;
        }
        me->processCaptureImage(photo, process, [weak, began, completion](bool ok) {
            if (auto again = weak.lock(); again && began) again->endCapture();
            if (completion) completion(ok);
        });
    });
}

// Chooses between the quad found in the still and the live one. Without a live quad the find is
// taken as it is, even null. With one, the find has to pass the comparison with it; a missing or
// failing find gives way to the live quad.
QuadrilateralPtr DXScanBasicCameraViewController::pickDetectedQuad(const QuadrilateralPtr& found,
                                                                   const QuadrilateralPtr& live, pf::Size size) {
    if (!live) return found;
    if (found && QuadrilateralLimit::checkWithNewQuad(*found, size, *live)) return found;
    return live;
}

void DXScanBasicCameraViewController::processCaptureImage(const pf::ImagePtr& image, DXScanProcessStep process,
                                                          DXScanBoolCompletion completion) {
    if (!image || image->size().width <= 1 || image->size().height <= 1) {
        if (completion) completion(false);
        return;
    }
    pf::Size size = image->size();
    auto& detector = scanDetector();
    QuadrilateralPtr current = detector->loadCurrentNormQuad();
    QuadrilateralPtr live = detector->loadDetectedImageQuadWithImageSize(size);
    // The normalised quad is scaled to the photo: a corner at (0.25, 0.5) on a 2000 by 3000 photo
    // becomes (500, 1500). Without a quad the whole photo is used.
    QuadrilateralPtr fallback = current ? current->applying(pf::AffineTransform::scale(size.width, size.height))
                                        : Quadrilateral::make(pf::Rect{0, 0, size.width, size.height});
    bool autoOn = toolView()->isAutoCapture();
    auto weak = weakSelf();
    pf::DispatchQueue::global()->async([weak, image, size, live, fallback, autoOn, process, completion] {
        if (!weak.lock()) return;
        QuadrilateralPtr quad = fallback;
        if (autoOn) {
            QuadrilateralPtr found;
            try {
                // found is captured by reference, so the tool has to call the block before it
                // returns. An exception leaves found as it was, normally null, and the live quad
                // or the fallback is used.
                RectangleDetectTool::detectRectangleByMixWithImage(image, [&found](QuadrilateralPtr q) { found = q; });
            } catch (const std::exception& e) {
                pf::consoleLine(std::string("still detection failed: ") + e.what());
            }
            if (auto picked = pickDetectedQuad(found, live, size)) quad = picked;
        }
        // process may report from any thread; this brings the result to the main queue.
        auto finish = [completion](bool ok) {
            pf::DispatchQueue::main()->async([completion, ok] {
                if (completion) completion(ok);
            });
        };
        if (process) process(image, quad, finish);
        else finish(true);
    });
}

// Calls completion once, on the calling thread and before returning. With auto-capture off it gets
// defaultQuad; with a null or empty image it gets firstQuad, or defaultQuad if that is null;
// otherwise it gets the choice of pickDetectedQuad, where firstQuad plays the part of the live
// quad, or defaultQuad if that choice is null.
void DXScanBasicCameraViewController::detectQuadWithImage(const pf::ImagePtr& image, bool enableAutoCapture,
                                                          QuadrilateralPtr firstQuad, QuadrilateralPtr defaultQuad,
                                                          std::function<void(QuadrilateralPtr)> completion) {
    if (!completion) return;
    if (!enableAutoCapture) {
        completion(defaultQuad);
        return;
    }
    if (!image || image->mat().empty()) {
        completion(firstQuad ? firstQuad : defaultQuad);
        return;
    }
    QuadrilateralPtr found;
    try {
        RectangleDetectTool::detectRectangleByMixWithImage(image, [&found](QuadrilateralPtr q) { found = q; });
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("still detection failed: ") + e.what());
    }
    auto picked = pickDetectedQuad(found, firstQuad, image->size());
    completion(picked ? picked : defaultQuad);
}

// ---- Album imports ---------------------------------------------------------------------------

bool DXScanBasicCameraViewController::beginImport() {
    // Tests and sets the flag in one step. A return of true obliges the caller to call endImport
    // on every path.
    std::lock_guard<std::mutex> guard(selfLock);
    if (isCapturing_ || isImporting_ || !enableImport_) return false;
    isImporting_ = true;
    return true;
}

void DXScanBasicCameraViewController::endImport() {
    std::lock_guard<std::mutex> guard(selfLock);
    isImporting_ = false;
}

// Loads the photo synchronously, perhaps over the network, so the calling thread waits. Gives null
// for a missing asset, one that is not an image, a load error, or a result with a side of 1 or
// less.
pf::ImagePtr DXScanBasicCameraViewController::requestOriginalImage(const pf::PHAssetPtr& asset) {
    if (!asset || asset->mediaType() != pf::PHAssetMediaType::Image) return nullptr;
    pf::PHImageRequestOptions options;
    options.networkAccessAllowed = true;
    options.synchronous = true;
    options.resizeMode = pf::PHImageRequestOptionsResizeMode::Fast;
    options.deliveryMode = pf::PHImageRequestOptionsDeliveryMode::HighQualityFormat;
    pf::ImagePtr result;
    pf::PHImageManager::defaultManager().requestImageForAsset(
        asset, {0, 0}, pf::PHImageContentMode::AspectFill, options, [&result](pf::ImagePtr image, const pf::Dictionary& info) {
            if (auto it = info.find("PHImageErrorKey"); it != info.end()) {
                pf::consoleLine("requestOriginalImage failed: " + it->second.asString());
                return;
            }
            result = std::move(image);
        });
    if (!result || result->size().width <= 1 || result->size().height <= 1) return nullptr;
    return result;
}

void DXScanBasicCameraViewController::importsWithCompletion(DXScanImageCompletion completion) {
    if (!beginImport()) {
        if (completion) completion(nullptr);
        return;
    }
    auto weak = weakSelf();
    DXScanImportModuleApi::showAlbumImportPageFrom(*this, 1L, [weak, completion](std::vector<pf::PHAssetPtr> assets) {
        pf::ImagePtr image = assets.empty() ? nullptr : requestOriginalImage(assets.front());
        pf::DispatchQueue::main()->async([weak, completion, image] {
            // Unlike importFromAlbumWithLimited, this frees the flag before the completion, which
            // may therefore start a new capture or import.
            if (auto me = weak.lock()) me->endImport();
            if (completion) completion(image);
        });
    });
}

// Imports the chosen photos one after another through DXImageFolderGlobalQueue. Each photo is
// loaded, shrunk, given a quad and passed to process; the loop then waits on a semaphore until
// that photo is reported, before it loads the next one.
void DXScanBasicCameraViewController::importFromAlbumWithLimited(long limit, DXScanProcessStep process,
                                                                DXScanBoolCompletion completion) {
    if (!beginImport()) {
        if (completion) completion(false);
        return;
    }
    auto weak = weakSelf();
    DXScanImportModuleApi::showAlbumImportPageFrom(*this, limit, [weak, process, completion](std::vector<pf::PHAssetPtr> assets) {
        auto me = weak.lock();
        if (!me) {
            if (completion) completion(false);
            return;
        }
        if (assets.empty()) {
            if (completion) completion(false);
            me->endImport();
            return;
        }
        // Taken before pauseDetect, which resets the crop area, and shared by all photos of this
        // import.
        QuadrilateralPtr start = me->defaultNormQuad();
        bool autoOn = me->toolView()->isAutoCapture();
        me->pauseDetect();
        // Starts at 0, so each wait in the loop blocks until the photo in hand has signalled. A
        // processed photo signals through the main queue, which must therefore not be blocked
        // waiting for this import.
        auto semaphore = std::make_shared<pf::Semaphore>(0);
        auto successes = std::make_shared<long>(0);  // main thread only
        long total = long(assets.size());
        DXImageFolderGlobalQueue::run([weak, assets, total, start, autoOn, process, completion, semaphore, successes] {
            for (long i = 0; i < total; ++i) {
                pf::consoleLine("album import: photo " + std::to_string(i + 1) + " of " + std::to_string(total));
                // The text counts finished photos: three photos show 0 / 3, 1 / 3 and 2 / 3 here,
                // and 3 / 3 after the loop. A single photo stays at 0 / 1.
                std::string text = progressText(i, total);
                pf::DispatchQueue::main()->async([weak, text] {
                    if (auto me = weak.lock()) dxt_showLoading(*me, text);
                });
                pf::ImagePtr image = requestOriginalImage(assets[std::size_t(i)]);
                if (image) image = KPImageManager::compressSizeWithImage(image, maxImageSide, maxImageSide);
                auto me = weak.lock();
                if (me && image && image->size().width > 1 && image->size().height > 1) {
                    pf::Size size = image->size();
                    // Used when detection is off or finds nothing: the normalised start quad
                    // scaled to this photo, or the whole photo.
                    QuadrilateralPtr scaled = start ? start->applying(pf::AffineTransform::scale(size.width, size.height))
                                                    : Quadrilateral::make(pf::Rect{0, 0, size.width, size.height});
                    me->detectQuadWithImage(image, autoOn, nullptr, scaled, [image, process, semaphore, successes](QuadrilateralPtr quad) {
                        // process has to call this exactly once per photo. Without a call the loop
                        // never moves on, and a second call would let a later wait pass too early.
                        auto continuation = [semaphore, successes](bool ok) {
                            pf::DispatchQueue::main()->async([semaphore, successes, ok] {
                                if (ok) ++*successes;
                                semaphore->signal();
                            });
                        };
                        if (process) process(image, quad, continuation);
                        else continuation(true);
                    });
                } else {
                    pf::consoleLine("album import: photo " + std::to_string(i + 1) + " could not be loaded");
                    DXStatisticTool::trackEvent(kEventImportFail);
                    semaphore->signal();
                }
                // Releases the screen before the wait, so that a long process step does not keep
                // it alive through this reference.
                me.reset();
                semaphore->wait();
            }
            if (total > 1) {
                std::string text = progressText(total, total);
                pf::DispatchQueue::main()->async([weak, text] {
                    if (auto me = weak.lock()) dxt_showLoading(*me, text);
                });
            }
            // By now each photo has signalled, and a success is counted before its signal, so the
            // total is final.
            pf::DispatchQueue::main()->async([weak, completion, successes] {
                pf::consoleLine("album import: " + std::to_string(*successes) + " photo(s) imported");
                auto me = weak.lock();
                if (me) {
                    if (*successes == 0) dxt_infoFailure(*me, L(kImportFailedTips));
                    dxt_hideLoading(*me);
                    me->resumeDetect();
                }
                // One success among five photos is enough for true. The flag is freed only after
                // the completion, so a capture or import requested inside it is refused.
                if (completion) completion(*successes > 0);
                if (me) me->endImport();
            });
        });
    });
}
