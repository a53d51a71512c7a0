#include "DXPhotoEngine/ExtraFilters/DXFiltersB.h"

#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

pf::ImagePtr fromBGRA(const cv::Mat& bgra) {
    return std::make_shared<const pf::Image>(bgra, 1.0, pf::ImageOrientation::Up);
}

// White paper with a black bar of "print" in the middle third.
pf::ImagePtr printedPage(int w, int h) {
    cv::Mat m(h, w, CV_8UC4, cv::Scalar(240, 240, 240, 255));
    cv::rectangle(m, cv::Rect(w / 3, h / 2 - 3, w / 3, 6), cv::Scalar(10, 10, 10, 255), cv::FILLED);
    return fromBGRA(m);
}

cv::Mat pixels(const pf::ImagePtr& image) { return pf::imageToMat(*image); }

using Filter = std::function<pf::ImagePtr(const pf::ImagePtr&)>;
const std::vector<std::pair<std::string, Filter>>& filters() {
    static const std::vector<std::pair<std::string, Filter>> all{
        {"grayScaleZaza", DXFiltersB::grayScaleZaza},
        {"grayInkJek", DXFiltersB::grayInkJek},
        {"grayScaleEnhance", DXFiltersB::grayScaleEnhance},
        {"grayInkLess", DXFiltersB::grayInkLess},
        {"blackWhiteDynamic", DXFiltersB::blackWhiteDynamic},
        {"blackWhite", DXFiltersB::blackWhite},
        {"blackWhiteIterator", DXFiltersB::blackWhiteIterator},
        {"rainbowForGray", DXFiltersB::rainbowForGray},
        {"grayHistogram", DXFiltersB::grayHistogram},
        {"colorHistogram", DXFiltersB::colorHistogram},
        {"grayLinkWithTextRects",
         [](const pf::ImagePtr& i) { return DXFiltersB::grayLinkWithTextRects(i, {}, {}, nullptr); }},
        {"grayLink", DXFiltersB::grayLink},
        {"lightenLink0", DXFiltersB::lightenLink0},
        {"lightenLink", DXFiltersB::lightenLink},
    };
    return all;
}

}  // namespace

TEST(DXFiltersB, ThresholdAndBlockRules) {
    struct Block {
        int rows, cols, block;
    } blocks[] = {{2001, 1500, 55}, {2001, 2001, 111}, {1000, 1000, 23}, {1001, 1001, 55}};
    for (const auto& b : blocks) EXPECT_EQ(DXFiltersB::zazaBlockSize(b.rows, b.cols), b.block) << b.rows << "x" << b.cols;
    struct Radius {
        int m, radius;
    } radii[] = {{20, 0}, {31, 0}, {32, 3}, {320, 11}, {640, 17}, {1280, 25}};
    for (const auto& r : radii) EXPECT_EQ(DXFiltersB::enhanceRadius(r.m), r.radius) << r.m;
    EXPECT_DOUBLE_EQ(DXFiltersB::dynamicFixedThreshold(200), 112);
    EXPECT_DOUBLE_EQ(DXFiltersB::dynamicFixedThreshold(100), 90);
}

TEST(DXFiltersB, BadInputGivesNothingAndNeverThrows) {
    const cv::Mat oneChannel(60, 60, CV_8UC1, cv::Scalar(128));
    for (const auto& [name, f] : filters()) {
        EXPECT_FALSE(f(nullptr)) << name;
        EXPECT_FALSE(f(pf::emptyImage())) << name;
        // A grey bitmap either works at its own size or gives nothing.
        pf::ImagePtr out;
        EXPECT_NO_THROW(out = f(pf::matToImage(oneChannel))) << name;
        if (out) EXPECT_EQ(out->mat().size(), oneChannel.size()) << name;
    }
    EXPECT_TRUE(DXFiltersB::regionMask(cv::Mat()).empty());
    EXPECT_TRUE(DXFiltersB::regionMask(oneChannel).empty());
}

