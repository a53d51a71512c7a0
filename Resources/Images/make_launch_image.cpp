// Writes basic_launch@2x.png, the launch page's picture: the app's mark (a
// page with a folded corner, text lines and a scan bar across it) in the
// primary colour on a transparent ground, 120 x 120 points at scale 2. The
// launch page shows it centred at its own size on "fill_absolute_black".
//
// Build and run from this folder:
//   g++ -std=c++20 -O2 make_launch_image.cpp -isystem /usr/include/opencv4 \
//       -lopencv_core -lopencv_imgproc -lopencv_imgcodecs -o /tmp/make_launch && /tmp/make_launch

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <vector>

int main() {
    const int size = 240;  // pixels: 120 points at scale 2
    cv::Mat image(size, size, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Scalar primary(255, 107, 47, 255);  // "fill_primary" light, #2F6BFF, in BGRA
    const cv::Scalar white(255, 255, 255, 255);

    // The page: a white sheet whose top-right corner is folded over.
    const int left = 56, top = 28, right = 184, bottom = 212, fold = 40;
    std::vector<cv::Point> sheet = {{left, top}, {right - fold, top}, {right, top + fold}, {right, bottom}, {left, bottom}};
    cv::fillPoly(image, std::vector<std::vector<cv::Point>>{sheet}, white, cv::LINE_AA);
    std::vector<cv::Point> flap = {{right - fold, top}, {right - fold, top + fold}, {right, top + fold}};
    cv::fillPoly(image, std::vector<std::vector<cv::Point>>{flap}, cv::Scalar(230, 200, 190, 255), cv::LINE_AA);

    // Text lines, then the scan bar across the page.
    for (int i = 0; i < 5; ++i) {
        int y = top + 64 + i * 22;
        int end = i == 4 ? left + 70 : right - 20;
        cv::line(image, {left + 20, y}, {end, y}, cv::Scalar(200, 190, 180, 255), 6, cv::LINE_AA);
    }
    cv::rectangle(image, cv::Rect(left - 24, 116, right - left + 48, 10), primary, cv::FILLED, cv::LINE_AA);

    if (!cv::imwrite("basic_launch@2x.png", image)) {
        std::fprintf(stderr, "cannot write basic_launch@2x.png\n");
        return 1;
    }
    return 0;
}
