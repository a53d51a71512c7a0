/*
 * Checks DXImageLab on pictures drawn by the tests themselves, so the true corners, the ink
 * positions and the paper levels are known in advance. The corner tests compare found polygons
 * with the corners a page was warped to. The cut-out tests read alpha at chosen pixels, expecting
 * it high on ink and low on paper. The remaining tests pin what comes back for null, bitmap-less,
 * tiny and grey input and for the small helpers. The tests share no state, so they can run in any
 * order.
 */
#include "DXPhotoEngine/DXImageLab.h"

#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using enginetest::imageOf;

namespace {

double distance(pf::Point a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Smallest summed corner distance of any four-point polygon to the truth,
// trying the four rotations of its point order.
double bestQuadError(const std::vector<DXPolygon>& polygons, const std::array<cv::Point2f, 4>& truth) {
    // Stays at 1e18 when no polygon has four points, so the caller's upper limit fails instead of
    // passing on a search without a quadrilateral.
    double best = 1e18;
    for (const auto& p : polygons) {
        if (p.size() != 4) continue;
        // The match must not depend on the corner a polygon starts at or on the way round it runs:
        // four starts in two directions give eight pairings.
        for (int shift = 0; shift < 4; ++shift)
            for (int dir : {1, -1}) {
                // A pairing is scored by its farthest corner, so a result under 20 means that all
                // four corners lie within 20 pixels. The + 8 keeps the index from going negative:
                // shift 0, dir -1, i 3 gives -3 + 8 = 5, and 5 % 4 = 1.
                double worst = 0;
                for (int i = 0; i < 4; ++i) worst = std::max(worst, distance(p[(shift + dir * i + 8) % 4], truth[i]));
                best = std::min(best, worst);
            }
    }
    return best;
}

// Width comes first here, although cv::Mat takes rows first. Alpha starts at 255, so a low alpha
// in a result was put there by the cut-out.
cv::Mat paper(int w, int h, int level) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(level, level, level, 255)); }

// Takes x before y but indexes the row first. The image must have four 8-bit channels, the layout
// that at<cv::Vec4b> reads.
uchar alphaAt(const pf::ImagePtr& image, int x, int y) { return image->mat().at<cv::Vec4b>(y, x)[3]; }

}  // namespace

TEST(DXImageLab, CornerFinderFindsAPhotographedPage) {
    struct Case {
        int w, h;
        std::array<cv::Point2f, 4> corners;
    } cases[] = {
        // Rotated by about 8 degrees.
        {1600, 1200, {cv::Point2f(420, 130), {1230, 240}, {1120, 1090}, {310, 980}}},
        // In perspective: the far edge shorter.
        {1600, 1200, {cv::Point2f(520, 160), {1080, 170}, {1300, 1080}, {300, 1060}}},
        // Portrait frame.
        {900, 1200, {cv::Point2f(120, 140), {780, 110}, {820, 1060}, {90, 1100}}},
    };
    const cv::Mat page = enginetest::documentPage(600, 800);
    for (const auto& c : cases) {
        auto photo = imageOf(enginetest::photographedPage(page, c.w, c.h, c.corners));
        auto polygons = DXImageLab::findTurningPoints(photo, 30, 0.003);
        ASSERT_FALSE(polygons.empty());
        // The tolerance grows with the frame: 1600 x 1200 has a diagonal of 2000 and allows 20
        // pixels, 900 x 1200 has 1500 and allows 15.
        const double diagonal = std::hypot(c.w, c.h);
        EXPECT_LT(bestQuadError(polygons, c.corners), 0.01 * diagonal) << c.w << "x" << c.h;
        for (const auto& p : polygons) EXPECT_GE(p.size(), 3u);
    }
}

TEST(DXImageLab, CornerFinderLimitsAndAreaRule) {
    cv::Mat m = paper(300, 300, 230);
    // Four separate outlines start at x = 20, 90, 160 and 230, each 50 wide, so the last ends at
    // 280, inside the 300-pixel frame.
    for (int i = 0; i < 4; ++i) cv::rectangle(m, cv::Rect(20 + 70 * i, 100, 50, 50), cv::Scalar(20, 20, 20, 255), 3);
    auto image = imageOf(m);
    auto all = DXImageLab::findTurningPoints(image, 30, 0.003);
    EXPECT_GE(all.size(), 4u);
    EXPECT_EQ(DXImageLab::findTurningPoints(image, 1, 0.003).size(), 1u);
    EXPECT_EQ(DXImageLab::findTurningPoints(image, 0, 0.003).size(), 1u);  // the stop test follows the append
    // The sign of the third argument must not change the count, while 0 may only let more polygons
    // through.
    EXPECT_EQ(DXImageLab::findTurningPoints(image, 30, -0.003).size(), all.size());
    EXPECT_GE(DXImageLab::findTurningPoints(image, 30, 0).size(), all.size());
    EXPECT_TRUE(DXImageLab::findTurningPoints(pf::emptyImage(), 30, 0.003).empty());
    EXPECT_TRUE(DXImageLab::drawRectangles(image, 30, 0.003));
}

