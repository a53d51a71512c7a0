/*
 * Runs one page filter by its raw number and reports the run to analytics. filterWithImage wraps
 * applyFilter for callers with a completion. applyFilter rejects unusable images silently, then
 * sends a begin event, followed by either a fail event or a success and a cost event. The filters
 * themselves are chosen in runFilter.
 */
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "Platform/Foundation/Console.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>

namespace {

constexpr const char* kBeginEvent = "dx_8_1_image_filter_result_begin";
constexpr const char* kSuccEvent = "dx_8_1_image_filter_result_succ";
constexpr const char* kFailEvent = "dx_8_1_image_filter_result_fail";
constexpr const char* kCostEventPrefix = "dx_8_1_image_filter_result_cost_";
constexpr const char* kTypeUnknown = "type unknown";
constexpr const char* kResultNil = "result is nil";

// Type 1: the page redrawn upright into an opaque bitmap at its own scale;
// transparent areas come out black, as on an opaque context.
pf::ImagePtr redrawOpaque(const pf::ImagePtr& image) {
    // An upright opaque BGRA page redraws to the same pixels: share them
    // instead of drawing a copy.
    const cv::Mat& stored = image->mat();
    // All conditions are needed: a rotated page, another pixel type, row gaps or any transparency
    // requires the full redraw below.
    if (image->orientation() == pf::ImageOrientation::Up && stored.type() == CV_8UC4 && stored.isContinuous() &&
        pf::isOpaqueBGRA(stored))
        return std::make_shared<const pf::Image>(stored, image->scale(), pf::ImageOrientation::Up);
    cv::Mat up = image->uprightBGRA();
    cv::Mat alpha;
    cv::extractChannel(up, alpha, 3);
    if (cv::countNonZero(alpha != 255) > 0) {
        cv::Mat alpha4;
        // multiply works channel by channel, so alpha is repeated for the three colours. The 255
        // in fourth place leaves alpha itself unchanged until it is overwritten below.
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha, cv::Mat(alpha.size(), CV_8U, cv::Scalar(255))}, alpha4);
        // Scales colours as if drawn over black: level 200 at alpha 128 becomes 200 · 128 / 255,
        // about 100.
        cv::multiply(up, alpha4, up, 1.0 / 255.0);
        cv::Mat opaque(up.size(), CV_8U, cv::Scalar(255));
        cv::insertChannel(opaque, up, 3);
    }
    return std::make_shared<const pf::Image>(std::move(up), image->scale(), pf::ImageOrientation::Up);
}

// Each enumerator needs a case here; one without it would fall through to the null return and be
// reported as a nil result.
pf::ImagePtr runFilter(const pf::ImagePtr& image, DXFilterType type) {
    switch (type) {
        case DXFilterType::grayscale: return DXFilter::grayScale(image);
        case DXFilterType::original: return redrawOpaque(image);
        case DXFilterType::contrast: return DXFilter::contrastAndLighten(image);
        case DXFilterType::blackwhite: return DXFilter::blackWhiteWithContrastAndLighten(image);
        case DXFilterType::grayplus: return DXFilter::blackLink(image);
        case DXFilterType::magical: return DXFilter::contrastAndLightenForHueUp(image);
        case DXFilterType::noblind: return DXFilter::contrastAndNoblind(image);
        case DXFilterType::shadowless: return DXFilter::lightenAuto(image);
        case DXFilterType::wrinkleless: return DXFilter::lightenWithoutContrast(image);
    }
    return nullptr;
}

}  // namespace

DXImageFolderEffectMaker& DXImageFolderEffectMaker::shared() {
    static DXImageFolderEffectMaker maker;
    return maker;
}

std::string DXImageFolderEffectMaker::costEventName(long type) {
    std::string name = std::string(kCostEventPrefix) + filterTypeName(type);
    // The replacement contains no plus sign, so searching on from the same position ends: "a+b"
    // becomes "aplusb".
    for (auto pos = name.find('+'); pos != std::string::npos; pos = name.find('+', pos)) name.replace(pos, 1, "plus");
    return name;
}

// Returns null for every failure. Images rejected by the first checks send no events, while an
// unknown type still sends begin and then fail.
pf::ImagePtr DXImageFolderEffectMaker::applyFilter(const pf::ImagePtr& image, long type) const {
    if (!image) return nullptr;
    const pf::Size size = image->size();
    // Written as negated comparisons so that a NaN size is rejected too.
    if (!(size.width > 1) || !(size.height > 1)) return nullptr;
    if (image->mat().empty() || image->pixelWidth() <= 1 || image->pixelHeight() <= 1) return nullptr;

    const std::string name = filterTypeName(type);
    const std::string width = std::to_string(static_cast<long long>(size.width));
    const std::string height = std::to_string(static_cast<long long>(size.height));
    DXStatisticTool::trackEvent(kBeginEvent, pf::Dictionary{{"type", name}, {"width", width}, {"height", height}});

    // Started after the begin event, so the cost leaves out the time spent sending it. The steady
    // clock is not disturbed by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    pf::ImagePtr result;
    const char* failure = nullptr;
    if (auto filterType = DXFilterTypeFromRaw(type)) {
        try {
            result = runFilter(image, *filterType);
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("filter failed: ") + e.what());
            result = nullptr;
        }
        if (!result) failure = kResultNil;
    } else {
        failure = kTypeUnknown;
    }
    if (failure) {
        DXStatisticTool::trackEvent(
            kFailEvent, pf::Dictionary{{"code", failure}, {"type", name}, {"width", width}, {"height", height}});
        return nullptr;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string cost =
        std::to_string(static_cast<long long>(std::chrono::duration<double, std::milli>(elapsed).count()));
    DXStatisticTool::trackEvent(kSuccEvent,
                                pf::Dictionary{{"cost", cost}, {"type", name}, {"width", width}, {"height", height}});
    DXStatisticTool::trackEvent(costEventName(type), pf::Dictionary{{"cost", cost}, {"width", width}, {"height", height}});
    return result;
}

// Runs synchronously: completion is called once, on the calling thread, before this returns. It
// may be empty, but the filter and its events still run.
void DXImageFolderEffectMaker::filterWithImage(const pf::ImagePtr& image, long type,
                                               const std::function<void(const pf::ImagePtr&)>& completion) const {
    pf::ImagePtr result;
    if (pf::hasBitmap(image)) result = applyFilter(image, type);
    // A missing bitmap and a failed filter both arrive as emptyImage(), so the receiver can't tell
    // them apart.
    if (completion) completion(result ? result : pf::emptyImage());
}
