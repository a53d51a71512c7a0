// Page model, evaluation budget, fit acceptance, page size and remap.

#include "DXPhotoEngine/Flatten/ModelFit.h"
#include "DXPhotoEngine/Flatten/PageModel.h"
#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using dewarp::PageModelParams;
using dewarp::PointList;

// Corners of a frontal page filling a 4:3 working image.
const std::vector<cv::Point2d> kCorners = {{-1, -0.75}, {1, -0.75}, {1, 0.75}, {-1, 0.75}};

// A frontal flat model with one span per entry of samplesPerSpan.
PageModelParams frontalModel(const std::vector<int>& samplesPerSpan) {
    // Span i lies at height 0.2 + 0.1 * i, and its samples run evenly from 0.1 to 1.9 across the
    // page, which is 2 wide. Three samples give 0.1, 1.0 and 1.9. The max keeps a span of one
    // sample from dividing zero by zero; that sample sits at 0.1.
    std::vector<double> ys;
    std::vector<std::vector<double>> xs;
    for (size_t i = 0; i < samplesPerSpan.size(); ++i) {
        ys.push_back(0.2 + 0.1 * double(i));
        std::vector<double> row;
        for (int k = 0; k < samplesPerSpan[i]; ++k) row.push_back(0.1 + 1.8 * k / std::max(1, samplesPerSpan[i] - 1));
        xs.push_back(row);
    }
    PageModelParams params;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed pose is
    // reported here and the caller goes on with the parameters as they are.
    EXPECT_TRUE(dewarp::initialModel(kCorners, ys, xs, params).has_value());
    return params;
}

// The budget shrinks with the square of the problem size: the listed values equal 1024000000 /
// (points + 1)^2, rounded down. For 1000 points that is 1024000000 / 1002001, or 1021. Adding one
// keeps zero points from dividing by zero.
TEST(FlattenModel, EvaluationBudgetTable) {
    struct Case {
        int points, budget;
    } cases[] = {{100, 100382}, {300, 11302}, {1000, 1021}, {3000, 113}, {0, 1024000000}};
    for (const auto& c : cases) EXPECT_EQ(dewarp::evaluationBudget(c.points), c.budget) << c.points;
}

// Both limits are excluded, so exactly 100 and -100 are refused. NaN compares false with
// everything, so the check has to be phrased as being inside the range; asking whether the value
// is outside would let NaN through.
TEST(FlattenModel, AcceptanceIsStrictlyBetweenMinus100And100) {
    struct Case {
        double f;
        bool accepted;
    } cases[] = {{0, true},     {99.999, true},  {100, false},
                 {-100, false}, {-99.5, true},   {1e9, false},
                 {std::numeric_limits<double>::quiet_NaN(), false},
                 {std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases) EXPECT_EQ(dewarp::acceptedObjective(c.f), c.accepted) << c.f;
}

TEST(FlattenModel, PackingOfOneSpanOfThreeSamples) {
    PageModelParams params = frontalModel({3});
    EXPECT_EQ(params.spanCount, 1);
    EXPECT_EQ(params.pointCount, 3);
    // The total is 8 fixed values plus one height per span plus one position per sample: 8 + 1 +
    // 3. The same sum gives 16 for two spans of three samples and 1009 for one span of 1000.
    EXPECT_EQ(params.total, 12);
    EXPECT_EQ(params.values.size(), 12u);
    EXPECT_EQ(params.evaluations, 0);
    // Both curl slopes start at zero, so the fit begins from a flat page.
    EXPECT_EQ(params.values[dewarp::kCubicOffset], 0.0);
    EXPECT_EQ(params.values[dewarp::kCubicOffset + 1], 0.0);
    EXPECT_NEAR(params.values[dewarp::kSpanOffset], 0.2, 1e-12);
    // Sample positions follow directly after the span heights. With a single span the first
    // position is therefore one place past kSpanOffset; with more spans it would move further
    // along.
    EXPECT_NEAR(params.values[dewarp::kSpanOffset + 1], 0.1, 1e-12);
    std::vector<PointList> samples = {{{0, 0}, {0.1, 0}, {0.2, 0}}};
    // The first page corner goes in front of the samples, so the list is one longer than
    // pointCount. Lists built by hand for the fit tests below keep this layout.
    PointList destination = dewarp::destinationPoints(kCorners, samples, params.pointCount);
    ASSERT_EQ(destination.size(), 4u);
    EXPECT_EQ(destination[0], kCorners[0]);
}

TEST(FlattenModel, InitialPoseReproducesTheCorners) {
    PageModelParams params = frontalModel({4, 4});
    // Page coordinates start at the first corner and use the units of the working image, so the 2
    // x 1.5 page is walked in the same order as kCorners.
    PointList projected = dewarp::projectPagePoints({0, 2, 2, 0}, {0, 0, 1.5, 1.5}, params.values.data());
    for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(projected[size_t(i)] - kCorners[size_t(i)]), 1e-4) << i;
}

