#pragma once
// Page filters that no filter type dispatches to: sharpening, image
// statistics and local gamma correction. Synchronous, stateless, any thread.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <cstdint>

// Size, channel count and grey-level spread of a page bitmap.
struct DXImageFeature {
    std::int32_t minlen = 0, maxlen = 0, channels = 0, mean = 0, stddev = 0;
    // "minlen", "maxlen", "channels", "mean", "stddev" as decimal text.
    pf::Dictionary toMap() const;
};

class DXExtraFilters {
public:
    DXExtraFilters() = delete;

    // Linear gain and offset (1.3 and −10 by default), a light blur and a
    // 3 × 3 sharpening kernel.
    static pf::ImagePtr sharpWithDefault(const pf::ImagePtr& image, bool useDefault, double light, double contrast);
    // The page bitmap's grey matrix (OpenCV's BGR weights on RGB data).
    static cv::Mat cvMatGrayFromAdjustedUIImage(const pf::ImagePtr& image);
    static DXImageFeature dxImageFeature(const pf::ImagePtr& image);
    // Brightens pixels in dark surroundings and darkens those in bright ones.
    static pf::ImagePtr partialGanmaCorrection(const pf::ImagePtr& image);
    static pf::ImagePtr localColorCorrection(const pf::ImagePtr& image) { return partialGanmaCorrection(image); }
    // The per-pixel rule of the local gamma: v^(2^((128 − surround) / 128)).
    static std::uint8_t localGamma(std::uint8_t value, std::uint8_t surround);
};
