#pragma once
// The app's image type: pixels in an OpenCV matrix plus point size, scale and
// orientation, as the platform's image class carries them.
//
// Pixels are 8-bit BGRA (CV_8UC4, alpha straight, not premultiplied) or, for
// masks and grey pages, CV_8UC1. The size in points is pixels / scale, swapped
// for the left/right orientations. Images are immutable and shared.

#include "Platform/Graphics/Geometry.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // Takes 8UC4 BGRA or 8UC1 pixels; 8UC3 BGR is converted to BGRA.
    static ImagePtr fromMat(const cv::Mat& pixels, double scale = 1.0,
                            ImageOrientation orientation = ImageOrientation::Up);
    // PNG, JPEG (EXIF orientation read into orientation()), WebP, TIFF, BMP.
    // Images whose header gives more than ImageHeader::maxDecodePixels() or
    // no size at all are refused before decoding, with a console line.
    static ImagePtr decode(const std::vector<std::uint8_t>& bytes, double scale = 1.0);
    static ImagePtr fromFile(const std::filesystem::path& path, double scale = 1.0);
    // A named image among the app's resources ("name.png", "name@2x.png", …).
    static ImagePtr named(const std::string& name);

    const cv::Mat& mat() const { return mat_; }  // pixels as stored, before orientation
    int pixelWidth() const { return mat_.cols; }
    int pixelHeight() const { return mat_.rows; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    Size size() const;  // in points, after orientation
    bool hasAlpha() const { return mat_.channels() == 4; }

    // Pixels turned upright (orientation applied), as 8UC4 BGRA, continuous.
    cv::Mat uprightBGRA() const;
    // Same image with the orientation applied to the pixels (Up).
    ImagePtr normalized() const;

    std::vector<std::uint8_t> pngData() const;
    // quality 0..1 as the platform's JPEG representation takes it.
    std::vector<std::uint8_t> jpegData(double quality) const;
    // quality 0..1 lossy; above 1 lossless.
    std::vector<std::uint8_t> webpData(double quality) const;
    bool writePNG(const std::filesystem::path& path) const;      // atomic
    bool writeJPEG(const std::filesystem::path& path, double quality) const;  // atomic

    Image(cv::Mat pixels, double scale, ImageOrientation orientation);

private:
    cv::Mat mat_;
    double scale_;
    ImageOrientation orientation_;
};

}  // namespace pf
