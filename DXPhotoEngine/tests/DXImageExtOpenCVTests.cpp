#include "DXPhotoEngine/DXImageExtOpenCV.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace DXImageExtOpenCV;

TEST(DXImageExtOpenCV, IteratorRatioFollowsTheLocalMean) {
    struct Case {
        double mean, ratio;
    } cases[] = {{50, 0.21}, {100, 0.21}, {110, 0.20}, {120, 0.19}, {130, 0.20}, {140, 0.21}, {145, 0.15}, {150, 0.09}, {200, 0.09}};
    for (auto c : cases) EXPECT_NEAR(iteratorRatio(c.mean), c.ratio, 1e-12) << "mean " << c.mean;
}

TEST(DXImageExtOpenCV, ZeroAreaWindowsGiveBackground) {
    // One pixel high: every window has count 0 and sum 0.
    cv::Mat row(1, 20, CV_8UC1, cv::Scalar(10)), out1, out2;
    thresholdIntegral(row, out1, 8, 0);
    thresholdIterator(row, out2, 8);
    EXPECT_EQ(cv::countNonZero(out1 != 255), 0);
    EXPECT_EQ(cv::countNonZero(out2 != 255), 0);
    // Window size 1: half 0, so every window is empty too.
    cv::Mat square(10, 10, CV_8UC1, cv::Scalar(0)), out3;
    thresholdIntegral(square, out3, 1, 0.1);
    EXPECT_EQ(cv::countNonZero(out3 != 255), 0);
}

TEST(DXImageExtOpenCV, ThresholdsMarkDarkInkOnPaper) {
    cv::Mat page(100, 100, CV_8UC1, cv::Scalar(200));
    cv::rectangle(page, cv::Rect(40, 40, 6, 6), cv::Scalar(40), cv::FILLED);
    // A wrongly sized output is replaced, not written past its end.
    cv::Mat a(3, 3, CV_8UC1, cv::Scalar(7)), b;
    thresholdIntegral(page, a, 30, 0);
    thresholdIterator(page, b, 30);
    for (const cv::Mat* m : {&a, &b}) {
        ASSERT_EQ(m->size(), page.size());
        EXPECT_EQ(m->at<uchar>(42, 42), 0);
        EXPECT_EQ(m->at<uchar>(10, 10), 255);
        EXPECT_EQ(m->at<uchar>(80, 20), 255);
    }
}

TEST(DXImageExtOpenCV, WindowSumsStayExactOnLargeBrightPages) {
    // 4032 x 3024 of 255 sums to 3.1e9, past 2^31: window sums must still be
    // right, so the paper stays background and one dark dot is ink.
    cv::Mat page(3024, 4032, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(3900, 2900, 8, 8), cv::Scalar(0), cv::FILLED);
    cv::Mat out;
    thresholdIterator(page, out, 60);
    EXPECT_EQ(out.at<uchar>(2904, 3904), 0);
    EXPECT_EQ(out.at<uchar>(3000, 4000), 255);
    EXPECT_EQ(out.at<uchar>(10, 10), 255);
    EXPECT_EQ(cv::countNonZero(out == 0), 64);
}

TEST(DXImageExtOpenCV, FailedChecksThrowWithTheCondition) {
    cv::Mat colour(10, 10, CV_8UC3), grey(10, 10, CV_8UC1), out;
    try {
        thresholdIterator(colour, out, 4);
        FAIL() << "no exception";
    } catch (const DXImageExtOpenCVError& e) {
        EXPECT_EQ(e.routine(), "thresholdIterator");
        EXPECT_EQ(e.condition(), "inputMat.channels() == 1");
    }
    EXPECT_THROW(thresholdIntegral(cv::Mat(), out, 4, 0), DXImageExtOpenCVError);
    cv::Mat smallMask(5, 5, CV_8UC1);
    EXPECT_THROW(relativeMergeBelowThreshold(colour, smallMask, 100, 10), DXImageExtOpenCVError);  // sizes differ
    EXPECT_THROW(clampAndFit(grey, out, 80, 20), DXImageExtOpenCVError);
    EXPECT_THROW(rainbowFit(colour, out, 50, 2), DXImageExtOpenCVError);
    EXPECT_THROW(MatBlendWithMask(colour, grey, grey), DXImageExtOpenCVError);
}

