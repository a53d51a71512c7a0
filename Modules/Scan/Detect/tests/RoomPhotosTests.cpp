#include "Modules/Scan/Detect/tests/OutlineBands.h"
#include "bench/RoomPhotos.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

namespace {

double maskJaccard(const rooms::Photo& p) {
    cv::Mat truth = cv::Mat::zeros(p.pageMask.size(), CV_8U), drawn;
    cv::fillConvexPoly(truth, fwtest::scaledOutline(p.corners, 1), cv::Scalar(255));
    cv::compare(p.pageMask, 127, drawn, cv::CMP_GT);
    return double(cv::countNonZero(truth & drawn)) / std::max(1, cv::countNonZero(truth | drawn));
}

// The fourth photo generator measures the detector, so its truth has to be
// right: the same kind and seed give the same photo; the page it says it
// drew is where its rays met the page (the traced page's mask matches the
// true outline, as far as curls and torn edges let it, near each corner inside the frame is paper and just past it
// is not, unless that corner is folded over or torn away); and, with the
// phone's processing off, the photo changes across the outline.
TEST(RoomPhotos, SameSeedSamePhotoAndTheCornersOutlineTheTracedPage) {
    const cv::Size frame(480, 360);
    const cv::Rect inFrame(0, 0, frame.width, frame.height);
    int photos = 0, contrasted = 0;
    for (const char* kind : rooms::kKinds)
        for (int seed : {1, 2, 3}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(seed));
            const rooms::Photo a = rooms::makePhoto(kind, seed, frame), b = rooms::makePhoto(kind, seed, frame);
            ASSERT_EQ(a.image.size(), frame);
            ASSERT_EQ(a.image.type(), CV_8UC3);
            EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0);
            EXPECT_EQ(a.recipe, b.recipe);
            EXPECT_EQ(a.recipe.find(' '), std::string::npos);
            EXPECT_FALSE(a.recipe.empty());
            for (int i = 0; i < 4; ++i) EXPECT_EQ(a.corners[i], b.corners[i]);
            // Clockwise on screen from the page's top left.
            double area = 0;
            for (int i = 0; i < 4; ++i) area += a.corners[i].cross(a.corners[(i + 1) % 4]);
            EXPECT_GT(area, 0);

            const rooms::Photo plain = rooms::makePhoto(kind, seed, frame, {.camera = false});
            for (int i = 0; i < 4; ++i) EXPECT_EQ(plain.corners[i], a.corners[i]);
            EXPECT_EQ(cv::norm(plain.pageMask, a.pageMask, cv::NORM_INF), 0);
            EXPECT_GT(maskJaccard(a), 0.88) << a.recipe;
            const cv::Point2f mid = (a.corners[0] + a.corners[1] + a.corners[2] + a.corners[3]) * 0.25f;
            const bool cornerGone = a.recipe.find("dogear") != std::string::npos || a.recipe.find("torn") != std::string::npos;
            for (auto c : a.corners) {
                const cv::Point2f toMid = (mid - c) * (1.f / float(cv::norm(mid - c)));
                const cv::Point in = c + (mid - c) * 0.06f, out = c - toMid * 5.f;
                if (!inFrame.contains(out) || !inFrame.contains(in)) continue;
                if (!cornerGone) EXPECT_EQ(a.pageMask.at<uchar>(in), 255) << a.recipe << " corner " << c;
                EXPECT_EQ(a.pageMask.at<uchar>(out), 0) << a.recipe << " corner " << c;
            }
            const cv::Scalar inside = cv::mean(plain.image, fwtest::outlineBand(frame, a.corners, 0.93f, 0.98f)),
                             outside = cv::mean(plain.image, fwtest::outlineBand(frame, a.corners, 1.02f, 1.07f));
            ++photos;
            contrasted += cv::norm(inside - outside) > 12;
        }
    // A white page on a white desk may hardly show; most photos do.
    EXPECT_GE(contrasted, photos * 3 / 4);
}

// The camera stays where a phone user holds it: no corner further than the
// tilt allows from square, the page a sizeable share of the frame, now and
// then exactly one corner past the frame's edge (and the recipe says so).
// Over this wider sample every kind of document turns up, and the traced
// page still matches the true outline.
TEST(RoomPhotos, PosesStayWithinWhatAPhoneUserTakes) {
    const cv::Size frame(320, 240);
    const cv::Rect inFrame(0, 0, frame.width, frame.height);
    int photos = 0, gentle = 0, cut = 0;
    for (const char* kind : rooms::kKinds)
        for (int seed = 20; seed < 30; ++seed) {
            const rooms::Photo p = rooms::makePhoto(kind, seed, frame, {.camera = false});
            SCOPED_TRACE(p.recipe);
            double worst = 0, area = 0;
            int outside = 0;
            for (int i = 0; i < 4; ++i) {
                const cv::Point2f a = p.corners[(i + 3) % 4] - p.corners[i], b = p.corners[(i + 1) % 4] - p.corners[i];
                const double angle = std::acos(a.dot(b) / (cv::norm(a) * cv::norm(b))) * 180 / CV_PI;
                worst = std::max(worst, std::abs(angle - 90));
                area += p.corners[i].cross(p.corners[(i + 1) % 4]) / 2;
                outside += !inFrame.contains(cv::Point(p.corners[i]));
            }
            EXPECT_LE(worst, 50);
            EXPECT_GE(area / frame.area(), 0.08);
            EXPECT_LE(area / frame.area(), 0.92);
            EXPECT_LE(outside, 1);
            EXPECT_EQ(outside == 1, p.recipe.find("-cut") != std::string::npos);
            EXPECT_GT(maskJaccard(p), 0.85);  // a narrow receipt is few pixels wide here
            ++photos, gentle += worst <= 25, cut += outside;
        }
    EXPECT_GE(gentle, photos * 2 / 3);
    EXPECT_GE(cut, 1);
    EXPECT_LE(cut, photos / 4);
}

// Other frames come out at the size asked for with the page in them; a kind
// of background that is not one of the five is refused.
TEST(RoomPhotos, FramesOfOtherShapesAndUnknownKinds) {
    for (const char* shape : {"16:9", "portrait", "12mp"}) {
        cv::Size frame = rooms::frameSize(shape);
        frame = {frame.width / 4, frame.height / 4};
        const rooms::Photo p = rooms::makePhoto("wood", 7, frame);
        EXPECT_EQ(p.image.size(), frame) << shape;
        const cv::Point2f mid = (p.corners[0] + p.corners[1] + p.corners[2] + p.corners[3]) * 0.25f;
        EXPECT_TRUE(cv::Rect(0, 0, frame.width, frame.height).contains(cv::Point(mid))) << shape;
    }
    EXPECT_EQ(rooms::frameSize("4:3"), cv::Size(1600, 1200));
    EXPECT_THROW(rooms::makePhoto("carpet", 1, {320, 240}), std::invalid_argument);
    EXPECT_THROW(rooms::makePhoto(5, 1, {320, 240}), std::invalid_argument);
}

}  // namespace
