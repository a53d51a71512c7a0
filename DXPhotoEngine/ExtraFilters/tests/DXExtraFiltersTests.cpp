/*
 * Checks on flat, opaque grey pages and single tone pairs, where the expected pixel or statistic
 * can be worked out by hand.
 */
#include "DXPhotoEngine/ExtraFilters/DXExtraFilters.h"

#include <gtest/gtest.h>

namespace {
pf::ImagePtr grey(int w, int h, int v) {
    // cv::Mat takes rows before columns, hence h ahead of w.
    return std::make_shared<const pf::Image>(cv::Mat(h, w, CV_8UC4, cv::Scalar(v, v, v, 255)), 1.0,
                                             pf::ImageOrientation::Up);
}
}  // namespace

TEST(DXExtraFilters, LocalGammaFollowsTheSurroundings) {
    struct Case {
        // A light surround lifts a tone: 64 under 255 gives about 255 × √(64/255) = 127. A dark
        // one lowers it: 128 under 0 gives about 255 × (128/255)² = 64.
        int value, surround, expected;
    } cases[] = {{100, 128, 100}, {64, 255, 127}, {128, 0, 64}, {255, 0, 255}, {0, 255, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(DXExtraFilters::localGamma(c.value, c.surround), c.expected, 1) << c.value << " " << c.surround;
}

TEST(DXExtraFilters, FeatureMapAndSharpenDefaults) {
    auto f = DXExtraFilters::dxImageFeature(grey(1500, 900, 120));
    EXPECT_EQ(f.minlen, 900);
    EXPECT_EQ(f.maxlen, 1500);
    EXPECT_EQ(f.channels, 4);
    // Averaging in the alpha of 255 would give about 154.
    EXPECT_EQ(f.mean, 120);
    EXPECT_EQ(f.stddev, 0);
    // The map must reflect later edits to the field.
    f.minlen = 1500;
    EXPECT_EQ(f.toMap().at("minlen").asString(), "1500");

    // Flat page: the blur and the kernel keep it flat, the gain does not.
    auto sharpDefault = DXExtraFilters::sharpWithDefault(grey(40, 40, 100), true, 0, 1);
    ASSERT_TRUE(sharpDefault);
    EXPECT_NEAR(sharpDefault->uprightBGRA().at<cv::Vec4b>(20, 20)[1], 120, 1);  // 100 × 1.3 − 10
    auto plain = DXExtraFilters::sharpWithDefault(grey(40, 40, 100), false, 0, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->uprightBGRA().at<cv::Vec4b>(20, 20)[1], 100);
}
