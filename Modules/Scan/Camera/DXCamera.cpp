/*
 * Runs a capture session that shows a live preview, feeds video frames to a listener and delivers
 * still photos turned upright. Setup builds the device, outputs, preview and focus cursor and must
 * come before start, which like stop is queued on the serial session queue. Frames refresh the
 * image size before reaching the output block, and tap focusing uses that size to map preview
 * points to device points. A still request parks its completion under the mutex until the photo
 * delegate has corrected the picture and hands it over on the main queue.
 */
#include "Modules/Scan/Camera/DXCamera.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SystemVersion.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Bumped by every cursor animation; a fade only runs for the latest tap.
std::atomic<unsigned> gFocusCursorGeneration{0};

double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// `upright` turned by a multiple of a quarter turn (counter-clockwise for a
// positive angle, as the platform's rotation transforms turn an image).
cv::Mat rotateByAngle(const cv::Mat& upright, double angle) {
    cv::Mat out;
    const double quarter = std::numbers::pi / 2;
    long quarters = std::lround(angle / quarter);
    // C++ keeps the sign in a remainder, so the result is lifted into 0..3: -π/2 gives -1 quarter,
    // then (-1 + 4) % 4 = 3, the clockwise case.
    quarters = ((quarters % 4) + 4) % 4;
    switch (quarters) {
        case 1: cv::rotate(upright, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        case 2: cv::rotate(upright, out, cv::ROTATE_180); break;
        case 3: cv::rotate(upright, out, cv::ROTATE_90_CLOCKWISE); break;
        // No turn is needed, so the result shares its pixels with the input; cv::Mat assignment
        // does not copy them.
        default: out = upright; break;
    }
    return out;
}

}  // namespace

std::shared_ptr<DXCamera> DXCamera::cameraWithPreViewFrame(const pf::Rect& frame, const pf::ViewPtr& parentView,
                                                           bool usingPhoto) {
    auto camera = std::make_shared<DXCamera>();
    // Setup runs on an already shared object because it calls weak_from_this, which would yield an
    // empty pointer inside the constructor.
    camera->setupCameraUsingPhoto(usingPhoto);
    camera->preview_->setFrame(frame);
    camera->previewLayer_->setFrame(camera->preview_->bounds());
    // Replaces the plain Resize gravity given during setup. devicePointForPreviewPoint computes
    // its crop for aspect fill, so the two must change together.
    camera->previewLayer_->setVideoGravity(pf::CaptureVideoGravity::ResizeAspectFill);
    if (parentView) {
        parentView->addSubview(camera->preview_);
        // Keeps the preview behind the controls already in the parent view.
        parentView->sendSubviewToBack(camera->preview_.get());
    }
    return camera;
}

// The numbers follow the EXIF convention, in which 2, 4, 5 and 7 are the mirrored forms. Up and
// unknown values give 1.
int DXCamera::orientationToCoreImageOrientation(pf::ImageOrientation o) {
    switch (o) {
        case pf::ImageOrientation::Down: return 3;
        case pf::ImageOrientation::Left: return 8;
        case pf::ImageOrientation::Right: return 6;
        case pf::ImageOrientation::UpMirrored: return 2;
        case pf::ImageOrientation::DownMirrored: return 4;
        case pf::ImageOrientation::LeftMirrored: return 5;
        case pf::ImageOrientation::RightMirrored: return 7;
        default: return 1;
    }
}

// Landscape orientations 3 and 4 turn a quarter in opposite directions and 2 turns half way.
// Portrait and unknown values give no turn.
double DXCamera::angleFromOrientation(long orientation) {
    switch (orientation) {
        case 2: return std::numbers::pi;
        case 3: return std::numbers::pi / 2;
        case 4: return -std::numbers::pi / 2;
        default: return 0;
    }
}

// Rotating about the origin moves the box into negative coordinates, so it is shifted back by its
// own corner. A 400 by 300 size turned a quarter covers 300 by 400, with its corner at the origin
// again.
pf::AffineTransform DXCamera::transformForOirentation(long orientation, pf::Size size) {
    auto rotation = pf::AffineTransform::rotation(angleFromOrientation(orientation));
    pf::Rect box = rotation.apply(pf::Rect{0, 0, size.width, size.height});
    return rotation.concat(pf::AffineTransform::translation(-box.minX(), -box.minY()));
}

