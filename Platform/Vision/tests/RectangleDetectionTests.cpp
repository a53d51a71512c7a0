#include "Platform/ImageFilter/CIDetector.h"
#include "Platform/ImageFilter/CIImage.h"
#include "Platform/Vision/RectangleDetection.h"
#include "bench/DeskPhotos.h"
#include "bench/PageScenes.h"
#include "bench/RoomPhotos.h"
#include "bench/ShotPhotos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

using pf::RectangleDetectionOptions;
using pf::RectangleObservation;

// An observation (normalised, y up) in pixels of an image of the size given.
scenes::Corners toPixels(const RectangleObservation& o, cv::Size size) {
    auto px = [&](pf::Point p) { return cv::Point2f(float(p.x * size.width), float((1 - p.y) * size.height)); };
    return {px(o.topLeft), px(o.topRight), px(o.bottomRight), px(o.bottomLeft)};
}

RectangleDetectionOptions anyPage() {
    RectangleDetectionOptions o;
    o.maximumObservations = 5;
    o.minimumAspectRatio = 0.3f;
    o.minimumSize = 0.25f;
    o.quadratureTolerance = 30;
    return o;
}

// What a caller's any-shape fallback asks for: a page of any proportions.
RectangleDetectionOptions anyProportions() {
    RectangleDetectionOptions o = anyPage();
    o.minimumAspectRatio = 0;
    return o;
}

// The quad at the given corners filled with one colour, antialiased.
void fillQuad(cv::Mat& img, const scenes::Corners& corners, cv::Scalar colour) {
    std::vector<cv::Point> poly;
    for (const auto& p : corners) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
    cv::fillConvexPoly(img, poly, colour, cv::LINE_AA);
}

// A flat dark desk with light paper quads at the given corners.
cv::Mat flatDesk(cv::Size size, const std::vector<scenes::Corners>& pages, double paper = 235, double surface = 60) {
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(surface));
    for (const auto& c : pages) fillQuad(img, c, cv::Scalar::all(paper));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

// One sheet of the colour given lying on an underlay drawn by flatDesk(): a
// board, or another sheet.
cv::Mat sheetOn(cv::Mat img, const scenes::Corners& sheet, cv::Scalar colour) {
    std::vector<cv::Point> poly;
    for (const auto& p : sheet) poly.emplace_back(int(p.x), int(p.y));
    cv::fillConvexPoly(img, poly, colour, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
    return img;
}

// The point (u, v) of a drawn page, u across from its top-left corner and v
// down, each 0 to 1 over the page.
cv::Point2f onPage(const scenes::Corners& page, float u, float v) {
    return (page[0] + (page[1] - page[0]) * u) * (1 - v) + (page[3] + (page[2] - page[3]) * u) * v;
}

// Rows of print on a page: grey blocks `width` pixels wide and `rowHeight`
// high, from `fromU` across to `toU` every `stepU` and from `fromV` down to
// `toV` every `stepV` (see onPage).
void printRows(cv::Mat& img, const scenes::Corners& page, float fromU, float toU, float fromV, float toV, int rowHeight,
               double ink, float stepV = 0.05f, float stepU = 0.12f, int width = 36) {
    for (float v = fromV; v < toV; v += stepV)
        for (float u = fromU; u < toU; u += stepU) {
            const cv::Point2f p = onPage(page, u, v);
            cv::rectangle(img, cv::Rect(int(p.x), int(p.y), width, rowHeight), cv::Scalar::all(ink), cv::FILLED);
        }
}

// Lines of words on a page: strokes of the grey `ink`, `thickness` pixels
// thick and of seeded random lengths, across from 0.12 to 0.86 and from
// `fromV` down to `toV` (see onPage).
void printWords(cv::Mat& img, const scenes::Corners& page, float fromV, float toV, double ink, int thickness) {
    cv::RNG rng(7);
    for (float v = fromV; v < toV; v += 0.03f)
        for (float u = 0.12f; u < 0.86f;) {
            const float word = float(rng.uniform(0.02, 0.07));
            cv::line(img, onPage(page, u, v), onPage(page, std::min(0.86f, u + word), v), cv::Scalar::all(ink), thickness);
            u += word + 0.02f;
        }
}
// A page of the given paper on a brown board on a dark desk, with rows of
// dark print blocks `rowHeight` pixels high, from `fromU` across to 0.8 and
// from `fromV` down to `toV` (see onPage).
cv::Mat pageOnBoard(cv::Size size, const scenes::Corners& board, const scenes::Corners& page, cv::Scalar paper,
                    float fromU, float fromV, float toV, int rowHeight, double ink) {
    cv::Mat img(size, CV_8UC3, cv::Scalar(40, 55, 75));
    fillQuad(img, board, cv::Scalar(70, 130, 140));
    fillQuad(img, page, paper);
    printRows(img, page, fromU, 0.8f, fromV, toV, rowHeight, ink);
    return img;
}

// The photo with seeded Gaussian noise of the given deviation on every channel.
cv::Mat withNoise(cv::Mat img, double sigma, std::uint64_t seed) {
    cv::Mat noise(img.size(), CV_16SC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    img.convertTo(img, CV_16SC3);
    img += noise;
    img.convertTo(img, CV_8UC3);
    return img;
}

// The chroma channels the line search runs on are those of the library's
// 8-bit Lab conversion, for every colour, from three and four channels.
TEST(RectangleDetection, LabChromaMatchesTheLibrarysConversionForEveryColour) {
    cv::Mat all(4096, 4096, CV_8UC3);
    for (int y = 0; y < all.rows; ++y)
        for (int x = 0; x < all.cols; ++x) {
            const int i = y * all.cols + x;
            all.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(i & 255), uchar((i >> 8) & 255), uchar(i >> 16));
        }
    for (int channels : {3, 4}) {
        cv::Mat image = all;
        if (channels == 4) cv::cvtColor(all, image, cv::COLOR_BGR2BGRA);
        cv::Mat lab, a, b;
        cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
        std::vector<cv::Mat> ch;
        cv::split(lab, ch);
        pf::labChroma(image, a, b);
        EXPECT_EQ(cv::countNonZero(a != ch[1]), 0) << channels << " channels";
        EXPECT_EQ(cv::countNonZero(b != ch[2]), 0) << channels << " channels";
    }
    // Rows that do not fill whole vector blocks, and a view into a larger image.
    cv::Mat lab, a, b;
    const cv::Mat odd = all(cv::Rect(3, 5, 37, 11));
    cv::cvtColor(odd, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> ch;
    cv::split(lab, ch);
    pf::labChroma(odd, a, b);
    EXPECT_EQ(cv::countNonZero(a != ch[1]), 0);
    EXPECT_EQ(cv::countNonZero(b != ch[2]), 0);
}

// The best observation matches the true page on photos of every kind of
// background; seeds here are not the ones the detector was tuned on.
TEST(RectangleDetection, FindsPagesOnEveryBackground) {
    for (int background = 0; background < scenes::kBackgroundCount; ++background) {
        double sum = 0;
        const int count = 3;
        for (int i = 0; i < count; ++i) {
            auto scene = scenes::makeScene(background, 77000u + unsigned(i), {960, 720}, scenes::Variety::Plain);
            auto found = pf::detectRectangles(scene.image, anyPage());
            double j = 0;
            for (const auto& o : found) j = std::max(j, scenes::jaccard(scene.corners, toPixels(o, scene.image.size())));
            sum += found.empty() ? 0 : scenes::jaccard(scene.corners, toPixels(found.front(), scene.image.size()));
            EXPECT_GT(j, 0.9) << scenes::backgroundName(background) << " seed " << 77000 + i;
        }
        EXPECT_GT(sum / count, 0.85) << scenes::backgroundName(background);
    }
}

// A page cut by the frame on one side, with a dark picture printed near that
// side: the picture's long edge must not be taken for the page's side, which
// runs on past the frame's edge, nor may a page side be moved out when the
// page's own edge is in view.
TEST(RectangleDetection, APicturesEdgeIsNotTakenForThePagesSide) {
    const cv::Size size(800, 600);
    const struct { float left; bool cut; } cases[] = {{-60, true}, {40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut ? "cut by the frame" : "whole page");
        scenes::Corners page{cv::Point2f(c.left, 90), cv::Point2f(640, 110), cv::Point2f(625, 520), cv::Point2f(c.left, 500)};
        cv::Mat img = flatDesk(size, {page});
        cv::rectangle(img, cv::Point(int(std::max(c.left, 0.f)) + 45, 130), cv::Point(int(std::max(c.left, 0.f)) + 105, 470), cv::Scalar(150, 60, 40), cv::FILLED);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
        auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        auto px = toPixels(found.front(), size);
        const float leftSide = std::max(c.left, 0.f);
        EXPECT_LT(std::abs(px[0].x - leftSide), 4) << px[0];
        EXPECT_LT(std::abs(px[3].x - leftSide), 4) << px[3];
        EXPECT_NEAR(px[1].x, 640, 3);
    }
}

// A cream page on a brighter white desk, its right side near the frame's
// edge: the bright desk beyond that side is not paper running out of view
// (the page's top and bottom end at its corners), so the side stays.
TEST(RectangleDetection, ABrighterDeskBesideThePageIsNotTakenForPaper) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(80, 100), cv::Point2f(660, 115), cv::Point2f(650, 500), cv::Point2f(70, 490)};
    cv::Mat img = flatDesk(size, {page}, 200, 245);
    auto found = pf::detectRectangles(img, anyPage());
    ASSERT_FALSE(found.empty());
    auto px = toPixels(found.front(), size);
    EXPECT_NEAR(px[1].x, 660, 3) << px[1];
    EXPECT_NEAR(px[2].x, 650, 3) << px[2];
}

// A page on a clipboard: the board's outline is as straight and as well
// backed as the page's, but the page is the sheet brighter than all round
// it, and the page is what is found.
TEST(RectangleDetection, APageOnABoardIsFoundRatherThanTheBoard) {
    const cv::Size size(800, 600);
    scenes::Corners board{cv::Point2f(120, 40), cv::Point2f(690, 50), cv::Point2f(680, 570), cv::Point2f(110, 560)};
    scenes::Corners page{cv::Point2f(170, 100), cv::Point2f(640, 108), cv::Point2f(632, 520), cv::Point2f(162, 512)};
    cv::Mat img = sheetOn(flatDesk(size, {board}, 95, 170), page, cv::Scalar::all(235));
    auto found = pf::detectRectangles(img, anyPage());
    ASSERT_FALSE(found.empty());
    double best = 0;
    for (const auto& o : found) best = std::max(best, scenes::jaccard(board, toPixels(o, size)));
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    EXPECT_LT(best, 0.9) << "the board is reported too";
}

// A page on a clipboard with a dark header printed to its top, which the
// clip covers partly: the paper below the header is the sheet brighter than
// all round it and takes the board's place, but the page ends at the
// header's far edge, and the whole page is what is found.
TEST(RectangleDetection, APageWithAHeaderUnderTheClipIsFoundWhole) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(110, 30), cv::Point2f(700, 42), cv::Point2f(690, 580), cv::Point2f(100, 568)};
    const scenes::Corners page{cv::Point2f(170, 100), cv::Point2f(640, 108), cv::Point2f(632, 530), cv::Point2f(162, 522)};
    cv::Mat img = pageOnBoard(size, board, page, cv::Scalar(228, 232, 234), 0.08f, 0.2f, 0.9f, 8, 60);
    auto at = [&](float u, float v) { return onPage(page, u, v); };
    fillQuad(img, {at(0, 0), at(1, 0), at(1, 0.12f), at(0, 0.12f)}, cv::Scalar(40, 70, 30));
    // The clip: over the middle of the page's top and the board above it.
    fillQuad(img, {at(0.35f, -0.12f), at(0.65f, -0.12f), at(0.65f, 0.07f), at(0.35f, 0.07f)}, cv::Scalar::all(200));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    auto found = pf::detectRectangles(withNoise(img, 3, 23), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
}

// A page on a clipboard that fills the view, a picture printed across the
// page's top in a colour near the board's own (a darker part of the picture
// beside it), a pale clip over the middle of that top, nearly half of it:
// the page's top, where the picture meets the board, is as dark as the board
// and shows only beside the clip. The clip, unlike both, covers the top
// there, and the whole page is found, not the paper below the picture.
TEST(RectangleDetection, APageWhosePictureRunsUnderTheClipIsFoundWhole) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(-10, -10), cv::Point2f(810, -10), cv::Point2f(810, 610), cv::Point2f(-10, 610)};
    const scenes::Corners page{cv::Point2f(170, 100), cv::Point2f(640, 108), cv::Point2f(632, 530), cv::Point2f(162, 522)};
    const struct { float depth; cv::Scalar picture; } cases[] = {
        {0.15f, cv::Scalar(45, 95, 120)}, {0.3f, cv::Scalar(45, 95, 120)}, {0.15f, cv::Scalar(65, 95, 100)}, {0.3f, cv::Scalar(65, 95, 100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "picture " << c.depth << " deep, " << c.picture);
        cv::Mat img = pageOnBoard(size, board, page, cv::Scalar(228, 232, 234), 0.08f, c.depth + 0.1f, 0.9f, 8, 60);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        fillQuad(img, {at(0, 0), at(1, 0), at(1, c.depth), at(0, c.depth)}, c.picture);
        fillQuad(img, {at(0.3f, 0), at(1, 0), at(1, c.depth), at(0.3f, c.depth)}, cv::Scalar(30, 70, 100));
        fillQuad(img, {at(0.28f, -0.1f), at(0.72f, -0.1f), at(0.72f, 0.06f), at(0.28f, 0.06f)}, cv::Scalar::all(200));
        img = withNoise(img, 3, 23);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    }
}

// A page lying a little askew on a clipboard that runs out of the frame,
// a pale clip over the middle of the page's lower side: the board's outline,
// closed by the frame's border, scores better than the page, whose lower
// side the clip breaks, and the board's right edge, not parallel to the
// page's side, comes nearer it at the top than at the bottom. The board's
// outline only joins the page to the board's edges, and the page is what is
// found.
TEST(RectangleDetection, APageAskewOnAClipboardIsNotJoinedToTheBoardsEdge) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(130, 60), cv::Point2f(640, 70), cv::Point2f(630, 670), cv::Point2f(120, 660)};
    const scenes::Corners page{cv::Point2f(185, 90), cv::Point2f(624, 123), cv::Point2f(590, 573), cv::Point2f(151, 540)};
    cv::Mat img = pageOnBoard(size, board, page, cv::Scalar(210, 225, 222), 0.1f, 0.1f, 0.85f, 7, 70);
    auto at = [&](float u, float v) { return onPage(page, u, v); };
    // The clip: over the middle of the page's lower side and the board below.
    fillQuad(img, {at(0.3f, 0.97f), at(0.7f, 0.97f), at(0.7f, 1.15f), at(0.3f, 1.15f)}, cv::Scalar::all(200));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    auto found = pf::detectRectangles(withNoise(img, 3, 29), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
}

// A page on a clipboard running out of the frame at the top, a dark header
// printed to the page's top and a grey clip, unlike both the header and the
// board, over three fifths of that top: along the top the clip lies within
// and beyond alike, and the side's colours taken over all of it are the
// clip's own. Where the top shows, the header and the board differ clearly;
// the clip covers the top there, and the whole page is found, not the page
// joined to the frame's border above it.
TEST(RectangleDetection, AClipOverMostOfAPagesTopCoversIt) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(110, -40), cv::Point2f(700, -30), cv::Point2f(690, 580), cv::Point2f(100, 568)};
    const struct { float top; cv::Scalar header; } cases[] = {
        {20, cv::Scalar(40, 70, 30)}, {30, cv::Scalar(40, 70, 30)}, {20, cv::Scalar(60, 25, 110)}, {30, cv::Scalar(60, 25, 110)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top at " << c.top << ", header " << c.header);
        const scenes::Corners page{cv::Point2f(170, c.top), cv::Point2f(640, c.top + 4), cv::Point2f(632, 540), cv::Point2f(162, 536)};
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        cv::Mat img = pageOnBoard(size, board, page, cv::Scalar(228, 232, 234), 0.08f, 0.25f, 0.9f, 8, 60);
        fillQuad(img, {at(0, 0), at(1, 0), at(1, 0.15f), at(0, 0.15f)}, c.header);
        fillQuad(img, {at(0.2f, -0.12f), at(0.8f, -0.12f), at(0.8f, 0.07f), at(0.2f, 0.07f)}, cv::Scalar::all(200));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 23), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.98);
    }
}

// A white page on a clipboard, a pale clip nearly of the paper's own colour
// over the middle of its right side, about half of it, reaching out over the
// board: along the clip the side is alike within and beyond, and over half
// of it the clip gives the side's colours beyond. The clip's outer edge runs
// nearly along the side, board above and below the clip within it; the
// page's side runs on straight under the clip, between stretches with the
// same paper within and the same board beyond, and the page is what is
// found, not the outline out to the clip's far edge.
TEST(RectangleDetection, APaleClipOverHalfAPagesSideCoversIt) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(100, 30), cv::Point2f(720, 40), cv::Point2f(712, 585), cv::Point2f(92, 575)};
    const scenes::Corners page{cv::Point2f(170, 90), cv::Point2f(640, 100), cv::Point2f(650, 530), cv::Point2f(162, 522)};
    const struct { float from, to; cv::Scalar clip; } cases[] = {
        {0.25f, 0.72f, cv::Scalar(212, 214, 220)}, {0.22f, 0.78f, cv::Scalar(212, 214, 220)},
        {0.25f, 0.72f, cv::Scalar(198, 198, 204)}, {0.22f, 0.78f, cv::Scalar(198, 198, 204)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clip from " << c.from << " to " << c.to << ", " << c.clip);
        cv::Mat img = pageOnBoard(size, board, page, cv::Scalar(228, 232, 234), 0.08f, 0.1f, 0.9f, 8, 60);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        fillQuad(img, {at(0.9f, c.from), at(1.07f, c.from), at(1.07f, c.to), at(0.9f, c.to)}, c.clip);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 23), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.98);
    }
}

// Corners are precise to about a pixel, labelled in the image's own
// orientation (top left nearest the upper left), origin bottom left.
TEST(RectangleDetection, CornersAreNormalisedYUpAndPrecise) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(200, 100), cv::Point2f(620, 130), cv::Point2f(590, 520), cv::Point2f(180, 480)};
    auto found = pf::detectRectangles(flatDesk(size, {page}), anyPage());
    ASSERT_FALSE(found.empty());
    const auto& o = found.front();
    EXPECT_GT(o.topLeft.y, o.bottomLeft.y);  // y up
    auto px = toPixels(o, size);
    for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(px[i] - page[i]), 1.5) << "corner " << i << " at " << px[i] << " not " << page[i];
    EXPECT_NEAR(o.boundingBox.origin.x, 180.0 / 800, 0.01);
    EXPECT_NEAR(o.boundingBox.origin.y, 1 - 520.0 / 600, 0.01);
    EXPECT_GT(o.confidence, 0.8f);
}

// A page photographed as a camera does: its edge blurred in light, then the
// tone curve applied. Each side found lies on the paper's edge to a fraction
// of a pixel, neither outside it where the paper is the brighter (the steepest
// change of value lies there) nor inside it where the desk is. So does a side
// smeared by the camera's motion across a band wider than the one its edge
// is looked for on.
TEST(RectangleDetection, SidesOfAPageBlurredInLightLieOnThePapersEdge) {
    const cv::Size size(1200, 900);
    const scenes::Corners page{cv::Point2f(240.3f, 130.6f), cv::Point2f(950.8f, 170.2f), cv::Point2f(910.4f, 780.7f),
                               cv::Point2f(205.5f, 740.9f)};
    struct Case {
        const char* what;
        double paper, desk, blur;  // light, 0 to 1; pixels
        int smear = 1;             // pixels of motion, across the upright sides
        double within = 0.25;      // pixels
    };
    for (const Case& c : {Case{"pale page on a dark desk", 0.75, 0.02, 1.6}, Case{"grey card on a white desk", 0.08, 0.8, 1.6},
                          Case{"pale page on a dark desk, sharp", 0.75, 0.02, 0.7},
                          Case{"pale page on a dark desk, smeared by motion", 0.75, 0.05, 1.0, 17, 0.4},
                          Case{"grey card on a white desk, smeared by motion", 0.1, 0.8, 1.0, 17, 0.4}}) {
        SCOPED_TRACE(c.what);
        // The share of each pixel (centred at whole coordinates) the page
        // covers, from its depth within the nearest side.
        cv::Mat light(size, CV_32F);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                double depth = 1e9;
                for (int i = 0; i < 4; ++i) {
                    const cv::Point2f a = page[i], d = page[(i + 1) % 4] - a;
                    depth = std::min(depth, double(d.cross(cv::Point2f(float(x), float(y)) - a)) / cv::norm(d));
                }
                const double cover = std::clamp(0.5 + depth, 0.0, 1.0);
                light.at<float>(y, x) = float(c.desk + (c.paper - c.desk) * cover);
            }
        cv::GaussianBlur(light, light, cv::Size(0, 0), c.blur);
        if (c.smear > 1) cv::blur(light, light, cv::Size(c.smear, 1));
        cv::Mat shown;
        cv::pow(light, 1 / 2.2, shown);
        shown.convertTo(shown, CV_8U, 255);
        cv::cvtColor(shown, shown, cv::COLOR_GRAY2BGR);
        auto found = pf::detectRectangles(withNoise(shown, 1.5, 41), anyPage());
        ASSERT_FALSE(found.empty());
        const auto px = toPixels(found.front(), size);
        const cv::Point2f centre = (page[0] + page[1] + page[2] + page[3]) * 0.25f;
        for (int i = 0; i < 4; ++i) {
            // How far the found side lies beyond the paper's edge, at its
            // ends, on average.
            const cv::Point2f a = page[i], d = (page[(i + 1) % 4] - a) * (1 / float(cv::norm(page[(i + 1) % 4] - a)));
            cv::Point2f n(d.y, -d.x);
            if (n.dot((a - centre)) < 0) n = -n;
            const double beyond = 0.5 * (n.dot(px[i] - a) + n.dot(px[(i + 1) % 4] - a));
            EXPECT_LT(std::abs(beyond), c.within) << "side " << i << " lies " << beyond << " beyond the paper's edge";
        }
    }
}

// A lens's barrel (or pincushion) distortion bows a page's straight sides
// outward (inward) between its corners. The corners found are the page's
// own, not the crossings of lines fitted through the bowed sides, which
// lie a few pixels beyond them (within them).
TEST(RectangleDetection, SidesBowedByTheLensStillMeetAtThePagesCorners) {
    const cv::Size size(1600, 1200);
    const scenes::Corners page{cv::Point2f(170, 120), cv::Point2f(1450, 170), cv::Point2f(1400, 1090), cv::Point2f(230, 1040)};
    const cv::Mat flat = flatDesk(size, {page});
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    const double norm2 = centre.dot(centre);
    for (double k1 : {0.05, -0.03}) {
        SCOPED_TRACE(k1 > 0 ? "barrel" : "pincushion");
        // Each photo pixel d shows the flat scene at c + (d - c)(1 + k1 r^2).
        cv::Mat mapX(size, CV_32F), mapY(size, CV_32F);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const cv::Point2d d = cv::Point2d(x, y) - centre;
                const double k = 1 + k1 * d.dot(d) / norm2;
                mapX.at<float>(y, x) = float(centre.x + d.x * k), mapY.at<float>(y, x) = float(centre.y + d.y * k);
            }
        cv::Mat photo;
        cv::remap(flat, photo, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        // Where the page's corners show in the photo.
        scenes::Corners shown;
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d q = cv::Point2d(page[i].x, page[i].y) - centre;
            cv::Point2d d = q;
            for (int it = 0; it < 30; ++it) d = q * (1 / (1 + k1 * d.dot(d) / norm2));
            shown[i] = cv::Point2f(float(centre.x + d.x), float(centre.y + d.y));
        }
        auto found = pf::detectRectangles(withNoise(photo, 2, 5), anyPage());
        ASSERT_FALSE(found.empty());
        auto px = toPixels(found.front(), size);
        for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(px[i] - shown[i]), 1.5) << "corner " << i << " at " << px[i] << " not " << shown[i];
    }
}

// The request's limits: size, proportions, corner angles and the number of
// observations.
TEST(RectangleDetection, HonoursRequestLimits) {
    const cv::Size size(800, 600);
    // A 60/120-degree parallelogram and a long strip.
    scenes::Corners skewed{cv::Point2f(250, 150), cv::Point2f(650, 150), cv::Point2f(520, 450), cv::Point2f(120, 450)};
    // A page photographed tilted 38 degrees (focal length 600 pixels): its
    // corners lie 26 degrees off square on the image, yet it is a rectangle.
    // No photo of a page shows the trapezoid: its top is a third of its
    // bottom, which would take a tilt far past any photo's.
    scenes::Corners tilted{cv::Point2f(179, 115), cv::Point2f(536, 33), cv::Point2f(596, 464), cv::Point2f(324, 450)};
    scenes::Corners steep{cv::Point2f(300, 150), cv::Point2f(500, 150), cv::Point2f(700, 450), cv::Point2f(100, 450)};
    scenes::Corners strip{cv::Point2f(100, 250), cv::Point2f(700, 250), cv::Point2f(700, 350), cv::Point2f(100, 350)};
    scenes::Corners small{cv::Point2f(350, 250), cv::Point2f(450, 250), cv::Point2f(450, 370), cv::Point2f(350, 370)};
    struct Case {
        const char* name;
        scenes::Corners page;
        RectangleDetectionOptions options;
        bool found;
    };
    auto with = [](auto change) {
        RectangleDetectionOptions o = anyPage();
        change(o);
        return o;
    };
    const Case cases[] = {
        {"skewed, tolerance 20", skewed, with([](auto& o) { o.quadratureTolerance = 20; }), false},
        {"skewed, tolerance 35", skewed, with([](auto& o) { o.quadratureTolerance = 35; }), true},
        {"tilted page, tolerance 20", tilted, with([](auto& o) { o.quadratureTolerance = 20; }), true},
        {"steep trapezoid, tolerance 35", steep, with([](auto& o) { o.quadratureTolerance = 35; }), false},
        {"strip, aspect from 0.3", strip, with([](auto&) {}), false},
        {"strip, aspect from 0.1", strip, with([](auto& o) { o.minimumAspectRatio = 0.1f; }), true},
        {"small, size from 0.25", small, with([](auto&) {}), false},
        {"small, size from 0.1", small, with([](auto& o) { o.minimumSize = 0.1f; }), true},
        {"page, confidence up to 1", strip, with([](auto& o) { o.minimumAspectRatio = 0.1f; o.minimumConfidence = 1.01f; }), false},
    };
    for (const auto& c : cases) {
        auto found = pf::detectRectangles(flatDesk(size, {c.page}), c.options);
        EXPECT_EQ(!found.empty(), c.found) << c.name;
    }

    // Three separate sheets: all three are reported, but no more than asked.
    const cv::Size wide(1200, 500);
    std::vector<scenes::Corners> three;
    for (int k = 0; k < 3; ++k) {
        const float x = 60 + 390.f * k, y = 40 + 35.f * k, tilt = 12.f * (k - 1);
        three.push_back({cv::Point2f(x, y + tilt), cv::Point2f(x + 280, y - tilt), cv::Point2f(x + 280 + tilt, y + 360),
                         cv::Point2f(x + tilt, y + 360)});
    }
    auto options = anyPage();
    options.minimumSize = 0.2f;
    auto sheets = pf::detectRectangles(flatDesk(wide, three), options);
    EXPECT_EQ(sheets.size(), 3u);
    for (const auto& o : sheets) EXPECT_LT(o.boundingBox.size.width, 0.3);  // one sheet each
    options.maximumObservations = 2;
    EXPECT_EQ(pf::detectRectangles(flatDesk(wide, three), options).size(), 2u);
}

// A larger, more salient outline the request rules out (corners far from
// right angles) leaves a smaller page beside it as confident as it would be
// alone: confidence is measured against outlines the request could report.
TEST(RectangleDetection, AnOutlineTheRequestRulesOutDoesNotHideThePage) {
    const cv::Size size(1200, 600);
    scenes::Corners skewed{cv::Point2f(250, 60), cv::Point2f(800, 60), cv::Point2f(560, 540), cv::Point2f(10, 540)};
    scenes::Corners page{cv::Point2f(880, 200), cv::Point2f(1150, 200), cv::Point2f(1150, 520), cv::Point2f(880, 520)};
    cv::Mat img = flatDesk(size, {skewed, page});
    auto options = anyPage();
    options.quadratureTolerance = 20;
    options.minimumConfidence = 0.8f;
    options.minimumSize = 0.2f;
    auto found = pf::detectRectangles(img, options);
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
}

// What the capture's fallback asks for when its request finds nothing: the
// one best outline of any proportions, corners up to 45 degrees off square;
// the capture then keeps it only with its corners within 20 degrees of
// square on the photo.
RectangleDetectionOptions fallbackRequest() {
    RectangleDetectionOptions o = anyProportions();
    o.maximumObservations = 1, o.minimumSize = 0.35f, o.quadratureTolerance = 45;
    return o;
}

// A narrow receipt square on the photo beside a brighter patch of paper far
// off square (corners 30 degrees or more off, on every plane it could lie
// on), which scores better. The fallback's one outline is the receipt: the
// patch would be refused on its angles, leaving nothing.
TEST(RectangleDetection, AnOutlineFarOffSquareGivesWayToAReceiptSquareOnThePhoto) {
    const cv::Size size(640, 480);
    const scenes::Corners receipt{cv::Point2f(440, 40), cv::Point2f(515, 45), cv::Point2f(505, 440), cv::Point2f(430, 436)};
    const scenes::Corners patches[] = {
        {cv::Point2f(30, 300), cv::Point2f(330, 60), cv::Point2f(340, 330), cv::Point2f(140, 430)},
        {cv::Point2f(140, 50), cv::Point2f(340, 150), cv::Point2f(330, 420), cv::Point2f(30, 180)},
    };
    for (const auto& patch : patches) {
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(60));
        fillQuad(img, receipt, cv::Scalar::all(200));
        fillQuad(img, patch, cv::Scalar::all(250));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto found = pf::detectRectangles(withNoise(img, 3, 5), fallbackRequest());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_GT(scenes::jaccard(receipt, toPixels(found.front(), size)), 0.9);
    }
}

// A page on a light desk with the shadow of its lower edge just below it: the
// outline along the shadow's far end is not a picture's edge and must not be
// stretched to the frame's border, where it would outsize the page.
TEST(RectangleDetection, AShadowUnderThePagesEdgeIsNotStretchedToTheFrame) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(150, 80), cv::Point2f(650, 90), cv::Point2f(645, 430), cv::Point2f(145, 420)};
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(205));
    for (int d = 0; d < 10; ++d) cv::line(img, cv::Point(145, 420 + d), cv::Point(645, 430 + d), cv::Scalar::all(140), 1);
    std::vector<cv::Point> poly;
    for (const auto& p : page) poly.emplace_back(int(p.x), int(p.y));
    cv::fillConvexPoly(img, poly, cv::Scalar::all(212), cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    for (const auto& o : pf::detectRectangles(img, anyPage())) {
        if (o.confidence < 0.8f) continue;
        EXPECT_GT(scenes::jaccard(page, toPixels(o, size)), 0.9) << "confidence " << o.confidence;
    }
}

// A page whose corner lies beyond the frame with little of one side in view:
// the outline still runs to the corner out of view.
TEST(RectangleDetection, APageCutByTheFrameKeepsItsCornerOutOfView) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(-110, 40), cv::Point2f(560, 70), cv::Point2f(540, 560), cv::Point2f(35, 570)};
    auto found = pf::detectRectangles(flatDesk(size, {page}), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
}

TEST(RectangleDetection, UnusableImagesGiveNothing) {
    const cv::Mat cases[] = {cv::Mat(), cv::Mat(600, 800, CV_16UC3, cv::Scalar::all(100)),
                             cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(100)), cv::Mat(300, 400, CV_8UC2, cv::Scalar::all(9)),
                             cv::Mat(600, 800, CV_8UC3, cv::Scalar::all(128))};
    for (const auto& m : cases) EXPECT_TRUE(pf::detectRectangles(m, anyPage()).empty()) << m.size << " " << m.type();
}

// A page moved a little between frames is followed; a frame without it is
// a loss.
TEST(RectangleTracker, FollowsAMovingPageAndLosesItWhenGone) {
    const cv::Size size(720, 1280);
    auto pageAt = [](float dx, float dy) {
        return scenes::Corners{cv::Point2f(150 + dx, 300 + dy), cv::Point2f(560 + dx, 320 + dy),
                               cv::Point2f(580 + dx, 900 + dy), cv::Point2f(130 + dx, 880 + dy)};
    };
    auto first = pf::detectRectangles(flatDesk(size, {pageAt(0, 0)}), anyPage());
    ASSERT_FALSE(first.empty());
    pf::RectangleTracker tracker(first.front());
    for (int step = 1; step <= 6; ++step) {
        auto page = pageAt(6.f * step, -9.f * step);
        auto tracked = tracker.track(flatDesk(size, {page}));
        ASSERT_TRUE(tracked) << "step " << step;
        EXPECT_GT(scenes::jaccard(page, toPixels(*tracked, size)), 0.97) << "step " << step;
    }
    EXPECT_FALSE(tracker.isLastFrame());
    EXPECT_FALSE(tracker.track(cv::Mat(size, CV_8UC3, cv::Scalar::all(60))));
    // Lost: the sequence has ended, even for a frame that shows the page.
    EXPECT_TRUE(tracker.isLastFrame());
    const auto back = pageAt(36, -54);
    EXPECT_FALSE(tracker.track(flatDesk(size, {back})));
    tracker.setLastFrame(false);
    EXPECT_TRUE(tracker.track(flatDesk(size, {back})));
    EXPECT_FALSE(tracker.track(cv::Mat()));
}

// The image-filter detector reports pixels of the extent, y up.
TEST(CIDetector, FeaturesAreInPixelsYUp) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(200, 100), cv::Point2f(620, 100), cv::Point2f(620, 520), cv::Point2f(200, 520)};
    auto detector = pf::CIDetector::rectangleDetector({true, 0.35});
    auto features = detector->featuresInImage(pf::CIImage::withMat(flatDesk(size, {page})));
    ASSERT_EQ(features.size(), 1u);
    EXPECT_NEAR(features[0].topLeft.x, 200, 1.5);
    EXPECT_NEAR(features[0].topLeft.y, 600 - 100, 1.5);
    EXPECT_NEAR(features[0].bottomRight.y, 600 - 520, 1.5);
    EXPECT_TRUE(detector->featuresInImage(nullptr).empty());
}

}  // namespace

// A page holding pictures lies beside a card on a green cloth. An outline
// round the page and the stretch of cloth up to the card holds the page the
// way a page holds a picture, but the page is a sheet on something darker,
// not a picture: no confident outline may take it for the page.
TEST(RectangleDetection, APageBesideACardIsNotTakenForAPictureInABiggerPage) {
    const auto scene = scenes::makeScene(scenes::Clutter, 7005, {1600, 1200}, scenes::Variety::Plain);
    const cv::Size size = scene.image.size();
    const auto found = pf::detectRectangles(scene.image, anyPage());
    ASSERT_FALSE(found.empty());
    bool page = false;
    for (const auto& o : found) {
        const double j = scenes::jaccard(scene.corners, toPixels(o, size));
        if (o.confidence < 0.8f || j < 0.3) continue;
        EXPECT_GT(j, 0.95) << "confidence " << o.confidence;
        page |= j > 0.95;
    }
    EXPECT_TRUE(page);
}

