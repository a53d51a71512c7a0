#pragma once
// One video frame as the capture outputs hand it out: a pixel buffer of
// 32-bit BGRA (blue, green, red, alpha bytes) with its presentation time.

#include "Platform/Graphics/Geometry.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace pf {

inline constexpr std::uint32_t kPixelFormatBGRA = 0x42475241;  // 'BGRA'

class PixelBuffer {
public:
    // Shares `bgra` (8UC4); the buffer is read-only to its users.
    explicit PixelBuffer(cv::Mat bgra) : mat_(std::move(bgra)) {}
    int width() const { return mat_.cols; }
    int height() const { return mat_.rows; }
    std::size_t bytesPerRow() const { return mat_.step[0]; }
    std::uint32_t pixelFormat() const { return kPixelFormatBGRA; }
    // The base address is readable only between lock and unlock.
    void lockBaseAddress() const { ++locks_; }
    void unlockBaseAddress() const { --locks_; }
    const std::uint8_t* baseAddress() const { return locks_ > 0 ? mat_.data : nullptr; }
    // The pixels (shared, not copied).
    const cv::Mat& mat() const { return mat_; }

private:
    cv::Mat mat_;
    mutable std::atomic<int> locks_{0};
};

class SampleBuffer {
public:
    SampleBuffer(std::shared_ptr<const PixelBuffer> pixels, double presentationTime)
        : pixels_(std::move(pixels)), time_(presentationTime) {}
    static std::shared_ptr<const SampleBuffer> make(cv::Mat bgra, double presentationTime = 0) {
        return std::make_shared<const SampleBuffer>(std::make_shared<const PixelBuffer>(std::move(bgra)),
                                                    presentationTime);
    }
    bool isValid() const { return pixels_ && !pixels_->mat().empty() && pixels_->mat().type() == CV_8UC4; }
    const std::shared_ptr<const PixelBuffer>& imageBuffer() const { return pixels_; }
    double presentationTime() const { return time_; }
    // The frame's display size in pixels (zero without pixels).
    Size displaySize() const {
        return pixels_ ? Size{double(pixels_->width()), double(pixels_->height())} : Size{};
    }

private:
    std::shared_ptr<const PixelBuffer> pixels_;
    double time_;
};
using SampleBufferPtr = std::shared_ptr<const SampleBuffer>;

}  // namespace pf
