/*
 * Checks the custom image filters on small synthetic images whose results can be worked out by
 * hand. Filters are mostly obtained by class name, given inputs through setValue and read through
 * outputImage; the setter test uses concrete types so it can inspect their fields. A filter keeps
 * its values between calls, so several tests change one key and ask the same object for output
 * again.
 */
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// Mat takes rows before columns, so h comes first; the default image is 8 wide and 6 high.
pf::CIImagePtr solid(cv::Scalar bgra, int w = 8, int h = 6) { return pf::CIImage::withMat(cv::Mat(h, w, CV_8UC4, bgra)); }

// The default point (1, 1) lies inside the smallest image used here; at() takes the row first,
// hence y before x.
cv::Vec4b pixel(const pf::CIImagePtr& image, int x = 1, int y = 1) { return image->pixels().at<cv::Vec4b>(y, x); }

}  // namespace

TEST(DXCustomFilters, MadeByExactClassNameOnly) {
    for (const char* name : {"DXBetweenFilter", "DXDilationFilter", "DXThredsholdFilter", "DXGrayColorDetect",
                             "DXHsvValueBlendFilter", "DXEnhanceFilter", "DXSketchFilter"})
        EXPECT_TRUE(DXFilterConstructor::filterWithName(name)) << name;
    // The registered name is the spelling with "Thredshold"; the ordinary spelling must find
    // nothing.
    EXPECT_FALSE(DXFilterConstructor::filterWithName("DXThresholdFilter"));
    EXPECT_FALSE(DXFilterConstructor::filterWithName("CIGaussianBlur"));  // built-ins are not app classes
}

TEST(DXCustomFilters, NoInputImageGivesNoOutput) {
    for (const char* name : {"DXBetweenFilter", "DXDilationFilter", "DXThredsholdFilter", "DXGrayColorDetect",
                             "DXHsvValueBlendFilter", "DXEnhanceFilter", "DXSketchFilter"}) {
        auto f = DXFilterConstructor::filterWithName(name);
        // The threshold filter also returns null for an unknown type, so a valid type is set to
        // leave the missing image as the only cause.
        f->setValue(std::string("BrightnessBinary"), "inputType");
        EXPECT_EQ(f->outputImage(), nullptr) << name;
    }
}

TEST(DXCustomFilters, KeySettersFollowTheirRules) {
    DXBetweenFilter between;
    between.setValue(40.0, "inputMinimum");
    between.setValue(200.0, "inputMaximum");
    EXPECT_EQ(between.minimum, 40);
    EXPECT_EQ(between.maximum, 200);
    // Here a text or an empty value puts the limits back to 0 and 1 instead of keeping 40 and 200.
    between.setValue(std::string("x"), "inputMinimum");
    between.setValue(pf::FilterValue{}, "inputMaximum");
    EXPECT_EQ(between.minimum, 0);
    EXPECT_EQ(between.maximum, 1);

    DXDilationFilter dilation;
    dilation.setValue(5.0, "inputRadius");
    // Unlike the limits above, the radius keeps its last number when the new value is not one.
    dilation.setValue(std::string("big"), "inputRadius");
    EXPECT_EQ(dilation.radius, 5);

    DXThredsholdFilter threshold;
    threshold.setValue(0.3, "inputThreshold");
    threshold.setValue(std::string("no"), "inputThreshold");
    // A number is not accepted as a type, so the field stays empty.
    threshold.setValue(1.0, "inputType");
    EXPECT_FLOAT_EQ(threshold.inputThreshold, 0.3f);
    EXPECT_EQ(threshold.inputType, "");
}

