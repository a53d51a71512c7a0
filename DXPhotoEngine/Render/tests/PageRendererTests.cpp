/*
 * Checks the page renderer from its bare arithmetic up to whole rendered pages. The number tests
 * call the geometry functions directly with hand-worked tables, while the fixture tests build
 * small flat-coloured pages, run them through the shared effect maker and probe single pixels or
 * count matching ones in a rectangle. Page settings travel in an info object, with watermark,
 * strokes, notes and stamps stored in it as encoded strings. Rendering that finishes through a
 * callback needs the work queue drained or the main run loop turned before its result is read. The
 * key-value pool and the analytics service are shared by the process, so the fixture prepares them
 * before each of its tests.
 */
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXAnalyticsService.h"
#include "DXPhotoEngine/Render/DXRenderGeometry.h"
#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/Stroke/DXHandwriteContextData.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using Maker = DXImageFolderEffectMaker;
using InfoPtr = std::shared_ptr<DXImageFolderImageInfoObj>;

// The colour is in BGRA order, so Scalar(255, 0, 0, 255) is blue, and cv::Mat takes the rows, here
// h, before the columns.
pf::ImagePtr solid(int w, int h, cv::Scalar bgra) {
    return std::make_shared<const pf::Image>(cv::Mat(h, w, CV_8UC4, bgra), 1.0, pf::ImageOrientation::Up);
}

// The four corners span the whole image, so the crop takes nothing away and pixel positions in the
// result can be worked out from the input. Filter 1 returned a grey page unchanged in the
// brightness test, which makes it the neutral default here.
InfoPtr fullPageInfo(int w, int h, int filter = 1) {
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    info->setTopLeft({0, 0});
    info->setTopRight({double(w), 0});
    info->setBottomLeft({0, double(h)});
    info->setBottomRight({double(w), double(h)});
    info->setFilterType(filter);
    return info;
}

// Callers give x before y, while cv::Mat::at wants the row first.
cv::Vec4b px(const pf::ImagePtr& image, int x, int y) { return image->uprightBGRA().at<cv::Vec4b>(y, x); }

// The thresholds leave room for blending at edges and for resampling. Alpha is ignored, so tests
// about transparency look at channel 3 themselves.
bool isRed(cv::Vec4b p) { return p[2] > 200 && p[1] < 60 && p[0] < 60; }
bool isGreen(cv::Vec4b p) { return p[1] > 150 && p[2] < 100 && p[0] < 100; }
bool isBlue(cv::Vec4b p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// The rectangle is not clipped to the image, so callers must keep it inside. The result is a
// number of pixels, which suits text, where the exact place of a glyph edge depends on the font.
int countIn(const pf::ImagePtr& image, const cv::Rect& r, bool (*pred)(cv::Vec4b)) {
    cv::Mat m = image->uprightBGRA();
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += pred(m.at<cv::Vec4b>(y, x)) ? 1 : 0;
    return n;
}

// A missing key gives a visible marker, so a failed comparison shows that the parameter was absent
// and does not abort on a bad iterator.
std::string param(const DXAnalyticsEvent& e, const std::string& key) {
    auto it = e.parameters.find(key);
    return it == e.parameters.end() ? "<none>" : it->second.asString();
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        DXKVPool::install();
        // The service outlives a single test. Without the reset, the straightening test would also
        // find events logged by earlier ones in the exact list it compares.
        DXAnalyticsService::shared().reset();
    }

    // A saved document with one page whose original is `original`.
    DXImageFolderAggPtr documentWithPage(const pf::ImagePtr& original, const InfoPtr& info) {
        auto doc = DXImageFolderAgg::createWithIsDraft(false, "test");
        std::optional<bool> ok;
        // The callback writes to a local by reference, so the function must not return before it
        // has run. The wait ends on any answer, true or false.
        doc->addWithOriginalImage(original, original, info, [&](bool r) { ok = r; });
        EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return ok.has_value(); }, 20));
        // The queue is drained first and the main loop second, so that blocks which the queued
        // work posts to the main loop also run before the test goes on.
        DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
        pf::RunLoop::main().runUntilIdle();
        return doc;
    }

    // gtest builds a new fixture object for each test, and this member exists before SetUp runs,
    // so each test starts with its own sandbox.
    fwtest::TempSandbox sandbox;
};

}  // namespace

