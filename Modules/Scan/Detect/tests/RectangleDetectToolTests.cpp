#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Modules/Scan/Detect/StillDetectMethods.h"
#include "Modules/Scan/Detect/tests/OutlineBands.h"
#include "Platform/Foundation/Console.h"
#include "bench/DeskPhotos.h"
#include "bench/PageScenes.h"
#include "bench/ShotPhotos.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

using pf::Point;

QuadrilateralPtr rectQuad(double x, double y, double w, double h) { return Quadrilateral::make(pf::Rect{x, y, w, h}); }

// A flat dark desk with one light quad (corners in image pixels).
cv::Mat deskWith(cv::Size size, const scenes::Corners& c) {
    cv::Mat img(size, CV_8UC4, cv::Scalar(60, 60, 60, 255));
    std::vector<cv::Point> poly;
    for (const auto& p : c) poly.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
    cv::fillConvexPoly(img, poly, cv::Scalar(235, 235, 235, 255), cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

scenes::Corners cornersOf(const Quadrilateral& q) {
    auto f = [](Point p) { return cv::Point2f(float(p.x), float(p.y)); };
    return {f(q.topLeft), f(q.topRight), f(q.bottomRight), f(q.bottomLeft)};
}

TEST(MixRectangleDetector, ShrinkMovesCornersInwardByAShareOfTheShortestSideCapped) {
    struct Case {
        double shortest, moved;
    };
    for (const Case c : {Case{500, 4}, Case{2000, 10}, Case{1250, 10}, Case{100, 0.8}}) {
        // y-up: the top corners have the larger y.
        Quadrilateral q({0, c.shortest}, {3000, c.shortest}, {3000, 0}, {0, 0});
        MixRectangleDetector::shrink(q, MixRectangleDetector::kShrinkFactor, 10, 10);
        EXPECT_NEAR(q.topLeft.x, c.moved, 1e-9) << c.shortest;
        EXPECT_NEAR(q.topLeft.y, c.shortest - c.moved, 1e-9) << c.shortest;
        EXPECT_NEAR(q.bottomRight.x, 3000 - c.moved, 1e-9) << c.shortest;
        EXPECT_NEAR(q.bottomRight.y, c.moved, 1e-9) << c.shortest;
    }
}

TEST(MixRectangleDetector, AngleCheckKeepsCornersWithin70To110) {
    // A parallelogram with corners of `a` and 180 − a degrees.
    auto parallelogram = [](double degrees) {
        double r = degrees * CV_PI / 180, dx = 100 * std::cos(r), dy = 100 * std::sin(r);
        return Quadrilateral({dx, dy}, {200 + dx, dy}, {200, 0}, {0, 0});
    };
    struct Case {
        double degrees;
        bool passes;
    };
    for (const Case c : {Case{90, true}, Case{70.5, true}, Case{69, false}, Case{65, false}, Case{111, false}})
        EXPECT_EQ(MixRectangleDetector::passesAngleCheck(parallelogram(c.degrees)), c.passes) << c.degrees;
}

TEST(QuadrilateralLimit, ThresholdsOfTheStabilityCheck) {
    const pf::Size image{1000, 1000};
    auto previous = rectQuad(100, 100, 500, 500);  // 25 % of the image
    struct Case {
        const char* name;
        QuadrilateralPtr next, prev;
        pf::Size size;
        bool accepted;
    };
    auto moved = Quadrilateral::make(*previous);
    // Same area, corners moved by a quarter of the perimeter in total.
    for (Point* p : {&moved->topLeft, &moved->topRight, &moved->bottomRight, &moved->bottomLeft}) *p = *p + Point{125, 0};
    const Case cases[] = {
        {"zero-width image", previous, previous, {0, 1000}, false},
        {"previous 5 % of the image", rectQuad(0, 0, 1000, 1000), rectQuad(0, 0, 223, 223), image, true},
        {"area 1.25 times", rectQuad(100, 100, 500, 625), previous, image, false},
        {"area 0.75 times", rectQuad(100, 100, 500, 375), previous, image, false},
        {"moved by a quarter of the perimeter", moved, previous, image, false},
        {"same outline", Quadrilateral::make(*previous), previous, image, true},
        {"moved a little", rectQuad(110, 100, 500, 500), previous, image, true},
    };
    for (const auto& c : cases) EXPECT_EQ(QuadrilateralLimit::checkWithNewQuad(*c.next, c.size, *c.prev), c.accepted) << c.name;

    // Keep-or-replace.
    auto fresh = rectQuad(105, 100, 500, 500), far = rectQuad(0, 0, 900, 900);
    EXPECT_EQ(RectangleDetectTool::checkWithQuad(nullptr, image, fresh), fresh);
    EXPECT_EQ(RectangleDetectTool::checkWithQuad(previous, image, nullptr), previous);
    EXPECT_EQ(RectangleDetectTool::checkWithQuad(previous, image, fresh), fresh);
    EXPECT_EQ(RectangleDetectTool::checkWithQuad(previous, image, far), previous);
    EXPECT_EQ(RectangleDetectTool::checkWithQuad(nullptr, image, nullptr), nullptr);
}

pf::RectangleObservation observation(pf::Rect box, float confidence) {
    pf::RectangleObservation o;
    o.topLeft = {box.minX(), box.maxY()};
    o.topRight = {box.maxX(), box.maxY()};
    o.bottomRight = {box.maxX(), box.minY()};
    o.bottomLeft = {box.minX(), box.minY()};
    o.boundingBox = box;
    o.confidence = confidence;
    return o;
}

TEST(RectangleDetectTool, ObservationScoreAndBestChoice) {
    // Half the width and 0.7 of the height, right angles: (2 · 0.7 + 1) / 4.
    EXPECT_NEAR(RectangleDetectTool::observationScore(observation({0.2, 0.1, 0.5, 0.7}, 1)), 0.6, 1e-9);

    EXPECT_FALSE(RectangleDetectTool::bestObservation({}));
    {
        // Confidences 0.9, 0.4, 0.6: only the first and third are scored;
        // the third is bigger and wins.
        pf::ConsoleCapture console;
        auto best = RectangleDetectTool::bestObservation(
            {observation({0, 0, 0.3, 0.3}, 0.9f), observation({0, 0, 0.9, 0.9}, 0.4f), observation({0, 0, 0.6, 0.6}, 0.6f)});
        ASSERT_TRUE(best);
        EXPECT_FLOAT_EQ(best->confidence, 0.6f);
        auto lines = console.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("detect score = ", 0) == 0; }), 2);
        EXPECT_TRUE(console.contains("detect score finish = 0.550"));
    }
    {
        // None confident: every one is scored; equal scores keep the first.
        pf::ConsoleCapture console;
        auto best = RectangleDetectTool::bestObservation({observation({0, 0, 0.5, 0.5}, 0.3f), observation({0.1, 0, 0.5, 0.5}, 0.4f)});
        ASSERT_TRUE(best);
        EXPECT_FLOAT_EQ(best->confidence, 0.3f);
        auto lines = console.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("detect score = ", 0) == 0; }), 2);
    }
}

