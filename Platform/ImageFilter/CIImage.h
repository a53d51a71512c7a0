#pragma once
// The image-filter framework's image: pixels with an extent in the filter
// coordinate space (origin bottom left, y up). Filters are evaluated eagerly:
// every image holds its pixels, 8-bit BGRA with straight alpha, row 0 at the
// top of the extent. A constant-colour image has an infinite extent and no
// pixels; it takes the extent of whatever it is combined with.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pf {

class CIImage;
using CIImagePtr = std::shared_ptr<const CIImage>;

// A colour with components 0..1 in the order red, green, blue, alpha.
struct CIColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// A vector input ("inputTopLeft", "inputMinComponents", …).
using CIVector = std::vector<double>;

// One filter input: nothing, a number, a text, an image, a vector or a
// transform.
using FilterValue = std::variant<std::monostate, double, std::string, CIImagePtr, CIVector, AffineTransform>;
using FilterParams = std::map<std::string, FilterValue>;

class CIImage {
public:
    // Takes ownership of 8UC4 BGRA pixels whose size equals the extent's.
    CIImage(cv::Mat bgra, Rect extent);
    explicit CIImage(CIColor color);

    // The bitmap as stored (orientation not applied), extent (0, 0, w, h);
    // grey bitmaps are expanded. A BGRA bitmap's pixels are shared, not
    // copied. Nothing for an image without a bitmap.
    static CIImagePtr withImage(const Image& image);
    static CIImagePtr withImage(const ImagePtr& image) { return image ? withImage(*image) : nullptr; }
    // A matrix in OpenCV's own channel order: 1 channel grey, 3 BGR, 4 BGRA;
    // always copied or converted, as the caller's matrix may still change.
    static CIImagePtr withMat(const cv::Mat& mat);
    static CIImagePtr withColor(CIColor color) { return std::make_shared<const CIImage>(color); }

    bool isInfinite() const { return infinite_; }
    Rect extent() const { return extent_; }
    const cv::Mat& pixels() const { return pixels_; }
    CIColor color() const { return color_; }
    // The colour as an OpenCV scalar, BGRA 0..255.
    cv::Scalar colorScalar() const;

    // Pixels covering rect (whole pixels of the filter space), 8UC4 BGRA: a
    // finite image is cropped or padded with transparent pixels, a constant
    // image is filled. Shares memory when rect equals the extent.
    cv::Mat pixelsIn(const Rect& rect) const;

    // The named built-in filter with inputImage = this image and the other
    // inputs from params; nothing when the filter is unknown or gives nothing.
    CIImagePtr applyingFilter(const std::string& name, const FilterParams& params = {}) const;
    // TIFF/EXIF orientation 1..8 applied to the pixels (turned upright).
    CIImagePtr applyingOrientation(int tiffOrientation) const;
    CIImagePtr croppedTo(const Rect& rect) const;

    std::shared_ptr<const CIImage> self() const;

private:
    cv::Mat pixels_;
    Rect extent_;
    CIColor color_;
    bool infinite_ = false;
};

}  // namespace pf