// The curl is defined over a width of 1, not over the page width, so x = 1 is the middle of this
// 2-wide page. Neither end may move whatever the slopes are, while x = 0.5 has to move, which
// proves that the changed slopes are really used.
TEST(FlattenModel, CurlVanishesAtBothEndsOfTheUnitWidth) {
    PageModelParams params = frontalModel({4});
    std::vector<double> curled = params.values;
    curled[dewarp::kCubicOffset] = 0.5;
    curled[dewarp::kCubicOffset + 1] = -0.3;
    const std::vector<double> xs = {0, 1, 0.5}, ys = {0.4, 0.4, 0.4};
    PointList flat = dewarp::projectPagePoints(xs, ys, params.values.data());
    PointList bent = dewarp::projectPagePoints(xs, ys, curled.data());
    EXPECT_LT(cv::norm(flat[0] - bent[0]), 1e-12);
    EXPECT_LT(cv::norm(flat[1] - bent[1]), 1e-12);
    EXPECT_GT(cv::norm(flat[2] - bent[2]), 1e-3);
}

TEST(FlattenModel, FailedPoseEstimateGivesNoModel) {
    PageModelParams params;
    // A text direction of zero (no measurable span) collapses the corners.
    std::vector<cv::Point2d> collapsed(4, cv::Point2d(0, 0));
    EXPECT_FALSE(dewarp::initialModel(collapsed, {0.1}, {{0.1, 0.2}}, params).has_value());
    // A failed estimate leaves the parameters empty, so a half-filled model cannot be mistaken for
    // a usable one.
    EXPECT_TRUE(params.values.empty());
    // Two corners are too few to determine a pose, and this must be reported as no model rather
    // than thrown.
    EXPECT_FALSE(dewarp::initialModel({{0, 0}, {1, 0}}, {0.1}, {{0.1, 0.2}}, params).has_value());
}

// Lists of unequal length give 0 instead of reading past the shorter one, so a zero alone does not
// prove a perfect match. For equal lists the squares are summed without a root or a mean: 9 + 16
// for the first pair and 1 for the second make 26.
TEST(FlattenModel, SumSquaredDistanceOfMismatchedListsIsZero) {
    EXPECT_EQ(dewarp::sumSquaredDistance({{0, 0}}, {}), 0);
    EXPECT_EQ(dewarp::sumSquaredDistance({{0, 0}, {1, 1}}, {{0, 0}}), 0);
    EXPECT_DOUBLE_EQ(dewarp::sumSquaredDistance({{0, 0}, {1, 1}}, {{3, 4}, {1, 2}}), 26);
}

TEST(FlattenModel, ObjectiveThrowsOnceTheBudgetIsSpent) {
    PageModelParams params = frontalModel({1000});  // budget 1021
    PointList destination(size_t(params.pointCount) + 1, cv::Point2d(0, 0));
    // The next call brings the count to 1021, equal to the budget and still allowed. The one after
    // it makes 1022 and throws. The count goes up before the check, so the refused call is
    // included in the final value.
    params.evaluations = 1020;
    EXPECT_NO_THROW(dewarp::modelObjective(params.values.data(), params.total, destination, params));
    EXPECT_THROW(dewarp::modelObjective(params.values.data(), params.total, destination, params),
                 DXObjectiveException);
    EXPECT_EQ(params.evaluations, 1022);
}

