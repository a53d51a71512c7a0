// Makes the bundled sample photos under samples/: a page of real text,
// rendered upright, laid in perspective on a desk and photographed
// synthetically (lighting gradient, blur, sensor noise, JPEG). Build and run
// with scripts/make-samples.sh; the JPEGs it writes are committed.

#include "bench/PageScenes.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kText = {
    "Minutes of the garden committee",
    "",
    "The committee met on Tuesday evening in the",
    "community hall. Eight members were present.",
    "",
    "1. The new raised beds are finished and the",
    "   soil will be delivered next week.",
    "2. Watering duty rotates every Monday; the",
    "   list hangs beside the tool shed door.",
    "3. The autumn fair needs volunteers for the",
    "   plant stall and the tea tent.",
    "",
    "Next meeting: the first Tuesday of the month.",
    "",
    "Signed, the secretary",
};

// Draws the text onto a near-white page. Each variant starts three lines further into kText and
// wraps round, so variant 1 begins with "community hall."; the title style goes to whichever line
// comes first.
cv::Mat renderPage(cv::Size size, int variant) {
    cv::Mat page(size, CV_8UC3, cv::Scalar(238, 242, 244));
    // Margins, font sizes and line steps are given for a page 900 pixels wide and scale with the
    // width.
    double scale = size.width / 900.0;
    // putText takes y as the baseline. At scale 1 the fifteen baselines run from 110 and 190 down
    // to 944, inside the 1270 rows main asks for.
    int y = int(110 * scale);
    for (std::size_t i = 0; i < kText.size(); ++i) {
        const std::string& line = kText[(i + std::size_t(variant) * 3) % kText.size()];
        bool title = (i == 0);
        cv::putText(page, line, cv::Point(int(70 * scale), y), title ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_SIMPLEX,
                    (title ? 1.25 : 0.95) * scale, cv::Scalar(35, 35, 40), title ? int(2 * scale) : std::max(1, int(1.6 * scale)),
                    cv::LINE_AA);
        y += int((title ? 80 : 58) * scale);
    }
    return page;
}

// The corners say where the page's corners land in the photo and must follow the order of src: top
// left, top right, bottom right, bottom left.
cv::Mat photograph(const cv::Mat& page, std::vector<cv::Point2f> corners, int variant) {
    scenes::detail::Rng rng(unsigned(1234 + variant));
    cv::Size size(1200, 1600);
    cv::Mat desk32 = variant % 2 == 0 ? scenes::detail::woodSurface(rng, size) : scenes::detail::darkSurface(rng, size);
    cv::Mat desk;
    // The desk needs the page's 8-bit type, or the masked copy below would reallocate it and lose
    // the surface.
    desk32.convertTo(desk, CV_8UC3);
    std::vector<cv::Point2f> src = {{0, 0}, {float(page.cols), 0}, {float(page.cols), float(page.rows)}, {0, float(page.rows)}};
    cv::Mat h = cv::getPerspectiveTransform(src, corners);
    cv::Mat warped, mask;
    cv::warpPerspective(page, warped, h, size, cv::INTER_AREA);
    // A white sheet sent through the same transform marks the pixels the page covers; without it
    // the black surround of the warped page would overwrite the desk.
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, h, size, cv::INTER_AREA);
    warped.copyTo(desk, mask);
    // Light falls off towards one corner.
    cv::Mat photo;
    // Light, blur and noise are computed in float, so rounding and clipping to 0..255 happen once,
    // at the end.
    desk.convertTo(photo, CV_32FC3);
    for (int yy = 0; yy < photo.rows; ++yy)
        for (int xx = 0; xx < photo.cols; ++xx) {
            // The factor is 1.05 at the top left pixel and about 0.80 at the bottom right.
            float k = 1.05f - 0.25f * float(xx + yy) / float(photo.cols + photo.rows);
            photo.at<cv::Vec3f>(yy, xx) *= k;
        }
    // Blurring comes before the noise, which would otherwise be smoothed away with the text edges.
    cv::GaussianBlur(photo, photo, cv::Size(3, 3), 0.8);
    cv::Mat noise(photo.size(), CV_32FC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(3.0));
    photo += noise;
    photo.convertTo(desk, CV_8UC3);
    return desk;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "samples";
    // One set of corners for each variant, in pixels of the 1200 x 1600 photo; the loop below
    // indexes this list.
    const std::vector<std::vector<cv::Point2f>> corners = {
        {{190, 230}, {1010, 300}, {1060, 1390}, {150, 1330}},
        {{260, 180}, {990, 250}, {930, 1420}, {170, 1360}},
    };
    for (int v = 0; v < 2; ++v) {
        cv::Mat page = renderPage({900, 1270}, v);
        cv::Mat photo = photograph(page, corners[std::size_t(v)], v);
        std::string path = out + "/page-on-desk-" + std::to_string(v + 1) + ".jpg";
        // A failed write ends the run with status 1, so later samples are not made.
        if (!cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 80})) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
