// End-to-end flattening: generated curved pages, blank pages, the image
// entry points and unusual input.

#include "DXPhotoEngine/Flatten/ImageFlattening.h"
#include "DXPhotoEngine/Flatten/PageFlattener.h"
#include "DXPhotoEngine/Flatten/tests/CurvedPageFixture.h"
#include "Platform/Foundation/Console.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// Red, green, blue, alpha, the same paper colour that flatPage fills with, so a blank page here
// matches a generated page without its words.
const cv::Scalar kPaper(236, 232, 224, 255);

// The app's images hold blue, green, red, alpha.
pf::ImagePtr toImage(const cv::Mat& rgba, pf::ImageOrientation orientation = pf::ImageOrientation::Up) {
    // Fixture pages are red first, so red and blue trade places here. Alpha is carried over as it
    // is, which lets a caller hand in a transparent picture on purpose.
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    return pf::Image::fromMat(bgra, 1.0, orientation);
}

TEST(FlattenPipeline, CurvedPageComesBackWithStraightLines) {
    flattentest::PageLayout layout;
    cv::Mat photo = flattentest::curvedPhoto(layout);
    int linesBefore = 0, linesAfter = 0;
    const double before = flattentest::lineCurvature(photo, &linesBefore);
    // lineCurvature skips runs narrower than half the picture, so finding all 10 lines shows that
    // none broke apart or merged before the bend is measured.
    ASSERT_EQ(linesBefore, layout.lines);
    ASSERT_GT(before, 2.0) << "the fixture must bend its lines visibly";

    pf::ConsoleCapture console;
    cv::Mat flat = dewarp::flattenPage(photo);
    ASSERT_FALSE(flat.empty());
    EXPECT_EQ(flat.size(), photo.size());
    EXPECT_EQ(flat.type(), photo.type());
    EXPECT_TRUE(console.contains("optimization(params) took "));
    EXPECT_TRUE(console.contains("got page dims "));
    EXPECT_TRUE(console.contains(" output will be "));

    const double after = flattentest::lineCurvature(flat, &linesAfter);
    EXPECT_EQ(linesAfter, layout.lines);
    // Both figures are pixels in pictures of equal size, so they compare directly. A photo bent by
    // 4 px on average may keep at most 1.2 px.
    EXPECT_LE(after, 0.3 * before) << "before " << before << " px, after " << after << " px";
}

TEST(FlattenPipeline, BlankPageGivesNothingAfterTheSpanCount) {
    cv::Mat blank(700, 500, CV_8UC4, kPaper);
    {
        // The inner scope ends this capture before the next begins, so the exact list below holds
        // just what flattenPage printed. One line in total also means that no model fit reported
        // anything.
        pf::ConsoleCapture console;
        EXPECT_TRUE(dewarp::flattenPage(blank).empty());
        EXPECT_EQ(console.lines(), std::vector<std::string>{"skipping  because only 0 spans"});
    }
    pf::ImagePtr image = toImage(blank);
    pf::ConsoleCapture console;
    EXPECT_EQ(pageDewarp(*image), nullptr);

    // The diagnostics still answer: a black mask at the working size, and
    // the page resampled at its own size.
    pf::ImagePtr mask = pageTextLine(*image);
    ASSERT_NE(mask, nullptr);
    // The side of 700 exceeds the 560 px limit of the working image, so the whole-number factor is
    // 2 for both sides, although 500 alone would fit.
    EXPECT_EQ(mask->pixelWidth(), 250);  // 500 x 700 halved
    EXPECT_EQ(mask->pixelHeight(), 350);
    cv::Mat grey;
    // countNonZero needs a single channel, and the grey conversion drops alpha, so an opaque black
    // mask counts as zero.
    cv::cvtColor(mask->mat(), grey, cv::COLOR_BGRA2GRAY);
    EXPECT_EQ(cv::countNonZero(grey), 0);
    pf::ImagePtr distortion = pageDisortion(*image);
    ASSERT_NE(distortion, nullptr);
    EXPECT_EQ(distortion->pixelWidth(), 500);
    EXPECT_EQ(distortion->pixelHeight(), 700);
}

