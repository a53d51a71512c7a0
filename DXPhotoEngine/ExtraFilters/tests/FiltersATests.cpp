#include "DXPhotoEngine/ExtraFilters/DXFiltersA.h"

#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Histogram = std::array<float, 256>;

Histogram histogramOf(const std::map<int, float>& bins) {
    Histogram h{};
    for (const auto& [bin, count] : bins) h[bin] = count;
    return h;
}

pf::ImagePtr imageOf(const cv::Mat& m) {
    return std::make_shared<const pf::Image>(m.clone(), 1.0, pf::ImageOrientation::Up);
}

// A paper page of tones 199/200/201 in stripes with a dark block of ink.
cv::Mat paperWithInk(int paperTone, int inkTone) {
    cv::Mat m(60, 60, CV_8UC4);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            int v = paperTone + (x % 4 == 0 ? -1 : x % 4 == 2 ? 1 : 0);
            if (x >= 20 && x < 40 && y >= 20 && y < 40) v = inkTone;
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
        }
    return m;
}

}  // namespace

TEST(DXFiltersA, HistogramNeverCountsWhite) {
    cv::Mat m(10, 10, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    m(cv::Rect(0, 0, 5, 2)).setTo(cv::Scalar(254, 254, 254, 255));
    const auto h = DXFiltersA::greyHistogram(m);
    EXPECT_EQ(h[255], 0);
    EXPECT_EQ(h[254], 10);
    float total = 0;
    for (float v : h) total += v;
    EXPECT_EQ(total, 10);
    EXPECT_EQ(DXFiltersA::greyHistogram(cv::Mat(4, 4, CV_8UC1, cv::Scalar(255)))[255], 0);
}

TEST(DXFiltersA, LightPeakRanges) {
    // A narrow peak at 200 over dark content at 50.
    std::map<int, float> narrow{{50, 800}, {199, 50}, {200, 100}, {201, 50}};
    // A peak at 200 whose left flank falls slowly over 60 bins.
    std::map<int, float> wide{{50, 800}, {200, 100}};
    for (int i = 1; i <= 60; ++i) wide[200 - i] = float(100 - i);
    // The same narrow peak below 96 is never a candidate.
    std::map<int, float> dark{{30, 800}, {89, 50}, {90, 100}, {91, 50}};
    // A lone one-bin spike has no flanks to account for.
    std::map<int, float> spike{{50, 800}, {200, 200}};
    struct Case {
        const char* name;
        std::map<int, float> bins;
        DXFiltersA::RangeList expected;
    } cases[] = {{"narrow", narrow, {{198, 202}}}, {"wide", wide, {}}, {"dark", dark, {}}, {"spike", spike, {}}};
    for (const auto& c : cases) EXPECT_EQ(DXFiltersA::lightPeakRanges(histogramOf(c.bins)), c.expected) << c.name;
}

TEST(DXFiltersA, BrightCutoff) {
    EXPECT_EQ(DXFiltersA::brightCutoff(histogramOf({{50, 800}, {201, 200}})), 202);
    EXPECT_EQ(DXFiltersA::brightCutoff(histogramOf({{50, 800}})), 255);        // half reached first
    EXPECT_EQ(DXFiltersA::brightCutoff(histogramOf({{254, 100}, {50, 900}})), 255);  // capped
    EXPECT_EQ(DXFiltersA::brightCutoff(Histogram{}), 255);
}

TEST(DXFiltersA, PeakBounds) {
    struct Case {
        const char* name;
        std::map<int, float> bins;
        int lower, upper;
    } cases[] = {
        {"nothing counted", {}, 15, 225},
        // First bounds 104..128 are closer than 31; the peak at 127 keeps them.
        {"bounds too close", {{127, 500}, {110, 499}, {105, 1}}, 15, 225},
        // A dominant narrow dark peak makes the white point 255.
        {"narrow dark peak", {{30, 900}, {200, 100}}, 15, 255},
        // A dominant narrow light peak drops the black point to 0.
        {"narrow light peak", {{150, 1000}}, 0, 225},
        // Paper at 180 with ink at 30.
        {"paper and ink", {{180, 900}, {30, 100}}, 0, 225},
    };
    for (const auto& c : cases) {
        const auto [lower, upper] = DXFiltersA::peakBounds(histogramOf(c.bins));
        EXPECT_EQ(lower, c.lower) << c.name;
        EXPECT_EQ(upper, c.upper) << c.name;
    }
}

TEST(DXFiltersA, FloodReplaceImage) {
    // 4 channels: the paper patch is flooded, the fourth channel comes back 255.
    cv::Mat m(8, 8, CV_8UC4, cv::Scalar(255, 255, 255, 128));
    m(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(200, 201, 199, 128));
    m.at<cv::Vec4b>(6, 6) = cv::Vec4b(100, 100, 100, 128);
    DXFiltersA::floodReplaceImage(m, {{195, 205}}, cv::Scalar(255, 255, 255, 0), {});
    EXPECT_EQ(m.at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(m.at<cv::Vec4b>(6, 6), cv::Vec4b(100, 100, 100, 255));

    // A pure white pixel never seeds a fill, even inside a range.
    cv::Mat white(4, 4, CV_8UC1, cv::Scalar(255));
    white.at<std::uint8_t>(3, 3) = 240;  // out of the fill's reach of white
    DXFiltersA::floodReplaceImage(white, {{240, 255}}, cv::Scalar(0, 0, 0, 0), {});
    EXPECT_EQ(white.at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(white.at<std::uint8_t>(3, 3), 0);

    // 1 channel: a pixel in no range keeps its value; one in a later range
    // is flooded.
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(50));
    grey(cv::Rect(0, 0, 2, 4)).setTo(105);
    DXFiltersA::floodReplaceImage(grey, {{10, 20}, {100, 110}}, cv::Scalar(255, 0, 0, 0), {});
    EXPECT_EQ(grey.at<std::uint8_t>(2, 0), 255);
    EXPECT_EQ(grey.at<std::uint8_t>(2, 3), 50);

    // Empty range lists and 2-channel matrices change nothing.
    cv::Mat two(3, 3, CV_8UC2, cv::Scalar(100, 100)), before = two.clone();
    DXFiltersA::floodReplaceImage(two, {{0, 255}}, cv::Scalar(0), {0, 0});
    EXPECT_EQ(cv::norm(two, before, cv::NORM_INF), 0);
    cv::Mat keep = m.clone();
    DXFiltersA::floodReplaceImage(m, {}, cv::Scalar(0), {});
    EXPECT_EQ(cv::norm(m, keep, cv::NORM_INF), 0);
}

TEST(DXFiltersA, ReplaceImage) {
    cv::Mat m(2, 2, CV_8UC4, cv::Scalar(30, 60, 90, 77));
    m.at<cv::Vec4b>(1, 1) = cv::Vec4b(200, 200, 200, 77);
    DXFiltersA::replaceImage(m, {{0, 10}, {50, 70}}, cv::Scalar(1.9, 2, 3, 4));
    EXPECT_EQ(m.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 77));
    EXPECT_EQ(m.at<cv::Vec4b>(1, 1), cv::Vec4b(200, 200, 200, 77));

    cv::Mat g(2, 2, CV_8UC1, cv::Scalar(60));
    g.at<std::uint8_t>(0, 1) = 71;
    DXFiltersA::replaceImage(g, {{50, 70}}, cv::Scalar(9));
    EXPECT_EQ(g.at<std::uint8_t>(0, 0), 9);
    EXPECT_EQ(g.at<std::uint8_t>(0, 1), 71);

    cv::Mat three(2, 2, CV_8UC3, cv::Scalar(60, 60, 60));
    DXFiltersA::replaceImage(three, {{50, 70}}, cv::Scalar(9, 9, 9));
    EXPECT_EQ(three.at<cv::Vec3b>(0, 0), cv::Vec3b(60, 60, 60));
}

TEST(DXFiltersA, AutoSelectionFloodsThePaperWhite) {
    auto out = DXFiltersA::contrastAndLightenByAutoSelection(imageOf(paperWithInk(200, 40)));
    ASSERT_TRUE(pf::hasBitmap(out));
    cv::Mat o = pf::imageToMat(*out);
    ASSERT_EQ(o.size(), cv::Size(60, 60));
    EXPECT_EQ(o.at<cv::Vec4b>(5, 5)[0], 255);
    EXPECT_EQ(o.at<cv::Vec4b>(5, 6)[1], 255);
    EXPECT_EQ(o.at<cv::Vec4b>(30, 30)[0], 0);
}

TEST(DXFiltersA, FlatPagesStayFlat) {
    // A blank page has no spread: the stretch must not turn it black.
    cv::Mat white(20, 20, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    auto lightened = DXFiltersA::contrastAndLightenByAutoSelection(imageOf(white));
    ASSERT_TRUE(pf::hasBitmap(lightened));
    EXPECT_EQ(pf::imageToMat(*lightened).at<cv::Vec4b>(10, 10)[0], 255);
    cv::Mat m = white.clone();
    cv::Mat peaked = DXFiltersA::lightenForPeak(m);
    ASSERT_FALSE(peaked.empty());
    EXPECT_GT(peaked.at<cv::Vec4b>(10, 10)[0], 200);
}

TEST(DXFiltersA, BrightnessStretchesPaperAndInk) {
    cv::Mat page(60, 60, CV_8UC4, cv::Scalar(180, 180, 180, 255));
    page(cv::Rect(0, 0, 60, 6)).setTo(cv::Scalar(30, 30, 30, 255));
    cv::Mat m = page.clone();
    cv::Mat stretched = DXFiltersA::lightenForPeak(m);
    ASSERT_EQ(stretched.type(), CV_8UC4);
    EXPECT_EQ(stretched.at<cv::Vec4b>(30, 30)[0], 196);  // (180 − 30) / 195 × 255
    EXPECT_EQ(stretched.at<cv::Vec4b>(2, 30)[0], 0);

    auto out = DXFiltersA::contrastAndLightenForBrightness(imageOf(page));
    ASSERT_TRUE(pf::hasBitmap(out));
    cv::Mat o = pf::imageToMat(*out);
    ASSERT_EQ(o.size(), page.size());
    EXPECT_GT(o.at<cv::Vec4b>(40, 30)[0], 196);  // the contrast lifts the paper further
    EXPECT_LT(o.at<cv::Vec4b>(1, 30)[0], 30);
}

TEST(DXFiltersA, BadInputGivesNothingOrGrey) {
    EXPECT_FALSE(DXFiltersA::contrastAndLightenByAutoSelection(nullptr));
    EXPECT_FALSE(DXFiltersA::contrastAndLightenForBrightness(nullptr));
    EXPECT_FALSE(DXFiltersA::contrastAndLightenByAutoSelection(pf::emptyImage()));
    EXPECT_FALSE(DXFiltersA::contrastAndLightenForBrightness(pf::emptyImage()));
    cv::Mat empty;
    EXPECT_TRUE(DXFiltersA::selectAndLighten(empty).empty());
    EXPECT_TRUE(DXFiltersA::lightenForPeak(empty).empty());
    cv::Mat wide(2, 2, CV_16UC1, cv::Scalar(9));
    EXPECT_TRUE(DXFiltersA::selectAndLighten(wide).empty());

    // A one-channel page is a grey page: both filters work on it.
    cv::Mat grey(30, 30, CV_8UC1, cv::Scalar(180));
    grey(cv::Rect(0, 0, 30, 5)).setTo(30);
    for (auto filter : {&DXFiltersA::contrastAndLightenByAutoSelection, &DXFiltersA::contrastAndLightenForBrightness}) {
        auto out = filter(imageOf(grey));
        ASSERT_TRUE(pf::hasBitmap(out));
        EXPECT_EQ(out->mat().size(), grey.size());
    }
}

TEST(DXFiltersA, BlackAndColorfulDarkensInkAndLightensTheRest) {
    // Grey paper 150, a black ink bar and a saturated red bar.
    cv::Mat page(60, 60, CV_8UC4, cv::Scalar(150, 150, 150, 255));
    page(cv::Rect(0, 0, 60, 10)).setTo(cv::Scalar(40, 40, 40, 255));
    page(cv::Rect(0, 40, 60, 10)).setTo(cv::Scalar(60, 0, 0, 255));
    cv::Mat mask = DXFiltersA::darkUnsaturatedMask(pf::imageToMat(*imageOf(page)));
    EXPECT_EQ(mask.at<std::uint8_t>(5, 30), 255);   // dark, unsaturated
    EXPECT_EQ(mask.at<std::uint8_t>(25, 30), 0);    // light
    EXPECT_EQ(mask.at<std::uint8_t>(45, 30), 0);    // dark but colourful
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(110));
    grey.at<std::uint8_t>(0, 0) = 111;
    cv::Mat greyMask = DXFiltersA::darkUnsaturatedMask(grey);
    EXPECT_EQ(greyMask.at<std::uint8_t>(1, 1), 255);
    EXPECT_EQ(greyMask.at<std::uint8_t>(0, 0), 0);

    auto out = DXFiltersA::contrastAndLightenByBlackAndColorful(imageOf(page));
    ASSERT_TRUE(pf::hasBitmap(out));
    cv::Mat o = pf::imageToMat(*out);
    ASSERT_EQ(o.size(), page.size());
    EXPECT_LT(o.at<cv::Vec4b>(4, 30)[0], 40);    // ink darkened (multiplied by half)
    EXPECT_GT(o.at<cv::Vec4b>(25, 30)[0], 150);  // paper lightened (screened)

    // Small pages come back as they are; no bitmap gives nothing.
    auto tiny = imageOf(cv::Mat(10, 40, CV_8UC4, cv::Scalar(9, 9, 9, 255)));
    EXPECT_EQ(DXFiltersA::contrastAndLightenByBlackAndColorful(tiny), tiny);
    EXPECT_FALSE(DXFiltersA::contrastAndLightenByBlackAndColorful(pf::emptyImage()));
    cv::Mat oneChannel(30, 30, CV_8UC1, cv::Scalar(200));
    EXPECT_TRUE(pf::hasBitmap(DXFiltersA::contrastAndLightenByBlackAndColorful(imageOf(oneChannel))));
}

TEST(DXFiltersA, GroundArea) {
    struct Case {
        int rows, cols, block;
    } cases[] = {{1000, 700, 67}, {300, 200, 41}, {20, 20, 5}};
    for (const auto& c : cases) EXPECT_EQ(DXFiltersA::groundAreaBlockSize(c.rows, c.cols), c.block) << c.rows;

    // Light paper 200 with a dark bar and a saturated blue bar (red channel 90).
    cv::Mat page(80, 80, CV_8UC4, cv::Scalar(200, 200, 200, 255));
    page(cv::Rect(0, 30, 80, 8)).setTo(cv::Scalar(40, 40, 40, 255));
    page(cv::Rect(0, 60, 80, 8)).setTo(cv::Scalar(90, 150, 230, 255));
    cv::Mat mask = DXFiltersA::groundAreaMask(page);
    EXPECT_EQ(mask.at<std::uint8_t>(10, 40), 255);
    EXPECT_EQ(mask.at<std::uint8_t>(34, 40), 0);
    EXPECT_EQ(mask.at<std::uint8_t>(64, 40), 0);  // one channel at or below 110

    auto out = DXFiltersA::contrastAndLightenForGroundArea(imageOf(page));
    ASSERT_TRUE(pf::hasBitmap(out));
    cv::Mat o = pf::imageToMat(*out);
    ASSERT_EQ(o.size(), page.size());
    EXPECT_GT(o.at<cv::Vec4b>(10, 40)[0], 200);  // paper lightened
    EXPECT_LT(o.at<cv::Vec4b>(34, 40)[0], 60);   // ink stays dark
    EXPECT_FALSE(DXFiltersA::contrastAndLightenForGroundArea(pf::emptyImage()));
    EXPECT_FALSE(DXFiltersA::contrastAndLightenForGroundArea(nullptr));
    cv::Mat oneChannel(30, 30, CV_8UC1, cv::Scalar(200));
    EXPECT_TRUE(pf::hasBitmap(DXFiltersA::contrastAndLightenForGroundArea(imageOf(oneChannel))));
}

TEST(DXFiltersA, HueFlat) {
    cv::Mat grey(60, 60, CV_8UC4, cv::Scalar(160, 160, 160, 255));
    grey(cv::Rect(10, 10, 40, 6)).setTo(cv::Scalar(20, 20, 20, 255));
    cv::Mat colourful = grey.clone();
    colourful(cv::Rect(0, 30, 60, 30)).setTo(cv::Scalar(230, 40, 40, 255));
    const auto g = DXFiltersA::hueFlatMeasures(grey), c = DXFiltersA::hueFlatMeasures(colourful);
    EXPECT_EQ(g.colourfulness, 0);
    EXPECT_GT(c.colourfulness, 44);
    EXPECT_NEAR(g.greyMean, (160.0 * 3360 + 20 * 240) / 3600, 0.01);

    cv::Mat light(60, 60, CV_8UC4, cv::Scalar(254, 254, 254, 255));
    for (const cv::Mat& page : {grey, colourful, light}) {
        auto out = DXFiltersA::contrastAndLightenForHueFlat(imageOf(page));
        ASSERT_TRUE(pf::hasBitmap(out));
        EXPECT_EQ(pf::imageToMat(*out).size(), page.size());
    }
    // A grey page takes the ink mask as its base: ink black, paper white.
    cv::Mat o = pf::imageToMat(*DXFiltersA::contrastAndLightenForHueFlat(imageOf(grey)));
    EXPECT_LT(o.at<cv::Vec4b>(12, 30)[0], 40);
    EXPECT_GT(o.at<cv::Vec4b>(40, 30)[0], 200);

    auto tiny = imageOf(cv::Mat(40, 8, CV_8UC4, cv::Scalar(9, 9, 9, 255)));
    EXPECT_EQ(DXFiltersA::contrastAndLightenForHueFlat(tiny), tiny);
    EXPECT_FALSE(DXFiltersA::contrastAndLightenForHueFlat(pf::emptyImage()));
    cv::Mat oneChannel(30, 30, CV_8UC1, cv::Scalar(200));
    EXPECT_TRUE(pf::hasBitmap(DXFiltersA::contrastAndLightenForHueFlat(imageOf(oneChannel))));
}