// Narrows unexpected values to portrait, so the cast in updateOrientation only sees 1 to 4.
long DXCamera::toCaptureOrienntation(long orientation) {
    return orientation == 2 || orientation == 3 || orientation == 4 ? orientation : 1;
}

int DXCamera::toImageOrientation(long orientation) {
    switch (orientation) {
        case 2: return 3;
        case 3: return 6;
        case 4: return 8;
        default: return 1;
    }
}

pf::ImagePtr DXCamera::fixOrientationByCoreImage(const pf::ImagePtr& image, long orientation) {
    if (!image) return nullptr;
    // An image without pixels goes back as it came, where the Core Graphics variant below answers
    // null for it unless it is already up.
    if (image->mat().empty() || image->orientation() == pf::ImageOrientation::Up) return image;
    // The bitmap turned upright by its own orientation, then by the camera's.
    cv::Mat upright = image->uprightBGRA();
    return pf::Image::fromMat(rotateByAngle(upright, angleFromOrientation(orientation)), 1.0);
}

pf::ImagePtr DXCamera::fixOrientationByCoreGraphic(const pf::ImagePtr& image, long orientation) {
    if (!image) return nullptr;
    if (image->orientation() == pf::ImageOrientation::Up) return image;
    if (image->mat().empty()) return nullptr;
    cv::Mat upright = image->uprightBGRA();
    cv::Mat turned = rotateByAngle(upright, angleFromOrientation(orientation));
    // The context is width × height of the image, swapped in landscape.
    pf::Size size = {double(upright.cols), double(upright.rows)};
    // uprightBGRA has already applied the image's own orientation, so only the camera's quarter
    // turns swap the sides: 3000 by 4000 is expected as 4000 by 3000 for orientations 3 and 4.
    if (orientation == 3 || orientation == 4) std::swap(size.width, size.height);
    // A bitmap that does not fill the expected size exactly is given up as null.
    if (turned.cols != int(size.width) || turned.rows != int(size.height)) return nullptr;
    return pf::Image::fromMat(turned, 1.0);
}

DXCamera::DXCamera() : sessionQueue_(pf::DispatchQueue::serial(kSessionQueueLabel)) {}

// Stops the session and detaches the observers while the device and session still exist, then
// drops the preview layer ahead of the session it was built on. The queued start and stop blocks
// hold a shared reference, so this cannot run while one is pending.
DXCamera::~DXCamera() {
    if (captureSession_) captureSession_->stopRunning();
    removeFocusObservation();
    if (subjectObserved_) pf::NotificationCenter::defaultCenter().removeObserver(subjectObserver_);
    previewLayer_.reset();
    captureSession_.reset();
    photoOutput_.reset();
    videoOutput_.reset();
}

