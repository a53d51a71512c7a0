#pragma once
// The capture session: one device input, any number of outputs, and the
// frame pump that pulls the device's FrameSource while the session runs.
//
// Running, the session pulls one frame per source frame interval on the main
// loop's clock (so tests drive it with virtual time) on its own serial queue,
// keeps it at full resolution as the current frame (photos are made from
// it), and hands a copy reduced to fit the preset's video size to every
// video-data output. A pull still in flight when the next is due skips that
// tick: late frames are dropped, never queued.

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/SampleBuffer.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/Error.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pf {

class CaptureSession;

enum class CaptureSessionPreset { Photo, High, Hd1280x720 };
// Interface orientation numbering: 1 portrait, 2 upside down, 3 landscape
// right, 4 landscape left.
enum class CaptureVideoOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

class CaptureDeviceInput {
public:
    // Null with `error` set when there is no device.
    static std::shared_ptr<CaptureDeviceInput> make(const std::shared_ptr<CaptureDevice>& device,
                                                    std::optional<Error>* error = nullptr);
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

// The link from the session's input to one output (or to the preview).
class CaptureConnection {
public:
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // Active while the session runs with an input.
    bool isActive() const;
    bool isVideoOrientationSupported() const { return true; }
    CaptureVideoOrientation videoOrientation() const { return orientation_; }
    void setVideoOrientation(CaptureVideoOrientation o) { orientation_ = o; }
    void attach(const std::shared_ptr<CaptureSession>& session) { session_ = session; }
    std::shared_ptr<CaptureSession> session() const { return session_.lock(); }

private:
    std::weak_ptr<CaptureSession> session_;
    std::atomic<bool> enabled_{true};
    std::atomic<CaptureVideoOrientation> orientation_{CaptureVideoOrientation::Portrait};
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    // The connection for video; null until the output joins a session.
    std::shared_ptr<CaptureConnection> connection() const;
    std::shared_ptr<CaptureSession> session() const;

protected:
    friend class CaptureSession;
    virtual void deliverFrame(const SampleBufferPtr& frame) {}
    std::shared_ptr<CaptureConnection> connection_;
    mutable std::mutex outputMutex_;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> make() { return std::shared_ptr<CaptureSession>(new CaptureSession()); }
    ~CaptureSession();

    CaptureSessionPreset sessionPreset() const;
    void setSessionPreset(CaptureSessionPreset preset);
    // The size video frames are reduced to fit (landscape box).
    static Size videoBoxForPreset(CaptureSessionPreset preset);

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    std::shared_ptr<CaptureDeviceInput> input() const;

    // Opens the device's source and starts the pump; a source that cannot be
    // opened leaves the session running without frames and says why on the
    // console (lastError()).
    void startRunning();
    void stopRunning();
    bool isRunning() const;
    std::string lastError() const;

    // The last frame pulled, at the source's full resolution (empty before
    // the first).
    cv::Mat currentFrame() const;
    // Pulls and delivers one frame now, on the caller's thread (tests and
    // tools drive the camera frame by frame with this). False when the
    // session is not running or the source is exhausted.
    bool deliverNextFrame();
    // Off: the running session pulls no frames by itself, only
    // deliverNextFrame does (process-wide; on by default).
    static void setAutomaticFrameDelivery(bool on);

private:
    CaptureSession() = default;
    void scheduleTick(double interval, unsigned generation);
    bool pullLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_;
    CaptureSessionPreset preset_ = CaptureSessionPreset::High;
    std::shared_ptr<CaptureDeviceInput> input_;
    std::vector<std::shared_ptr<CaptureOutput>> outputs_;
    std::unique_ptr<FrameSource> source_;
    bool running_ = false;
    bool exhausted_ = false;
    unsigned generation_ = 0;
    std::atomic<bool> pulling_{false};
    cv::Mat current_;
    std::string error_;
    std::shared_ptr<DispatchQueue> pumpQueue_ = DispatchQueue::serial("capture.session.frames");
    std::mutex pullMutex_;
};

}  // namespace pf
