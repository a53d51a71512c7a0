// The span-point drawing and the span distortion map.

#include "DXPhotoEngine/Flatten/SpanDistortion.h"
#include "DXPhotoEngine/Flatten/SpanPoints.h"
#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using dewarp::PointList;

TEST(FlattenSpanPoints, NoSpanLeavesAnUnchangedCopy) {
    cv::Mat picture(60, 80, CV_8UC3, cv::Scalar(9, 8, 7));
    cv::Mat out = dewarp::drawSpanPoints(picture, {});
    EXPECT_NE(out.data, picture.data);
    EXPECT_EQ(cv::norm(out, picture, cv::NORM_INF), 0);
}

TEST(FlattenSpanPoints, ColoursRepeatEvery24SpansAndSingleSamplesDraw) {
    cv::Mat picture = cv::Mat::zeros(100, 400, CV_8UC3);
    const cv::Size size = picture.size();
    // 25 spans of one sample each, 15 px apart on one row.
    std::vector<PointList> spans;
    for (int i = 0; i < 25; ++i) {
        PointList p = {{10.0 + 15 * i, 50.0}};
        dewarp::toNormalized(size, p);
        spans.push_back(p);
    }
    cv::Mat out = dewarp::drawSpanPoints(picture, spans);
    EXPECT_EQ(cv::norm(picture, cv::NORM_INF), 0) << "the given picture is not changed";
    auto dotColour = [&](int i) { return out.at<cv::Vec3b>(50, 10 + 15 * i + 2); };
    EXPECT_EQ(dotColour(0), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(dotColour(8), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(dotColour(16), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(dotColour(24), dotColour(0));
    EXPECT_EQ(dewarp::spanColours()[4], cv::Scalar(255, 255, 0, 0));
}

TEST(FlattenDistortion, DenseLineResamplesEveryColumn) {
    dewarp::DenseLine line = dewarp::denseLine({{2, 3}, {7, 3}, {12, 3}});
    ASSERT_EQ(line.points.size(), 11u);
    EXPECT_EQ(line.x0, 2);
    EXPECT_EQ(line.x1, 12);
    EXPECT_EQ(line.y0, 3);
    EXPECT_NEAR(line.points[5].x, 7, 1e-12);

    EXPECT_TRUE(dewarp::denseLine({{5, 5}}).points.empty());
    // Two samples in one column: the segment between them has no width.
    dewarp::DenseLine steep = dewarp::denseLine({{10, 5}, {10, 6}, {30, 8}});
    for (const auto& p : steep.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(FlattenDistortion, UniformPageStaysUniformToItsLastRowAndColumn) {
    // Without spans the map blends the top edge into the bottom guide line;
    // resampling a uniform page must give the same value everywhere,
    // including the last row and column where a neighbour is missing.
    cv::Mat page(90, 120, CV_8UC4, cv::Scalar(200, 150, 100, 255));
    pf::ConsoleCapture console;
    cv::Mat out = dewarp::spanDistortionMap(page, {});
    ASSERT_EQ(out.size(), page.size());
    ASSERT_EQ(out.type(), page.type());
    EXPECT_EQ(cv::norm(out, page, cv::NORM_INF), 0);
    EXPECT_TRUE(console.contains("dls x0=0 x1="));
}

TEST(FlattenDistortion, LinesReachingPastThePageAreClipped) {
    // Samples above the top edge and beyond the right edge: the map is only
    // written inside the page.
    cv::Mat page(80, 100, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    PointList above = {{-40, -30}, {50, -25}, {160, -20}};
    PointList below = {{-10, 60}, {60, 62}, {130, 64}};
    dewarp::toNormalized(page.size(), above);
    dewarp::toNormalized(page.size(), below);
    pf::ConsoleCapture console;
    cv::Mat out = dewarp::spanDistortionMap(page, {above, below});
    ASSERT_EQ(out.size(), page.size());
    EXPECT_EQ(cv::norm(out, page, cv::NORM_INF), 0);
}

TEST(FlattenDistortion, LinesPullOntoTheirMeanRow) {
    // One span slanting down by 10 px across the page: the map pulls it
    // onto a horizontal row, so a mark on the line's right end moves up.
    cv::Mat page(200, 200, CV_8UC4, cv::Scalar::all(255));
    PointList span;
    for (int x = 20; x <= 180; x += 20) span.emplace_back(x, 95 + (x - 20) / 16.0);
    cv::circle(page, cv::Point(180, 105), 3, cv::Scalar(0, 0, 0, 255), cv::FILLED);
    dewarp::toNormalized(page.size(), span);
    pf::ConsoleCapture console;
    cv::Mat out = dewarp::spanDistortionMap(page, {span});
    double minVal = 0;
    cv::Point minLoc;
    std::vector<cv::Mat> ch;
    cv::split(out, ch);
    cv::minMaxLoc(ch[0].col(180), &minVal, nullptr, &minLoc);
    EXPECT_LT(minVal, 128);
    EXPECT_LT(minLoc.y, 104);
    EXPECT_GT(minLoc.y, 94);
}

}  // namespace
