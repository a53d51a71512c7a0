#include "Platform/Vision/LineSegments.h"
#include "bench/PageScenes.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

namespace {

// The sensitivities page detection searches with: the usual one, the narrow
// turn on stripes and the faint edges' lower threshold.
constexpr double kPasses[][2] = {{2.0, 22.5}, {2.0, 11.25}, {0.7, 22.5}};

std::vector<cv::Vec4f> librarySegments(const cv::Mat& grey, double quant, double angleTolerance) {
    auto lsd = cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 0.8, 0.6, quant, angleTolerance);
    std::vector<cv::Vec4f> found;
    lsd->detect(grey, found);
    return found;
}

// Every pass on one prepared image gives, bit for bit and in order, what the
// library's detector gives on that image.
void expectSameAsLibrary(const cv::Mat& grey, const std::string& name) {
    const pf::LineSegments prepared(grey);
    for (const auto& [quant, turn] : kPasses) {
        const auto expected = librarySegments(grey, quant, turn);
        const auto found = prepared.detect(quant, turn);
        ASSERT_EQ(found.size(), expected.size()) << name << " quant " << quant << " turn " << turn;
        for (std::size_t i = 0; i < found.size(); ++i)
            ASSERT_EQ(std::memcmp(&found[i], &expected[i], sizeof found[i]), 0)
                << name << " quant " << quant << " turn " << turn << " segment " << i << ": " << found[i] << " vs "
                << expected[i];
    }
}

cv::Mat greyOf(const cv::Mat& bgr, double scale) {
    cv::Mat small, grey;
    cv::resize(bgr, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

TEST(LineSegments, FindTheLibrarysSegmentsInItsOrderOnPhotosOfEverySurface) {
    // Generated photos of every background at the working sizes page
    // detection uses (640 and its half, and the live size), plus a part of
    // one that does not start at the image's first pixel.
    for (int background = 0; background < scenes::kBackgroundCount; ++background)
        for (unsigned seed : {3u, 11u}) {
            const scenes::Scene scene = scenes::makeScene(background, seed);
            const std::string name = std::string(scenes::backgroundName(background)) + " " + std::to_string(seed);
            for (double side : {640.0, 320.0, 256.0})
                expectSameAsLibrary(greyOf(scene.image, side / scene.image.cols), name + " at " + std::to_string(side));
            const cv::Mat grey = greyOf(scene.image, 0.4);
            expectSameAsLibrary(grey(cv::Rect(7, 5, grey.cols / 2 + 1, grey.rows / 3)), name + " part");
        }
}

TEST(LineSegments, FindTheLibrarysSegmentsOnDrawnEdgesAndTinyImages) {
    // Hard straight edges, where many pixels share the strongest gradient
    // levels and the order among equals decides which pixel seeds a region.
    cv::Mat boxes(240, 320, CV_8UC1, cv::Scalar(40));
    cv::rectangle(boxes, cv::Rect(30, 20, 200, 150), cv::Scalar(220), cv::FILLED);
    cv::line(boxes, {10, 230}, {310, 180}, cv::Scalar(120), 3);
    for (int x = 240; x < 320; x += 8) cv::rectangle(boxes, cv::Rect(x, 0, 4, 240), cv::Scalar(180), cv::FILLED);
    expectSameAsLibrary(boxes, "boxes");
    cv::Mat ramp(200, 150, CV_8UC1);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x) ramp.at<uchar>(y, x) = uchar((x * 3 + y * y / 40) % 256);
    expectSameAsLibrary(ramp, "ramp");
    for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(9, 40)}) {
        cv::Mat tiny(size, CV_8UC1);
        cv::randu(tiny, 0, 256);
        expectSameAsLibrary(tiny, "tiny " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
}

TEST(LineSegments, AnEmptyOrFlatImageHasNone) {
    EXPECT_TRUE(pf::LineSegments(cv::Mat()).detect().empty());
    EXPECT_TRUE(pf::LineSegments(cv::Mat(100, 80, CV_8UC1, cv::Scalar(128))).detect(0.7).empty());
}

TEST(LineSegments, ASquaresSidesAreFoundAlongThem) {
    cv::Mat square(200, 200, CV_8UC1, cv::Scalar(30));
    cv::rectangle(square, cv::Rect(50, 50, 100, 100), cv::Scalar(230), cv::FILLED);
    const auto found = pf::LineSegments(square).detect();
    // Each side gives one segment nearly as long as it, lying on the edge
    // between the last dark and the first bright pixel.
    int sides = 0;
    for (const auto& s : found) {
        const double length = std::hypot(s[2] - s[0], s[3] - s[1]);
        if (length < 80) continue;
        const bool vertical = std::abs(s[2] - s[0]) < 1.5, horizontal = std::abs(s[3] - s[1]) < 1.5;
        ASSERT_TRUE(vertical || horizontal) << s;
        const float across = vertical ? (s[0] + s[2]) / 2 : (s[1] + s[3]) / 2;
        EXPECT_TRUE(std::abs(across - 50) < 1.5 || std::abs(across - 150) < 1.5) << s;
        ++sides;
    }
    EXPECT_EQ(sides, 4);
}

}  // namespace
