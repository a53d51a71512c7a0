// Working image, text blobs, links between blobs, spans and span samples.

#include "DXPhotoEngine/Flatten/TextSpans.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using dewarp::TextBlob;

const cv::Scalar kPaper(235, 235, 235, 255);
const cv::Scalar kInk(20, 20, 20, 255);

// A blob made from a rectangle's outline, as findContours would give it
// for a filled rectangle of that size.
TextBlob rectBlob(int x, int y, int w, int h, double slope = 0) {
    std::vector<cv::Point> contour;
    auto lift = [&](int px) { return int(std::lround(slope * (px - x))); };
    for (int px = x; px < x + w; ++px) contour.emplace_back(px, y + lift(px));
    for (int py = y + 1; py < y + h; ++py) contour.emplace_back(x + w - 1, py + lift(x + w - 1));
    for (int px = x + w - 2; px >= x; --px) contour.emplace_back(px, y + h - 1 + lift(px));
    for (int py = y + h - 2; py > y; --py) contour.emplace_back(x, py);
    cv::Rect rect = cv::boundingRect(contour);
    cv::Mat mask = cv::Mat::zeros(rect.height, rect.width, CV_8U);
    std::vector<std::vector<cv::Point>> shifted(1);
    for (const auto& p : contour) shifted[0].emplace_back(p.x - rect.x, p.y - rect.y);
    cv::drawContours(mask, shifted, 0, cv::Scalar(1), -1);
    return TextBlob(contour, rect, mask);
}

TEST(FlattenWorkingImage, ShrinksByAWholeFactorToFit560) {
    struct Case {
        cv::Size input, expected;
    } cases[] = {
        {{560, 560}, {560, 560}},    // fits: plain copy
        {{300, 200}, {300, 200}},    // smaller: kept at its own size
        {{561, 100}, {280, 50}},     // scale 2 (the library rounds 280.5 to even)
        {{2800, 2100}, {560, 420}},  // scale 5
        {{1000, 1121}, {333, 374}},  // scale 3 from the height
    };
    for (const auto& c : cases) {
        cv::Mat input(c.input, CV_8UC4, kPaper);
        cv::Mat working = dewarp::fitWorkingImage(input);
        EXPECT_EQ(working.size(), c.expected) << c.input;
        if (c.input == c.expected) {
            EXPECT_NE(working.data, input.data) << "must be a copy";
        }
    }
}

TEST(FlattenWorkingImage, PageOutlineIsInsetByTheMargin) {
    cv::Mat working(420, 560, CV_8UC4, kPaper);
    std::vector<cv::Point> expected = {{4, 4}, {4, 416}, {556, 416}, {556, 4}};
    EXPECT_EQ(dewarp::pageExtents(working), expected);
}

// The text mask widens a mark by 5 px on each side (dilation 11 x 1) and
// narrows it by 1 px at top and bottom (erosion 1 x 3); marks are drawn so
// that their blob has the size given.
TEST(FlattenTextBlobs, SizeAspectAndThicknessFilters) {
    struct Case {
        int blobWidth, blobHeight;
        bool accepted;
    } cases[] = {
        {14, 6, false},   // narrower than 15
        {15, 6, true},
        {20, 14, false},  // aspect below 1.5
        {24, 16, true},   // aspect exactly 1.5, 16 thick
        {40, 17, false},  // 17 filled pixels in a column
        {60, 8, true},
    };
    for (const auto& c : cases) {
        cv::Mat page(200, 200, CV_8UC4, kPaper);
        cv::rectangle(page, cv::Rect(80, 90, c.blobWidth - 10, c.blobHeight + 2), kInk, cv::FILLED);
        auto blobs = dewarp::findTextBlobs(page);
        ASSERT_LE(blobs.size(), 1u);
        EXPECT_EQ(blobs.size() == 1, c.accepted) << c.blobWidth << "x" << c.blobHeight;
        if (blobs.size() == 1) {
            EXPECT_EQ(blobs[0].rect.width, c.blobWidth);
            EXPECT_EQ(blobs[0].rect.height, c.blobHeight);
        }
    }
}

TEST(FlattenTextBlobs, ThinRuleVanishesInTheMask) {
    cv::Mat page(200, 300, CV_8UC4, kPaper);
    cv::rectangle(page, cv::Rect(20, 100, 260, 2), kInk, cv::FILLED);
    EXPECT_EQ(cv::countNonZero(dewarp::textMask(page)), 0);
    EXPECT_TRUE(dewarp::findTextBlobs(page).empty());
}

TEST(FlattenTextBlobs, BlobGeometryFollowsTheContour) {
    TextBlob blob = rectBlob(10, 20, 41, 9);
    EXPECT_NEAR(blob.centre.x, 30, 1e-9);
    EXPECT_NEAR(blob.centre.y, 24, 1e-9);
    EXPECT_NEAR(std::abs(blob.tangent.x), 1, 1e-9);
    EXPECT_NEAR(blob.localRange[1] - blob.localRange[0], 40, 1e-9);
    // The two ends lie on the centre line, 40 px apart.
    EXPECT_NEAR(cv::norm(blob.point1 - blob.point0), 40, 1e-9);
}

