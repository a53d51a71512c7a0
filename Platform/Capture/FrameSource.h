#pragma once
// What the camera films: upright 8-bit BGRA frames from a still image
// (repeated), a folder of images, a video file or a V4L2 camera device.
//
// A source is pulled one frame at a time by the capture session. Images are
// checked against kMaxImageFileBytes and kMaxImagePixels before they are
// decoded, and EXIF orientation is applied, so every frame is upright.

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pf {

inline constexpr std::uintmax_t kMaxImageFileBytes = 64ull << 20;
inline constexpr long long kMaxImagePixels = 50'000'000;

// Decodes an image file upright as BGRA after checking its byte size and the
// pixel size its header declares; empty with `error` set on any failure.
cv::Mat loadBoundedImage(const std::filesystem::path& path, std::string& error);
// The pixel size a PNG, JPEG, WebP or BMP header declares; false when the
// header cannot be read.
bool probeImageSize(const std::vector<std::uint8_t>& bytes, int& width, int& height);

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The next frame (BGRA, continuous), or an empty matrix once the source
    // is exhausted or has failed (lastError() then says why).
    virtual cv::Mat nextFrame() = 0;
    // Frames per second the source is meant to play at.
    virtual double frameRate() const { return 30.0; }
    virtual std::string description() const = 0;
    const std::string& lastError() const { return error_; }

    struct Options {
        // A folder or video starts again at its first frame when it ends.
        bool loop = true;
        // A still image gives this many frames; 0 repeats it for ever.
        int stillFrameCount = 0;
    };

    // "device:N" or "/dev/videoN": a V4L2 camera; a directory: its images in
    // name order; a file with a video extension: the video; any other file:
    // a still image. Null with `error` set when the source cannot be opened.
    static std::unique_ptr<FrameSource> open(const std::string& spec, const Options& options, std::string& error);
    // A still frame repeated (0: for ever).
    static std::unique_ptr<FrameSource> still(cv::Mat bgra, int frameCount = 0);
    // Frames given in order (tests and generated sequences).
    static std::unique_ptr<FrameSource> sequence(std::vector<cv::Mat> frames, bool loop = false);

protected:
    void setError(std::string e) { error_ = std::move(e); }

private:
    std::string error_;
};

}  // namespace pf