TEST(FlattenPipeline, DewarpedImageIsOpaqueUprightAndOfTheStoredSize) {
    // A page no larger than the working size, stored with a transparent
    // fourth channel and a sideways orientation flag.
    flattentest::PageLayout layout;
    layout.size = {420, 560};
    cv::Mat photo = flattentest::curvedPhoto(layout);
    std::vector<cv::Mat> channels;
    cv::split(photo, channels);
    channels[3].setTo(0);
    cv::merge(channels, photo);
    pf::ImagePtr image = toImage(photo, pf::ImageOrientation::Left);

    pf::ConsoleCapture console;
    pf::ImagePtr flat = pageDewarp(*image);
    ASSERT_NE(flat, nullptr);
    // The orientation flag must not swap the sides: a Left picture stored as 420 x 560 comes back
    // with those numbers and an Up flag.
    EXPECT_EQ(flat->pixelWidth(), 420);
    EXPECT_EQ(flat->pixelHeight(), 560);
    EXPECT_EQ(flat->orientation(), pf::ImageOrientation::Up);
    EXPECT_EQ(flat->scale(), 1.0);
    ASSERT_EQ(flat->mat().channels(), 4);
    cv::Mat alpha;
    cv::extractChannel(flat->mat(), alpha, 3);
    // The comparison marks pixels that are not fully opaque. None may remain, although the source
    // alpha was set to 0 throughout.
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
}

TEST(FlattenPipeline, TextLinePreviewDrawsTheSpans) {
    flattentest::PageLayout layout;
    layout.size = {420, 560};
    pf::ConsoleCapture console;
    pf::ImagePtr preview = pageTextLine(*toImage(flattentest::curvedPhoto(layout)));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pixelWidth(), 420);
    // Span 0 is drawn in red: blue 0, green 0, red 255 in the image.
    cv::Mat red;
    // Bounds are in blue, green, red, alpha order, and alpha may take any value. Paper has blue
    // 224 and ink has red 30, so neither falls inside the range.
    cv::inRange(preview->mat(), cv::Scalar(0, 0, 250, 0), cv::Scalar(10, 10, 255, 255), red);
    EXPECT_GT(cv::countNonZero(red), 10);
}

// Wrong depth, missing pixels and a one-pixel picture must end in an empty result or null, not in
// an exception from the image library.
TEST(FlattenPipeline, UnusualInputGivesTheFailureResult) {
    pf::ConsoleCapture console;
    EXPECT_TRUE(dewarp::flattenPage(cv::Mat()).empty());
    EXPECT_TRUE(dewarp::flattenPage(cv::Mat(100, 100, CV_16UC1, cv::Scalar(1000))).empty());
    EXPECT_TRUE(dewarp::textLinePreview(cv::Mat(100, 100, CV_32FC3)).empty());
    cv::Mat tiny(1, 1, CV_8UC4, cv::Scalar::all(0));
    EXPECT_NO_THROW(EXPECT_EQ(pageDewarp(*toImage(tiny)), nullptr));
    // For the two diagnostics just the absence of an exception is required; whether they return a
    // picture is left open.
    EXPECT_NO_THROW(pageTextLine(*toImage(tiny)));
    EXPECT_NO_THROW(pageDisortion(*toImage(tiny)));
    // A grey page is flattened as colour.
    cv::Mat grey(300, 200, CV_8UC1, cv::Scalar(230));
    auto image = pf::Image::fromMat(grey);
    // The grey page has no text, so there is nothing to flatten, yet the distortion map still
    // answers and shows the widening from one channel to four.
    EXPECT_EQ(pageDewarp(*image), nullptr);
    auto distortion = pageDisortion(*image);
    ASSERT_NE(distortion, nullptr);
    EXPECT_EQ(distortion->mat().channels(), 4);
}

}  // namespace
