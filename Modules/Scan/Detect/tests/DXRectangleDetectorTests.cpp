/*
 * Checks the rectangle detector on drawn sheets, both as a stream of camera frames and as single
 * still images. The frame tests share a fixture that feeds one sensor frame, runs the main run
 * loop until it is idle and returns the latest report recorded by the delegate. State carries over
 * from frame to frame inside a test, so the order of the frames is part of what is tested. The
 * last test calls the static helpers directly with small numbers.
 */
#include "Modules/Scan/Detect/DXRectangleDetector.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

using pf::Point;

// The arguments of one delegate call, with the status kept as the raw integer the detector passes.
struct Report {
    int status;
    DXRectangleDetectResultPtr result;
    pf::Size size;
};

class Recorder : public DXRectangleDetectorDelegate {
public:
    std::vector<Report> reports;
    void onDetector(DXRectangleDetector&, int status, DXRectangleDetectResultPtr result, pf::Size size) override {
        reports.push_back({status, result, size});
    }
};

// A sensor frame (BGRA, turned a quarter to the left of upright, as the
// camera delivers it) of a dark desk with light sheets whose upright
// corners are given in pixels of the 720 x 1280 upright frame.
cv::Mat sensorFrame(const std::vector<std::array<cv::Point2f, 4>>& sheets) {
    // Rows come first in OpenCV, so this is 720 wide and 1280 high; the rotation below makes it
    // 1280 wide and 720 high.
    cv::Mat upright(1280, 720, CV_8UC4, cv::Scalar(50, 55, 60, 255));
    for (const auto& s : sheets) {
        std::vector<cv::Point> poly;
        for (const auto& p : s) poly.emplace_back(int(p.x), int(p.y));
        cv::fillConvexPoly(upright, poly, cv::Scalar(235, 235, 230, 255), cv::LINE_AA);
    }
    // Softens the drawn edges slightly, so they are not perfect steps.
    cv::GaussianBlur(upright, upright, cv::Size(0, 0), 1.0);
    cv::Mat sensor;
    cv::rotate(upright, sensor, cv::ROTATE_90_COUNTERCLOCKWISE);
    return sensor;
}

// Lists the corners around the outline from the top left, as fillConvexPoly needs; swapping two of
// them would draw a crossed shape.
std::array<cv::Point2f, 4> sheet(float x0, float y0, float x1, float y1) {
    return {cv::Point2f(x0, y0), cv::Point2f(x1, y0), cv::Point2f(x1, y1), cv::Point2f(x0, y1)};
}

class DXRectangleDetectorTest : public ::testing::Test {
protected:
    std::shared_ptr<DXRectangleDetector> detector = std::make_shared<DXRectangleDetector>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    void SetUp() override {
        detector->setDelegate(recorder);
        detector->setDetectingImageSize({720, 1280});
    }
    Report frame(const cv::Mat& f) {
        EXPECT_TRUE(detector->startDetectWithImage(f));
        // The report is delivered through the main run loop, so reading the recorder before this
        // would miss it.
        pf::RunLoop::main().runUntilIdle();
        // An EXPECT is used because gtest's ASSERT macros cannot return from a function that has a
        // return value. The fallback report with status -1 then avoids calling back() on an empty
        // vector.
        EXPECT_FALSE(recorder->reports.empty());
        return recorder->reports.empty() ? Report{-1, nullptr, {}} : recorder->reports.back();
    }
};

// A page held in view is found, then tracked; when it goes, it is lost once
// and the next frame searches afresh.
TEST_F(DXRectangleDetectorTest, DetectsTracksAndLosesAPage) {
    // Has to exist before the first frame, since the log lines checked below are written during
    // the frames.
    pf::ConsoleCapture console;
    auto big = sensorFrame({sheet(60, 150, 660, 1100)});
    Report first = frame(big);
    EXPECT_EQ(first.status, 3);
    ASSERT_TRUE(first.result);
    // Normalised space, origin top left, labels as seen upright.
    EXPECT_NEAR(first.result->topLeft.x, 60.0 / 720, 0.01);
    // The tolerance of 0.01 is about 7 pixels across and 13 down on the 720 x 1280 frame.
    EXPECT_NEAR(first.result->topLeft.y, 150.0 / 1280, 0.01);
    EXPECT_NEAR(first.result->bottomRight.y, 1100.0 / 1280, 0.01);
    EXPECT_NEAR(first.result->boundingBox.origin.y, 150.0 / 1280, 0.01);
    EXPECT_EQ(first.result->points().size(), 4u);
    EXPECT_EQ(first.size, (pf::Size{720, 1280}));
    EXPECT_TRUE(console.contains("capture image detect = 1 detect"));

    Report tracked = frame(sensorFrame({sheet(70, 140, 668, 1092)}));
    EXPECT_EQ(tracked.status, 3);
    ASSERT_TRUE(tracked.result);
    // The sheet moved 10 pixels to the right, which is 0.014 of the width and more than the
    // tolerance, so a result left over from the first frame would fail here.
    EXPECT_NEAR(tracked.result->topLeft.x, 70.0 / 720, 0.01);
    EXPECT_TRUE(console.contains("capture image detect = 1 track"));

    const cv::Mat empty = sensorFrame({});
    // The first empty frame after a held page reports status 1; the second, with nothing left to
    // lose, reports 0.
    Report lost = frame(empty);
    EXPECT_EQ(lost.status, 1);
    EXPECT_FALSE(lost.result);
    Report afterwards = frame(empty);
    EXPECT_EQ(afterwards.status, 0);
    EXPECT_FALSE(detector->isBusy());
}

