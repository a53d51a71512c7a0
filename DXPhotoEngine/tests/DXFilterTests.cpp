/*
 * Checks the page filters by what they do to a page rather than by exact pixels: mean grey values
 * of lit paper, shadowed paper and ink are compared before and after. The regions are measured
 * once on the input and reused on the results, which works only while a filter keeps the size and
 * layout. Other tests run the helpers on tiny hand-made matrices whose results can be worked out
 * by hand. The last test points the process-wide resource bundle at an empty folder, so that state
 * must be restored before other tests use the filters.
 */
#include "DXPhotoEngine/DXFilter.h"

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/ImageFilter/ColorLookupFilter.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using enginetest::imageOf;

namespace {

// The conversion needs four channels, which uprightBGRA supplies whatever the bitmap's own format
// or orientation.
cv::Mat greyOf(const pf::ImagePtr& image) {
    cv::Mat grey;
    cv::cvtColor(image->uprightBGRA(), grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

double meanGrey(const pf::ImagePtr& image, const cv::Rect& r) { return cv::mean(greyOf(image)(r))[0]; }
// The mask must have the image's size, and its nonzero pixels are the ones averaged. An empty mask
// gives 0, which would read as perfect black.
double meanGrey(const pf::ImagePtr& image, const cv::Mat& mask) { return cv::mean(greyOf(image), mask)[0]; }

// Paper at the lit left and in the shadow on the right (below the text), and
// the ink pixels, of a fixture page.
struct PageRegions {
    cv::Rect litPaper, shadowPaper;
    cv::Mat ink;
};

// The rectangles are fractions of the page, cut to whole pixels: a 480 x 600 page gives lit paper
// at x = 9 and shadowed paper at x = 441, both from y = 510 and 24 x 60 large. Ink is whatever is
// darker than 90, so a fixture with a deeper shadow would have paper counted as ink.
PageRegions regionsOf(const pf::ImagePtr& page) {
    const int w = page->pixelWidth(), h = page->pixelHeight();
    cv::Mat ink = greyOf(page) < 90;
    return {cv::Rect(int(w * 0.02), int(h * 0.85), int(w * 0.05), int(h * 0.1)),
            cv::Rect(int(w * 0.92), int(h * 0.85), int(w * 0.05), int(h * 0.1)), ink};
}

// Resources as shipped, with a folder of our own to change per test.
class ResourcesOverride {
public:
    // The old path is saved in the initialiser, before the body replaces it. The reload comes
    // after the path change, so that kernel data loaded from the earlier folder is not used on.
    explicit ResourcesOverride(const std::filesystem::path& folder) : saved_(pf::Bundle::main().resourcesPath()) {
        pf::Bundle::main().setResourcesPath(folder);
        DXMetalLibData::reloadForTesting();
    }
    // Runs on each way out of the test, including a failed ASSERT, and follows the same order:
    // first the path, then the reload.
    ~ResourcesOverride() {
        pf::Bundle::main().setResourcesPath(saved_);
        DXMetalLibData::reloadForTesting();
    }

private:
    std::filesystem::path saved_;
};

}  // namespace

TEST(DXFilter, EveryTypeKeepsTheSizeAndChangesThePageAsDocumented) {
    const int w = 480, h = 600;
    auto page = enginetest::documentImage(w, h);
    const auto r = regionsOf(page);
    // Without this check a page with no ink would give a mean of 0 for the ink region, and the
    // contrast comparison below would pass without testing anything.
    ASSERT_GT(cv::countNonZero(r.ink), 1000);  // the fixture has ink

    for (long type = 0; type <= 8; ++type) {
        auto out = DXImageFolderEffectMaker::shared().applyFilter(page, type);
        ASSERT_TRUE(pf::hasBitmap(out)) << "type " << type;
        EXPECT_EQ(out->pixelWidth(), w) << "type " << type;
        EXPECT_EQ(out->pixelHeight(), h) << "type " << type;
        // Text stays darker than paper for every filter.
        EXPECT_LT(meanGrey(out, r.ink) + 40, meanGrey(out, r.litPaper)) << "type " << type;
    }
}

TEST(DXFilter, OriginalLeavesPixelsAndGreyGivesEqualChannels) {
    auto page = enginetest::documentImage(200, 160);
    auto original = DXImageFolderEffectMaker::shared().applyFilter(page, 1);
    ASSERT_TRUE(original);
    // A maximum difference of 0 over the channels, alpha included, shows that type 1 changes no
    // pixel.
    EXPECT_EQ(cv::norm(original->mat(), page->mat(), cv::NORM_INF), 0);

    // Three clearly different channel values, so equal channels afterwards can only come from the
    // conversion.
    cv::Mat colour(60, 80, CV_8UC4, cv::Scalar(30, 120, 220, 255));
    auto grey = DXFilter::grayScale(imageOf(colour));
    ASSERT_TRUE(grey);
    std::vector<cv::Mat> ch;
    cv::split(grey->mat(), ch);
    // Blue equals green and green equals red, which covers the three colour channels; alpha is
    // left out on purpose.
    EXPECT_EQ(cv::norm(ch[0], ch[1], cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(ch[1], ch[2], cv::NORM_INF), 0);
}

TEST(DXFilter, DocumentFiltersWhitenTheShadowedPaper) {
    auto page = enginetest::documentImage(480, 600);
    const auto r = regionsOf(page);
    // The shadow has to be dark to begin with, or the whitening checks below would pass on paper
    // that was bright already.
    ASSERT_LT(meanGrey(page, r.shadowPaper), 160);
    // The link filters threshold the text locally: "Gray+" gives white
    // paper, the shadowed part included, and black text; "shadowless" keeps
    // the text black and lifts the shadow most of the way.
    auto grayPlus = DXImageFolderEffectMaker::shared().applyFilter(page, 4);
    ASSERT_TRUE(grayPlus);
    EXPECT_GT(meanGrey(grayPlus, r.shadowPaper), 245);
    EXPECT_GT(meanGrey(grayPlus, r.litPaper), 245);
    EXPECT_LT(meanGrey(grayPlus, r.ink), 60);
    auto shadowless = DXImageFolderEffectMaker::shared().applyFilter(page, 7);
    ASSERT_TRUE(shadowless);
    EXPECT_GT(meanGrey(shadowless, r.shadowPaper), meanGrey(page, r.shadowPaper) + 50);
    // Equality is allowed because lit paper may already be near white; it just must not get
    // darker.
    EXPECT_GE(meanGrey(shadowless, r.litPaper), meanGrey(page, r.litPaper));
    EXPECT_LT(meanGrey(shadowless, r.ink), 60);
    // Black and white stretches to white paper and black ink on the lit side
    // and lifts the shadow.
    auto bw = DXFilter::blackWhiteWithContrastAndLighten(page);
    ASSERT_TRUE(bw);
    EXPECT_GT(meanGrey(bw, r.litPaper), 245);
    EXPECT_LT(meanGrey(bw, r.ink), 60);
    // Only a lift of 20 is asked for here, far less than the near white that type 4 must reach in
    // the same shadow.
    EXPECT_GT(meanGrey(bw, r.shadowPaper), meanGrey(page, r.shadowPaper) + 20);
    // Contrast, magical and wrinkleless lighten the paper.
    for (long type : {2L, 5L, 8L}) {
        auto out = DXImageFolderEffectMaker::shared().applyFilter(page, type);
        ASSERT_TRUE(out) << type;
        EXPECT_GT(meanGrey(out, r.litPaper), meanGrey(page, r.litPaper)) << "type " << type;
        EXPECT_GT(meanGrey(out, r.shadowPaper), meanGrey(page, r.shadowPaper)) << "type " << type;
    }
}

TEST(DXFilter, GreyBitmapsRunThroughEveryFilter) {
    cv::Mat grey;
    cv::cvtColor(enginetest::documentPage(240, 300), grey, cv::COLOR_BGRA2GRAY);
    // This bitmap has one byte per pixel, so the loop reaches filter steps that would otherwise
    // meet only four-channel input.
    auto page = imageOf(grey);
    for (long type = 0; type <= 8; ++type) {
        auto out = DXImageFolderEffectMaker::shared().applyFilter(page, type);
        ASSERT_TRUE(pf::hasBitmap(out)) << "type " << type;
        EXPECT_EQ(out->pixelWidth(), 240);
    }
}

TEST(DXFilter, MagicalWorkingSizes) {
    struct Case {
        int w, h;
        bool scaled;
        int cols, rows, window, kernel;
    } cases[] = {
        {300, 200, true, 960, 640, 48, 10},    {1000, 800, true, 1920, 1536, 60, 12},
        {1280, 720, false, 1280, 720, 48, 10}, {4000, 3000, false, 4000, 3000, 125, 25},
        {319, 2000, true, 640, 4012, 125, 25}, {7000, 6600, false, 7000, 6600, 204, 41},
    };
    // In these rows the kernel side is a fifth of the window, rounded: 48 gives 10 and 204 gives
    // 41. Scaled sizes keep the aspect and drop the fraction: 319 x 2000 becomes 640 x 4012, as
    // 2000 * 640 / 319 is about 4012.5.
    for (const auto& c : cases) {
        auto ws = DXFilter::hueUpWorkingSize(c.w, c.h);
        EXPECT_EQ(ws.scaled, c.scaled) << c.w << "x" << c.h;
        EXPECT_EQ(ws.cols, c.cols) << c.w << "x" << c.h;
        EXPECT_EQ(ws.rows, c.rows) << c.w << "x" << c.h;
        EXPECT_EQ(ws.window, c.window) << c.w << "x" << c.h;
        EXPECT_EQ(ws.kernelSide, c.kernel) << c.w << "x" << c.h;
    }
    // Ten columns are too narrow to process, and the very same image object comes back instead of
    // null.
    auto narrow = imageOf(cv::Mat(500, 10, CV_8UC4, cv::Scalar::all(100)));
    EXPECT_EQ(DXFilter::contrastAndLightenForHueUp(narrow), narrow);
}

TEST(DXFilter, ThresholdMinAndMaxClampsOneAndFourChannels) {
    cv::Mat one = (cv::Mat_<uchar>(1, 3) << 0, 255, 100);
    // The clamp writes into the matrix it is given: 0 rises to 40, 255 drops to 215 and 100 stays.
    DXFilter::thresholdMinAndMax(one, 40, 215);
    EXPECT_EQ(std::vector<uchar>(one.begin<uchar>(), one.end<uchar>()), (std::vector<uchar>{40, 215, 100}));
    cv::Mat four(1, 1, CV_8UC4, cv::Scalar(0, 255, 100, 255));
    DXFilter::thresholdMinAndMax(four, 40, 215);
    // Alpha is clamped like the colours, so an opaque 255 becomes 215.
    EXPECT_EQ(four.at<cv::Vec4b>(0, 0), cv::Vec4b(40, 215, 100, 215));
    // When the lower limit exceeds the upper one, the lower one wins: both 0 and 255 end at 200.
    cv::Mat inverted = (cv::Mat_<uchar>(1, 2) << 0, 255);
    DXFilter::thresholdMinAndMax(inverted, 200, 100);
    EXPECT_EQ(std::vector<uchar>(inverted.begin<uchar>(), inverted.end<uchar>()), (std::vector<uchar>{200, 200}));
    // Three-channel matrices are not handled and keep their values.
    cv::Mat three(1, 1, CV_8UC3, cv::Scalar(0, 255, 100));
    DXFilter::thresholdMinAndMax(three, 40, 215);
    EXPECT_EQ(three.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 255, 100));
}

TEST(DXFilter, ColourMaskMarksStrongColourOnly) {
    cv::Mat m(40, 40, CV_8UC4, cv::Scalar(230, 230, 230, 255));
    m(cv::Rect(0, 0, 20, 40)).setTo(cv::Scalar(30, 30, 220, 255));  // red half
    // The red half has channels 190 apart and the paper has none apart, so the mask separates them
    // cleanly. It has a single channel, hence the uchar reads.
    auto mask = DXFilter::imageMaskByColorfulAlpha(imageOf(m), 100);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->mat().at<uchar>(20, 5), 255);
    EXPECT_EQ(mask->mat().at<uchar>(20, 35), 0);
    // Even colour: min-max of a constant matrix is all zero.
    auto even = DXFilter::imageMaskByColorfulAlpha(imageOf(cv::Mat(20, 20, CV_8UC4, cv::Scalar(30, 30, 220, 255))), 100);
    ASSERT_TRUE(even);
    EXPECT_EQ(cv::countNonZero(even->mat()), 0);
    // Nine rows are too few and give no mask, while ten are accepted, so the smallest height lies
    // exactly between these two calls.
    EXPECT_EQ(DXFilter::imageMaskByColorfulAlpha(imageOf(cv::Mat(9, 30, CV_8UC4, cv::Scalar::all(9))), 100), nullptr);
    EXPECT_TRUE(DXFilter::imageMaskByColorfulAlpha(imageOf(cv::Mat(10, 30, CV_8UC4, cv::Scalar::all(9))), 100));
}

TEST(DXFilter, TextBoxesAreFoundAndClippedToThePage) {
    auto page = enginetest::documentImage(480, 600);
    auto boxes = DXFilter::findTextRects(page);
    EXPECT_GT(boxes.size(), 20u);
    const pf::Rect bounds{0, 0, 480, 600};
    for (const auto& b : boxes) {
        EXPECT_GE(b.width(), 1);
        // A box that equals its own intersection with the page lies wholly inside it.
        EXPECT_EQ(b.intersection(bounds), b);
    }
    // Boxes reaching outside the page, or empty ones, never reach the pixels.
    std::vector<pf::Rect> wild = {{-50, -50, 100, 100}, {470, 590, 400, 400}, {100, 100, 0, 0}, {1e6, 1e6, 10, 10}};
    EXPECT_TRUE(DXFilter::textLinkWithRects(page, wild, false));
    EXPECT_TRUE(DXFilter::findFaceContours(page).empty());
}

TEST(DXFilter, NoblindPrefersTheTableWithMoreGreyVariance) {
    auto page = enginetest::documentImage(200, 200);
    auto out = DXFilter::contrastAndNoblind(page);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 200);
    EXPECT_DOUBLE_EQ(DXFilter::stdevForCGImage(pf::emptyImage()), 0);
    cv::Mat two(1, 2, CV_8UC4);
    // The greys 0 and 20 have mean 10 and variance 100. Three colour channels add up to 300, and
    // the constant alpha adds nothing. The result is thus a sum of variances, without a square
    // root.
    two.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 0, 255);
    two.at<cv::Vec4b>(0, 1) = cv::Vec4b(20, 20, 20, 255);
    EXPECT_DOUBLE_EQ(DXFilter::stdevForCGImage(imageOf(two)), 300);  // 3 channels x variance 100
}

