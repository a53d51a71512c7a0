// Perspective correction, rotation, orientation fixing, fitting with
// automatic JPEG recompression, and solid-colour images.

#include "DXPhotoEngine/DXFilter.h"

#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/Quadrilateral.h"
#include "Platform/Foundation/Console.h"
#include "Platform/ImageFilter/CIContext.h"
#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <optional>
#include <string>

using pf::Point;

namespace {

// Turns four page corners into a flat page, and also rotates, uprights, fits and recompresses
// images. Corners are checked before a warp is made: degenerate ones first, then refusal, which
// tests overhang, crossing and output size. There are two warps: renderCorrection and its callers
// go through the Core Image style filter and size the page by the longer sides, while
// cropAndWarpImage uses OpenCV and the shorter ones. The fitting methods end in
// dxext_automaticCompress, so their result has been through JPEG.
constexpr double kDegenerateEdge = 0.0001;

// Sides below this many pixels give no image instead of a warp of nothing.
constexpr double kMinSide = 1.0;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The left edge has no height or the top edge no width (the flip to y up
// does not change either difference).
bool degenerateCorners(Point tl, Point tr, Point bl, Point br) {
    // Has to come first: comparisons with NaN are false, so a NaN corner would pass both the test
    // below and the overhang test in refusal.
    if (!finite(tl) || !finite(tr) || !finite(bl) || !finite(br)) return true;
    return std::abs(tl.y - bl.y) <= kDegenerateEdge || std::abs(tl.x - tr.x) <= kDegenerateEdge;
}

// Corners arrive with y down and the filter wants y up: in an image 1000 high, y = 100 becomes
// 900.
pf::CIVector flipped(Point p, double height) { return {p.x, height - p.y}; }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Corners may lie outside the photo (a page cut off at its edge) by at most
// this share of the photo's width and height; farther out they are no page
// of this photo, and a warp to them would be enormous.
constexpr double kMaxCornerOverhang = 0.5;
// The corrected page holds at most this many times the photo's pixels, and
// never more than kMaxOutputPixels.
constexpr double kMaxOutputGrowth = 4.0;
// A 5 megapixel photo may give 20 million pixels, while a 20 megapixel one stops here at 50
// million instead of 80. The cap also holds for photos that are larger than it themselves.
constexpr double kMaxOutputPixels = 50e6;

// Orientation of c against the line a -> b: positive, negative or zero.
double turn(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// True only when each segment has its ends strictly on opposite sides of the other. For
// (0,0)-(10,10) against (0,10)-(10,0) the turns are 100, -100, -100 and 100, so they cross.
// Segments that merely touch, or lie on one line, have a zero turn and do not count.
bool segmentsCross(Point a, Point b, Point c, Point d) {
    const double d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Why these corners give no corrected page of `image` whose output is
// `outWidth` x `outHeight`, or nothing when they are acceptable: far outside
// the photo, crossed into a bow-tie, or an output beyond the limits.
std::optional<std::string> refusal(const pf::Image& image, Point tl, Point tr, Point bl, Point br, double outWidth,
                                   double outHeight) {
    const pf::Size size = image.size();
    // With a photo 1000 wide, x may run from -500 to 1500.
    const double marginX = size.width * kMaxCornerOverhang, marginY = size.height * kMaxCornerOverhang;
    for (Point p : {tl, tr, bl, br}) {
        if (p.x < -marginX || p.x > size.width + marginX || p.y < -marginY || p.y > size.height + marginY)
            return "a corner lies far outside the " + std::to_string(int(size.width)) + " x " +
                   std::to_string(int(size.height)) + " image";
    }
    // Top against bottom edge, right against left edge.
    if (segmentsCross(tl, tr, br, bl) || segmentsCross(tr, br, bl, tl)) return std::string("the corners cross");
    // Widened to double before the multiplication, so a large photo cannot overflow int.
    const double source = double(image.pixelWidth()) * image.pixelHeight();
    const double limit = std::min(source * kMaxOutputGrowth, kMaxOutputPixels);
    if (outWidth * outHeight > limit)
        return "the corrected page of " + std::to_string(long(outWidth)) + " x " + std::to_string(long(outHeight)) +
               " pixels is above the limit of " + std::to_string(long(limit));
    return std::nullopt;
}

// The output size the platform's correction gives: the longer of each pair
// of opposite sides.
pf::Size correctionSize(Point tl, Point tr, Point bl, Point br) {
    // With top 800, bottom 1000, left 600 and right 500 the page is 1000 x 600.
    return {std::max(distance(tl, tr), distance(bl, br)), std::max(distance(tl, bl), distance(tr, br))};
}

// Returns true when the corners are turned down and logs the reason. Callers ask before warping,
// so an oversized output is never computed. The corners must already be known to be finite.
bool refused(const pf::Image& image, Point tl, Point tr, Point bl, Point br, pf::Size out) {
    auto why = refusal(image, tl, tr, bl, br, out.width, out.height);
    if (why) pf::consoleLine("perspective correction refused: " + *why);
    return why.has_value();
}

// CIPerspectiveCorrection with the corners flipped against the image height
// in points; the unrendered result.
pf::CIImagePtr perspectiveFilter(const pf::CIImagePtr& input, double height, Point tl, Point tr, Point bl, Point br) {
    // The corners keep their names through the flip: the top left is still the top left, only
    // measured from the bottom edge.
    return input->applyingFilter("CIPerspectiveCorrection", {{"inputTopLeft", flipped(tl, height)},
                                                             {"inputTopRight", flipped(tr, height)},
                                                             {"inputBottomLeft", flipped(bl, height)},
                                                             {"inputBottomRight", flipped(br, height)},
                                                             {"inputCrop", 1.0}});
}

// Shared by the rendering variants. The scale and orientation are only attached to the finished
// pixels; they do not influence the warp. Any refusal or exception ends in null.
pf::ImagePtr renderCorrection(const pf::ImagePtr& image, Point tl, Point tr, Point bl, Point br, double scale,
                              pf::ImageOrientation orientation) {
    if (!pf::hasBitmap(image) || degenerateCorners(tl, tr, bl, br)) return nullptr;
    if (refused(*image, tl, tr, bl, br, correctionSize(tl, tr, bl, br))) return nullptr;
    try {
        auto input = pf::CIImage::withImage(*image);
        if (!input) return nullptr;
        auto output = perspectiveFilter(input, image->size().height, tl, tr, bl, br);
        auto rendered = pf::CIContext().render(output);
        if (!rendered) return nullptr;
        return std::make_shared<const pf::Image>(rendered->mat(), scale, orientation);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("perspective correction failed: ") + e.what());
        return nullptr;
    }
}

}  // namespace

pf::ImagePtr DXFilter::cgImageCropAndPerspectiveCorrection(const pf::ImagePtr& image, Point tl, Point tr, Point bl,
                                                           Point br) {
    // Needed although renderCorrection checks the image too, because scale and orientation are
    // read from it before that call.
    if (!image) return nullptr;
    return renderCorrection(image, tl, tr, bl, br, image->scale(), image->orientation());
}

pf::ImagePtr DXFilter::cgImageCropAndPerspectiveCorrectionWithImageInfoObj(const pf::ImagePtr& image,
                                                                           const DXImageFolderImageInfoObj* info) {
    if (!info) return nullptr;
    return cgImageCropAndPerspectiveCorrection(image, info->topLeft(), info->topRight(), info->bottomLeft(),
                                               info->bottomRight());
}

pf::ImagePtr DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(const pf::ImagePtr& image,
                                                                            const Quadrilateral* quad) {
    if (!quad) return nullptr;
    // Unlike the corner variant, the result is marked as scale 1 and upright whatever the source
    // says.
    return renderCorrection(image, quad->topLeft, quad->topRight, quad->bottomLeft, quad->bottomRight, 1.0,
                            pf::ImageOrientation::Up);
}

// Gives the unrendered result, so a caller can chain more filters. Degenerate corners return the
// whole input uncorrected, while refused corners return null; callers have to tell these two
// outcomes apart.
pf::CIImagePtr DXFilter::ciImageCropAndPerspectiveCorrectionWithTopLeft(const pf::ImagePtr& image, Point tl,
                                                                        Point tr, Point bl, Point br) {
    if (!pf::hasBitmap(image)) return nullptr;
    try {
        auto input = pf::CIImage::withImage(*image);
        if (!input || degenerateCorners(tl, tr, bl, br)) return input;
        if (refused(*image, tl, tr, bl, br, correctionSize(tl, tr, bl, br))) return nullptr;
        return perspectiveFilter(input, image->size().height, tl, tr, bl, br);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("perspective correction failed: ") + e.what());
        return nullptr;
    }
}

// Takes the shorter of each pair of opposite sides, where correctionSize takes the longer: top
// 800, bottom 1000, left 600 and right 500 give 800 x 500. The first argument is not used.
pf::Size DXFilter::cropAndWarpSize(pf::Size, Point tl, Point tr, Point bl, Point br) {
    return {std::min(distance(tr, tl), distance(br, bl)), std::min(distance(br, tr), distance(bl, tl))};
}

pf::ImagePtr DXFilter::cropAndWarpImage(const pf::ImagePtr& image, Point tl, Point tr, Point bl, Point br) {
    if (!pf::hasBitmap(image)) return nullptr;
    // Must precede the size computation, since converting a NaN or infinite side to int is
    // undefined.
    if (!finite(tl) || !finite(tr) || !finite(bl) || !finite(br)) return nullptr;
    pf::Size size = cropAndWarpSize(image->size(), tl, tr, bl, br);
    const int w = int(size.width), h = int(size.height);
    // A warp to no pixels, or to one row or column (w − 1 = 0), has no image.
    if (w < 2 || h < 2) return nullptr;
    // Judged by the size this warp really produces, not by correctionSize.
    if (refused(*image, tl, tr, bl, br, size)) return nullptr;
    try {
        // Clockwise from the top left. The order must match dst entry by entry, or the page comes
        // out mirrored or twisted.
        cv::Point2f src[4] = {{float(tl.x), float(tl.y)}, {float(tr.x), float(tr.y)}, {float(br.x), float(br.y)},
                              {float(bl.x), float(bl.y)}};
        // Corners land on the centres of the outermost pixels, so a width of 800 spans 0 to 799.
        cv::Point2f dst[4] = {{0, 0}, {float(w - 1), 0}, {float(w - 1), float(h - 1)}, {0, float(h - 1)}};
        cv::Mat M = cv::getPerspectiveTransform(src, dst, cv::DECOMP_LU);
        // Collinear corners give a singular transform (OpenCV answers zeros).
        if (!cv::checkRange(M) || std::abs(cv::determinant(M)) < 1e-12) return nullptr;
        cv::Mat in = pf::imageToMat(*image, false);
        cv::Mat out(h, w, in.type());
        // M maps photo to page and warpPerspective inverts it internally, which is why a singular
        // M was rejected above. Page areas that fall outside the photo are filled with zeros.
        cv::warpPerspective(in, out, M, out.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return pf::matToImage(out);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("crop and warp failed: ") + e.what());
        return nullptr;
    }
}

// The angle is in radians. The canvas grows to the bounding box of the turned image, so no corner
// is cut off, and the uncovered parts stay transparent black. The result is upright with scale 1.
pf::ImagePtr DXFilter::dxr_rotatedByAngle(const pf::ImagePtr& image, double angle) {
    if (!pf::hasBitmap(image) || !std::isfinite(angle)) return nullptr;
    try {
        cv::Mat src = image->uprightBGRA();
        const double w = src.cols, h = src.rows;
        const double c = std::cos(angle), s = std::sin(angle);
        // In the bitmap's y-up space a positive angle turns counter-clockwise.
        auto rotateUp = [&](double u, double v) { return cv::Point2d(u * c - v * s, u * s + v * c); };
        // Turning about the origin can make coordinates negative, so the box is measured from all
        // four corners. A 200 x 100 image turned by a quarter spans x from -100 to 0 and y from 0
        // to 200, giving 100 x 200.
        cv::Point2d corners[4] = {rotateUp(0, 0), rotateUp(w, 0), rotateUp(0, h), rotateUp(w, h)};
        double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
        for (auto& p : corners) {
            minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
        }
        // Truncated to whole pixels; the epsilon keeps 199.99999… from a
        // quarter turn at 200.
        const int outW = int(maxX - minX + 1e-6), outH = int(maxY - minY + 1e-6);
        if (outW < 1 || outH < 1) return nullptr;
        // y-down source point -> y-down output point.
        auto map = [&](double x, double y) {
            cv::Point2d r = rotateUp(x, h - y);
            // Subtracting the box's minimum moves the result to the origin, and outH minus y
            // returns to y down. The half pixel converts from pixel edges to OpenCV's coordinates,
            // where whole numbers are pixel centres.
            return cv::Point2f(float(r.x - minX - 0.5), float(outH - (r.y - minY) - 0.5));
        };
        // Three outer corners of the source, half a pixel beyond the first and last centres. They
        // fix an affine map completely, so the fourth corner follows. At angle 0 both triples are
        // equal and the image is unchanged.
        cv::Point2f from[3] = {{-0.5f, -0.5f}, {float(w) - 0.5f, -0.5f}, {-0.5f, float(h) - 0.5f}};
        cv::Point2f to[3] = {map(0, 0), map(w, 0), map(0, h)};
        cv::Mat M = cv::getAffineTransform(from, to);
        cv::Mat out;
        cv::warpAffine(src, out, M, cv::Size(outW, outH), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return std::make_shared<const pf::Image>(std::move(out), 1.0, pf::ImageOrientation::Up);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("rotation failed: ") + e.what());
        return nullptr;
    }
}

// Indexed by the numeric value of the image orientation: 0 gives 1 (upright), 1 gives 3 (half
// turn), 3 gives 6. The mirrored ones are 4 to 7. Values outside the table count as upright.
int DXFilter::dxr_imageOrientationToTiffOrientation(int orientation) {
    static constexpr int kTiff[8] = {1, 3, 8, 6, 2, 4, 5, 7};
    return orientation >= 0 && orientation < 8 ? kTiff[orientation] : 1;
}

pf::ImagePtr DXFilter::dxr_fixOrientation(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    // An upright image is returned as the same object, with its scale and without a render.
    if (image->orientation() == pf::ImageOrientation::Up) return image;
    return dxr_fixOrientationByCoreImage(image);
}

// Has no shortcut for upright images: they are rendered as well, with tag 1. dxr_fixOrientation
// filters them out beforehand.
pf::ImagePtr DXFilter::dxr_fixOrientationByCoreImage(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    auto input = pf::CIImage::withImage(*image);
    if (!input) return nullptr;
    int tiff = dxr_imageOrientationToTiffOrientation(static_cast<int>(image->orientation()));
    return pf::CIContext().render(input->applyingOrientation(tiff));
}

pf::ImagePtr DXFilter::dxr_fixOrientationByCoreGraphic(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    if (image->orientation() == pf::ImageOrientation::Up) return image;
    // The turned copy gets scale 1, whereas an image that was already upright keeps its own.
    return std::make_shared<const pf::Image>(image->uprightBGRA(), 1.0, pf::ImageOrientation::Up);
}

// Keeps the proportions and never enlarges.
pf::Size DXFilter::fitSize(pf::Size px, double mw, double mh) {
    const double W = px.width, H = px.height;
    // When both sides are too long, the tighter limit decides. For a 1000 x 1000 box, 4000 x 3000
    // has ratio 1.33, above 1, and becomes 1000 x 750; 3000 x 4000 becomes 750 x 1000.
    if (W > mw && H > mh) return W / H <= mw / mh ? pf::Size{W / H * mh, mh} : pf::Size{mw, H / W * mw};
    // Only the width is too long here, and shrinking it shortens the height further, so the height
    // limit still holds.
    if (W > mw) return {mw, H / W * mw};
    if (H > mh) return {W / H * mh, mh};
    return {W, H};
}

pf::ImagePtr DXFilter::dxext_imageCompressWithMaxWidth(const pf::ImagePtr& image, double maxWidth, double maxHeight) {
    // Written as a negated comparison so that a NaN limit is rejected along with zero and negative
    // ones.
    if (!pf::hasBitmap(image) || !(maxWidth > 0) || !(maxHeight > 0)) return nullptr;
    // Limits are in pixels while size() is in points, hence the scale factor.
    pf::Size px{image->size().width * image->scale(), image->size().height * image->scale()};
    pf::Size fit = fitSize(px, maxWidth, maxHeight);
    const int w = int(std::lround(fit.width)), h = int(std::lround(fit.height));
    // Very long strips can round down to nothing: 1000 x 3 fitted to a width of 100 has a height
    // of 0.3, which gives no image.
    if (w < 1 || h < 1) return nullptr;
    try {
        cv::Mat up = image->uprightBGRA(), out;
        // At the right size the pixels are taken as they are, which avoids the softening of a
        // resample.
        if (up.cols == w && up.rows == h) out = up;
        else cv::resize(up, out, cv::Size(w, h), 0, 0, w < up.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
        // The JPEG round trip happens even when nothing was resized, so transparency is lost and
        // the pixels may change slightly.
        return dxext_automaticCompress(std::make_shared<const pf::Image>(std::move(out), 1.0, pf::ImageOrientation::Up));
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("image fit failed: ") + e.what());
        return nullptr;
    }
}

pf::ImagePtr DXFilter::dxext_imageCompress(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    // Passing the image's own pixel size as the limits leaves the dimensions alone, so only the
    // recompression takes effect.
    return dxext_imageCompressWithMaxWidth(image, image->size().width * image->scale(),
                                           image->size().height * image->scale());
}

// Larger files get a lower quality: 600000 bytes give 0.8 and 300000 give 0.9. The bounds are
// exclusive, so exactly 204800 bytes gives no value, meaning the first encoding is kept.
std::optional<double> DXFilter::recompressQualityForSize(std::size_t bytes) {
    if (bytes > 1048576) return 0.7;
    if (bytes > 524288) return 0.8;
    if (bytes > 204800) return 0.9;
    return std::nullopt;
}

std::vector<std::uint8_t> DXFilter::dxext_automaticCompressData(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return {};
    auto data = image->jpegData(0.99);
    // An empty result means the encoding failed; dxext_automaticCompress passes that on as null.
    if (data.empty()) return data;
    // The first encoding decides the second quality: one recompression at most.
    if (auto quality = recompressQualityForSize(data.size())) return image->jpegData(*quality);
    return data;
}

pf::ImagePtr DXFilter::dxext_automaticCompress(const pf::ImagePtr& image) {
    auto data = dxext_automaticCompressData(image);
    if (data.empty()) return nullptr;
    return pf::Image::decode(data, 1.0);
}

pf::ImagePtr DXFilter::dxext_imageWithColor(const pf::Color& color) { return dxext_imageWithColor(color, {10, 10}); }

pf::ImagePtr DXFilter::dxext_imageWithColor(const pf::Color& color, pf::Size size) {
    // Rounded up so that a fractional size is fully covered: 10.2 becomes 11 pixels. Zero or
    // negative sides give null.
    const int w = int(std::ceil(size.width)), h = int(std::ceil(size.height));
    if (w < 1 || h < 1) return nullptr;
    pf::Rgba c = color.resolved();
    // Blue comes first because the bitmap is stored as BGRA; the components are scaled from 0..1
    // to 0..255.
    cv::Mat px(h, w, CV_8UC4, cv::Scalar(c.b * 255, c.g * 255, c.r * 255, c.a * 255));
    return std::make_shared<const pf::Image>(std::move(px), 1.0, pf::ImageOrientation::Up);
}
