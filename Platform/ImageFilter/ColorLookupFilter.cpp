/*
 * Recolours an image through a 64-level cube: the lookup image is unpacked into a flat table, a
 * second pair of tables maps each byte to a position between two levels, and a parallel pass
 * interpolates each pixel and blends it with the original. The tables are finished before the pass
 * and only read in it, and each worker writes its own rows, so no locking is needed. Nothing is
 * cached between calls.
 */
#include "Platform/ImageFilter/ColorLookupFilter.h"

#include <opencv2/core.hpp>

#include <array>
#include <cmath>

namespace pf {

namespace {

constexpr int kLevels = 64;
constexpr int kTilesPerRow = 8;

}  // namespace

CIImagePtr ColorLookupFilter::outputImage() const {
    auto image = imageInput(kCIInputImageKey), lookup = imageInput(kInputLookupImageKey);
    if (!image || !lookup || image->isInfinite() || lookup->isInfinite()) return nullptr;
    const cv::Mat& lut = lookup->pixels();
    if (lut.cols != kLookupImageSide || lut.rows != kLookupImageSide) return nullptr;
    const float intensity = float(std::clamp(numberInput(kCIInputIntensityKey, 1.0), 0.0, 1.0));

    // cube[(b * 64 + g) * 64 + r] in BGR order.
    std::vector<cv::Vec3f> cube(kLevels * kLevels * kLevels);
    for (int b = 0; b < kLevels; ++b) {
        // Blue level 10 lies in tile column 2, row 1, so its tile starts at x 128, y 64.
        int tx = (b % kTilesPerRow) * kLevels, ty = (b / kTilesPerRow) * kLevels;
        for (int g = 0; g < kLevels; ++g) {
            const auto* row = lut.ptr<cv::Vec4b>(ty + g);
            for (int r = 0; r < kLevels; ++r) {
                const cv::Vec4b& p = row[tx + r];
                cube[(b * kLevels + g) * kLevels + r] = cv::Vec3f(p[0], p[1], p[2]);
            }
        }
    }
    // Cube position of each 8-bit value: lower level and weight of the upper.
    std::array<int, 256> lo{};
    std::array<float, 256> frac{};
    for (int v = 0; v < 256; ++v) {
        float pos = v / 255.f * (kLevels - 1);
        // Capped at 62 so that the upper neighbour, lo + 1, stays within the cube: 255 gives
        // position 63, hence lo 62 and weight 1. Value 100 gives about 24.71, hence lo 24 and
        // weight 0.71.
        lo[v] = std::min(int(pos), kLevels - 2);
        frac[v] = pos - lo[v];
    }

    const cv::Mat& src = image->pixels();
    cv::Mat out(src.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* s = src.ptr<cv::Vec4b>(y);
            auto* o = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < src.cols; ++x) {
                int B = s[x][0], G = s[x][1], R = s[x][2];
                int b0 = lo[B], g0 = lo[G], r0 = lo[R];
                float fb = frac[B], fg = frac[G], fr = frac[R];
                auto at = [&](int db, int dg, int dr) -> const cv::Vec3f& {
                    return cube[((b0 + db) * kLevels + g0 + dg) * kLevels + r0 + dr];
                };
                // Interpolates along red on four edges, then along green, then blue, reducing
                // eight cube entries to one colour.
                cv::Vec3f c00 = at(0, 0, 0) * (1 - fr) + at(0, 0, 1) * fr;
                cv::Vec3f c01 = at(0, 1, 0) * (1 - fr) + at(0, 1, 1) * fr;
                cv::Vec3f c10 = at(1, 0, 0) * (1 - fr) + at(1, 0, 1) * fr;
                cv::Vec3f c11 = at(1, 1, 0) * (1 - fr) + at(1, 1, 1) * fr;
                cv::Vec3f c0 = c00 * (1 - fg) + c01 * fg, c1 = c10 * (1 - fg) + c11 * fg;
                cv::Vec3f c = c0 * (1 - fb) + c1 * fb;
                // Intensity 0 keeps the source and 1 takes the cube colour: 100 towards 180 at
                // 0.25 gives 120.
                for (int k = 0; k < 3; ++k)
                    o[x][k] = cv::saturate_cast<std::uint8_t>(s[x][k] + (c[k] - s[x][k]) * intensity);
                o[x][3] = s[x][3];
            }
        }
    });
    return std::make_shared<const CIImage>(std::move(out), image->extent());
}

}  // namespace pf