// ---- Fixed numbers ---------------------------------------------------------------

TEST(PageRendererNumbers, PageCardAndPdfSizes) {
    EXPECT_EQ(Maker::defaultPageSize(), (pf::Size{210, 297}));
    EXPECT_EQ(Maker::cardSize(), (pf::Size{85.6, 53.98}));
    EXPECT_DOUBLE_EQ(Maker::cardRadius(), 2.34);
    struct Case {
        long degrees;
        // Odd quarter turns swap the sides. The entries -90 and 360 check that angles outside 0 to
        // 270 are brought back to the same two results.
        double w, h;
    } cases[] = {{0, 595, 842}, {90, 842, 595}, {180, 595, 842}, {270, 842, 595}, {-90, 842, 595}, {360, 595, 842}};
    for (const auto& c : cases) {
        pf::Size s = Maker::pagePdfSizeWithRotate(c.degrees);
        EXPECT_NEAR(s.width, c.w, 1e-6) << c.degrees;
        EXPECT_NEAR(s.height, c.h, 1e-6) << c.degrees;
    }
}

TEST(PageRendererNumbers, CardPixelsPerMillimetre) {
    struct Case {
        double width;
        pf::Size card;
        double k;
    } cases[] = {
        {856, {85.6, 53.98}, 10},             // the image's own width
        {4000, {85.6, 53.98}, 3840.0 / 210},  // page width capped at 3840 pixels
        {856, {0, 53.98}, 3840.0 / 210},      // no card width
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dxrender::cardPixelsPerMillimetre(c.width, c.card, 210, 3840), c.k, 1e-9) << c.width;
}

TEST(PageRendererNumbers, WatermarkFontSizeAndSpacings) {
    DXWatermarkModel model;
    model.text = "x";
    struct Case {
        double standard, sizeScale, W, H, scale;
        double font;
        long hs, vs;
    } cases[] = {
        // diag 500: font 0.02 × 3 × 400 = 24; hs = 180; vs = trunc(500/11 × 3 − 24) = 112
        {0.02, 3, 400, 300, 1, 24, 180, 112},
        // scale 2 doubles the spacings' base
        {0.02, 1, 400, 300, 2, 8, 120, 82},
        // a font larger than the diagonal stops at the diagonal
        {10, 1, 400, 300, 1, 500, 60, -454},
    };
    // Each row uses a 400 × 300 page, whose diagonal is exactly 500. Spacings are cut toward zero:
    // 500 / 11 × 2 − 8 is 82.9 and gives 82, and 500 / 11 − 500 is −454.5 and gives −454.
    for (const auto& c : cases) {
        model.standardFontSize = c.standard;
        model.sizeScale = c.sizeScale;
        auto m = dxrender::watermarkMetrics(model, c.W, c.H, c.scale);
        EXPECT_NEAR(m.fontSize, c.font, 1e-9);
        EXPECT_EQ(m.horizontalSpacing, c.hs);
        EXPECT_EQ(m.verticalSpacing, c.vs);
        EXPECT_NEAR(m.diagonal, 500, 1e-9);
    }
}