// A grey page lies on a paler sheet that shows below it, on a light desk of
// nearly the sheet's colour. The outline round page and sheet holds the page
// the way a page holds a picture, but its lower side has the same colour
// either side: it closes the sheet, not the paper the page lies on, so the
// page is what is found.
TEST(RectangleDetection, APageOnAPaleSheetIsNotTakenForAPictureInIt) {
    const cv::Size size(800, 600);
    scenes::Corners page{cv::Point2f(110, 40), cv::Point2f(690, 50), cv::Point2f(685, 450), cv::Point2f(105, 440)};
    scenes::Corners sheet{cv::Point2f(110, 40), cv::Point2f(690, 50), cv::Point2f(682, 560), cv::Point2f(102, 550)};
    const cv::Mat img = withNoise(sheetOn(flatDesk(size, {sheet}, 207, 214), page, cv::Scalar(140, 150, 145)), 5, 7);
    auto found = pf::detectRectangles(img, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
        << "sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
}

// A pale page on a pale desk holds a dark picture printed to its left end,
// across its whole height. The page's right side shows little change of
// colour, paper against a desk of nearly its shade, the way an outline
// closing a patch beside a sheet does; but the picture is far darker than
// the paper and the desk all round it, no sheet, and the page round it is
// what is found.
TEST(RectangleDetection, APicturePrintedToAPalePagesEndIsNotTakenForTheSheet) {
    const cv::Size size(1000, 750);
    const scenes::Corners page{cv::Point2f(120, 60), cv::Point2f(880, 110), cv::Point2f(840, 700), cv::Point2f(90, 650)};
    const scenes::Corners picture{page[0], page[0] + (page[1] - page[0]) * 0.45f, page[3] + (page[2] - page[3]) * 0.45f,
                                  page[3]};
    cv::Mat img(size, CV_8UC3, cv::Scalar(219, 214, 212));
    auto fill = [&](const scenes::Corners& corners, cv::Scalar colour) {
        std::vector<cv::Point> poly;
        for (const auto& p : corners) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        cv::fillConvexPoly(img, poly, colour, cv::LINE_AA);
    };
    fill(page, cv::Scalar(228, 222, 208));
    fill(picture, cv::Scalar(100, 45, 120));
    // Glare washes out the lower end of the page's right side.
    const cv::Point2f glare = page[1] + (page[2] - page[1]) * 0.85f;
    cv::circle(img, cv::Point(int(glare.x), int(glare.y)), 50, cv::Scalar(228, 222, 208), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    const cv::Mat photo = withNoise(img, 3, 5);
    auto found = pf::detectRectangles(photo, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
        << "picture " << scenes::jaccard(picture, toPixels(found.front(), size));
}

// A white page on a pale desk lit from above its top left corner: towards
// that corner the desk is nearly as bright as the paper, so the page's top
// and left sides fade to a faint step there, which the segment finder finds
// only near their far ends. Their lines still run on as that faint step, up
// to where they meet, and the page is found whole.
TEST(RectangleDetection, APagesSidesFadingTowardsACornerOnAPaleDeskStillMeetThere) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(110, 70), cv::Point2f(700, 60), cv::Point2f(710, 540), cv::Point2f(100, 550)};
    // The desk is 2 grey levels darker than the paper at the page's top left
    // corner, and darker by 0.011 more for each pixel right or down from it.
    cv::Mat img(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            img.at<cv::Vec3b>(y, x) = cv::Vec3b::all(cv::saturate_cast<uchar>(252 - 0.011 * (std::max(0, x - 110) + std::max(0, y - 70))));
    fillQuad(img, page, cv::Scalar::all(254));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    const cv::Mat photo = withNoise(img, 3, 3);
    auto found = pf::detectRectangles(photo, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
}

// A white page a little brighter than a pale desk, with lines of print and
// a printed table below them: the table's rules have the same paper on either
// hand and are no end of the page, which runs on past them to where the
// paper's colour ends, though that end shows only as a faint step.
TEST(RectangleDetection, APageRunsOnPastAPrintedTableToWhereItsPaperEnds) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(230, 90), cv::Point2f(580, 85), cv::Point2f(600, 560), cv::Point2f(210, 565)};
    struct Case {
        int step;       // grey levels the paper is brighter than the desk
        float tableAt;  // the table's top rule, down the page (see onPage)
    };
    for (const Case c : {Case{10, 0.4f}, Case{16, 0.4f}, Case{16, 0.3f}}) {
        cv::Mat img(size, CV_8UC3, cv::Scalar(200, 208, 212));
        fillQuad(img, page, cv::Scalar(200 + c.step, 208 + c.step, 212 + c.step));
        printRows(img, page, 0.12f, 0.85f, 0.08f, c.tableAt - 0.05f, 5, 110);
        const scenes::Corners table{onPage(page, 0.08f, c.tableAt), onPage(page, 0.92f, c.tableAt), onPage(page, 0.92f, 0.9f),
                                    onPage(page, 0.08f, 0.9f)};
        for (int k = 0; k < 4; ++k) cv::line(img, table[k], table[(k + 1) % 4], cv::Scalar::all(60), 2, cv::LINE_AA);
        printRows(img, page, 0.12f, 0.85f, c.tableAt + 0.05f, 0.85f, 5, 110);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        const cv::Mat photo = withNoise(img, 2, 5);
        auto found = pf::detectRectangles(photo, anyPage());
        ASSERT_FALSE(found.empty()) << c.step << " " << c.tableAt;
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95) << c.step << " " << c.tableAt;
    }
}

// The same page with a dark band printed across its head, above the print:
// the paper swept out past the table's rule ends at the band's inner edge,
// but the band lies on the page, which ends at the band's outer edge. Bands
// of two widths and two colours, each far from the pale desk's.
TEST(RectangleDetection, APageSweptPastAPrintedTableRunsOnOverItsBand) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(230, 90), cv::Point2f(580, 85), cv::Point2f(600, 560), cv::Point2f(210, 565)};
    constexpr float kTableAt = 0.3f;
    for (const int step : {10, 16})
        for (const float bandTo : {0.03f, 0.06f})
            for (const cv::Scalar& band : {cv::Scalar(150, 70, 30), cv::Scalar(90, 30, 70)}) {
                SCOPED_TRACE(testing::Message() << step << " " << bandTo << " " << band);
                cv::Mat img(size, CV_8UC3, cv::Scalar(200, 208, 212));
                fillQuad(img, page, cv::Scalar(200 + step, 208 + step, 212 + step));
                fillQuad(img, {page[0], page[1], onPage(page, 1, bandTo), onPage(page, 0, bandTo)}, band);
                printRows(img, page, 0.12f, 0.85f, 0.08f + bandTo, kTableAt - 0.05f, 5, 110);
                const scenes::Corners table{onPage(page, 0.08f, kTableAt), onPage(page, 0.92f, kTableAt), onPage(page, 0.92f, 0.9f),
                                            onPage(page, 0.08f, 0.9f)};
                for (int k = 0; k < 4; ++k) cv::line(img, table[k], table[(k + 1) % 4], cv::Scalar::all(60), 2, cv::LINE_AA);
                printRows(img, page, 0.12f, 0.85f, kTableAt + 0.05f, 0.85f, 5, 110);
                cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
                auto found = pf::detectRectangles(withNoise(img, 2, 5), anyPage());
                ASSERT_FALSE(found.empty());
                EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.98);
            }
}

namespace {

// A page on a desk whose sides change polarity along their length: the
// page is brighter than the desk in some stretches and darker in others.
struct TurningSides {
    const char* name;
    bool striped;  // a cloth of diagonal stripes brighter and darker than the paper
    bool bleed;    // a dark picture printed to the page's right end
};

cv::Mat turningSidesPhoto(const TurningSides& c, const scenes::Corners& page, cv::Size size) {
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(120));
    if (c.striped)
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                img.at<cv::Vec3b>(y, x) = cv::Vec3b::all(((x + y) / 30) % 2 ? 235 : 70);
    std::vector<cv::Point> poly;
    for (const auto& p : page) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
    const double paper = c.striped ? 165 : 235;
    cv::fillConvexPoly(img, poly, cv::Scalar::all(paper), cv::LINE_AA);
    if (c.bleed) {
        // The picture covers the right 45 % of the page up to its edges.
        std::vector<cv::Point> picture{
            cv::Point(int(page[0].x + 0.55 * (page[1].x - page[0].x)), int(page[0].y + 0.55 * (page[1].y - page[0].y))),
            poly[1], poly[2],
            cv::Point(int(page[3].x + 0.55 * (page[2].x - page[3].x)), int(page[3].y + 0.55 * (page[2].y - page[3].y)))};
        cv::fillConvexPoly(img, picture, cv::Scalar(40, 30, 90), cv::LINE_AA);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

}  // namespace

// A page side the desk meets with brightness that turns along it (a picture
// printed to the paper's end, or a striped cloth lighter and darker than the
// paper in turn) is still the page's side: the whole page is found, not the
// picture or a part of the page.
TEST(RectangleDetection, ASideWhosePolarityTurnsAlongItIsStillThePagesSide) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(130, 95), cv::Point2f(690, 120), cv::Point2f(670, 510), cv::Point2f(110, 480)};
    const TurningSides cases[] = {{"picture to the paper's end", false, true}, {"striped cloth", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat img = turningSidesPhoto(c, page, size);
        auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    }
}

// A light grey page on a checked cloth with a tinted picture printed across
// it from margin to margin, ending a tenth of the page short of one end, and
// columns of text beside it. The picture's long edge, a clean line, closes
// the page's other sides well, and the tinted, flat picture with the page's
// print beyond it looks like a sheet of other stock on the margin of paper
// beyond; but the page's sides run on past the picture's edge to the page's
// end, and the whole page is found, not the page cut at the picture.
TEST(RectangleDetection, APictureAcrossThePageIsNotTakenForItsEnd) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(60, 40), cv::Point2f(700, 150), cv::Point2f(610, 560), cv::Point2f(30, 580)};
    auto at = [&](double u, double v) {
        return (page[0] + (page[1] - page[0]) * float(u)) * float(1 - v) + (page[3] + (page[2] - page[3]) * float(u)) * float(v);
    };
    const struct { const char* name; cv::Scalar picture; bool columns; } cases[] = {
        {"teal picture beside columns of text", cv::Scalar(80, 90, 40), true},
        {"green picture above lines of text", cv::Scalar(70, 150, 60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat img(size, CV_8UC3);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const bool a = (x + y / 3) / 24 % 2, b = (y - x / 4) / 24 % 2;
                img.at<cv::Vec3b>(y, x) = a && b ? cv::Vec3b(60, 150, 170) : a || b ? cv::Vec3b(130, 70, 50) : cv::Vec3b(150, 40, 30);
            }
        fillQuad(img, page, cv::Scalar(205, 207, 206));
        // The picture: from the left end's margin a tenth in to 30 % across,
        // down from 4 % to 96 % of the page's height.
        fillQuad(img, {at(0.1, 0.04), at(0.3, 0.04), at(0.3, 0.96), at(0.1, 0.96)}, c.picture);
        for (double u = 0.34; u < 0.95; u += 0.04)
            for (double v = 0.06; v < 0.94; v += c.columns ? 0.09 : 0.05) {
                const double len = c.columns ? 0.07 : 0.025;
                fillQuad(img, {at(u, v), at(u + 0.025, v), at(u + 0.025, v + len), at(u, v + len)}, cv::Scalar::all(40));
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 37), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.96);
    }
}

// A magazine held over a wooden desk whose grain runs along two of its
// sides: the grain backs those sides' lines on past the corners, as it backs
// every line beside them, which is the desk's pattern and not a side that
// runs on. The whole page is found, not the block of text on it.
TEST(RectangleDetection, ADesksGrainAlongTwoSidesDoesNotCountAsThemRunningOn) {
    const desk::Photo photo = desk::makePhoto(1, 45);
    auto found = pf::detectRectangles(photo.scene.image, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(photo.scene.corners, toPixels(found.front(), photo.scene.image.size())), 0.85) << photo.recipe;
}

// The best observation on a generated camera shot matches its true page.
void expectShotFound(const char* background, int seed) {
    const shots::Photo photo = shots::makePhoto(background, seed, shots::frameSize("4:3", seed));
    SCOPED_TRACE(photo.recipe);
    auto found = pf::detectRectangles(photo.image, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(photo.corners, toPixels(found.front(), photo.image.size())), 0.95);
}

// A side that runs on past its corners, along a line of the desk or the
// soft edge of its own shadow, is not forgiven as a desk's pattern because
// lines a few pixels beside it are backed too: those lie within the side's
// own blurred edge. The page is found, not an outline inside it whose sides
// run on to the page's corners.
TEST(RectangleDetection, ASidesOwnBlurredEdgeDoesNotPassForADesksPattern) {
    for (int seed : {315, 327}) expectShotFound("dark", seed);
}

// A page of dark stock printed in light ink (a navy letter on wooden
// planks, a maroon card on marble) lies on something brighter: the brighter
// strip beyond its sides is the desk, not the paper round a picture, so the
// page keeps its sides rather than being widened to the frame.
TEST(RectangleDetection, ADarkPageOnABrighterDeskIsNotWidenedToTheFrame) {
    for (auto [background, seed] : {std::pair{"wood", 53}, std::pair{"light", 41}}) expectShotFound(background, seed);
}

// A grey page with text lying on a whiter sheet that shows beyond it on one
// or two sides: the strip brighter than the page there is the sheet below,
// not the paper round a picture, so the page keeps its sides.
TEST(RectangleDetection, APageOnAWhiterSheetIsNotWidenedToTheSheet) {
    const cv::Size size(800, 600);
    auto fill = [](cv::Mat& img, const scenes::Corners& c, double v) {
        std::vector<cv::Point> poly;
        for (const auto& p : c) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        cv::fillConvexPoly(img, poly, cv::Scalar::all(v), cv::LINE_AA);
    };
    auto text = [](cv::Mat& img, int left, int right, int top, int bottom) {
        for (int y = top; y + 8 < bottom; y += 22)
            for (int x = left; x + 30 < right; x += 48) cv::rectangle(img, cv::Rect(x, y, 36, 9), cv::Scalar::all(55), cv::FILLED);
    };
    const scenes::Corners page{cv::Point2f(110, 80), cv::Point2f(560, 92), cv::Point2f(552, 530), cv::Point2f(102, 520)};
    // The sheet below is the same size, pushed out from under the page.
    const struct { const char* what; cv::Point2f by; } sheets[] = {{"beyond the left side", {-40, 0}}, {"beyond the right side and the bottom", {30, 24}}};
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.what);
        scenes::Corners sheet = page;
        for (auto& p : sheet) p += s.by;
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(60));
        fill(img, sheet, 245);
        fill(img, page, 190);
        text(img, 150, 520, 130, 480);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
    }
}

// A tinted page whose blurred print keeps to its upper half lies on a whiter
// sheet that shows beyond its right side and its bottom: that strip is the
// sheet below, not paper round a picture, so the page keeps its sides.
TEST(RectangleDetection, ATintedPageWithPrintFarFromItsSidesIsNotWidenedToTheSheetBelow) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(110, 80), cv::Point2f(560, 92), cv::Point2f(552, 530), cv::Point2f(102, 520)};
    scenes::Corners sheet = page;
    for (auto& p : sheet) p += cv::Point2f(32, 26);
    const struct {
        const char* what;
        cv::Scalar paper;
    } cases[] = {{"green", cv::Scalar(165, 215, 170)}, {"pink", cv::Scalar(200, 190, 235)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(60));
        fillQuad(img, sheet, cv::Scalar::all(245));
        fillQuad(img, page, c.paper);
        cv::Mat print(size, CV_8UC3, cv::Scalar::all(0));
        for (int y = 130; y + 8 < 280; y += 22)
            for (int x = 160; x + 30 < 500; x += 48) cv::rectangle(print, cv::Rect(x, y, 36, 9), cv::Scalar::all(110), cv::FILLED);
        cv::GaussianBlur(print, print, cv::Size(0, 0), 2.0);
        img -= print;
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 11), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
            << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// A page duller than the white sheet below it, a warm grey recycled one or
// a yellow one written on faintly, shows that sheet beyond its right side
// and its bottom, on a dark desk; its few lines of print keep well clear of
// its sides. The whiter strip is no margin round a picture: the page's sides
// there are whole, each backed all along with one paper within, and the
// page keeps them.
TEST(RectangleDetection, ADullerPageWithLittlePrintIsNotWidenedToTheWhiterSheetBelow) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(110, 80), cv::Point2f(560, 92), cv::Point2f(552, 530), cv::Point2f(102, 520)};
    scenes::Corners sheet = page;
    for (auto& p : sheet) p += cv::Point2f(30, 24);
    const struct {
        const char* what;
        cv::Scalar paper, ink;
    } cases[] = {{"grey", cv::Scalar(172, 182, 190), cv::Scalar::all(45)},
                 {"yellow", cv::Scalar(150, 222, 238), cv::Scalar(20, 20, 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(55));
        fillQuad(img, sheet, cv::Scalar::all(246));
        fillQuad(img, page, c.paper);
        cv::Mat print(size, CV_8UC3, cv::Scalar::all(0));
        for (int y = 200; y + 8 < 330; y += 26)
            for (int x = 220; x + 30 < 420; x += 52) cv::rectangle(print, cv::Rect(x, y, 34, 3), c.ink, cv::FILLED);
        cv::GaussianBlur(print, print, cv::Size(0, 0), 1.5);
        img -= print;
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 17), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
            << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// A grey page lies on a white sheet squared with it along one side and its
// bottom, the sheet's bottom edge carrying the page's on past its corner,
// and turned a few degrees from it, so that the sheet shows as a wedge
// beyond the page's top and its other side, its edges soft on a pale desk. The outline round the sheet
// shares two of the page's lines and neither ends at a page's corner in
// view, yet the page lies askew on it, as no print lies on its paper: the
// page is what is found, whichever way it is turned.
TEST(RectangleDetection, APageTurnedOnASheetSquaredWithItAlongTwoSidesIsFoundRatherThanTheSheet) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(100, 70), cv::Point2f(470, 94), cv::Point2f(455, 480), cv::Point2f(85, 455)};
    const cv::Point2f bottom = (page[2] - page[3]) * (1.0f / float(cv::norm(page[2] - page[3])));
    const cv::Point2f topRight = page[0] + (page[1] - page[0]) * 1.3f + cv::Point2f(0, -80);
    const scenes::Corners sheet{page[0], topRight, page[2] + bottom * 160.0f, page[3]};
    auto mirrored = [&](const scenes::Corners& q) {
        auto m = [&](cv::Point2f p) { return cv::Point2f(float(size.width - 1) - p.x, p.y); };
        return scenes::Corners{m(q[1]), m(q[0]), m(q[3]), m(q[2])};
    };
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "the sheet beyond the page's top and left side" : "the sheet beyond the page's top and right side");
        cv::Mat img(size, CV_8UC3, cv::Scalar(209, 206, 203));
        fillQuad(img, sheet, cv::Scalar::all(247));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 2.5);
        fillQuad(img, page, cv::Scalar(172, 182, 190));
        cv::Mat print(size, CV_8UC3, cv::Scalar::all(0));
        for (int y = 150; y + 8 < 420; y += 24)
            for (int x = 150; x + 30 < 400; x += 50)
                cv::rectangle(print, cv::Rect(x, y + (x - 150) / 15, 36, 4), cv::Scalar::all(45), cv::FILLED);
        cv::GaussianBlur(print, print, cv::Size(0, 0), 1.2);
        img -= print;
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        if (mirror) cv::flip(img, img, 1);
        const scenes::Corners truth = mirror ? mirrored(page) : page, below = mirror ? mirrored(sheet) : sheet;
        auto found = pf::detectRectangles(withNoise(img, 3, 29), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(truth, toPixels(found.front(), size)), 0.95)
            << "with the sheet " << scenes::jaccard(below, toPixels(found.front(), size));
    }
}

// A yellow page with ruled lines lies on a white sheet pushed out from under
// it to the right only, on a grey desk: the sheet's top and bottom run on
// from the page's, and the outline round both, paper against the desk all
// round, scores best; but the page is a duller sheet of its own tint on the
// white one, and it is what is found. So it is with the light falling off
// down the frame, which dims the white sheet beyond the page's side from
// one end to the other, and the page beside it alike.
TEST(RectangleDetection, ATintedPageOnASheetStickingOutOnOneSideIsFoundRatherThanBoth) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(120, 110), cv::Point2f(560, 122), cv::Point2f(553, 480), cv::Point2f(112, 470)};
    const cv::Point2f right = (page[1] - page[0]) * (45.0f / float(cv::norm(page[1] - page[0])));
    const scenes::Corners sheet{page[0], page[1] + right, page[2] + right, page[3]};
    for (const double falloff : {0.0, 0.3}) {
        SCOPED_TRACE(falloff > 0 ? "light falling off down the frame" : "evenly lit");
        cv::Mat img(size, CV_8UC3, cv::Scalar(146, 150, 154));
        fillQuad(img, sheet, cv::Scalar::all(246));
        fillQuad(img, page, cv::Scalar(120, 222, 240));
        for (int y = 150; y < 460; y += 18) cv::line(img, cv::Point(125, y), cv::Point(548, y + 11), cv::Scalar(150, 150, 130), 1, cv::LINE_AA);
        for (int y = 160; y + 8 < 300; y += 36)
            for (int x = 150; x + 30 < 420; x += 48) cv::rectangle(img, cv::Rect(x, y, 36, 8), cv::Scalar(90, 60, 50), cv::FILLED);
        for (int y = 0; y < size.height; ++y) img.row(y) *= 1.0 - falloff * y / size.height;
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 13), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
            << "page and sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// A page lies on a whiter sheet squared with it along three sides and
// longer than it beyond its fourth, on a desk: the sheet's edges carry the
// page's sides on past its corners, so the outline round both shares three
// of the page's lines and none ends at a corner of the page, and it scores
// best, paper against the desk all round. But the page's own paper, along
// its sides, is not the whiter paper beyond its end: the page is found. A
// white page with a pale band printed across its end is found whole, the
// band being no whiter than the page's paper round it. A sheet lit to white
// shows no tint, yet the page's shade on it along the page's end tells it
// from a band printed across a white page's end and lit to white, which
// fades from the page's paper with nothing darker between.
TEST(RectangleDetection, APageOnAWhiterSheetSquaredWithItOnThreeSidesIsFoundRatherThanBoth) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(230, 130), cv::Point2f(640, 118), cv::Point2f(650, 470), cv::Point2f(240, 482)};
    const struct {
        const char* what;
        cv::Scalar desk, paper, beyond;  // beyond: the sheet's paper, or the band printed on the page
        bool left;                       // the sheet or the band beyond the left end, else the top
        bool band;                       // a band printed on the page rather than a sheet below
        bool shade = false;              // the page's edge casts a thin shadow on the sheet
    } cases[] = {{"a grey page on a bluish white sheet, longer to the left", cv::Scalar(40, 80, 130), cv::Scalar(200, 190, 196),
                  cv::Scalar(250, 252, 236), true, false},
                 {"a cream page on a white sheet, longer beyond the top", cv::Scalar(150, 150, 152), cv::Scalar(168, 206, 216),
                  cv::Scalar(238, 240, 236), false, false},
                 {"a white page with a pale blue band across its left end", cv::Scalar(40, 80, 130), cv::Scalar(236, 238, 240),
                  cv::Scalar(226, 206, 176), true, true},
                 {"a mauve page shading a sheet lit to white, longer to the left", cv::Scalar(40, 80, 130), cv::Scalar(209, 198, 204),
                  cv::Scalar(255, 255, 236), true, false, true},
                 {"a white page with a band across its left end lit to white", cv::Scalar(40, 80, 130), cv::Scalar(226, 230, 234),
                  cv::Scalar(255, 255, 236), true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float by = 0.12f;
        const scenes::Corners sheet = c.left ? scenes::Corners{onPage(page, -by, 0), page[1], page[2], onPage(page, -by, 1)}
                                             : scenes::Corners{onPage(page, 0, -by), onPage(page, 1, -by), page[2], page[3]};
        cv::Mat img(size, CV_8UC3, c.desk);
        const scenes::Corners& truth = c.band ? sheet : page;
        if (c.band) {
            fillQuad(img, sheet, c.paper);
            const float in = 0.03f;
            fillQuad(img, c.left ? scenes::Corners{onPage(page, -by, 0), onPage(page, -in, 0), onPage(page, -in, 1), onPage(page, -by, 1)}
                                 : scenes::Corners{onPage(page, 0, -by), onPage(page, 1, -by), onPage(page, 1, -in), onPage(page, 0, -in)},
                     c.beyond);
        } else {
            fillQuad(img, sheet, c.beyond);
            if (c.shade) {
                const cv::Point2f a = c.left ? page[3] : page[0], b = c.left ? page[0] : page[1], off = c.left ? cv::Point2f(-3, 0) : cv::Point2f(0, -3);
                cv::line(img, a + off, b + off, c.beyond - cv::Scalar::all(50), 3, cv::LINE_AA);
            }
            fillQuad(img, page, c.paper);
        }
        for (float v = 0.12f; v < 0.88f; v += 0.05f)
            for (float u = 0.14f; u + 0.1f < 0.86f; u += 0.12f) {
                const cv::Point2f p = onPage(page, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 34, 5), cv::Scalar::all(70), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 23), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(truth, toPixels(found.front(), size)), 0.95)
            << "page " << scenes::jaccard(page, toPixels(found.front(), size)) << ", both "
            << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// A form on a faintly blue page lies on a white sheet turned a little from
// it and pushed out beyond its top and its right side, on a dark desk, a
// shadow over the left of the photo. The outline round both that joins the
// sheet's edges to the page's sides is not the page: the page's own top and
// right side are whole, each backed all along with the page's paper within
// and the sheet's beyond, and past the page's corners the sheet lies on
// either side of its lines. The form's printed frame, its rules dipping far
// below the paper on both sides, is no page on a sheet.
TEST(RectangleDetection, APageOnASheetTurnedFromItIsNotJoinedToTheSheetsEdges) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(140, 110), cv::Point2f(600, 120), cv::Point2f(592, 520), cv::Point2f(132, 510)};
    const cv::Point2f centre = (page[0] + page[2]) * 0.5f, by(15, -20);
    const double turn = 1.0 * CV_PI / 180;
    scenes::Corners sheet;
    for (int k = 0; k < 4; ++k) {
        const cv::Point2f d = page[k] - centre;
        sheet[k] = centre + by + cv::Point2f(float(d.x * std::cos(turn) - d.y * std::sin(turn)), float(d.x * std::sin(turn) + d.y * std::cos(turn)));
    }
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(32));
    fillQuad(img, sheet, cv::Scalar::all(238));
    fillQuad(img, page, cv::Scalar(244, 234, 222));
    const cv::Scalar rule(120, 50, 40);
    const cv::Rect frame(175, 150, 385, 330);
    cv::rectangle(img, frame, rule, 2, cv::LINE_AA);
    for (int x = frame.x + 24; x < frame.x + 250; x += 22) cv::line(img, {x, frame.y}, {x, frame.y + frame.height}, rule, 1, cv::LINE_AA);
    for (int y = frame.y + 80; y < frame.y + frame.height; y += 80) cv::line(img, {frame.x, y}, {frame.x + frame.width, y}, rule, 1, cv::LINE_AA);
    cv::Mat shaded = img(cv::Rect(0, 0, 420, size.height));
    shaded.convertTo(shaded, -1, 0.75, 0);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    auto found = pf::detectRectangles(withNoise(img, 3, 29), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
        << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
}

// A white page lies on a sheet of the same stock, the sheet turned a little
// and showing past the page's top: as a strip 20 pixels wide at one end and
// 45 at the other, or as a wedge narrowing from 45 pixels to nothing at the
// page's corner. The page's soft shade darkens the sheet over the last 14
// pixels before the page's edge, and the page is only a little whiter than
// the sheet. The page's top barely shows as a line, so the outline ends on
// the sheet's top: it is taken in to the page, where the paper steps up
// sharply from the shaded sheet all along.
TEST(RectangleDetection, APageOnASheetOfItsOwnStockIsTakenInFromTheSheetsEdge) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 150), cv::Point2f(640, 165), cv::Point2f(628, 540), cv::Point2f(140, 528)};
    const scenes::Corners sheets[] = {
        {cv::Point2f(148, 130), cv::Point2f(643, 120), cv::Point2f(630, 545), cv::Point2f(138, 532)},
        {cv::Point2f(149, 149), cv::Point2f(643, 120), cv::Point2f(630, 545), cv::Point2f(138, 532)},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet[0].y);
        cv::Mat img(size, CV_8UC3, cv::Scalar(70, 110, 150));
        fillQuad(img, sheet, cv::Scalar::all(222));
        // The page's shade on the sheet, darker the nearer the page's top;
        // it falls on the sheet only.
        cv::Mat shaded = img.clone(), onSheet(size, CV_8U, cv::Scalar(0));
        for (int d = 14; d >= 1; --d) {
            scenes::Corners band = page;
            band[0].y -= float(d), band[1].y -= float(d);
            fillQuad(shaded, band, cv::Scalar::all(222 - (14 - d)));
        }
        fillQuad(onSheet, sheet, cv::Scalar(255));
        shaded.copyTo(img, onSheet);
        fillQuad(img, page, cv::Scalar::all(224));
        printRows(img, page, 0.1f, 0.9f, 0.15f, 0.85f, 6, 60);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        auto found = pf::detectRectangles(withNoise(img, 3, 31), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97)
            << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// A white page with a dark band printed to its end along one side lies on a
// stack of whiter sheets shifted from under it beyond that side and the next
// one, on a dark desk. The whiter strip beyond the band is no margin round a
// picture: the page's own paper runs along its other sides, and its top
// ends at its corner, the sheets lying on either side of its line past it.
// With the band on the left or on the right, the page keeps its sides. So
// does a card with a printed rim along its other sides (an identity card's
// guilloche border): its own paper shows further in, nearly as bright as the
// sheets', though not just within those sides.
TEST(RectangleDetection, APageWithABandToItsEndIsNotWidenedToTheSheetsBelow) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 110), cv::Point2f(590, 122), cv::Point2f(582, 500), cv::Point2f(142, 490)};
    const struct {
        const char* what;
        float bandFrom, bandTo;  // the band's share of the page's width
        cv::Point2f shifted;     // where the sheets below show
        bool rim;                // a grey rim printed along the other sides
    } cases[] = {{"band on the right", 0.84f, 1.0f, {34, -24}, false},
                 {"band on the left", 0.0f, 0.16f, {-34, -24}, false},
                 {"card with a rim, band on the left", 0.0f, 0.16f, {-34, -24}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(50, 45, 40));
        for (const float by : {1.0f, 0.5f}) {
            scenes::Corners sheet = page;
            for (auto& p : sheet) p += c.shifted * by;
            fillQuad(img, sheet, cv::Scalar::all(by < 1 ? 246 : 250));
        }
        fillQuad(img, page, cv::Scalar(228, 232, 234));
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        if (c.rim) {
            // The rim fades in over a few pixels, with no line of its own.
            for (int k = 0; k <= 6; ++k) {
                const float du = 0.007f * float(k), dv = 0.009f * float(k);
                fillQuad(img, {at(0, dv), at(1 - du, dv), at(1 - du, 1 - dv), at(0, 1 - dv)},
                         cv::Scalar(228, 232, 234) * (0.7 + 0.05 * k));
            }
        }
        fillQuad(img, {at(c.bandFrom, 0), at(c.bandTo, 0), at(c.bandTo, 1), at(c.bandFrom, 1)}, cv::Scalar(70, 60, 30));
        const float textFrom = c.bandFrom > 0 ? 0.08f : 0.24f;
        for (float v = 0.1f; v < 0.9f; v += 0.05f)
            for (float u = textFrom; u + 0.1f < textFrom + 0.68f; u += 0.12f) {
                const cv::Point2f p = at(u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 36, 8), cv::Scalar::all(60), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 17), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
    }
}

// A white page with a narrow band printed to its end along one side (a
// letterhead's red or blue rule, about a thirtieth of the page) lies on a
// pale grey desk. The band, narrower than widening takes a band to be, is
// taken only as print ending the page: its outer edge ends at the page's
// corners and the band is ink of its own tint, so the page is found with
// it. The page's own shadow beside its end, as narrow, is the desk dimmed,
// keeping its tint however dark (a book's deep shadow on a red cloth), and
// a dark stripe of the desk along that end runs on past the page's
// corners: the page is found without either.
TEST(RectangleDetection, APageWithANarrowBandToItsEndIsFoundWithItsBand) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(200, 110), cv::Point2f(600, 128), cv::Point2f(588, 512), cv::Point2f(190, 496)};
    const cv::Scalar pale(214, 206, 200), red(60, 60, 150), paper(228, 234, 238);
    enum Strip { Band, Shadow, Stripe };
    const struct {
        const char* what;
        cv::Scalar desk, strip;
        Strip kind;
    } cases[] = {{"a red band", pale, cv::Scalar(40, 40, 175), Band},
                 {"a blue band", pale, cv::Scalar(150, 70, 30), Band},
                 {"the page's shadow", pale, pale * 0.8, Shadow},
                 {"a book's deep shadow on a red cloth", red, red * 0.35, Shadow},
                 {"a brown stripe of the desk", pale, cv::Scalar(50, 80, 130), Stripe}};
    constexpr float kBand = 0.03f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, c.desk);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        const cv::Point2f top = at(1, 0), bottom = at(1, 1), across = at(1 + kBand, 0) - top, down = bottom - top;
        if (c.kind == Stripe) fillQuad(img, {top - down, top - down + across, bottom + down + across, bottom + down}, c.strip);
        if (c.kind == Shadow) fillQuad(img, {top, top + across, bottom + across, bottom}, c.strip);
        fillQuad(img, page, paper);
        if (c.kind == Band) fillQuad(img, {at(1 - kBand, 0), top, bottom, at(1 - kBand, 1)}, c.strip);
        printRows(img, page, 0.1f, 0.75f, 0.1f, 0.9f, 7, 70);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 41), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.985);
    }
}

// A page of darker stock (red, blue, or a grey recycled sheet) with print
// lies on a stack of two whiter sheets, one shifted from under it to the
// left and down, the other, a little larger, to the right and down, on a
// grey desk. The outline round the page and the sheets' strips, its sides on
// the sheets' edges, scores nearly as well as the page, and the page is as
// dark as a picture on that paper; but the band between the two holds only
// the sheets' edges, steps from paper to what lies beyond, and no print:
// the page is what is found.
TEST(RectangleDetection, ADarkerPageOnAStackOfWhiterSheetsIsNotTakenForAPictureOnThem) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 100), cv::Point2f(610, 150), cv::Point2f(575, 500), cv::Point2f(115, 450)};
    const cv::Point2f centre = (page[0] + page[2]) * 0.5f;
    auto shifted = [&](cv::Point2f by, float grow) {
        scenes::Corners q;
        for (int k = 0; k < 4; ++k) q[k] = centre + by + (page[k] - centre) * grow;
        return q;
    };
    const scenes::Corners lowest = shifted({26, 30}, 1.04f), middle = shifted({-24, 20}, 1.0f);
    const struct {
        const char* what;
        cv::Scalar paper, ink;
    } cases[] = {{"red page", cv::Scalar(75, 70, 215), cv::Scalar(225, 225, 240)},
                 {"blue page", cv::Scalar(190, 110, 50), cv::Scalar(235, 225, 215)},
                 {"grey page", cv::Scalar(178, 184, 188), cv::Scalar(70, 70, 70)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(150, 146, 144));
        fillQuad(img, lowest, cv::Scalar(236, 232, 240));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        fillQuad(img, middle, cv::Scalar::all(247));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        fillQuad(img, page, c.paper);
        for (float v = 0.12f; v < 0.88f; v += 0.06f)
            for (float u = 0.1f; u + 0.1f < 0.86f; u += 0.13f) {
                const cv::Point2f p = onPage(page, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 40, 6), c.ink, cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 31), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
            << "middle sheet " << scenes::jaccard(middle, toPixels(found.front(), size)) << ", lowest "
            << scenes::jaccard(lowest, toPixels(found.front(), size));
    }
}

// A grey page of one tint with the white sheet it lies on, shifted out from
// under it down and to one side, showing as a strip beyond two of its
// sides, on a desk darker than both: no tint tells the page's paper from the
// sheet's, and no shade lies along its edge. The outline round the page and
// the strip scores about as well as the page, yet the strip is whiter than
// any of the page's own paper, which no margin round print on a page is:
// the page is what is found.
TEST(RectangleDetection, AGreyPageOnAWhiteSheetShiftedFromUnderItIsFoundRatherThanBoth) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(160, 110), cv::Point2f(590, 130), cv::Point2f(575, 470), cv::Point2f(145, 452)};
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "the sheet out to the left and down" : "the sheet out to the right and down");
        const cv::Point2f by = left ? cv::Point2f(-22, 24) : cv::Point2f(22, 24);
        scenes::Corners sheet;
        for (int k = 0; k < 4; ++k) sheet[k] = page[k] + by;
        cv::Mat img(size, CV_8UC3, cv::Scalar(40, 42, 45));
        fillQuad(img, sheet, cv::Scalar::all(248));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        fillQuad(img, page, cv::Scalar(223, 225, 227));
        printRows(img, page, 0.12f, 0.76f, 0.15f, 0.85f, 5, 60);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 37), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95)
            << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
    }
}

// The outlines the mixed detection's request reports on the sharpened
// photo, as the capture's detection asks for them, in pixels.
std::vector<scenes::Corners> mixReported(const cv::Mat& image) {
    const auto request = RectangleDetectionOptions::request(0.8f, 15, 0.3f, 0.25f, 20.0f);
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
    const auto sharpened = pf::CIImage::withMat(bgra)->applyingFilter("CIUnsharpMask");
    std::vector<scenes::Corners> out;
    for (const auto& o : pf::detectRectangles(sharpened->pixels(), request)) out.push_back(toPixels(o, image.size()));
    return out;
}

// The largest of them by perimeter, as the capture's detection takes it.
std::optional<scenes::Corners> largestReported(const cv::Mat& image) {
    std::optional<scenes::Corners> largest;
    double longest = 0;
    for (const auto& c : mixReported(image)) {
        const double a = cv::arcLength(std::vector<cv::Point2f>(c.begin(), c.end()), true);
        if (a > longest) longest = a, largest = c;
    }
    return largest;
}

// What the capture ends with: the largest outline reported for its request,
// or, when that reports nothing (a receipt too narrow for it), the best
// outline of any proportions.
std::optional<scenes::Corners> takenByCapture(const cv::Mat& image) {
    if (auto largest = largestReported(image)) return largest;
    const auto found = pf::detectRectangles(image, anyProportions());
    if (found.empty()) return std::nullopt;
    return toPixels(found.front(), image.size());
}

// The Jaccard index of an outline against the part of the true page inside
// the frame: what an outline of a page cut by the frame can match at best.
double jaccardInView(const scenes::Corners& truth, const scenes::Corners& found, cv::Size size) {
    const float W = float(size.width), H = float(size.height);
    const std::vector<cv::Point2f> frame{{0, 0}, {W, 0}, {W, H}, {0, H}}, page(truth.begin(), truth.end()),
        mine(found.begin(), found.end());
    std::vector<cv::Point2f> shown, common;
    cv::intersectConvexConvex(page, frame, shown, true);
    const double both = cv::intersectConvexConvex(shown, mine, common, true);
    const double either = cv::contourArea(shown) + cv::contourArea(mine) - both;
    return either > 0 ? both / either : 0;
}

