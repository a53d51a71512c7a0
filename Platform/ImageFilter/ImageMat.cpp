#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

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
    if (m.channels() == 1) return m.clone();
    cv::Mat out;
    if (m.channels() == 3) {
        cv::cvtColor(m, out, cv::COLOR_BGR2RGBA);
        return out;
    }
    cv::cvtColor(m, out, cv::COLOR_BGRA2RGBA);
    if (!alphaExist) {
        // Drawn without alpha: colour over black, fourth byte skipped (255).
        cv::Mat alpha;
        cv::extractChannel(out, alpha, 3);
        if (cv::countNonZero(alpha != 255) > 0) {
            cv::Mat alpha4;
            cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha, cv::Mat(alpha.size(), CV_8U, cv::Scalar(255))}, alpha4);
            cv::multiply(out, alpha4, out, 1.0 / 255.0);
        }
        cv::Mat opaque(out.size(), CV_8U, cv::Scalar(255));
        cv::insertChannel(opaque, out, 3);
    }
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

ImagePtr emptyImage() { return std::make_shared<const Image>(cv::Mat(), 1.0, ImageOrientation::Up); }

}  // namespace pf
