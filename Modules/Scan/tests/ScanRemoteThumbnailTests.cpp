// Style thumbnails named by web address: which addresses are fetched, and
// which answers are decoded.

#include "Modules/Scan/ScanMode/DXScanRemoteThumbnail.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

TEST(ScanRemoteThumbnail, OnlyHttpsAddressesWithAHostAreFetched) {
    struct Case {
        const char* name;
        bool web;
        bool fetched;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"https://cdn.example.com/card_left", true, true},
             {"http://cdn.example.com/card_left", true, false},
             {"https:///card_left", true, false},
             {"httpx://cdn.example.com/card", true, false},
             {"file:///etc/passwd_left", false, false},
             {"scan_id_card_preview_single_left", false, false},
         }) {
        EXPECT_EQ(DXScanRemoteThumbnail::isWebAddress(c.name), c.web) << c.name;
        EXPECT_EQ(DXScanRemoteThumbnail::isFetchable(c.name), c.fetched) << c.name;
    }
}

TEST(ScanRemoteThumbnail, AnswersAreBoundedBeforeTheyAreDecoded) {
    auto png = [](int w, int h) { return pf::Image::fromMat(cv::Mat(h, w, CV_8UC4, cv::Scalar(40, 80, 120, 255)))->pngData(); };
    auto small = DXScanRemoteThumbnail::decodeBounded(png(120, 80), "https://a.example/t");
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->size().width, 60);  // two pixels a point
    // Too many pixels (a small file that would decode into a huge frame).
    EXPECT_FALSE(DXScanRemoteThumbnail::decodeBounded(png(2500, 1700), "https://a.example/t"));
    // Not an image, and too many bytes.
    EXPECT_FALSE(DXScanRemoteThumbnail::decodeBounded(std::vector<std::uint8_t>(64, 'x'), "https://a.example/t"));
    auto big = png(120, 80);
    big.resize(DXScanRemoteThumbnail::kMaxBytes + 1, 0);
    EXPECT_FALSE(DXScanRemoteThumbnail::decodeBounded(big, "https://a.example/t"));
}

}  // namespace