// The largest outline the capture's request reports on a generated 1600 x
// 1200 photo of a page with the harder variations matches its true page.
void expectSceneFound(int kind, unsigned seed, double atLeast) {
    const auto scene = scenes::makeScene(kind, seed, {1600, 1200}, scenes::Variety::Varied);
    const auto largest = largestReported(scene.image);
    ASSERT_TRUE(largest);
    EXPECT_GT(scenes::jaccard(scene.corners, *largest), atLeast);
}

// The largest outline the capture's request reports on a generated desk
// photo (the one the mixed detection takes) matches its true page.
// With inView, against the part of the page in view (a page running out of
// the frame).
void expectDeskPhotoFound(int kind, unsigned seed, double atLeast, bool inView = false) {
    const desk::Photo photo = desk::makePhoto(kind, seed);
    SCOPED_TRACE(photo.recipe);
    const auto largest = largestReported(photo.scene.image);
    ASSERT_TRUE(largest);
    EXPECT_GT(inView ? jaccardInView(photo.scene.corners, *largest, photo.scene.image.size())
                     : scenes::jaccard(photo.scene.corners, largest),
              atLeast);
}

// A table of generated desk photos, each checked as expectDeskPhotoFound does.
struct DeskCase {
    int kind;
    unsigned seed;
    double atLeast;
    bool inView;
    const char* what;
};
void expectDeskPhotosFound(std::initializer_list<DeskCase> cases) {
    for (const DeskCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectDeskPhotoFound(c.kind, c.seed, c.atLeast, c.inView);
    }
}

// A side in view a short way short of the frame's border, the desk between
// it and the border, and the outline's neighbouring sides running on past
// it to the border: a curled page on dark granite, cut by the frame at its
// other end, whose outline closed by the border there outscored the page's
// own, and a page with a header on a book on glass, whose best outline runs
// the book's sides on to the border past the page's side in view. The
// border gives way to that side. A drawn page so placed is found whole
// either way: its straight sides meet at its corners, where a curled page's
// fitted lines do not.
TEST(RectangleDetection, APageEndingJustShortOfTheFramesBorderIsNotClosedByIt) {
    expectDeskPhotosFound({{0, 65010, 0.93, false, "a curled page on dark granite"},
                           {0, 85005, 0.82, false, "a page with a header on a book on glass, the book run to the border"}});
}

// Pages on patterned cloth whose best outline lays a side along a line of
// the cloth beyond the page: a magazine page on gingham whose outline runs a
// corner out over the checks, and a picture printed on a page on stripes
// whose near copy, its side on a stripe past the page's corner, outscores
// the page. The strip that outline takes in beyond the page holds the
// cloth's colours and none of the paper, the same cloth on both hands of
// its side, and the outline within it, the page, takes its place.
TEST(RectangleDetection, AnOutlineRunOnAlongTheClothsLinesGivesWayToThePageWithinIt) {
    expectDeskPhotoFound(scenes::Fabric, 43012, 0.97);
    expectSceneFound(scenes::Fabric, 25029, 0.97);
}

// A page holding pictures printed from margin to margin lies on a cloth of
// stripes, every other one nearly the paper's shade, across its sides; the
// last picture ends a fifth of the page short of its end. The page's sides
// show against the darker stripes only, about half of their run past the
// picture, yet they are the page's, and the page is found to its end.
TEST(RectangleDetection, APicturesEdgeOnAStripedClothIsNotTakenForThePagesEnd) {
    expectSceneFound(scenes::Fabric, 25014, 0.9);
}

// A receipt folded across on a plaid cloth, cut by the frame beyond the
// fold: the far panel, tilted to the light, is clearly brighter than the
// near one, so the fold looks like a picture's edge with the brighter page
// beyond it, and the border lies far out, three quarters of the near
// panel's length past the fold. The slip's sides run on past it, well
// backed and still setting the paper off from the cloth, and the panel
// holds its colour up to the border: the slip is followed out of the frame
// rather than closed at the fold. So run out of view the slip is too
// narrow for the capture's request, and is looked for with any proportions
// on the photo sharpened as the request has it.
TEST(RectangleDetection, ASlipsBrighterPanelPastAFoldIsFollowedOutOfTheFrame) {
    const desk::Photo photo = desk::makePhoto(scenes::Fabric, 49004);
    SCOPED_TRACE(photo.recipe);
    cv::Mat bgra;
    cv::cvtColor(photo.scene.image, bgra, cv::COLOR_BGR2BGRA);
    const auto sharpened = pf::CIImage::withMat(bgra)->applyingFilter("CIUnsharpMask");
    const auto found = pf::detectRectangles(sharpened->pixels(), anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(photo.scene.corners, toPixels(found.front(), photo.scene.image.size())), 0.93);
}

// The largest outline the capture's request reports on a generated photo of
// a page in a ray-traced room matches its true page; or, with `pick`
// takenByCapture, what the capture takes (the request, then any proportions).
void expectRoomPhotoFound(int kind, int seed, double atLeast,
                          std::optional<scenes::Corners> (*pick)(const cv::Mat&) = largestReported) {
    const rooms::Photo photo = rooms::makePhoto(kind, seed, rooms::frameSize("4:3", seed));
    SCOPED_TRACE(photo.recipe);
    const auto found = pick(photo.image);
    ASSERT_TRUE(found);
    EXPECT_GT(scenes::jaccard(photo.corners, *found), atLeast);
}

// A table of generated room photos, each checked as expectRoomPhotoFound does.
struct RoomCase {
    int kind;
    int seed;
    double atLeast;
    const char* what;
};
void expectRoomPhotosFound(std::initializer_list<RoomCase> cases) {
    for (const RoomCase& p : cases) {
        SCOPED_TRACE(p.what);
        expectRoomPhotoFound(p.kind, p.seed, p.atLeast);
    }
}

// The largest outline the capture's request reports on a generated camera
// shot (the one the mixed detection takes) matches its true page.
void expectShotTaken(const char* background, int seed, double atLeast) {
    const shots::Photo photo = shots::makePhoto(background, seed, shots::frameSize("4:3", seed));
    SCOPED_TRACE(photo.recipe);
    const auto largest = largestReported(photo.image);
    ASSERT_TRUE(largest);
    EXPECT_GT(scenes::jaccard(photo.corners, *largest), atLeast);
}

// A page on a dark desk whose end panel stands lifted off the desk (a curled
// or folded-back end, a letter folded in three with one panel raised), lit
// greyer than the flat part: its sides turn where the flat part ends, so the
// chord between the page's corners runs off the paper's edge there and the
// page's outline scores far below the flat part's, whose sides are backed
// all along. Measured along their two runs, the page's sides are backed as
// well, and the page is found whole.
TEST(RectangleDetection, APageWithALiftedEndIsFoundWholeNotAsItsFlatPart) {
    const cv::Size size(1600, 1200);
    const struct {
        const char* what;
        scenes::Corners flat, panel;  // the panel from the flat part's side it shares
    } cases[] = {{"the top end lifted and turned out",
                  {cv::Point2f(330, 420), cv::Point2f(1290, 395), cv::Point2f(1310, 1100), cv::Point2f(300, 1120)},
                  {cv::Point2f(330, 420), cv::Point2f(1290, 395), cv::Point2f(1330, 160), cv::Point2f(290, 185)}},
                 {"a side panel lifted and turned in",
                  {cv::Point2f(560, 180), cv::Point2f(1380, 200), cv::Point2f(1360, 1040), cv::Point2f(540, 1020)},
                  {cv::Point2f(560, 180), cv::Point2f(540, 1020), cv::Point2f(260, 1000), cv::Point2f(250, 200)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(70, 75, 80));
        fillQuad(img, c.panel, cv::Scalar(190, 194, 198));
        fillQuad(img, c.flat, cv::Scalar(232, 236, 240));
        for (float v = 0.15f; v < 0.85f; v += 0.06f)
            for (float u = 0.15f; u < 0.75f; u += 0.14f) {
                const cv::Point2f p = onPage(c.flat, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 60, 9), cv::Scalar::all(80), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        // The page's corners: the panel's far ones and the flat part's others.
        const scenes::Corners page = c.flat[0] == c.panel[0] && c.flat[1] == c.panel[1]
                                         ? scenes::Corners{c.panel[3], c.panel[2], c.flat[2], c.flat[3]}
                                         : scenes::Corners{c.panel[3], c.flat[1], c.flat[2], c.panel[2]};
        const auto largest = largestReported(withNoise(img, 3, 7));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.97);
    }
}

// A receipt whose end lifts as it keeps its roll: its long side runs
// straight over most of its length, then bends out to the lifted corner,
// and the line fitted along the straight stretch meets the end short of the
// paper's corner. The end's edge runs on to that corner, where the long side
// is taken to, on a dark desk and on pale ones.
TEST(RectangleDetection, ARolledReceiptsSideIsTakenToItsLiftedCorner) {
    const cv::Size size(640, 480);
    const scenes::Corners flat{cv::Point2f(50, 150), cv::Point2f(590, 160), cv::Point2f(588, 262), cv::Point2f(48, 252)};
    constexpr float kLift = 18, kBendsFrom = 0.6f;
    const scenes::Corners receipt{flat[0], flat[1], flat[2] + cv::Point2f(0, kLift), flat[3]};
    for (const double desk : {110.0, 150.0, 190.0}) {
        SCOPED_TRACE(testing::Message() << "desk " << desk);
        std::vector<cv::Point> outline{cv::Point(flat[0]), cv::Point(flat[1])};
        for (int k = 20; k >= 0; --k) {
            const float u = float(k) / 20, t = std::max(0.0f, (u - kBendsFrom) / (1 - kBendsFrom));
            const cv::Point2f p = flat[3] + (flat[2] - flat[3]) * u + cv::Point2f(0, kLift * t * t);
            outline.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        }
        cv::Mat img(size, CV_8UC3, cv::Scalar(desk - 20, desk - 5, desk + 10));
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar::all(240), cv::LINE_AA);
        printRows(img, flat, 0.1f, 0.9f, 0.2f, 0.7f, 4, 90);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto taken = takenByCapture(withNoise(img, 3, 11));
        ASSERT_TRUE(taken.has_value());
        EXPECT_GT(scenes::jaccard(receipt, *taken), 0.96);
        EXPECT_LT(cv::norm((*taken)[2] - receipt[2]), 6) << "bottom right at " << (*taken)[2];
    }
}

// A page whose end curls up towards the camera is seen wider there: its
// sides run straight, then flare out over the last stretch to the curled
// end's corners. The corners found are those tips, where the end's edge
// stops, not the crossings of the end's line with the sides' straight
// part; so is the tip of an end curled up unevenly, one corner flaring and
// the other lying flat. A page whose sides run straight to its end keeps
// its corners, and so does one on a sheet that shows past one corner only,
// squared with the page's end: the end's edge runs on past that corner over
// the sheet.
TEST(RectangleDetection, APagesCurledEndIsFoundToItsFlaredTips) {
    const cv::Size size(1600, 1200);
    const cv::Point2f topLeft(330, 160), topRight(1250, 180);
    const float flatTo = 860, endAt = 1030;
    const struct {
        const char* what;
        float flareRight, flareLeft;
        bool sheetBelow;
    } cases[] = {{"flared end", 45, 45, false},
                 {"one corner flared", 45, 0, false},
                 {"straight sides", 0, 0, false},
                 {"a sheet below past one corner", 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each side runs straight down to `flatTo`, then bends out along a
        // parabola to its tip on the end's line.
        auto sideAt = [&](cv::Point2f top, float out, float y) {
            const float s = std::max(0.0f, (y - flatTo) / (endAt - flatTo));
            return cv::Point2f(top.x + out * (out > 0 ? c.flareRight : c.flareLeft) * s * s, y);
        };
        std::vector<cv::Point> outline;
        for (float y = topRight.y; y <= endAt; y += 5) {
            const cv::Point2f p = sideAt(topRight, 1, y);
            outline.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        }
        for (float y = endAt; y >= topLeft.y; y -= 5) {
            const cv::Point2f p = sideAt(topLeft, -1, y);
            outline.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
        }
        cv::Mat img(size, CV_8UC3, cv::Scalar(60, 62, 66));
        if (c.sheetBelow) cv::rectangle(img, cv::Rect(270, 640, 400, int(endAt) - 640), cv::Scalar(226, 230, 234), cv::FILLED);
        cv::fillPoly(img, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(230, 234, 238), cv::LINE_AA);
        for (float y = 260; y < 800; y += 40) cv::rectangle(img, cv::Rect(440, int(y), 640, 12), cv::Scalar::all(70), cv::FILLED);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        const cv::Point2f tips[2] = {sideAt(topRight, 1, endAt), sideAt(topLeft, -1, endAt)};
        const auto found = pf::detectRectangles(withNoise(img, 2, 11), anyPage());
        ASSERT_FALSE(found.empty());
        const auto px = toPixels(found.front(), size);
        EXPECT_LT(cv::norm(px[2] - tips[0]), 8) << "bottom right at " << px[2] << " not " << tips[0];
        EXPECT_LT(cv::norm(px[3] - tips[1]), 8) << "bottom left at " << px[3] << " not " << tips[1];
        EXPECT_LT(cv::norm(px[0] - topLeft), 4);
        EXPECT_LT(cv::norm(px[1] - topRight), 4);
    }
}

// Room photos of pages whose end curls up or folds back, or whose panel or
// corner stands lifted: each page's own outline, its sides bent where the
// flat part ends, is found rather than the flat part.
TEST(RectangleDetection, RoomPhotosOfPagesWithALiftedEndAreFoundWhole) {
    expectRoomPhotosFound({{scenes::Light, 1031, 0.97, "a notebook page curled up at its end on felt"},
                           {scenes::Fabric, 1034, 0.97, "a letter with its top curled up on knit"},
                           {scenes::Wood, 1002, 0.97, "an invoice folded in three on a pine floor"},
                           {scenes::Dark, 15005, 0.9, "a dog-eared invoice cut by the frame on black glass"}});
}

// Room photos of notebook pages on pale desks whose outline first closes
// along the leaf's margin rule: the same paper on both hands of the rule,
// the page's paper running on past it to the leaf's end, which parts from
// the desk only faintly or lies under a pen along part of its length. The
// leaf is found to its end: a squared leaf's red margin near its bottom on
// a white sheet, its tint bled into the paper beside the rule, and a ruled
// leaf's margin on marble with a pen across the leaf's end beyond it.
TEST(RectangleDetection, RoomPhotosOfNotebookLeavesAreFoundPastTheirMarginRule) {
    expectRoomPhotosFound({{scenes::Light, 1012, 0.97, "a squared leaf's margin near its end on a white sheet"},
                           {scenes::Light, 21018, 0.97, "a ruled leaf's margin with a pen across its end on marble"}});
}

// Coloured ink printed along an outline's side is no whiter sheet's edge
// below a page: a ruled leaf's red margin rule near its end, the strip of
// the leaf beyond it lit a shade whiter, and the far edge of a blue band
// printed down a page's middle, the band within it and the page's paper
// beyond, each read as a page lying on a whiter sheet squared with it on
// three sides, and that outline took the whole page's place. The shade a
// page's edge casts on a sheet below is that sheet's paper dimmed, while ink
// has a tint of its own, and each page is found whole.
TEST(RectangleDetection, ColouredInkAlongASideIsNoSheetsEdgeBelowThePage) {
    expectRoomPhotoFound(scenes::Clutter, 35014, 0.97);
    expectSceneFound(scenes::Dark, 79037, 0.97);
}

// A white page lies on the left leaf of an open book of cream paper, in the
// shadow of a bottle, the book running out of the frame. The page's outline
// is the best found, and the book's in view scores well enough to be taken
// round it as a page round a picture; but the book's lines of print stop at
// the page's side, cut off where it covers them, while the page's margin
// within that side is blank and of other paper: the page lies on the book,
// and it is what the capture takes.
TEST(RectangleDetection, APageLyingOnABooksPrintIsNotTakenForAPictureInTheBook) {
    expectDeskPhotoFound(0, 43016, 0.95);
}

// A held invoice on printed cloth: the outline closed along the top of its
// table's shaded header, the header just within that side and the page's
// white paper beyond it, looks like a tinted sheet lying on white paper. But
// the paper beyond covers most of that outline and the header little of it:
// one sheet runs on past the header, and the whole page is found.
TEST(RectangleDetection, ABandPrintedAcrossASheetIsNoOtherPaperItLiesOn) {
    expectRoomPhotoFound(scenes::Fabric, 33035, 0.95);
}

namespace {

// A page lying across an open book of cream leaves on a dark desk, the
// book's spine a dark line from the book's top edge to its bottom edge; or,
// with printedRule, no book but a rule printed across the page from margin
// to margin through the margins beside a grey picture printed on the page.
cv::Mat onBookPhoto(bool printedRule, const scenes::Corners& page, cv::Size size) {
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(50));
    if (!printedRule) {
        fillQuad(img, {cv::Point2f(90, 70), cv::Point2f(720, 90), cv::Point2f(705, 540), cv::Point2f(75, 520)},
                 cv::Scalar(190, 215, 225));
        cv::line(img, cv::Point(405, 80), cv::Point(390, 530), cv::Scalar(110, 120, 125), 3, cv::LINE_AA);
    }
    fillQuad(img, page, cv::Scalar::all(240));
    if (printedRule) {
        fillQuad(img,
                 {onPage(page, 0.3f, 0.25f), onPage(page, 0.7f, 0.25f), onPage(page, 0.7f, 0.75f),
                  onPage(page, 0.3f, 0.75f)},
                 cv::Scalar::all(130));
        cv::line(img, onPage(page, 0.12f, 0.5f), onPage(page, 0.88f, 0.5f), cv::Scalar::all(110), 3, cv::LINE_AA);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

}  // namespace

// A page on an open book covers the book's spine: the dark line runs from
// the book's edge up to the page's side, and on again beyond its other
// side, so the book's outline, which outscores the page's, is what the page
// lies on, and the page is what the capture takes. Generated photos of pages
// on books on wood, a book's outline first, and a receipt across the spine
// of a book on granite whose leaves are outlines of their own too. A rule
// printed across a page through the margins beside a picture ends at the
// margins, the page's own paper on past its ends: the page round the
// picture is still the one taken.
TEST(RectangleDetection, APageOnABookCoversItsSpineAndIsTakenOverTheBook) {
    const cv::Size size(800, 600);
    for (const bool printedRule : {false, true}) {
        SCOPED_TRACE(printedRule ? "a rule printed through a picture's margins" : "a page across a book's spine");
        const scenes::Corners page =
            printedRule ? scenes::Corners{cv::Point2f(150, 110), cv::Point2f(650, 125), cv::Point2f(640, 480),
                                          cv::Point2f(140, 465)}
                        : scenes::Corners{cv::Point2f(250, 170), cv::Point2f(560, 180), cv::Point2f(550, 440),
                                          cv::Point2f(240, 430)};
        const auto largest = largestReported(onBookPhoto(printedRule, page, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
    expectDeskPhotosFound({{scenes::Wood, 51020, 0.95, false, "a page with a header band on a blank-leaved book"},
                           {scenes::Wood, 15023, 0.95, false, "a blurred page on a book running out of the frame"},
                           {scenes::Dark, 21013, 0.9, false, "a receipt across a book's spine on granite"}});
}

// A magazine page running out of the frame on wood holds a dark picture with
// print running up to its side and the page's white, clipped paper beyond:
// the picture is darker than paper, no sheet lying on the print, and the
// page round it is what the capture takes.
TEST(RectangleDetection, ADarkPictureBesidePrintIsNotTakenForASheetLyingOnIt) {
    expectDeskPhotoFound(scenes::Wood, 47028, 0.6);
}

// A receipt lying across a cutting mat, the frame cutting its corners: an
// outline on the mat's grid lines running under the receipt, closed by the
// frame's borders, scores as well as the receipt, its sides' stretches over
// the paper taken for something lying across them. The receipt keeps its
// own edge across that outline while the grid shows nothing over the paper,
// so the outline lies under the receipt and is not reported, and the
// capture takes the receipt.
TEST(RectangleDetection, AnOutlineRunningUnderAReceiptIsNotTakenForIt) {
    expectShotTaken("dark", 15010, 0.9);
}

// A receipt wholly in view on a brown desk, a mug standing over one of its
// long sides, beside a white sheet running out of the frame past its corner
// or along a border, a pen across the sheet's lower part. The sheet is
// larger round than the receipt, and where it runs out past two corners its
// clean sides outscore the receipt's; but the sheet is cut by the frame and
// the receipt shows all four corners. A sheet at the photo's edge, clear of
// the frame's middle, lies beside what the photo was taken of: the capture
// ends with the receipt, not the sheet nor a piece of it. A sheet over the
// frame's middle is what the photo was taken of, and is taken instead.
TEST(RectangleDetection, AReceiptInViewIsTakenOverASheetCutByTheFrameAtThePhotosEdge) {
    const cv::Size size(640, 480);
    const scenes::Corners receipt{cv::Point2f(392, 40), cv::Point2f(462, 34), cv::Point2f(474, 440), cv::Point2f(404, 446)};
    const struct {
        scenes::Corners sheet;
        bool atEdge;
    } cases[] = {
        {{cv::Point2f(-50, -60), cv::Point2f(260, -120), cv::Point2f(340, 290), cv::Point2f(30, 360)}, true},
        {{cv::Point2f(-90, -60), cv::Point2f(300, -20), cv::Point2f(262, 330), cv::Point2f(-130, 290)}, true},
        {{cv::Point2f(-60, 20), cv::Point2f(350, 10), cv::Point2f(362, 462), cv::Point2f(-50, 470)}, false},
        {{cv::Point2f(-40, 30), cv::Point2f(300, -30), cv::Point2f(330, 300), cv::Point2f(20, 380)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sheet from " << c.sheet[0]);
        cv::Mat img(size, CV_8UC3, cv::Scalar(60, 95, 140));
        fillQuad(img, c.sheet, cv::Scalar::all(245));
        cv::line(img, cv::Point(100, 300), cv::Point(160, 460), cv::Scalar(30, 120, 60), 14, cv::LINE_AA);
        fillQuad(img, receipt, cv::Scalar::all(235));
        printRows(img, receipt, 0.15f, 0.7f, 0.1f, 0.9f, 4, 90);
        cv::circle(img, cv::Point(540, 250), 86, cv::Scalar(40, 170, 220), cv::FILLED, cv::LINE_AA);
        cv::circle(img, cv::Point(540, 250), 72, cv::Scalar::all(45), cv::FILLED, cv::LINE_AA);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto taken = takenByCapture(withNoise(img, 3, 7));
        ASSERT_TRUE(taken.has_value());
        if (c.atEdge) {
            EXPECT_GT(scenes::jaccard(receipt, taken), 0.85);
        } else {
            EXPECT_LT(scenes::jaccard(receipt, taken), 0.5);
            EXPECT_GT(jaccardInView(c.sheet, *taken, size), 0.8);
        }
    }
}


// Two printed sheets of one cream stock lying side by side on a grey-washed
// wooden desk, their ends in line, and a narrow receipt of the same stock
// lying across the gap between them over both their inner ends. The outline
// round both sheets crosses the receipt along its top and bottom, where the
// receipt's paper lies on both hands of the line, alike and far from the
// desk, as a pale clip over a page's side would. But the receipt runs on far
// past the line on either hand, where a clip ends a short way beyond the
// page's edge: nothing covers a side there, and the outline along both
// sheets' outer edges is not found.
TEST(RectangleDetection, AReceiptAcrossTwoSheetsOfItsStockIsNotTakenForAClipOverTheirSides) {
    const cv::Size size(800, 600);
    const scenes::Corners left{cv::Point2f(120, 150), cv::Point2f(380, 146), cv::Point2f(384, 430), cv::Point2f(124, 434)};
    const scenes::Corners right{cv::Point2f(420, 145), cv::Point2f(680, 141), cv::Point2f(684, 425), cv::Point2f(424, 429)};
    const scenes::Corners both{left[0], right[1], right[2], left[3]};
    const cv::Scalar cream(214, 230, 236);
    for (const float shift : {0.0f, -20.0f, 20.0f}) {
        SCOPED_TRACE(testing::Message() << "receipt shifted by " << shift);
        const scenes::Corners receipt{cv::Point2f(340 + shift, 40), cv::Point2f(450 + shift, 36), cv::Point2f(462 + shift, 560),
                                      cv::Point2f(352 + shift, 564)};
        cv::Mat img(size, CV_8UC3, cv::Scalar(132, 138, 140));
        for (int y = 0; y < size.height; y += 23)
            cv::line(img, cv::Point(0, y), cv::Point(size.width, y + 9), cv::Scalar(118, 124, 126), 3);
        for (const auto& sheet : {left, right}) {
            fillQuad(img, sheet, cream);
            printRows(img, sheet, 0.1f, 0.8f, 0.15f, 0.85f, 6, 80);
        }
        fillQuad(img, receipt, cream - cv::Scalar::all(6));
        printRows(img, receipt, 0.12f, 0.75f, 0.25f, 0.7f, 4, 90);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto found = pf::detectRectangles(withNoise(img, 3, 11), anyPage());
        ASSERT_FALSE(found.empty());
        for (const auto& o : found) EXPECT_LT(scenes::jaccard(both, toPixels(o, size)), 0.97);
    }
}

// A picture's edge with brighter paper beyond it goes out to the frame's
// border only with the page running out of view. An invoice with a band
// printed to its top lies wholly in view on a pale pine table: the table
// beyond the band is brighter than it, and the grain backs the sides' lines
// on up to the border, but the table lies on both hands of those lines past
// the page's corners and is of another tint than the band, so the page ends
// at the band's edge. A page cut by the frame, half in a shadow whose edge
// across it is the best outline's side, still goes out to the border over
// its lit part: that is the paper within lit brighter, of the same tint.
// A ruled form on a pale
// speckled stone nearly its paper's colour, near the frame's top: the stone
// passes for more paper beyond the form's end, but the form's own sides are
// clean, well-backed edges, not a block of print's ragged ones, and their
// lines run on over the stone backed only in places, so the form ends where
// it does.
TEST(RectangleDetection, APicturesEdgeGoesOutToTheFrameOnlyWithThePage) {
    expectRoomPhotoFound(scenes::Wood, 21026, 0.97);
    expectDeskPhotoFound(scenes::Fabric, 11, 0.95);
    expectDeskPhotoFound(scenes::Light, 26, 0.95);
}

// A book's spread and a letter held by its sides, each lying on plaid: an
// outline closed along the checks' lines round the page, taking in the cloth
// beside it, outscores the page and is reported first. When the page comes,
// that outline is taken back, and the capture takes the page.
TEST(RectangleDetection, AnOutlineTakingInTheClothRoundAPageGivesWayToThePage) {
    expectRoomPhotoFound(scenes::Fabric, 3004, 0.9);
    expectRoomPhotoFound(scenes::Clutter, 9033, 0.9);
}

// Widening takes a side with a brighter strip beyond it out to where that
// strip ends, as a picture's edge is taken out to its page's end; but the
// strip may be what lies round the page. A receipt on plaid, its side a
// shade off the checks' lines, and a photo print lying on a stack of three
// white sheets on an oak floor, dark to every edge: widened, each outline
// takes in a strip holding the checks', or the sheets' and the floor's,
// colours and little of the page's own, the same colours as lie beyond the
// widened outline. The page keeps its outline as found.
TEST(RectangleDetection, WideningDoesNotCarryAPageOutOverWhatLiesRoundIt) {
    expectRoomPhotosFound({
        {scenes::Fabric, 15005, 0.97, "a receipt on plaid"},
        {scenes::Wood, 15014, 0.97, "a photo print on a stack of white sheets"},
    });
}

// Pages whose side as found has a brighter strip beyond it that is no
// margin of theirs: a magazine page with a picture to its top on a white
// sheet of a stack on granite, a magazine page among a keyboard, a book and
// a laptop, an open book by papers on a cherry table, a spread on felt with
// a sheet beyond its top. Widening takes the side out over that strip, but
// the page's sides next to it, run on past its corners, part nothing there:
// the ground beyond them lies on both hands. Each page keeps that side.
TEST(RectangleDetection, PagesByOtherPaperAreNotWidenedOverIt) {
    expectDeskPhotosFound({{scenes::Dark, 15009, 0.97, false, "a magazine page with a picture to its top on a sheet"},
                           {scenes::Clutter, 43035, 0.97, false, "a magazine page among a keyboard, a book and a laptop"}});
    expectRoomPhotosFound({{scenes::Clutter, 15032, 0.97, "an open book by papers on a cherry table"},
                           {scenes::Clutter, 1029, 0.93, "a spread on felt by a sheet beyond its top"}});
}

// A worksheet lies alone on gingham. Its outline is the best found; a near
// copy of it running its corner out over the checks holds all of it but that
// corner's sliver and lies on the same paper, as a page lying on a sheet a
// little larger than it does. But a page on sheets is smaller than their
// outline: the larger copy is no page on the worksheet, and the worksheet
// keeps its place.
TEST(RectangleDetection, AnOutlineLargerThanThePageIsNotTakenForAPageLyingOnIt) {
    expectRoomPhotoFound(scenes::Fabric, 21002, 0.97);
}

// Pages held by a hand reaching in from beyond the frame, its fingers lying
// over one of the page's sides: a legal pad held on its left side on dark
// granite, a white page and a recycled one held on their right or top side by
// two fingers each, a letter on a pale floor with three fingers over its left
// side, and a blue page on woven cloth held by two hands over its left side,
// its far corner cut off by the frame (the page running out of view itself is
// no reason to keep the hands with it). The lines of the hand or the arm close
// an outline round the page and the strip beside it out to the frame's border,
// which outscores the page's own, its side broken by the fingers; the page is
// what the capture takes. Pages running out of the frame past things across
// them that are no fingers keep the outline out to the border: a shadow
// falling across a page, a card's coloured band along its top with a side
// fitted a little askew of the band's edge, and a thin page's fold with the
// checked cloth showing through on both hands of it.
TEST(RectangleDetection, APageHeldByAHandIsNotJoinedToTheHand) {
    expectDeskPhotoFound(scenes::Dark, 43014, 0.97);
    expectDeskPhotoFound(scenes::Dark, 51024, 0.97);
    expectDeskPhotoFound(scenes::Wood, 18, 0.97);
    expectRoomPhotoFound(scenes::Light, 1030, 0.95);
    expectDeskPhotoFound(scenes::Fabric, 43016, 0.95);
    expectSceneFound(scenes::Dark, 25000, 0.97);
    expectShotTaken("light", 51021, 0.97);
    expectShotTaken("clutter", 15011, 0.97);
}

// Pages held by one end, the fingers over that end, a rule printed near it
// (a form's box on a stack of forms on knit cloth, a recycled sheet on a
// clipboard held in hands): the rule's outline with the page's three other
// sides outscores the page, whose end the fingers break, and its near copies
// push the page far down the list. The page's sides run on past the rule
// into the hand, and the page is taken. A folded page running out of the
// frame on wood keeps its outline out to the border: its fold is a line
// across its paper too, but no end of it shows in view for fingers to hold.
TEST(RectangleDetection, APageHeldByItsEndIsTakenPastARuleShortOfTheHand) {
    expectRoomPhotoFound(scenes::Fabric, 21013, 0.93);
    expectDeskPhotosFound({
        {scenes::Wood, 43009, 0.95, false, "a recycled sheet on a clipboard held in hands"},
        {scenes::Wood, 21017, 0.84, false, "a folded page running out of the frame on wood"}});
}

namespace {

// A magazine page on a dark desk, a column of cream paper with print lines
// on its left and a picture printed to its right end (green below blue),
// held by `fingers` fingers lying over its top side above the picture, each
// rounded (lit along its middle, shaded at its flanks) and reaching from
// beyond the side onto the paper; with a little noise.
cv::Mat magazineHeldOverItsPicture(const scenes::Corners& page, int fingers, cv::Size size) {
    const auto [tl, tr, br, bl] = page;
    constexpr float kColumn = 0.55f;
    const cv::Point2f ct = tl + (tr - tl) * kColumn, cb = bl + (br - bl) * kColumn;
    cv::Mat img(size, CV_8UC3, cv::Scalar(46, 36, 34));
    fillQuad(img, {tl, ct, cb, bl}, cv::Scalar(200, 232, 240));
    const cv::Point2f mt = ct + (cb - ct) * 0.45f, mb = tr + (br - tr) * 0.45f;
    fillQuad(img, {ct, tr, mb, mt}, cv::Scalar(215, 160, 90));
    fillQuad(img, {mt, mb, br, cb}, cv::Scalar(50, 140, 45));
    for (int k = 1; k < 14; ++k) {
        const float f = 0.08f + 0.84f * float(k) / 14;
        const cv::Point2f a = tl + (bl - tl) * f, b = ct + (cb - ct) * f;
        cv::line(img, a + (b - a) * 0.08f, a + (b - a) * 0.92f, cv::Scalar(70, 70, 70), 2, cv::LINE_AA);
    }
    const cv::Point2f along = (tr - tl) * (1 / float(cv::norm(tr - tl))), out(along.y, -along.x);
    for (int k = 0; k < fingers; ++k) {
        const cv::Point2f base = ct + (tr - ct) * (0.15f + 0.7f * float(k) / std::max(1, fingers - 1));
        // Three bands across the finger's width: a shaded flank, the lit
        // middle and the other flank.
        const float widths[] = {-17.f, -8.f, 8.f, 17.f};
        const cv::Scalar shades[] = {cv::Scalar(70, 110, 170), cv::Scalar(120, 175, 240), cv::Scalar(85, 125, 190)};
        for (int b = 0; b < 3; ++b)
            fillQuad(img, {base + along * widths[b] + out * 90.f, base + along * widths[b + 1] + out * 90.f,
                           base + along * widths[b + 1] - out * 35.f, base + along * widths[b] - out * 35.f},
                     shades[b]);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 3, 17);
}

}  // namespace

// A magazine page held by fingers lying over its top side above the
// picture printed to its right end: the column of paper on its left, closed
// at the picture's edge, shows every side clear while the fingers break the
// page's own top, and outscores the page. But the page's top and bottom run
// on as one line each past the column's corners, the fingers, warmer than
// the paper, lie across the top there, and the strip beyond the column is
// print of colours the desk round the page nowhere shows: the page is taken
// whole. So is a generated magazine page held by its corner in a room.
TEST(RectangleDetection, APageHeldOverAPictureIsTakenPastThePicturesEdge) {
    expectRoomPhotoFound(scenes::Dark, 1002, 0.95);
    const cv::Size size(800, 600);
    const scenes::Corners poses[] = {
        {cv::Point2f(130, 110), cv::Point2f(640, 95), cv::Point2f(655, 490), cv::Point2f(140, 505)},
        {cv::Point2f(160, 150), cv::Point2f(620, 70), cv::Point2f(690, 430), cv::Point2f(225, 520)},
        {cv::Point2f(110, 90), cv::Point2f(600, 160), cv::Point2f(560, 540), cv::Point2f(80, 470)},
    };
    for (const auto& page : poses) {
        for (const int fingers : {3, 4, 5}) {
            SCOPED_TRACE(page[1].y * 10 + float(fingers));
            const auto largest = largestReported(magazineHeldOverItsPicture(page, fingers, size));
            ASSERT_TRUE(largest);
            EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
        }
    }
}

namespace {

// A receipt of print on a dark desk, held by a hand reaching in from below:
// `fingers` fingers side by side, each `halfWidth` pixels either side of its
// middle, rounded at its tip (a lit middle between shaded flanks), reaching
// up across the receipt's bottom side from `fromU` along it to `tipV` of the
// way down from its top (see onPage), the palm below; with a little noise.
cv::Mat receiptUnderFingers(const scenes::Corners& receipt, int fingers, float halfWidth, float fromU, float tipV,
                            cv::Size size) {
    const auto [tl, tr, br, bl] = receipt;
    cv::Mat img(size, CV_8UC3, cv::Scalar(46, 36, 34));
    fillQuad(img, receipt, cv::Scalar(232, 236, 236));
    printWords(img, receipt, 0.15f, 0.85f, 70, 2);
    const float bottom = float(cv::norm(br - bl));
    const cv::Point2f along = (br - bl) * (1 / bottom), up(along.y, -along.x);
    const cv::Scalar flank(80, 120, 185), lit(120, 175, 240);
    const cv::Point2f palm = bl + (br - bl) * 0.25f - up * 260.f;
    const int palmHalf = int(1.2f * halfWidth * float(fingers));
    cv::ellipse(img, palm, cv::Size(palmHalf + 20, 150), 0, 0, 360, flank, cv::FILLED, cv::LINE_AA);
    cv::ellipse(img, palm, cv::Size(palmHalf, 130), 0, 0, 360, lit, cv::FILLED, cv::LINE_AA);
    for (int k = 0; k < fingers; ++k) {
        const float u = fromU + 2 * halfWidth / bottom * float(k);
        const cv::Point2f base = bl + (br - bl) * u - up * 200.f, tip = onPage(receipt, u, tipV - 0.1f * std::abs(float(k) - 1));
        cv::line(img, base, tip, flank, int(2 * halfWidth), cv::LINE_AA);
        cv::line(img, base, tip, lit, int(halfWidth), cv::LINE_AA);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 3, 17);
}

}  // namespace

// A receipt held by three fingers laid side by side across its bottom side
// near its left end: the stretch of the receipt beside them, closed along
// the last finger's edge, shows every side clear while the fingers break
// the receipt's own bottom, and outscores the receipt. But beyond that side
// lies skin along the finger and the receipt's own paper past its tip: the
// receipt runs on under the fingers, and is found whole.
TEST(RectangleDetection, AReceiptBesideTheFingersHoldingItIsFoundWhole) {
    const cv::Size size(800, 600);
    const scenes::Corners receipt{cv::Point2f(150, 130), cv::Point2f(640, 70), cv::Point2f(680, 350), cv::Point2f(190, 410)};
    const struct {
        float halfWidth, fromU;
    } hands[] = {{32, 0.0f}, {28, 0.05f}, {32, 0.05f}};
    for (const auto& h : hands) {
        SCOPED_TRACE(h.halfWidth * 100 + h.fromU * 100);
        const auto largest = largestReported(receiptUnderFingers(receipt, 3, h.halfWidth, h.fromU, 0.3f, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(receipt, *largest), 0.85);
    }
}

// A kraft envelope with a white address label on a pale desk: the label is
// the brightest tenth of the envelope's outline, and the kraft around it,
// against the label's white, has skin's hue. But kraft is flat, lit alike
// all over, where fingers are round and shade off across their width: the
// envelope holds no hand, and is found round its own sides, not as the label.
TEST(RectangleDetection, AKraftEnvelopeWithAWhiteLabelIsNotTakenForAHand) {
    const cv::Size size(800, 600);
    const scenes::Corners envelope{cv::Point2f(150, 120), cv::Point2f(650, 100), cv::Point2f(660, 440), cv::Point2f(160, 470)};
    const struct {
        double desk;
        float fromU, toU, fromV, toV;
    } cases[] = {{215, 0.35f, 0.85f, 0.45f, 0.8f}, {200, 0.3f, 0.75f, 0.35f, 0.75f}, {60, 0.4f, 0.9f, 0.5f, 0.85f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desk + c.fromU);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(c.desk));
        fillQuad(img, envelope, cv::Scalar(105, 150, 190));
        const scenes::Corners label{onPage(envelope, c.fromU, c.fromV), onPage(envelope, c.toU, c.fromV),
                                    onPage(envelope, c.toU, c.toV), onPage(envelope, c.fromU, c.toV)};
        fillQuad(img, label, cv::Scalar(240, 242, 242));
        for (float v = 0.2f; v < 0.8f; v += 0.2f)
            cv::line(img, onPage(label, 0.1f, v), onPage(label, 0.7f, v), cv::Scalar::all(50), 3, cv::LINE_AA);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        img = withNoise(img, 3, 11);
        const auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(envelope, toPixels(found.front(), size)), 0.95);
    }
}

// Pages whose own sides lie along a desk's grain or a slate's streaks, their
// print (a form's table, a report's columns) running close within them: the
// lines beside such a side are backed beyond it by the grain, and within it
// by the print or its own blurred edge, as beside a plank's seam; but those
// on one hand of it only are mostly backed, and it parts paper from the
// desk. The page is taken round its print, not the print's outline for it.
TEST(RectangleDetection, APagesSideAlongTheDesksGrainIsNotTakenForASeam) {
    expectDeskPhotoFound(scenes::Wood, 22, 0.94);
    expectDeskPhotoFound(scenes::Wood, 15013, 0.92);
    expectRoomPhotoFound(scenes::Clutter, 15025, 0.9);
}

// A grey worksheet on a teak table in a room, running out of the frame on
// the right: its bottom side lies along the table's grain, the lines beyond
// it backed by the grain and those within by the worksheet's print, as on
// both hands of a seam; but the colour steps from paper to dark wood across
// it, with no paper beyond, and the outline closed by the border is the
// page's, not the book beside it. Pages on striped cloth running out of the
// frame, a side laid along a pale stripe's edge (of a cloth whose stripes
// differ as much as paper and wood), keep their own outline: the next pale
// stripe lies just beyond that edge.
TEST(RectangleDetection, APagesSideAlongTheGrainAtTheFramesBorderIsNotTakenForASeam) {
    expectRoomPhotoFound(scenes::Clutter, 21029, 0.95);
    const struct {
        int kind;
        unsigned seed;
        double atLeast;
    } striped[] = {{scenes::Fabric, 19, 0.95}, {scenes::Fabric, 21027, 0.95}};
    for (const auto& p : striped) expectDeskPhotoFound(p.kind, p.seed, p.atLeast);
}

// A magazine page on oak planks with a hand's four fingers lying side by side
// over one of its sides: each finger covers a stretch of the side, the
// page's edge showing only in the narrow gaps between them. The side's line
// runs on, clearly backed, beyond the fingers at either end, and the page is
// found whole, not the picture printed on it. A side whose line runs on
// clearly backed right next to a run still has it counted when another run
// follows it to the side's end: an invoice on a bedsheet with pens lying
// over its corner, a sheet of print half out of the frame beside it, is the
// invoice, not that sheet.
TEST(RectangleDetection, FingersSideBySideOverASideStillLeaveItThePages) {
    expectRoomPhotoFound(scenes::Wood, 15009, 0.95);
    expectRoomPhotoFound(scenes::Clutter, 27029, 0.95);
}

// An open book seen at a slant, running out of the frame: each leaf is an
// outline of its own, the gutter's shade between them, and the capture
// takes the spread round both.
TEST(RectangleDetection, TheLeavesOfAnOpenBookAreJoinedAcrossTheGutter) {
    expectShotTaken("light", 15038, 0.85);
}

// An open book or a folded letter whose one part is the best outline: that
// part's side within the whole is a valley of shade with the same paper on
// both hands, and the outline running the part's other three sides on past
// it, out of the frame or not, is taken for the spread or the letter.
TEST(RectangleDetection, ALeafRunsOnAcrossItsGutterToTheSpread) {
    expectShotTaken("fabric", 15032, 0.95);  // a cream spread on gingham, one leaf cut by the frame
    expectRoomPhotoFound(scenes::Light, 21000, 0.95);  // a letter folded in three, on tiles
}

// A letter folded in three and opened again lies on a pale desk, its last
// panel blank and tilted to the light apart from the two before it: across
// the fold the paper steps in brightness by 9 grey levels with no shade
// along the fold, and the blank panel, tilted towards the camera, shows
// wider than the rest, so the outline of the two printed panels outscores
// the letter's and the blank panel looks like a sheet showing below them. A
// fold has the same paper, lit differently, on both hands and casts no
// shadow: the letter is found whole whether its far panel is the brighter or
// the duller. A sheet lying on a lower one squared with it shades the lower
// paper along its end, and is found alone.
TEST(RectangleDetection, ALetterFoldedInThreeIsFoundPastAFoldThatStepsInBrightness) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(230, 90), cv::Point2f(560, 100), cv::Point2f(552, 520), cv::Point2f(222, 510)};
    const cv::Scalar desk(208, 214, 220);
    const struct {
        const char* what;
        double step;  // the far panel's grey less the printed panels'
        bool shaded;  // a shadow along the fold: a sheet's end on a lower sheet
    } cases[] = {{"the far panel brighter", 9, false}, {"the far panel duller", -9, false}, {"a sheet on a lower one", 9, true}};
    // The printed panels' grey, the fold's place down the page, and how far
    // the far panel's corners show beyond the printed panels' sides, in
    // pixels.
    constexpr double kPaper = 200;
    constexpr float kFold = 2.0f / 3, kBent = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, desk);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        const cv::Point2f left(-kBent, 0), right(kBent, 0);
        const scenes::Corners far{at(0, kFold), at(1, kFold), page[2] + right, page[3] + left};
        fillQuad(img, far, cv::Scalar::all(kPaper + c.step));
        const scenes::Corners printed{page[0], page[1], at(1, kFold), at(0, kFold)};
        fillQuad(img, printed, cv::Scalar::all(kPaper));
        if (c.shaded) {
            const cv::Point2f down = at(0, kFold + 0.02f) - at(0, kFold);
            fillQuad(img, {far[0], far[1], far[1] + down, far[0] + down}, cv::Scalar::all(kPaper + c.step - 30));
        }
        printRows(img, page, 0.1f, 0.85f, 0.08f, kFold - 0.06f, 6, 60);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 67), anyPage());
        ASSERT_FALSE(found.empty());
        const scenes::Corners whole{page[0], page[1], far[2], far[3]};
        EXPECT_GT(scenes::jaccard(c.shaded ? printed : whole, toPixels(found.front(), size)), 0.95);
    }
}

