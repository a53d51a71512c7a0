// Writes the pictures of the two built-in greeting-card styles at one pixel
// per point, so a style's card size is its size in pixels:
//   scan_greeting_balloons_*  portrait 900 x 1200, text area 130, 430, 640 x 500
//   scan_greeting_stars_*     landscape 1200 x 900, text area 200, 260, 800 x 420
// For each style: _back (the opaque card without text), _assist (transparent
// ornaments laid over the finished card, overlapping the text area's
// corners), _preview (back and ornaments with grey placeholder lines where
// the writing goes) and _cover@2x (the 48-point strip thumbnail).
//
// Build and run from this folder:
//   g++ -std=c++20 -O2 make_greeting_cards.cpp -isystem /usr/include/opencv4 \
//       -lopencv_core -lopencv_imgproc -lopencv_imgcodecs -o /tmp/make_cards && /tmp/make_cards

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

struct Style {
    std::string name;
    cv::Size size;
    cv::Rect text;
    cv::Scalar paper, band, ink;
    std::vector<cv::Scalar> dots;
    std::string title;
};

// Opaque card: paper, a title band with coloured dots (balloons or stars)
// and a thin inner border.
cv::Mat back(const Style& s) {
    cv::Mat m(s.size, CV_8UC4, s.paper);
    int bandHeight = s.text.y - 60;
    cv::rectangle(m, {0, 0, s.size.width, bandHeight}, s.band, cv::FILLED);
    cv::RNG rng(7);
    for (int i = 0; i < 14; ++i) {
        cv::Point c(rng.uniform(40, s.size.width - 40), rng.uniform(30, bandHeight - 30));
        int r = rng.uniform(14, 34);
        const auto& colour = s.dots[std::size_t(i) % s.dots.size()];
        cv::circle(m, c, r, colour, cv::FILLED, cv::LINE_AA);
        cv::line(m, {c.x, c.y + r}, {c.x + 6, c.y + r + 40}, colour, 2, cv::LINE_AA);
    }
    cv::putText(m, s.title, {60, bandHeight - 40}, cv::FONT_HERSHEY_TRIPLEX, 2.2, s.ink, 3, cv::LINE_AA);
    cv::rectangle(m, {24, 24, s.size.width - 48, s.size.height - 48}, s.ink, 3, cv::LINE_AA);
    return m;
}

// Transparent layer with corner flourishes at the text area and a ribbon at
// the bottom edge.
cv::Mat assist(const Style& s) {
    cv::Mat m(s.size, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Rect& t = s.text;
    cv::Scalar colour = s.dots.front();
    for (cv::Point c : {t.tl(), cv::Point(t.br().x, t.y), cv::Point(t.x, t.br().y), t.br()}) {
        cv::circle(m, c, 26, colour, cv::FILLED, cv::LINE_AA);
        cv::circle(m, c, 38, colour, 4, cv::LINE_AA);
    }
    cv::rectangle(m, {0, s.size.height - 90, s.size.width, 40}, colour, cv::FILLED);
    return m;
}

// Alpha-over of a transparent layer onto an opaque picture.
cv::Mat over(const cv::Mat& base, const cv::Mat& layer) {
    cv::Mat out = base.clone();
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const auto& l = layer.at<cv::Vec4b>(y, x);
            auto& o = out.at<cv::Vec4b>(y, x);
            double a = l[3] / 255.0;
            for (int c = 0; c < 3; ++c) o[c] = cv::saturate_cast<uchar>(l[c] * a + o[c] * (1 - a));
        }
    return out;
}

void write(const Style& s) {
    cv::Mat b = back(s), a = assist(s);
    cv::Mat preview = over(b, a);
    const cv::Rect& t = s.text;
    for (int y = t.y + 70; y < t.br().y - 30; y += 80)
        cv::line(preview, {t.x + 40, y}, {t.br().x - 40 - (y * 37) % 120, y}, cv::Scalar(170, 170, 170, 255), 10,
                 cv::LINE_AA);
    cv::Mat cover;
    int side = std::min(s.size.width, s.size.height);
    cv::resize(preview(cv::Rect((s.size.width - side) / 2, (s.size.height - side) / 2, side, side)), cover, {96, 96},
               0, 0, cv::INTER_AREA);
    const std::string base = "scan_greeting_" + s.name;
    cv::imwrite(base + "_back.png", b);
    cv::imwrite(base + "_assist.png", a);
    cv::imwrite(base + "_preview.png", preview);
    cv::imwrite(base + "_cover@2x.png", cover);
}

}  // namespace

int main() {
    write({"balloons", {900, 1200}, {130, 430, 640, 500}, {228, 242, 250, 255}, {120, 170, 245, 255},
           {60, 40, 40, 255}, {{60, 90, 230, 255}, {230, 160, 40, 255}, {60, 200, 120, 255}}, "Best Wishes"});
    write({"stars", {1200, 900}, {200, 260, 800, 420}, {246, 238, 232, 255}, {90, 40, 30, 255},
           {40, 200, 250, 255}, {{40, 200, 250, 255}, {250, 250, 250, 255}}, "Season's Greetings"});
    return 0;
}
