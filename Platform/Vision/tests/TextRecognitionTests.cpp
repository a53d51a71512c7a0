// Text recognition: the resolution it reads at, the boxes it reports at the
// image's own scale, and the recogniser each thread keeps.

#include "Platform/Vision/TextRecognition.h"
#include "Platform/Vision/tests/TextPageFixture.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <thread>

namespace {

std::string joined(const pf::vision::TextRecognitionResult& r) {
    std::string s;
    for (const auto& o : r.observations)
        if (!o.candidates.empty()) s += o.candidates.front().string + "\n";
    return s;
}

cv::Mat grey(const pf::Image& image) {
    cv::Mat g;
    cv::cvtColor(image.mat(), g, cv::COLOR_BGRA2GRAY);
    return g;
}

TEST(TextRecognition, MeasuredTextHeightFollowsTheTypeSize) {
    const double small = pf::vision::measuredTextHeight(grey(*textpage::renderTextPage(1500, 10, 3).image));
    const double large = pf::vision::measuredTextHeight(grey(*textpage::renderTextPage(1500, 20, 3).image));
    ASSERT_GT(small, 0);
    EXPECT_NEAR(large / small, 2.0, 0.5);
    // A blank page, or a page too small to tell, is read as it is.
    cv::Mat blank(3000, 2000, CV_8UC1, cv::Scalar(255));
    EXPECT_EQ(pf::vision::measuredTextHeight(blank), 0);
    EXPECT_EQ(pf::vision::recognitionScale(blank), 1.0);
    EXPECT_EQ(pf::vision::recognitionScale(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0))), 1.0);
    // Text already near the size the recogniser needs is not shrunk.
    EXPECT_EQ(pf::vision::recognitionScale(grey(*textpage::renderTextPage(1000, 10, 3).image)), 1.0);
}

TEST(TextRecognition, ALargePageReadsAsWellAtTheNeededResolution) {
    // 14 point type on a 12 MP page: letters about three times the size
    // the recogniser needs.
    const auto page = textpage::renderTextPage(3000, 14, 8);
    const double scale = pf::vision::recognitionScale(grey(*page.image));
    EXPECT_LT(scale, 0.6);

    const auto reduced = pf::vision::performTextRecognition(*page.image);
    pf::vision::TextRecognitionRequest own;
    own.atNeededResolution = false;
    const auto full = pf::vision::performTextRecognition(*page.image, own);
    ASSERT_FALSE(reduced.error);
    ASSERT_FALSE(full.error);
    const double reducedError = textpage::characterErrorRate(joined(reduced), page.text);
    const double fullError = textpage::characterErrorRate(joined(full), page.text);
    EXPECT_LT(fullError, 0.01);
    EXPECT_LE(reducedError, fullError + 0.002) << "reduced " << reducedError << ", full " << fullError;

    // Boxes are in the page's own pixels: the same lines in the same places.
    ASSERT_EQ(reduced.observations.size(), full.observations.size());
    for (size_t i = 0; i < full.observations.size(); ++i) {
        const auto& a = reduced.observations[i].boundingBox;
        const auto& b = full.observations[i].boundingBox;
        const double tolerance = 3 / scale;
        EXPECT_NEAR(a.origin.x, b.origin.x, tolerance) << "line " << i;
        EXPECT_NEAR(a.origin.y, b.origin.y, tolerance) << "line " << i;
        EXPECT_NEAR(a.size.width, b.size.width, 2 * tolerance) << "line " << i;
    }
}

TEST(TextRecognition, EachThreadKeepsARecogniserAndRecoversFromBadLanguages) {
    const auto page = textpage::renderTextPage(900, 14, 2);
    auto read = [&](std::vector<std::string> languages) {
        pf::vision::TextRecognitionRequest request;
        request.recognitionLanguages = std::move(languages);
        return pf::vision::performTextRecognition(*page.image, request);
    };
    const auto first = read({});
    ASSERT_FALSE(first.error);
    const double error = textpage::characterErrorRate(joined(first), page.text);
    EXPECT_LT(error, 0.02);
    // The thread's recogniser gives the same reading again.
    EXPECT_EQ(joined(read({"eng"})), joined(first));
    // A language without data fails cleanly, and the thread reads again after.
    const auto missing = read({"xx-none"});
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.observations.empty());
    EXPECT_EQ(joined(read({})), joined(first));

    // Threads read at the same time, each with its own recogniser.
    std::string a, b;
    std::thread one([&] { a = joined(read({})); });
    std::thread two([&] { b = joined(read({})); });
    one.join();
    two.join();
    EXPECT_EQ(a, joined(first));
    EXPECT_EQ(b, joined(first));
}

}  // namespace