TEST(DXFilter, LookupsMapThroughTheCubeAndRefuseOtherSizes) {
    // An identity cube maps every colour to itself.
    cv::Mat cube(512, 512, CV_8UC4);
    // The 64 blue levels are 64 x 64 tiles in an 8 x 8 grid, with red running across a tile and
    // green down it. Blue 9 lies in tile column 1, row 1, which starts at pixel (64, 64).
    for (int b = 0; b < 64; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r)
                cube.at<cv::Vec4b>((b / 8) * 64 + g, (b % 8) * 64 + r) =
                    cv::Vec4b(uchar(b * 255 / 63), uchar(g * 255 / 63), uchar(r * 255 / 63), 255);
    cv::Mat colour(4, 4, CV_8UC4, cv::Scalar(40, 130, 210, 255));
    auto mapped = DXFilter::bitmapTransition(imageOf(colour), imageOf(cube));
    ASSERT_TRUE(mapped);
    cv::Vec4b px = mapped->mat().at<cv::Vec4b>(1, 1);
    // Neighbouring table levels are about 4 apart (255 / 63), so a tolerance of 5 absorbs the
    // rounding to a level.
    EXPECT_NEAR(px[0], 40, 5);
    EXPECT_NEAR(px[2], 210, 5);
    EXPECT_EQ(DXFilter::bitmapTransition(imageOf(colour), imageOf(cv::Mat(64, 64, CV_8UC4))), nullptr);

    pf::ColorLookupFilter filter;
    filter.setValue(pf::CIImage::withMat(colour), pf::kCIInputImageKey);
    filter.setValue(pf::CIImage::withMat(cube), pf::ColorLookupFilter::kInputLookupImageKey);
    auto out = filter.outputImage();
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->pixels().at<cv::Vec4b>(0, 0)[1], 130, 3);
    // Only the table is replaced and the input image stays set, so the null result comes from the
    // table's wrong size.
    filter.setValue(pf::CIImage::withMat(cv::Mat(100, 100, CV_8UC4)), pf::ColorLookupFilter::kInputLookupImageKey);
    EXPECT_EQ(filter.outputImage(), nullptr);
}

TEST(DXFilter, MissingResourcesGiveNoImageInsteadOfStopping) {
    auto empty = fwtest::makeTempDir("engine-res");
    // The override has to stand before the first filter call, and it lasts until the end of the
    // test.
    ResourcesOverride override(empty);
    auto page = enginetest::documentImage(120, 120);
    EXPECT_EQ(DXFilter::contrastAndNoblind(page), nullptr);          // no lookup images
    EXPECT_EQ(DXFilter::contrastAndLightenForHueUp(page), nullptr);  // no kernel library
    // The filter object can still be created without the kernel library; the failure shows only
    // when its output is asked for.
    auto hsv = DXFilterConstructor::filterWithName("DXHsvValueBlendFilter");
    ASSERT_TRUE(hsv);
    hsv->setValue(pf::CIImage::withImage(*page), pf::kCIInputImageKey);
    // Both inputs are set, so a missing input cannot be the cause of the null output.
    hsv->setValue(pf::CIImage::withImage(*page), pf::kCIInputBackgroundImageKey);
    EXPECT_EQ(hsv->outputImage(), nullptr);
    // The folder goes while the override is still active. That works because its destructor
    // returns to the saved path and needs nothing from this folder.
    std::filesystem::remove_all(empty);
}
