#pragma once
// Conversions between the app's image and OpenCV matrices with the rules the
// engine's OpenCV code is written against:
//  - image to matrix: the bitmap as stored (the orientation flag is NOT
//    applied); a grey bitmap gives 1 channel, a colour one 4 channels in the
//    order red, green, blue, fourth byte. With alpha off the fourth byte is
//    255 and colours are composited over black (as a drawing without alpha
//    would); with alpha on it is the image's straight alpha.
//  - matrix to image: 1 channel gives a grey image, 3 channels (RGB) an opaque
//    colour image, 4 channels (RGBA) a colour image with straight alpha; scale
//    1, orientation up. Non-continuous matrices are copied.

#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

namespace pf {

cv::Mat imageToMat(const Image& image, bool alphaExist = false);
// Always 4 channels RGBA (grey bitmaps expanded), for code that needs colour.
cv::Mat imageToRGBAMat(const Image& image, bool alphaExist = false);
// Nothing for an empty matrix or an unsupported type.
ImagePtr matToImage(const cv::Mat& mat);
// An image object without a bitmap: what operations that must always deliver
// an image hand over when there is nothing to show.
ImagePtr emptyImage();
// True when every pixel of an 8-bit BGRA matrix has alpha 255 (one parallel
// scan, no copy); false for other matrix types.
bool isOpaqueBGRA(const cv::Mat& mat);
// The image's stored BGRA pixels, shared, when they are opaque: then
// imageToMat(image, either flag) holds the same values with red and blue
// swapped, and code whose result does not depend on that order (or that
// swaps its channel weights) can skip the conversion. Empty otherwise.
cv::Mat opaqueStoredBGRA(const Image& image);
inline bool hasBitmap(const ImagePtr& image) { return image && !image->mat().empty(); }

}  // namespace pf
