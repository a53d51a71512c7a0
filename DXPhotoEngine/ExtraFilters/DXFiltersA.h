#pragma once
// Histogram-driven page lightening and colour replacement: narrow light
// peaks of the grey histogram flood-filled white, and a black and a white
// point chosen from the histogram with the page stretched between them.
// Synchronous, stateless, any thread.

#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/CIImage.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class DXFiltersA {
public:
    DXFiltersA() = delete;

    // Inclusive (low, high) ranges of grey levels.
    using RangeList = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Grey levels from low to high (inclusive) that never seed a fill.
    struct SkipColor {
        std::uint8_t low = 255, high = 255;
    };

    // Page filters; no image for a page without a bitmap or a failed step.
    static pf::ImagePtr contrastAndLightenByAutoSelection(const pf::ImagePtr& image);
    static pf::ImagePtr contrastAndLightenForBrightness(const pf::ImagePtr& image);
    // Dark unsaturated content darkened, everything else lightened; the
    // receiver itself for a side of 10 points or less.
    static pf::ImagePtr contrastAndLightenByBlackAndColorful(const pf::ImagePtr& image);
    // Ink kept, paper dodged, colourful regions protected; the chain follows
    // how colourful the page is. The receiver itself for a side of 10 points
    // or less.
    static pf::ImagePtr contrastAndLightenForHueFlat(const pf::ImagePtr& image);
    // The page's colourfulness (0 for a grey page) and its grey mean.
    struct HueFlatMeasures {
        double colourfulness = 0, greyMean = 0;
    };
    static HueFlatMeasures hueFlatMeasures(const cv::Mat& page);
    // The paper area found by adaptive threshold, lightened by dodging;
    // grey-colour detection keeps coloured parts from being washed out.
    static pf::ImagePtr contrastAndLightenForGroundArea(const pf::ImagePtr& image);
    // 255 on paper (adaptively light and every channel above 110), else 0.
    static cv::Mat groundAreaMask(const cv::Mat& page);
    // The adaptive threshold's block size for a page of that size.
    static int groundAreaBlockSize(int rows, int cols);
    // 255 where a pixel is dark and unsaturated (colour) or dark (grey).
    static cv::Mat darkUnsaturatedMask(const cv::Mat& page);

    // Matrix operations; `mat` is changed in place. Empty matrix on failure.
    static cv::Mat selectAndLighten(cv::Mat& mat);
    static cv::Mat lightenForPeak(cv::Mat& mat);
    static void floodReplaceImage(cv::Mat& mat, const RangeList& ranges, const cv::Scalar& fillColor,
                                  SkipColor skipColor);
    static void replaceImage(cv::Mat& mat, const RangeList& ranges, const cv::Scalar& color);

    // The 256-bin grey histogram both filters read: values 0..254 count in
    // their own bin, 255 is never counted.
    static std::array<float, 256> greyHistogram(const cv::Mat& mat);
    // The ranges selectAndLighten floods for a histogram.
    static RangeList lightPeakRanges(const std::array<float, 256>& h);
    // The white cut-off selectAndLighten clamps to before its stretch.
    static int brightCutoff(const std::array<float, 256>& h);
    // The black and white points lightenForPeak clamps to.
    static std::pair<int, int> peakBounds(const std::array<float, 256>& h);

    // Luminosity blend: the background's hue and saturation with the input's
    // luminosity, out-of-range colours clipped keeping their luminosity. With
    // the roles swapped it is the colour blend (the input's hue and
    // saturation on the background's luminosity).
    static pf::CIImagePtr luminosityBlend(const pf::CIImagePtr& input, const pf::CIImagePtr& background,
                                          const pf::Rect& extent);
};
