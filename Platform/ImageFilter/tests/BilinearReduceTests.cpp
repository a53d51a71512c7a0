/*
 * Checks pf::reduceBilinear against cv::resize with INTER_LINEAR, sample by sample and with no
 * tolerance. Generated pictures go through both functions with the same size and factor arguments,
 * and the helper's count of unequal samples must be 0. A fixed table covers chosen shapes, a
 * seeded loop covers arbitrary factors, and a last test covers sub-images and outputs that share
 * pixels with their source.
 */
#include "Platform/ImageFilter/BilinearReduce.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

// Noise over the whole 8-bit range with hard-edged shapes and runs of 0 and
// 255, where a weight or a rounding off by one shows.
cv::Mat photo(cv::Size size, int channels = 4, int seed = 3) {
    cv::Mat img(size, CV_MAKETYPE(CV_8U, channels));
    cv::RNG rng(seed);
    // The upper bound is exclusive, so 256 is needed for 255 to occur.
    rng.fill(img, cv::RNG::UNIFORM, 0, 256);
    for (int i = 0; i < 30; ++i) {
        const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Point b(rng.uniform(0, size.width), rng.uniform(0, size.height));
        // The colour cycles in threes and the shape in twos, so all six pairings occur five times
        // in 30 rounds: i = 0 is a white line, 1 a black rectangle, 2 a line of random colour, 3 a
        // white rectangle.
        const cv::Scalar c = i % 3 == 0 ? cv::Scalar::all(255) : i % 3 == 1 ? cv::Scalar::all(0)
                                                                             : cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        if (i % 2) cv::rectangle(img, a, b, c, cv::FILLED);
        else cv::line(img, a, b, c, rng.uniform(1, 5));
    }
    return img;
}

int differing(const cv::Mat& a, const cv::Mat& b) {
    // A wrong size or type gives -1, which also fails a comparison with 0; absdiff would throw on
    // such a pair.
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    cv::Mat d;
    cv::absdiff(a, b, d);
    // countNonZero takes one channel only, so the channels are laid out side by side: a pixel
    // wrong in three channels counts as 3.
    return cv::countNonZero(d.reshape(1));
}

constexpr int kRandomCases = 24;

struct Case {
    const char* what;
    cv::Size from, to;  // `to` empty: by the factors
    double fx, fy;
    int channels = 4;
};

TEST(BilinearReduce, GivesTheLibrarysPixels) {
    const Case cases[] = {
        {"phone photo to the capture size", {4032, 3024}, {}, 2800.0 / 4032, 2800.0 / 4032},
        {"portrait phone photo", {3024, 4032}, {}, 2800.0 / 4032, 2800.0 / 4032},
        {"capture to twice the working size", {2800, 2100}, {1280, 960}, 0, 0},
        {"odd sizes, odd output width", {1001, 777}, {613, 475}, 0, 0},
        {"output width not a multiple of 4", {901, 655}, {} , 0.57, 0.61},
        {"barely reduced", {999, 701}, {998, 700}, 0, 0},
        {"by exactly three", {900, 600}, {300, 200}, 0, 0},
        {"by exactly two (area averaging)", {800, 600}, {400, 300}, 0, 0},
        {"reduced along one axis only", {800, 600}, {500, 600}, 0, 0},
        {"enlarged", {300, 200}, {450, 300}, 0, 0},
        {"three channels", {1000, 750}, {700, 525}, 0, 0, 3},
        {"one pixel high", {640, 3}, {320, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat src = photo(c.from, c.channels);
        cv::Mat expected;
        cv::resize(src, expected, c.to, c.fx, c.fy, cv::INTER_LINEAR);
        for (const bool widest : {true, false}) {
            cv::Mat got;
            pf::reduceBilinear(src, got, c.to, c.fx, c.fy, widest);
            EXPECT_EQ(differing(expected, got), 0) << (widest ? "widest vectors" : "128-bit vectors");
        }
    }
}

TEST(BilinearReduce, GivesTheLibrarysPixelsAtAnyReduction) {
    cv::RNG rng(11);
    for (int i = 0; i < kRandomCases; ++i) {
        const cv::Size from(rng.uniform(8, 1200), rng.uniform(8, 900));
        // Odd rounds shrink both axes alike, even ones draw a second factor. The smallest side, 8
        // at 0.2, gives 1.6 and rounds to 2, so no output is empty.
        const double k = rng.uniform(0.2, 0.999), ky = i % 2 ? k : rng.uniform(0.2, 0.999);
        const cv::Mat src = photo(from, 4, i);
        cv::Mat expected;
        cv::resize(src, expected, cv::Size(), k, ky, cv::INTER_LINEAR);
        for (const bool widest : {true, false}) {
            cv::Mat got;
            pf::reduceBilinear(src, got, cv::Size(), k, ky, widest);
            EXPECT_EQ(differing(expected, got), 0) << from << " by " << k << ", " << ky << (widest ? "" : ", 128-bit");
        }
    }
}

TEST(BilinearReduce, ReadsASubImageAndWritesOverItsSource) {
    const cv::Mat whole = photo({1500, 1100});
    // Rows of this view lie 1500 * 4 = 6000 bytes apart but hold only 1203 * 4 = 4812 of their
    // own, so stepping by the width instead of the stride would read wrong pixels.
    const cv::Mat part = whole(cv::Rect(37, 21, 1203, 917));
    cv::Mat expected, got;
    cv::resize(part, expected, cv::Size(), 0.69, 0.69, cv::INTER_LINEAR);
    pf::reduceBilinear(part, got, cv::Size(), 0.69, 0.69);
    EXPECT_EQ(differing(expected, got), 0);
    // As cv::resize does, into the matrix it reads, or into one sharing its
    // pixels (the capture reduces a copy of the photo's header).
    cv::Mat same = part.clone();
    pf::reduceBilinear(same, same, cv::Size(), 0.69, 0.69);
    EXPECT_EQ(differing(expected, same), 0);
    const cv::Mat photoPixels = part.clone();
    // Copying a cv::Mat copies the header only, so both names refer to one pixel buffer. The
    // result must go elsewhere: the last check below finds any write into the source.
    cv::Mat work = photoPixels;
    pf::reduceBilinear(photoPixels, work, cv::Size(), 0.69, 0.69);
    EXPECT_EQ(differing(expected, work), 0);
    EXPECT_EQ(differing(photoPixels, part), 0);
}

}  // namespace