TEST(FlattenModel, FitThatOutrunsItsBudgetFailsSilently) {
    // 1000 samples allow 1021 evaluations, fewer than one sweep over 1009
    // parameters; the samples sit away from the model so there is work to do.
    PageModelParams params = frontalModel({1000});
    PointList destination = {kCorners[0]};
    for (int k = 0; k < 1000; ++k) destination.emplace_back(-0.9 + 1.8 * k / 999.0, -0.5 + 0.1 * std::sin(k * 0.01));
    pf::ConsoleCapture console;
    // The exception thrown by the objective has to be caught inside optimiseModel and turned into
    // false, with no timing line printed.
    EXPECT_FALSE(dewarp::optimiseModel(cv::Mat(), destination, params));
    EXPECT_GE(params.evaluations, dewarp::evaluationBudget(1000));
    EXPECT_TRUE(console.lines().empty());
}

TEST(FlattenModel, FitFarFromItsSamplesIsRejected) {
    PageModelParams params = frontalModel({3, 3});
    // Samples a thousand units away cannot be reached: the final objective
    // stays far above 100.
    PointList destination = {kCorners[0]};
    for (int k = 0; k < 6; ++k) destination.emplace_back(1000.0 + k, 1000.0);
    pf::ConsoleCapture console;
    // Unlike a fit that runs out of evaluations, this one finishes and prints its timing line. It
    // is then refused because of its final objective, so the console text tells the two failures
    // apart.
    EXPECT_FALSE(dewarp::optimiseModel(cv::Mat(), destination, params));
    EXPECT_TRUE(console.contains("optimization(params) took "));
    EXPECT_TRUE(console.contains("sec, n=16"));
}

TEST(FlattenModel, PageSizeFitPutsTheFarCornerOnTarget) {
    PageModelParams params = frontalModel({3});
    cv::Size2d size(1.5, 1.0);  // rough guess; the page is 2 x 1.5
    pf::ConsoleCapture console;
    // The size is both the starting guess and the result. The corners run from -1 to 1 and from
    // -0.75 to 0.75, hence 2 x 1.5.
    dewarp::optimisePageSize(kCorners, params, size);
    EXPECT_NEAR(size.width, 2.0, 0.01);
    EXPECT_NEAR(size.height, 1.5, 0.01);
    EXPECT_TRUE(console.contains("optimization(dims) took "));
    EXPECT_TRUE(console.contains("got page dims "));
}

// Height is half the page height times the rows, rounded up to a multiple of 16: 0.5 * 1.4 * 3000
// = 2100 becomes 2112. Width follows from the rounded height: 2112 / 1.4 gives 1508, then 1520.
// Taking it from 2100 instead would give 1500 and end at 1504, so the order of the two roundings
// matters.
TEST(FlattenRemap, OutputSizeTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int rows;
        cv::Size2d page;
        cv::Size expected;  // {0, 0}: no output
    } cases[] = {
        {3000, {1.0, 1.4}, {1520, 2112}},  // h0 2100, w0 1508
        {2, {31.0, 31.0}, {32, 32}},       // h0 31 rounds up to 32
        {2, {16.0, 16.0}, {16, 16}},       // already a multiple of 16
        {3000, {0.0, 1.0}, {0, 0}},        // no width
        {3000, {1.0, -1.0}, {0, 0}},       // a negative height stays negative
        {3000, {-1.0, 1.0}, {0, 0}},
        {3000, {1.0, nan}, {0, 0}},
        {3000, {nan, 1.0}, {0, 0}},
    };
    for (const auto& c : cases) {
        cv::Size out = dewarp::remapOutputSize(c.rows, c.page);
        if (c.expected.area() > 0) {
            EXPECT_EQ(out, c.expected) << c.page;
        } else {
            // A size without output need not be exactly zero, since a negative page side may carry
            // its sign through. One side below 1 is enough.
            EXPECT_TRUE(out.width < 1 || out.height < 1) << c.page << " gave " << out;
        }
    }
    // The coarse grid of the first case.
    EXPECT_EQ(1520 / dewarp::kRemapDecimate, 95);
    // The coarse grid has one point per 16 output pixels, so rounding to multiples of 16 makes
    // these divisions exact.
    EXPECT_EQ(2112 / dewarp::kRemapDecimate, 132);
}

