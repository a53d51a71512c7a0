/*
 * Checks the geometry of the photo engine: perspective crops, rotation, orientation fixing and fit
 * sizes, with a few small helpers at the end. The accuracy test draws a page with four dark dots,
 * places it in a synthetic photo at known corners, corrects that photo and looks for the dots
 * where the page scale puts them. The refusal tests feed corner sets that must give no image,
 * partly reading the reason back from captured console output. Mind the corner order: the DXFilter
 * calls take top left, top right, bottom left, bottom right, while Quadrilateral and the photo
 * fixture go round the page, with bottom right third.
 */
#include "DXPhotoEngine/DXFilter.h"

#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "Model/Quadrilateral.h"
#include "Platform/Foundation/Console.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <numbers>

using enginetest::imageOf;
using pf::Point;

namespace {

// Used both to draw the page and to scale the expected marker positions, so a corrected image may
// have another size than this and still pass.
constexpr int kPageW = 600, kPageH = 800;
// Marker centres near the page corners, in page pixels.
const cv::Point2f kMarkers[4] = {{40, 40}, {560, 40}, {560, 760}, {40, 760}};

// A dot of radius 12 centred 40 pixels from the edges leaves 28 pixels clear, so it does not touch
// the border strip that markerCentroids blanks. Ink of 20 and paper of 235 lie well to either side
// of its threshold of 100.
cv::Mat markedPage() {
    cv::Mat page(kPageH, kPageW, CV_8UC4, cv::Scalar(235, 235, 235, 255));
    for (auto m : kMarkers) cv::circle(page, m, 12, cv::Scalar(20, 20, 20, 255), cv::FILLED, cv::LINE_AA);
    return page;
}

// Centroid of the dark marker in each quadrant of a BGRA image.
std::array<cv::Point2f, 4> markerCentroids(const cv::Mat& bgra) {
    cv::Mat grey, dark;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    // The inverted threshold turns grey values up to 100 into 255 and lighter ones into 0, so the
    // dots become the nonzero pixels that the moments count.
    cv::threshold(grey, dark, 100, 255, cv::THRESH_BINARY_INV);
    // The outermost pixels may carry a trace of the surface around the page.
    const int margin = 6;
    dark.rowRange(0, margin).setTo(0);
    dark.rowRange(dark.rows - margin, dark.rows).setTo(0);
    dark.colRange(0, margin).setTo(0);
    dark.colRange(dark.cols - margin, dark.cols).setTo(0);
    // With an odd size the right and lower quadrants take the extra pixel: 601 columns split into
    // 300 and 301.
    const int hw = dark.cols / 2, hh = dark.rows / 2;
    // The quadrants go clockwise from the top left, the order of kMarkers, so that index i means
    // the same marker in both.
    cv::Rect quads[4] = {{0, 0, hw, hh}, {hw, 0, dark.cols - hw, hh}, {hw, hh, dark.cols - hw, dark.rows - hh},
                         {0, hh, hw, dark.rows - hh}};
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i) {
        // The flag true counts each nonzero pixel as 1, so m00 is the dot's area and m10 / m00 its
        // mean x inside the quadrant. Adding the quadrant's origin turns that into a position in
        // the whole image.
        cv::Moments m = cv::moments(dark(quads[i]), true);
        // A quadrant without dark pixels would divide by zero. The value -1000 lies far beyond the
        // tolerances used here, so a lost marker fails the comparison.
        out[i] = m.m00 > 0 ? cv::Point2f(float(m.m10 / m.m00 + quads[i].x), float(m.m01 / m.m00 + quads[i].y))
                           : cv::Point2f(-1000, -1000);
    }
    return out;
}

// The tolerance is in pixels of the corrected image. A failed ASSERT_TRUE leaves only this helper,
// so the calling test goes on with its next check.
void expectPageRecovered(const pf::ImagePtr& out, double tolerance) {
    ASSERT_TRUE(pf::hasBitmap(out));
    // For example, a result 900 pixels wide has sx = 1.5, and the marker at x = 560 is expected at
    // 840.
    const double sx = double(out->pixelWidth()) / kPageW, sy = double(out->pixelHeight()) / kPageH;
    auto found = markerCentroids(out->uprightBGRA());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[i].x, kMarkers[i].x * sx, tolerance) << "marker " << i;
        EXPECT_NEAR(found[i].y, kMarkers[i].y * sy, tolerance) << "marker " << i;
    }
}

}  // namespace