// The mixed detection gives the page in image space (origin top left),
// pulled inward by the shrink.
TEST(Mix2RectangleDetector, PageInImageSpaceShrunkInward) {
    const cv::Size size(1000, 750);
    scenes::Corners page{cv::Point2f(200, 100), cv::Point2f(780, 130), cv::Point2f(760, 660), cv::Point2f(180, 620)};
    QuadrilateralPtr found;
    Mix2RectangleDetector::detectRectangle(pf::CIImage::withMat(deskWith(size, page)),
                                           [&](QuadrilateralPtr q) { found = q; }, size.width, size.height);
    ASSERT_TRUE(found);
    // Shortest side about 490 px: every corner moves about 3.9 px per axis.
    const double s = 0.008 * 490;
    EXPECT_NEAR(found->topLeft.x, 200 + s, 1.5);
    EXPECT_NEAR(found->topLeft.y, 100 + s, 1.5);
    EXPECT_NEAR(found->bottomRight.x, 760 - s, 1.5);
    EXPECT_NEAR(found->bottomRight.y, 660 - s, 1.5);
    double j = scenes::jaccard(page, cornersOf(*found));
    EXPECT_GT(j, 0.96);
    EXPECT_LT(j, 0.995);
}

// The tool's default reports the page as found; "crop" is the same page
// with the inset the crop screen receives.
TEST(StillDetectMethods, MixReportsThePageAndCropTheInsetPage) {
    const cv::Size size(1000, 750);
    scenes::Corners page{cv::Point2f(200, 100), cv::Point2f(780, 130), cv::Point2f(760, 660), cv::Point2f(180, 620)};
    auto image = pf::Image::fromMat(deskWith(size, page));
    auto mix = StillDetectMethods::detect(image, StillDetectMethods::kDefault);
    auto crop = StillDetectMethods::detect(image, "crop");
    ASSERT_TRUE(mix);
    ASSERT_TRUE(crop);
    scenes::Corners m;
    for (int i = 0; i < 4; ++i) m[i] = cv::Point2f(float((*mix)[i].x), float((*mix)[i].y));
    EXPECT_GT(scenes::jaccard(page, m), 0.99);
    const double s = 0.008 * 490;
    const double sx[4] = {s, -s, -s, s}, sy[4] = {s, s, -s, -s};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*crop)[i].x - (*mix)[i].x, sx[i], 0.6) << i;
        EXPECT_NEAR((*crop)[i].y - (*mix)[i].y, sy[i], 0.6) << i;
    }
}

