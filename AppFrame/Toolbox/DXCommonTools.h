#pragma once
// Common tools: clamping, fit scaling, a safe dictionary lookup, cropping in
// display coordinates and thumbnails.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

#include <optional>
#include <string>

class DXCommonTools {
public:
    DXCommonTools() = delete;
    static double makeFloat(double value, double min, double max);
    static bool checkSizeIsEmpty(pf::Size size);
    // 1 when either size is empty; ratios compared in single precision.
    static double checkFitScaleWithSize(pf::Size size, pf::Size maxSize);
    static pf::Size checkFitSizeWithImage(const pf::Image& image, pf::Size maxSize);
    static std::string checkStringForKey(const std::string& key, const std::optional<pf::Dictionary>& dict,
                                         const std::string& holder);
    // `rect` in the image's points as displayed. Nothing when the rectangle
    // misses the image or the image has no height.
    static pf::ImagePtr cropImage(const pf::Image& image, const pf::Rect& rect);
    // The shorter side becomes maxPixelSize pixels (scale 1); nothing for a
    // zero-height image.
    static pf::ImagePtr thumbnailOfImage(const pf::Image& image, double maxPixelSize);
};