TEST(DXFilterPerspective, CorrectionRecoversAPageUnderAKnownHomography) {
    std::array<cv::Point2f, 4> corners = {cv::Point2f(180, 120), {980, 190}, {1040, 1130}, {120, 1010}};
    auto photo = imageOf(enginetest::photographedPage(markedPage(), 1200, 1300, corners));
    Point tl{180, 120}, tr{980, 190}, br{1040, 1130}, bl{120, 1010};

    auto corrected = DXFilter::cgImageCropAndPerspectiveCorrection(photo, tl, tr, bl, br);
    expectPageRecovered(corrected, 2.0);

    // The quadrilateral takes bottom right before bottom left, the reverse of the call above;
    // swapping them would describe a crossed page.
    Quadrilateral quad(tl, tr, br, bl);
    expectPageRecovered(DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(photo, &quad), 2.0);
    expectPageRecovered(DXFilter::cropAndWarpImage(photo, tl, tr, bl, br), 2.0);
}

TEST(DXFilterPerspective, DegenerateCornersGiveNoImage) {
    auto image = imageOf(cv::Mat(100, 100, CV_8UC4, cv::Scalar::all(128)));
    struct Case {
        Point tl, tr, bl, br;
    } cases[] = {
        {{10, 20}, {90, 10}, {5, 20}, {95, 90}},    // left edge without height
        {{10, 10}, {10, 50}, {5, 90}, {95, 90}},    // top edge without width
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},           // all corners in one point
        {{0, 0}, {NAN, 0}, {0, 100}, {100, 100}},   // not a number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrection(image, c.tl, c.tr, c.bl, c.br), nullptr);
        // Case lists bottom left before bottom right, so the last two corners change places here.
        Quadrilateral q(c.tl, c.tr, c.br, c.bl);
        EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(image, &q), nullptr);
        // The unrendered variant hands back the input itself.
        auto ci = DXFilter::ciImageCropAndPerspectiveCorrectionWithTopLeft(image, c.tl, c.tr, c.bl, c.br);
        ASSERT_TRUE(ci);
        // The extent equals the full 100 x 100 input, which shows that no crop was applied.
        EXPECT_EQ(ci->extent(), (pf::Rect{0, 0, 100, 100}));
    }
    // Zero sizes and collinear corners give nothing from the OpenCV warp.
    EXPECT_EQ(DXFilter::cropAndWarpImage(image, {0, 0}, {0, 0}, {0, 0}, {0, 0}), nullptr);
    // These points all lie on the line y = x, yet no side has zero length: the top is about 71
    // long and the left about 35. A test for empty sides alone would let them through.
    EXPECT_EQ(DXFilter::cropAndWarpImage(image, {0, 0}, {50, 50}, {25, 25}, {100, 100}), nullptr);
    EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(image, nullptr), nullptr);
    EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrection(nullptr, {0, 0}, {9, 0}, {0, 9}, {9, 9}), nullptr);
}

