/*
 * Holds the pixels or constant colour behind a filter image and produces new images by cropping,
 * turning or filtering. Finite images carry a matrix; infinite ones carry a colour and become
 * pixels in pixelsIn. Matrices are shared between images where nothing changes, so one obtained
 * from here must not be written to.
 */
#include "Platform/ImageFilter/CIImage.h"

#include "Platform/ImageFilter/CIFilter.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace pf {

CIImage::CIImage(cv::Mat bgra, Rect extent) : pixels_(std::move(bgra)), extent_(extent) {}

CIImage::CIImage(CIColor color) : color_(color), infinite_(true) {
    // Large but finite, so the edges at plus and minus 5e299 stay ordinary numbers and sums on
    // them do not overflow to infinity.
    const double inf = 1e300;
    extent_ = Rect{-inf / 2, -inf / 2, inf, inf};
}

CIImagePtr CIImage::withImage(const Image& image) {
    // An image's pixels never change, so a BGRA bitmap is wrapped as it is,
    // without a copy of the frame.
    const cv::Mat& m = image.mat();
    if (m.type() == CV_8UC4)
        return std::make_shared<const CIImage>(m, Rect{0, 0, double(m.cols), double(m.rows)});
    return withMat(m);
}

CIImagePtr CIImage::withMat(const cv::Mat& mat) {
    if (mat.empty()) return nullptr;
    cv::Mat m = mat;
    // Converts without scaling: values are rounded and saturated to 0..255, so a 16-bit 300
    // becomes 255 and a float 0.5 does not become 128.
    if (m.depth() != CV_8U) m.convertTo(m, CV_8U);
    cv::Mat out;
    switch (m.channels()) {
        case 1: cv::cvtColor(m, out, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(m, out, cv::COLOR_BGR2BGRA); break;
        // The caller may go on writing into its matrix: keep a copy.
        case 4: out = m.data == mat.data ? m.clone() : m; break;
        default: return nullptr;
    }
    Rect extent{0, 0, double(out.cols), double(out.rows)};
    return std::make_shared<const CIImage>(std::move(out), extent);
}

cv::Scalar CIImage::colorScalar() const {
    auto c = [](double v) { return std::clamp(v, 0.0, 1.0) * 255.0; };
    return {c(color_.blue), c(color_.green), c(color_.red), c(color_.alpha)};
}

cv::Mat CIImage::pixelsIn(const Rect& rect) const {
    int w = int(std::lround(rect.width())), h = int(std::lround(rect.height()));
    if (w <= 0 || h <= 0) return {};
    if (infinite_) return cv::Mat(h, w, CV_8UC4, colorScalar());
    if (rect == extent_) return pixels_;
    cv::Mat out(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // Filter space to matrix rows: the top of a rect is its maxY.
    int dx = int(std::lround(extent_.minX() - rect.minX()));
    int dy = int(std::lround(rect.maxY() - extent_.maxY()));
    // For an extent (0, 0, 100, 50) and a rect (10, 5, 40, 30), dx is -10 and dy is 35 - 50 = -15,
    // so the copy starts at column 10, row 15 of the pixels. Parts of the rect outside the extent
    // keep the transparent fill.
    cv::Rect src(0, 0, pixels_.cols, pixels_.rows);
    cv::Rect dst(dx, dy, pixels_.cols, pixels_.rows);
    cv::Rect clip = dst & cv::Rect(0, 0, w, h);
    if (clip.area() > 0) {
        cv::Rect from(clip.x - dx, clip.y - dy, clip.width, clip.height);
        pixels_(from & src).copyTo(out(clip));
    }
    return out;
}

CIImagePtr CIImage::applyingFilter(const std::string& name, const FilterParams& params) const {
    auto filter = CIFilter::filterWithName(name);
    if (!filter) return nullptr;
    filter->setValue(self(), kCIInputImageKey);
    // Set after the image, so an inputImage entry in params replaces this image.
    for (const auto& [key, value] : params) filter->setValue(value, key);
    return filter->outputImage();
}

CIImagePtr CIImage::applyingOrientation(int tiff) const {
    if (infinite_) return self();
    cv::Mat out;
    switch (tiff) {
        case 2: cv::flip(pixels_, out, 1); break;
        case 3: cv::rotate(pixels_, out, cv::ROTATE_180); break;
        case 4: cv::flip(pixels_, out, 0); break;
        case 5: cv::transpose(pixels_, out); break;
        case 6: cv::rotate(pixels_, out, cv::ROTATE_90_CLOCKWISE); break;
        // Transposing and then flipping both axes mirrors the image across its other diagonal;
        // case 5 is the transpose alone.
        case 7: {
            cv::Mat t;
            cv::transpose(pixels_, t);
            cv::flip(t, out, -1);
            break;
        }
        case 8: cv::rotate(pixels_, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        default: return self();
    }
    return std::make_shared<const CIImage>(std::move(out), Rect{0, 0, double(out.cols), double(out.rows)});
}

CIImagePtr CIImage::croppedTo(const Rect& rect) const {
    if (infinite_) {
        Rect r = rect.standardized();
        return std::make_shared<const CIImage>(pixelsIn(r), r);
    }
    // Intersecting first means a finite image can shrink but not grow; a rect that has no width or
    // height left after rounding gives null.
    Rect r = rect.standardized().intersection(extent_);
    r = Rect{std::round(r.minX()), std::round(r.minY()), std::round(r.width()), std::round(r.height())};
    if (r.width() <= 0 || r.height() <= 0) return nullptr;
    if (r == extent_) return self();
    // A smaller rect is copied out by pixelsIn already.
    return std::make_shared<const CIImage>(pixelsIn(r), r);
}

// Returns a new object each time, so comparing pointers does not tell whether two images are the
// same.
std::shared_ptr<const CIImage> CIImage::self() const {
    // Images are immutable and cheap to wrap: pixel memory is shared.
    if (infinite_) return std::make_shared<const CIImage>(color_);
    return std::make_shared<const CIImage>(pixels_, extent_);
}

}  // namespace pf