TEST(DXCustomFilters, ThresholdNeedsAKnownType) {
    auto f = DXFilterConstructor::filterWithName("DXThredsholdFilter");
    f->setValue(solid(cv::Scalar(200, 200, 200, 255)), pf::kCIInputImageKey);
    EXPECT_EQ(f->outputImage(), nullptr);  // empty type
    f->setValue(std::string("Contrast"), "inputType");
    EXPECT_EQ(f->outputImage(), nullptr);
    f->setValue(std::string("BrightnessBinary"), "inputType");
    // Grey 200 is about 0.78 of full scale, above 0.3, so the pixel turns white.
    f->setValue(0.3, "inputThreshold");
    auto out = f->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(pixel(out), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(out->extent(), (pf::Rect{0, 0, 8, 6}));
}

TEST(DXCustomFilters, KernelsDoTheirRoles) {
    // Grey detection: a grey pixel is marked, a red one is not.
    auto detect = DXFilterConstructor::filterWithName("DXGrayColorDetect");
    // This equals 8/255. The first colour's channels differ by at most 2 (119 to 121), the
    // second's by 200.
    detect->setValue(0.03137254901960784, "inputThreshold");
    detect->setValue(solid(cv::Scalar(120, 121, 119, 255)), pf::kCIInputImageKey);
    EXPECT_EQ(pixel(detect->outputImage())[0], 255);
    detect->setValue(solid(cv::Scalar(20, 20, 220, 255)), pf::kCIInputImageKey);
    EXPECT_EQ(pixel(detect->outputImage())[0], 0);

    // Value blend: hue and saturation of the image, value of the background.
    auto hsv = DXFilterConstructor::filterWithName("DXHsvValueBlendFilter");
    hsv->setValue(solid(cv::Scalar(0, 0, 200, 255)), pf::kCIInputImageKey);
    EXPECT_EQ(hsv->outputImage(), nullptr);  // one image only
    hsv->setValue(solid(cv::Scalar(100, 100, 100, 255)), pf::kCIInputBackgroundImageKey);
    auto blended = hsv->outputImage();
    ASSERT_TRUE(blended);
    // Pure red has hue 0 and full saturation; with its value lowered from 200 to the background's
    // 100, only the red channel remains, at 100.
    EXPECT_EQ(pixel(blended), cv::Vec4b(0, 0, 100, 255));

    // Dilation spreads the bright pixel over its radius.
    cv::Mat dot(9, 9, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    dot.at<cv::Vec4b>(4, 4) = cv::Vec4b(255, 255, 255, 255);
    auto dilation = DXFilterConstructor::filterWithName("DXDilationFilter");
    dilation->setValue(pf::CIImage::withMat(dot), pf::kCIInputImageKey);
    dilation->setValue(2.0, "inputRadius");
    auto grown = dilation->outputImage();
    ASSERT_TRUE(grown);
    // This point is two columns and two rows from the dot, so the spread must be square; a circle
    // of radius 2 would miss it. The next point is three columns away and stays black.
    EXPECT_EQ(pixel(grown, 2, 6)[0], 255);
    EXPECT_EQ(pixel(grown, 1, 4)[0], 0);

    // Enhance stretches 0.25..0.75 to the full range.
    auto enhance = DXFilterConstructor::filterWithName("DXEnhanceFilter");
    // With out = (in - 0.25) * 2, these levels give about 0.5, 128.5 and 254.5 of 255; the
    // tolerance of 2 absorbs rounding.
    enhance->setValue(solid(cv::Scalar(64, 128, 191, 255)), pf::kCIInputImageKey);
    auto stretched = enhance->outputImage();
    ASSERT_TRUE(stretched);
    EXPECT_NEAR(pixel(stretched)[0], 0, 2);
    EXPECT_NEAR(pixel(stretched)[1], 128, 2);
    EXPECT_NEAR(pixel(stretched)[2], 255, 2);
}

TEST(DXCustomFilters, SketchKeepsTheExtent) {
    auto sketch = DXFilterConstructor::filterWithName("DXSketchFilter");
    // 30 rows by 40 columns, which is why the expected extent is 40 wide and 30 high.
    cv::Mat m(30, 40, CV_8UC4, cv::Scalar(240, 240, 240, 255));
    cv::line(m, {5, 5}, {35, 25}, cv::Scalar(20, 20, 20, 255), 2);
    sketch->setValue(pf::CIImage::withMat(m), pf::kCIInputImageKey);
    auto out = sketch->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), (pf::Rect{0, 0, 40, 30}));
}