TEST(FlattenSpans, LinkRulesForNeighbouringWords) {
    struct Case {
        const char* what;
        int gap;       // from the first word's right end to the second's left end
        int dy;        // vertical offset of the second word
        int overlap;   // how far the second word reaches back over the first
        bool linked;
    } cases[] = {
        {"close, level", 10, 0, 0, true},
        {"100 px apart", 100, 0, 0, true},  // end-to-end distance 100
        {"101 px apart", 101, 0, 0, false},
        {"steep step", 20, 9, 0, false},    // about 8.7 degrees between centres
        {"gentle step", 40, 3, 0, true},    // about 2.2 degrees
        {"overlapping", 0, 0, 5, false},
    };
    for (const auto& c : cases) {
        std::vector<TextBlob> blobs;
        blobs.push_back(rectBlob(10, 50, 40, 8));
        int secondX = 10 + 39 + c.gap - c.overlap;
        blobs.push_back(rectBlob(secondX, 50 + c.dy, 40, 8));
        auto spans = dewarp::assembleSpans(blobs);
        size_t longest = 0;
        for (const auto& s : spans) longest = std::max(longest, s.size());
        EXPECT_EQ(longest == 2, c.linked) << c.what;
    }
}

TEST(FlattenSpans, ShortWordsFormASpanOnlyWhenLinked) {
    // A single word 25 px wide is too short for a span.
    std::vector<TextBlob> single;
    single.push_back(rectBlob(10, 50, 25, 8));
    EXPECT_TRUE(dewarp::assembleSpans(single).empty());
    // Two such words next to each other make one span of two blobs.
    std::vector<TextBlob> pair;
    pair.push_back(rectBlob(10, 50, 25, 8));
    pair.push_back(rectBlob(45, 50, 25, 8));
    auto spans = dewarp::assembleSpans(pair);
    ASSERT_EQ(spans.size(), 1u);
    ASSERT_EQ(spans[0].size(), 2u);
    EXPECT_LT(spans[0][0]->rect.x, spans[0][1]->rect.x) << "left to right";
}

TEST(FlattenSpans, LinesAreCollectedTopToBottom) {
    std::vector<TextBlob> blobs;
    for (int line : {2, 0, 1})
        for (int word = 0; word < 3; ++word) blobs.push_back(rectBlob(10 + word * 50, 20 + line * 40, 40, 8));
    auto spans = dewarp::assembleSpans(blobs);
    ASSERT_EQ(spans.size(), 3u);
    for (size_t i = 0; i < spans.size(); ++i) {
        ASSERT_EQ(spans[i].size(), 3u);
        EXPECT_EQ(spans[i][0]->rect.y, 20 + int(i) * 40);
    }
}

TEST(FlattenSpans, SamplesEvery20PixelsFromTheCentredStart) {
    struct Case {
        int width;
        std::vector<int> columns;
    } cases[] = {
        {20, {9}},
        {45, {2, 22, 42}},
        {41, {0, 20, 40}},
    };
    for (const auto& c : cases) {
        std::vector<TextBlob> blobs;
        blobs.push_back(rectBlob(100, 60, c.width, 7));
        blobs.push_back(rectBlob(100 + c.width + 5, 60, 40, 7));
        auto spans = dewarp::assembleSpans(blobs);
        ASSERT_EQ(spans.size(), 1u);
        const cv::Size size(400, 300);
        auto samples = dewarp::sampleSpans(size, spans);
        ASSERT_EQ(samples.size(), 1u);
        dewarp::PointList points = samples[0];
        dewarp::toPixels(size, points);
        ASSERT_GE(points.size(), c.columns.size());
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_NEAR(points[i].x, 100 + c.columns[i], 1e-9) << c.width;
            EXPECT_NEAR(points[i].y, 63, 1e-9) << "middle row of a 7 px blob";
        }
    }
}

TEST(FlattenSpans, TallBlobSamplesItsTrueMeanRow) {
    // 300 filled rows: row sums exceed what 8 bits can hold.
    std::vector<dewarp::Span> spans(1);
    TextBlob blob = rectBlob(10, 0, 40, 300);
    spans[0].push_back(&blob);
    const cv::Size size(600, 600);
    auto samples = dewarp::sampleSpans(size, spans);
    dewarp::PointList points = samples.at(0);
    dewarp::toPixels(size, points);
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points[0].y, 149.5, 1e-9);
}

TEST(FlattenCoordinates, NormalisedRoundTripAndUnits) {
    const cv::Size size(400, 300);
    dewarp::PointList points = {{200, 150}, {400, 150}, {0, 0}};
    dewarp::toNormalized(size, points);
    EXPECT_NEAR(points[0].x, 0, 1e-12);
    EXPECT_NEAR(points[1].x, 1, 1e-12);  // unit = half the larger side
    EXPECT_NEAR(points[2].y, -0.75, 1e-12);
    dewarp::toPixels(size, points);
    EXPECT_NEAR(points[2].x, 0, 1e-12);
    EXPECT_NEAR(points[1].x, 400, 1e-12);
}

}  // namespace
