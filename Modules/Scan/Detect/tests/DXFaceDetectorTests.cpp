#include "Modules/Scan/Detect/DXFaceDetector.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// A drawn face (hair, shaded eye band, bright nose bridge, eyes, brows,
// mouth) of about s pixels centred at (cx, cy) on a light wall.
cv::Mat drawnFace(int w, int h, int cx, int cy, int s) {
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(200, 210, 220));
    auto at = [&](double dx, double dy) { return cv::Point(cx + int(s * dx), cy + int(s * dy)); };
    auto size = [&](double a, double b) { return cv::Size(int(s * a), int(s * b)); };
    cv::ellipse(img, at(0, -0.2), size(0.5, 0.55), 0, 180, 360, cv::Scalar(30, 40, 60), cv::FILLED, cv::LINE_AA);
    cv::ellipse(img, at(0, 0), size(0.42, 0.55), 0, 0, 360, cv::Scalar(150, 170, 205), cv::FILLED, cv::LINE_AA);
    cv::rectangle(img, at(-0.36, -0.2), at(0.36, -0.04), cv::Scalar(120, 135, 170), cv::FILLED);
    cv::rectangle(img, at(-0.05, -0.2), at(0.05, 0.1), cv::Scalar(165, 185, 220), cv::FILLED);
    for (int k : {-1, 1}) {
        cv::ellipse(img, at(k * 0.17, -0.12), size(0.09, 0.045), 0, 0, 360, cv::Scalar(40, 40, 50), cv::FILLED, cv::LINE_AA);
        cv::line(img, at(k * 0.08, -0.24), at(k * 0.27, -0.25), cv::Scalar(50, 50, 60), std::max(1, int(s * 0.04)), cv::LINE_AA);
    }
    cv::line(img, at(0, -0.05), at(-0.03, 0.12), cv::Scalar(110, 120, 160), std::max(1, int(s * 0.04)));
    cv::ellipse(img, at(0, 0.28), size(0.14, 0.04), 0, 0, 360, cv::Scalar(80, 80, 150), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(img, img, cv::Size(0, 0), s * 0.02);
    return img;
}

TEST(DXFaceDetector, FaceNearTheBottomLeftComesOutInTopLeftPixels) {
    const int w = 640, h = 480;
    DXFaceDetector detector;
    std::vector<pf::Rect> faces;
    std::optional<pf::Error> error;
    detector.detectEasyWithImage(pf::Image::fromMat(drawnFace(w, h, 150, 330, 200)),
                                 [&](std::vector<pf::Rect> r, std::optional<pf::Error> e) { faces = r, error = e; });
    ASSERT_FALSE(error) << error->localizedDescription();
    ASSERT_EQ(faces.size(), 1u);
    const pf::Rect& f = faces[0];
    EXPECT_NEAR(f.origin.x + f.size.width / 2, 150, 25);
    EXPECT_NEAR(f.origin.y + f.size.height / 2, 330, 40);
    // Close to the bottom: y near H − its height.
    EXPECT_LT(h - (f.origin.y + f.size.height), 0.2 * h);

    // A wall without a face: no rectangles and no error.
    detector.detectEasyWithImage(pf::Image::fromMat(cv::Mat(h, w, CV_8UC3, cv::Scalar(200, 210, 220))),
                                 [&](std::vector<pf::Rect> r, std::optional<pf::Error> e) { faces = r, error = e; });
    EXPECT_TRUE(faces.empty());
    EXPECT_FALSE(error);

    // No bitmap: an error and an empty list.
    detector.detectEasyWithImage(nullptr, [&](std::vector<pf::Rect> r, std::optional<pf::Error> e) { faces = r, error = e; });
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(error);
}

TEST(DXFaceDetector, VisionBoxToImagePixels) {
    // A box at the bottom left of a 400 x 300 bitmap.
    pf::Rect r = DXFaceDetector::imageRectForVisionBox({0.0, 0.0, 0.25, 0.2}, 400, 300);
    EXPECT_EQ(r, (pf::Rect{0, 240, 100, 60}));
}

}  // namespace