// A page whose corners are far from right angles: the vision request (20
// degrees) finds nothing, the image-filter detector's quad fails the angle
// check, so nothing is delivered.
TEST(Mix2RectangleDetector, SkewedFallbackFailsTheAngleCheck) {
    const cv::Size size(1000, 750);
    scenes::Corners skewed{cv::Point2f(330, 120), cv::Point2f(850, 120), cv::Point2f(650, 600), cv::Point2f(130, 600)};
    bool called = false;
    QuadrilateralPtr found;
    Mix2RectangleDetector::detectRectangle(pf::CIImage::withMat(deskWith(size, skewed)),
                                           [&](QuadrilateralPtr q) { called = true, found = q; }, size.width, size.height);
    EXPECT_TRUE(called);
    EXPECT_FALSE(found);
    // The image-filter detector alone does see it.
    EXPECT_TRUE(RectangleDetectTool::detectRectangleByCoreImage(pf::CIImage::withMat(deskWith(size, skewed))));
    // No image: nothing, at once.
    called = false;
    Mix2RectangleDetector::detectRectangle(nullptr, [&](QuadrilateralPtr q) { called = true, found = q; }, 10, 10);
    EXPECT_TRUE(called);
    EXPECT_FALSE(found);
}

// Detection always runs on the image as seen: a photo stored sideways with
// an orientation flag gives corners of the upright photo.
TEST(RectangleDetectTool, ImagesAreTurnedUprightBeforeDetection) {
    const cv::Size size(1000, 750);
    scenes::Corners page{cv::Point2f(150, 120), cv::Point2f(700, 100), cv::Point2f(720, 640), cv::Point2f(170, 660)};
    cv::Mat upright = deskWith(size, page), stored;
    cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);  // shown upright when turned right
    auto image = pf::Image::fromMat(stored, 1.0, pf::ImageOrientation::Right);
    ASSERT_EQ(image->size(), (pf::Size{1000, 750}));
    for (const auto& method : StillDetectMethods::names()) {
        auto corners = StillDetectMethods::detect(image, method);
        ASSERT_TRUE(corners) << method;
        scenes::Corners c;
        for (int i = 0; i < 4; ++i) c[i] = cv::Point2f(float((*corners)[i].x), float((*corners)[i].y));
        EXPECT_GT(scenes::jaccard(page, c), 0.95) << method;
    }
    QuadrilateralPtr found;
    bool called = false;
    RectangleDetectTool::detectRectangleByVisionWithImage(nullptr, [&](QuadrilateralPtr q) { called = true, found = q; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(found);
    EXPECT_FALSE(StillDetectMethods::detect(image, "no-such-method"));
}

// The desk-photo generator measures the detector, so its truth has to be
// right: the same kind and seed give the same photo, the page it says it
// drew is where it drew it (its coverage mask matches the true outline), and
// the photo changes across the outline: a band just inside the true page
// differs in colour from a band just outside it.
TEST(DeskPhotos, SameSeedSamePhotoAndTheCornersOutlineTheDrawnPage) {
    const cv::Size frame(800, 600);
    auto band = [&](const scenes::Corners& c, float from, float to) { return fwtest::outlineBand(frame, c, from, to); };
    int photos = 0, contrasted = 0;
    for (int kind = 0; kind < desk::kKindCount; ++kind)
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(desk::kindName(kind)) + " " + std::to_string(seed));
            desk::Photo a = desk::makePhoto(kind, seed, frame), b = desk::makePhoto(kind, seed, frame);
            ASSERT_EQ(a.scene.image.size(), frame);
            EXPECT_EQ(cv::norm(a.scene.image, b.scene.image, cv::NORM_INF), 0);
            EXPECT_EQ(a.recipe, b.recipe);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(a.scene.corners[i], b.scene.corners[i]);
            // Clockwise on screen from the top left.
            double area = 0;
            for (int i = 0; i < 4; ++i) area += a.scene.corners[i].cross(a.scene.corners[(i + 1) % 4]);
            EXPECT_GT(area, 0);

            cv::Mat truth = cv::Mat::zeros(frame, CV_8U), drawn;
            cv::fillConvexPoly(truth, fwtest::scaledOutline(a.scene.corners, 1), cv::Scalar(255));
            cv::compare(a.pageMask, 0.5, drawn, cv::CMP_GT);
            double both = cv::countNonZero(truth & drawn), either = cv::countNonZero(truth | drawn);
            EXPECT_GT(both / either, 0.95) << a.recipe;
            // Each corner in the frame sits on the drawn page's corner: just
            // inside it along the way to the middle is page, just outside
            // is not.
            cv::Point2f mid = (a.scene.corners[0] + a.scene.corners[1] + a.scene.corners[2] + a.scene.corners[3]) * 0.25f;
            for (auto c : a.scene.corners) {
                cv::Point2f toMid = (mid - c) * (1.f / float(cv::norm(mid - c)));
                cv::Point in = c + toMid * 4.f, out = c - toMid * 4.f;
                if (!cv::Rect(0, 0, frame.width, frame.height).contains(out)) continue;
                EXPECT_GT(a.pageMask.at<float>(in), 0.5f) << a.recipe << " corner " << c;
                EXPECT_LT(a.pageMask.at<float>(out), 0.5f) << a.recipe << " corner " << c;
            }

            cv::Mat inside = band(a.scene.corners, 0.93f, 0.98f), outside = band(a.scene.corners, 1.02f, 1.07f);
            cv::Scalar in = cv::mean(a.scene.image, inside), out = cv::mean(a.scene.image, outside);
            ++photos;
            contrasted += cv::norm(in - out) > 12;
        }
    // A white page clipped into a white desk may not show; most photos do.
    EXPECT_GE(contrasted, photos * 4 / 5);
}

