// Draws the crop screen's icons (handle, bottom-row buttons, page arrows)
// and the one-shot capture screen's cancel and album buttons
// into this folder at scale 2. Build and run by hand when the artwork
// changes:
//   g++ -std=c++20 make_crop_icons.cpp $(pkg-config --cflags --libs opencv4) -o /tmp/icons && /tmp/icons
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace {

const cv::Scalar kWhite(255, 255, 255, 255);
const cv::Scalar kBlue(255, 107, 47, 255);  // BGRA

cv::Mat canvas(int w, int h) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0)); }

void save(const std::string& name, const cv::Mat& m) { cv::imwrite(name + "@2x.png", m); }

}  // namespace

int main() {
    // Handle: white disc with a blue ring, 24 pt.
    cv::Mat circle = canvas(48, 48);
    cv::circle(circle, {24, 24}, 20, kWhite, cv::FILLED, cv::LINE_AA);
    cv::circle(circle, {24, 24}, 20, kBlue, 4, cv::LINE_AA);
    save("crop_circle", circle);

    // Close: a cross, 28 pt.
    cv::Mat close = canvas(56, 56);
    cv::line(close, {14, 14}, {42, 42}, kWhite, 4, cv::LINE_AA);
    cv::line(close, {42, 14}, {14, 42}, kWhite, 4, cv::LINE_AA);
    save("crop_close", close);

    // Retake: an open circle with an arrow head.
    cv::Mat retake = canvas(56, 56);
    cv::ellipse(retake, {28, 28}, {16, 16}, 0, 40, 360, kWhite, 4, cv::LINE_AA);
    std::vector<cv::Point> head{{44, 8}, {46, 26}, {30, 20}};
    cv::fillConvexPoly(retake, head, kWhite, cv::LINE_AA);
    save("crop_retake", retake);

    // Delete: a bin.
    cv::Mat bin = canvas(56, 56);
    cv::rectangle(bin, {16, 18}, {40, 46}, kWhite, 4, cv::LINE_AA);
    cv::line(bin, {10, 14}, {46, 14}, kWhite, 4, cv::LINE_AA);
    cv::line(bin, {24, 8}, {32, 8}, kWhite, 4, cv::LINE_AA);
    save("crop_delete", bin);

    // Next: a tick on a blue disc.
    cv::Mat next = canvas(56, 56);
    cv::circle(next, {28, 28}, 26, kBlue, cv::FILLED, cv::LINE_AA);
    cv::line(next, {16, 29}, {25, 38}, kWhite, 4, cv::LINE_AA);
    cv::line(next, {25, 38}, {41, 19}, kWhite, 4, cv::LINE_AA);
    save("scan_camera_btn_next", next);

    // Page arrows, 20 x 40 pt.
    cv::Mat left = canvas(40, 80), right = canvas(40, 80);
    cv::line(left, {28, 24}, {12, 40}, kWhite, 4, cv::LINE_AA);
    cv::line(left, {12, 40}, {28, 56}, kWhite, 4, cv::LINE_AA);
    cv::line(right, {12, 24}, {28, 40}, kWhite, 4, cv::LINE_AA);
    cv::line(right, {28, 40}, {12, 56}, kWhite, 4, cv::LINE_AA);
    save("scan_chev_left", left);
    save("scan_chev_right", right);

    // One-shot capture screen: cancel (a cross) and album (a framed picture), 27 pt.
    cv::Mat cancel = canvas(54, 54);
    cv::line(cancel, {15, 15}, {39, 39}, kWhite, 4, cv::LINE_AA);
    cv::line(cancel, {39, 15}, {15, 39}, kWhite, 4, cv::LINE_AA);
    save("scan_close", cancel);
    cv::Mat album = canvas(54, 54);
    cv::rectangle(album, {8, 12}, {46, 42}, kWhite, 3, cv::LINE_AA);
    std::vector<cv::Point> hill{{12, 39}, {24, 24}, {32, 32}, {37, 27}, {43, 39}};
    cv::fillPoly(album, std::vector<std::vector<cv::Point>>{hill}, kWhite, cv::LINE_AA);
    cv::circle(album, {36, 19}, 3, kWhite, cv::FILLED, cv::LINE_AA);
    save("scan_import", album);
    return 0;
}