// Both ends are included, so five values up to 2.0 have four gaps of 0.5. A single value has no
// gap to divide by and must be just 0.
TEST(FlattenRemap, EvenStepsRunFromZeroToTheEnd) {
    auto steps = dewarp::evenSteps(5, 2.0);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.front(), 0.0);
    EXPECT_NEAR(steps[1], 0.5, 1e-12);
    EXPECT_NEAR(steps.back(), 2.0, 1e-12);
    EXPECT_EQ(dewarp::evenSteps(1, 2.0), std::vector<double>{0.0});
}

TEST(FlattenRemap, OutputKeepsTheInputSizeAndType) {
    PageModelParams params = frontalModel({3});
    cv::Mat input(3000, 2000, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    pf::ConsoleCapture console;
    cv::Mat out = dewarp::remapPage(input, {1.0, 1.4}, params);
    EXPECT_TRUE(console.contains(" output will be 1520x2112"));
    ASSERT_FALSE(out.empty());
    // The 1520 x 2112 in the log is an intermediate size; the returned picture is back at the
    // input's 2000 x 3000.
    EXPECT_EQ(out.size(), input.size());
    EXPECT_EQ(out.type(), input.type());
    EXPECT_EQ(out.at<cv::Vec4b>(1500, 1000), cv::Vec4b(10, 20, 30, 255));
}

TEST(FlattenRemap, TooFewGridPointsOrNoSizeFail) {
    PageModelParams params = frontalModel({3});
    // The 32 rows matter: a page of 3 x 1 gives height 0.5 * 1 * 32 = 16 and width 48, which is
    // one grid row of three columns. Both directions need more than one grid point, so this is
    // refused like the impossible page sizes.
    cv::Mat input(32, 48, CV_8UC4, cv::Scalar::all(200));
    struct Case {
        const char* what;
        cv::Size2d page;
    } cases[] = {
        {"height 16: one grid row, three columns", {3.0, 1.0}},
        {"negative page height", {1.0, -2.0}},
        {"zero page width", {0.0, 1.0}},
    };
    for (const auto& c : cases) {
        pf::ConsoleCapture console;
        EXPECT_TRUE(dewarp::remapPage(input, c.page, params).empty()) << c.what;
    }
}

TEST(FlattenRemap, MapsAreClampedToStartAtTheSecondRowAndColumn) {
    // A model whose page origin sits at the image's top-left corner.
    PageModelParams params = frontalModel({3});
    cv::Mat input(64, 64, CV_8UC4, cv::Scalar::all(0));
    // Blue holds three times the column and green three times the row, so an output pixel tells
    // where it was sampled. The largest value, 63 * 3 = 189, still fits in 8 bits.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) input.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 3), uchar(y * 3), 0, 255);
    pf::ConsoleCapture console;
    // Page 4 x 3 reaches beyond the frame on every side of the origin.
    params.values[dewarp::kTranslationOffset] = -2;
    // Moving the origin up and left puts the first output pixel outside the photo. Clamping brings
    // its source back to column 1 and row 1, so both channels read 3.
    params.values[dewarp::kTranslationOffset + 1] = -1.5;
    cv::Mat out = dewarp::remapPage(input, {4.0, 3.0}, params);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[0], 3);  // column 1, not 0
    EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[1], 3);  // row 1, not 0
}

}  // namespace
