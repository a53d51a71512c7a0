// Writes the camera screen's icons at 3x (44-point buttons, 132 px; the focus
// cursor 86 points, 258 px), white line art on transparent:
// scan_flash_off, scan_flash_on, scan_flash_auto (a lightning bolt, crossed
// out or with an "A"), scan_capture_off and scan_capture_on (a page in
// corner brackets, on: with a filled dot) and edit_img_focus (a square of
// corner ticks).
//
// Build and run from this folder:
//   g++ -std=c++20 -O2 make_scan_icons.cpp -isystem /usr/include/opencv4 \
//       -lopencv_core -lopencv_imgproc -lopencv_imgcodecs -o /tmp/make_icons && /tmp/make_icons

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

const cv::Scalar kWhite(255, 255, 255, 255);
const cv::Scalar kYellow(40, 200, 255, 255);

cv::Mat canvas(int side) { return cv::Mat(side, side, CV_8UC4, cv::Scalar(0, 0, 0, 0)); }

void bolt(cv::Mat& m, const cv::Scalar& colour) {
    std::vector<cv::Point> p = {{74, 18}, {38, 72}, {62, 72}, {54, 114}, {94, 56}, {70, 56}, {82, 18}};
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, colour, cv::LINE_AA);
}

void brackets(cv::Mat& m, int inset, int arm, int thickness) {
    int s = m.cols, a = inset, b = s - inset;
    for (auto [x, y, dx, dy] : {std::array<int, 4>{a, a, 1, 1}, {b, a, -1, 1}, {b, b, -1, -1}, {a, b, 1, -1}}) {
        cv::line(m, {x, y}, {x + dx * arm, y}, kWhite, thickness, cv::LINE_AA);
        cv::line(m, {x, y}, {x, y + dy * arm}, kWhite, thickness, cv::LINE_AA);
    }
}

void save(const std::string& name, const cv::Mat& m) { cv::imwrite(name + "@3x.png", m); }

}  // namespace

int main() {
    cv::Mat off = canvas(132);
    bolt(off, kWhite);
    cv::line(off, {28, 28}, {104, 104}, kWhite, 8, cv::LINE_AA);
    save("scan_flash_off", off);

    cv::Mat on = canvas(132);
    bolt(on, kYellow);
    save("scan_flash_on", on);

    cv::Mat automatic = canvas(132);
    bolt(automatic, kWhite);
    cv::putText(automatic, "A", {92, 118}, cv::FONT_HERSHEY_SIMPLEX, 1.2, kWhite, 4, cv::LINE_AA);
    save("scan_flash_auto", automatic);

    cv::Mat captureOff = canvas(132);
    brackets(captureOff, 22, 24, 7);
    cv::rectangle(captureOff, {48, 40}, {84, 92}, kWhite, 5, cv::LINE_AA);
    save("scan_capture_off", captureOff);

    cv::Mat captureOn = captureOff.clone();
    cv::circle(captureOn, {100, 100}, 16, kYellow, cv::FILLED, cv::LINE_AA);
    save("scan_capture_on", captureOn);

    cv::Mat focus = canvas(258);
    brackets(focus, 12, 60, 6);
    cv::circle(focus, {129, 129}, 6, kWhite, cv::FILLED, cv::LINE_AA);
    save("edit_img_focus", focus);
    return 0;
}