TEST(PageRendererNumbers, WatermarkGridColumnsAreOddAndCentred) {
    struct Case {
        pf::Size item;
        long hs, vs;
        double L;
        long columns, rows;
    } cases[] = {
        {{100, 20}, 0, 0, 500, 5, 26},    // 500/100 + 1 = 6 → 5
        {{90, 20}, 10, 30, 1000, 11, 21}, // 11 stays odd; rows 1000/50 + 1 = 21
        {{100, 20}, 50, 5, 300, 3, 13},   // 3 stays; rows 13 (not made odd)
        {{1, 1}, 0, 0, 5000, 255, 255},   // capped
    };
    for (const auto& c : cases) {
        // The centre is away from the origin so that a grid which ignored it would fail. In the
        // first row x0 is 200 − 50 − 2 × 100 = −50, and column 2 then spans 150 to 250.
        auto g = dxrender::watermarkGrid(c.item, c.hs, c.vs, c.L, {200, 100});
        ASSERT_TRUE(g);
        EXPECT_EQ(g->columns, c.columns);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->columns % 2, 1);
        // The middle column is centred on the centre.
        EXPECT_NEAR(g->x0 + g->pitchX * double(g->columns / 2) + c.item.width / 2, 200, 1e-9);
    }
}

TEST(PageRendererNumbers, WatermarkGridRefusesUnsafePitchesAndCounts) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Each call spoils one input and leaves the others usable, so a refusal can be traced to a
    // single check. A default centre is enough because no position is computed.
    EXPECT_FALSE(dxrender::watermarkGrid({0, 20}, 0, 0, 500, {}));      // column pitch 0
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, -10, 0, 500, {}));   // column pitch 0
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, -30, 0, 500, {}));   // negative
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, 0, -20, 500, {}));   // row pitch 0
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, 0, 0, inf, {}));
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, 0, 0, nan, {}));
    EXPECT_FALSE(dxrender::watermarkGrid({nan, 20}, 0, 0, 500, {}));
    EXPECT_FALSE(dxrender::watermarkGrid({10, 20}, 0, 0, -1, {}));
}

TEST(PageRendererNumbers, FitRectAndNoteColours) {
    struct FitCase {
        pf::Size image;
        pf::Rect target, expected;
    } fits[] = {
        {{200, 100}, {0, 0, 100, 100}, {0, 25, 100, 50}},
        {{100, 200}, {10, 10, 100, 100}, {35, 10, 50, 100}},
        {{100, 200}, {0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}},  // under 1: target as it is
    };
    // Exact comparison works because the expected sides and offsets are halves or whole numbers,
    // which a double holds without rounding.
    for (const auto& f : fits) EXPECT_EQ(dxrender::fitRect(f.image, f.target), f.expected);

    struct ColorCase {
        std::uint32_t hex;
        pf::Rgba rgba;
    } colors[] = {
        {0xFF0000, {1, 0, 0, 1}},
        {0x00FF0080, {1, 0, 128 / 255.0, 1}},  // by magnitude: 0xRRGGBB
        {0x10FF0080, {16 / 255.0, 1, 0, 128 / 255.0}},
        {0xF00, {1, 0, 0, 1}},
        {0xF00F, {1, 0, 0, 1}},
        {0x0F08, {1, 0, 136 / 255.0, 1}},
        {0x0, {0, 0, 0, 1}},
    };
    for (const auto& c : colors) {
        // Zero falls in the three-digit branch and so comes out as opaque black, not as
        // transparent. 0x0F08 takes that branch too, because its top digit is zero, and its 8
        // becomes blue 136.
        pf::Rgba got = dxrender::colorWithHex(c.hex).resolved();
        EXPECT_NEAR(got.r, c.rgba.r, 1e-9) << std::hex << c.hex;
        EXPECT_NEAR(got.g, c.rgba.g, 1e-9) << std::hex << c.hex;
        EXPECT_NEAR(got.b, c.rgba.b, 1e-9) << std::hex << c.hex;
        EXPECT_NEAR(got.a, c.rgba.a, 1e-9) << std::hex << c.hex;
    }
}

// ---- Stages ----------------------------------------------------------------------

