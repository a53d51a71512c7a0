/*
 * Converts between stored images and OpenCV matrices, changing channel order and reducing depth to
 * 8 bits where needed. Matrices from imageToMat and images from matToImage own fresh pixels,
 * whereas opaqueStoredBGRA hands out the image's own memory, to be read only. A missing bitmap
 * travels as an empty matrix or, from emptyImage, as a non-null image whose matrix is empty.
 */
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdint>

namespace pf {

namespace {

cv::Mat to8U(const cv::Mat& m) {
    if (m.depth() == CV_8U) return m;
    cv::Mat out;
    m.convertTo(out, CV_8U);
    return out;
}

}  // namespace

cv::Mat imageToMat(const Image& image, bool alphaExist) {
    const cv::Mat& src = image.mat();
    if (src.empty()) return {};
    cv::Mat m = to8U(src);
    // to8U may have returned the image's own matrix, so it is cloned before the caller can write
    // to it.
    if (m.channels() == 1) return m.clone();
    cv::Mat out;
    if (m.channels() == 3) {
        cv::cvtColor(m, out, cv::COLOR_BGR2RGBA);
        return out;
    }
    if (alphaExist) {
        cv::cvtColor(m, out, cv::COLOR_BGRA2RGBA);
        return out;
    }
    // Drawn without alpha: colour over black, fourth byte skipped (255). One
    // pass that swaps to RGBA and composites translucent pixels.
    out.create(m.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, m.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* s = m.ptr<std::uint8_t>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < m.cols; ++x, s += 4, o += 4) {
                const unsigned a = s[3];
                if (a == 255) {
                    o[0] = s[2];
                    o[1] = s[1];
                    o[2] = s[0];
                } else {
                    // Adding 127 rounds to nearest instead of down: 100 at alpha 129 is 12900 /
                    // 255 = 50.6, giving 51. Alpha 0 gives black.
                    o[0] = std::uint8_t((s[2] * a + 127) / 255);
                    o[1] = std::uint8_t((s[1] * a + 127) / 255);
                    o[2] = std::uint8_t((s[0] * a + 127) / 255);
                }
                o[3] = 255;
            }
        }
    });
    return out;
}

cv::Mat imageToRGBAMat(const Image& image, bool alphaExist) {
    cv::Mat m = imageToMat(image, alphaExist);
    if (!m.empty() && m.channels() == 1) cv::cvtColor(m, m, cv::COLOR_GRAY2RGBA);
    return m;
}

ImagePtr matToImage(const cv::Mat& mat) {
    if (mat.empty()) return nullptr;
    cv::Mat m = to8U(mat);
    cv::Mat out;
    switch (m.channels()) {
        case 1: out = m.clone(); break;
        case 3: cv::cvtColor(m, out, cv::COLOR_RGB2BGRA); break;
        case 4: cv::cvtColor(m, out, cv::COLOR_RGBA2BGRA); break;
        default: return nullptr;
    }
    return std::make_shared<const Image>(std::move(out), 1.0, ImageOrientation::Up);
}

bool isOpaqueBGRA(const cv::Mat& mat) {
    if (mat.type() != CV_8UC4) return false;
    std::atomic<bool> opaque{true};
    cv::parallel_for_(cv::Range(0, mat.rows), [&](const cv::Range& rows) {
        // The flag is read once per row, so workers stop soon after one finds a translucent pixel.
        // Relaxed order suffices because the flag guards no other data and parallel_for_ returns
        // only after its workers finish.
        for (int y = rows.start; y < rows.end && opaque.load(std::memory_order_relaxed); ++y) {
            const std::uint8_t* p = mat.ptr<std::uint8_t>(y);
            std::uint8_t all = 255;
            // ANDing the alphas leaves 255 only when each is 255; a single 254 clears the lowest
            // bit.
            for (int x = 0; x < mat.cols; ++x) all &= p[4 * x + 3];
            if (all != 255) opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

cv::Mat opaqueStoredBGRA(const Image& image) {
    const cv::Mat& m = image.mat();
    return isOpaqueBGRA(m) ? m : cv::Mat();
}

ImagePtr emptyImage() { return std::make_shared<const Image>(cv::Mat(), 1.0, ImageOrientation::Up); }

}  // namespace pf
