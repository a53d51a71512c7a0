/*
 * Sharpens a page, measures its size and grey levels, and evens out its lighting with a gamma
 * chosen per pixel. The statistics and the gamma both start from the same grey conversion. The
 * gamma then compares each pixel with a blurred, inverted copy of its neighbourhood.
 */
#include "DXPhotoEngine/ExtraFilters/DXExtraFilters.h"

#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

pf::Dictionary DXImageFeature::toMap() const {
    return pf::Dictionary{{"minlen", std::to_string(minlen)},
                          {"maxlen", std::to_string(maxlen)},
                          {"channels", std::to_string(channels)},
                          {"mean", std::to_string(mean)},
                          {"stddev", std::to_string(stddev)}};
}

pf::ImagePtr DXExtraFilters::sharpWithDefault(const pf::ImagePtr& image, bool useDefault, double light, double contrast) {
    if (!pf::hasBitmap(image)) return nullptr;
    try {
        cv::Mat a = pf::imageToMat(*image);
        // With useDefault set, light and contrast are ignored. The defaults take 100 to 120, while
        // 8 falls to 0 and 210 saturates at 255.
        const double gain = useDefault ? 1.3 : contrast, offset = useDefault ? -10 : light;
        cv::Mat b;
        a.convertTo(b, a.type(), gain, offset);
        cv::GaussianBlur(b, b, cv::Size(3, 3), 2.0, 0, cv::BORDER_DEFAULT);
        // The weights add up to 1, so flat areas keep their level; a 120 among 100s becomes 600 −
        // 400 = 200.
        const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
        cv::Mat o;
        cv::filter2D(b, o, b.depth(), kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
        return pf::matToImage(o);
    } catch (const cv::Exception&) {
        return nullptr;
    }
}

cv::Mat DXExtraFilters::cvMatGrayFromAdjustedUIImage(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return {};
    cv::Mat m = pf::imageToMat(*image);
    if (m.channels() == 1) return m;
    cv::Mat g;
    cv::cvtColor(m, g, m.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return g;
}

DXImageFeature DXExtraFilters::dxImageFeature(const pf::ImagePtr& image) {
    DXImageFeature f;
    if (!pf::hasBitmap(image)) return f;
    cv::Mat m = pf::imageToMat(*image);
    f.channels = m.channels();
    f.minlen = std::min(m.rows, m.cols);
    f.maxlen = std::max(m.rows, m.cols);
    cv::Mat g = cvMatGrayFromAdjustedUIImage(image);
    cv::Scalar mean, stddev;
    cv::meanStdDev(g, mean, stddev);
    f.mean = std::int32_t(mean[0]);
    f.stddev = std::int32_t(stddev[0]);
    return f;
}

// A surround of 128 gives exponent 1 and no change. For value 64, a surround of 255 gives 127 and
// a surround of 0 gives 16.
std::uint8_t DXExtraFilters::localGamma(std::uint8_t value, std::uint8_t surround) {
    const float e = float(std::pow(2.0, (128.0 - surround) / 128.0));
    return std::uint8_t(255 * std::pow(value / 255.0, double(e)));
}

pf::ImagePtr DXExtraFilters::partialGanmaCorrection(const pf::ImagePtr& image) {
    cv::Mat g = cvMatGrayFromAdjustedUIImage(image);
    if (g.empty()) return nullptr;
    // Inverted before the blur, so dark surroundings give a high surround and thus an exponent
    // below 1, which brightens.
    cv::Mat mk = 255 - g;
    cv::GaussianBlur(mk, mk, cv::Size(41, 41), 4.0, 0, cv::BORDER_DEFAULT);
    cv::Mat out(g.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, g.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* gv = g.ptr<std::uint8_t>(y);
            const auto* mv = mk.ptr<std::uint8_t>(y);
            auto* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < g.cols; ++x) o[x] = localGamma(gv[x], mv[x]);
        }
    });
    return pf::matToImage(out);
}