TEST_F(RendererTest, StyleOneCardExample) {
    // 856 pixels over 85.6 mm is 10 pixels per millimetre, which makes the expected sizes below
    // easy to follow: a radius of 23.4 pixels and a page of 2100 × 2970.
    auto card = solid(856, 540, cv::Scalar(40, 80, 120, 255));
    auto info = fullPageInfo(856, 540);
    info->setStyle(DXImageFolderImageInfoStyle::legacyCard);

    auto rounded = Maker::shared().imageApplyingCardCorner(card, Maker::cardSize(), Maker::cardRadius());
    ASSERT_TRUE(pf::hasBitmap(rounded));
    EXPECT_EQ(rounded->pixelWidth(), 856);
    EXPECT_EQ(rounded->pixelHeight(), 540);  // 539.8 rounded up to whole pixels
    EXPECT_EQ(px(rounded, 0, 0)[3], 0);      // corner cut by the 23.4 px radius
    EXPECT_EQ(px(rounded, 3, 3)[3], 0);      // still outside the arc (23.4 × (1 − 1/√2) ≈ 6.9)
    EXPECT_EQ(px(rounded, 10, 10)[3], 255);
    EXPECT_EQ(px(rounded, 428, 270)[3], 255);

    auto effected = Maker::shared().effectImage(card, info);
    ASSERT_TRUE(pf::hasBitmap(effected));
    EXPECT_NEAR(effected->pixelWidth(), 2100, 1);
    EXPECT_NEAR(effected->pixelHeight(), 2970, 2);
    auto corner = px(effected, 5, 5), centre = px(effected, 1050, 1485);
    EXPECT_EQ(corner, (cv::Vec4b{255, 255, 255, 255}));  // white page around the card
    // The middle of the page lies on the card, whose red channel is 120. The tolerance allows for
    // resampling on the way.
    EXPECT_NEAR(centre[2], 120, 3);
}

TEST_F(RendererTest, BrightnessAndContrastGoIntoTheColourControls) {
    auto page = solid(40, 30, cv::Scalar(100, 100, 100, 255));
    auto info = fullPageInfo(40, 30);
    auto plain = Maker::shared().effectImage(page, info);
    ASSERT_TRUE(pf::hasBitmap(plain));
    EXPECT_EQ(px(plain, 20, 15), (cv::Vec4b{100, 100, 100, 255}));

    struct Case {
        std::optional<double> brightness, contrast;
        // Brightness is added first and contrast then stretches around 0.5. For both: 100 / 255 +
        // 0.2 = 0.592, then (0.592 − 0.5) × 1.5 + 0.5 = 0.638, which is 163. The other order would
        // give about 137.
        int expected;
    } cases[] = {{0.2, std::nullopt, 151}, {std::nullopt, 1.5, 86}, {0.2, 1.5, 163}};
    for (const auto& c : cases) {
        // The same info object serves all rows, so both values are set each time and nullopt
        // clears what the row before left behind.
        info->setBrightness(c.brightness);
        info->setContrast(c.contrast);
        auto out = Maker::shared().effectImage(page, info);
        ASSERT_TRUE(pf::hasBitmap(out));
        EXPECT_NEAR(px(out, 20, 15)[1], c.expected, 2);
    }
}

TEST_F(RendererTest, PageTheFilterRefusesStaysUnfiltered) {
    // The dispatch gives nothing for a page one pixel high; the effected
    // stage keeps the page rather than turning it blank.
    auto thin = solid(40, 1, cv::Scalar(10, 20, 30, 255));
    // Filter 0 is chosen over the helper's default because filter 1 leaves a page unchanged anyway
    // and could not show that the fallback was taken.
    auto out = Maker::shared().effectImage(thin, fullPageInfo(40, 1, 0));
    ASSERT_TRUE(pf::hasBitmap(out));
    EXPECT_EQ(px(out, 3, 0), (cv::Vec4b{10, 20, 30, 255}));
}