// Room photos of letters folded and opened again, held by fingers at the
// fold's end: the clean panel is the best outline, the letter's own outline
// is no candidate or runs out past the frame, and the panel's sides run on
// across the fold only as far as a line of print on the next panel (the
// left margin of a letter's body, a table's border), with the same paper on
// both hands of it. That run is no letter; the panels are joined instead:
// a letter folded in three on a teak table, and an invoice folded in two
// running out of the frame on a walnut floor.
TEST(RectangleDetection, RoomPhotosOfFoldedLettersRunOnPastPrintToTheirOtherPanels) {
    expectRoomPhotosFound({{scenes::Wood, 35020, 0.95, "a letter folded in three, fingers at the fold, on teak"},
                           {scenes::Dark, 35022, 0.85, "an invoice folded in two, cut by the frame, on walnut"}});
}

// A worksheet folded in three and opened again on an oak floor, a hand
// reaching in over its side: the page, wholly in view, is the best outline,
// and its top and bottom sides carried on past the fingers to the frame,
// closed along the hand's edge from a corner in view, make an outline nearly
// as good that runs out of the frame. That one is not reported beside the
// page, which the capture, taking the largest outline, would lose to it.
TEST(RectangleDetection, RoomPhotoOfPageIsNotJoinedToHandRunningOutOfFrame) {
    expectRoomPhotoFound(scenes::Clutter, 23027, 0.95);
}

// A page running out of the frame lying on a document that runs out of it
// too: the page's two sides carried on over the document to its far edge
// close an outline round both that leaves the frame, sharing three of the
// page's sides. The page's fourth side is a sheet's edge on other paper,
// and the document's paper shows on either side of the page's lines past
// its corners, so the page keeps its place. A spread running out of the
// frame past one leaf still runs on across the gutter, the same paper on
// both sides of it.
TEST(RectangleDetection, APageOnADocumentRunningOutOfTheFrameIsNotJoinedToIt) {
    const struct {
        const char* background;
        int seed;
        double atLeast;
        const char* what;
    } cases[] = {
        {"clutter", 51015, 0.9, "a book's page on a document, both cut by the frame"},
        {"fabric", 51011, 0.95, "a spread running out of the frame past one leaf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectShotTaken(c.background, c.seed, c.atLeast);
    }
}

// A receipt on oak planks in a room: a plank's stretch beside it, closed by
// two seams and the receipt's long side, scores nearly as well as the
// receipt, and with the receipt's paper bright beyond that side it would go
// out over the receipt as round a picture on a page. The receipt is too
// narrow for the capture's request; what that request reports must leave it
// alone (it would be the outline the capture takes, and the fallback to any
// proportions would never run), and a request of any proportions finds it.
TEST(RectangleDetection, APatchOfPlanksClosedOnAReceiptsSideIsNotReportedOverIt) {
    const int seed = 7027;
    const rooms::Photo photo = rooms::makePhoto(scenes::Wood, seed, rooms::frameSize("4:3", seed));
    SCOPED_TRACE(photo.recipe);
    const std::vector<cv::Point2f> receipt(photo.corners.begin(), photo.corners.end());
    for (const auto& c : mixReported(photo.image)) {
        std::vector<cv::Point2f> common;
        const double shared = cv::intersectConvexConvex(receipt, std::vector<cv::Point2f>(c.begin(), c.end()), common, true);
        EXPECT_LT(shared, 0.1 * cv::contourArea(receipt));
    }
    const auto found = pf::detectRectangles(photo.image, anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(photo.corners, toPixels(found.front(), photo.image.size())), 0.95);
}

// A thin rolled receipt on a walnut table in a room, a pink sticky note
// beside it scoring nearly as well. The receipt is too narrow for the
// capture's request, which reports the largest of the rest for the capture
// to take; only when it reports nothing does the capture fall back to any
// proportions. What the capture ends with is the receipt, not the note.
TEST(RectangleDetection, ANoteBesideAReceiptTooNarrowForTheRequestIsNotTakenForIt) {
    expectRoomPhotoFound(scenes::Clutter, 7006, 0.9, takenByCapture);
}

// A narrow receipt on a dark glass desk, a stretch of the desk lit beside it
// and running out of the frame: an outline round the receipt and that lit
// stretch, closed by the receipt's long side and end and the light's edges,
// holds nothing as bright as paper beyond the receipt. The receipt is too
// narrow for the capture's request; that outline must not be reported for
// the capture to take, and the fallback to any proportions finds the
// receipt.
TEST(RectangleDetection, AReceiptJoinedToALitStretchOfDeskIsNotReportedForIt) {
    const desk::Photo photo = desk::makePhoto(scenes::Dark, 51014);
    SCOPED_TRACE(photo.recipe);
    const auto taken = takenByCapture(photo.scene.image);
    ASSERT_TRUE(taken);
    EXPECT_GT(scenes::jaccard(photo.scene.corners, *taken), 0.9);
}

// A rolled receipt on a navy and maroon checked cloth in a room: a patch of
// the checks beside it, closed by two of the cloth's lines and the frame's
// side of the receipt, meets the receipt along its long side end to end, as
// the parts of a page split by a crease meet. Joined to it, the receipt
// would be taken with a stretch of cloth as wide as itself; the patch ends
// on the cloth seen beyond the receipt's other sides, not on paper, and the
// capture takes the receipt alone.
TEST(RectangleDetection, AReceiptIsNotJoinedToAPatchOfTheClothBesideIt) {
    expectRoomPhotoFound(scenes::Fabric, 55036, 0.95, takenByCapture);
}

// Pages whose outlines score from 0.5 to 0.64, below what a live frame's
// confidence would make of them for the capture's request: a folded
// coloured page on stripes in glare, and an off-white page on a stack of
// paper on granite. On stills they are reported and are the largest outline
// the capture takes.
TEST(RectangleDetection, APageScoringModestlyOnAStillIsStillReported) {
    expectDeskPhotoFound(scenes::Fabric, 10, 0.95);
    expectDeskPhotoFound(scenes::Light, 133, 0.6);
}

// A white page with a mauve band printed to its end along its foot (a
// magazine's picture bled off the page) lies on a desk of nearly the band's
// colour, a pen lying across one end of the band and out over the desk
// beyond the page's side. That end shows neither the band nor the desk,
// only the pen on both sides of it: the band's other end still shows, and
// so does the page's side past the pen, so the page is found with its band,
// as it is with no pen at all, whichever end the pen lies across, and so
// it is with a thumb over one end, hiding the page's side past it too. A page
// with no band, its shadow along its foot and the pen across the shadow's
// end, is found without the shadow: that strip is the desk dimmed. In
// generated photos, a magazine page on a cluttered desk keeps the blue
// picture bled off its foot with a pencil across the picture's end, and an
// open book whose corner lies under another book is not run out over the
// dark edge of its own cover.
TEST(RectangleDetection, APenAcrossOneEndOfABandLeavesThePageItsBand) {
    expectDeskPhotoFound(scenes::Clutter, 43032, 0.97);
    expectRoomPhotoFound(scenes::Clutter, 1014, 0.97);
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(220, 90), cv::Point2f(580, 104), cv::Point2f(570, 520), cv::Point2f(206, 508)};
    const cv::Scalar desk(120, 105, 155);
    const struct {
        const char* what;
        bool pen, shadow;
        float end;  // where along the page's foot the pen crosses it
        bool thumb = false;  // a thumb over the band's left end instead
    } cases[] = {{"no pen", false, false, 0},
                 {"a pen across the band's right end", true, false, 1},
                 {"a pen across its left end", true, false, 0},
                 {"a pen across the end of the page's shadow", true, true, 1},
                 {"a thumb over the band's left end", false, false, 0, true}};
    constexpr float kBand = 0.12f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, desk);
        // With a shadow the page is the part above the strip the band takes.
        const scenes::Corners sheet =
            c.shadow ? scenes::Corners{page[0], page[1], onPage(page, 1, 1 - kBand), onPage(page, 0, 1 - kBand)} : page;
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        fillQuad(img, sheet, cv::Scalar(226, 232, 236));
        fillQuad(img, {at(0, 1 - kBand), at(1, 1 - kBand), at(1, 1), at(0, 1)}, c.shadow ? desk * 0.75 : cv::Scalar(150, 100, 130));
        for (float v = 0.08f; v < 0.8f; v += 0.05f)
            for (float u = 0.1f; u < 0.8f; u += 0.14f) {
                const cv::Point2f p = at(u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 34, 7), cv::Scalar::all(70), cv::FILLED);
            }
        if (c.pen) {
            const cv::Point2f over = at(c.end, 1 - kBand / 2), out = at(c.end + (c.end > 0.5f ? 0.25f : -0.25f), 1 - kBand * 2.5f);
            const cv::Point2f in = over + (over - out) * 0.3f;
            cv::line(img, cv::Point(out), cv::Point(in), cv::Scalar(40, 140, 225), 16, cv::LINE_AA);
        }
        // The thumb holds the page's corner down: it hides the band's end,
        // the page's side past it and a stretch of the desk beyond.
        if (c.thumb)
            cv::ellipse(img, cv::Point(at(0.04f, 1 - kBand)), cv::Size(55, 95), 0, 0, 360, cv::Scalar(120, 150, 205), cv::FILLED,
                        cv::LINE_AA);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 53), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(sheet, toPixels(found.front(), size)), 0.97);
    }
}

// A white page with a mauve or a blue band printed to its end along its foot
// lies on a green cloth, its foot along a stripe of the cloth of nearly the
// band's colour. Along the band's outer edge the two barely differ, and the
// page's foot would be taken out over the stripe to its far edge; but the
// band's ends show against the green beyond the page's sides, and the band
// is ink, far darker than the paper: the page is found with its band and no
// more. A strip of the cloth beside a page has no ends of its own.
TEST(RectangleDetection, ABandOfNearlyTheClothsColourIsKeptWhereItsEndsShow) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(220, 90), cv::Point2f(580, 104), cv::Point2f(570, 500), cv::Point2f(206, 488)};
    const cv::Scalar cloth(90, 150, 100), paper(226, 232, 236);
    const struct {
        const char* what;
        cv::Scalar band, stripe;
    } cases[] = {{"a mauve band by a mauve stripe", cv::Scalar(150, 100, 130), cv::Scalar(155, 96, 135)},
                 {"a blue band by a blue stripe", cv::Scalar(150, 90, 40), cv::Scalar(146, 94, 45)}};
    constexpr float kBand = 0.12f, kStripe = 0.1f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cloth);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        // The stripe runs across the frame beyond the page's foot.
        const cv::Point2f left = at(0, 1), right = at(1, 1), along = (right - left) * 4.0f, down = at(0, 1 + kStripe) - left;
        fillQuad(img, {left - along, right + along, right + along + down, left - along + down}, c.stripe);
        fillQuad(img, page, paper);
        fillQuad(img, {at(0, 1 - kBand), at(1, 1 - kBand), at(1, 1), at(0, 1)}, c.band);
        printRows(img, page, 0.1f, 0.8f, 0.08f, 0.8f, 7, 70);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 59), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    }
}

// A white page folded across its length, with a band printed along its far
// end (a letter's or an invoice's coloured edge), lies on a plain maroon
// cloth. The panel beyond the fold tilts towards the camera and shows a few
// pixels wider than the rest, so the lines through the page's flat part run
// across the band just short of its ends: each end has the band's colour on
// both hands of the line, with the band's own end just beyond it. Tilted
// away from the camera, the panel shows a few pixels narrower, so those lines
// run over the cloth just past the band's ends, the cloth on both hands of
// the line and the band's own end just within it. The page is found with its
// band, on either side and either way bent; a column of checks beside a page
// is not taken so (see AnOutlineTakingInTheChecksBesideAPageIsNotReportedRoundIt),
// the band's colour lying round the page there.
TEST(RectangleDetection, ABandBeyondAFoldIsKeptWhereThePagesSidesBend) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(200, 120), cv::Point2f(600, 132), cv::Point2f(590, 488), cv::Point2f(194, 476)};
    const cv::Scalar cloth(70, 40, 110), paper(226, 236, 240), orange(50, 130, 235);
    // How far the panel beyond the fold shows beyond the flat part's sides
    // (within them where negative), in pixels.
    const struct {
        const char* what;
        bool left;  // the band along the left end, else the right
        float bent;
    } cases[] = {{"a band beyond a fold on the left, shown wider", true, 7},
                 {"a band beyond a fold on the right, shown wider", false, 7},
                 {"a band beyond a fold on the left, shown narrower", true, -7},
                 {"a band beyond a fold on the right, shown narrower", false, -7}};
    // The band's share of the page's width.
    constexpr float kBand = 0.05f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cloth);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        const float endU = c.left ? 0 : 1, foldU = c.left ? kBand : 1 - kBand;
        const cv::Point2f up(0, -c.bent), down(0, c.bent);
        const scenes::Corners panel{at(endU, 0) + up, at(foldU, 0) + up, at(foldU, 1) + down, at(endU, 1) + down};
        fillQuad(img, panel, orange);
        const scenes::Corners flat = c.left ? scenes::Corners{at(foldU, 0), page[1], page[2], at(foldU, 1)}
                                            : scenes::Corners{page[0], at(foldU, 0), at(foldU, 1), page[3]};
        fillQuad(img, flat, paper);
        printRows(img, page, c.left ? 0.2f : 0.08f, c.left ? 0.92f : 0.8f, 0.1f, 0.85f, 7, 70);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const scenes::Corners whole = c.left ? scenes::Corners{panel[0], page[1], page[2], panel[3]}
                                             : scenes::Corners{page[0], panel[0], panel[3], page[3]};
        auto found = pf::detectRectangles(withNoise(img, 3, 61), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(whole, toPixels(found.front(), size)), 0.97);
    }
}

// A page with a dark band printed along its end, where the outline standing
// out best is a stretch of the page reaching over the band and the whole
// page's outline stops at the band's inner edge: a letter folded in half on
// white laminate, its left half bent at the fold so that the whole page's top
// side, fitted along the right half, meets the band's inner edge off its
// corner, and a magazine page on dotted cloth with a band along its top and
// a dark picture printed to its bottom end. The capture takes the largest
// outline reported: the whole page, gone out over its band to the best
// outline's edge.
TEST(RectangleDetection, AWholePageShortOfItsBandGoesOutOverItToTheBestOutlinesEdge) {
    expectRoomPhotoFound(scenes::Clutter, 1004, 0.95);
    expectDeskPhotoFound(scenes::Fabric, 51008, 0.95);
}

// A white page with a navy band printed to its end along its top lies on a
// wood-coloured desk, one corner at the band's end folded over onto the
// page. That end of the band no longer runs on along the page's side, but
// the band's other end does, and the band's outer edge runs across the
// page's end and stops where the page's sides meet it: the page is found
// with its band, whichever corner is folded. A page lying against a navy
// board beyond its top, the same corner folded, is found without the board:
// the board's edge runs on past the page's sides. In generated photos, an
// invoice on a cluttered desk keeps its dark footer band beside a keyboard.
TEST(RectangleDetection, ABandSpanningThePagesEndIsKeptPastAFoldedCorner) {
    expectRoomPhotoFound(scenes::Clutter, 21021, 0.97);
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(220, 90), cv::Point2f(580, 104), cv::Point2f(570, 500), cv::Point2f(206, 488)};
    const cv::Scalar desk(70, 130, 190), paper(226, 232, 236), navy(110, 50, 30);
    const struct {
        const char* what;
        float corner;  // 0 for the top-left corner folded, 1 for the top-right, else none
        bool board;    // a navy board beyond the page's top rather than a band printed on it
    } cases[] = {{"no corner folded", -1, false},
                 {"the band's left end folded over", 0, false},
                 {"its right end folded over", 1, false},
                 {"a board beyond the page's top, its left corner folded over", 0, true}};
    constexpr float kBand = 0.05f, kEar = 0.06f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, desk);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        // The board runs on past the page's sides; a band lies on the page.
        const scenes::Corners sheet = c.board ? scenes::Corners{at(0, kBand), at(1, kBand), page[2], page[3]} : page;
        const float from = c.board ? -0.3f : 0.f, to = c.board ? 1.3f : 1.f;
        fillQuad(img, sheet, paper);
        fillQuad(img, {at(from, 0), at(to, 0), at(to, kBand), at(from, kBand)}, navy);
        printRows(img, page, 0.1f, 0.8f, 0.12f, 0.8f, 7, 70);
        if (c.corner >= 0) {
            // The desk shows where the corner was; the paper's back lies on
            // the page within the fold.
            const float du = c.corner == 0 ? kEar : -kEar;
            const cv::Point2f tip = onPage(sheet, c.corner, 0), p = onPage(sheet, c.corner + du, 0),
                              q = onPage(sheet, c.corner, 0.9f * kEar);
            const std::vector<cv::Point> gone{cv::Point(tip), cv::Point(p), cv::Point(q)},
                flap{cv::Point(p), cv::Point(q), cv::Point(p + q - tip)};
            cv::fillConvexPoly(img, gone, desk, cv::LINE_AA);
            cv::fillConvexPoly(img, flap, cv::Scalar(205, 210, 214), cv::LINE_AA);
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 61), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(sheet, toPixels(found.front(), size)), 0.97);
    }
}

// An off-white page lies square on gingham whose checks run along its sides:
// the outline round the page and a column of checks beside it, closed along
// the checks' edges, passes for the page with a band printed along that
// side, and is not taken. Pages with a real band keep it: a magazine page
// with its band beyond a fold on stripes, and one on wood with a hand over
// its band, whose colours are like the wood's.
TEST(RectangleDetection, AColumnOfChecksBesideAPageIsNotTakenForABandPrintedOnIt) {
    const struct {
        int kind;
        unsigned seed;
    } cases[] = {{scenes::Fabric, 15032}, {scenes::Fabric, 15020}, {scenes::Wood, 21006}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        expectDeskPhotoFound(c.kind, c.seed, 0.93);
    }
}

// A receipt lying on a sheet on a dark desk, out of focus and blurred by
// motion, a legal page with a red margin rule on a cluttered desk, a shadow
// across it, and a folded page with a printed header on pale granite,
// running out of the frame: the line search finds segments along only part
// of one long side, which end further short of a corner than a side may
// fade, while the side across ends there. The two still meet at that corner,
// and the page is found whole rather than closed along the sheet below, at
// the margin rule or at the fold. A receipt on tiles with a dashed rule printed across it is not
// cut off at that rule: the receipt's long sides run on through it, and mark
// no corner there.
TEST(RectangleDetection, ASideFoundAlongPartOfItsLengthStillMeetsTheSideEndingAtItsCorner) {
    {
        // Narrower than the capture's request allows: asked for as its
        // fallback asks, for a page of any proportions.
        const desk::Photo photo = desk::makePhoto(scenes::Dark, 19);
        SCOPED_TRACE(photo.recipe);
        const auto found = pf::detectRectangles(photo.scene.image, anyProportions());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(photo.scene.corners, toPixels(found.front(), photo.scene.image.size())), 0.92);
    }
    expectDeskPhotoFound(scenes::Clutter, 54, 0.97);
    expectDeskPhotoFound(scenes::Light, 21041, 0.95, true);
    expectRoomPhotoFound(scenes::Light, 1003, 0.97);
}

// Photos of a page running out of the frame: on a light desk on its right,
// a corner past the top, and on dark glass at the top and the bottom, lit
// unevenly. A line along its print has paper on either side, the same or a
// little lighter beyond it, and is not the page's end, so the outline the
// capture takes runs on to the frame's border, as far as the page is in view.
TEST(RectangleDetection, APageRunningOutOfTheFrameIsNotEndedAtLinesAcrossIt) {
    expectDeskPhotoFound(scenes::Light, 111, 0.95, true);
    expectDeskPhotoFound(scenes::Dark, 18, 0.95, true);
}

// Photos of a page set at a slant in the frame and running out of it: an
// off-white page on a stack on stripes, and on glass, and a folded legal page
// on a stack on glass. A line of print or a fold across it has the same paper
// on either side, and that paper runs on to the frame's border, which crosses
// the line at a slant: the outline the capture takes is closed there by the
// border, as far as the page is in view, or, where the paper runs out past
// two borders as on the first two, through the frame's corner between them,
// out of view with the page. A page on a book, whose side has the book's
// cover beyond it, is not carried across the cover to the border.
TEST(RectangleDetection, APageAtASlantRunningOutOfTheFrameIsClosedByTheBorder) {
    expectDeskPhotoFound(scenes::Fabric, 22, 0.88);
    expectDeskPhotoFound(scenes::Light, 18, 0.955);
    expectDeskPhotoFound(scenes::Light, 1226, 0.95, true);
    expectDeskPhotoFound(scenes::Wood, 141, 0.85);
}

// Photos of forms running out of the frame, a table printed on each: on
// granite, held by two hands on laminate, and folded on a sheet on laminate.
// The table's rules make outlines that outscore the page's, and the best of
// them keeps rules for sides where the page runs on; an outline with the
// page's own edges for some sides widens past the table's rules to the
// border, and that is what the capture takes. Pages in view on a white
// sheet and on a pale desk, their own edges no rules, keep their outline
// though a wider one runs out from it over the sheet or the desk to the
// border.
TEST(RectangleDetection, APageRunningOutOfTheFrameIsFoundRoundTheTablePrintedOnIt) {
    const struct {
        int kind;
        unsigned seed;
        double atLeast;
    } forms[] = {{scenes::Light, 43011, 0.83}, {scenes::Light, 43005, 0.7}, {scenes::Light, 11, 0.78}};
    for (const auto& f : forms) expectDeskPhotoFound(f.kind, f.seed, f.atLeast);
    expectRoomPhotoFound(scenes::Light, 1007, 0.95);
    expectDeskPhotoFound(scenes::Light, 15013, 0.85);
}

// A form's grid of dark rules on a drawn page (see onPage): ten columns from
// 0.22 across, rows from 0.1 down, 2 pixels thick.
void printGrid(cv::Mat& img, const scenes::Corners& page) {
    for (int k = 0; k < 10; ++k) {
        const float u = 0.22f + 0.055f * float(k);
        cv::line(img, onPage(page, u, 0), onPage(page, u, 1), cv::Scalar::all(70), 2, cv::LINE_AA);
    }
    for (float v = 0.1f; v < 1; v += 0.08f)
        cv::line(img, onPage(page, 0.22f, v), onPage(page, 1, v), cv::Scalar::all(70), 2, cv::LINE_AA);
}

// A form drawn at a slant on speckled granite, its right end in view and
// the rest running out of the frame past its top, left and bottom borders,
// a grid of rules printed over most of it and a column of print beside the
// grid. The outline of the grid's rows keeps a rule for its bottom side,
// the same paper on either hand; the page's own end lies beyond it, but
// each line swept out from that rule towards it runs out of view past the
// frame's border at one end. The page is found all the same, out to its
// end where the frame shows it.
TEST(RectangleDetection, APageCutByTheFrameRunsOnPastARuleWhoseSweepLeavesTheFrame) {
    const cv::Size size(800, 600);
    const struct {
        float left;             // the x of the page's top-left corner, above the frame
        cv::Point2f topRight;   // in view
        float bottomRight;      // the x of the bottom-right corner, below the frame
    } cases[] = {{220, {760, 40}, 560}, {160, {780, 20}, 520}, {220, {740, 80}, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top-left at " << c.left << ", top-right at " << c.topRight);
        const scenes::Corners page{cv::Point2f(c.left, -120), c.topRight, cv::Point2f(c.bottomRight, 760), cv::Point2f(-20, 420)};
        cv::Mat img(size, CV_8UC3, cv::Scalar(95, 110, 100));
        cv::RNG rng(7);
        for (int k = 0; k < 900; ++k)
            cv::circle(img, {rng.uniform(0, size.width), rng.uniform(0, size.height)}, rng.uniform(1, 4),
                       cv::Scalar::all(rng.uniform(40, 200)), cv::FILLED);
        fillQuad(img, page, cv::Scalar::all(238));
        printGrid(img, page);
        for (float v = 0.1f; v < 0.9f; v += 0.05f)
            for (float u = 0.04f; u < 0.16f; u += 0.06f) {
                const cv::Point2f p = onPage(page, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 20, 5), cv::Scalar::all(120), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        const auto found = takenByCapture(withNoise(img, 3, 7));
        ASSERT_TRUE(found);
        EXPECT_GT(scenes::jaccard(page, *found), 0.95);
    }
}

// The same form on a plain desk, with dark rules printed down its left
// margin instead of the column of print, close together and running the
// page's whole length. The outline of the grid keeps the grid's left rule
// for its side; the lines swept out from it towards the page's end run out
// of view past the top border, over a band holding the margin's rules along
// the side. Those are thin lines with the page's paper on either hand, not
// the ends of a stack's sheets, which step from one paper to the next, and
// the page is found out to its end.
TEST(RectangleDetection, APageCutByTheFrameRunsOnPastTheRulesOfItsMarginToItsEnd) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(220, -120), cv::Point2f(760, 40), cv::Point2f(560, 760), cv::Point2f(-20, 420)};
    for (const double focus : {1.0, 1.2}) {
        SCOPED_TRACE(testing::Message() << "blur " << focus);
        cv::Mat img(size, CV_8UC3, cv::Scalar(100, 115, 105));
        fillQuad(img, page, cv::Scalar::all(238));
        printGrid(img, page);
        for (float u = 0.04f; u < 0.2f; u += 0.05f)
            cv::line(img, onPage(page, u, 0), onPage(page, u, 1), cv::Scalar::all(60), 1, cv::LINE_AA);
        cv::GaussianBlur(img, img, cv::Size(0, 0), focus);
        const auto found = takenByCapture(withNoise(img, 3, 7));
        ASSERT_TRUE(found);
        EXPECT_GT(scenes::jaccard(page, *found), 0.95);
    }
}

// A form drawn on a wooden desk, its top and sides in view and its foot
// running out of the frame past the bottom border, the rules of a table
// printed across its whole width, the last of them a short way above that
// border, and rows of print below it. The outline closed along that rule
// outscores the page's, and the lines swept out from it find no end before
// they leave the frame. The page's own sides run on straight past the
// rule's ends to the border, the desk beyond them, and its paper lies
// between them right up to the border: the page goes on out of view, and
// the capture takes it out to the border.
TEST(RectangleDetection, APageCutByTheFrameRunsOnPastARuleNearTheBorderToIt) {
    const cv::Size size(800, 600);
    const struct {
        float left, right;  // the x of the page's top corners
        float ruleAbove;    // how far above the bottom border the table's last rule lies
    } cases[] = {{120, 640, 40}, {130, 650, 36}, {110, 630, 46}, {100, 600, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.ruleAbove << " above the border");
        const scenes::Corners page{cv::Point2f(c.left, 30), cv::Point2f(c.right, 50), cv::Point2f(c.right + 30, 612),
                                   cv::Point2f(c.left - 10, 618)};
        cv::Mat img(size, CV_8UC3, cv::Scalar(70, 115, 165));
        cv::RNG rng(5);
        for (int y = 0; y < size.height; y += rng.uniform(3, 9))
            cv::line(img, {0, y}, {size.width, y + rng.uniform(-6, 6)}, cv::Scalar(55, 95, 140), rng.uniform(1, 3), cv::LINE_AA);
        fillQuad(img, page, cv::Scalar(222, 232, 236));
        // The table's rules across the page, the last of them (at `last`
        // down the page) c.ruleAbove over the border.
        const float last = (float(size.height) - c.ruleAbove - 40) / (615 - 40);
        for (float v = 0.12f; v < last; v += 0.09f)
            cv::line(img, onPage(page, 0, v), onPage(page, 1, v), cv::Scalar::all(60), 2, cv::LINE_AA);
        cv::line(img, onPage(page, 0, last), onPage(page, 1, last), cv::Scalar::all(60), 2, cv::LINE_AA);
        // Rows of print below the rule, on to the page's foot.
        printRows(img, page, 0.1f, 0.85f, last + 0.015f, 1, 3, 110, 0.018f, 0.09f, 20);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.1);
        const auto found = takenByCapture(withNoise(img, 3, 7));
        ASSERT_TRUE(found);
        EXPECT_GT(scenes::jaccard(page, *found), 0.95);
    }
}

// Photos of a page running out of the frame past a line across it: a
// recycled page folded across beside a keyboard, running out past the top
// and the right borders beyond the fold, and a magazine page on granite whose
// picture, printed across its top, runs out past the top border. The part
// this side of the line (the half before the fold, the picture) runs out of
// the frame too and outscores the page: the outline the capture takes runs on
// past the line to the border, as far as the page is in view.
TEST(RectangleDetection, APagesPartRunningOutOfTheFrameRunsOnPastTheLineAcrossIt) {
    expectDeskPhotoFound(scenes::Clutter, 23034, 0.95, true);
    expectDeskPhotoFound(scenes::Dark, 23034, 0.95, true);
}

// Photos of a page with a picture printed to its end, the paper this side
// of it white against a darker desk and stepped down to the picture as a
// sheet on something darker is: a magazine page held by two hands on
// granite, running out of the frame past the top and right borders beyond
// its sky picture, a magazine page in a room on gingham, and a page on wood.
// The page's sides run on past the picture along their own lines, in view,
// and the page is found, not the paper this side of the picture.
TEST(RectangleDetection, ThePaperBesideAPicturePrintedToThePagesEndGivesWayToThePage) {
    expectDeskPhotoFound(scenes::Dark, 15031, 0.95);
    expectRoomPhotoFound(scenes::Fabric, 1032, 0.95);
    expectSceneFound(scenes::Wood, 25016, 0.95);
}

