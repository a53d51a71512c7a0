// Pins the exact pixels every page filter and the full page render give on
// fixed photos, so that work on how images travel through the filter chain
// (shared buffers, parallel loops) can be shown to change no output byte.
// A digest differs when any pixel, the size, the pixel type or the
// orientation of a result differs.

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "DXPhotoEngine/tests/AnnotatedPageFixture.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// FNV-1a over the shape, the orientation and every row's pixel bytes (row
// padding left out).
std::uint64_t digest(const pf::ImagePtr& image) {
    std::uint64_t h = 1469598103934665603ull;
    auto eat = [&](const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    if (!image) return 0;
    const cv::Mat& m = image->mat();
    const int shape[] = {m.rows, m.cols, m.type(), int(image->orientation())};
    eat(shape, sizeof shape);
    for (int y = 0; y < m.rows; ++y) eat(m.ptr(y), m.cols * m.elemSize());
    return h;
}

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// The fixture photos: a colour photo above the size where the "Magical"
// filter works unscaled (its page edge is anti-aliased into alpha), a
// smaller one in its scaled band with a translucent strip (the opaque redraw
// and the over-black drawing paths), a small grey page below the smallest
// band, and the first photo made fully opaque, as a camera's photos are.
constexpr int kPhotos = 4;

pf::ImagePtr fixturePhoto(int which) {
    switch (which) {
        case 0: return enginetest::imageOf(enginetest::photoWithColour(1400, 1050));
        case 3: {
            cv::Mat m = enginetest::photoWithColour(1400, 1050);
            m.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
            return enginetest::imageOf(m);
        }
        case 1: {
            cv::Mat m = enginetest::photoWithColour(720, 540);
            m(cv::Rect(0, 500, 720, 40)).forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 128; });
            return enginetest::imageOf(m);
        }
        default: {
            cv::Mat grey;
            cv::cvtColor(enginetest::documentPage(300, 220), grey, cv::COLOR_BGRA2GRAY);
            return std::make_shared<const pf::Image>(grey, 1.0, pf::ImageOrientation::Up);
        }
    }
}

// Digests of the known-good results: [photo][filter type 0..8].
constexpr const char* kFilterDigests[kPhotos][9] = {
    {"2aebb0d3314c7f9e", "24b80f42b058cb83", "8db8cbe47bd7b894", "750c1e0253999c57", "4e6f396c47c3218a",
     "9c092096991a6412", "b01678c6df6dc991", "e9030d2789c0f5ca", "3f7216a48df8eb40"},
    {"f798b551e75c59ce", "23f53a1c11a5ef6d", "0b27156e9391e989", "1b5c684b422c4188", "a7c1211247a698ce",
     "80246c07bc2a4850", "2397273be00ac7a4", "3c7bf0987c28805b", "51ba4a7c8ff4a670"},
    {"661661e2133aadf8", "661661e2133aadf8", "33cec0779b4d9a60", "0df416de23bc6090", "7dac24dd237ac53b",
     "4d511021394a725a", "80c3c224aa4256e8", "0b8d57fe6d0f89e2", "af1acbaf01f4de25"},
    {"fe6255abd4534a5e", "490e2fa87e547d3a", "d56cbbd408ea7bc6", "b232444cf501c483", "05ebabd73a4a637d",
     "1c8987ea0c9e3a02", "4f249d41fe04f021", "2f620b53d510fa09", "6604f2b1fbf2a357"},
};
// Of the full page render of photos 0 and 3 (the watermark in its default
// colour "fill_absolute_black_3" from the colour table).
constexpr const char* kFullPageDigests[2] = {"e020c8e3ce2291ea", "e9c86c06e13abe30"};

class FilterOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        DXKVPool::install();
        DXAnalyticsService::shared().reset();
    }
    fwtest::TempSandbox sandbox;
};

}  // namespace

TEST_F(FilterOutputTest, EveryFilterTypeGivesTheSamePixelsAsBefore) {
    auto& maker = DXImageFolderEffectMaker::shared();
    for (int photo = 0; photo < kPhotos; ++photo) {
        const auto input = fixturePhoto(photo);
        const auto before = digest(input);
        for (long type = 0; type <= 8; ++type) {
            auto out = maker.applyFilter(input, type);
            ASSERT_TRUE(out) << "photo " << photo << " filter " << type;
            EXPECT_EQ(hex(digest(out)), kFilterDigests[photo][type]) << "photo " << photo << " filter " << type;
        }
        // The filters never write into the photo they were given.
        EXPECT_EQ(digest(input), before) << "photo " << photo;
    }
}

TEST_F(FilterOutputTest, FullPageRenderGivesTheSamePixelsAsBefore) {
    constexpr int W = 1400, H = 1050;
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "pinned");
    cv::Mat stampPixels(120, 160, CV_8UC4, cv::Scalar(0, 0, 200, 200));
    cv::circle(stampPixels, cv::Point(80, 60), 40, cv::Scalar(255, 255, 255, 255), 6, cv::LINE_AA);
    ASSERT_TRUE(enginetest::writeAnnotatedStamp(*doc, stampPixels));
    auto info = enginetest::annotatedPageRecord({150, 90}, {W - 120.0, 100}, {135, H - 70.0}, {W - 140.0, H - 80.0});

    auto& maker = DXImageFolderEffectMaker::shared();
    const int photos[] = {0, 3};
    for (int k = 0; k < 2; ++k) {
        auto corrected = maker.correctImage(fixturePhoto(photos[k]), info);
        ASSERT_TRUE(corrected);
        auto filtered = maker.applyFilter(corrected, info->filterType());
        ASSERT_TRUE(filtered);
        auto page = maker.effectImageWithOverlays(filtered, doc, 0, info, 335, 600);
        ASSERT_TRUE(page);
        EXPECT_EQ(hex(digest(page)), kFullPageDigests[k]) << "photo " << photos[k];
    }
}