TEST_F(RendererTest, RotationTurnsClockwiseAndStraightFailureIsReported) {
    cv::Mat m(30, 40, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    m(cv::Rect(0, 0, 8, 8)).setTo(cv::Scalar(0, 0, 255, 255));  // red mark at the top left
    auto page = std::make_shared<const pf::Image>(m, 1.0, pf::ImageOrientation::Up);
    auto info = fullPageInfo(40, 30);

    // Neither rotation nor straightening is set yet. This call must log no straightening event,
    // since the list compared below holds just one begin and one fail.
    auto same = Maker::shared().correctImage(page, info);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), (pf::Size{40, 30}));

    info->setRotate(90);
    info->setStraight(true);
    auto turned = Maker::shared().correctImage(page, info);
    ASSERT_TRUE(pf::hasBitmap(turned));
    EXPECT_EQ(turned->size(), (pf::Size{30, 40}));
    // A clockwise turn sends (x, y) to (29 − y, x), so the 8 × 8 mark lands on x 22 to 29 and y 0
    // to 7. Turned the other way it would sit at the bottom left.
    EXPECT_TRUE(isRed(px(turned, 27, 2)));  // clockwise: top left goes to top right
    EXPECT_FALSE(isRed(px(turned, 2, 2)));

    // A blank page has no text lines to flatten by.
    std::vector<std::string> names;
    // rfind with position 0 matches only at the start of the name, so unrelated events do not
    // disturb the comparison.
    for (const auto& e : DXAnalyticsService::shared().events())
        if (e.name.rfind("dx_8_1_image_straight_result_", 0) == 0) names.push_back(e.name);
    ASSERT_EQ(names, (std::vector<std::string>{"dx_8_1_image_straight_result_begin",
                                               "dx_8_1_image_straight_result_fail"}));
    for (const auto& e : DXAnalyticsService::shared().events()) {
        if (e.name == "dx_8_1_image_straight_result_fail") {
            EXPECT_EQ(param(e, "code"), "failed");
            // The reported size is 30 × 40, not the 40 × 30 of the input, which shows that the
            // page was turned before straightening was tried.
            EXPECT_EQ(param(e, "width"), "30");
            EXPECT_EQ(param(e, "height"), "40");
        }
    }
}

// ---- Overlays --------------------------------------------------------------------