// A coated magazine page with a landscape printed to its end lies curled on
// a leather pad in a room, a pen across the picture: the white part beside
// the picture and its many near copies fill the head of the list, the page's
// own outline far below them. The page's sides run on past the picture
// along their own lines, picture against the pad, and the page is found.
TEST(RectangleDetection, APageRunningOnPastAPictureIsFoundHoweverFarDownItLies) {
    expectRoomPhotoFound(scenes::Dark, 15021, 0.9);
}

// Magazine pages with a photo bled off along one end that takes up little of
// the page, on dotted cloth and by a keyboard: the outline this side of the
// photo's edge, or of a step of shade within it, outscores the page, barely
// larger, whose sides run on past it along their own lines, photo against
// the desk. The page is found to its end, also where the photo is of nearly
// the desk's colour (greens on green cloth, an olive band on green granite)
// and parts from it only along a clear edge: such a strip is no cloth beside
// the page, nor is its edge a line run on across bare cloth. A page on
// gingham is not run on over a strip of the checks beyond its side that
// widens from one end to the other, nor is a page running out of the frame
// on gingham run on over the checks beyond its side.
TEST(RectangleDetection, APagesNarrowPhotoPrintedToItsEndIsTakenWithThePage) {
    expectDeskPhotosFound({
        {scenes::Fabric, 15024, 0.98, false, "a magazine page on dotted cloth"},
        {scenes::Fabric, 51008, 0.85, false, "a folded magazine page on a stack on dotted cloth"},
        {scenes::Clutter, 21038, 0.98, false, "a magazine page by a keyboard"},
        {scenes::Fabric, 21029, 0.98, false, "a photo of nearly the dotted cloth's green, held at that end"},
        {scenes::Clutter, 21019, 0.98, false, "an olive band at the end of a page on green granite"},
        {scenes::Fabric, 15021, 0.98, false, "an off-white page on gingham"},
        {scenes::Fabric, 43029, 0.95, true, "a magazine page running out of the frame on gingham"}});
}

// A letter on a pine floor in a room, another sheet lying beyond its top end
// and lined up with its right side. An outline round both shares three of
// the letter's sides and runs it on over its top, as a page runs on past a
// picture printed to its end; but the floor shows beyond much of that top,
// beside the other sheet, which no page's own print does, and the capture
// takes the letter.
TEST(RectangleDetection, ASheetLinedUpBeyondAPagesEndIsNotJoinedToThePage) {
    expectRoomPhotoFound(scenes::Clutter, 15026, 0.95);
}

// A legal pad folded twice across, held by a hand over a laptop, its far
// corner just beyond the frame: the panel before the first fold outscores
// the pad, whose straight outline the pad's many rules and folds push down
// the list measured on the pixels, and whose bottom side turns a little at
// each fold. The pad is found whole: the panel's three other sides run on
// past the fold, which has the pad's paper on both hands, to its far end.
TEST(RectangleDetection, AFoldedPadsPanelGivesWayToThePadRunOnPastItsFold) {
    expectDeskPhotoFound(scenes::Clutter, 21011, 0.95, true);
}

// Photos of a page folded across near its end, the part beyond the fold
// running out of the frame: the part this side of the fold lies wholly in
// view and outscores the page, whose outline the border closes; that
// outline shares the part's three other sides, so the capture takes the page
// as far as it is in view. A page on a book running out of the frame keeps
// its place: the book's outline closed by the border shares one side with it.
TEST(RectangleDetection, APagesPartEndedAtAFoldInViewGivesWayToThePageClosedByTheBorder) {
    expectDeskPhotoFound(scenes::Fabric, 21011, 0.95, true);
    expectDeskPhotoFound(scenes::Dark, 15040, 0.95);
}

// A page set at a slant over a corner of the frame, folded across: the paper
// beyond the fold runs out of view past two borders and covers the frame's
// corner between them, so no border closes it there. The outline the capture
// takes is not ended at the fold but runs on, parallel to it, to that corner
// of the frame, on a plain and on a noisy desk.
TEST(RectangleDetection, APageOverAFramesCornerIsNotEndedAtAFoldAcrossIt) {
    const cv::Size size(800, 600);
    const struct { const char* what; scenes::Corners page; cv::Point fold[2]; double noise; } cases[] = {
        {"bottom right", {cv::Point2f(350, -25), cv::Point2f(960, 560), cv::Point2f(580, 740), cv::Point2f(-25, 450)},
         {cv::Point(600, 215), cv::Point(250, 582)}, 0},
        {"top left, noisy", {cv::Point2f(-200, 150), cv::Point2f(200, -180), cv::Point2f(760, 330), cv::Point2f(330, 640)},
         {cv::Point(450, 48), cv::Point(100, 427)}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img = flatDesk(size, {c.page}, 225, 90);
        cv::line(img, c.fold[0], c.fold[1], cv::Scalar::all(175), 2, cv::LINE_AA);
        if (c.noise > 0) img = withNoise(img, c.noise, 5);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(c.page, largest), 0.9);
    }
}

// Photos of a page on wood planks whose side runs just beyond the frame's
// border, nearly along it, so that only a seventh of it is in view: the
// largest outline the capture's request reports is the page to its corner out
// of view, not one cut at its text's margin, at a hand's shadow or at a fold.
TEST(RectangleDetection, APageWhoseSideRunsAlongTheFramesBorderIsFoundWhole) {
    for (int seed : {10, 58}) expectShotTaken("wood", seed, 0.97);
}

// A page reaching past the frame with one side wholly beyond it shows three
// sides: the frame's border closes its outline, which is the page as far as
// the photo shows it, on a plain or a noisy desk and whichever side is cut.
TEST(RectangleDetection, APageWithASideWhollyBeyondTheFrameEndsAtTheBorder) {
    const cv::Size size(800, 600);
    const struct { const char* what; scenes::Corners page; double noise; } cases[] = {
        {"bottom", {cv::Point2f(90, 50), cv::Point2f(700, 75), cv::Point2f(688, 614), cv::Point2f(100, 610)}, 0},
        {"left, noisy", {cv::Point2f(-15, 80), cv::Point2f(600, 60), cv::Point2f(615, 540), cv::Point2f(-8, 555)}, 6},
        {"top, tilted", {cv::Point2f(140, -12), cv::Point2f(690, -6), cv::Point2f(660, 560), cv::Point2f(120, 530)}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img = flatDesk(size, {c.page}, 225, 95);
        if (c.noise > 0) img = withNoise(img, c.noise, 11);
        auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(c.page, toPixels(found.front(), size)), 0.96);
        EXPECT_GT(scenes::jaccard(c.page, largestReported(img)), 0.96);
    }
}

// A page seen at a slant with a corner just inside the frame shows the side
// beyond that corner only from the corner to the border, a sliver of it: the
// outline still closes along that side, its far corner out of view, rather
// than cutting the page's corner off with the border and a triangle of desk
// (which would lose about a tenth of the page), on a plain or a noisy desk,
// at the top or the left border, and on generated photos of a page on a
// clipboard and of a white page on glass cut so.
TEST(RectangleDetection, APageCornerJustInViewKeepsTheSideBeyondIt) {
    const cv::Size size(800, 600);
    const struct { const char* what; scenes::Corners page; double noise; } cases[] = {
        {"top", {cv::Point2f(200, -150), cv::Point2f(700, 16), cv::Point2f(680, 580), cv::Point2f(120, 560)}, 0},
        {"top, noisy", {cv::Point2f(210, -140), cv::Point2f(690, 22), cv::Point2f(672, 575), cv::Point2f(130, 565)}, 5},
        {"left", {cv::Point2f(18, 40), cv::Point2f(700, 70), cv::Point2f(690, 560), cv::Point2f(-170, 500)}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img = flatDesk(size, {c.page}, 225, 80);
        if (c.noise > 0) img = withNoise(img, c.noise, 9);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(c.page, *largest), 0.97);
    }
    expectDeskPhotoFound(scenes::Wood, 47, 0.97);
    expectDeskPhotoFound(scenes::Dark, 21008, 0.96);
}

// A page running out of the frame at both ends shows two of its sides whole
// and nothing of the other two: the two opposite borders close its outline.
// A page covering a corner of the frame shows two of its sides, meeting at
// its one corner in view, each running out through another border: the two
// borders close its outline at the frame's corner. Either is the page as far
// as the photo shows it, drawn on a plain or a noisy desk, and on generated
// photos of a sheet on granite and a stack on wood (both ends), of a folded
// page on granite and of a curled one beside a keyboard (a corner).
TEST(RectangleDetection, APageRunningOutOfTheFrameIsClosedByTheBorders) {
    const cv::Size size(800, 600);
    const struct { const char* what; scenes::Corners page; double noise; unsigned noiseSeed; } cases[] = {
        {"both ends, top and bottom",
         {cv::Point2f(180, -40), cv::Point2f(620, -25), cv::Point2f(600, 650), cv::Point2f(165, 630)}, 0, 0},
        {"both ends, left and right, noisy",
         {cv::Point2f(-30, 90), cv::Point2f(830, 120), cv::Point2f(815, 500), cv::Point2f(-20, 470)}, 6, 7},
        {"corner, top right",
         {cv::Point2f(110, -70), cv::Point2f(870, -40), cv::Point2f(850, 520), cv::Point2f(130, 545)}, 0, 0},
        {"corner, bottom left, noisy",
         {cv::Point2f(-60, 70), cv::Point2f(650, 40), cv::Point2f(690, 660), cv::Point2f(-40, 690)}, 6, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img = flatDesk(size, {c.page}, 225, 80);
        if (c.noise > 0) img = withNoise(img, c.noise, c.noiseSeed);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(jaccardInView(c.page, *largest, size), 0.95);
    }
    expectDeskPhotoFound(scenes::Dark, 8, 0.95, true);
    expectDeskPhotoFound(scenes::Wood, 17, 0.95, true);
    expectDeskPhotoFound(scenes::Dark, 19017, 0.9);
    expectDeskPhotoFound(scenes::Dark, 23043, 0.9);
}

// Generated photos of a page of a book on stripes and on dark glass, its
// top side running out of the frame across the top border near the corner,
// its left side out of view or faint against the other page: the outline
// closed by the left and the top borders at the frame's corner outscores the
// page's own top side, which is in view, and the outline the capture takes
// is closed by that side and the left border.
TEST(RectangleDetection, APageSideInViewClosesAnOutlineBeforeTheFramesCorner) {
    expectDeskPhotoFound(scenes::Fabric, 25054, 0.95);
    expectDeskPhotoFound(scenes::Dark, 9, 0.88);
}

// Generated photos of a page wholly in view on a pale desk, overexposed, its
// sides fading out well before the frame's borders: no outline the capture
// takes joins the desk up to a corner of the frame through them.
TEST(RectangleDetection, APageInViewOnAnOverexposedDeskIsNotClosedAtTheFramesCorner) {
    for (unsigned seed : {17056u, 19034u}) {
        const desk::Photo photo = desk::makePhoto(scenes::Light, seed);
        SCOPED_TRACE(photo.recipe);
        const cv::Size size = photo.scene.image.size();
        const auto largest = largestReported(photo.scene.image);
        if (!largest) continue;
        for (const auto& c : *largest)
            for (const cv::Point2f corner : {cv::Point2f(0, 0), cv::Point2f(float(size.width), 0),
                                             cv::Point2f(float(size.width), float(size.height)), cv::Point2f(0, float(size.height))})
                EXPECT_GT(cv::norm(c - corner), 2.0);
    }
}

// A page filling most of the frame and running out of it at three borders,
// its left side in view, folded across twice, with a line of large, heavy
// letters across it above the upper fold. The paper beyond each fold runs on
// to the borders, the letters darkening the strip on the way to the top one
// but not the paper between them: the outline the capture takes is closed
// by the three borders, as far as the page is in view, not by a fold, nor
// through the frame's corner next to the side on the border, on a plain and
// on a noisy desk.
TEST(RectangleDetection, APageFoldedBelowAHeadingIsClosedByTheBordersNotByItsFolds) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(170, -90), cv::Point2f(950, -70), cv::Point2f(930, 690), cv::Point2f(160, 700)};
    for (double noise : {0.0, 5.0}) {
        SCOPED_TRACE(noise);
        cv::Mat img = flatDesk(size, {page}, 225, 60);
        for (int y : {130, 470}) cv::line(img, cv::Point(168, y), cv::Point(800, y + 6), cv::Scalar::all(175), 1, cv::LINE_AA);
        for (int x = 240; x < 720; x += 14)
            cv::rectangle(img, cv::Point(x, 60), cv::Point(x + 8, 82), cv::Scalar::all(70), cv::FILLED, cv::LINE_AA);
        if (noise > 0) img = withNoise(img, noise, 5);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(jaccardInView(page, *largest, size), 0.95);
    }
}

// An overexposed page over the frame's top left corner on a dark desk, its
// paper clipped to white, with a column of grey text running out of the
// frame at the top: a line along one of its rows, the letters covering
// little of it, has the same white on either side, and that white runs on to
// the frame's top border with the page's right side carrying on along it, so
// the outline the capture takes is closed by the border there, as far as the
// page is in view, not at the row of text.
TEST(RectangleDetection, AnOverexposedPageRunningOutOfTheFrameIsNotEndedAtARowOfText) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(-300, -120), cv::Point2f(640, -40), cv::Point2f(620, 500), cv::Point2f(-320, 430)};
    cv::Mat img = flatDesk(size, {page}, 255, 60);
    cv::RNG rng(3);
    for (int y = 4; y < 400; y += 18)
        for (int x = 330, end = 330 + rng.uniform(150, 250); x < end;) {
            const int letters = rng.uniform(2, 8);
            for (int k = 0; k < letters && x < end; ++k, x += 7)
                cv::rectangle(img, cv::Rect(x, y, 5, 7), cv::Scalar::all(150), cv::FILLED);
            x += 7;
        }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
    const auto largest = largestReported(img);
    ASSERT_TRUE(largest);
    EXPECT_GT(jaccardInView(page, *largest, size), 0.95);
}

// An overexposed page on a desk of its own paper's colour, both clipped,
// with a block of grey print in its middle: the light shows the page's left
// and right edges as thin grey lines, its top and bottom ends not at all.
// The lines along the print's first and last rows close outlines with those
// two sides, which run on past them to the page's corners. The outline the
// capture takes ends at the corners, where both sides end, or where the
// right side's upper part fades into the clipped white (the page's corner
// catching the glare), at the left side's end alone, on a plain and on a
// noisy photo; so it does where the right side shows again near the top
// corner, past a clipped stretch above the print (the glare falling on the
// middle of the side, not on its end). A yellow pad so lit clips in its red
// and green only, its blue well short of white, and ends where both its
// sides end all the same.
TEST(RectangleDetection, AnOverexposedPageEndsWhereItsSidesEndNotAtItsPrint) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(232, 60), cv::Point2f(592, 66), cv::Point2f(598, 548), cv::Point2f(226, 542)};
    const cv::Scalar white = cv::Scalar::all(255), whiteEdge(236, 238, 240), yellow(186, 255, 255), yellowEdge(168, 238, 240);
    const struct {
        cv::Scalar paper, edge;  // BGR, the paper (and the desk) clipped in its brightest channels
        float gapFrom, gapTo;    // where the right edge does not show, 0 to 1 down the page
        const char* what;
    } cases[] = {{white, whiteEdge, 0.0f, 0.0f, "white paper, both sides show to the corners"},
                 {white, whiteEdge, 0.0f, 0.45f, "white paper, the right side fades out above the print"},
                 {white, whiteEdge, 0.12f, 0.45f, "white paper, the right side shows again near its top corner"},
                 {yellow, yellowEdge, 0.0f, 0.0f, "yellow paper, both sides show to the corners"}};
    for (const auto& c : cases)
        for (double noise : {0.0, 2.0}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(noise);
            cv::Mat img(size, CV_8UC3, c.paper);
            cv::line(img, page[0], page[3], c.edge, 2, cv::LINE_AA);
            if (c.gapFrom > 0) cv::line(img, page[1], onPage(page, 1, c.gapFrom), c.edge, 2, cv::LINE_AA);
            cv::line(img, onPage(page, 1, c.gapTo), page[2], c.edge, 2, cv::LINE_AA);
            printWords(img, page, 0.3f, 0.7f, 120, 5);
            cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
            if (noise > 0) {
                img = withNoise(img, noise, 11);
                // Noise leaves a clipped channel clipped, as a sensor's full scale does.
                std::vector<cv::Mat> channels;
                cv::split(img, channels);
                for (auto& ch : channels) ch.setTo(255, ch >= 250);
                cv::merge(channels, img);
            }
            const auto largest = largestReported(img);
            ASSERT_TRUE(largest);
            EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
        }
}

// A generated photo of an overexposed form on white glass, its paper and
// the lit glass round it both clipped to white, a shadow band lying across
// the glass beside the page: the table's side has clipped white on either
// hand, and the line of the table's rule next to it runs on from the page's
// corner along the shadow's edge to the frame's border, the shade beyond it
// rather than the glass. The outline the capture takes is the page's, not
// the table joined to the glass up to the border.
TEST(RectangleDetection, AShadowsEdgeRunningOnFromAClippedPageDoesNotCarryItToTheBorder) {
    expectDeskPhotoFound(scenes::Light, 21005, 0.9);
}

// An overexposed page on a pale speckled stone, its paper clipped to white
// and the stone between its specks nearly as white: the page's sides show
// from its top down to `shownTo` only (glare takes the rest, and its bottom
// end), so the outline found ends where they stop. The specks stop where
// the paper covers the stone, and the page is found down to there. A sheet
// of another tint lying below the page hides the specks too: the page's end
// showing against it stays where it is.
TEST(RectangleDetection, AnOverexposedPageOnSpeckledStoneEndsWhereTheSpecksStop) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(220, 40), cv::Point2f(560, 48), cv::Point2f(552, 520), cv::Point2f(212, 512)};
    const scenes::Corners below{cv::Point2f(150, 300), cv::Point2f(640, 300), cv::Point2f(640, 590), cv::Point2f(150, 590)};
    const struct {
        float shownTo;
        bool underlay;  // a sheet of another tint below the page's bottom end
        const char* what;
    } cases[] = {{0.3f, false, "sides showing over their upper third"},
                 {0.2f, false, "sides showing over their upper fifth"},
                 {0.3f, true, "a tinted sheet below the page's bottom end"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(250));
        cv::RNG rng(5);
        for (int k = 0; k < 420; ++k) {
            const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
            cv::circle(img, centre, rng.uniform(2, 4), cv::Scalar::all(rng.uniform(90, 160)), cv::FILLED, cv::LINE_AA);
        }
        if (c.underlay) fillQuad(img, below, cv::Scalar(235, 250, 250));
        fillQuad(img, page, cv::Scalar::all(255));
        const cv::Scalar edge = cv::Scalar::all(228);
        cv::line(img, page[0], page[1], edge, 2, cv::LINE_AA);
        cv::line(img, page[0], onPage(page, 0, c.shownTo), edge, 2, cv::LINE_AA);
        cv::line(img, page[1], onPage(page, 1, c.shownTo), edge, 2, cv::LINE_AA);
        printWords(img, page, 0.1f, 0.28f, 150, 3);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.93);
    }
}

// Overexposed white pages on pale speckled granite, paper and stone between
// the specks clipped alike, so that a side shows nothing: a curled page
// printed in two columns, found closed along the gutter between them, a few
// degrees turned from the page's side it parts from by half the page; and a
// page half in a shadow, found closed along a line of its print. Letters'
// dots and full stops of the faint print on the paper in between pass for
// specks. The side goes out to the specks' front, turned with it when it
// runs so, past the dots, and the page is found whole.
TEST(RectangleDetection, AnOverexposedPageOnGraniteGoesOutToTheSpecksPastItsOwnDots) {
    expectDeskPhotosFound({{scenes::Light, 63001, 0.9, false, "a curled page closed along its columns' gutter"},
                           {scenes::Light, 21021, 0.7, false, "a page half in a shadow, closed along its print"}});
}

// An overexposed white page on a pale woven cloth, a hard shadow falling
// in a band across the cloth and over the page's lower part: the lit part
// of the page, closed by the shadow's edge, outscores the page, whose sides
// in the shade show faintly. Across that edge the paper is dimmed, every
// channel alike, and the step runs on over the cloth past the page's side:
// the page runs on into the shade, and the outline the capture takes holds
// most of it, not only the lit part.
TEST(RectangleDetection, APageIsNotCutAtTheEdgeOfAShadowAcrossIt) {
    expectDeskPhotoFound(scenes::Fabric, 43038, 0.8);
}

// A shade closing an outline on two sides rather than one: an off-white
// page on a white sheet on woven cloth, a shadow over its left half and
// over the cloth below it. An outline closed on two sides by the shadow's
// edges across the page outscores the page, and on the cloth the shadow takes
// off fewer grey levels than on the paper, though as large a share of its
// light. The page runs on through the shade and is found.
TEST(RectangleDetection, APageIsNotCutToTheShadeOverItsCorner) {
    expectDeskPhotoFound(scenes::Fabric, 47036, 0.85);
}

// Photos of a page filling most of the frame and running out of it on two
// or three sides, little of it but print in view: a white page on leather
// over three borders, a heading across the paper above its block of text; a
// magazine's page on a stack on granite whose columns of text, their edges
// ragged, have paper beyond them to the borders; a ruled legal page at a
// slant on laminate, in a shadow, with handwriting across the paper between
// one of its ruled lines and the frame's top. The outline the capture takes
// is closed by the borders, as far as the page is in view, not by the print
// or through the frame's corner next to a side on the border.
TEST(RectangleDetection, APageFillingTheFrameIsClosedByTheBordersPastItsPrint) {
    expectDeskPhotoFound(scenes::Dark, 1239, 0.95, true);
    expectDeskPhotoFound(scenes::Dark, 1208, 0.9, true);
    expectDeskPhotoFound(scenes::Clutter, 35, 0.7, true);
}

// A page over the frame's top left corner, printed in two columns that
// start a little below the frame's top: the line along their first row is
// ragged with its letters, has print crowding the strip within it and blank
// paper beyond, the paper between the letters. The outline the capture
// takes runs on past it to the frame's border, as far as the page is in
// view, on a plain and on a noisy desk.
TEST(RectangleDetection, APageRunningOutOfTheFrameIsNotEndedAtItsFirstLineOfText) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(-300, -120), cv::Point2f(640, -40), cv::Point2f(620, 500), cv::Point2f(-320, 430)};
    for (double noise : {0.0, 5.0}) {
        SCOPED_TRACE(noise);
        cv::Mat img = flatDesk(size, {page}, 225, 60);
        cv::RNG rng(3);
        // Words of letters, some taller than the rest, from x on to `end`.
        auto words = [&](int x, int y, int end) {
            while (x < end) {
                const int letters = rng.uniform(2, 8);
                for (int k = 0; k < letters && x < end; ++k, x += 7) {
                    const int rise = rng.uniform(0, 4) == 0 ? 3 : 0;
                    cv::rectangle(img, cv::Rect(x, y - rise, 5, 7 + rise), cv::Scalar::all(70), cv::FILLED);
                }
                x += 7;
            }
        };
        for (int y = 50; y < 400; y += 18) {
            const int half = rng.uniform(60, 110);
            words(170 - half, y, 170 + half);
            words(330, y, 330 + rng.uniform(150, 250));
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
        if (noise > 0) img = withNoise(img, noise, 9);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(jaccardInView(page, *largest, size), 0.95);
    }
}

// A generated photo of a page with a band along its left side on granite,
// out of focus, running out of the frame on the right, its print ending
// short of the border in a ragged edge. The print beyond the line along most
// rows' ends dims the strip outside it by no more than a shade, and the
// paper between the letters is the same on either side: the outline the
// capture takes runs on past it to the frame's border, as far as the page is
// in view.
TEST(RectangleDetection, APageRunningOutOfTheFrameIsNotEndedAtItsPrintsRaggedEdge) {
    expectDeskPhotoFound(scenes::Dark, 25051, 0.95, true);
}

// Photos of forms running out of the frame, their tables' rules with the
// same paper on either side: over the frame's bottom right corner on a
// cluttered desk, the table's left rule with a column of text and a shadow
// between it and the page's own side; on glass, a table's box whose corners
// are where its rules cross; on a laminate desk cut at the top and bottom.
// The outline the capture takes goes out from the rule to the page's side,
// as far as the page is in view.
TEST(RectangleDetection, AFormRunningOutOfTheFrameIsNotClosedAtItsTablesRule) {
    expectDeskPhotoFound(scenes::Clutter, 33, 0.85);
    expectDeskPhotoFound(scenes::Dark, 1237, 0.93);
    expectDeskPhotoFound(scenes::Light, 11, 0.67);
}

// A page running out of the frame at the top, a faint rule printed across
// it, lit from below: the light falls off towards the top, dimming paper and
// desk alike by an eighth between the rule and the frame's border. Beyond
// the rule the paper drifts further from its colour there than a strip's
// colour may, but keeps its tint and is the page's own: the outline the
// capture takes runs on from the rule to the border, as far as the page is
// in view, on a white and on a cream page, plain and noisy, and on a
// generated photo of a form on a cluttered desk, out of focus, whose
// table's top rule is not its end.
TEST(RectangleDetection, APageDimmingTowardsTheBorderIsNotEndedAtARuleAcrossIt) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(170, -160), cv::Point2f(660, -140), cv::Point2f(640, 540), cv::Point2f(150, 520)};
    const struct { const char* what; cv::Scalar paper; double noise; } cases[] = {
        {"white", cv::Scalar::all(240), 0},
        {"cream, noisy", cv::Scalar(200, 232, 245), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawn at four times the size and reduced, as a camera sees fine print.
        cv::Mat fine(size * 4, CV_8UC3, cv::Scalar::all(60)), img;
        scenes::Corners finePage;
        for (std::size_t k = 0; k < page.size(); ++k) finePage[k] = page[k] * 4;
        fillQuad(fine, finePage, c.paper);
        cv::line(fine, cv::Point(600, 1040), cv::Point(2640, 1072), cv::Scalar::all(150), 4, cv::LINE_AA);
        cv::resize(fine, img, size, 0, 0, cv::INTER_AREA);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 0.8);
        cv::Mat lit;
        img.convertTo(lit, CV_32FC3);
        for (int y = 0; y < size.height; ++y) lit.row(y) *= 0.75 + 0.25 * y / double(size.height - 1);
        lit.convertTo(img, CV_8UC3);
        if (c.noise > 0) img = withNoise(img, c.noise, 13);
        const auto largest = largestReported(img);
        ASSERT_TRUE(largest);
        EXPECT_GT(jaccardInView(page, *largest, size), 0.95);
    }
    expectDeskPhotoFound(scenes::Clutter, 19010, 0.9);
}

// A form held in two hands running out of the frame at the top, on a photo
// of a granite desk, in glare and out of focus: the outline is closed at a
// rule across the table, and the table's side rules run on from it to the
// frame's border, each crossed by a thumb just beyond the rule's ends, so
// that an edge backs little more than half of their run. Through the
// thumbs, neither the paper nor part of the rules, the rules run on well
// backed: the outline the capture takes runs on from the rule to the border.
TEST(RectangleDetection, AFormHeldByItsSidesIsNotEndedAtARuleBelowTheThumbs) {
    expectDeskPhotoFound(scenes::Dark, 19009, 0.75);
}

// An outline closed by the frame's border whose sides run on past the page
// across the desk is not reported round the page: on a photo of a white card
// cut by the frame on twill, its header band's edge and its lower side run
// on across the twill to the border, with twill on either side there. The
// largest outline reported, the one the capture takes, is the card.
TEST(RectangleDetection, AnOutlineClosedByTheBorderDoesNotRunOnAcrossTheDesk) {
    expectShotTaken("fabric", 10, 0.95);
}


// The tops of an open book's two pages, or of the halves of a page folded
// across its width, are found as two lines that overlap by a few pixels
// where the pages meet: joined, they give the outline of the whole spread or
// the whole page rather than of one page or one half.
TEST(RectangleDetection, LinesOverlappingWherePagesMeetAreJoinedIntoOneSide) {
    expectShotTaken("light", 327, 0.95);
    expectDeskPhotoFound(scenes::Light, 47, 0.9);
}

// An open book whose pages darken into the gutter, lying on a sheet and a
// desk of planks: the strip just beyond one page's gutter side is darker
// than the page, as a desk beyond a sheet is, but the paper comes back past
// the gutter. That page is no sheet lying beside another: the whole spread
// is found round it. Nor, once run on across its gutter to the spread, is a
// leaf taken back for a page lying on a sheet below: an open book on a
// bedsheet among papers, its leaves lit apart by a lamp and a window so
// that they differ in colour as two sheets do.
TEST(RectangleDetection, APageOfAnOpenBookIsNotTakenForASheetBesideTheOther) {
    expectShotTaken("clutter", 332, 0.9);
    expectRoomPhotoFound(scenes::Clutter, 35007, 0.95);
}

// A sheet split by a line across it with one paper on either hand, a shade
// apart, is found whole though its sides are backed less well than a flat,
// evenly lit sheet's: an open book's spread on felt among clutter, its ends
// bending at the gutter, and a page on a clipboard half in a shadow. A card
// lying on a sheet of its own tint, the outline round both running on along
// the card's sides, is no part of that sheet: past the card's corners that
// outline's sides do not part paper from the desk as a book's edge does,
// and the card is found.
TEST(RectangleDetection, ASheetSplitAcrossByAGutterOrAShadowIsFoundWhole) {
    expectRoomPhotosFound({
        {scenes::Clutter, 21006, 0.95, "an open book's spread on beige felt"},
        {scenes::Fabric, 1011, 0.95, "a business card on a stack on a bedsheet"}});
    expectDeskPhotoFound(scenes::Wood, 43008, 0.95);
}

// Pages photographed at a strong tilt, whose corners lie 25 to 30 degrees off
// square on the image, are rectangles seen square on: the capture's request,
// which allows 20 degrees, still finds them (on a desk of planks, on a woven
// cloth, and among documents on planks).
TEST(RectangleDetection, APageTiltedFarFromTheCameraIsFound) {
    expectDeskPhotoFound(scenes::Wood, 31, 0.95);
    expectDeskPhotoFound(scenes::Fabric, 45, 0.95);
    expectShotTaken("clutter", 54, 0.95);
}

// A tilted page lying on documents: an outline joining two of its sides to
// the edges of the documents beneath makes a tilted rectangle too, but on
// another plane than the page, which it holds and which scores better, so the
// page is taken. A tilted page whose parts score better than it (print
// blocks of a letter, the panels of a folded magazine page) lies on one plane
// with them and is still taken round them.
TEST(RectangleDetection, AnOutlineJoiningATiltedPageToWhatLiesBesideItIsNotTaken) {
    for (int seed : {337, 57}) expectShotTaken("clutter", seed, 0.95);
    expectShotTaken("dark", 4, 0.95);
    expectDeskPhotoFound(scenes::Dark, 27, 0.95);
}

// Bare oak planks beside a page (the strip of the photo left of it): the
// lines of the grain and a seam close slanting outlines that pass as tilted
// rectangles, but none stands out as a page does, and none is reported.
TEST(RectangleDetection, BarePlanksBesideAPageGiveNoTiltedOutline) {
    const shots::Photo photo = shots::makePhoto("wood", 2128, shots::frameSize("mixed", 2128));
    ASSERT_EQ(photo.image.size(), cv::Size(1600, 1200));
    const cv::Mat planks = photo.image(cv::Rect(0, 0, 492, 1200)).clone();
    EXPECT_TRUE(mixReported(planks).empty()) << photo.recipe;
}

// An open book on a pale desk, and a magazine page on a stack of sheets: the
// near copies of one page's outline, or of a part of the page, are many, and
// the outline of the whole spread or page lies far down the list of
// outlines. It is still found round the part whose side lies in a valley of
// shade. (The magazine page's outline round its column beside a picture,
// widened across its fold, is put back at the fold: the picture's edge
// next to it runs on over paper on both hands, as a page's side past its
// end runs on over the sheets. An outline running on past the page's foot
// is then taken, short of the whole page by a sliver more.)
TEST(RectangleDetection, AnOpenBookIsFoundBelowTheManyCopiesOfOnePage) {
    expectShotTaken("light", 338, 0.95);
    expectDeskPhotoFound(scenes::Light, 29, 0.84);
}

// A magazine page with pictures printed to its left and right ends, on wood
// planks lighter than the pictures: the planks beyond a picture's edge are
// not more of the page, which already holds paper far brighter than them, so
// the page's sides are not widened to the frame across the desk.
TEST(RectangleDetection, APicturePrintedToThePagesEndIsNotWidenedAcrossTheDesk) {
    expectDeskPhotoFound(scenes::Wood, 30, 0.9);
}

// Pages on wooden planks whose grain runs along two of their sides: the
// page's lines run on past its corners only as every line beside them does
// along the grain. A form whose printed table scores better than the page
// (fingers and their shadow hide part of one side) is still taken round the
// table; a sheet is not taken inside an outline closed along a plank's seam
// beyond it, whose other sides run on from the sheet's.
TEST(RectangleDetection, APageAlongTheGrainIsTakenRoundWhatItHoldsButNotToASeam) {
    for (unsigned seed : {157u, 155u}) expectDeskPhotoFound(scenes::Wood, seed, 0.95);
}

// A curled form on wood planks whose table's rules back lines beside them
// as the grain does: the rules have the form's paper on both sides, so the
// outline round the whole form is not barred as one closed along a line of
// the desk, and the capture takes the form rather than its table.
TEST(RectangleDetection, AFormsRulesAreNotTakenForTheDesksPattern) { expectDeskPhotoFound(scenes::Wood, 22, 0.88); }

// A clipboard's outline comes in many near copies (a side on the wood grain
// beside it, a corner on the next plank seam): none of them is reported once
// the sheet on the board is found, however low it ranks.
TEST(RectangleDetection, NoCopyOfABoardsOutlineIsReportedBesideTheSheetOnIt) {
    const desk::Photo photo = desk::makePhoto(1, 27);
    const auto request = RectangleDetectionOptions::request(0.8f, 15, 0.3f, 0.25f, 20.0f);
    const auto found = pf::detectRectangles(photo.scene.image, request);
    ASSERT_FALSE(found.empty()) << photo.recipe;
    const double room = 0.02 * std::max(photo.scene.image.cols, photo.scene.image.rows);
    for (const auto& o : found) {
        const scenes::Corners c = toPixels(o, photo.scene.image.size());
        const std::vector<cv::Point2f> poly(c.begin(), c.end());
        double depth = 1e9;
        for (const auto& p : photo.scene.corners) depth = std::min(depth, cv::pointPolygonTest(poly, p, true));
        EXPECT_LT(depth, room) << "an outline holds the page with room round it: " << photo.recipe;
    }
}

// A book lying askew on a printed document that runs out of the frame: the
// outlines that join the book's sides to the document's, and then the
// document's own, would take the book's place as a page round a picture
// (nothing printed on a page lies askew on it), so the book is handed back.
// A shadow lying askew across a page is not handed back: it is darker than
// the paper round it (a book's on a page among clutter).
TEST(RectangleDetection, ASheetLyingAskewOnAPrintedDocumentIsThePage) {
    expectShotTaken("light", 337, 0.9);
    const desk::Photo shaded = desk::makePhoto(4, 55);
    const auto found = largestReported(shaded.scene.image);
    ASSERT_TRUE(found) << shaded.recipe;
    EXPECT_GT(scenes::jaccard(shaded.scene.corners, *found), 0.8) << shaded.recipe;
}

// A legal pad's margin rule has the same yellow paper on either side of it:
// the pad's top and bottom run on past it, parting paper from the desk, to
// the pad's own end, which is the page's side (on dots, and on clipboards
// whose board shows beyond the pad). A page on a sheet that shows beside it
// along its top and its right, and a receipt on a stack of paper, are not
// widened to the paper below: next to the page's corner a side has that
// sheet beside it, and a receipt's sides part paper from paper only.
TEST(RectangleDetection, ASideAlongALineOfPrintGoesOutToThePapersEndNotToASheetBelow) {
    const struct { int kind; unsigned seed; const char* what; } photos[] = {
        {scenes::Fabric, 44, "a legal pad's margin rule on dots"},
        {scenes::Wood, 1729, "a legal pad's margin rule on a clipboard"},
        {scenes::Wood, 32, "a legal pad's margin rule on a clipboard in glare"},
        {scenes::Fabric, 45, "a page on a sheet showing along two of its sides"},
        {scenes::Light, 25, "a receipt on a stack of paper"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(p.kind, p.seed, 0.97);
    }
}

// A duller page lying on a whiter sheet turned a little from it, the sheet
// showing beyond one side of the page only: that side, with brighter paper
// just beyond it, looks like a picture's edge, but the sheet's edge beyond it
// turns from it as the sheet does, and the page is not widened out to it (a
// recycled page on a sheet on a dark desk, a magazine page on a stack on
// wood, invoices on a stack on a bedsheet and on a sheet on oak). A picture
// printed on a page is square with it: the page round a photo's printed
// border, and round a magazine's picture, is still found to its end.
TEST(RectangleDetection, APageIsNotWidenedOverASheetTurnedBelowItButARoundPictureIs) {
    const struct { int kind; unsigned seed; double atLeast; const char* what; } desk[] = {
        {scenes::Dark, 6, 0.97, "a recycled page on a sheet on a dark desk"},
        {scenes::Wood, 21012, 0.97, "a magazine page on a stack on wood"},
        {scenes::Dark, 15036, 0.97, "a magazine page round its picture"}};
    for (const auto& p : desk) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(p.kind, p.seed, p.atLeast);
    }
    expectRoomPhotosFound({
        {scenes::Fabric, 1020, 0.95, "an invoice on a stack on a bedsheet"},
        {scenes::Clutter, 21025, 0.95, "an invoice on a sheet on oak among clutter"},
        {scenes::Light, 1001, 0.95, "a photo's printed border"}});
}