void DXCamera::setupCameraUsingPhoto(bool usingPhoto) {
    captureSession_ = pf::CaptureSession::make();
    captureSession_->setSessionPreset(usingPhoto ? pf::CaptureSessionPreset::Photo : pf::CaptureSessionPreset::High);
    device_ = pf::CaptureDevice::defaultVideoDevice();
    // A zoom chosen before there was a device is applied now. Zero means none was chosen, as
    // setZoom stores nothing below 1.
    if (zoom_ > 0) setZoom(zoom_);
    input_ = pf::CaptureDeviceInput::make(device_);

    photoOutput_ = std::make_shared<pf::CapturePhotoOutput>();
    photoOutput_->setHighResolutionCaptureEnabled(true);
    pf::CapturePhotoSettings monitoring;
    monitoring.highResolutionPhotoEnabled = true;
    photoOutput_->setPhotoSettingsForSceneMonitoring(monitoring);

    videoOutput_ = std::make_shared<pf::CaptureVideoDataOutput>();
    // Frames that arrive while the video queue is still busy are dropped, so slow page detection
    // does not build up a backlog.
    videoOutput_->setAlwaysDiscardsLateVideoFrames(true);
    videoOutput_->setVideoSettingsPixelFormat(pf::kPixelFormatBGRA);
    videoQueue_ = pf::DispatchQueue::serial(kVideoQueueLabel);
    // Frames are delivered on the serial video queue, which keeps output block calls one after
    // another. The weak pointer keeps the output from owning the camera that owns it.
    videoOutput_->setSampleBufferDelegate(
        std::weak_ptr<pf::CaptureVideoDataOutputSampleBufferDelegate>(weak_from_this()), videoQueue_);

    // Without an input the session still gets its outputs and the preview is still built, so the
    // views exist even when there is no camera.
    if (input_ && captureSession_->canAddInput(input_)) captureSession_->addInput(input_);
    if (captureSession_->canAddOutput(photoOutput_)) captureSession_->addOutput(photoOutput_);
    if (captureSession_->canAddOutput(videoOutput_)) captureSession_->addOutput(videoOutput_);

    preview_ = pf::makeView<pf::View>();
    previewLayer_ = pf::makeView<pf::CapturePreviewView>(captureSession_);
    previewLayer_->setVideoGravity(pf::CaptureVideoGravity::Resize);
    preview_->addSubview(previewLayer_);

    // Scales the cursor with the screen: at a width of 390 the side is 390 / 375 × 86, or 89.44
    // points.
    double side = DXUIDesign::size().width / 375.0 * kFocusCursorSide;
    focusView_ = pf::makeView<pf::ImageView>(pf::Rect{0, 0, side, side});
    focusView_->setImage(pf::Image::named("edit_img_focus"));
    focusView_->setHidden(true);
    preview_->addSubview(focusView_);

    if (device_ && device_->isWhiteBalanceModeSupported(pf::CaptureWhiteBalanceMode::AutoWhiteBalance) &&
        device_->lockForConfiguration()) {
        device_->setWhiteBalanceMode(pf::CaptureWhiteBalanceMode::AutoWhiteBalance);
        device_->unlockForConfiguration();
    }
    setFocusAndExposureModes();
    outputEnable_ = true;

    // The camera owns the preview, which owns the recognizer and its closure. A strong reference
    // here would close that circle and keep the camera alive for good.
    std::weak_ptr<DXCamera> weak = weak_from_this();
    preview_->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak](pf::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->onTapPreview(g);
    }));
    if (device_) {
        subjectObserver_ = pf::NotificationCenter::defaultCenter().addObserver(
            pf::CaptureDevice::kSubjectAreaDidChangeNotification, device_.get(),
            [weak](const pf::Notification& n) {
                if (auto self = weak.lock()) self->subjectAreaDidChange(n);
            });
        // The destructor goes by this flag, as a default observer id does not tell whether one was
        // registered.
        subjectObserved_ = true;
    }
}

// Returns before the session runs; the block keeps the camera alive until then. The queue is
// serial, so starts and stops take effect in the order they were called.
void DXCamera::start() {
    auto self = shared_from_this();
    sessionQueue_->async([self] {
        // The id is non-zero while an observer is attached, so a second start adds no duplicate,
        // and a start after a stop attaches a new one.
        if (self->device_ && !self->focusObserver_) {
            std::weak_ptr<DXCamera> weak = self;
            self->focusObserver_ = self->device_->addAdjustingFocusObserver([weak](bool adjusting) {
                if (auto camera = weak.lock()) camera->observeAdjustingFocus(adjusting);
            });
        }
        self->captureSession_->startRunning();
        // Set only after startRunning returns; frames that come earlier are dropped by the
        // delegate.
        self->isRunning_ = true;
        self->hasStopped_ = false;
    });
}

void DXCamera::stop() {
    auto self = shared_from_this();
    sessionQueue_->async([self] {
        // A repeated stop ends here until a start clears the flag.
        if (self->hasStopped_) return;
        if (self->isRunning_) {
            self->removeFocusObservation();
            self->captureSession_->stopRunning();
        }
        self->isRunning_ = false;
        // Stopping also forgets the listener, so an owner that starts the camera again has to set
        // the output block anew once the stop has run.
        self->setOutputBlock(nullptr);
        self->hasStopped_ = true;
    });
}

void DXCamera::removeFocusObservation() {
    if (device_ && focusObserver_) device_->removeAdjustingFocusObserver(focusObserver_);
    // Zero marks no observer, which makes a repeated call do nothing. Both stop and the destructor
    // come through here.
    focusObserver_ = 0;
}

