#pragma once
// The engine's image operations: perspective correction and image utilities,
// the page filters and their masks. Every operation takes the image it works
// on as its first argument, returns a new image (or nothing) and never
// changes its input. All are synchronous, hold no state and may run on any
// thread; OpenCV failures are caught here and give no image.
//
// Corner points are in the image's own space as displayed: origin top left,
// y down, in the image's points.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/CIImage.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <vector>

class DXImageFolderImageInfoObj;
class Quadrilateral;

class DXFilter {
public:
    DXFilter() = delete;

    // --- Perspective correction and image utilities -------------------------

    // Nothing when the left edge has no height or the top edge no width.
    // The result keeps the input's scale and orientation flag.
    static pf::ImagePtr cgImageCropAndPerspectiveCorrection(const pf::ImagePtr& image, pf::Point topLeft,
                                                            pf::Point topRight, pf::Point bottomLeft,
                                                            pf::Point bottomRight);
    static pf::ImagePtr cgImageCropAndPerspectiveCorrectionWithImageInfoObj(const pf::ImagePtr& image,
                                                                            const DXImageFolderImageInfoObj* info);
    // Scale 1, upright.
    static pf::ImagePtr cgImageCropAndPerspectiveCorrectionWithQuadrilateral(const pf::ImagePtr& image,
                                                                             const Quadrilateral* quad);
    // The unrendered filter result; the input's own filter image for
    // degenerate corners; nothing without a bitmap.
    static pf::CIImagePtr ciImageCropAndPerspectiveCorrectionWithTopLeft(const pf::ImagePtr& image,
                                                                         pf::Point topLeft, pf::Point topRight,
                                                                         pf::Point bottomLeft, pf::Point bottomRight);
    // OpenCV four-point warp to the shorter of each pair of opposite sides.
    static pf::ImagePtr cropAndWarpImage(const pf::ImagePtr& image, pf::Point topLeft, pf::Point topRight,
                                         pf::Point bottomLeft, pf::Point bottomRight);
    static pf::Size cropAndWarpSize(pf::Size imageSize, pf::Point topLeft, pf::Point topRight, pf::Point bottomLeft,
                                    pf::Point bottomRight);

    // Turned by angle radians (positive: counter-clockwise as displayed).
    static pf::ImagePtr dxr_rotatedByAngle(const pf::ImagePtr& image, double angle);
    static pf::ImagePtr dxr_fixOrientation(const pf::ImagePtr& image);
    static pf::ImagePtr dxr_fixOrientationByCoreImage(const pf::ImagePtr& image);
    static pf::ImagePtr dxr_fixOrientationByCoreGraphic(const pf::ImagePtr& image);
    // Orientation flag 0..7 to the TIFF/EXIF number 1..8 (1 for others).
    static int dxr_imageOrientationToTiffOrientation(int orientation);

    static pf::ImagePtr dxext_imageCompressWithMaxWidth(const pf::ImagePtr& image, double maxWidth, double maxHeight);
    static pf::ImagePtr dxext_imageCompress(const pf::ImagePtr& image);
    static pf::ImagePtr dxext_automaticCompress(const pf::ImagePtr& image);
    static std::vector<std::uint8_t> dxext_automaticCompressData(const pf::ImagePtr& image);
    // The JPEG quality of the second encoding for a first encoding of this
    // many bytes at 0.99, or nothing when the first one is kept.
    static std::optional<double> recompressQualityForSize(std::size_t bytes);
    // The size dxext_imageCompressWithMaxWidth fits pixels into.
    static pf::Size fitSize(pf::Size pixels, double maxWidth, double maxHeight);
    static pf::ImagePtr dxext_imageWithColor(const pf::Color& color);
    static pf::ImagePtr dxext_imageWithColor(const pf::Color& color, pf::Size size);

    // --- OpenCV page filters ---------------------------------------------------

    static pf::ImagePtr grayScale(const pf::ImagePtr& image);                          // type 0
    static pf::ImagePtr contrastAndLighten(const pf::ImagePtr& image);                 // type 2
    static pf::ImagePtr blackWhiteWithContrastAndLighten(const pf::ImagePtr& image);   // type 3
    static pf::ImagePtr contrastAndLightenForHueUp(const pf::ImagePtr& image);         // type 5
    // Clamps 1- and 4-channel matrices in place; others are left unchanged.
    static void thresholdMinAndMax(cv::Mat& mat, std::uint8_t min, std::uint8_t max);

    // Working size of the "Magical" filter's masks for a page of cols x rows.
    struct HueUpWorkingSize {
        bool scaled;
        float scale;
        int cols, rows;
        int window;      // b
        int kernelSide;  // k
    };
    static HueUpWorkingSize hueUpWorkingSize(int cols, int rows);

    // --- Link filters ------------------------------------------------------------

    static pf::ImagePtr preprocess(const pf::ImagePtr& image);
    // Character boxes in image points, clipped to the image, empty ones left out.
    static std::vector<pf::Rect> findTextRects(const pf::ImagePtr& image);
    static std::vector<std::vector<cv::Point>> findFaceContours(const pf::ImagePtr& image);
    static pf::ImagePtr imageMaskByHumanArea(const pf::ImagePtr& image, bool atImageSize);
    static pf::ImagePtr imageMaskByColorfulAlpha(const pf::ImagePtr& image, std::uint8_t cap);
    static pf::ImagePtr textLink(const pf::ImagePtr& image, bool mayReduce);
    // Text image from a page and its character boxes (image pixels).
    static pf::ImagePtr textLinkWithRects(const pf::ImagePtr& image, const std::vector<pf::Rect>& boxes,
                                          bool mayReduce);
    static pf::ImagePtr blackLink(const pf::ImagePtr& image);               // type 4
    static pf::ImagePtr lightenAuto(const pf::ImagePtr& image);             // type 7
    static pf::ImagePtr lightenWithoutContrast(const pf::ImagePtr& image);  // type 8

    // --- Colour-blind correction ---------------------------------------------------

    static constexpr const char* kDeuteranopeLookup = "lut_blindness_deuteranope_correct";
    static constexpr const char* kProtanopeLookup = "lut_blindness_protanope_correct";
    static pf::ImagePtr contrastAndNoblind(const pf::ImagePtr& image);  // type 6
    // Sum of the variances of the first three channels; 0 for no pixels.
    static double stdevForCGImage(const pf::ImagePtr& image);
    static double scoreForCIImage(const pf::CIImagePtr& image, const pf::Rect& extent);
    // CPU colour lookup through a 512 x 512 cube image; nothing for a lookup
    // image of another size.
    static pf::ImagePtr bitmapTransition(const pf::ImagePtr& image, const pf::ImagePtr& lutImage);
    // RGBA pixels, premultiplied alpha; empty when the image has no bitmap.
    static cv::Mat createRGBABitmapFromImage(const pf::ImagePtr& image);
};