// A duller page lying on a whiter sheet squared with it, the sheet showing
// beyond one or two of its sides: those sides, with brighter paper just
// beyond them, look like a picture's edges, and the sheet's edges beyond
// them run square with them as a page's end runs beyond a picture's, but the
// page holds its own paper round its print, and it is not widened out to the
// sheet (a yellow legal pad's page and an off-white page on stacks on pale
// desks, a white page on a whiter stack, a coloured page on a stack on wood).
// A magazine's picture, and a form's printed box with the same paper on both
// hands of its rule, are still widened out to the page's end.
TEST(RectangleDetection, ADullerPageIsNotWidenedOverAWhiterSheetSquaredBelowIt) {
    expectDeskPhotosFound({{scenes::Light, 41028, 0.97, false, "a legal pad's page on a stack on granite"},
                           {scenes::Light, 41038, 0.97, false, "an off-white page on a stack on laminate"},
                           {scenes::Light, 41026, 0.95, false, "a white page on a whiter stack on laminate"},
                           {scenes::Wood, 47012, 0.97, false, "a coloured page on a stack on wood"},
                           {scenes::Clutter, 41015, 0.85, false, "a magazine page round its picture among clutter"},
                           {scenes::Fabric, 41010, 0.95, false, "a form's printed box on stripes"}});
}

// A white page lying on a stack of two sheets of its paper, each a little
// duller than the one on it, pushed out from under it beyond two of its
// sides, its edge casting a thin shadow on the sheet there: the outline
// joining the page's other two sides to the sheets' edges outscores it, no
// tint parting the papers, but across those two sides the page's paper
// steps down to the sheet's over a line darker than both, and the page is
// found. So are a white page on a stack on wood and a letter on a stack on
// white laminate among clutter, each whiter than the sheet below it.
TEST(RectangleDetection, AWhitePageOnDullerSheetsOfItsPaperIsNotJoinedToThem) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 70), cv::Point2f(610, 84), cv::Point2f(600, 520), cv::Point2f(142, 508)};
    const struct {
        const char* what;
        cv::Point2f by;    // how far the lower sheet is pushed out
        double shade, wide;  // the shadow line's grey and width
    } stacks[] = {{"pushed out left and down", {-30, 26}, 215, 1.5}, {"pushed out right and down", {30, 26}, 205, 2}};
    for (const auto& s : stacks) {
        SCOPED_TRACE(s.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(70, 90, 120));
        for (int k = 2; k >= 1; --k) {
            scenes::Corners sheet = page;
            for (auto& p : sheet) p += s.by * float(k) * 0.5f;
            fillQuad(img, sheet, cv::Scalar::all(238 + 4 * (2 - k)));
        }
        scenes::Corners shade = page;
        for (auto& p : shade) p += s.by * float(s.wide / cv::norm(s.by));
        fillQuad(img, shade, cv::Scalar::all(s.shade));
        fillQuad(img, page, cv::Scalar::all(247));
        for (int y = 130; y + 8 < 470; y += 22)
            for (int x = 200; x + 30 < 560; x += 48) cv::rectangle(img, cv::Rect(x, y, 36, 9), cv::Scalar::all(50), cv::FILLED);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 7), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
    }
    expectDeskPhotoFound(scenes::Wood, 51032, 0.97);
    expectRoomPhotosFound({{scenes::Clutter, 21019, 0.97, "a letter on a stack on white laminate among clutter"}});
}

// Widening takes each side out on its own: a page on a stack of whiter
// sheets, a band printed to its foot, goes out over the band square with the
// page and out over the strip of a sheet turned below it on another side;
// that side is put back and the band kept (an ivory letter on a stack on
// upholstery). A photo's printed border, widened out on every side, one of
// them a little turned, keeps all of them: the border is no sheet's strip.
TEST(RectangleDetection, APageWidenedOverItsBandIsNotWidenedOverTheSheetTurnedBelowIt) {
    expectRoomPhotosFound({
        {scenes::Fabric, 21035, 0.95, "an ivory letter with a band on a stack on upholstery"},
        {scenes::Wood, 15017, 0.94, "a photo's printed border on cherry veneer"}});
}

// A page lying on a longer sheet squared with it on three sides, the sheet
// showing as one strip beyond the page's end (an ivory report on a stack on
// white laminate, a form on a stack on marble): the outline round both runs
// the page's sides on past its corners along the sheet's edges, but across
// the page's end its paper, even within it, steps to another sheet, and the
// page is found. A ruled notebook page's margin rule and a worksheet's
// dog-ear crease close outlines the same way on one paper: the page round
// them is still found.
TEST(RectangleDetection, APageOnASheetSquaredWithItOnThreeSidesIsFoundButAPagesRuleIsNot) {
    expectRoomPhotosFound({
        {scenes::Light, 1038, 0.97, "an ivory report on a stack on white laminate"},
        {scenes::Light, 15011, 0.97, "a form on a stack on marble"},
        {scenes::Fabric, 1022, 0.97, "a ruled notebook page's margin rule"},
        {scenes::Wood, 1015, 0.97, "a worksheet's dog-ear crease"}});
}

// A form's printed frame, a rule round its table with a narrow blank margin,
// has the same paper just beyond it as within: the page round it, barely
// larger, is taken (on dots, on a laminate desk and on gingham). A page on a
// stack of sheets that show round it is not taken for the stack: it lies
// turned a little on the sheets, or its paper differs from theirs in tint.
TEST(RectangleDetection, APageIsTakenRoundItsPrintedFrameButNotRoundTheSheetsBelow) {
    const struct { int kind; unsigned seed; const char* what; } photos[] = {
        {scenes::Fabric, 1714, "a form on dots"},
        {scenes::Light, 2038, "a form on a laminate desk"},
        {scenes::Fabric, 2022, "a folded form on gingham"},
        {scenes::Light, 125, "a page lying turned a little on a stack"},
        {scenes::Dark, 2001, "a page on a stack of paper of another tint"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(p.kind, p.seed, 0.97);
    }
}

// A form whose printed frame runs a narrow blank margin inside the paper's
// edge, lying on a whiter sheet on glass, and one on a stack of paper on a
// laminate desk: what lies beyond the page differs from its paper by little,
// less than a page on a darker desk shows, yet by more than the one paper on
// both sides of the frame's rules. The page round the frame is taken.
TEST(RectangleDetection, APageOnPalePaperIsTakenRoundItsPrintedFrame) {
    const struct { unsigned seed; double atLeast; const char* what; } photos[] = {
        {14, 0.98, "a form on a sheet on glass"}, {15005, 0.89, "a form on a stack on laminate"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(scenes::Light, p.seed, p.atLeast);
    }
}

// A photo of a form running out of the frame at the top and the bottom, on
// a pale laminate desk: the table's side rules and its bottom rule, with the
// page's top, close an outline in view that outscores the page, whose
// outline the border closes. The bottom rule has the page's paper on both
// sides of it, and that paper runs on to the frame's edge: the page is taken
// round the table, as a whole page round its printed frame is, as far as it
// is in view.
TEST(RectangleDetection, AFormRunningOutOfTheFrameIsTakenRoundItsPrintedTable) {
    expectDeskPhotoFound(scenes::Light, 21006, 0.9, true);
}

// A form with a table on a stack of sheets on granite: the outline round
// the table has the page's own sides for some of its sides, found again a
// pixel or two apart and turned by a degree (the page's edge against the
// sheets shows only faintly). Those sides are no print that must be square
// with the page, and the page round the table is taken.
TEST(RectangleDetection, APagesOwnSidesFoundAgainDoNotBarItsPrintedFrame) {
    expectDeskPhotoFound(scenes::Light, 21035, 0.98);
}

// A table printed across a page, its top or bottom rule with the page's three
// other sides closing an outline that outscores the page, whose side beyond
// the rule shows faintly (a curled magazine page in glare on laminate, its
// band lying in shade; a certificate on a sheet on grey plastic; a form on
// beech planks with fingers over its side). The rule's and the table's many
// near copies push the page far down the list: an outline sharing three
// sides with the table's is still looked at there, and the page is taken.
TEST(RectangleDetection, APageIsTakenPastARulePrintedAcrossItThoughFarDownTheList) {
    expectDeskPhotoFound(scenes::Dark, 21028, 0.92);
    expectRoomPhotosFound({
        {scenes::Light, 1053, 0.93, "a certificate on a sheet on grey plastic"},
        {scenes::Wood, 3008, 0.93, "a form on beech planks, fingers over its side"}});
}

// Photos of pages with a dark band printed along one side on a desk of
// nearly the band's darkness where its ends lie: a form on walnut veneer, a
// letter on black laminate, an invoice on a white sheet, a letterhead on
// wood held in hands. The band's ends, continuing the page's sides, barely
// show against the desk, and the outline short of the band is a sheet on
// something darker; but the band's outer edge, the page's own side, ends at
// the page's corners, and the band is dark ink: the whole page is taken.
TEST(RectangleDetection, APagesDarkBandWhoseEndsBarelyShowIsTakenWithThePage) {
    expectRoomPhotosFound({
        {scenes::Dark, 15003, 0.94, "a form on walnut veneer"},
        {scenes::Dark, 15027, 0.94, "a letter on black laminate"},
        {scenes::Light, 15000, 0.95, "an invoice on a white sheet"}});
    expectDeskPhotoFound(scenes::Wood, 43003, 0.97);
}

// An identity card with a black band along one side lies across the edge of
// a white sheet on a flecked felt of nearly the band's shade, the card's
// sheen lightening the band towards its edge to the felt's own. The band's
// end on the felt does not show, the one on the sheet does in full, along
// the card's side, and the band's outer edge, the card's own, ends at the
// card's corners: the card is taken with its band. A dark stripe of the felt
// as wide beside a card with no band, running on under the sheet past the
// card's corners, is no band, and the card keeps its side.
TEST(RectangleDetection, ACardsDarkBandShowingOneEndOverASheetIsTakenWithTheCard) {
    const cv::Size size(800, 600);
    const cv::Scalar felt(60, 52, 50), ink(44, 44, 42);
    constexpr float kBand = 0.18f;  // the band's share of the card's width, along its right side
    const scenes::Corners card{cv::Point2f(300, 150), cv::Point2f(540, 146), cv::Point2f(546, 520), cv::Point2f(306, 524)};
    for (const bool printed : {true, false}) {
        SCOPED_TRACE(printed ? "a band printed on the card" : "a stripe of the felt beside a card");
        cv::Mat img(size, CV_8UC3, felt);
        cv::RNG rng(5);
        for (int k = 0; k < 20000; ++k)
            cv::circle(img, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)), rng.uniform(1, 4),
                       felt * rng.uniform(0.6, 1.4), cv::FILLED);
        auto at = [&](float u, float v) { return onPage(card, u, v); };
        // The band, or the stripe running on past the card's ends.
        const cv::Point2f up = printed ? cv::Point2f(0, 0) : at(1, 0) - at(1, 1);
        auto strip = [&] {
            for (int k = 0; k <= 4; ++k) {
                const float from = 1 - kBand * (1 - 0.2f * float(k));
                fillQuad(img, {at(from, 0) + up, at(1, 0) + up, at(1, 1) - up, at(from, 1) - up}, ink + (felt - ink) * (0.1 * k));
            }
        };
        if (!printed) strip();
        fillQuad(img, {cv::Point2f(-200, 420), cv::Point2f(520, 330), cv::Point2f(700, 900), cv::Point2f(-100, 900)},
                 cv::Scalar(238, 240, 242));
        const scenes::Corners page =
            printed ? card : scenes::Corners{at(0, 0), at(1 - kBand, 0), at(1 - kBand, 1), at(0, 1)};
        fillQuad(img, page, cv::Scalar(228, 226, 232));
        if (printed) {
            strip();
            // White letters printed on the band.
            for (float v = 0.1f; v < 0.7f; v += 0.08f)
                fillQuad(img, {at(0.87f, v), at(0.93f, v), at(0.93f, v + 0.05f), at(0.87f, v + 0.05f)}, cv::Scalar::all(235));
        }
        printRows(img, card, 0.1f, 0.6f, 0.1f, 0.9f, 7, 70);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 43), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    }
}

// A page with no band beside a dark stripe of a lighter desk, as wide as a
// band and as dark as one: the stripe shows no ends where the page's top and
// bottom would cross it, as a band on a desk of its colour does not, but its
// edge runs on past the page's corners to the frame's border. It is the
// desk's, and the page keeps its own sides.
TEST(RectangleDetection, ADarkStripeOfTheDeskBesideAPageIsNotTakenForItsBand) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 110), cv::Point2f(560, 121), cv::Point2f(552, 500), cv::Point2f(142, 490)};
    cv::Mat img(size, CV_8UC3, cv::Scalar(95, 90, 85));
    auto at = [&](float u, float v) { return onPage(page, u, v); };
    const cv::Point2f up = at(1, 0) - at(1, 1);
    fillQuad(img, {at(1, 0) + up, at(1.12f, 0) + up, at(1.12f, 1) - up, at(1, 1) - up}, cv::Scalar(40, 38, 36));
    fillQuad(img, page, cv::Scalar(228, 232, 234));
    for (float v = 0.1f; v < 0.9f; v += 0.05f)
        for (float u = 0.08f; u + 0.1f < 0.86f; u += 0.12f) {
            const cv::Point2f p = at(u, v);
            cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 36, 8), cv::Scalar::all(60), cv::FILLED);
        }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    auto found = pf::detectRectangles(withNoise(img, 3, 23), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
}

// Pages lying on sheets of paper like their own that run out of the frame,
// overexposed: a page with a band printed along one side on a sheet on dark
// leather, and one on a sheet on glass, both clipped to white. The page's
// edge against the sheet has that paper on both sides, as a table's rule
// does, but no ink between, and the sheet is no margin of the page's: the
// page, not the outline round both that the border closes, is taken. So is
// a white page on a stack on granite, its top running out of the frame,
// whose edge along a sheet below shows clipped white on both hands and only
// a faint shadow between: clipped paper shows no tint either way, and the
// outline round the page and that sheet was taken round a printed frame.
TEST(RectangleDetection, APageOnASheetRunningOutOfTheFrameIsNotTakenForItsPrintedFrame) {
    const struct { int kind; unsigned seed; double atLeast; const char* what; } photos[] = {
        {scenes::Dark, 15018, 0.85, "a page with a band on a sheet on leather"},
        {scenes::Light, 24, 0.8, "a page with a band on a sheet on glass"},
        {scenes::Dark, 51019, 0.97, "a white page on a stack as bright on granite"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(p.kind, p.seed, p.atLeast);
    }
}

// An off-white page lying on a whiter book page that shows beyond two of
// its sides, with glare and a shadow on it: the whiter strip is the paper
// below, whose own far end backs a wider outline much less than the page's
// sides back the page, so the page keeps its sides.
TEST(RectangleDetection, APageOnWhiterPaperIsNotWidenedToThePaperBelowsEnd) {
    expectDeskPhotoFound(scenes::Dark, 127, 0.95);
}

// A page on a clipboard on wood whose clip breaks one of its sides: the
// board's outline, in many near copies along the grain, outscores the page
// and fills the head of the candidates, yet the page is the sheet on the
// board and the largest outline the capture's request reports.
TEST(RectangleDetection, APageOnAClipboardIsFoundBelowTheBoardsManyCopies) {
    expectDeskPhotoFound(scenes::Wood, 8, 0.95);
}

// A page on a clipboard whose clip breaks its top: the outline joining the
// page's other three sides to the board's edge beyond the clip, whose sides
// run on across the bare board, outscores the page, and on a brown board the
// page's outline lies far down the list below it; the page is still what
// the capture takes, a light page on a dark board and a white one on a
// brown board alike.
TEST(RectangleDetection, APageWhoseClipBreaksItsTopIsNotJoinedToTheBoardsEdge) {
    for (unsigned seed : {113u, 109u}) expectDeskPhotoFound(scenes::Wood, seed, 0.95);
}

// A page on a stack of sheets of paper like its own, on a light desk: its
// sides show little change of colour where they lie on the sheets, and the
// outline round the stack, paper against the desk, scores better, yet the
// page lies on that paper and is what the capture takes. A page holding a
// picture that comes near two of its sides, with blank paper beyond the
// picture's other two the way the sheets show round a page, is still found
// whole: the picture is darker than the paper beyond those sides.
TEST(RectangleDetection, APageOnAStackOfItsPaperIsFoundRatherThanThePaperRoundIt) {
    expectDeskPhotoFound(scenes::Light, 10, 0.88);
    const auto scene = scenes::makeScene(scenes::Wood, 1036, {1600, 1200}, scenes::Variety::Plain);
    const auto largest = largestReported(scene.image);
    ASSERT_TRUE(largest);
    EXPECT_GT(scenes::jaccard(scene.corners, largest), 0.97);
}

// A white page with print on a stack of white sheets shifted from under it,
// on a light desk: the outline found round both joins the page's own lines to
// the sheets' edges, but past the page's corners those lines run on over the
// sheets with no edge along them, the page lying on top, so the page is what
// the capture takes.
TEST(RectangleDetection, APageOnAStackIsFoundRatherThanAnOutlineJoiningItToTheSheets) {
    expectDeskPhotoFound(scenes::Light, 28, 0.87);
}

// Pages on a stack of two sheets or more, each shifted from under the one
// above: a grey recycled page on a white and a cream sheet on plaid, a red
// page on two white sheets on a light desk, and an off-white page on a
// cream sheet under a shadow on laminate. The best outline joins the page
// to the edges of the sheets below, and the first outline that gives way
// to still joins the page to the edge of the next sheet down; the page on
// top is what the capture takes. A magazine page on a book with a hard
// shadow across it is taken whole, not only where it lies in the shade,
// whose edge against the lit paper looks like a duller page's on a whiter
// sheet but runs on past the page over the book.
TEST(RectangleDetection, APageOnAStackOfSeveralSheetsIsFoundRatherThanAnyOfTheSheets) {
    expectDeskPhotosFound({{scenes::Fabric, 45039, 0.97, false, "a grey page on a white and a cream sheet on plaid"},
                           {scenes::Light, 41011, 0.97, false, "a red page on two white sheets"},
                           {scenes::Light, 49005, 0.97, false, "an off-white page on a cream sheet under a shadow"},
                           {scenes::Clutter, 61027, 0.97, false, "a magazine page on a book, a hard shadow across it"}});
}

// A white form lies on a cream sheet that shows beyond its left side, the
// sheet's top running on in line with the form's, on wood. The outline round
// both scores best, and past the form's corner its top runs on along the
// sheet's edge; but across the form's left side the paper turns from white
// to cream with no printed line between them, so the form is a sheet of its
// own on the cream one and is what the capture takes.
TEST(RectangleDetection, APageOnASheetOfOtherStockInLineWithItsTopIsFoundRatherThanBoth) {
    expectDeskPhotoFound(scenes::Wood, 57, 0.9);
}

// An outline that joins the page to a patch beside it (one side with no
// change of colour across it, or two lines of the desk: a cutting mat's grid
// round a card) is not reported beside the page, so a caller taking the
// largest outline gets the page.
TEST(RectangleDetection, AnOutlineJoiningThePageToAPatchBesideItIsNotReported) {
    for (int seed : {327, 306}) {
        const shots::Photo photo = shots::makePhoto("dark", seed, cv::Size(1600, 1200));
        const auto largest = largestReported(photo.image);
        ASSERT_TRUE(largest) << photo.recipe;
        EXPECT_GT(scenes::jaccard(photo.corners, largest), 0.95) << photo.recipe;
    }
}

// One outline per object: no two outlines reported are near copies of each
// other, even when one nests in the other with its sides nearly touching
// (a page on a stack, the sheet below showing along two sides), where the
// area they share is easy to get wrong.
TEST(RectangleDetection, NoTwoReportedOutlinesAreNearCopies) {
    for (unsigned seed : {17u, 19u}) {
        const desk::Photo photo = desk::makePhoto(scenes::Light, seed);
        const auto found = mixReported(photo.scene.image);
        ASSERT_FALSE(found.empty()) << photo.recipe;
        for (std::size_t i = 0; i < found.size(); ++i)
            for (std::size_t j = i + 1; j < found.size(); ++j)
                EXPECT_LE(scenes::jaccard(found[i], found[j]), 0.7) << i << " and " << j << ": " << photo.recipe;
    }
}

namespace {

// A white card with corners rounded by `radius` (card pixels, the card being
// 540 by 340) on a brown desk of nearly the band's brightness, with a blue
// band along its top side, printed on the card up to its edge or lying
// across the whole desk beside it (a stripe of the desk), seen in
// perspective, with a little noise.
cv::Mat cardWithBand(const scenes::Corners& card, bool printed, cv::Size size, int radius = 30) {
    const cv::Size flat(540, 340);
    const int band = int(0.18 * flat.height), reach = 400;
    const cv::Scalar blue(175, 95, 25), white = cv::Scalar::all(238);
    // The card and what lies round it, upright, `reach` pixels of desk on
    // every side.
    cv::Mat upright(flat.height + 2 * reach, flat.width + 2 * reach, CV_8UC3, cv::Scalar(60, 85, 135));
    if (!printed) cv::rectangle(upright, cv::Rect(0, reach - band, upright.cols, band), blue, cv::FILLED);
    cv::Mat shape = cv::Mat::zeros(upright.size(), CV_8U);
    const cv::Rect inner(reach + radius, reach + radius, flat.width - 2 * radius, flat.height - 2 * radius);
    cv::rectangle(shape, cv::Rect(reach + radius, reach, flat.width - 2 * radius, flat.height), cv::Scalar(255), cv::FILLED);
    cv::rectangle(shape, cv::Rect(reach, reach + radius, flat.width, flat.height - 2 * radius), cv::Scalar(255), cv::FILLED);
    for (auto c : {inner.tl(), cv::Point(inner.br().x, inner.y), inner.br(), cv::Point(inner.x, inner.br().y)})
        cv::circle(shape, c, radius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    upright.setTo(white, shape);
    if (printed) {
        cv::Mat top = cv::Mat::zeros(upright.size(), CV_8U);
        cv::rectangle(top, cv::Rect(reach, reach, flat.width, band), cv::Scalar(255), cv::FILLED);
        top &= shape;
        upright.setTo(blue, top);
    }
    // White lettering in the band, dark lines on the card.
    const int letters = printed ? reach + band / 4 : reach - 3 * band / 4;
    for (int k = 0; k < 6; ++k) cv::rectangle(upright, cv::Rect(reach + 50 + 75 * k, letters, 45, band / 2), white, cv::FILLED);
    for (int k = 0; k < 5; ++k) cv::rectangle(upright, cv::Rect(reach + 240, reach + 110 + 40 * k, 250, 12), cv::Scalar::all(40), cv::FILLED);
    const std::vector<cv::Point2f> from{cv::Point2f(reach, reach), cv::Point2f(reach + flat.width, reach),
                                        cv::Point2f(reach + flat.width, reach + flat.height), cv::Point2f(reach, reach + flat.height)};
    const std::vector<cv::Point2f> to(card.begin(), card.end());
    cv::Mat img;
    cv::warpPerspective(upright, img, cv::getPerspectiveTransform(from, to), size, cv::INTER_AREA, cv::BORDER_REPLICATE);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 4, 11);
}

}  // namespace

// A band printed along a card's side up to its edge is part of the card,
// though the paper against the band is a far stronger edge than the band
// against a desk of nearly its brightness; a stripe of the same colour
// across the desk beside a card is not, for the card's sides do not run on
// across it.
TEST(RectangleDetection, ABandPrintedToThePagesEdgeStaysInsideThePage) {
    const cv::Size size(800, 600);
    const scenes::Corners card{cv::Point2f(150, 130), cv::Point2f(655, 175), cv::Point2f(630, 480), cv::Point2f(125, 435)};
    const struct { const char* what; bool printed; } cases[] = {{"band printed on the card", true}, {"stripe across the desk", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = pf::detectRectangles(cardWithBand(card, c.printed, size), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(card, toPixels(found.front(), size)), 0.97);
    }
}

// An identity card with a blue header on wooden planks, its corners rounded:
// the header's outer edge against the wood is far weaker in brightness than
// the white against the header, but it is the card's side.
TEST(RectangleDetection, ACardsHeaderBandOnWoodIsPartOfTheCard) { expectShotFound("wood", 1); }

// A card's rounded corners leave the ends of its header band without an
// edge next to the card's corners, over much of their length: the band is
// still the card's, on a drawn card with well rounded corners and on a photo
// of a white card with a green header on twill.
TEST(RectangleDetection, ACardsRoundedCornersDoNotCutItsHeaderBandOff) {
    const cv::Size size(800, 600);
    const scenes::Corners card{cv::Point2f(150, 130), cv::Point2f(655, 175), cv::Point2f(630, 480), cv::Point2f(125, 435)};
    auto found = pf::detectRectangles(cardWithBand(card, true, size, 38), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(card, toPixels(found.front(), size)), 0.97);
    expectShotFound("fabric", 10);
}

namespace {

// A white page on a brown desk whose top end runs out of the frame on the
// left: a navy band printed across its top, up to its edge (or, with `band`
// false, a navy phone lying against the top end, clear of the page's
// sides), with grey lines of print below it and a little noise.
cv::Mat pageWithBandCutByTheFrame(const scenes::Corners& page, bool band, cv::Size size) {
    const cv::Scalar desk(60, 85, 135), navy(90, 35, 20), white = cv::Scalar::all(238);
    cv::Mat img(size, CV_8UC3, desk);
    auto at = [&](double u, double v) {  // a point of the page, u across and v down it
        const cv::Point2f top = page[0] + (page[1] - page[0]) * float(u), bottom = page[3] + (page[2] - page[3]) * float(u);
        return top + (bottom - top) * float(v);
    };
    fillQuad(img, page, white);
    constexpr double depth = 0.18;
    if (band) fillQuad(img, {at(0, 0), at(1, 0), at(1, depth), at(0, depth)}, navy);
    else fillQuad(img, {at(0.45, -0.2), at(0.7, -0.2), at(0.7, 0), at(0.45, 0)}, navy);
    for (int k = 0; k < 9; ++k) {
        const double v = 0.3 + 0.07 * k;
        fillQuad(img, {at(0.15, v), at(0.85, v), at(0.85, v + 0.015), at(0.15, v + 0.015)}, cv::Scalar::all(90));
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 4, 7);
}

}  // namespace

// A band printed across a page's end whose corner there lies beyond the
// frame is still part of the page: its side goes out over the band, to the
// band's outer edge, for the page's other side runs on along the band's end
// to it. A dark phone lying against the page's end, whose sides do not
// continue the page's, is left out.
TEST(RectangleDetection, ABandPrintedToThePagesEndIsPartOfThePageThoughCutByTheFrame) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(-40, 90), cv::Point2f(560, 40), cv::Point2f(610, 520), cv::Point2f(30, 560)};
    for (const bool band : {true, false}) {
        SCOPED_TRACE(band ? "band printed across the page's top" : "phone against the page's top");
        auto found = pf::detectRectangles(pageWithBandCutByTheFrame(page, band, size), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(jaccardInView(page, toPixels(found.front(), size), size), 0.96);
    }
}

// A page at a slant whose top end runs out of the frame's top past its
// band: the band's end along one side leaves the frame just past the page's
// corner there, in view, and shows only its start, long enough to judge or
// too short to, while its other end shows whole. The side still goes out
// over the band to its outer edge beyond the frame.
TEST(RectangleDetection, ABandWhoseEndLeavesTheFramePastThePagesCornerIsPartOfThePage) {
    const cv::Size size(800, 600);
    const struct { const char* what; scenes::Corners page; } cases[] = {
        {"a third of the band's end in view",
         {cv::Point2f(-30, 40), cv::Point2f(600, 30), cv::Point2f(700, 560), cv::Point2f(200, 560)}},
        {"a few pixels of the band's end in view",
         {cv::Point2f(-15, 40), cv::Point2f(600, 10), cv::Point2f(640, 540), cv::Point2f(110, 560)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = pf::detectRectangles(pageWithBandCutByTheFrame(c.page, true, size), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(jaccardInView(c.page, toPixels(found.front(), size), size), 0.96);
    }
}

// A card's header band lit unevenly along it (a window's light, a hand's
// shadow) shows a brighter green at its ends than along its outer edge: the
// band, on a green cutting mat, is still the card's.
TEST(RectangleDetection, AHeaderBandLitUnevenlyAlongItIsPartOfTheCard) { expectShotFound("dark", 329); }

// Overexposed photos of white paper on a light desk, where the page and the
// desk are both clipped to white along part of a side: what shows of the
// side is judged on its own, and a side seen only near its ends still meets
// its neighbours across the glare, so the whole page is found rather than a
// header band or a block of print on it.
TEST(RectangleDetection, ASideClippedToWhiteOverPartOfItsLengthStillCounts) {
    const struct { unsigned seed; const char* what; } photos[] = {{120, "a header band on a page on a stack"},
                                                                 {1, "a header band on a page on glass"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        const desk::Photo photo = desk::makePhoto(3, p.seed);
        auto found = pf::detectRectangles(photo.scene.image, anyPage());
        ASSERT_FALSE(found.empty()) << photo.recipe;
        EXPECT_GT(scenes::jaccard(photo.scene.corners, toPixels(found.front(), photo.scene.image.size())), 0.9)
            << photo.recipe;
    }
}

// A page with a dark band printed to its end, at a slant on dark wood, and
// a form with a header band on a stack beside a keyboard: the neighbouring
// sides' lines, fitted along the paper, meet the band's outer edge a pixel
// or two off its corner, and the page still goes out over the band.
TEST(RectangleDetection, ABandsEndIsFollowedToItsOuterEdgeNearTheSidesLine) {
    const struct { int kind; unsigned seed; double atLeast; } photos[] = {{scenes::Wood, 34, 0.93}, {scenes::Dark, 15029, 0.97}};
    for (const auto& p : photos) expectDeskPhotoFound(p.kind, p.seed, p.atLeast);
}

// A white page with a dark band printed across its top lies on a pale,
// bluish desk, and the desk beyond the band's end past the page's corner is
// lit unevenly: a soft shade falls on one hand of the page's side's line
// there, dimming every channel alike. The page's edge, had it run on, would
// part white paper from the bluish desk, a step of tint as well as of
// brightness; the shade's is of brightness alone, and the band stays the
// page's, with or without the shade.
TEST(RectangleDetection, AShadeOnTheDeskPastABandsCornerLeavesThePageItsBand) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(200, 130), cv::Point2f(590, 112), cv::Point2f(606, 500), cv::Point2f(214, 516)};
    const cv::Scalar desk(246, 232, 220), paper(236, 238, 240);
    for (const bool shade : {false, true}) {
        SCOPED_TRACE(shade ? "a shade past the band's corner" : "the desk lit evenly");
        cv::Mat img(size, CV_8UC3, desk);
        auto at = [&](float u, float v) { return onPage(page, u, v); };
        if (shade) {
            // Left of the left side's line run on above the page, its other
            // edge leaving the page's corner at a slant.
            cv::Mat shaded(size, CV_8UC1, cv::Scalar(0));
            const std::vector<cv::Point> wedge{cv::Point(at(0, 0)), cv::Point(at(0, -0.15f)), cv::Point(at(-0.3f, -0.1f))};
            cv::fillConvexPoly(shaded, wedge, cv::Scalar(255));
            cv::GaussianBlur(shaded, shaded, cv::Size(0, 0), 2.0);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        img.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(desk[c] * (1 - 0.07 * shaded.at<uchar>(y, x) / 255.0));
        }
        fillQuad(img, page, paper);
        fillQuad(img, {at(0, 0), at(1, 0), at(1, 0.035f), at(0, 0.035f)}, cv::Scalar::all(40));
        printRows(img, page, 0.1f, 0.75f, 0.15f, 0.9f, 7, 70);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        auto found = pf::detectRectangles(withNoise(img, 3, 29), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97);
    }
}

namespace {

// A receipt lying across a cloth of wide stripes, pale grey and brown, that
// run steeply down to the frame's bottom border beneath it, with a little
// noise.
cv::Mat receiptOnWideStripes(const scenes::Corners& receipt, cv::Size size) {
    constexpr double spacing = 40, paleShare = 0.4;  // pixels across the stripes
    const cv::Vec3b pale(225, 225, 219), brown(70, 120, 175);
    cv::Mat img(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double across = (3.5 * x - y) / std::hypot(1.0, 3.5) / spacing;
            img.at<cv::Vec3b>(y, x) = across - std::floor(across) < paleShare ? pale : brown;
        }
    fillQuad(img, receipt, cv::Scalar::all(248));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 4, 5);
}

}  // namespace

// A receipt on a cloth of wide stripes: its lower side with two edges of
// the stripes and the frame's border closes an outline of cloth below it,
// whose sides are backed along their whole length and do not run on past
// their corners. The stripes lie too far apart for lines a few pixels beside
// those sides to fall on them, but at the stripes' spacing they repeat on
// both sides: the sides are the cloth's, the outline is no page running out
// of the frame, and the receipt is what a request of any proportions finds,
// while a request for page proportions reports nothing reaching down the
// stripes.
TEST(RectangleDetection, AnOutlineOfWideStripesClosedByTheBorderIsNoPage) {
    const cv::Size size(800, 600);
    const scenes::Corners receipt{cv::Point2f(103, 192), cv::Point2f(652, 134), cv::Point2f(675, 277), cv::Point2f(121, 335)};
    const cv::Mat img = receiptOnWideStripes(receipt, size);
    const auto found = pf::detectRectangles(img, anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(receipt, toPixels(found.front(), size)), 0.95);
    for (const auto& o : pf::detectRectangles(img, anyPage()))
        for (const auto& corner : toPixels(o, size)) EXPECT_LT(corner.y, 0.75f * float(size.height));
}

namespace {

// A page folded once across its middle on a cloth of light dots: the lower
// half tilts away, a shade darker than the upper one and of the same tint,
// and the page's sides turn by 2 to 4 degrees at the crease. With
// `dotPastCorner` a smaller dot lies just past a lower corner of the page,
// beside the line of the side that ends there; `lowerGrey` is the lower
// half's grey.
cv::Mat foldedPageOnDots(const scenes::Corners& upper, const scenes::Corners& lower, bool dotPastCorner, double lowerGrey = 212) {
    cv::Mat img(cv::Size(800, 600), CV_8UC3, cv::Scalar(150, 120, 70));
    const cv::Point2f along = (lower[2] - lower[1]) * (1 / float(cv::norm(lower[2] - lower[1])));
    const cv::Point2f outward(along.y, -along.x);
    const cv::Point2f dot = lower[2] + (dotPastCorner ? along * 16.f + outward * 6.f : along * 40.f);
    for (int r = -12; r <= 12; ++r)
        for (int k = -12; k <= 12; ++k) {
            const cv::Point2f c = dot + cv::Point2f(62.f * float(k) + 31.f * float(r % 2), 54.f * float(r));
            const int radius = dotPastCorner && r == 0 && k == 0 ? 8 : 11;
            cv::circle(img, cv::Point(int(c.x), int(c.y)), radius, cv::Scalar(214, 218, 220), cv::FILLED, cv::LINE_AA);
        }
    fillQuad(img, upper, cv::Scalar::all(226));
    fillQuad(img, lower, cv::Scalar::all(lowerGrey));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 3, 7);
}

// A clipboard on a grey desk: a dark green board with a white page on it, a
// clip `clipWidth` pixels wide across the middle of the page's top, over
// page and board alike, and a form's printed frame, a thin grey rule,
// `frameInset` pixels within the page (none at 0); with a little noise.
cv::Mat pageOnClipboard(const scenes::Corners& board, const scenes::Corners& page, float clipWidth, float frameInset,
                        cv::Size size) {
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(175));
    fillQuad(img, board, cv::Scalar(60, 105, 40));
    fillQuad(img, page, cv::Scalar::all(232));
    if (frameInset > 0) {
        const cv::Point2f centre = (page[0] + page[1] + page[2] + page[3]) * 0.25f;
        std::vector<cv::Point> frame;
        for (const auto& p : page) {
            const cv::Point2f in = centre - p;
            const cv::Point2f at = p + in * (frameInset / float(cv::norm(in)));
            frame.emplace_back(int(std::lround(at.x)), int(std::lround(at.y)));
        }
        cv::polylines(img, frame, true, cv::Scalar::all(125), 1, cv::LINE_AA);
    }
    const cv::Point2f top = (page[0] + page[1]) * 0.5f, along = (page[1] - page[0]) * (1 / float(cv::norm(page[1] - page[0])));
    const cv::Point2f down(-along.y, along.x);
    const cv::Point2f half = along * (clipWidth / 2);
    fillQuad(img, {top - half - down * 25.f, top + half - down * 25.f, top + half + down * 24.f, top - half + down * 24.f},
             cv::Scalar(178, 178, 182));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 3, 21);
}

}  // namespace