TEST(DXImageLab, SignatureCutOutKeepsInkAndClearsPaper) {
    // Mid-grey paper takes the channel branch, bright paper the adaptive one.
    for (int level : {180, 240}) {
        cv::Mat m = paper(320, 200, level);
        // (160, 100) is the midpoint of this stroke, so the ink probe lands on its centre line.
        // The paper probes (160, 30) and (60, 180) lie well clear of it, one above and one below.
        cv::line(m, {40, 120}, {280, 80}, cv::Scalar(140, 40, 20, 255), 5, cv::LINE_AA);
        auto cut = DXImageLab::detectSignatureImageV2(imageOf(m));
        ASSERT_TRUE(pf::hasBitmap(cut)) << level;
        EXPECT_GT(alphaAt(cut, 160, 100), 200) << level;
        EXPECT_LT(alphaAt(cut, 160, 30), 40) << level;
        EXPECT_LT(alphaAt(cut, 60, 180), 40) << level;
        auto v1 = DXImageLab::detectSignatureImageV1(imageOf(m));
        ASSERT_TRUE(pf::hasBitmap(v1));
        EXPECT_GT(alphaAt(v1, 160, 100), 200) << level;
    }
}

TEST(DXImageLab, StampCutOutKeepsColouredInkOnly) {
    cv::Mat m = paper(240, 240, 235);
    // Radius 70 puts (190, 120) in the middle of the 10-pixel ring; (120, 120) is its centre, 65
    // pixels from the inner edge. The colour is in BGR order, hence red.
    cv::circle(m, {120, 120}, 70, cv::Scalar(40, 40, 210, 255), 10);
    cv::putText(m, "TEXT", {60, 220}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(20, 20, 20, 255), 3);
    auto cut = DXImageLab::detectStampImageV2(imageOf(m));
    ASSERT_TRUE(pf::hasBitmap(cut));
    EXPECT_GT(alphaAt(cut, 190, 120), 200);  // on the red ring
    EXPECT_LT(alphaAt(cut, 120, 120), 20);   // paper inside the ring
    auto v1 = DXImageLab::detectStampImageV1(imageOf(m));
    ASSERT_TRUE(pf::hasBitmap(v1));
    // V1 is held to a relative result: the ring more opaque than the paper, at no fixed level.
    EXPECT_GT(alphaAt(v1, 190, 120), alphaAt(v1, 120, 120));
}

TEST(DXImageLab, CutOutEdgeCases) {
    // No bitmap: an empty image, never nothing.
    auto empty = DXImageLab::detectSignatureImageV2(pf::emptyImage());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->mat().empty());
    EXPECT_TRUE(DXImageLab::detectStampImageV2(nullptr));
    // Under 10 pixels: the photograph re-rendered, opaque.
    auto tiny = DXImageLab::detectSignatureImageV2(imageOf(paper(9, 30, 100)));
    // The width of 9 alone is under the limit; the height of 30 does not lift the image over it.
    ASSERT_TRUE(pf::hasBitmap(tiny));
    EXPECT_EQ(alphaAt(tiny, 3, 3), 255);
    // A grey photograph is extended to four channels.
    cv::Mat grey(60, 60, CV_8UC1, cv::Scalar(230));
    cv::line(grey, {5, 30}, {55, 30}, cv::Scalar(10), 3);
    auto cut = DXImageLab::detectSignatureImageV2(imageOf(grey));
    ASSERT_TRUE(pf::hasBitmap(cut));
    EXPECT_EQ(cut->mat().channels(), 4);
    auto black = DXImageLab::extractBlackImage(imageOf(paper(80, 80, 200)));
    ASSERT_TRUE(pf::hasBitmap(black));
    EXPECT_EQ(black->mat().channels(), 1);
}

TEST(DXImageLab, BlendAndHelpers) {
    auto noBitmap = pf::emptyImage();
    auto fore = imageOf(paper(10, 10, 100));
    // These compare pointers: the very same object has to come back, not an equal copy.
    EXPECT_EQ(DXImageLab::blendWithBack(noBitmap, fore), noBitmap);
    EXPECT_EQ(DXImageLab::blendWithBack(nullptr, fore), fore);
    EXPECT_TRUE(DXImageLab::blendWithBack(nullptr, nullptr));
    EXPECT_TRUE(pf::hasBitmap(DXImageLab::blendWithBack(imageOf(paper(10, 10, 200)), fore)));

    // The pixels are left unset, so the expected false has to follow from the one-column shape and
    // not from the content.
    EXPECT_FALSE(DXImageLab::detectCenterBlur(cv::Mat(100, 1, CV_8UC4)));
    auto g = DXImageLab::gray(imageOf(paper(12, 8, 90)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->mat().channels(), 1);
    // Blue, green and red are all 90, so any channel weights that sum to one give 90.
    EXPECT_EQ(g->mat().at<uchar>(2, 2), 90);
    auto faded = DXImageLab::imageApplyingAlpha(imageOf(paper(4, 4, 90)), 0.5);
    // 255 x 0.5 is 127.5; the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(alphaAt(faded, 1, 1), 128, 1);
}
