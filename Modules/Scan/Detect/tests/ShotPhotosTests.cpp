#include "Modules/Scan/Detect/tests/OutlineBands.h"
#include "bench/ShotPhotos.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

// The third photo generator measures the detector, so its truth has to be
// right: the same background and seed give the same photo; the page it
// says it drew is where it drew it (the paper's mask matches the true
// outline, and near each corner inside the frame is paper while just past
// it is not); and, with the light and camera effects off, the photo changes
// across the outline.
TEST(ShotPhotos, SameSeedSamePhotoAndTheCornersOutlineTheDrawnPage) {
    const cv::Size frame(800, 600);
    const cv::Rect inFrame(0, 0, frame.width, frame.height);
    auto band = [&](const shots::Corners& c, float from, float to) { return fwtest::outlineBand(frame, c, from, to); };
    int photos = 0, contrasted = 0;
    for (const char* background : shots::kBackgrounds)
        for (int seed : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(background) + " " + std::to_string(seed));
            shots::Photo a = shots::makePhoto(background, seed, frame), b = shots::makePhoto(background, seed, frame);
            ASSERT_EQ(a.image.size(), frame);
            ASSERT_EQ(a.image.type(), CV_8UC3);
            EXPECT_EQ(cv::norm(a.image, b.image, cv::NORM_INF), 0);
            EXPECT_EQ(a.recipe, b.recipe);
            EXPECT_EQ(a.recipe.find(' '), std::string::npos);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(a.corners[i], b.corners[i]);
            // Clockwise on screen from the top left.
            double area = 0;
            for (int i = 0; i < 4; ++i) area += a.corners[i].cross(a.corners[(i + 1) % 4]);
            EXPECT_GT(area, 0);

            shots::Photo plain = shots::makePhoto(background, seed, frame, {.effects = false});
            EXPECT_EQ(plain.pageMask.size(), frame);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(plain.corners[i], a.corners[i]);
            cv::Mat truth = cv::Mat::zeros(frame, CV_8U), drawn;
            cv::fillConvexPoly(truth, fwtest::scaledOutline(a.corners, 1), cv::Scalar(255));
            cv::compare(plain.pageMask, 127, drawn, cv::CMP_GT);
            const double both = cv::countNonZero(truth & drawn), either = cv::countNonZero(truth | drawn);
            EXPECT_GT(both / either, 0.94) << a.recipe;
            const cv::Point2f mid = (a.corners[0] + a.corners[1] + a.corners[2] + a.corners[3]) * 0.25f;
            const bool cornerCut = a.recipe.find("dogear") != std::string::npos;  // the corner itself is folded away
            for (auto c : a.corners) {
                const cv::Point2f toMid = (mid - c) * (1.f / float(cv::norm(mid - c)));
                const cv::Point in = c + (mid - c) * 0.08f, out = c - toMid * 6.f;
                if (!inFrame.contains(out) || !inFrame.contains(in)) continue;
                if (!cornerCut) {
                    EXPECT_GT(plain.pageMask.at<uchar>(in), 127) << a.recipe << " corner " << c;
                }
                EXPECT_LT(plain.pageMask.at<uchar>(out), 127) << a.recipe << " corner " << c;
            }
            const cv::Scalar inside = cv::mean(plain.image, band(a.corners, 0.93f, 0.98f)),
                             outside = cv::mean(plain.image, band(a.corners, 1.02f, 1.07f));
            ++photos;
            contrasted += cv::norm(inside - outside) > 12;
        }
    // A pale page on a pale desk may hardly show; most photos do.
    EXPECT_GE(contrasted, photos * 4 / 5);
}

// The camera stays where a phone user would hold it: every corner within
// 30 degrees of square (most within 20), the page covering a quarter to
// nine tenths of the frame, and now and then exactly one corner past the
// frame's edge. Over this wider sample of pages (every shape turns up) the
// paper drawn still matches the true outline.
TEST(ShotPhotos, PosesStayWithinWhatACameraUserTakes) {
    const cv::Size frame(400, 300);
    const cv::Rect inFrame(0, 0, frame.width, frame.height);
    int photos = 0, gentle = 0, cut = 0;
    for (const char* background : shots::kBackgrounds)
        for (int seed = 10; seed < 22; ++seed) {
            shots::Photo p = shots::makePhoto(background, seed, frame, {.effects = false});
            SCOPED_TRACE(p.recipe);
            double worst = 0, area = 0;
            int outside = 0;
            for (int i = 0; i < 4; ++i) {
                cv::Point2f a = p.corners[(i + 3) % 4] - p.corners[i], b = p.corners[(i + 1) % 4] - p.corners[i];
                double angle = std::acos(a.dot(b) / (cv::norm(a) * cv::norm(b))) * 180 / CV_PI;
                worst = std::max(worst, std::abs(angle - 90));
                area += p.corners[i].cross(p.corners[(i + 1) % 4]) / 2;
                outside += !inFrame.contains(cv::Point(p.corners[i]));
            }
            EXPECT_LE(worst, 31);
            EXPECT_GE(area / frame.area(), 0.24);
            EXPECT_LE(area / frame.area(), 0.92);
            EXPECT_LE(outside, 1);
            EXPECT_EQ(outside == 1, p.recipe.find("-cut") != std::string::npos);
            cv::Mat truth = cv::Mat::zeros(frame, CV_8U), drawn;
            cv::fillConvexPoly(truth, fwtest::scaledOutline(p.corners, 1), cv::Scalar(255));
            cv::compare(p.pageMask, 127, drawn, cv::CMP_GT);
            EXPECT_GT(double(cv::countNonZero(truth & drawn)) / cv::countNonZero(truth | drawn), 0.92);
            ++photos, gentle += worst <= 21, cut += outside;
        }
    EXPECT_GE(gentle, photos * 3 / 4);
    EXPECT_GE(cut, photos / 10);
    EXPECT_LE(cut, photos / 3);
}

// Other frames come out at the size asked for, with the page in them; a
// background that is not one of the five is refused.
TEST(ShotPhotos, FramesOfOtherShapesAndUnknownBackgrounds) {
    for (const char* shape : {"16:9", "portrait", "12mp", "mixed"}) {
        cv::Size frame = shots::frameSize(shape, 3);
        frame = {frame.width / 2, frame.height / 2};
        shots::Photo p = shots::makePhoto("wood", 7, frame);
        EXPECT_EQ(p.image.size(), frame) << shape;
        cv::Point2f mid = (p.corners[0] + p.corners[1] + p.corners[2] + p.corners[3]) * 0.25f;
        EXPECT_TRUE(cv::Rect(0, 0, frame.width, frame.height).contains(cv::Point(mid))) << shape;
    }
    EXPECT_EQ(shots::frameSize("4:3"), cv::Size(1600, 1200));
    EXPECT_THROW(shots::makePhoto("carpet", 1, {800, 600}), std::invalid_argument);
}

}  // namespace
