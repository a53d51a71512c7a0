// On-device text recognition on the page writer's side.

#include "Modules/OCR/Engine/DXAppleOcrApi.h"
#include "Platform/Vision/TextRecognition.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

pf::ImagePtr textImage(const std::vector<std::string>& lines) {
    // Each line gets 110 rows below a margin of 120. Two lines give a height of 340 with baselines
    // at 120 and 230, so the last line keeps room below it.
    cv::Mat m(120 + 110 * static_cast<int>(lines.size()), 1100, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    int y = 120;
    for (const auto& line : lines) {
        cv::putText(m, line, {40, y}, cv::FONT_HERSHEY_SIMPLEX, 2.0, cv::Scalar(0, 0, 0, 255), 4, cv::LINE_AA);
        y += 110;
    }
    return pf::Image::fromMat(m);
}

TEST(DXAppleOcrApi, RecognisesTextLinesInOrder) {
    auto lines = DXAppleOcrApi::recognizeTextLines(*textImage({"HELLO WORLD", "PAGE 42"}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "HELLO WORLD");
    EXPECT_EQ(lines[1], "PAGE 42");
}

TEST(DXAppleOcrApi, AnImageWithoutTextGivesNoLines) {
    // A valid white image: recognition has pixels to work on and simply finds no text.
    auto blank = pf::Image::fromMat(cv::Mat(300, 300, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
    EXPECT_TRUE(DXAppleOcrApi::recognizeTextLines(*blank).empty());
}

TEST(TextRecognition, ObservationsCarryConfidencesAndBoxes) {
    auto result = pf::vision::performTextRecognition(*textImage({"INVOICE"}));
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.observations.size(), 1u);
    const auto& best = result.observations[0].topCandidates(1);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_GE(best[0].confidence, 0.6f);
    EXPECT_LE(best[0].confidence, 1.0f);
    // A width above 100 shows that the box is measured in pixels of the image and not as a
    // fraction from 0 to 1.
    EXPECT_GT(result.observations[0].boundingBox.size.width, 100);
    // An image without pixels is an error at this level, whereas recognizeTextLines would turn it
    // into an empty list.
    auto empty = pf::vision::performTextRecognition(pf::Image(cv::Mat(), 1.0, pf::ImageOrientation::Up));
    EXPECT_TRUE(empty.error);
}

TEST(DXAppleOcrApi, SupportsEnglishOnly) {
    EXPECT_EQ(DXAppleOcrApi::shared().name(), "apple");
    EXPECT_TRUE(DXAppleOcrApi::shared().supports({}));
    EXPECT_TRUE(DXAppleOcrApi::shared().supports({"en"}));
    // One unsupported code is enough to refuse the list, even next to "en".
    EXPECT_FALSE(DXAppleOcrApi::shared().supports({"en", "de"}));
}

}  // namespace