// Returns a copy taken under the lock, so the caller can use it while another thread replaces the
// block.
DXCamera::OutputBlock DXCamera::outputBlock() const {
    std::lock_guard lock(m_);
    return outputBlock_;
}

void DXCamera::setOutputBlock(OutputBlock block) {
    std::lock_guard lock(m_);
    outputBlock_ = std::move(block);
}

pf::Size DXCamera::imageSize() const {
    std::lock_guard lock(m_);
    return imageSize_;
}

// More than one mode is required, since a single one leaves nothing to choose. The device check
// comes first and also covers photoOutput_, as setup creates both.
bool DXCamera::isSupportedFlashModes() const {
    return device_ && device_->hasFlash() && device_->isFlashAvailable() &&
           photoOutput_->supportedFlashModes().size() > 1;
}

bool DXCamera::captureStillImage(ImageCompletion handler) { return captureStillImageWithMode(2, std::move(handler)); }

// The checks run at once on the calling thread, and a false answer means the handler will not be
// called. Once true is returned the picture, or null on failure, comes later through the handler.
bool DXCamera::captureStillImageWithMode(int flashMode, ImageCompletion handler) {
    auto connection = photoOutput_ ? photoOutput_->connection() : nullptr;
    // Suspended output refuses stills as well as frames.
    if (!connection || !outputEnable_) {
        pf::consoleLine("AVCaptureConnection is nil or outputEnable is NO");
        return false;
    }
    if (!connection->isEnabled() || !connection->isActive()) {
        pf::consoleLine("AVCaptureConnection is neither enable nor active");
        return false;
    }
    if (!captureSession_->isRunning()) {
        pf::consoleLine("AVCaptureConnection is not running");
        return false;
    }
    auto self = shared_from_this();
    // The lambda is mutable so that the handler can be moved out of it and not copied.
    sessionQueue_->async([self, flashMode, handler = std::move(handler)]() mutable {
        pf::CapturePhotoSettings settings;
        settings.codec = "jpeg";
        settings.highResolutionPhotoEnabled = true;
        auto mode = static_cast<pf::CaptureFlashMode>(flashMode);
        auto supported = self->photoOutput_->supportedFlashModes();
        // A mode the hardware cannot offer is left out, and the photo is then taken with the
        // settings' default flash mode.
        if (self->device_ && self->device_->hasFlash() && self->device_->isFlashAvailable() &&
            std::find(supported.begin(), supported.end(), mode) != supported.end()) {
            settings.flashMode = mode;
        }
        settings.autoStillImageStabilizationEnabled = true;
        {
            std::lock_guard lock(self->m_);
            // Stored before capturePhoto is called, so the delegate finds it however soon the
            // photo arrives. There is one slot, emptied on delivery.
            self->captureOnceImageCompletion_ = std::move(handler);
        }
        self->photoOutput_->capturePhoto(settings, self);
    });
    return true;
}

// Goes from the delegate's thread to a global queue for the pixel work and then to the main queue
// for the handler. A failed or undecodable photo takes the same path, so the caller still gets its
// answer.
void DXCamera::captureOutputDidFinishProcessingPhoto(pf::CapturePhotoOutput&, const pf::CapturePhotoPtr& photo,
                                                     const std::optional<pf::Error>& error) {
    // Read once here, so turning the device during the correction does not change how this photo
    // is turned.
    long orientation = currentOrientation_;
    pf::ImagePtr image;
    if (!error && photo) image = pf::Image::decode(photo->fileDataRepresentation());
    if (error) pf::consoleLine("camera photo failed: " + error->localizedDescription());
    auto self = shared_from_this();
    pf::DispatchQueue::global()->async([self, image, orientation] {
        pf::ImagePtr upright = image;
        if (image) {
            upright = pf::systemMajorVersion() >= 13 ? fixOrientationByCoreImage(image, orientation)
                                                     : fixOrientationByCoreGraphic(image, orientation);
        }
        pf::DispatchQueue::main()->async([self, upright] {
            ImageCompletion completion;
            {
                std::lock_guard lock(self->m_);
                // Taken out under the lock but called after it is released, so a handler may ask
                // for another photo without blocking on the same mutex. The explicit null is
                // needed because a moved-from std::function has no guaranteed state.
                completion = std::move(self->captureOnceImageCompletion_);
                self->captureOnceImageCompletion_ = nullptr;
            }
            if (completion) completion(upright);
        });
    });
}