TEST_F(RendererTest, OverlaysLieInTheirOrder) {
    const int W = 600, H = 400;
    auto page = solid(W, H, cv::Scalar(255, 255, 255, 255));
    auto info = fullPageInfo(W, H);
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "test");

    DXWatermarkModel watermark;
    watermark.text = "HHHHHHHH";
    watermark.opacity = 1;
    watermark.sizeScale = 1;
    watermark.standardFontSize = 0.1;  // 60 px on 600 px
    info->setWatermarkInfo(watermark.jsonString());

    // A 30 px red band across the middle.
    DXHandwriteContextData stroke;
    // With code 1 the stroke's numbers are fractions of the page: the width is 0.05 × 600 = 30
    // pixels and the path runs from x 60 to x 570 at y 200. The probes below follow from these
    // figures.
    stroke.visionCode = 1;
    stroke.lineWidth = 0.05;
    stroke.setLineColor(1, 0, 0, 1);
    stroke.lineStraitht = true;
    stroke.path = DXPathCommand::encodeList({{DXPathCommand::moveTo, {0.1, 0.5}, {}},
                                             {DXPathCommand::lineTo, {0.95, 0.5}, {}}});
    info->setBrushes(DXHandwriteContextData::configFromArray(
        std::vector<DXHandwriteContextDataPtr>{std::make_shared<DXHandwriteContextData>(stroke)}));

    // Green text in (30, 160, 240, 100), its first line over the band.
    auto note = std::make_shared<DXImageFolderNoteItem>();
    note->versionCode = 1;
    note->note = "MMMMMM MMMMMM";
    // Plain 0x00FF00 equals 0xFF00 and would be read as four digits, F, F, 0 and 0, which is
    // yellow with alpha 0. The extra 01 in red lifts the number into the six-digit range.
    note->colorValue = 0x01FF00;  // above 0xFFFF: read as 0xRRGGBB
    note->opacity = 1;
    note->fontSize = 0.08;
    note->originalFrame = {0.05, 0.40, 0.4, 0.25};
    info->setNotes(DXImageFolderNoteItem::configFromArray(std::vector<DXImageFolderNoteItemPtr>{note}));

    // A blue stamp over the band at (270, 180, 60, 40), and one whose file
    // is missing and one whose name climbs out of the stamp folder.
    std::filesystem::create_directories(doc->stampsFolderPath());
    ASSERT_TRUE(solid(60, 40, cv::Scalar(255, 0, 0, 255))->writePNG(doc->stampsFolderPath() + "/blue.png"));
    const std::string outside = doc->folderPath() + "/outside.png";
    // This file really exists, so its absence from the result is due to its name and not to a
    // failed load. Magenta is used nowhere else on the page, which lets one count over the whole
    // image settle it.
    ASSERT_TRUE(solid(60, 40, cv::Scalar(255, 0, 255, 255))->writePNG(outside));
    std::vector<DXImageFolderStampItemPtr> stamps;
    // The missing stamp comes before the blue one on purpose: blue still has to appear, so a stamp
    // that cannot be loaded must not end the loop over the rest.
    for (auto [name, frame] : {std::pair<std::string, pf::Rect>{"missing.png", {0.7, 0.1, 0.1, 0.1}},
                               {"blue.png", {0.45, 0.45, 0.1, 0.1}},
                               {"../outside.png", {0.7, 0.7, 0.2, 0.2}}}) {
        auto s = std::make_shared<DXImageFolderStampItem>();
        s->name = name;
        s->frame = frame;
        s->angle = 0;
        s->visionCode = 1;
        stamps.push_back(s);
    }
    info->setStamps(DXImageFolderStampItem::configFromArray(stamps));

    auto out = Maker::shared().drawPageOverlays(page, doc, 0, info, 375, 500);
    ASSERT_TRUE(pf::hasBitmap(out));
    ASSERT_EQ(out->pixelWidth(), W);
    ASSERT_EQ(out->pixelHeight(), H);

    // This point lies inside both the stamp and the 185 to 215 band, so its colour tells which was
    // drawn last. The next probe, at x 450, is clear of the stamp and the note.
    EXPECT_TRUE(isBlue(px(out, 300, 200)));  // stamp over stroke
    EXPECT_TRUE(isRed(px(out, 450, 200)));   // stroke where its path says, over the watermark
    EXPECT_TRUE(isRed(px(out, 565, 200)));
    EXPECT_FALSE(isRed(px(out, 450, 170)));
    EXPECT_FALSE(isRed(px(out, 20, 200)));   // before the path starts
    // Note over stroke: green glyphs inside the band where the note lies.
    EXPECT_GT(countIn(out, cv::Rect(35, 188, 230, 24), isGreen), 50);
    // Red has to remain between the glyphs as well, which would fail if the note were painted with
    // a solid background.
    EXPECT_GT(countIn(out, cv::Rect(35, 188, 230, 24), isRed), 50);
    // The watermark is drawn where nothing else is.
    auto dark = [](cv::Vec4b p) { return p[0] < 128 && p[1] < 128 && p[2] < 128; };
    // The rectangle ends at y 150, above the note, the band and the blue stamp, so dark pixels
    // here can only come from the watermark.
    EXPECT_GT(countIn(out, cv::Rect(0, 0, W, 150), dark), 500);
    // Neither the missing stamp nor the one outside its folder is drawn.
    auto magenta = [](cv::Vec4b p) { return p[0] > 200 && p[2] > 200 && p[1] < 60; };
    EXPECT_EQ(countIn(out, cv::Rect(0, 0, W, H), magenta), 0);
}

