#include "Platform/ImageFilter/CIImage.h"
#include "Platform/ImageFilter/UnsharpMask.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// A textured picture with hard edges, where a blur of the wrong width shows.
cv::Mat picture(cv::Size size, int seed = 7) {
    cv::Mat img(size, CV_8UC4, cv::Scalar(200, 190, 180, 255));
    cv::RNG rng(seed);
    for (int i = 0; i < 40; ++i) {
        cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::Point b(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::Scalar c(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255), 255);
        if (i % 2) cv::rectangle(img, a, b, c, cv::FILLED);
        else cv::line(img, a, b, c, rng.uniform(1, 4));
    }
    // Noise from the picture's own generator, not OpenCV's global one, so
    // the picture is the same whichever tests ran before.
    cv::Mat noise(size, CV_8UC4);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
    cv::add(img, noise, img, cv::noArray(), CV_8UC4);
    img.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
    return img;
}

// The unsharp mask by its definition: the image plus intensity times its
// difference from its Gaussian blur.
cv::Mat reference(const cv::Mat& px, double radius, double intensity) {
    cv::Mat blur, out;
    cv::GaussianBlur(px, blur, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
    cv::addWeighted(px, 1 + intensity, blur, -intensity, 0, out);
    return out;
}

// The blur taken at half size differs from the full-size one only at thin,
// high-contrast marks, where it can miss by a couple of dozen grey levels:
// all but a few samples in a thousand stay within a few grey levels, and
// the mean difference is a fraction of one. Narrow blurs and tiny images are
// taken at full size, exactly.
TEST(UnsharpMask, StaysWithinAFewGreyLevelsOfTheFullSizeBlurAtEveryRadius) {
    const struct { cv::Size size; double radius, intensity; double level, share, meanDiff; } cases[] = {
        {{640, 360}, 2.5, 0.5, 4, 0.004, 0.4},  // the defaults on a live frame
        {{641, 361}, 2.5, 0.5, 4, 0.004, 0.4},  // odd sides
        {{400, 300}, 6.0, 1.0, 6, 0.015, 0.6},  // a wide blur, doubly sharpened
        {{400, 300}, 1.5, 0.5, 0, 0.0, 0.0},    // narrow blurs are taken at full size
        {{12, 40}, 3.0, 0.5, 0, 0.0, 0.0},      // and so are tiny images
    };
    for (const auto& c : cases)
        for (int seed : {7, 19, 23}) {
            SCOPED_TRACE(testing::Message() << c.size << " radius " << c.radius << " picture " << seed);
            const cv::Mat px = picture(c.size, seed);
            auto out = pf::CIImage::withMat(px)->applyingFilter(
                "CIUnsharpMask", {{"inputRadius", c.radius}, {"inputIntensity", c.intensity}});
            ASSERT_TRUE(out);
            ASSERT_EQ(out->pixels().size(), px.size());
            cv::Mat diff;
            cv::absdiff(out->pixels(), reference(px, c.radius, c.intensity), diff);
            const cv::Mat samples = diff.reshape(1);
            const double beyond = cv::countNonZero(samples > c.level) / double(samples.total());
            EXPECT_LE(beyond, c.share);
            EXPECT_LE(cv::mean(samples)[0], c.meanDiff + 1e-9);
        }
}

// The one-pass sharpening of even-sized images at the default strength
// gives the very pixels of the blur taken at half size, doubled by
// cv::resize and combined by cv::addWeighted, on every channel count, on
// flat and on noisy pictures (noise reaches the rounding and saturation).
TEST(UnsharpMask, OnePassSharpeningMatchesTheResizedBlurExactly) {
    const struct { cv::Size size; int channels; bool noise; } cases[] = {
        {{640, 360}, 3, false}, {{640, 360}, 3, true}, {{640, 360}, 4, true},
        {{18, 16}, 1, true},    {{334, 202}, 3, true}, {{334, 202}, 4, true}, {{1280, 720}, 4, false},
    };
    const double radius = pf::kUnsharpDefaultRadius, intensity = pf::kUnsharpDefaultIntensity;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " channels " << c.channels << (c.noise ? " noisy" : ""));
        cv::Mat px = picture(c.size);
        if (c.noise) {
            cv::Mat noise(c.size, CV_8UC4);
            cv::RNG(11).fill(noise, cv::RNG::UNIFORM, 0, 256);
            cv::addWeighted(px, 0.5, noise, 0.5, 0, px);
        }
        if (c.channels == 3) cv::cvtColor(px, px, cv::COLOR_BGRA2BGR);
        if (c.channels == 1) cv::cvtColor(px, px, cv::COLOR_BGRA2GRAY);
        cv::Mat half, halfBlur, blur, expected;
        cv::resize(px, half, cv::Size(c.size.width / 2, c.size.height / 2), 0, 0, cv::INTER_AREA);
        const double halfRadius = std::sqrt(radius * radius - 0.92) / 2;
        cv::GaussianBlur(half, halfBlur, cv::Size(0, 0), halfRadius, halfRadius, cv::BORDER_REPLICATE);
        cv::resize(halfBlur, blur, c.size, 0, 0, cv::INTER_LINEAR);
        cv::addWeighted(px, 1 + intensity, blur, -intensity, 0, expected);
        if (c.channels == 4) {
            const int alpha[] = {3, 3};
            cv::mixChannels(&px, 1, &expected, 1, alpha, 1);
        }
        const cv::Mat out = pf::unsharpMasked(px);
        ASSERT_EQ(out.type(), px.type());
        cv::Mat differs = out != expected;
        EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0);
    }
}

}  // namespace