// Other frames come out at the size asked for, the page still in them.
TEST(DeskPhotos, FramesOfOtherShapes) {
    for (const char* shape : {"16:9", "portrait"}) {
        cv::Size frame = desk::frameSize(shape);
        frame = {frame.width / 2, frame.height / 2};
        desk::Photo p = desk::makePhoto(1, 7, frame);
        EXPECT_EQ(p.scene.image.size(), frame) << shape;
        cv::Point2f mid = (p.scene.corners[0] + p.scene.corners[1] + p.scene.corners[2] + p.scene.corners[3]) * 0.25f;
        EXPECT_TRUE(cv::Rect(0, 0, frame.width, frame.height).contains(cv::Point(mid))) << shape;
    }
}

// The Jaccard index of the outline the mixed detection reports on a photo
// against its true page; 0 when it reports none.
template <class Corners>
double mixAgainst(const cv::Mat& image, const Corners& page) {
    auto mix = StillDetectMethods::detect(pf::Image::fromMat(image), StillDetectMethods::kDefault);
    if (!mix) return 0;
    scenes::Corners m, truth;
    for (int i = 0; i < 4; ++i)
        m[i] = cv::Point2f(float((*mix)[i].x), float((*mix)[i].y)), truth[i] = cv::Point2f(float(page[i].x), float(page[i].y));
    return scenes::jaccard(truth, m);
}

// A page on other paper: a lighter sheet showing below and beside it (the
// band between the page and the outline round both is blank paper), and a
// stack of sheets shifted against each other (the band holds only the other
// sheets' edges, running along the sides). The outline round the page and
// what is below is as well backed as the page's, but the mixed detection
// reports the page on top.
TEST(StillDetectMethods, MixReportsThePageOnTopOfOtherPaper) {
    const struct {
        int kind;
        unsigned seed;
        const char* under;
    } cases[] = {{scenes::Light, 46, "a sheet"}, {scenes::Light, 144, "a stack"}};
    for (const auto& c : cases) {
        const desk::Photo photo = desk::makePhoto(c.kind, c.seed, desk::frameSize("4:3"));
        EXPECT_GT(mixAgainst(photo.scene.image, photo.scene.corners), 0.95) << c.under << ": " << photo.recipe;
    }
}

// A green page printed in white, lit from a window across it and lying on a
// white sheet: light falling across dark paper spans much of its few grey
// levels, yet it is still an even sheet of its own, and the page is reported
// rather than the sheet below it.
TEST(StillDetectMethods, MixReportsADarkPageLitUnevenlyOnAWhiteSheet) {
    const shots::Photo photo = shots::makePhoto("light", 7, shots::frameSize("4:3", 7));
    EXPECT_GT(mixAgainst(photo.image, photo.corners), 0.95) << photo.recipe;
}

// Receipts narrower than the capture's request allows (under 0.3): on wood,
// on dark glass beside a hand, beside a keyboard on granite, and a crumpled
// thermal receipt on planks. The request must not report a part of the
// receipt cut off along a line of its print, so the mixed detection falls
// back and reports the whole receipt.
TEST(StillDetectMethods, MixReportsANarrowReceiptWholeRatherThanAPartOfIt) {
    for (const auto& [kind, seed] : {std::pair{scenes::Wood, 5u}, {scenes::Dark, 51u}, {scenes::Clutter, 102u}}) {
        const desk::Photo photo = desk::makePhoto(kind, seed, desk::frameSize("4:3"));
        EXPECT_GT(mixAgainst(photo.scene.image, photo.scene.corners), 0.95) << photo.recipe;
    }
    const shots::Photo shot = shots::makePhoto("wood", 3, shots::frameSize("4:3", 3));
    EXPECT_GT(mixAgainst(shot.image, shot.corners), 0.95) << shot.recipe;
}

}  // namespace
