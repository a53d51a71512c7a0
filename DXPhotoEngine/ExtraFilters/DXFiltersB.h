#pragma once
// Grey, black-and-white, ink and false-colour page filters, histogram
// pictures and the grey-link page with its watershed region mask. No filter
// type dispatches to these; they are operations for callers. Synchronous,
// stateless, any thread. Every entry point gives nothing for an image
// without a bitmap and never lets an OpenCV error escape.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <vector>

class DXFiltersB {
public:
    DXFiltersB() = delete;

    // Grey page with ink found by an adaptive threshold after an unsharp mask.
    static pf::ImagePtr grayScaleZaza(const pf::ImagePtr& image);
    // Grey page with the background (a dilated, blurred estimate) removed.
    static pf::ImagePtr grayScaleEnhance(const pf::ImagePtr& image);
    // Dilation radius grayScaleEnhance uses for a page whose shorter side is
    // m points; 0 means the plain tonal page is returned.
    static int enhanceRadius(int m);
    // Grey page with ink kept and the paper flattened against a dilated estimate.
    static pf::ImagePtr grayInkJek(const pf::ImagePtr& image);
    // Grey page: text binarised, picture regions kept as stretched grey.
    static pf::ImagePtr grayInkLess(const pf::ImagePtr& image);
    // Black-and-white page: adaptive threshold combined with a fixed cut.
    static pf::ImagePtr blackWhiteDynamic(const pf::ImagePtr& image);
    // Black-and-white page by Otsu's threshold.
    static pf::ImagePtr blackWhite(const pf::ImagePtr& image);
    // Black-and-white page by the engine's iterated integral threshold.
    static pf::ImagePtr blackWhiteIterator(const pf::ImagePtr& image);
    // Saturated parts in banded false colours, the rest as the grey page.
    static pf::ImagePtr rainbowForGray(const pf::ImagePtr& image);

    // Block size grayScaleZaza uses for a grey matrix of this size.
    static int zazaBlockSize(int rows, int cols);
    // The fixed cut blackWhiteDynamic combines with its adaptive threshold.
    static double dynamicFixedThreshold(double mean);

    // Histogram pictures: the page's grey histogram on a white 1-channel
    // canvas, or its three channel histograms on a white colour canvas
    // (pages with fewer than three channels give the grey one).
    static pf::ImagePtr grayHistogram(const pf::ImagePtr& image);
    static pf::ImagePtr colorHistogram(const pf::ImagePtr& image);
    // Draws src's first-channel histogram, scaled to dst's height, on dst,
    // with a vertical and a horizontal guide line through the middle.
    static void drawHistogramWithColor(const cv::Scalar& colour, const cv::Mat& src, cv::Mat& dst);

    // One-channel grey page of the image's size: grey tones inside regions
    // of the region mask, local thresholds inside the text boxes (image
    // pixels), face outlines kept in grey, the person (mask image) lightened.
    static pf::ImagePtr grayLinkWithTextRects(const pf::ImagePtr& image, const std::vector<pf::Rect>& textRects,
                                              const std::vector<std::vector<cv::Point>>& faceContours,
                                              const pf::ImagePtr& maskImage);
    // The grey link page of the sharpened image, from its text boxes, face
    // outlines and person mask; each step's duration goes to the console.
    static pf::ImagePtr grayLink(const pf::ImagePtr& image);
    // Colour page lightened through the grey link page by a colour dodge;
    // the person keeps its (screened) pixels. Without a person mask the
    // dodged page is given as it stands.
    // The page's colours over the grey link's lightness, the person keeping
    // its own pixels; coloured and dark areas blend back into the page.
    static pf::ImagePtr lightenLink(const pf::ImagePtr& image);
    static pf::ImagePtr lightenLink0(const pf::ImagePtr& image);
    // Watershed region mask of a 3-channel 8-bit matrix: 255 for the grown
    // regions, 1 for the seeded background, 0 on boundaries, or all 0.
    static cv::Mat regionMask(const cv::Mat& colour);

private:
    // regionMask without its error guard, for callers that have their own.
    static cv::Mat regionMaskOf(const cv::Mat& colour);
};
