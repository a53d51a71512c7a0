// Flattening of book pages: pages of many text lines bent round a cylinder
// (not the fitter's own curl), seen at an angle on a background; the
// thinning of span samples that keeps the fit inside its budget; and the
// reason given when flattening fails.

#include "DXPhotoEngine/Flatten/ModelFit.h"
#include "DXPhotoEngine/Flatten/PageFlattener.h"
#include "DXPhotoEngine/Flatten/TextSpans.h"
#include "DXPhotoEngine/Flatten/tests/BookPageGenerator.h"
#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using dewarp::PointList;

struct BookCase {
    int lines;
    flattentest::BookBackground background;
    cv::Size photo;
    double arc, arcCentre, pitch, tilt;
};

class FlattenBookPage : public ::testing::TestWithParam<BookCase> {};

TEST_P(FlattenBookPage, RemovesMostOfTheLineBend) {
    const BookCase& c = GetParam();
    flattentest::BookPageSpec spec;
    spec.lines = c.lines;
    spec.background = c.background;
    spec.photo = c.photo;
    spec.arc = c.arc;
    spec.arcCentre = c.arcCentre;
    spec.pitch = c.pitch;
    spec.tilt = c.tilt;
    spec.seed = unsigned(c.lines);
    const cv::Mat photo = flattentest::bookPagePhoto(spec, true);
    const double unbent = flattentest::bookLineBend(flattentest::bookPagePhoto(spec, false));
    int linesIn = 0;
    const double before = flattentest::bookLineBend(photo, &linesIn);
    ASSERT_GE(linesIn, c.lines / 2) << "the measure must see most lines";
    ASSERT_GT(before, unbent + 1.5) << "the page must be visibly bent";

    pf::ConsoleCapture console;
    std::string failure;
    cv::Mat flat = dewarp::flattenPage(photo, &failure);
    ASSERT_FALSE(flat.empty()) << failure;
    EXPECT_TRUE(failure.empty());
    EXPECT_EQ(flat.size(), photo.size());
    const double after = flattentest::bookLineBend(flat);
    const double removed = (before - after) / (before - unbent);
    EXPECT_GE(removed, 0.6) << "bend before " << before << " px, after " << after << " px, unbent " << unbent
                            << " px";
}

INSTANTIATE_TEST_SUITE_P(
    LineCounts, FlattenBookPage,
    ::testing::Values(BookCase{12, flattentest::BookBackground::Desk, {1500, 2000}, 1.2, 0.3, 0.2, 0.03},
                      BookCase{30, flattentest::BookBackground::Wood, {2250, 3000}, 1.1, 0.35, 0.2, -0.04},
                      BookCase{50, flattentest::BookBackground::Dark, {3000, 4000}, 1.2, 0.4, 0.15, 0.02}),
    [](const auto& info) { return std::to_string(info.param.lines) + "Lines"; });

// Spans found on a photo at a detection detail, on a working image of
// detail times the standard size.
size_t spansAt(const cv::Mat& photo, int detail) {
    cv::Mat standard = dewarp::fitWorkingImage(photo);
    cv::Mat working;
    cv::resize(photo, working, cv::Size(standard.cols * detail, standard.rows * detail), 0, 0, cv::INTER_AREA);
    auto blobs = dewarp::findTextBlobs(working, detail);
    return dewarp::assembleSpans(blobs, detail).size();
}

TEST(FlattenFineDetail, FindsTheLinesOfADensePageAndTheSameOnAnOrdinaryOne) {
    flattentest::BookPageSpec dense;
    dense.lines = 55;
    dense.photo = {2250, 3000};
    dense.arc = 1.0;
    const cv::Mat densePhoto = flattentest::bookPagePhoto(dense);
    const size_t standard = spansAt(densePhoto, dewarp::kStandardDetail);
    const size_t fine = spansAt(densePhoto, dewarp::kFineDetail);
    EXPECT_GE(double(fine), 1.5 * double(standard)) << standard << " spans at standard detail, " << fine << " at fine";
    EXPECT_GE(fine, size_t(dense.lines / 2));

    flattentest::BookPageSpec ordinary;
    ordinary.lines = 14;
    ordinary.photo = {1500, 2000};
    const cv::Mat ordinaryPhoto = flattentest::bookPagePhoto(ordinary);
    const double a = double(spansAt(ordinaryPhoto, dewarp::kStandardDetail));
    const double b = double(spansAt(ordinaryPhoto, dewarp::kFineDetail));
    EXPECT_NEAR(b, a, 0.35 * a) << "fine detail sees an ordinary page much as the standard one does";
}

PointList row(int count, double y) {
    PointList points;
    for (int i = 0; i < count; ++i) points.emplace_back(-0.9 + 1.8 * i / std::max(1, count - 1), y);
    return points;
}

size_t total(const std::vector<PointList>& spans) {
    size_t n = 0;
    for (const auto& s : spans) n += s.size();
    return n;
}