TEST(DXImageExtOpenCV, MergeSpreadsAlongSimilarColourOnly) {
    // Mask: one seed below the threshold; image: a light region left, a
    // dark region right.
    cv::Mat img(12, 12, CV_8UC3, cv::Scalar(200, 200, 200));
    img(cv::Rect(7, 0, 5, 12)).setTo(cv::Scalar(20, 20, 20));
    cv::Mat mask(12, 12, CV_8UC1, cv::Scalar(255));
    mask.at<uchar>(5, 3) = 0;
    relativeMergeBelowThreshold(img, mask, 100, 30);
    EXPECT_EQ(mask.at<uchar>(5, 5), 0);  // spread through the light region
    EXPECT_EQ(mask.at<uchar>(9, 3), 0);
    EXPECT_EQ(mask.at<uchar>(5, 8), 255);  // stopped at the colour edge
    // Fewer than 5 rows: nothing happens.
    cv::Mat thin(4, 12, CV_8UC3, cv::Scalar(200, 200, 200)), thinMask(4, 12, CV_8UC1, cv::Scalar(255));
    thinMask.at<uchar>(2, 3) = 0;
    relativeMergeBelowThreshold(thin, thinMask, 100, 30);
    EXPECT_EQ(cv::countNonZero(thinMask == 0), 1);
}

TEST(DXImageExtOpenCV, BlendsTakeTheMaskShare) {
    cv::Mat a(2, 2, CV_8UC3, cv::Scalar::all(200)), b(2, 2, CV_8UC3, cv::Scalar::all(100));
    cv::Mat half(2, 2, CV_8UC1, cv::Scalar(128)), full(2, 2, CV_8UC1, cv::Scalar(255)), none(2, 2, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(blendWithMask(a, b, half).at<cv::Vec3b>(0, 0), cv::Vec3b(150, 150, 150));
    EXPECT_EQ(blendWithMask(a, b, full).at<cv::Vec3b>(1, 1), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(blendWithMask(a, b, none).at<cv::Vec3b>(1, 1), cv::Vec3b(100, 100, 100));
    // Four channels are filled too, not left unset.
    cv::Mat a4(2, 2, CV_8UC4, cv::Scalar::all(200)), b4(2, 2, CV_8UC4, cv::Scalar::all(100));
    EXPECT_EQ(MatBlendWithMask(a4, b4, half).at<cv::Vec4b>(1, 0), cv::Vec4b(150, 150, 150, 150));
    // A non-continuous view is read through its row step.
    cv::Mat big(4, 4, CV_8UC1, cv::Scalar(200)), other(2, 2, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(cv::countNonZero(MatBlendWithMask(big(cv::Rect(1, 1, 2, 2)), other, full) != 200), 0);
}

TEST(DXImageExtOpenCV, ClampAndFitTable) {
    cv::Mat src = (cv::Mat_<uchar>(1, 5) << 20, 25, 50, 74, 75), dst;
    clampAndFit(src, dst, 25, 75);
    std::vector<uchar> got(dst.begin<uchar>(), dst.end<uchar>());
    EXPECT_EQ(got, (std::vector<uchar>{0, 0, 127, 249, 255}));
    // Equal bounds: only 0 and 255, no division; in place on the source.
    clampAndFit(src, src, 50, 50);
    got.assign(src.begin<uchar>(), src.end<uchar>());
    EXPECT_EQ(got, (std::vector<uchar>{0, 0, 0, 255, 255}));
}

TEST(DXImageExtOpenCV, RainbowFitBandsMiddleTones) {
    cv::Mat src(1, 4, CV_8UC3);
    src.at<cv::Vec3b>(0, 0) = cv::Vec3b(7, 7, 7);
    src.at<cv::Vec3b>(0, 1) = cv::Vec3b(248, 248, 248);
    src.at<cv::Vec3b>(0, 2) = cv::Vec3b(67, 67, 67);
    src.at<cv::Vec3b>(0, 3) = cv::Vec3b(247, 247, 247);
    cv::Mat dst;
    rainbowFit(src, dst, 40, 2);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7));
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 1), cv::Vec3b(248, 248, 248));
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 2), cv::Vec3b(27, 67, 107));
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 3), cv::Vec3b(247, 31, 71));
    // A 4-channel source keeps its fourth channel and its own type.
    cv::Mat src4(1, 1, CV_8UC4, cv::Scalar(67, 67, 67, 9)), dst4(1, 1, CV_8UC3);
    rainbowFit(src4, dst4, 40, 2);
    ASSERT_EQ(dst4.type(), CV_8UC4);
    EXPECT_EQ(dst4.at<cv::Vec4b>(0, 0), cv::Vec4b(27, 67, 107, 9));
}

TEST(DXImageExtOpenCV, FrameOutlineAndLightness) {
    cv::Mat m(40, 40, CV_8UC1, cv::Scalar(0));
    drawFrameOutline(m, 8, cv::Scalar(255));
    EXPECT_EQ(m.at<uchar>(0, 20), 255);
    EXPECT_EQ(m.at<uchar>(20, 2), 255);
    EXPECT_EQ(m.at<uchar>(20, 20), 0);
    // Lightness is (max + min) / 2 and accepts grey matrices.
    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(200, 100, 0));
    EXPECT_EQ(lightnessChannel(colour).at<uchar>(0, 0), 100);
    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(77));
    EXPECT_EQ(lightnessChannel(grey).at<uchar>(0, 0), 77);
}