TEST(DXFiltersB, BlackWhitePagesKeepThePrintBlackAndThePaperWhite) {
    struct Case {
        const char* name;
        Filter f;
        int w, h;
        bool binary;
    } cases[] = {
        {"blackWhite", DXFiltersB::blackWhite, 200, 200, true},
        {"blackWhiteIterator", DXFiltersB::blackWhiteIterator, 200, 200, true},
        {"blackWhiteDynamic small (Otsu)", DXFiltersB::blackWhiteDynamic, 140, 100, true},
        {"blackWhiteDynamic", DXFiltersB::blackWhiteDynamic, 300, 200, true},
        {"grayScaleZaza", DXFiltersB::grayScaleZaza, 300, 200, false},
        {"grayScaleEnhance", DXFiltersB::grayScaleEnhance, 320, 480, false},
        // 150 rows: worked on enlarged three times, returned at its own size.
        {"grayInkJek enlarged", DXFiltersB::grayInkJek, 300, 150, false},
        {"grayInkJek", DXFiltersB::grayInkJek, 300, 200, false},
        // Small page: worked on scaled up to 640 on its shorter side.
        {"grayInkLess", DXFiltersB::grayInkLess, 300, 200, false},
    };
    for (const auto& c : cases) {
        auto out = c.f(printedPage(c.w, c.h));
        ASSERT_TRUE(out) << c.name;
        cv::Mat m = pixels(out);
        ASSERT_EQ(m.channels(), 1) << c.name;
        EXPECT_EQ(m.cols, c.w) << c.name;
        EXPECT_EQ(m.rows, c.h) << c.name;
        EXPECT_LT(m.at<std::uint8_t>(c.h / 2, c.w / 2), 60) << c.name;       // print
        EXPECT_GT(m.at<std::uint8_t>(c.h / 6, c.w / 6), 200) << c.name;      // paper
        if (c.binary) {
            cv::Mat middle = (m > 0) & (m < 255);
            EXPECT_EQ(cv::countNonZero(middle), 0) << c.name;
        }
    }
}

TEST(DXFiltersB, RainbowShowsGreyWhereUnsaturated) {
    cv::Mat m(80, 80, CV_8UC4, cv::Scalar(120, 120, 120, 255));
    cv::rectangle(m, cv::Rect(40, 0, 40, 80), cv::Scalar(0, 0, 220, 255), cv::FILLED);  // saturated red half
    auto out = DXFiltersB::rainbowForGray(fromBGRA(m));
    ASSERT_TRUE(out);
    cv::Mat p = pixels(out);
    ASSERT_GE(p.channels(), 3);
    EXPECT_EQ(p.size(), m.size());
    const auto grey = p.ptr<std::uint8_t>(40) + 10 * p.channels();
    EXPECT_EQ(grey[0], 120);
    EXPECT_EQ(grey[1], 120);
    EXPECT_EQ(grey[2], 120);
}

TEST(DXFiltersB, HistogramsDrawPeaksAndGuides) {
    // Uniform grey 100 on 300 columns: dx = 1, the peak at bin 100 reaches the top.
    auto g = DXFiltersB::grayHistogram(fromBGRA(cv::Mat(120, 300, CV_8UC4, cv::Scalar(100, 100, 100, 255))));
    ASSERT_TRUE(g);
    cv::Mat gm = pixels(g);
    ASSERT_EQ(gm.channels(), 1);
    EXPECT_EQ(gm.size(), cv::Size(300, 120));
    EXPECT_EQ(gm.at<std::uint8_t>(1, 100), 0);
    EXPECT_EQ(gm.at<std::uint8_t>(30, 250), 255);   // blank canvas
    EXPECT_EQ(gm.at<std::uint8_t>(30, 150), 200);   // vertical guide at half the width
    EXPECT_EQ(gm.at<std::uint8_t>(60, 250), 200);   // horizontal guide at half the height

    // A grey page's colour histogram is the grey one.
    auto grey = DXFiltersB::colorHistogram(pf::matToImage(cv::Mat(50, 50, CV_8UC1, cv::Scalar(10))));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->mat().channels(), 1);

    // Red page (red 200): the red channel's peak at 200 is drawn in blue.
    auto c = DXFiltersB::colorHistogram(fromBGRA(cv::Mat(100, 600, CV_8UC4, cv::Scalar(0, 0, 200, 255))));
    ASSERT_TRUE(c);
    cv::Mat cm = pixels(c);
    ASSERT_GE(cm.channels(), 3);
    const int dx = 600 / 255;
    const auto peak = cm.ptr<std::uint8_t>(1) + 200 * dx * cm.channels();
    EXPECT_EQ(peak[0], 0);
    EXPECT_EQ(peak[1], 0);
    EXPECT_EQ(peak[2], 255);

    // 100 columns: dx = 1 and the segments beyond column 99 are clipped.
    cv::Mat narrow(40, 100, CV_8UC1, cv::Scalar(255));
    EXPECT_NO_THROW(DXFiltersB::drawHistogramWithColor(cv::Scalar(0), cv::Mat(40, 100, CV_8UC1, cv::Scalar(250)), narrow));
}