void DXCamera::captureOutputDidOutputSampleBuffer(pf::CaptureVideoDataOutput&, const pf::SampleBufferPtr& buffer,
                                                  pf::CaptureConnection&) {
    // While suspended or not running the frame is dropped before anything is recorded, so
    // imageSize_ keeps the last accepted size.
    if (!outputEnable_ || !isRunning_) return;
    OutputBlock block;
    {
        std::lock_guard lock(m_);
        imageSize_ = buffer ? buffer->displaySize() : pf::Size{};
        // Copied so that the listener runs outside the lock; it may replace or clear the block, or
        // ask for imageSize, from within its own call.
        block = outputBlock_;
    }
    if (buffer && buffer->isValid() && block) block(buffer, currentOrientation_);
}

bool DXCamera::isAdjustingFocus() const { return device_ && device_->isAdjustingFocus(); }

void DXCamera::setZoom(double factor) {
    // Out-of-range factors are ignored, not clamped: 6 leaves the zoom as it was. Written as a
    // negated range test, it also turns away NaN, for which each comparison is false.
    if (!(factor >= kMinZoom && factor <= kMaxZoom)) return;
    zoom_ = factor;
    if (device_ && device_->lockForConfiguration()) {
        device_->setVideoZoomFactor(factor);
        device_->unlockForConfiguration();
    }
}

void DXCamera::updateOrientation(long orientation, const pf::Rect& frame) {
    preview_->setFrame(frame);
    previewLayer_->setFrame(preview_->bounds());
    auto connection = previewLayer_->connection();
    if (connection && connection->isVideoOrientationSupported()) {
        connection->setVideoOrientation(static_cast<pf::CaptureVideoOrientation>(toCaptureOrienntation(orientation)));
        // Keeps the value as passed in, not the narrowed one, and only when the preview connection
        // can turn. Frames and photos thus keep the old orientation if the preview has to.
        currentOrientation_ = orientation;
    }
}

// False means no device or no configuration lock. True does not promise a change, as unsupported
// modes are skipped.
bool DXCamera::setFocusAndExposureModes() {
    if (!device_) return false;
    bool focus = device_->isFocusPointOfInterestSupported() &&
                 device_->isFocusModeSupported(pf::CaptureFocusMode::ContinuousAutoFocus);
    bool exposure = device_->isExposurePointOfInterestSupported() &&
                    device_->isExposureModeSupported(pf::CaptureExposureMode::ContinuousAutoExposure);
    if (!device_->lockForConfiguration()) return false;
    if (focus) {
        device_->setFocusMode(pf::CaptureFocusMode::ContinuousAutoFocus);
        device_->setFocusPointOfInterest({0.5, 0.5});
        // Asks for the notification that leads to subjectAreaDidChange, so focus is taken again
        // when the scene moves.
        device_->setSubjectAreaChangeMonitoringEnabled(true);
    }
    if (exposure) {
        device_->setExposureMode(pf::CaptureExposureMode::ContinuousAutoExposure);
        device_->setExposurePointOfInterest({0.5, 0.5});
    }
    device_->unlockForConfiguration();
    return true;
}

pf::Point DXCamera::previewCenter() const { return preview_->center(); }

void DXCamera::onTapPreview(pf::GestureRecognizer& tap) { focusAtPoint(tap.locationInView(preview_.get())); }

pf::Point DXCamera::devicePointForPreviewPoint(pf::Point p) const {
    pf::Size view = preview_->bounds().size;
    // An unlaid-out preview has no size to divide by, so the centre is used.
    if (view.isEmpty()) return {0.5, 0.5};
    pf::Size frame = imageSize();
    // The stand-in's frames are upright, so the point of interest is a
    // fraction of the frame as shown; aspect fill crops the frame's overhang
    // on one axis, which the offset below takes back out.
    if (frame.isEmpty()) return {std::clamp(p.x / view.width, 0.0, 1.0), std::clamp(p.y / view.height, 0.0, 1.0)};
    // The larger ratio fills the view and the other axis overhangs. For a 400 by 800 view and a
    // 1080 by 1920 frame, s is 800 / 1920, the shown width is 450 and ox is -25. A tap at (100,
    // 200) then gives (100 + 25) / 450 = 0.278 and 200 / 800 = 0.25.
    double s = std::max(view.width / frame.width, view.height / frame.height);
    double ox = (view.width - frame.width * s) / 2, oy = (view.height - frame.height * s) / 2;
    return {std::clamp((p.x - ox) / (frame.width * s), 0.0, 1.0),
            std::clamp((p.y - oy) / (frame.height * s), 0.0, 1.0)};
}

