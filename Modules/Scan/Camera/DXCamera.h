#pragma once
// The scanner's one camera: a capture session with the back camera, a photo
// output for still pages and a BGRA video-data output whose frames feed live
// page detection, the preview view with its focus cursor, and the correction
// that turns a photo upright for the interface orientation.
//
// Frames arrive on the serial "VideoQueue" and go to `outputBlock` there;
// start, stop and still requests run on "scan.camera.session.queue"; photos
// are made upright on a global queue and handed over on the main queue. The
// flags read across those queues are atomic.

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CapturePhotoOutput.h"
#include "Platform/Capture/CapturePreviewView.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/CaptureVideoDataOutput.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DXCamera : public std::enable_shared_from_this<DXCamera>,
                 public pf::CaptureVideoDataOutputSampleBufferDelegate,
                 public pf::CapturePhotoCaptureDelegate {
public:
    // (frame, interface orientation 1 portrait, 2 upside down, 3 landscape
    // right, 4 landscape left)
    using OutputBlock = std::function<void(const pf::SampleBufferPtr& sampleBuffer, long orientation)>;
    using ImageCompletion = std::function<void(pf::ImagePtr image)>;

    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 5.0;
    // Cursor side = screen width / 375 × 86 points.
    static constexpr double kFocusCursorSide = 86.0;
    static constexpr double kFocusCursorAnimation = 0.3;
    static constexpr double kFocusCursorHold = 1.0;
    static constexpr const char* kSessionQueueLabel = "scan.camera.session.queue";
    static constexpr const char* kVideoQueueLabel = "VideoQueue";

    // A set-up camera whose preview (with `frame`) sits at the back of
    // `parentView`; the session is not started.
    static std::shared_ptr<DXCamera> cameraWithPreViewFrame(const pf::Rect& frame, const pf::ViewPtr& parentView,
                                                             bool usingPhoto);

    // Upright corrections: an image already "up" is returned unchanged.
    static pf::ImagePtr fixOrientationByCoreImage(const pf::ImagePtr& image, long orientation);
    static pf::ImagePtr fixOrientationByCoreGraphic(const pf::ImagePtr& image, long orientation);
    // The image-property orientation (1..8) of an image orientation.
    static int orientationToCoreImageOrientation(pf::ImageOrientation orientation);
    static double angleFromOrientation(long orientation);
    static pf::AffineTransform transformForOirentation(long orientation, pf::Size size);
    static long toCaptureOrienntation(long orientation);
    static int toImageOrientation(long orientation);

    DXCamera();
    ~DXCamera() override;

    void setupCameraUsingPhoto(bool usingPhoto);
    void start();
    void stop();
    void suspendOutput() { outputEnable_ = false; }
    void resumeOutput() { outputEnable_ = true; }
    bool isSupportedFlashModes() const;
    bool captureStillImage(ImageCompletion handler);
    // flashMode: 0 off, 1 on, 2 automatic. True when the request was queued.
    bool captureStillImageWithMode(int flashMode, ImageCompletion handler);
    bool isAdjustingFocus() const;
    void setZoom(double factor);
    void updateOrientation(long orientation, const pf::Rect& frame);
    bool setFocusAndExposureModes();
    pf::Point previewCenter() const;
    void onTapPreview(pf::GestureRecognizer& tap);
    void focusAtPoint(pf::Point point);
    void setFocusCursorWithPoint(pf::Point point);
    void subjectAreaDidChange(const pf::Notification& notification);
    // The device's "adjustingFocus" changed to `adjusting`.
    void observeAdjustingFocus(bool adjusting);
    // The device's point of interest (0..1 of the upright frame) for a point
    // of the aspect-filled preview.
    pf::Point devicePointForPreviewPoint(pf::Point point) const;

    // Fields.
    bool outputEnable() const { return outputEnable_; }
    bool isRunning() const { return isRunning_; }
    bool hasStopped() const { return hasStopped_; }
    const std::shared_ptr<pf::CaptureDevice>& device() const { return device_; }
    const std::shared_ptr<pf::CaptureDeviceInput>& input() const { return input_; }
    const std::shared_ptr<pf::CapturePhotoOutput>& photoOutput() const { return photoOutput_; }
    const std::shared_ptr<pf::CaptureVideoDataOutput>& videoOutput() const { return videoOutput_; }
    const std::shared_ptr<pf::CaptureSession>& captureSession() const { return captureSession_; }
    const std::shared_ptr<pf::CapturePreviewView>& previewLayer() const { return previewLayer_; }
    OutputBlock outputBlock() const;
    void setOutputBlock(OutputBlock block);
    long currentOrientation() const { return currentOrientation_; }
    double lastFocusTime() const { return lastFocusTime_; }
    double zoom() const { return zoom_; }
    const pf::ViewPtr& preview() const { return preview_; }
    const std::shared_ptr<pf::ImageView>& focusView() const { return focusView_; }
    const std::shared_ptr<pf::DispatchQueue>& sessionQueue() const { return sessionQueue_; }
    pf::Size imageSize() const;

    // Output delegates.
    void captureOutputDidOutputSampleBuffer(pf::CaptureVideoDataOutput& output, const pf::SampleBufferPtr& buffer,
                                            pf::CaptureConnection& connection) override;
    void captureOutputDidFinishProcessingPhoto(pf::CapturePhotoOutput& output, const pf::CapturePhotoPtr& photo,
                                               const std::optional<pf::Error>& error) override;

private:
    void removeFocusObservation();

    std::atomic<bool> outputEnable_{false};
    std::atomic<bool> isRunning_{false};
    std::atomic<bool> hasStopped_{false};
    std::shared_ptr<pf::CaptureDevice> device_;
    std::shared_ptr<pf::CaptureDeviceInput> input_;
    std::shared_ptr<pf::CapturePhotoOutput> photoOutput_;
    std::shared_ptr<pf::CaptureVideoDataOutput> videoOutput_;
    std::shared_ptr<pf::CaptureSession> captureSession_;
    std::shared_ptr<pf::CapturePreviewView> previewLayer_;
    std::atomic<long> currentOrientation_{1};
    std::atomic<double> lastFocusTime_{0};
    double zoom_ = 0;
    pf::ViewPtr preview_;
    std::shared_ptr<pf::ImageView> focusView_;
    std::shared_ptr<pf::DispatchQueue> sessionQueue_;
    std::shared_ptr<pf::DispatchQueue> videoQueue_;

    mutable std::mutex m_;  // outputBlock_, captureOnceImageCompletion_, imageSize_
    OutputBlock outputBlock_;
    ImageCompletion captureOnceImageCompletion_;
    pf::Size imageSize_;
    int focusObserver_ = 0;
    pf::ObserverId subjectObserver_{};
    bool subjectObserved_ = false;
};
