// Writes the two colour-lookup cubes of the colour-blind correction filter:
// lut_blindness_deuteranope_correct.png and lut_blindness_protanope_correct.png
// (512 x 512, 8 x 8 tiles of 64 x 64: tile k = blue level k, x = red, y = green).
//
// Each entry is corrected by error shifting: the colour as a deuteranope or
// protanope sees it is simulated in LMS space, and the information lost (the
// difference from the original) is moved into the channels that viewer still
// tells apart.
//
// Build and run from this folder:
//   g++ -std=c++20 -O2 make_blindness_luts.cpp -isystem /usr/include/opencv4 \
//       -lopencv_core -lopencv_imgcodecs -o /tmp/make_luts && /tmp/make_luts

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Mat3 = cv::Matx33d;

const Mat3 kRgbToLms(17.8824, 43.5161, 4.11935, 3.45565, 27.1554, 3.86714, 0.0299566, 0.184309, 1.46709);

// Simulation of the missing cone in LMS space.
const Mat3 kDeuteranope(1, 0, 0, 0.494207, 0, 1.24827, 0, 0, 1);
const Mat3 kProtanope(0, 2.02344, -2.52581, 0, 1, 0, 0, 0, 1);

// Moves the lost red-green difference into green and blue.
const Mat3 kShift(0, 0, 0, 0.7, 1, 0, 0.7, 0, 1);

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

void write(const char* file, const Mat3& simulation) {
    const Mat3 lmsToRgb = kRgbToLms.inv();
    cv::Mat out(512, 512, CV_8UC3);
    for (int b = 0; b < 64; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r) {
                cv::Vec3d c(toLinear(r / 63.0), toLinear(g / 63.0), toLinear(b / 63.0));
                cv::Vec3d seen = lmsToRgb * (simulation * (kRgbToLms * c));
                cv::Vec3d fixed = c + kShift * (c - seen);
                int x = (b % 8) * 64 + r, y = (b / 8) * 64 + g;
                out.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(toSrgb(fixed[2]) * 255),
                                                    cv::saturate_cast<uchar>(toSrgb(fixed[1]) * 255),
                                                    cv::saturate_cast<uchar>(toSrgb(fixed[0]) * 255));
            }
    if (!cv::imwrite(file, out)) std::fprintf(stderr, "cannot write %s\n", file);
}

}  // namespace

int main() {
    write("lut_blindness_deuteranope_correct.png", kDeuteranope);
    write("lut_blindness_protanope_correct.png", kProtanope);
    return 0;
}