// Continuous focus is preferred and single focus is the fallback. The cursor is shown at the
// tapped point even if the device could not be locked or supports neither mode.
void DXCamera::focusAtPoint(pf::Point point) {
    pf::Point interest = devicePointForPreviewPoint(point);
    if (device_ && device_->lockForConfiguration()) {
        if (device_->isFocusModeSupported(pf::CaptureFocusMode::ContinuousAutoFocus)) {
            device_->setFocusPointOfInterest(interest);
            device_->setFocusMode(pf::CaptureFocusMode::ContinuousAutoFocus);
        } else if (device_->isFocusModeSupported(pf::CaptureFocusMode::AutoFocus)) {
            device_->setFocusPointOfInterest(interest);
            device_->setFocusMode(pf::CaptureFocusMode::AutoFocus);
        }
        device_->unlockForConfiguration();
    }
    setFocusCursorWithPoint(point);
}

// Shows the cursor at double size, shrinks it in 0.3 s, holds it for 1 s and fades it in another
// 0.3 s. The closures hold the cursor view itself, not the camera, so the animation can finish
// after the camera is gone.
void DXCamera::setFocusCursorWithPoint(pf::Point point) {
    unsigned generation = ++gFocusCursorGeneration;
    auto cursor = focusView_;
    // Ends what an earlier tap left running, before position, alpha and scale are reset for this
    // one.
    cursor->removeAllAnimations();
    cursor->setCenter(point);
    cursor->setHidden(false);
    cursor->setAlpha(1);
    cursor->setTransform(pf::AffineTransform::scale(2, 2));
    pf::View::animate(
        kFocusCursorAnimation, [cursor] { cursor->setTransform(pf::AffineTransform::identity()); },
        [cursor, generation](bool) {
            pf::RunLoop::main().asyncAfter(kFocusCursorHold, [cursor, generation] {
                // If tap 1 is in its hold when tap 2 raises the counter to 2, the timer of tap 1
                // compares 2 with its own 1 and leaves the cursor visible for the newer tap.
                if (gFocusCursorGeneration != generation) return;
                pf::View::animate(
                    kFocusCursorAnimation, [cursor] { cursor->setAlpha(0); },
                    [cursor](bool) {
                        cursor->setHidden(true);
                        // Alpha is restored once the view is hidden, so it does not flash up at
                        // the end of the fade.
                        cursor->setAlpha(1);
                    });
            });
        });
}

// Refocuses on the middle when the scene changes. The view's centre maps to (0.5, 0.5) whatever
// the crop, because aspect fill cuts the same amount off both sides.
void DXCamera::subjectAreaDidChange(const pf::Notification&) {
    if (!device_ || !device_->isFocusPointOfInterestSupported() ||
        !device_->isFocusModeSupported(pf::CaptureFocusMode::AutoFocus)) {
        return;
    }
    if (!device_->lockForConfiguration()) return;
    device_->setFocusMode(pf::CaptureFocusMode::AutoFocus);
    pf::Size view = preview_->bounds().size;
    focusAtPoint({view.width / 2, view.height / 2});
    device_->unlockForConfiguration();
}

// Logs the seconds since the previous focus change, then stores this one as the new reference. The
// first change has no predecessor and logs 0.000.
void DXCamera::observeAdjustingFocus(bool adjusting) {
    double now = secondsSince1970();
    double last = lastFocusTime_;
    char line[96];
    std::snprintf(line, sizeof line, "adjusting_focus_%s = %.3f", adjusting ? "idle" : "use",
                  last > 0 ? now - last : 0.0);
    pf::consoleLine(line);
    lastFocusTime_ = now;
}