// A folded page is found whole, not as the half on one side of its crease:
// across the crease lies the same paper, a shade darker, and the page's
// sides run on past it, turned a little, to where that paper ends, also when
// a dot of the cloth lies just past the page's far corner along its side
// (the dot shows the change of colour the side shows, but the side's own
// line ends at the corner).
TEST(RectangleDetection, AFoldedPageIsFoundWholeNotAsOneHalf) {
    const cv::Point2f tl(200, 70), tr(560, 85), cl(190, 300), cr(570, 310), bl(166, 530), br(588, 540);
    const scenes::Corners upper{tl, tr, cr, cl}, lower{cl, cr, br, bl}, page{tl, tr, br, bl};
    for (bool dot : {false, true}) {
        SCOPED_TRACE(dot ? "a dot past the far corner" : "no dot there");
        const cv::Mat img = foldedPageOnDots(upper, lower, dot);
        const auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), img.size())), 0.95);
    }
}

// A folded page held by fingers laid over one long side of its lower half,
// the crease a soft step of shade: the fingers hide most of that side from
// the crease to the page's corner, so the outline round both halves is
// backed along little more than half of that side, its other sides fully.
// The page is still found whole, not as the upper half the fingers leave
// clear; and so is a rolled receipt on black granite in a room, whose curl
// lifts one long side off its straight line past a crease.
TEST(RectangleDetection, AFoldedPageHeldByFingersOverOneSideIsFoundWhole) {
    const cv::Point2f tl(200, 70), tr(560, 85), cl(183, 300), cr(574, 310), bl(166, 530), br(588, 540);
    const scenes::Corners page{tl, tr, br, bl};
    cv::Mat img = foldedPageOnDots({tl, tr, cr, cl}, {cl, cr, br, bl}, false, 222);
    const cv::Point2f along = (br - cr) * (1 / float(cv::norm(br - cr)));
    for (int k = 0; k < 5; ++k) {
        const cv::Point2f at = cr + along * (45.f + 36.f * float(k));
        cv::ellipse(img, cv::Point(int(at.x), int(at.y)), cv::Size(60, 15), 0, 0, 360, cv::Scalar(120, 150, 205), cv::FILLED,
                    cv::LINE_AA);
    }
    const auto found = pf::detectRectangles(img, anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), img.size())), 0.95);
    expectRoomPhotoFound(scenes::Dark, 15034, 0.8);
}

// A white page on a pale stone desk lit nearly to the paper's brightness,
// a large picture printed on it, held by three fingers lying over its right
// side: the fingers are unlike both the paper and the desk, and where they
// lie the side shows no edge, so that stretch counts neither for the side
// nor against it, as on a dark desk. The page is found, not the picture,
// whose sides are all clear; without the fingers too.
TEST(RectangleDetection, FingersOverAPageOnAPaleDeskDoNotCountAgainstItsSide) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(170, 90), cv::Point2f(610, 100), cv::Point2f(600, 530), cv::Point2f(160, 520)};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by three fingers" : "not held");
        cv::Mat img = flatDesk(size, {page}, 238, 205);
        fillQuad(img, {onPage(page, 0.08f, 0.1f), onPage(page, 0.8f, 0.1f), onPage(page, 0.8f, 0.9f), onPage(page, 0.08f, 0.9f)},
                 cv::Scalar(150, 120, 90));
        if (held)
            for (const float v : {0.3f, 0.42f, 0.54f}) {
                const cv::Point2f at = onPage(page, 1, v);
                cv::ellipse(img, cv::Point(int(at.x) + 25, int(at.y)), cv::Size(55, 20), 0, 0, 360, cv::Scalar(120, 150, 205),
                            cv::FILLED, cv::LINE_AA);
            }
        img = withNoise(img, 3, 7);
        const auto found = pf::detectRectangles(img, anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.95);
    }
}

// A long receipt rolled up at both ends on a bedsheet, a dashed rule across
// it where each rolled end leaves the flat middle: each of its three panels
// shows as an outline of its own, and the outline run on across the first
// rule is itself the panel before the second. The receipt, too narrow for
// the capture's request, is what the capture falls back to, found across
// both rules, not as the flat middle nor as the middle and one end.
TEST(RectangleDetection, AReceiptRuledAcrossTwiceIsFoundAcrossBothRules) {
    const int seed = 21023;
    const rooms::Photo photo = rooms::makePhoto(scenes::Fabric, seed, rooms::frameSize("4:3", seed));
    SCOPED_TRACE(photo.recipe);
    ASSERT_FALSE(largestReported(photo.image));
    cv::Mat bgra;
    cv::cvtColor(photo.image, bgra, cv::COLOR_BGR2BGRA);
    const auto found = pf::detectRectangles(pf::CIImage::withMat(bgra)->applyingFilter("CIUnsharpMask")->pixels(), anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(photo.corners, toPixels(found.front(), photo.image.size())), 0.85);
}

// A page on a clipboard, its lower side a few pixels short of the board's
// and its top broken by the clip: the board's outline outscores the page,
// whose corners next to the board's lower edge run on along that edge, desk
// beyond and a sliver of board within; the page is still the sheet on the
// board and what the capture takes, not the board.
TEST(RectangleDetection, APageNearTheBoardsLowerEdgeIsFoundRatherThanTheBoard) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(110, 40), cv::Point2f(690, 52), cv::Point2f(682, 560), cv::Point2f(102, 548)};
    const scenes::Corners page{cv::Point2f(160, 110), cv::Point2f(640, 120), cv::Point2f(633, 554), cv::Point2f(153, 543)};
    const auto largest = largestReported(pageOnClipboard(board, page, 120, 0, size));
    ASSERT_TRUE(largest);
    EXPECT_GT(scenes::jaccard(page, *largest), 0.95) << "board " << scenes::jaccard(board, *largest);
}

// A form on a clipboard whose clip hides much of the page's top: where the
// clip lies across the side neither the page's edge nor its paper shows, yet
// the side runs on on both sides of the clip, so that stretch counts neither
// for the side nor against it, nor against the page being the sheet brighter
// than the board, and the page is what the capture takes, not the board; a
// page without the clip is found alike.
TEST(RectangleDetection, AClipOverAPagesTopDoesNotCountAgainstThatSide) {
    const cv::Size size(800, 600);
    const scenes::Corners board{cv::Point2f(100, 30), cv::Point2f(700, 40), cv::Point2f(692, 585), cv::Point2f(92, 575)};
    const scenes::Corners page{cv::Point2f(160, 100), cv::Point2f(640, 110), cv::Point2f(632, 540), cv::Point2f(152, 530)};
    for (const float clip : {0.f, 215.f}) {
        SCOPED_TRACE(clip > 0 ? "clip over the top" : "no clip");
        const auto largest = largestReported(pageOnClipboard(board, page, clip, 18, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
}

// A receipt on a dark desk with a broad dark band printed across it, a
// barcode's block, short of its long sides: a request for page proportions
// refuses the narrow slip, and the piece of it from one end to the band,
// page-shaped, is no page either: nothing inside the slip is reported, so
// that a caller falling back to a request of any proportions gets the whole
// receipt.
TEST(RectangleDetection, APieceOfANarrowReceiptCutAtItsPrintIsNotReported) {
    const cv::Size size(800, 600);
    const scenes::Corners receipt{cv::Point2f(90, 230), cv::Point2f(690, 200), cv::Point2f(697, 340), cv::Point2f(97, 370)};
    cv::Mat img = flatDesk(size, {receipt});
    // The band across the slip from 0.62 to 0.72 of its length, 6 % of its
    // width in from either long side.
    auto at = [&](float along, float across) {
        const cv::Point2f top = receipt[0] + (receipt[1] - receipt[0]) * along;
        const cv::Point2f bottom = receipt[3] + (receipt[2] - receipt[3]) * along;
        return top + (bottom - top) * across;
    };
    fillQuad(img, {at(0.62f, 0.06f), at(0.72f, 0.06f), at(0.72f, 0.94f), at(0.62f, 0.94f)}, cv::Scalar::all(40));
    img = withNoise(img, 3, 11);
    EXPECT_TRUE(pf::detectRectangles(img, anyPage()).empty());
    const auto found = pf::detectRectangles(img, anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(receipt, toPixels(found.front(), size)), 0.95);
}

// Rolled receipts held in rooms by fingers laid over one long side, on a
// maple table and on dark paint, a dashed rule printed across each under
// the fingers: the piece of the slip from its end to the rule, clear of the
// fingers, outscores the whole slip, but the rule, print on one paper, is no
// end of it, and the slip is found whole.
TEST(RectangleDetection, AReceiptHeldByFingersIsNotCutAtARulePrintedAcrossIt) {
    expectRoomPhotoFound(scenes::Clutter, 1024, 0.95);
    expectRoomPhotoFound(scenes::Dark, 1007, 0.95);
}

namespace {

// A yellow ruled pad on a dark desk, its end beyond `curl` of its length
// curled up and a shade darker, of the same tint, as it tilts from the
// light; its rules run across the flat part, parallel to that end.
cv::Mat padWithCurledEnd(const scenes::Corners& page, float curl, cv::Size size) {
    const auto [tl, tr, br, bl] = page;
    const cv::Point2f ct = tl + (tr - tl) * curl, cb = bl + (br - bl) * curl;
    cv::Mat img(size, CV_8UC3, cv::Scalar(40, 24, 31));
    fillQuad(img, {tl, ct, cb, bl}, cv::Scalar(124, 215, 216));
    fillQuad(img, {ct, tr, br, cb}, cv::Scalar(125, 195, 196));
    constexpr int kRules = 12;
    for (int k = 1; k < kRules; ++k) {
        const float f = float(k) / kRules;
        cv::line(img, tl + (ct - tl) * f, bl + (cb - bl) * f, cv::Scalar(170, 150, 130), 1, cv::LINE_AA);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
    return withNoise(img, 3, 11);
}

}  // namespace

// A ruled page whose end curls up, a shade darker than the rest as it tilts
// from the light, over the last eighth of its length: the page is found
// whole, up to where that paper ends, not closed at the step in shade where
// the curl begins (its rules give many outlines of the flat part alone).
TEST(RectangleDetection, APagesCurledEndLitApartIsPartOfThePage) {
    const cv::Size size(800, 600);
    const scenes::Corners poses[] = {
        {cv::Point2f(180, 80), cv::Point2f(610, 100), cv::Point2f(625, 520), cv::Point2f(165, 500)},
        {cv::Point2f(120, 260), cv::Point2f(450, 40), cv::Point2f(700, 330), cv::Point2f(300, 560)},
    };
    for (const auto& page : poses) {
        SCOPED_TRACE(page[0].x);
        const auto largest = largestReported(padWithCurledEnd(page, 0.88f, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.97);
    }
}

namespace {

// A white page on a grey desk with a white card beside it, the page held at
// its left side by a hand: the palm lies beyond that side along most of it
// and `fingers` fingers, 80 pixels wide, reach over the side onto the paper;
// with a little noise.
cv::Mat pageHeldByAHand(const scenes::Corners& page, const scenes::Corners& card, int fingers, cv::Size size) {
    const auto [tl, tr, br, bl] = page;
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(70));
    fillQuad(img, page, cv::Scalar::all(232));
    fillQuad(img, card, cv::Scalar::all(236));
    const cv::Scalar skin(105, 145, 205);
    const cv::Point2f along = (tl - bl) * (1 / float(cv::norm(tl - bl))), out(along.y, -along.x);
    auto atSide = [&](float f) { return bl + (tl - bl) * f; };
    fillQuad(img, {atSide(0.1f), atSide(0.9f), atSide(0.9f) + out * 120.f, atSide(0.1f) + out * 120.f}, skin);
    for (int k = 0; k < fingers; ++k) {
        const cv::Point2f base = atSide(0.28f + 0.36f * float(k) / std::max(1, fingers - 1));
        const cv::Point2f half = along * 40.f;
        fillQuad(img, {base - half + out * 20.f, base + half + out * 20.f, base + half - out * 70.f, base - half - out * 70.f}, skin);
    }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 3, 5);
}

// A pale page on a cloth of narrow pale stripes on a dark ground that run
// at `slant` degrees to the page's top and bottom sides and cross them.
cv::Mat onStripesAtASlant(const scenes::Corners& page, double slant, cv::Size size) {
    cv::Mat img(size, CV_8UC3);
    const double a = (slant - 3) * CV_PI / 180, period = 26, pale = 9;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double across = std::fmod(-x * std::sin(a) + y * std::cos(a) + 4 * period * size.width, period);
            img.at<cv::Vec3b>(y, x) = across < pale ? cv::Vec3b(238, 204, 188) : cv::Vec3b(122, 128, 46);
        }
    fillQuad(img, page, cv::Scalar(226, 224, 224));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return withNoise(img, 2, 5);
}

}  // namespace

// A hand holding a page by its side lies beyond that side along most of it
// and reaches over it with its fingers: where a finger lies across the side
// the skin within matches the skin beyond, which is what lies beyond the
// side elsewhere, and neither the page's edge nor its paper shows. Those
// stretches, one for each finger, count neither for the side nor against
// it: the page scores as well as the card beside it and is reported, which
// it would not be with its side counted as barely backed.
TEST(RectangleDetection, FingersOverAPagesSideDoNotCountAgainstThatSide) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 90), cv::Point2f(560, 100), cv::Point2f(552, 520), cv::Point2f(142, 510)};
    const scenes::Corners card{cv::Point2f(600, 180), cv::Point2f(770, 185), cv::Point2f(765, 420), cv::Point2f(595, 415)};
    for (const int fingers : {0, 1, 2}) {
        SCOPED_TRACE(fingers);
        const auto largest = largestReported(pageHeldByAHand(page, card, fingers, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
}

// A page on a clipboard, out of focus, a band printed down its right side
// and the board's clip over that side: the clip's own edges across the side
// blur into neither the page's edge nor the clip, and those samples next to
// the clip count as the clip does rather than against the side, so that the
// page is found up to its end beyond the band.
TEST(RectangleDetection, AClipsBlurredEdgesAcrossASideCountAsTheClip) { expectDeskPhotoFound(scenes::Wood, 1242, 0.95); }

// A page on a striped cloth whose stripes cross its top and bottom sides at
// a slant of some 20 degrees, nearly as pale as the paper: each stripe's
// edge takes in the side's edge next to its end, and the side is found all
// the same between the stripes, not replaced by a stripe running on to where
// it meets the page's other sides beyond the frame.
TEST(RectangleDetection, APagesSideCrossedByStripesAtASlantIsStillFound) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(150, 140), cv::Point2f(650, 114), cv::Point2f(672, 490), cv::Point2f(190, 520)};
    for (const double slant : {17.0, 21.0}) {
        SCOPED_TRACE(slant);
        const auto largest = largestReported(onStripesAtASlant(page, slant, size));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
}

// A tinted page with print lies on a book's cream leaf on a grey desk: the
// leaf runs out of the frame beyond the page's top, shows as a strip with
// print of its own beyond the page's left side and runs on past its right,
// its bottom edge along the page's. The outline closed at the leaf's left
// edge along the page's other lines holds the page and the strip; but past
// the page's top-left corner its top runs on across the leaf with no edge
// along it, and the leaf is other paper than the page, so the page is what
// the capture takes.
TEST(RectangleDetection, APageOnABooksLeafIsNotClosedAtTheLeafsEdge) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(230, 110), cv::Point2f(650, 122), cv::Point2f(642, 480), cv::Point2f(222, 470)};
    const struct {
        const char* what;
        cv::Scalar paper;
        float strip;  // how far the leaf shows beyond the page's left side
    } cases[] = {{"blue page", cv::Scalar(225, 175, 120), 110}, {"yellow page, a wider strip", cv::Scalar(140, 235, 245), 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(128, 132, 136));
        const cv::Point2f along = (page[3] - page[2]) * (1 / float(cv::norm(page[3] - page[2])));
        const cv::Point2f up = (page[0] - page[3]) * (1 / float(cv::norm(page[0] - page[3])));
        const scenes::Corners leaf{page[0] + along * c.strip + up * 200, page[1] - along * 80 + up * 200, page[2] - along * 80,
                                   page[3] + along * c.strip};
        fillQuad(img, leaf, cv::Scalar(205, 226, 238));
        for (float t = 15; t + 10 < c.strip; t += 12) {
            const cv::Point2f from = page[3] + along * t + up * 20, to = page[0] + along * t + up * 60;
            cv::line(img, from, to, cv::Scalar(90, 95, 100), 2);
        }
        fillQuad(img, page, c.paper);
        for (int y = 150; y < 440; y += 20)
            for (int x = 270; x + 40 < 600; x += 56) cv::rectangle(img, cv::Rect(x, y, 40, 7), cv::Scalar(60, 55, 50), cv::FILLED);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto largest = largestReported(withNoise(img, 3, 19));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
}

// A receipt lying across an open book on a wooden desk, one end of it
// beyond the book's edge: the slip is brighter than what lies round it on
// every side, though by little against the book's pale leaf. The capture's
// request refuses the narrow slip, and the book round it is what it lies on,
// not a page: nothing holding the slip is reported, so that a caller falling
// back to a request of any proportions gets the receipt rather than taking
// the book.
TEST(RectangleDetection, WhatANarrowReceiptLiesOnIsNotReportedForIt) {
    const desk::Photo photo = desk::makePhoto(scenes::Wood, 1250);
    SCOPED_TRACE(photo.recipe);
    const scenes::Corners& receipt = photo.scene.corners;
    for (const auto& c : mixReported(photo.scene.image)) {
        std::vector<cv::Point2f> common;
        const std::vector<cv::Point2f> slip(receipt.begin(), receipt.end()), outline(c.begin(), c.end());
        EXPECT_LT(cv::intersectConvexConvex(slip, outline, common, true), 0.9 * cv::contourArea(slip));
    }
    const auto found = pf::detectRectangles(photo.scene.image, anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(receipt, toPixels(found.front(), photo.scene.image.size())), 0.9);
}

// A receipt lying across an open book's two leaves on a dark desk: the
// spread, closed against the desk, stands out far more than the receipt's
// thin paper on its pale leaf. The receipt's paper is of a cooler stock
// than the cream leaf round it, so the spread and its leaves are what it
// lies on: nothing holding the slip or a part of it is reported, and a
// caller falling back to a request of any proportions gets the receipt. A
// strip of the leaf's own paper lit apart (a fold's lit panel, glare across
// the book) has the leaf's tint, and the spread is still found.
TEST(RectangleDetection, AReceiptOnABookThatStandsOutMoreIsFoundForIt) {
    const cv::Size size(800, 600);
    const scenes::Corners book{cv::Point2f(90, 110), cv::Point2f(710, 98), cv::Point2f(716, 482), cv::Point2f(84, 492)};
    const scenes::Corners slip{cv::Point2f(170, 262), cv::Point2f(630, 252), cv::Point2f(633, 374), cv::Point2f(173, 384)};
    const cv::Scalar cream(200, 228, 242), ivory(188, 216, 230);
    const struct {
        const char* what;
        cv::Scalar leaf, paper;
        bool receipt;  // whether the slip is what is found
    } cases[] = {{"cool thermal paper", cream, cv::Scalar(238, 238, 232), true},
                 {"the leaf's own paper, lit", ivory, ivory * 1.1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(85, 80, 78));
        fillQuad(img, book, c.leaf);
        cv::line(img, onPage(book, 0.5f, 0), onPage(book, 0.5f, 1), cv::Scalar(120, 125, 130), 4);
        for (float v = 0.06f; v < 0.95f; v += 0.045f)
            for (const float u : {0.14f, 0.62f}) {
                const cv::Point2f p = onPage(book, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 150, 5), cv::Scalar(90, 95, 100), cv::FILLED);
            }
        fillQuad(img, slip, c.paper);
        for (float u = 0.05f; u < 0.2f; u += 0.012f)
            cv::line(img, onPage(slip, u, 0.15f), onPage(slip, u, 0.85f), cv::Scalar::all(40), u < 0.1f ? 2 : 1);
        for (float v = 0.15f; v < 0.85f; v += 0.1f) {
            const cv::Point2f p = onPage(slip, 0.28f, v);
            cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 300, 3), cv::Scalar::all(110), cv::FILLED);
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        img = withNoise(img, 3, 29);
        if (c.receipt) {
            for (const auto& o : mixReported(img)) {
                std::vector<cv::Point2f> common;
                const std::vector<cv::Point2f> s(slip.begin(), slip.end()), outline(o.begin(), o.end());
                EXPECT_LT(cv::intersectConvexConvex(s, outline, common, true), 0.15 * cv::contourArea(outline));
            }
            const auto found = pf::detectRectangles(img, anyProportions());
            ASSERT_FALSE(found.empty());
            EXPECT_GT(scenes::jaccard(slip, toPixels(found.front(), size)), 0.9);
        } else {
            const auto largest = largestReported(img);
            ASSERT_TRUE(largest);
            EXPECT_GT(scenes::jaccard(book, *largest), 0.9);
        }
    }
}

// Overexposed pages on a pale laminate desk, their paper clipped to white:
// one held by hands over a dark header band printed down its side, one
// tinted on a stack of sheets. An outline within each, set off by clipped
// white beyond a side, has so many near copies that the page's own outline,
// its sides seen only in stretches between the glare, lies far down the list
// of outlines; it is still found round what it holds.
TEST(RectangleDetection, AnOverexposedPageIsFoundBelowTheManyCopiesOfItsPrint) {
    expectDeskPhotoFound(scenes::Light, 1218, 0.85);
    expectDeskPhotoFound(scenes::Light, 17036, 0.85);
}

// A receipt on a dark desk lying against a whiter sheet, across that sheet's
// lower edge: the slip is brighter than the desk round three of its sides
// and a little darker than the sheet beyond the fourth. The capture's
// request refuses the narrow slip, and the outline round the slip and the
// sheet together is no page: nothing holding the slip is reported, so that
// a caller falling back to a request of any proportions gets the receipt
// rather than taking the slip and the sheet for one page.
TEST(RectangleDetection, ANarrowReceiptAgainstAWhiterSheetIsNotJoinedToIt) {
    const cv::Size size(800, 600);
    const scenes::Corners sheet{cv::Point2f(-300, 20), cv::Point2f(640, 160), cv::Point2f(632, 290), cv::Point2f(-300, 290)};
    const scenes::Corners receipt{cv::Point2f(60, 270), cv::Point2f(730, 240), cv::Point2f(737, 380), cv::Point2f(67, 410)};
    cv::Mat img = flatDesk(size, {sheet}, 252, 40);
    img = sheetOn(img, receipt, cv::Scalar::all(228));
    img = withNoise(img, 3, 23);
    for (const auto& o : pf::detectRectangles(img, anyPage())) {
        std::vector<cv::Point2f> common;
        const std::vector<cv::Point2f> slip(receipt.begin(), receipt.end());
        const scenes::Corners c = toPixels(o, size);
        const std::vector<cv::Point2f> outline(c.begin(), c.end());
        EXPECT_LT(cv::intersectConvexConvex(slip, outline, common, true), 0.9 * cv::contourArea(slip));
    }
    const auto found = pf::detectRectangles(img, anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(receipt, toPixels(found.front(), size)), 0.95);
}