TEST_F(RendererTest, WatermarkTurnsAboutTheCentreAndEmptyTextDrawsNothing) {
    const int W = 600, H = 400;
    auto page = solid(W, H, cv::Scalar(255, 255, 255, 255));
    auto info = fullPageInfo(W, H);
    // page is captured by reference, so the later switch to the scale 3 image also changes what
    // this helper renders. Only the queue is drained and the main loop is not turned, so the
    // callback must have run by the time the queue is empty. If it has not, the helper returns
    // null and the hasBitmap check fails.
    auto waitFor = [&](const InfoPtr& i) {
        std::optional<pf::ImagePtr> result;
        Maker::shared().addWatermarkToImageWithImage(page, i, [&](const pf::ImagePtr& image) { result = image; });
        DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
        return result.value_or(nullptr);
    };
    DXWatermarkModel watermark;
    watermark.text = "";
    info->setWatermarkInfo(watermark.jsonString());
    auto blank = waitFor(info);
    ASSERT_TRUE(pf::hasBitmap(blank));
    // reshape(1) lays the four channels out as separate values, so one count covers colour and
    // alpha of the whole page.
    EXPECT_EQ(cv::countNonZero(blank->uprightBGRA().reshape(1) != 255), 0);

    // At image scale 3 the rows stand 206 px apart: the row through the
    // centre runs at −30°, dark on that line on both sides of the centre and
    // blank on the mirrored (+30°) line, which falls between rows.
    auto retina = std::make_shared<const pf::Image>(cv::Mat(H, W, CV_8UC4, cv::Scalar(255, 255, 255, 255)), 3.0,
                                                    pf::ImageOrientation::Up);
    page = retina;
    // The text is long enough for the centre row to reach the sampled squares on both sides. The
    // gap between rows comes from the diagonal: 721.1 / 11 × 3 − 30 is about 166 pixels, and the
    // height of the text line is added to that.
    watermark.text = "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH";
    watermark.opacity = 1;
    watermark.sizeScale = 1;
    watermark.standardFontSize = 0.05;  // 30 px
    info->setWatermarkInfo(watermark.jsonString());
    auto marked = waitFor(info);
    ASSERT_TRUE(pf::hasBitmap(marked));
    ASSERT_EQ(marked->pixelWidth(), W);
    auto dark = [](cv::Vec4b p) { return p[1] < 128; };
    // The squares are centred 150 pixels left and right of the middle and 87 above or below it,
    // since 150 × tan 30° is 86.6. The first two lie on the rising line, the last two on its
    // mirror image.
    EXPECT_GT(countIn(marked, cv::Rect(440, 103, 20, 20), dark), 20);
    EXPECT_GT(countIn(marked, cv::Rect(140, 277, 20, 20), dark), 20);
    EXPECT_EQ(countIn(marked, cv::Rect(440, 277, 20, 20), dark), 0);
    EXPECT_EQ(countIn(marked, cv::Rect(140, 103, 20, 20), dark), 0);
}

TEST_F(RendererTest, ViewStrokesScaleWithTheLargerFactor) {
    // A stroke recorded in a 300 × 200 view on a 600 × 300 image: k = 2.
    auto page = solid(600, 300, cv::Scalar(255, 255, 255, 255));
    auto info = fullPageInfo(600, 300);
    DXHandwriteContextData stroke;
    // With code 0 the path and width are in view units, unlike the fractions used with code 1
    // above.
    stroke.visionCode = 0;
    stroke.lineWidth = 5;
    stroke.setLineColor(1, 0, 0, 1);
    stroke.path = DXPathCommand::encodeList({{DXPathCommand::moveTo, {50, 50}, {}},
                                             {DXPathCommand::lineTo, {250, 50}, {}}});
    info->setBrushes(DXHandwriteContextData::configFromArray(
        std::vector<DXHandwriteContextDataPtr>{std::make_shared<DXHandwriteContextData>(stroke)}));
    // The factors are 600 / 300 = 2 and 300 / 200 = 1.5. With 2 the line lies at y 100 and covers
    // 95 to 105; with 1.5 it would lie at y 75 and the probes below would miss it. No document is
    // passed, as the page has strokes only.
    auto out = Maker::shared().drawPageOverlays(page, nullptr, 0, info, 300, 200);
    ASSERT_TRUE(out);
    EXPECT_TRUE(isRed(px(out, 300, 100)));
    EXPECT_TRUE(isRed(px(out, 300, 96)));   // width 10: ±5 around y 100
    EXPECT_FALSE(isRed(px(out, 300, 108)));
    EXPECT_FALSE(isRed(px(out, 300, 50)));  // not at the unscaled place
}