// The last two cases meet different limits. The strip has 10000 pixels, so its limit of 40000 is
// four times the input. The absolute case asks for 9800 x 7800, about 76 million pixels, which is
// less than four times its 20 million, so only the fixed limit of 50 million refuses it.
TEST(DXFilterPerspective, FarCrossedOrHugeCornersAreRefusedBeforeAnyPixelIsMade) {
    struct Case {
        const char* name;
        int w, h, type;
        Point tl, tr, bl, br;
        // Part of the text expected on the console. It ties each refusal to its own rule, as a
        // null result alone would not tell which check stopped the call.
        const char* reason;
    } cases[] = {
        // Once a 40000 x 40000 output: 12.6 GB and 39 s.
        {"far outside", 800, 600, CV_8UC4, {-20000, -20000}, {20800, -20000}, {-20000, 20600}, {20800, 20600},
         "far outside the 800 x 600 image"},
        {"stored record of +-9000", 800, 600, CV_8UC4, {-9000, -9000}, {9000, -9000}, {-9000, 9000}, {9000, 9000},
         "far outside"},
        {"bow-tie", 800, 600, CV_8UC4, {100, 100}, {700, 500}, {100, 500}, {700, 100}, "the corners cross"},
        // Inside the margins, but a diamond over a strip holds 100 times
        // the strip's pixels.
        {"growth", 1000, 10, CV_8UC4, {-450, 5}, {500, -5}, {500, 15}, {1450, 5}, "above the limit of 40000"},
        {"absolute cap", 5000, 4000, CV_8UC1, {-2400, -1900}, {7400, -1900}, {-2400, 5900}, {7400, 5900},
         "above the limit of 50000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = imageOf(cv::Mat(c.h, c.w, c.type, cv::Scalar::all(128)));
        // A new capture for each case keeps a reason printed for an earlier case from satisfying
        // this one. It is read after all three calls, so one of them printing the text is enough.
        pf::ConsoleCapture console;
        EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrection(image, c.tl, c.tr, c.bl, c.br), nullptr);
        // Unlike the degenerate corners above, which hand back the input, these give no image from
        // the unrendered variant either.
        EXPECT_EQ(DXFilter::ciImageCropAndPerspectiveCorrectionWithTopLeft(image, c.tl, c.tr, c.bl, c.br), nullptr);
        Quadrilateral q(c.tl, c.tr, c.br, c.bl);
        EXPECT_EQ(DXFilter::cgImageCropAndPerspectiveCorrectionWithQuadrilateral(image, &q), nullptr);
        EXPECT_TRUE(console.contains(c.reason));
    }
    EXPECT_EQ(DXFilter::cropAndWarpImage(imageOf(cv::Mat(600, 800, CV_8UC4, cv::Scalar::all(9))), {100, 100},
                                         {700, 500}, {100, 500}, {700, 100}),
              nullptr);
    // A page reaching a little past the photo's edge, or seen mirrored, is
    // still corrected.
    auto photo = imageOf(cv::Mat(600, 800, CV_8UC4, cv::Scalar::all(128)));
    // The top edge runs from x = -100 to 880 and is about 980 long, the bottom one about 960, so
    // the result must be wider than the 800 pixel photo.
    auto past = DXFilter::cgImageCropAndPerspectiveCorrection(photo, {-100, -50}, {880, -20}, {-60, 650}, {900, 640});
    ASSERT_TRUE(past);
    EXPECT_GT(past->pixelWidth(), 800);
    // Left and right are exchanged on both edges, so the outline only runs the other way round and
    // no sides cross, unlike the bow-tie.
    EXPECT_TRUE(DXFilter::cgImageCropAndPerspectiveCorrection(photo, {700, 50}, {100, 50}, {700, 550}, {100, 550}));
    EXPECT_TRUE(DXFilter::cropAndWarpImage(photo, {-100, -50}, {880, -20}, {-60, 650}, {900, 640}));
}

TEST(DXFilterPerspective, FullImageCornersKeepSizeAndOrientationFlag) {
    auto image = std::make_shared<const pf::Image>(cv::Mat(1500, 1000, CV_8UC4, cv::Scalar::all(90)), 1.0,
                                                   pf::ImageOrientation::Right);
    // Corners in the image's points as displayed; Right swaps the axes.
    pf::Size s = image->size();
    // The stored bitmap is 1000 wide and 1500 high, so the displayed size used for these corners
    // is 1500 x 1000.
    auto out = DXFilter::cgImageCropAndPerspectiveCorrection(image, {0, 0}, {s.width, 0}, {0, s.height},
                                                             {s.width, s.height});
    ASSERT_TRUE(out);
    // The flag has to survive the crop, because viewers use it to turn the stored pixels for
    // display.
    EXPECT_EQ(out->orientation(), pf::ImageOrientation::Right);

    auto up = imageOf(cv::Mat(1500, 1000, CV_8UC4, cv::Scalar::all(90)));
    out = DXFilter::cgImageCropAndPerspectiveCorrection(up, {0, 0}, {1000, 0}, {0, 1500}, {1000, 1500});
    ASSERT_TRUE(out);
    // Corners on the image border must give exactly the input size, without losing or gaining a
    // pixel through rounding.
    EXPECT_EQ(out->pixelWidth(), 1000);
    EXPECT_EQ(out->pixelHeight(), 1500);
}

TEST(DXFilterPerspective, CropAndWarpSizeTakesTheShorterOppositeSides) {
    // The top is 100 long and the bottom about 120.4; the left is 50 and the right about 63.2. The
    // smaller of each pair gives 100 x 50.
    pf::Size s = DXFilter::cropAndWarpSize({1, 1}, {0, 0}, {100, 0}, {0, 50}, {120, 60});
    EXPECT_DOUBLE_EQ(s.width, 100);
    EXPECT_DOUBLE_EQ(s.height, 50);
}