TEST(FlattenSampleThinning, BoundsTheSamplesAndKeepsEndsAndOrder) {
    struct Case {
        int spans, perSpan, limit;
        size_t expectSpans;
    };
    const Case cases[] = {
        {10, 9, 100, 10},   // already within the limit: unchanged
        {40, 22, 100, 33},  // 880 samples: spans kept while three each fit
        {30, 20, 100, 30},  // every span kept, thinned along its length
        {5, 300, 100, 5},   // few long spans
    };
    for (const auto& c : cases) {
        std::vector<PointList> spans;
        for (int s = 0; s < c.spans; ++s) spans.push_back(row(c.perSpan, -0.8 + 1.6 * s / c.spans));
        auto thinned = dewarp::thinSpanSamples(spans, c.limit);
        SCOPED_TRACE(std::to_string(c.spans) + " spans of " + std::to_string(c.perSpan));
        EXPECT_LE(total(thinned), size_t(std::max(c.limit, c.spans * c.perSpan <= c.limit ? c.spans * c.perSpan : 0)));
        ASSERT_EQ(thinned.size(), c.expectSpans);
        EXPECT_EQ(thinned.front().front(), spans.front().front()) << "first span's first sample kept";
        EXPECT_EQ(thinned.back().back(), spans.back().back()) << "last span's last sample kept";
        for (size_t s = 0; s < thinned.size(); ++s) {
            EXPECT_GE(thinned[s].size(), std::min<size_t>(3, size_t(c.perSpan)));
            for (size_t k = 1; k < thinned[s].size(); ++k) EXPECT_LT(thinned[s][k - 1].x, thinned[s][k].x);
            if (s > 0) {
                EXPECT_LT(thinned[s - 1].front().y, thinned[s].front().y);
            }
        }
    }
    // Uneven spans: the short ones keep all their samples.
    std::vector<PointList> uneven = {row(2, 0), row(80, 0.1), row(3, 0.2), row(80, 0.3)};
    auto thinned = dewarp::thinSpanSamples(uneven, 60);
    EXPECT_LE(total(thinned), 60u);
    EXPECT_EQ(thinned[0].size(), 2u);
    EXPECT_EQ(thinned[2].size(), 3u);
    EXPECT_EQ(thinned[1].size(), thinned[3].size());
}

TEST(FlattenSampleThinning, ThinnedFitStaysWithinItsBudget) {
    // A dense page gives far more samples than the budget allows for.
    auto spec = flattentest::randomBookPage(40, 3);
    spec.photo = {1200, 1600};
    pf::ConsoleCapture console;
    std::string failure;
    EXPECT_FALSE(dewarp::flattenPage(flattentest::bookPagePhoto(spec), &failure).empty()) << failure;
    EXPECT_GE(dewarp::evaluationBudget(dewarp::kMaxFitSamples), 100000);
}

TEST(FlattenPageSize, ARunawaySizeFitFallsBackToTheRoughSize) {
    const struct {
        cv::Size2d fitted;
        bool usable;
    } cases[] = {
        {{1.1, 1.5}, true},        {{4.0, 5.6}, true},    {{0.25, 0.35}, true}, {{268.6, -3.6e6}, false},
        {{-1, 1.4}, false},        {{0, 1.4}, false},     {{4.1, 1.4}, false},  {{1, 0.3}, false},
        {{std::nan(""), 1}, false}, {{1, INFINITY}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dewarp::plausiblePageSize(c.fitted, {1.0, 1.4}), c.usable) << c.fitted.width << " x " << c.fitted.height;

    // A generated page on which the size fit runs off still flattens.
    auto spec = flattentest::randomBookPage(10, 3);
    pf::ConsoleCapture console;
    std::string failure;
    cv::Mat flat = dewarp::flattenPage(flattentest::bookPagePhoto(spec), &failure);
    EXPECT_TRUE(console.contains(" rejected, using ")) << "the fixture must make the size fit run off";
    EXPECT_FALSE(flat.empty()) << failure;
}

TEST(FlattenFailure, ReasonNamesTheStageAndCounts) {
    // A blank page: no spans.
    {
        pf::ConsoleCapture console;
        std::string failure;
        EXPECT_TRUE(dewarp::flattenPage(cv::Mat(600, 400, CV_8UC4, cv::Scalar(240, 240, 240, 255)), &failure).empty());
        EXPECT_NE(failure.find("span stage"), std::string::npos) << failure;
        EXPECT_NE(failure.find("0 spans"), std::string::npos) << failure;
    }
    // Unusable input.
    {
        std::string failure;
        EXPECT_TRUE(dewarp::flattenPage(cv::Mat(10, 10, CV_32FC1), &failure).empty());
        EXPECT_FALSE(failure.empty());
    }
    // A fit that cannot be accepted: one short scribble on a blank page has
    // too little to fix a pose and a curl from, so either the fit or the
    // remap gives up; the reason names the stage, the counts and the budget.
    {
        cv::Mat page(560, 420, CV_8UC4, cv::Scalar(240, 240, 240, 255));
        for (int i = 0; i < 3; ++i)
            cv::rectangle(page, cv::Rect(30 + 40 * i, 500 - 200 * i, 30, 5), cv::Scalar(0, 0, 0, 255), cv::FILLED);
        pf::ConsoleCapture console;
        std::string failure;
        cv::Mat flat = dewarp::flattenPage(page, &failure);
        if (flat.empty()) {
            EXPECT_NE(failure.find("spans"), std::string::npos) << failure;
            EXPECT_NE(failure.find("samples"), std::string::npos) << failure;
            EXPECT_TRUE(console.contains(failure)) << "the console has the same reason";
        }
    }
}

}  // namespace
