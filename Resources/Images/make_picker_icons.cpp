// Draws the back arrow of the pickers' bar and the page picker's selection
// marks into this folder at scale 2. Build and run by hand when the artwork
// changes:
//   g++ -std=c++20 make_picker_icons.cpp $(pkg-config --cflags --libs opencv4) -o /tmp/icons && /tmp/icons
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

const cv::Scalar kInk(51, 51, 51, 255);     // BGRA
const cv::Scalar kBlue(255, 107, 47, 255);
const cv::Scalar kRing(200, 200, 200, 255);
const cv::Scalar kWhite(255, 255, 255, 255);

cv::Mat canvas(int w, int h) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0)); }

void save(const std::string& name, const cv::Mat& m) { cv::imwrite(name + "@2x.png", m); }

}  // namespace

int main() {
    // Back: a chevron pointing left, 24 pt.
    cv::Mat back = canvas(48, 48);
    cv::line(back, {30, 10}, {16, 24}, kInk, 4, cv::LINE_AA);
    cv::line(back, {16, 24}, {30, 38}, kInk, 4, cv::LINE_AA);
    save("basic_back", back);

    // Page chosen: a blue disc with a white tick, 24 pt.
    cv::Mat selected = canvas(48, 48);
    cv::circle(selected, {24, 24}, 20, kBlue, cv::FILLED, cv::LINE_AA);
    std::vector<cv::Point> tick{{14, 25}, {21, 32}, {34, 17}};
    cv::polylines(selected, tick, false, kWhite, 4, cv::LINE_AA);
    save("home_picker_item_selected", selected);

    // Page not chosen: a grey ring, 24 pt.
    cv::Mat unselect = canvas(48, 48);
    cv::circle(unselect, {24, 24}, 19, kRing, 3, cv::LINE_AA);
    save("home_picker_item_unselect", unselect);
    return 0;
}