TEST(DXFiltersB, GrayLinkWorksEnlargedAndThresholdsTextBoxes) {
    // 479 rows: worked on at 960 and returned at its own size; the box
    // (image pixels) is scaled with it.
    cv::Mat m(479, 600, CV_8UC4, cv::Scalar(235, 235, 235, 255));
    cv::rectangle(m, cv::Rect(100, 200, 200, 10), cv::Scalar(90, 90, 90, 255), cv::FILLED);
    auto page = fromBGRA(m);
    auto out = DXFiltersB::grayLinkWithTextRects(page, {pf::Rect(80, 180, 260, 50)}, {}, nullptr);
    ASSERT_TRUE(out);
    cv::Mat o = pixels(out);
    ASSERT_EQ(o.channels(), 1);
    EXPECT_EQ(o.size(), m.size());
    EXPECT_GT(o.at<std::uint8_t>(50, 50), 200);   // paper stays light
    EXPECT_LE(o.at<std::uint8_t>(205, 200), 90);  // the bar inside the box stays dark

    // The full operation finds its own boxes and keeps the page's size.
    auto linked = DXFiltersB::grayLink(page);
    ASSERT_TRUE(linked);
    EXPECT_EQ(pixels(linked).size(), m.size());
    EXPECT_EQ(pixels(linked).channels(), 1);

    // The dodged colour page keeps the page's size and its light paper.
    auto lightened = DXFiltersB::lightenLink0(page);
    ASSERT_TRUE(lightened);
    cv::Mat lm = pixels(lightened);
    EXPECT_EQ(lm.size(), m.size());
    ASSERT_GE(lm.channels(), 3);
    EXPECT_GE(lm.ptr<std::uint8_t>(50)[50 * lm.channels()], 235);

    // The colour-on-grey lightening keeps the size, lightens the paper and
    // keeps the bar darker than the paper.
    auto colour = DXFiltersB::lightenLink(page);
    ASSERT_TRUE(colour);
    cv::Mat cm2 = pixels(colour);
    EXPECT_EQ(cm2.size(), m.size());
    ASSERT_GE(cm2.channels(), 3);
    const int ch = cm2.channels();
    EXPECT_GE(cm2.ptr<std::uint8_t>(50)[50 * ch], 235);
    EXPECT_LT(cm2.ptr<std::uint8_t>(205)[200 * ch], cm2.ptr<std::uint8_t>(50)[50 * ch]);

    // Region mask values are only 0, 1 and 255.
    cv::Mat rgb;
    cv::cvtColor(m, rgb, cv::COLOR_BGRA2RGB);
    cv::Mat r = DXFiltersB::regionMask(rgb);
    ASSERT_EQ(r.size(), rgb.size());
    cv::Mat other = (r != 0) & (r != 1) & (r != 255);
    EXPECT_EQ(cv::countNonZero(other), 0);

    // A person mask lightens the page under it.
    auto person = fromBGRA(cv::Mat(479, 600, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    auto lit = DXFiltersB::grayLinkWithTextRects(page, {}, {}, person);
    ASSERT_TRUE(lit);
    EXPECT_EQ(pixels(lit).size(), m.size());
}