TEST(DXFilterPerspective, RotationTurnsCounterClockwise) {
    cv::Mat m(200, 300, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    m(cv::Rect(0, 0, 30, 30)).setTo(cv::Scalar(0, 0, 255, 255));  // red mark top left
    auto out = DXFilter::dxr_rotatedByAngle(imageOf(m), std::numbers::pi / 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 200);
    EXPECT_EQ(out->pixelHeight(), 300);
    EXPECT_DOUBLE_EQ(out->scale(), 1.0);
    // A quarter turn counter-clockwise carries the top-left corner to the
    // bottom left.
    cv::Vec4b px = out->mat().at<cv::Vec4b>(285, 15);
    EXPECT_GT(px[2], 200);
    // White paper also has a high red value, so only the low blue value proves that this pixel
    // belongs to the mark.
    EXPECT_LT(px[0], 60);
    EXPECT_EQ(DXFilter::dxr_rotatedByAngle(pf::emptyImage(), 1.0), nullptr);
}

TEST(DXFilterPerspective, OrientationMapAndFix) {
    // The index is the orientation's raw number and the entry its TIFF value. Numbers outside 0 to
    // 7 fall back to 1, which means upright.
    const int expected[] = {1, 3, 8, 6, 2, 4, 5, 7};
    for (int o = 0; o < 8; ++o) EXPECT_EQ(DXFilter::dxr_imageOrientationToTiffOrientation(o), expected[o]);
    EXPECT_EQ(DXFilter::dxr_imageOrientationToTiffOrientation(9), 1);
    EXPECT_EQ(DXFilter::dxr_imageOrientationToTiffOrientation(-1), 1);

    cv::Mat m(20, 40, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    // A mark in one corner of an oblong image looks different after each turn or mirroring, so a
    // wrong transform cannot pass by symmetry.
    m(cv::Rect(0, 0, 5, 5)).setTo(cv::Scalar(0, 0, 0, 255));
    for (auto o : {pf::ImageOrientation::Right, pf::ImageOrientation::LeftMirrored, pf::ImageOrientation::Down}) {
        auto image = std::make_shared<const pf::Image>(m, 1.0, o);
        auto a = DXFilter::dxr_fixOrientationByCoreImage(image), b = DXFilter::dxr_fixOrientationByCoreGraphic(image);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->orientation(), pf::ImageOrientation::Up);
        // A maximum difference of 0 means equal bytes throughout. OpenCV's norm also demands equal
        // size and type, so a result with swapped sides would not pass.
        EXPECT_EQ(cv::norm(a->mat(), b->mat(), cv::NORM_INF), 0) << int(o);
        EXPECT_EQ(cv::norm(a->mat(), image->uprightBGRA(), cv::NORM_INF), 0) << int(o);
    }
    auto up = imageOf(m);
    // This compares pointers: an image that is already upright comes back as the same object, not
    // as a copy.
    EXPECT_EQ(DXFilter::dxr_fixOrientation(up), up);
}

// The smaller of the two ratios scales both sides: 4000 x 3000 uses 512 / 4000 = 0.128 and gives
// 512 x 384. An image that already fits, such as 300 x 200, is not enlarged.
TEST(DXFilterPerspective, FitSizesKeepAspectWithinBothMaxima) {
    struct Case {
        pf::Size in;
        double w, h;
    } cases[] = {{{4000, 3000}, 512, 384}, {{3000, 512}, 512, 512.0 * 512 / 3000}, {{300, 200}, 300, 200},
                 {{512, 4000}, 512.0 * 512 / 4000, 512}};
    for (const auto& c : cases) {
        pf::Size s = DXFilter::fitSize(c.in, 512, 512);
        EXPECT_NEAR(s.width, c.w, 1e-9);
        EXPECT_NEAR(s.height, c.h, 1e-9);
    }
    auto fitted = DXFilter::dxext_imageCompressWithMaxWidth(imageOf(cv::Mat(3000, 4000, CV_8UC4, cv::Scalar::all(80))),
                                                            512, 512);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->pixelWidth(), 512);
    EXPECT_EQ(fitted->pixelHeight(), 384);
}

TEST(DXFilterPerspective, RecompressionQualityThresholds) {
    struct Case {
        std::size_t bytes;
        std::optional<double> quality;
    } cases[] = {{204800, std::nullopt}, {204801, 0.9}, {524288, 0.9}, {524289, 0.8}, {1048576, 0.8}, {1048577, 0.7}};
    for (const auto& c : cases) EXPECT_EQ(DXFilter::recompressQualityForSize(c.bytes), c.quality) << c.bytes;
}

TEST(DXFilterPerspective, SolidColourImages) {
    auto small = DXFilter::dxext_imageWithColor(pf::Color(1, 0, 0, 1));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 10);
    // Pixels are stored as BGRA, so opaque red reads 0, 0, 255, 255.
    EXPECT_EQ(small->mat().at<cv::Vec4b>(5, 5), cv::Vec4b(0, 0, 255, 255));
    // A size with one zero side gives no image, even though the other side is positive.
    EXPECT_EQ(DXFilter::dxext_imageWithColor(pf::Color::black(), {0, 5}), nullptr);
}
