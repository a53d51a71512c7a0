#pragma once
// The video-data output: hands each frame of the running session to its
// delegate on the delegate's queue. With late frames discarded (the default)
// a frame that arrives while the delegate still handles the previous one is
// dropped.

#include "Platform/Capture/CaptureSession.h"

namespace pf {

class CaptureVideoDataOutput;

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CaptureVideoDataOutput& output, const SampleBufferPtr& buffer,
                                                    CaptureConnection& connection) = 0;
};

class CaptureVideoDataOutput : public CaptureOutput, public std::enable_shared_from_this<CaptureVideoDataOutput> {
public:
    bool alwaysDiscardsLateVideoFrames() const { return discardLate_; }
    void setAlwaysDiscardsLateVideoFrames(bool on) { discardLate_ = on; }
    // Only 'BGRA' frames are made; another format is refused.
    std::uint32_t pixelFormat() const { return kPixelFormatBGRA; }
    bool setVideoSettingsPixelFormat(std::uint32_t format) { return format == kPixelFormatBGRA; }
    void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<DispatchQueue> queue);
    std::size_t droppedFrameCount() const { return dropped_; }

protected:
    void deliverFrame(const SampleBufferPtr& frame) override;

private:
    // Frames kept waiting when late frames are not discarded.
    static constexpr int kMaxPendingFrames = 4;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::atomic<bool> discardLate_{true};
    std::atomic<int> pending_{0};
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace pf
