#include "Platform/Vision/PersonSegmentation.h"

#include <gtest/gtest.h>

namespace {

// A stand-in model: answers a fixed output and records what it was given.
class FakeModel : public pf::SegmentationModel {
public:
    explicit FakeModel(cv::Mat output) : output_(std::move(output)) {}
    std::optional<cv::Mat> predict(const cv::Mat& bgr) override {
        lastInput = bgr.size();
        ++calls;
        return output_;
    }
    cv::Size lastInput;
    int calls = 0;

private:
    cv::Mat output_;
};

// An n x n label map with the person class in the given cells.
cv::Mat labels(int n, std::vector<cv::Point> people) {
    cv::Mat m(n, n, CV_32F, cv::Scalar(0));
    for (auto p : people) m.at<float>(p) = float(pf::kPersonClass);
    return m;
}

class PersonSegmentationTest : public ::testing::Test {
protected:
    void TearDown() override { pf::PersonSegmentation::setSharedModelForTesting(nullptr); }
};

TEST_F(PersonSegmentationTest, WithoutAModelEveryCallGivesNothing) {
    pf::PersonSegmentation::setSharedModelForTesting(nullptr);
    auto photo = pf::Image::fromMat(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(90)));
    EXPECT_FALSE(pf::findHumanImage(*photo, true));
    EXPECT_FALSE(pf::findHumanImage(*photo, false));
}

TEST_F(PersonSegmentationTest, MaskCellsAndSizes) {
    auto model = std::make_shared<FakeModel>(labels(4, {{1, 2}}));  // column 1, row 2
    pf::PersonSegmentation::setSharedModelForTesting(model);

    // 720 x 720 goes to the model as it is; 721 x 100 is redrawn at 640 x 640.
    auto square = pf::Image::fromMat(cv::Mat(720, 720, CV_8UC3, cv::Scalar::all(90)));
    auto mask = pf::findHumanImage(*square, true);
    EXPECT_EQ(model->lastInput, cv::Size(720, 720));
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->mat().size(), cv::Size(720, 720));
    EXPECT_EQ(mask->mat().at<uchar>(2 * 180 + 90, 180 + 90), 255);  // the person cell
    EXPECT_EQ(mask->mat().at<uchar>(90, 90), 0);
    pf::findHumanImage(*pf::Image::fromMat(cv::Mat(100, 721, CV_8UC3, cv::Scalar::all(90))), true);
    EXPECT_EQ(model->lastInput, cv::Size(640, 640));

    // Not at image size: the map's own n x n.
    auto small = pf::findHumanImage(*square, false);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->mat().size(), cv::Size(4, 4));
    // Each cell is drawn one larger on each axis, so neighbours leave no seam.
    EXPECT_EQ(cv::countNonZero(small->mat()), 4);
    EXPECT_EQ(small->mat().at<uchar>(2, 1), 255);

    // No person: a black mask, not nothing.
    pf::PersonSegmentation::setSharedModelForTesting(std::make_shared<FakeModel>(labels(4, {})));
    auto black = pf::findHumanImage(*square, true);
    ASSERT_TRUE(black);
    EXPECT_EQ(cv::countNonZero(black->mat()), 0);
}

// The output's shape is checked before any cell is read.
TEST_F(PersonSegmentationTest, OutputShapes) {
    const int n = 3;
    int scores4[] = {1, 21, n, n}, labels3[] = {1, n, n}, labels4[] = {1, 1, n, n};
    int notSquare[] = {1, 4, 5}, fewClasses[] = {1, 10, n, n};
    cv::Mat scores(4, scores4, CV_32F, cv::Scalar(0));
    // Person scores highest in cell (row 0, column 2).
    scores.at<float>(cv::Vec4i(0, pf::kPersonClass, 0, 2)) = 5;
    auto fromScores = pf::segmentationLabels(scores);
    ASSERT_TRUE(fromScores);
    EXPECT_EQ(fromScores->size(), cv::Size(n, n));
    EXPECT_EQ(fromScores->at<float>(0, 2), float(pf::kPersonClass));
    EXPECT_EQ(fromScores->at<float>(1, 1), 0.f);
    EXPECT_TRUE(pf::segmentationLabels(cv::Mat(3, labels3, CV_32F, cv::Scalar(1))));
    EXPECT_TRUE(pf::segmentationLabels(cv::Mat(4, labels4, CV_8U, cv::Scalar(1))));
    EXPECT_TRUE(pf::segmentationLabels(cv::Mat(n, n, CV_32S, cv::Scalar(1))));
    EXPECT_FALSE(pf::segmentationLabels(cv::Mat(3, notSquare, CV_32F, cv::Scalar(1))));
    EXPECT_FALSE(pf::segmentationLabels(cv::Mat(4, fewClasses, CV_32F, cv::Scalar(1))));
    EXPECT_FALSE(pf::segmentationLabels(cv::Mat(4, 5, CV_32F, cv::Scalar(1))));
    EXPECT_FALSE(pf::segmentationLabels(cv::Mat()));

    pf::PersonSegmentation::setSharedModelForTesting(std::make_shared<FakeModel>(cv::Mat(3, notSquare, CV_32F, cv::Scalar(15))));
    EXPECT_FALSE(pf::findHumanImage(*pf::Image::fromMat(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(9))), true));
}

}  // namespace