// Pages on gingham whose outline, closed along lines of the checks beyond
// one side, takes in a strip of the cloth beside them: that outline is as
// straight and as well backed as the page's and larger, and the capture,
// taking the largest outline reported, took it. It holds the cloth's
// colours in about the strip's share of it, and is not reported round the
// page. The cloth may show in less than the strip's share and still far
// more than a page's print holds: a receipt on gingham under glare closed
// with a patch of checks beyond two of its sides nearly as large as itself,
// and a page on gingham whose outline, closed by lines of the checks below
// it, cuts off a strip of the page along one side.
TEST(RectangleDetection, AnOutlineTakingInTheChecksBesideAPageIsNotReportedRoundIt) {
    const struct { unsigned seed; double atLeast; const char* what; } photos[] = {
        {1230, 0.95, "a strip of checks beside a page"},
        {19056, 0.9, "a strip of checks beside a page"},
        {15027, 0.95, "a receipt and a patch of checks as large under glare"},
        {21056, 0.95, "a page cut along a side, closed by checks below it"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(scenes::Fabric, p.seed, p.atLeast);
    }
}

// An overexposed magazine page on a pale wood desk, its print (a picture at
// the top, columns of text) set in from its top and left and running on to
// margins near its bottom and right: the outline round the print, closed by
// the page's own bottom and right sides, is not a sheet lying on the page,
// for print runs right up to its top and left sides on the page's own
// paper, and the page is found whole.
TEST(RectangleDetection, APageWhosePrintRunsNearlyToTwoSidesIsNotTakenForASheetOnIt) {
    expectDeskPhotoFound(scenes::Wood, 19053, 0.95);
}

// A form out of focus, its table's rule a narrow margin in from the paper's
// edge (on granite and on laminate): the blurred rule darkens the paper just
// beyond it, and that darkening is no change of paper; the margin out to the
// page's edge is the page's own paper, so the page round the rule, barely
// larger, is what the capture takes.
TEST(RectangleDetection, APageIsTakenRoundABlurredRulePrintedNearItsEdge) {
    const struct { unsigned seed; double atLeast; const char* what; } photos[] = {
        {59, 0.93, "a curled form on granite"}, {17000, 0.96, "a folded form on laminate"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(scenes::Light, p.seed, p.atLeast);
    }
}

// A page or a receipt folded across, on stripes or among clutter, shows
// each half as an outline of its own, backed all round, while its own
// outline, its sides turning at the fold and the far half lit apart, is
// backed less well than either, or is no candidate at all: the two halves,
// meeting along the fold and filling the outline round both, are reported
// as that one sheet.
TEST(RectangleDetection, APageFoldedAcrossIsFoundWholeNotAsOneHalf) {
    expectDeskPhotoFound(scenes::Fabric, 17006, 0.95);
    expectDeskPhotoFound(scenes::Clutter, 19023, 0.95);
}

// A receipt lying on an open book on gingham, and one on a cream sheet
// among a desk's clutter: the slip's whiter or cooler thermal paper differs
// from the paper round it by little, and the outline of the book or of the
// sheet, closed against the desk, comes ahead of it. The capture, taking the
// largest outline reported, took the book or the sheet. The slip scores
// better than what it lies on, so no outline round it is reported.
TEST(RectangleDetection, WhatAReceiptLiesOnIsNotReportedRoundIt) {
    expectDeskPhotoFound(scenes::Fabric, 19009, 0.95);
    expectDeskPhotoFound(scenes::Clutter, 25009, 0.95);
}

// A page folded across, its far part bent up off a pale desk: that part is
// lit apart, greyer, and its sides turn a little at the fold, so that each
// part shows as an outline of its own, backed all round, while the outline
// round both runs off its bent sides near the far corners and scores well
// below either part. The two parts meet along the fold and fill the outline
// round them, which is what the capture takes.
TEST(RectangleDetection, APageFoldedAcrossIsFoundWholeThoughItsSidesTurnAtTheFold) {
    const cv::Size size(800, 600);
    const struct {
        const char* what;
        float fold;  // where the fold lies, across the page from its left
        float turn;  // how far the far corners lie off the near part's sides
        double shade;  // the far part's grey
    } cases[] = {{"fold past the middle", 0.62f, 30, 185}, {"fold before the middle", 0.45f, 40, 170}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The page lying flat, before its far part is bent up.
        const scenes::Corners flat{cv::Point2f(150, 90), cv::Point2f(650, 110), cv::Point2f(660, 480), cv::Point2f(140, 500)};
        const cv::Point2f f0 = flat[0] + (flat[1] - flat[0]) * c.fold, f1 = flat[3] + (flat[2] - flat[3]) * c.fold;
        const cv::Point2f up = (flat[0] - flat[3]) * (1 / float(cv::norm(flat[0] - flat[3])));
        const scenes::Corners first{flat[0], f0, f1, flat[3]}, second{f0, flat[1] + up * c.turn, flat[2] - up * c.turn, f1};
        cv::Mat img(size, CV_8UC3, cv::Scalar(200, 204, 206));
        fillQuad(img, first, cv::Scalar::all(245));
        fillQuad(img, second, cv::Scalar::all(c.shade));
        for (int y = 160; y < 440; y += 22)
            for (float u = 0.1f; u < 0.9f; u += 0.14f) {
                const cv::Point2f p = onPage(flat, u, 0);
                cv::rectangle(img, cv::Rect(int(p.x), y, 44, 7), cv::Scalar::all(70), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const scenes::Corners whole{flat[0], second[1], second[2], flat[3]};
        const auto largest = largestReported(withNoise(img, 3, 29));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(whole, *largest), 0.95);
    }
}

// A letter folded in three, lying open on a dark table: each crease is a
// soft valley of shade, and its blur dims the paper a few pixels to either
// side of it, so that the paper just beyond the first crease is darker than
// the panel it belongs to, which is the page's own paper. The page is found
// whole, not as the two panels closed along that crease.
TEST(RectangleDetection, APageFoldedInThreeIsFoundWholeThoughItsCreasesAreShaded) {
    expectRoomPhotoFound(scenes::Dark, 13019, 0.9);
}

// Magazine pages whose picture, bands of colour, runs out to the page's end,
// on upholstery and among clutter on a table: the outline closed along an
// edge within the picture has a brighter band of it beyond that side, and
// the band of picture within looks like a duller sheet with ink of its own
// lying on brighter paper. Yet the outline holds the page's white paper,
// far brighter than that band, so it is no duller sheet, and the page is
// found out to its end.
TEST(RectangleDetection, APagesPictureRunningToItsEndIsNoSheetLyingOnMore) {
    const struct { int kind, seed; const char* what; } photos[] = {
        {scenes::Fabric, 1039, "on upholstery"}, {scenes::Clutter, 13029, "among clutter"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectRoomPhotoFound(p.kind, p.seed, 0.95);
    }
}

// A band of colour printed to a page's end (a picture's sky) is as blank as
// the margin of a sheet below it, and the outline short of it lies on it as
// a page on that sheet; but sheets below are paper, lit as the page is, and
// the band is more colourful than the page's own paper. A yellow pad's page
// on a white sheet, the band between them less colourful than the page, is
// still found for itself.
TEST(RectangleDetection, AColouredBandPrintedToAPagesEndIsNoSheetBelowIt) {
    {
        SCOPED_TRACE("a magazine page whose picture's sky runs to its end");
        expectRoomPhotoFound(scenes::Light, 15039, 0.95);
    }
    {
        SCOPED_TRACE("a yellow pad's page on a white sheet");
        expectDeskPhotoFound(scenes::Light, 34, 0.97);
    }
}

// A magazine page's band printed along one side, under a glare or a shading
// sky that leaves the band's middle far from the colour of its ends, is
// found to the page's edge beyond it: the band's ends show the colour of
// the band where each ends. A strip of gingham beside a page, whose ends'
// checks may match the strip's own checks near them, is no such band: it
// changes colour across, from one row of checks to the next.
TEST(RectangleDetection, ABandUnevenlyLitAlongItsLengthIsFoundToThePagesEdge) {
    const struct {
        const char* what;
        int kind;
        unsigned seed;
    } cases[] = {
        {"a band on dotted cloth under a glare", scenes::Fabric, 51034},
        {"a band beside a keyboard among clutter", scenes::Clutter, 43018},
        {"an off-white page on gingham", scenes::Fabric, 15032},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectDeskPhotoFound(c.kind, c.seed, 0.97);
    }
}

// A page's shadow on a white desk along one of its sides (an open book's
// beside its spine among clutter): the grey strip, set off from the paper
// and from the desk beyond it, has ends along the page's sides as a band
// printed there would, but it is the desk's own grey, darkest next to the
// page and fading out, and the page is found short of it.
TEST(RectangleDetection, APagesShadowOnTheDeskIsNoBandPrintedAlongItsSide) {
    expectRoomPhotoFound(scenes::Clutter, 21017, 0.95);
}

// An identity card with a navy band printed along its lower side, on a
// patterned cloth among clutter, a pencil lying across the card and the
// band: an outline closed on the card short of the band has lighter card
// just beyond its side, as a page on a larger leaf has that leaf beyond it,
// but half way and three quarters of the way out to the card's end lies the
// band's ink, no paper below. The card is found with its band.
TEST(RectangleDetection, ACardsBandIsNoPaperTheCardLiesOn) {
    expectRoomPhotoFound(scenes::Clutter, 1038, 0.95);
}

// A page holds outlines far smaller than it that look like a page lying on
// it as on a sheet below: a form's blank part short of its printed table, a
// magazine page's part short of its columns, each lying on the page's own
// paper. Sheets below a page lie shifted a little, so the outline round them
// is only a little larger than the page; these pages, found whole, keep
// their place.
TEST(RectangleDetection, AFarSmallerOutlineWithinAPageIsNoPageOnASheetBelow) {
    const struct { int kind, seed; const char* what; } photos[] = {
        {scenes::Wood, 1022, "a form with a table on an oak table"},
        {scenes::Light, 1006, "a magazine page on a stack on a birch table"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectRoomPhotoFound(p.kind, p.seed, 0.95);
    }
}

// A page of black stock with a bright picture printed on it, on a grey desk:
// the picture is brighter than all round it, as a sheet on a board is, but
// the page round it is many times larger than it, which no board round a
// sheet is. The page is found, not the picture; so it is in a generated
// shot of such a page among clutter.
TEST(RectangleDetection, ADarkPageIsNoBoardUnderTheBrightPicturePrintedOnIt) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(170, 70), cv::Point2f(610, 95), cv::Point2f(590, 545), cv::Point2f(150, 520)};
    const struct { const char* what; cv::Scalar picture; float u0, v0, u1, v1; } cases[] = {
        {"a green picture near a corner", cv::Scalar(120, 175, 95), 0.55f, 0.12f, 0.88f, 0.42f},
        {"a pale picture in the middle", cv::Scalar(200, 205, 210), 0.3f, 0.35f, 0.7f, 0.65f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(120));
        fillQuad(img, page, cv::Scalar::all(32));
        fillQuad(img, {onPage(page, c.u0, c.v0), onPage(page, c.u1, c.v0), onPage(page, c.u1, c.v1), onPage(page, c.u0, c.v1)},
                 c.picture);
        for (float v = 0.5f; v < 0.9f; v += 0.05f)
            fillQuad(img, {onPage(page, 0.1f, v), onPage(page, 0.45f, v), onPage(page, 0.45f, v + 0.015f), onPage(page, 0.1f, v + 0.015f)},
                     cv::Scalar::all(170));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
        const auto largest = largestReported(withNoise(img, 3, 5));
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(page, *largest), 0.95);
    }
    expectShotTaken("clutter", 15004, 0.95);
}

// A business card on plaid: an outline closed along lines of the checks
// beyond two of its sides holds the card and scores nearly as well, but it
// takes in the cloth round the card, so it is not taken round it as a page
// round its picture.
TEST(RectangleDetection, AnOutlineTakingInTheClothRoundACardIsNotTakenRoundIt) {
    expectRoomPhotoFound(scenes::Fabric, 1023, 0.9);
}

// A receipt on plaid, lit through blinds: an outline closed by lines of the
// checks beyond one of its long sides takes that side for its own. It is
// larger than the receipt and holds nothing as bright as the receipt's
// paper, so it is not reported beside it, and the capture, which takes the
// largest outline, takes the receipt.
TEST(RectangleDetection, AnOutlineClosedOnAReceiptsSideBesideItIsNotReported) {
    expectRoomPhotoFound(scenes::Fabric, 1042, 0.95);
}

// A notebook's page held at its top by the fingers of a hand, on a knitted
// cloth, lit from beyond its top: the outline closed along the ruled line
// nearest the top scores well, and the strip of paper beyond it brightens
// towards the page's end. That brightening is the page's own paper lit
// unevenly, of one tint, so the page is found out to its end.
TEST(RectangleDetection, PaperLitUnevenlyBeyondARuleIsThePagesOwn) {
    expectRoomPhotoFound(scenes::Fabric, 1010, 0.95);
}

namespace {

// The corners in an image of the given size of a `length` by `width`
// rectangle turned `turn` degrees in a plane tilted `tilt` degrees back from
// a camera of focal length `focal` at the image's centre, the rectangle's
// centre `distance` in front of it on the line of sight.
scenes::Corners seenAtASlant(double length, double width, double turn, double tilt, cv::Size size, double focal,
                             double distance) {
    const double t = turn * CV_PI / 180, a = tilt * CV_PI / 180;
    scenes::Corners out;
    const double xs[4] = {-length / 2, length / 2, length / 2, -length / 2}, ys[4] = {-width / 2, -width / 2, width / 2, width / 2};
    for (int i = 0; i < 4; ++i) {
        const double u = xs[i] * std::cos(t) - ys[i] * std::sin(t), v = xs[i] * std::sin(t) + ys[i] * std::cos(t);
        const double z = distance + v * std::sin(a);
        out[std::size_t(i)] = cv::Point2f(float(size.width / 2.0 + focal * u / z), float(size.height / 2.0 + focal * v * std::cos(a) / z));
    }
    return out;
}

}  // namespace

// A slip photographed at a slant, its corners 30 degrees off square on the
// photo and narrower there than the capture's request allows: a receipt
// (a quarter as wide as it is long) is reported on stills, on a dark desk
// and on a pale one hardly darker than it, since a caller's fallback to any
// proportions refuses it on its angles; a ruler (a
// fourteenth as wide) is not, nor is the receipt on live frames, whose
// request keeps its proportions as asked.
TEST(RectangleDetection, ASlipAtASlantIsJudgedSquareOn) {
    const cv::Size size(800, 600);
    struct Case {
        const char* what;
        double length, width, desk;
        bool live, reported;
    } cases[] = {{"a receipt", 280, 70, 60, false, true},
                 {"a receipt on a pale desk", 280, 70, 228, false, true},
                 {"a ruler", 300, 22, 60, false, false},
                 {"a receipt on a live frame", 280, 70, 60, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const scenes::Corners slip = seenAtASlant(c.length, c.width, 35, 45, size, 800, 420);
        const cv::Mat img = withNoise(flatDesk(size, {slip}, 235, c.desk), 3, 7);
        if (c.live) {
            auto live = RectangleDetectionOptions::request(0.8f, 15, 0.3f, 0.25f, 20.0f);
            live.workingSide = pf::kLiveWorkingSide;
            EXPECT_TRUE(pf::detectRectangles(img, live).empty());
            continue;
        }
        const auto largest = largestReported(img);
        if (!c.reported) {
            EXPECT_FALSE(largest);
            continue;
        }
        ASSERT_TRUE(largest);
        EXPECT_GT(scenes::jaccard(slip, *largest), 0.95);
    }
}

// A magazine on a clipboard, the page running out of the top of the frame:
// an outline joining the page's lines to others beyond it that meet out of
// view, past the frame's corner, scored from four fifths of the page and was
// taken round it. It shares fewer than three of the page's sides, where a
// page running out of the frame beyond its part in view shares three, so the
// page is found.
TEST(RectangleDetection, AnOutlineMeetingOutOfViewIsNotTakenRoundAPageInView) {
    expectDeskPhotoFound(scenes::Wood, 21026, 0.9);
}

// A page in view whose outline shares three sides with one that closes its
// fourth from a corner in view along a line leaving the frame at once (a
// vein of the marble beyond an identity card, the edge of a shadow beyond a
// report): that outline scored from four fifths of the page and the
// nested-outline rules ended on it. Its corners meet out of view, so the
// page takes its place back and is found. A magazine's page held over
// granite, the spread beyond it running out of the frame, its far side
// showing across the frame's corner, both that side's corners out of view,
// is still taken to the spread.
TEST(RectangleDetection, AnOutlineClosedFromACornerInViewAlongALineLeavingTheFrameIsNotThePage) {
    const struct { int kind; int seed; const char* what; } rooms[] = {
        {scenes::Light, 21038, "an identity card on marble, a vein beyond its side"},
        {scenes::Light, 15016, "a report on marble, a shadow beyond its side"},
    };
    for (const auto& p : rooms) {
        SCOPED_TRACE(p.what);
        expectRoomPhotoFound(p.kind, p.seed, 0.95);
    }
    expectDeskPhotoFound(scenes::Dark, 15031, 0.9);
}

// White pages on pale desks with a hard shadow falling across them and over
// the frame's edge: the shadow's edges are clearer than the pages' faint
// sides, and the outline along them closed by the frame's border outscored
// the page. Across each of the shadow's edges paper and desk are dimmed
// alike, so that outline is no page and the page is found.
TEST(RectangleDetection, AHardShadowOverTheFramesEdgeIsNotTakenForThePage) {
    const struct { unsigned seed; const char* what; } photos[] = {
        {19015, "across a tilted page, over the frame's lower edge"},
        {17032, "across a page cut by the frame, over its lower edge"},
    };
    for (const auto& p : photos) {
        SCOPED_TRACE(p.what);
        expectDeskPhotoFound(scenes::Light, p.seed, 0.8);
    }
}

// A white slip on a pale desk, its top end lying along the edge of a shadow
// that falls across the desk above it: across that end the desk is dimmed
// alike and the step runs on past its corner, as a shadow's edge over a
// page does, and a pen in the shade closes an outline running the slip's
// sides on past that end and out of the frame. But the slip lies clear of
// the frame's border, a page in view whose end would show in the shade
// too: the outline out of the frame is the shaded desk, and the slip is
// found.
TEST(RectangleDetection, ASlipEndingAtAShadowsEdgeIsNotRunOnOutOfTheFrame) {
    const cv::Size size(800, 600);
    const scenes::Corners slip{cv::Point2f(330, 150), cv::Point2f(450, 150), cv::Point2f(450, 560), cv::Point2f(330, 560)};
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(215));
    cv::rectangle(img, cv::Rect(0, 0, size.width, 150), cv::Scalar::all(170), cv::FILLED);
    fillQuad(img, slip, cv::Scalar::all(240));
    printWords(img, slip, 0.1f, 0.9f, 70, 2);
    const cv::Point2f from(330, -30), along(120, 70);
    cv::line(img, from + along * 0.4f, from + along * 3.2f, cv::Scalar(150, 70, 30), 12, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    const auto found = pf::detectRectangles(withNoise(img, 3, 29), anyProportions());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(slip, toPixels(found.front(), size)), 0.95);
}

// Camera shots of a page running out of the frame over a dark laminate desk,
// its print in lines close within its side in view (a book's page, an
// identity card). Lines a few pixels within that side are backed by the
// print, and the nearest beyond it by the side's own blurred edge, but the
// desk further out backs none: the side parts the paper from the desk and
// is no line of the desk's pattern, and the outline closed by the border is
// the page as far as it shows, not its print.
TEST(RectangleDetection, PrintAlongASideRunningToTheBorderIsNotTakenForTheDesksPattern) {
    for (int seed : {15006, 15015}) {
        SCOPED_TRACE(seed);
        expectShotTaken("dark", seed, 0.9);
    }
}

// A page whose printed lines run close to its ends: a form's frame a few
// pixels within its sides, a notebook's margin rule near its left end, the
// page pale on a pale desk so that its own ends are far fainter than the
// print; a certificate's heavy frame may have a thin one just within it.
// Whichever outline is best, the page's ends are where its paper meets the
// desk: the strip between the print and that change is the page's
// own paper. So it is on a dark desk with the frame well within the page.
TEST(RectangleDetection, ASideOnALinePrintedNearThePagesEndGoesOutToThePapersEnd) {
    struct Case {
        const char* name;
        double desk;    // grey of the desk
        int margin;     // pixels from the page's sides to the frame
        bool frame;     // a frame all round, else a margin rule on the left only
        int within;     // pixels further in to a thin second frame within the first, 0 for none
    };
    const Case cases[] = {
        {"a form's frame close to its sides on a pale desk", 205, 9, true, 0},
        {"a certificate's heavy frame on a pale desk", 212, 14, true, 0},
        {"a certificate's double frame on a pale desk", 210, 14, true, 8},
        {"a notebook's margin rule on a pale desk", 208, 60, false, 0},
        {"a frame well within a page on a dark desk", 70, 40, true, 0},
    };
    const cv::Size size(1200, 900);
    const scenes::Corners page{cv::Point2f(220, 140), cv::Point2f(990, 160), cv::Point2f(975, 760), cv::Point2f(205, 740)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat img(size, CV_8UC3, cv::Scalar::all(c.desk));
        fillQuad(img, page, cv::Scalar(238, 242, 245));
        const cv::Scalar ink(70, 40, 150), blue(170, 120, 90);
        // The frame's corners: the page's corners moved in by the margin
        // along both of its sides.
        const float du = float(c.margin) / 770, dv = float(c.margin) / 600;
        const cv::Point2f f0 = onPage(page, du, dv), f1 = onPage(page, 1 - du, dv), f2 = onPage(page, 1 - du, 1 - dv),
                          f3 = onPage(page, du, 1 - dv);
        if (c.frame) {
            const std::vector<cv::Point> frame{f0, f1, f2, f3};
            cv::polylines(img, frame, true, ink, 4, cv::LINE_AA);
            if (c.within > 0) {
                const float iu = du + float(c.within) / 770, iv = dv + float(c.within) / 600;
                const std::vector<cv::Point> inner{onPage(page, iu, iv), onPage(page, 1 - iu, iv), onPage(page, 1 - iu, 1 - iv),
                                                   onPage(page, iu, 1 - iv)};
                cv::polylines(img, inner, true, ink, 5, cv::LINE_AA);
            }
            for (float u = 0.15f; u < 0.95f; u += 0.08f)
                cv::line(img, onPage(page, u, dv), onPage(page, u, 1 - dv), blue, 1, cv::LINE_AA);
        } else {
            for (float v = 0.1f; v < 0.97f; v += 0.045f)
                cv::line(img, onPage(page, 0, v), onPage(page, 1, v), blue, 1, cv::LINE_AA);
            cv::line(img, onPage(page, du, 0), onPage(page, du, 1), ink, 3, cv::LINE_AA);
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        auto found = pf::detectRectangles(withNoise(img, 3, 41), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.98);
    }
    // A page on a white sheet pushed out parallel from under its right side
    // and its bottom casts a soft shadow on the sheet along them: no line of
    // ink, and the page keeps its sides.
    SCOPED_TRACE("a page on a sheet pushed out from under it");
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(70));
    scenes::Corners sheet = page;
    for (auto& p : sheet) p += cv::Point2f(45, 35);
    fillQuad(img, sheet, cv::Scalar::all(236));
    cv::Mat shade(size, CV_8UC3, cv::Scalar::all(0));
    cv::line(shade, page[1] + cv::Point2f(3, 0), page[2] + cv::Point2f(3, 3), cv::Scalar::all(35), 6, cv::LINE_AA);
    cv::line(shade, page[2] + cv::Point2f(3, 3), page[3] + cv::Point2f(0, 3), cv::Scalar::all(35), 6, cv::LINE_AA);
    cv::GaussianBlur(shade, shade, cv::Size(0, 0), 3);
    img -= shade;
    fillQuad(img, page, cv::Scalar(238, 242, 245));
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
    auto found = pf::detectRectangles(withNoise(img, 3, 43), anyPage());
    ASSERT_FALSE(found.empty());
    EXPECT_GT(scenes::jaccard(page, toPixels(found.front(), size)), 0.97)
        << "with the sheet " << scenes::jaccard(sheet, toPixels(found.front(), size));
}

// Forms whose best outline closes on a line printed near the page's end go
// out to the end past it: a form by a keyboard whose frame has a faint
// stroke beside it, forms on pale laminate whose end casts a shade as dark
// as a rule with the desk, not the paper, past it, and a page in a light
// room whose end shows only as a thin shade, the desk past it off the
// paper all the way out but by less than a page's end usually is.
TEST(RectangleDetection, ASideOnAPrintedLineGoesOutPastAFaintStrokeOrAShadeToThePapersEnd) {
    expectDeskPhotosFound({
        {scenes::Dark, 43037, 0.96, true, "a form by a keyboard, a faint stroke beside its frame"},
        {scenes::Light, 15005, 0.97, true, "a form on pale laminate, its end's shade as dark as a rule"},
        {scenes::Light, 21001, 0.97, true, "a form on pale laminate held by hands, its end's shade as dark as a rule"}});
    expectRoomPhotosFound({{scenes::Light, 1039, 0.895, "a page in a light room, its end a thin shade"}});
}

// A photo print's picture, its edge sharp against the print's white border,
// scores as well as the print, which is barely larger: the print round it,
// its border about as wide on every side and brighter than the picture, is
// what the capture takes (a print on white laminate, one on cherry veneer),
// and so it is when the outline first taken closes three of its sides along
// the print's and only the fourth along the picture's edge, the border
// within it along the other three (a print on pine among clutter).
// A card or a photo lying on a stack of sheets has paper of the sheets
// beyond it too, unevenly and brighter than the card's print: the card is
// still found, not the stack (an identity card on slate, a photo on an oak
// floor), and so is a form on a stack whose outline closes two sides along
// the sheets': its paper within those sides, then its print, are no border
// round a picture, the print on paper far less dark than a picture's inks.
TEST(RectangleDetection, APhotoPrintIsFoundRoundItsPictureButACardOnAStackIsNotTakenForOne) {
    expectRoomPhotosFound({
        {scenes::Light, 1001, 0.98, "a photo print on white laminate"},
        {scenes::Wood, 15017, 0.98, "a photo print on cherry veneer"},
        {scenes::Clutter, 15029, 0.98, "a photo print on pine among clutter"},
        {scenes::Dark, 1004, 0.95, "an identity card on a stack on slate"},
        {scenes::Wood, 1038, 0.96, "a photo on a stack on an oak floor"},
        {scenes::Dark, 15022, 0.9, "a form on a stack on dark paint"}});
}

// A photo print with a cream border lying on a pale ground that parts from
// the border only faintly: its picture, a sky above dark water with pale
// houses on it and trees along its left side, outscores the print. The
// water along the picture's bottom reads as a dark sheet printed in light
// ink, but a sheet is one stock all round, while the picture's colours
// change from side to side, the sky's, the trees' and the water's tints far
// apart. Under light falling off across the print the
// border's far margin is much dimmer than its near one, yet where each two
// margins meet at a corner they are lit alike: one stock all round still.
// Either way the print is found, not its picture.
TEST(RectangleDetection, APhotoPrintOnAPaleGroundIsFoundRoundAPictureOfManyColours) {
    const cv::Size size(800, 600);
    const scenes::Corners print{cv::Point2f(150, 110), cv::Point2f(640, 125), cv::Point2f(630, 470), cv::Point2f(140, 455)};
    const float margin = 18;
    const scenes::Corners picture{onPage(print, margin / 490, margin / 345), onPage(print, 1 - margin / 490, margin / 345),
                                  onPage(print, 1 - margin / 490, 1 - margin / 345), onPage(print, margin / 490, 1 - margin / 345)};
    const struct { double farLight; const char* what; } cases[] = {{1.0, "evenly lit"}, {0.8, "the light falling off across it"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat img(size, CV_8UC3, cv::Scalar(225, 237, 245));
        fillQuad(img, print, cv::Scalar(238, 246, 250));
        fillQuad(img, picture, cv::Scalar(200, 160, 110));
        fillQuad(img, {onPage(picture, 0, 0.55f), onPage(picture, 1, 0.55f), picture[2], picture[3]}, cv::Scalar(120, 60, 50));
        fillQuad(img, {onPage(picture, 0, 0.1f), onPage(picture, 0.1f, 0.1f), onPage(picture, 0.1f, 1), picture[3]}, cv::Scalar(40, 110, 60));
        for (float u = 0.18f; u < 0.9f; u += 0.16f) {
            const cv::Point2f p = onPage(picture, u, 0.8f);
            cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 30, 18), cv::Scalar(180, 200, 230), cv::FILLED);
        }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
        cv::Mat lit;
        img.convertTo(lit, CV_32FC3);
        for (int x = 0; x < size.width; ++x) lit.col(x) *= 1 - (1 - c.farLight) * x / (size.width - 1);
        lit.convertTo(img, CV_8UC3);
        auto found = pf::detectRectangles(withNoise(img, 5, 3), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(print, toPixels(found.front(), size)), 0.97);
    }
}

// Pages on dark desks lying on sheets turned from them, each its own way: a
// blue page on two white sheets, and a white page on a sheet showing beside
// it on one side. The outline round them runs along one sheet's edge to its
// corner and there meets a line that runs on over bare desk past another
// sheet's corner, so the desk shows within that corner; it scores below the
// page, which, darker than the sheets as a picture is than its paper, the
// rules for nested outlines would give up for it. The page is what is found.
TEST(RectangleDetection, AnOutlineJoiningTurnedSheetsAcrossTheDeskDoesNotTakeThePagesPlace) {
    for (unsigned seed : {51035u, 51026u}) expectDeskPhotoFound(scenes::Dark, seed, 0.97);
}

// A dark title bar printed across a page's end (a letterhead on striped
// cloth): the bar's ink against the paper backs its inner side better than
// anything on the page, while the page's end, the bar against the cloth,
// parts from it less, so the bar alone outscores the page and the page's
// weakest side is backed less well than a plain sheet's. The page round it,
// its sides running on past the bar against the cloth and its paper just
// beyond the bar, is found, not the bar.
TEST(RectangleDetection, APageIsFoundRoundADarkBarPrintedAcrossItsEnd) {
    expectDeskPhotoFound(scenes::Fabric, 43033, 0.9);
}

// Magazine pages with a band of colour printed to one end, the paper this
// side of it closed at the band's edge: the band is as blank as the margin
// of a sheet below, but more colourful than the page's paper, and the page's
// sides run on past it against the desk. The page is found to its end, on a
// clipboard under a glare and running out of the frame on a wood desk.
TEST(RectangleDetection, AColouredBandAtAPagesEndIsNoSheetBelowThePaperBeforeIt) {
    expectDeskPhotosFound({{scenes::Wood, 51030, 0.95, false, "a band below a clip on a clipboard"},
                           {scenes::Wood, 43030, 0.95, true, "bands at both ends, the page running out of the frame"}});
}

// A yellow page on a cutting mat, running out of the frame at one corner,
// with a picture printed on it: from the picture the nested-outline rules
// went on past the page to an outline joining its sides to a line of the
// mat's grid beyond its end, larger than the page and passing the rules
// measured against the picture. Beyond the page's end lies the bare mat, and
// past that end's corners neither the page's paper nor its edge runs on, so
// the page takes that outline's place. A magazine page held up with a band
// of colour printed to its end, the band no paper of the page but its edge
// running on against the desk, is still found to the band's far edge.
TEST(RectangleDetection, AnOutlineRunningAPageOnPastItsEndIntoBareDeskIsNotThePage) {
    expectShotTaken("dark", 51016, 0.95);
    expectDeskPhotoFound(scenes::Dark, 21028, 0.9);
}

// Ruled notebook pages in a room, closed short of their end at a bend or a
// line across them: a corner turned up on gingham, a curled end on black
// laminate with the page running out of the frame. The flat part's rules
// give it many outlines of its own, each closed there as well as the page is
// at its own end; the notebook's rules and margin run on across that line,
// the same paper on either side of it, as no print runs across a page's own
// side onto the desk, so the page is found whole.
TEST(RectangleDetection, APagesPrintRunningOnAcrossALineKeepsThePageWhole) {
    expectRoomPhotosFound({{scenes::Fabric, 21016, 0.95, "a corner turned up on gingham"},
                           {scenes::Dark, 15017, 0.92, "a curled end, the page cut by the frame"}});
}

// Pages in a room closed short of their end along shade on their own paper,
// no print running across it: an invoice's end folded up off tile in a light
// room, the paper greying towards the fold; an invoice curled at its end on
// a sheet on black laminate, the curl lit whiter. The grey runs on evenly
// across the line, where a sheet's edge would step or cast a shadow, and the
// strip beyond is the page's paper, so the page is found to its end.
TEST(RectangleDetection, AShadeAcrossAPagesOwnPaperDoesNotEndThePage) {
    expectRoomPhotosFound({{scenes::Light, 25034, 0.95, "an invoice's end folded up off tile"},
                           {scenes::Dark, 21009, 0.88, "an invoice curled at its end on a sheet on laminate"}});
}

// Pages on clipboards whose best outline runs them on over one side into
// the board beyond, closed along the board's edge a little way out: a
// magazine page, and a page running out of the frame whose board shows
// beyond two of its sides, the best outline taking in both strips and its
// near copies one each. The strip that outline takes in is the board as it
// shows beyond the page's other sides, of another tint than the paper, and
// the page within it takes its place, strip by strip. A page with a dark
// band printed along its end on a dark desk keeps the band: ink as dark as
// that tells nothing of the desk.
TEST(RectangleDetection, AnOutlineTakingInTheBoardBesideAPageGivesWayToThePage) {
    expectDeskPhotosFound({{scenes::Wood, 21026, 0.95, false, "a clipboard's edge beyond a magazine page"},
                           {scenes::Wood, 15017, 0.97, false, "a clipboard beyond two sides of a page cut by the frame"},
                           {scenes::Dark, 21003, 0.95, false, "a dark band at a page's end on a dark desk"}});
}

// Camera shots of a page lying nearly wholly in view on another printed
// sheet that runs out of the frame: a bright book page on a document on dark
// wood, a white one on a document on marble. The outline joining the page's
// three sides to the sheet's edges out of view scored from four fifths of the
// page and the nested-outline rules took it; the page's end has its blank
// margin within it and the sheet's print beyond, so the page is found.
// A report on a maple desk among clutter, lying on a printed sheet that
// shows beside it and runs out of the frame: the outline round the report
// and that strip of the sheet was taken as a page's two parts meeting along
// a crease, for it is found too.
TEST(RectangleDetection, APageOnASheetRunningOutOfTheFrameEndsAtItsOwnMargin) {
    const struct { const char* background; int seed; const char* what; } shotsOnSheets[] = {
        {"clutter", 51015, "a book page on a document on dark wood"},
        {"light", 15011, "a book page on a document on marble"},
    };
    for (const auto& p : shotsOnSheets) {
        SCOPED_TRACE(p.what);
        expectShotTaken(p.background, p.seed, 0.93);
    }
    expectRoomPhotosFound({{scenes::Clutter, 21030, 0.95, "a report on a printed sheet on a maple desk"}});
}

// A ruled notebook running out of the frame on marble, brighter than its
// paper, a block of handwriting on its lines (generated room photos): two of
// its rules close the block between the sheet's sides, and that block stands
// out better than the sheet, whose sides part little colour from the desk
// and whose end is the frame's border. The sheet is found, running out of
// view, not the block. Drawn ruled sheets on a pale desk keep their outline
// too, whether their rules run on to the border or stop short of it (a pad's
// blank foot), squared, or wholly in view with their own end.
TEST(RectangleDetection, ARuledPageRunningOutOfTheFrameIsNotCutAtItsRules) {
    struct Case {
        const char* name;
        float bottom;     // the sheet's bottom side, in pixels down the frame
        float rulesTo;    // how far down the sheet its rules run, 0 to 1
        bool squared;     // rules across as well
    };
    const Case cases[] = {
        {"ruled to the border", 1080, 1.0f, false},
        {"ruled short of the border", 1080, 0.85f, false},
        {"squared to the border", 1080, 1.0f, true},
        {"wholly in view", 840, 0.95f, false},
    };
    const cv::Size size(1200, 900);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const scenes::Corners page{cv::Point2f(250, 130), cv::Point2f(900, 115), cv::Point2f(930, c.bottom),
                                   cv::Point2f(255, c.bottom + 10)};
        cv::Mat img(size, CV_8UC3, cv::Scalar(246, 248, 250));
        // A faint vein across the desk, as marble has.
        cv::line(img, cv::Point(0, 300), cv::Point(1200, 520), cv::Scalar(222, 224, 226), 3, cv::LINE_AA);
        fillQuad(img, page, cv::Scalar(214, 224, 230));
        const cv::Scalar rule(190, 170, 160), ink(90, 40, 30);
        const float length = page[3].y - page[0].y;
        const float step = 24 / length;
        for (float v = 0.08f; v < c.rulesTo; v += step)
            cv::line(img, onPage(page, 0, v), onPage(page, 1, v), rule, 1, cv::LINE_AA);
        if (c.squared)
            for (float u = 0.04f; u < 1; u += 24.0f / 650)
                cv::line(img, onPage(page, u, 0.08f), onPage(page, u, c.rulesTo), rule, 1, cv::LINE_AA);
        // Handwriting on the rules of the block, a row of strokes per rule.
        for (float v = 0.08f + 12 * step; v < 0.08f + 22 * step; v += step)
            for (float u = 0.1f; u < 0.85f; u += 0.05f) {
                const cv::Point2f at = onPage(page, u, v);
                cv::line(img, at + cv::Point2f(0, -2), at + cv::Point2f(22, -14), ink, 2, cv::LINE_AA);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.2);
        const auto largest = largestReported(withNoise(img, 3, 47));
        ASSERT_TRUE(largest);
        EXPECT_GT(jaccardInView(page, *largest, size), 0.95);
    }
    expectRoomPhotosFound({{scenes::Light, 15025, 0.95, "a ruled notebook running out of the frame on marble"},
                           {scenes::Light, 21023, 0.93, "a ruled notebook on a sheet on marble, a corner out of view"}});
    // Nor is what looks like a ruling across a side, but is none, taken for
    // one: a cloth's woven stripes running on under a page's side, and a
    // receipt's small print in even lines across its outline's side.
    expectDeskPhotosFound({{scenes::Fabric, 22, 0.88, false, "a page on a stack on striped cloth"},
                           {scenes::Light, 51000, 0.97, false, "a receipt's lines of small print on glass"}});
}

// A form lying turned on a dark desk, running out of the frame at the left
// and at the foot, its table printed within a margin of blank paper: the
// outline the frame's border closes, the page's own sides for the rest,
// passes only as a tilted rectangle, for the border cuts the page at a
// slant, while the table it holds scores better and is square on the page.
// The border is where the photo ends, not a side of the page, so that
// outline tells nothing of the plane the page lies on, and the table does
// not take its place as one lying on another plane: the page is found.
TEST(RectangleDetection, AFormCutByTheFrameAtASlantIsNotGivenUpForItsTable) {
    const cv::Size size(800, 600);
    const scenes::Corners page{cv::Point2f(-222, 255), cv::Point2f(402, -105), cv::Point2f(662, 345), cv::Point2f(38, 705)};
    cv::Mat img(size, CV_8UC3, cv::Scalar(60, 45, 50));
    fillQuad(img, page, cv::Scalar(235, 232, 230));
    // The table: its frame 8 % of the page within the paper's end,
    // ruled down its length every tenth.
    constexpr float kMargin = 0.08f;
    const std::vector<cv::Point> table{onPage(page, kMargin, kMargin), onPage(page, 1 - kMargin, kMargin),
                                       onPage(page, 1 - kMargin, 1 - kMargin), onPage(page, kMargin, 1 - kMargin)};
    cv::polylines(img, table, true, cv::Scalar(140, 90, 80), 2, cv::LINE_AA);
    for (float u = kMargin + 0.1f; u < 1 - kMargin; u += 0.1f)
        cv::line(img, onPage(page, u, kMargin), onPage(page, u, 1 - kMargin), cv::Scalar(170, 130, 120), 1, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    const auto largest = largestReported(img);
    ASSERT_TRUE(largest);
    EXPECT_GT(jaccardInView(page, *largest, size), 0.9);
}

// Receipts whose outline ends short of the barcode printed at their end: on
// gingham, at the edge of a shadow across the slip, the barcode in the lit
// end beyond it, and rolled on an oak floor, at a dashed rule before the
// total and the barcode. The piece of the slip up to there outscores the
// slip (on gingham, the shade beside it, closed along the shadow's edge,
// is what the request reports), but the barcode is print on the slip's own
// paper, and the receipt is found past it to its end.
TEST(RectangleDetection, AReceiptIsFoundPastTheBarcodeAtItsEnd) {
    {
        SCOPED_TRACE("shaded on gingham");
        const desk::Photo photo = desk::makePhoto(scenes::Fabric, 43007);
        SCOPED_TRACE(photo.recipe);
        const auto taken = takenByCapture(photo.scene.image);
        ASSERT_TRUE(taken);
        EXPECT_GT(scenes::jaccard(photo.scene.corners, *taken), 0.93);
    }
    {
        SCOPED_TRACE("rolled on an oak floor");
        const rooms::Photo photo = rooms::makePhoto(scenes::Clutter, 1023, rooms::frameSize("4:3", 1023));
        SCOPED_TRACE(photo.recipe);
        const auto taken = takenByCapture(photo.image);
        ASSERT_TRUE(taken);
        EXPECT_GT(scenes::jaccard(photo.corners, *taken), 0.95);
    }
    // Barcodes whose bars run together into wide blocks, or reach the
    // strip's end where the slip's long side bends out past its line.
    const struct {
        int kind, seed;
        double atLeast;
        const char* what;
    } barcodes[] = {{scenes::Light, 55014, 0.92, "rolled on marble"},
                    {scenes::Clutter, 33031, 0.95, "rolled on cherry veneer"},
                    {scenes::Clutter, 35036, 0.9, "flat on an oak table"}};
    for (const auto& b : barcodes) {
        SCOPED_TRACE(b.what);
        const rooms::Photo photo = rooms::makePhoto(b.kind, b.seed, rooms::frameSize("4:3", b.seed));
        SCOPED_TRACE(photo.recipe);
        const auto taken = takenByCapture(photo.image);
        ASSERT_TRUE(taken);
        EXPECT_GT(scenes::jaccard(photo.corners, *taken), b.atLeast);
    }
}

namespace {

// A printed document filling a frame of up to 1600 by 1200: rows of words of
// seeded random lengths in grey 120 on `paper`, `spacing` pixels apart and
// `thickness` thick, turned `degrees` from across.
cv::Mat printedSheet(cv::Size size, cv::Scalar paper, double degrees, double spacing, int thickness) {
    cv::Mat sheet(size, CV_8UC3, paper);
    cv::RNG rng(5);
    const double turn = degrees * CV_PI / 180, cs = std::cos(turn), sn = std::sin(turn);
    for (double y = -1000; y < 2200; y += spacing)
        for (double x = -1000; x < 2700;) {
            const double word = rng.uniform(10.0, 45.0);
            cv::line(sheet, cv::Point2d(x * cs - y * sn, x * sn + y * cs), cv::Point2d((x + word) * cs - y * sn, (x + word) * sn + y * cs),
                     cv::Scalar::all(120), thickness, cv::LINE_AA);
            x += word + 5;
        }
    return sheet;
}

}  // namespace

// A tinted page lying on a printed document near the frame's lower edge:
// the document's rows of print run steeply up to the page's lower side and
// across it, so that side shows against the paper and the ink by turns, and
// the outline running the page's sides on over the document to the border
// outscores the page. The document is paper of another stock beyond that
// side and the outline's line there stops at the page's corner: the page in
// view is taken, of either tint. Left to run on, the page was found cut by
// the frame (a Jaccard index of .86).
TEST(RectangleDetection, APageOnAPrintedDocumentIsNotRunOnOverItToTheFrame) {
    const cv::Size size(1600, 1200);
    const scenes::Corners page{cv::Point2f(375, 450), cv::Point2f(1175, 490), cv::Point2f(1145, 1125), cv::Point2f(345, 1085)};
    const scenes::Corners document{cv::Point2f(50, 575), cv::Point2f(1750, 450), cv::Point2f(1800, 1500), cv::Point2f(100, 1600)};
    for (const cv::Scalar& paper : {cv::Scalar(190, 225, 200), cv::Scalar(202, 229, 209)}) {
        SCOPED_TRACE(testing::Message() << "page " << paper);
        cv::Mat img(size, CV_8UC3, cv::Scalar(95, 105, 110));
        cv::Mat onDocument(size, CV_8UC1, cv::Scalar(0));
        fillQuad(onDocument, document, cv::Scalar(255));
        printedSheet(size, cv::Scalar(244, 242, 240), 100, 11, 2).copyTo(img, onDocument);
        fillQuad(img, page, paper);
        for (float v = 0.15f; v < 0.4f; v += 0.08f)
            for (float u = 0.12f; u < 0.6f; u += 0.12f) {
                const cv::Point2f p = onPage(page, u, v);
                cv::rectangle(img, cv::Rect(int(p.x), int(p.y), 75, 6), cv::Scalar::all(90), cv::FILLED);
            }
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
        const auto taken = takenByCapture(img);
        ASSERT_TRUE(taken);
        EXPECT_GT(scenes::jaccard(page, *taken), 0.95);
    }
}

// A card of the document's own paper lying on a printed document that fills
// the frame, rows of words running at a slant up to the card and stopping
// at its sides. The shade of the card's thickness shows along three of its
// sides; the lit fourth, the left, shows no line, and the outline found runs
// the other three sides on over the document to the frame's left border.
// The card hides the print it lies on, so its left side is where the rows
// stop: it is found there, of either thickness of print. Left at the
// border, the outline took in the document beside the card (a Jaccard index
// of .73).
TEST(RectangleDetection, ACardOnAPrintedDocumentEndsWhereThePrintStops) {
    const cv::Size size(1600, 1200);
    const scenes::Corners card{cv::Point2f(330, 330), cv::Point2f(1370, 250), cv::Point2f(1440, 980), cv::Point2f(375, 1030)};
    const cv::Scalar paper(200, 204, 206);
    for (const int thickness : {8, 10}) {
        SCOPED_TRACE(testing::Message() << "print " << thickness << " pixels thick");
        cv::Mat img = printedSheet(size, paper, -25, 40, thickness);
        fillQuad(img, card, paper);
        for (int i = 0; i < 3; ++i) cv::line(img, card[std::size_t(i)], card[std::size_t(i + 1)], cv::Scalar::all(150), 2, cv::LINE_AA);
        printWords(img, card, 0.3f, 0.7f, 60, 3);
        cv::GaussianBlur(img, img, cv::Size(0, 0), 1.5);
        const auto taken = takenByCapture(img);
        ASSERT_TRUE(taken);
        EXPECT_GT(scenes::jaccard(card, *taken), 0.95);
    }
}

// An identity card drawn square on, 428 by 270 pixels (85.6 by 54 mm at
// 5 a mm), its corners cut round with the given radius: a coloured title bar
// across its top, a portrait well within its end (a pale blue ground, a
// face, dark shoulders) and lines of print beside it. Outside the card the
// alpha channel is 0.
cv::Mat identityCard(int radius) {
    const int W = 428, H = 270;
    cv::Mat card(H, W, CV_8UC4, cv::Scalar(240, 242, 244, 255));
    cv::rectangle(card, cv::Rect(0, 0, W, 50), cv::Scalar(40, 50, 180, 255), -1);
    const cv::Rect photo(20, 70, 120, 155);
    cv::rectangle(card, photo, cv::Scalar(215, 190, 165, 255), -1);
    cv::ellipse(card, cv::Point(80, 135), cv::Size(35, 45), 0, 0, 360, cv::Scalar(120, 160, 210, 255), -1, cv::LINE_AA);
    cv::ellipse(card, cv::Point(80, 225), cv::Size(58, 40), 0, 180, 360, cv::Scalar(70, 50, 60, 255), -1, cv::LINE_AA);
    for (int k = 0; k < 5; ++k) cv::rectangle(card, cv::Rect(160, 85 + 30 * k, 200 - 25 * (k % 2), 9), cv::Scalar(40, 40, 40, 255), -1);
    cv::Mat alpha(H, W, CV_8U, cv::Scalar(0));
    cv::rectangle(alpha, cv::Rect(radius, 0, W - 2 * radius, H), cv::Scalar(255), -1);
    cv::rectangle(alpha, cv::Rect(0, radius, W, H - 2 * radius), cv::Scalar(255), -1);
    for (cv::Point c : {cv::Point(radius, radius), cv::Point(W - radius, radius), cv::Point(W - radius, H - radius), cv::Point(radius, H - radius)})
        cv::circle(alpha, c, radius, cv::Scalar(255), -1, cv::LINE_AA);
    cv::insertChannel(alpha, card, 3);
    return card;
}

// The card laid at `corners` on a flat desk of the grey given, a thumb
// reaching in over a third of its right-hand side.
cv::Mat identityCardOnDesk(const scenes::Corners& corners, int radius, double desk, cv::Size size) {
    const cv::Mat card = identityCard(radius);
    const std::vector<cv::Point2f> from{{0, 0}, {float(card.cols), 0}, {float(card.cols), float(card.rows)}, {0, float(card.rows)}};
    const cv::Mat warp = cv::getPerspectiveTransform(from, std::vector<cv::Point2f>(corners.begin(), corners.end()));
    cv::Mat laid;
    cv::warpPerspective(card, laid, warp, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::Mat img(size, CV_8UC3, cv::Scalar::all(desk));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const cv::Vec4b c = laid.at<cv::Vec4b>(y, x);
            const double a = c[3] / 255.0;
            cv::Vec3b& p = img.at<cv::Vec3b>(y, x);
            for (int k = 0; k < 3; ++k) p[k] = cv::saturate_cast<uchar>(c[k] * a + p[k] * (1 - a));
        }
    const cv::Point2f side = (corners[1] + corners[2]) * 0.5f;
    cv::line(img, side - cv::Point2f(80, 8), side + cv::Point2f(120, 8), cv::Scalar(90, 140, 205), 100, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

// A card's portrait is set off sharply from the card's stock on every side,
// while on a pale desk the card's sides part from the desk only faintly,
// its corners are cut round, so each side has no edge near its ends, and a
// thumb over one side takes more: the portrait's outline scores above the
// card's. The card round it, its corners rounded with the desk showing where
// its sides' lines meet, is found; on grey laminate, where the card stands
// out well, it is found as before.
TEST(RectangleDetection, ACardWithRoundedCornersIsFoundRoundThePortraitPrintedOnIt) {
    const cv::Size size(640, 480);
    const scenes::Corners card{cv::Point2f(60, 120), cv::Point2f(540, 112), cv::Point2f(548, 412), cv::Point2f(70, 420)};
    constexpr int kRadius = 18;  // 3.6 mm, as an identity card's corners are cut
    struct Case {
        double desk;  // the desk's grey
        const char* what;
    };
    for (const Case& c : {Case{215, "on a pale desk"}, Case{225, "on a desk nearly as white as the card"},
                          Case{128, "on grey laminate, the card standing out well"}}) {
        SCOPED_TRACE(c.what);
        const auto found = pf::detectRectangles(withNoise(identityCardOnDesk(card, kRadius, c.desk, size), 3, 19), anyPage());
        ASSERT_FALSE(found.empty());
        EXPECT_GT(scenes::jaccard(card, toPixels(found.front(), size)), 0.95);
    }
}

// A white page lying on an open book on glass: the book's outline round the
// page meets the desk where its sides' lines meet, as a card's cut corners
// do, but the page holds about half of it, far more than a portrait holds of
// its card, so the page stays.
TEST(RectangleDetection, APageOnAnOpenBookIsNotTakenForAPortraitOnACard) {
    expectDeskPhotoFound(scenes::Dark, 53039, 0.95);
}
