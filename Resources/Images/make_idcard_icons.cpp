// Writes the scan modes' small images at 2x, line art on transparent:
// the ID-card style thumbnails scan_id_card_preview_single_left/_right and
// scan_id_card_preview_both_left/_right (60 points: one card, or a front
// above a back, with the photo on the left or the right), scan_back (a back
// chevron, 44 points), scan_arrow (a small chevron beside the batch
// thumbnail, 10 × 14 points) and scan_mode_selected (the mode bar's dot,
// 12 points).
//
// Build and run from this folder:
//   g++ -std=c++20 -O2 make_idcard_icons.cpp -isystem /usr/include/opencv4 \
//       -lopencv_core -lopencv_imgproc -lopencv_imgcodecs -o /tmp/make_idcard_icons && /tmp/make_idcard_icons

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

const cv::Scalar kWhite(255, 255, 255, 255);
const cv::Scalar kCard(235, 235, 235, 255);
const cv::Scalar kInk(110, 110, 110, 255);
const cv::Scalar kPrimary(255, 102, 51, 255);  // BGRA

void roundedRect(cv::Mat& m, cv::Rect r, int radius, const cv::Scalar& colour) {
    cv::rectangle(m, {r.x + radius, r.y, r.width - 2 * radius, r.height}, colour, cv::FILLED, cv::LINE_AA);
    cv::rectangle(m, {r.x, r.y + radius, r.width, r.height - 2 * radius}, colour, cv::FILLED, cv::LINE_AA);
    for (cv::Point c : {cv::Point{r.x + radius, r.y + radius}, cv::Point{r.x + r.width - radius - 1, r.y + radius},
                        cv::Point{r.x + radius, r.y + r.height - radius - 1},
                        cv::Point{r.x + r.width - radius - 1, r.y + r.height - radius - 1}})
        cv::circle(m, c, radius, colour, cv::FILLED, cv::LINE_AA);
}

// A card of the ID-1 proportions (85.6 × 53.98) with a photo and text lines.
void card(cv::Mat& m, cv::Rect r, bool photoRight, bool back) {
    roundedRect(m, r, r.height / 10, kCard);
    if (back) {
        cv::rectangle(m, {r.x, r.y + r.height / 5, r.width, r.height / 5}, kInk, cv::FILLED);
        return;
    }
    int side = r.height * 5 / 10;
    int px = photoRight ? r.x + r.width - side - r.height / 6 : r.x + r.height / 6;
    cv::rectangle(m, {px, r.y + (r.height - side) / 2, side, side}, kInk, cv::FILLED, cv::LINE_AA);
    int lx = photoRight ? r.x + r.height / 6 : px + side + r.height / 8;
    int lw = r.width - side - r.height / 6 - r.height / 8 - r.height / 6;
    for (int i = 0; i < 3; ++i)
        cv::line(m, {lx, r.y + r.height * (3 + 2 * i) / 10}, {lx + lw * (i == 2 ? 2 : 3) / 3, r.y + r.height * (3 + 2 * i) / 10},
                 kInk, 3, cv::LINE_AA);
}

cv::Mat canvas(int w, int h) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0)); }

void save(const std::string& name, const cv::Mat& m) { cv::imwrite(name + "@2x.png", m); }

}  // namespace

int main() {
    const int side = 120, cw = 100, ch = 63;
    for (bool right : {false, true}) {
        std::string suffix = right ? "_right" : "_left";
        cv::Mat single = canvas(side, side);
        card(single, {(side - cw) / 2, (side - ch) / 2, cw, ch}, right, false);
        save("scan_id_card_preview_single" + suffix, single);
        cv::Mat both = canvas(side, side);
        int small = 44, smallW = small * 856 / 540;
        card(both, {(side - smallW) / 2, 12, smallW, small}, right, false);
        card(both, {(side - smallW) / 2, side - 12 - small, smallW, small}, right, true);
        save("scan_id_card_preview_both" + suffix, both);
    }
    cv::Mat back = canvas(88, 88);
    cv::polylines(back, std::vector<std::vector<cv::Point>>{{{52, 24}, {32, 44}, {52, 64}}}, false, kWhite, 6, cv::LINE_AA);
    save("scan_back", back);
    cv::Mat arrow = canvas(20, 28);
    cv::polylines(arrow, std::vector<std::vector<cv::Point>>{{{6, 4}, {15, 14}, {6, 24}}}, false, kWhite, 3, cv::LINE_AA);
    save("scan_arrow", arrow);
    cv::Mat dot = canvas(24, 24);
    cv::circle(dot, {12, 12}, 4, kPrimary, cv::FILLED, cv::LINE_AA);
    save("scan_mode_selected", dot);
    return 0;
}