TEST_F(DXRectangleDetectorTest, SmallPageIsTooSmallAndOthersAreReported) {
    // Longer box side under 0.66 of the frame.
    Report small = frame(sensorFrame({sheet(200, 400, 560, 900)}));
    // The sheet is 360 x 500 pixels, or 0.5 of the width and 0.39 of the height, so its longer
    // share of 0.5 stays under the limit.
    EXPECT_EQ(small.status, 2);
    detector->resetDetectStatus();

    // Three sheets: one chosen, the other two its others.
    Report three = frame(sensorFrame({sheet(40, 60, 340, 560), sheet(400, 80, 690, 600), sheet(150, 700, 600, 1230)}));
    ASSERT_TRUE(three.result);
    // Only the split into one result and two others is checked here, not the status.
    EXPECT_EQ(three.result->others.size(), 2u);
}

TEST_F(DXRectangleDetectorTest, FailuresBecomeStatusesAndNoResult) {
    pf::ConsoleCapture console;
    // An empty frame is still accepted and answered: frame() expects the start to succeed and a
    // report to arrive. With no page held before it, the status is 0.
    Report none = frame(cv::Mat());
    EXPECT_EQ(none.status, 0);
    EXPECT_FALSE(none.result);
    EXPECT_TRUE(console.contains("image buffer is nil"));

    // Puts a page in view first, so that the same empty frame now counts as a loss and gives 1,
    // not 0.
    frame(sensorFrame({sheet(60, 150, 660, 1100)}));
    Report lost = frame(cv::Mat());
    EXPECT_EQ(lost.status, 1);

    // One-shot detection of no image leaves the frame state alone.
    bool called = false;
    detector->detectOnceRectangleWithImage(nullptr, [&](DXRectangleDetectResultPtr r) {
        called = true;
        EXPECT_FALSE(r);
    });
    // The flag shows that the callback ran at all, since the check inside it would pass unnoticed
    // if it were never called. No run loop is turned in between, so the answer has to come during
    // the call.
    EXPECT_TRUE(called);
    EXPECT_FALSE(detector->isBusy());
}

TEST(DXRectangleDetector, OneShotOnAStillImage) {
    cv::Mat upright;
    // Undoes the quarter turn of sensorFrame, so the still image is upright at 720 x 1280 and the
    // expected fractions use the drawn coordinates directly.
    cv::rotate(sensorFrame({sheet(60, 150, 660, 1100)}), upright, cv::ROTATE_90_CLOCKWISE);
    DXRectangleDetector detector;
    DXRectangleDetectResultPtr result;
    detector.detectOnceRectangleWithImage(pf::Image::fromMat(upright), [&](DXRectangleDetectResultPtr r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->bottomLeft.x, 60.0 / 720, 0.01);
    EXPECT_NEAR(result->bottomLeft.y, 1100.0 / 1280, 0.01);
    EXPECT_TRUE(result->others.empty());
}

TEST(DXRectangleDetector, PullInwardAndShift) {
    auto r = std::make_shared<DXRectangleDetectResult>();
    r->topLeft = {0.1, 0.1};
    r->topRight = {0.9, 0.1};
    r->bottomLeft = {0.1, 0.9};
    r->bottomRight = {0.9, 0.9};
    r->boundingBox = {0.1, 0.1, 0.8, 0.8};
    // A width of less than one pixel gives back the same object, unchanged.
    EXPECT_EQ(DXRectangleDetector::extandWithResult(r, {0.5, 100}), r);
    auto pulled = DXRectangleDetector::extandWithResult(r, {100, 50});
    ASSERT_NE(pulled, r);
    // Each corner moves inward by one pixel of the given size: 1/100 = 0.01 in x and 1/50 = 0.02
    // in y. The box loses that on both sides, so 0.8 becomes 0.78 wide and 0.76 high.
    EXPECT_NEAR(pulled->topLeft.x, 0.11, 1e-12);
    EXPECT_NEAR(pulled->topLeft.y, 0.12, 1e-12);
    EXPECT_NEAR(pulled->bottomRight.x, 0.89, 1e-12);
    EXPECT_NEAR(pulled->bottomRight.y, 0.88, 1e-12);
    EXPECT_NEAR(pulled->boundingBox.size.width, 0.78, 1e-12);
    EXPECT_NEAR(pulled->boundingBox.size.height, 0.76, 1e-12);

    EXPECT_DOUBLE_EQ(DXRectangleDetector::shiftIn({2, 3}, {1, 1}, {4, 5}), 18);
    // Raw values just outside 0 to 3 give no status. The value 3 expected by the frame tests above
    // is found.
    EXPECT_FALSE(DXRectangleDetectStatusFromRaw(4));
    EXPECT_FALSE(DXRectangleDetectStatusFromRaw(-1));
    EXPECT_EQ(DXRectangleDetectStatusFromRaw(3), DXRectangleDetectStatus::found);

    // Observation to result: y mirrored, box moved to its top-left origin.
    pf::RectangleObservation o;
    o.topLeft = {0.1, 0.9};
    o.topRight = {0.8, 0.9};
    o.bottomRight = {0.8, 0.3};
    o.bottomLeft = {0.1, 0.3};
    o.boundingBox = {0.1, 0.3, 0.7, 0.6};
    // Corners map y to 1 - y, so 0.9 becomes 0.1. The box origin moves from its lower to its upper
    // edge, which also takes off the height: 1 - 0.3 - 0.6 = 0.1.
    auto res = DXRectangleDetector::resultForObservation(o);
    EXPECT_NEAR(res->topLeft.y, 0.1, 1e-12);
    EXPECT_NEAR(res->bottomLeft.y, 0.7, 1e-12);
    EXPECT_NEAR(res->boundingBox.origin.y, 0.1, 1e-12);
}

}  // namespace