// ---- Whole pages -----------------------------------------------------------------

TEST_F(RendererTest, MakeWithModelFromABackgroundThreadCompletesOnMain) {
    auto original = solid(160, 120, cv::Scalar(30, 60, 90, 255));
    auto info = fullPageInfo(160, 120);
    info->setRotate(90);
    auto doc = documentWithPage(original, info);

    int calls = 0;
    bool onMain = false;
    pf::ImagePtr result;
    std::thread worker([&] {
        Maker::shared().makeWithModel(doc, 0, info, [&](const pf::ImagePtr& image) {
            ++calls;
            onMain = pf::RunLoop::isMainThread();
            result = image;
        });
    });
    // The main loop is not running during the join, so makeWithModel has to return without waiting
    // for the main thread, or the test would hang here.
    worker.join();
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return calls > 0; }, 20));
    // Turning the loop until it is idle gives a second, unwanted callback the chance to arrive
    // before the count is compared with 1.
    pf::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(pf::hasBitmap(result));
    EXPECT_EQ(result->pixelWidth(), 120);
    EXPECT_EQ(result->pixelHeight(), 160);

    // No page at that index: an empty image from the full render, nothing
    // from the correction.
    std::optional<pf::ImagePtr> missing, corrected;
    Maker::shared().makeWithModel(doc, 5, info, [&](const pf::ImagePtr& image) { missing = image; });
    Maker::shared().correctWithModel(doc, 5, info, [&](const pf::ImagePtr& image) { corrected = image; });
    ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return missing && corrected; }, 20));
    // The two calls differ on a bad index: the full render gives a non-null image without a
    // bitmap, the correction gives a null pointer. Callers have to test for each in its own way.
    ASSERT_TRUE(*missing);
    EXPECT_FALSE(pf::hasBitmap(*missing));
    EXPECT_FALSE(*corrected);
}

TEST_F(RendererTest, ComposedCardPages) {
    auto original = solid(428, 270, cv::Scalar(255, 0, 0, 255));
    auto info = fullPageInfo(428, 270);
    info->setStyle(DXImageFolderImageInfoStyle::idCard);
    auto doc = documentWithPage(original, info);

    // Front only: one card centred on a transparent A4 canvas (k = 5).
    auto single = Maker::shared().composeWithCard(doc, 0, info);
    ASSERT_TRUE(pf::hasBitmap(single));
    EXPECT_EQ(single->pixelWidth(), 1050);
    EXPECT_NEAR(single->pixelHeight(), 1485, 1);
    EXPECT_EQ(px(single, 5, 5)[3], 0);
    // 428 pixels over 85.6 mm gives the scale of 5. (525, 742) is the middle of the 1050 × 1485
    // canvas and so falls on the single card.
    EXPECT_TRUE(isBlue(px(single, 525, 742)));

    // With a back: the pair, margin apart, centred together.
    auto backName = doc->imageNameAry().front();
    // The back reuses the page's own image file, so both cards are blue and no second page has to
    // be saved.
    info->appendWithExtra(Quadrilateral({0, 0}, {428, 0}, {428, 270}, {0, 270}), backName);
    info->setMargin(20);
    auto pair = Maker::shared().composeWithCard(doc, 0, info);
    ASSERT_TRUE(pf::hasBitmap(pair));
    // The margin of 20 mm becomes 100 pixels and y is about 422.6. The front then covers roughly
    // 423 to 692 and the back 793 to 1062, which leaves the middle of the canvas, blue a moment
    // ago, in the transparent gap.
    const double ch = 53.98 * 5, m = 100, y = (1485 - (2 * ch + m)) / 2;
    EXPECT_EQ(px(pair, 525, 742)[3], 0);                      // the gap between the cards
    EXPECT_TRUE(isBlue(px(pair, 525, int(y + ch / 2))));       // front
    EXPECT_TRUE(isBlue(px(pair, 525, int(y + ch + m + ch / 2))));  // back
}
