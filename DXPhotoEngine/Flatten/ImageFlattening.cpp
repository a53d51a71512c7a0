/*
 * Converts a stored image to a red, green, blue, alpha matrix, runs one of three flattening
 * drivers on it and converts the result back. The public functions differ in the driver they hand
 * to runDriver, which fixes the order of the steps and catches exceptions. Inside, failure travels
 * as an empty matrix; callers see nullptr, and only pageDewarp passes on a reason.
 */
#include "DXPhotoEngine/Flatten/ImageFlattening.h"

#include "DXPhotoEngine/Flatten/PageFlattener.h"

#include <opencv2/imgproc.hpp>

#include <exception>

namespace {

// The stored pixels as red, green, blue, alpha. Alpha is filled with 255 so
// that the flattened page comes out opaque; grey pages are expanded so the
// pipeline always sees four channels.
cv::Mat toPipelineMatrix(const pf::Image& image) {
    const cv::Mat& pixels = image.mat();
    cv::Mat rgba;
    switch (pixels.channels()) {
    case 1: cv::cvtColor(pixels, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(pixels, rgba, cv::COLOR_BGR2RGBA); break;
    case 4:
        cv::cvtColor(pixels, rgba, cv::COLOR_BGRA2RGBA);
        rgba.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
        break;
    // Any other channel count gives an empty matrix, which the drivers reject, so the caller ends
    // up with nullptr.
    default: return {};
    }
    return rgba;
}

// Drivers may return grey, RGB or RGBA, while stored images put blue first, so red and blue are
// swapped back here.
pf::ImagePtr toImage(const cv::Mat& result) {
    cv::Mat bgra;
    switch (result.channels()) {
    case 1: cv::cvtColor(result, bgra, cv::COLOR_GRAY2BGRA); break;
    case 3: cv::cvtColor(result, bgra, cv::COLOR_RGB2BGRA); break;
    case 4: cv::cvtColor(result, bgra, cv::COLOR_RGBA2BGRA); break;
    default: return nullptr;
    }
    return pf::Image::fromMat(bgra, 1.0, pf::ImageOrientation::Up);
}

template <typename Driver>
pf::ImagePtr runDriver(const pf::Image& image, Driver driver, bool requireSize, std::string* failure = nullptr) {
    try {
        if (image.mat().empty()) {
            if (failure) *failure = "flattening failed: the image has no pixels";
            return nullptr;
        }
        cv::Mat result = driver(toPipelineMatrix(image));
        // flattenPage has already written its reason by now, so failure is left untouched.
        if (result.empty()) return nullptr;
        if (requireSize && (result.rows == 0 || result.cols == 0)) return nullptr;
        return toImage(result);
    } catch (const std::exception& e) {
        if (failure) *failure = std::string("flattening failed: ") + e.what();
        return nullptr;
    }
}

}  // namespace

pf::ImagePtr pageDewarp(const pf::Image& image, std::string* failure) {
    return runDriver(
        image, [failure](const cv::Mat& input) { return dewarp::flattenPage(input, failure); }, true, failure);
}

pf::ImagePtr pageTextLine(const pf::Image& image) { return runDriver(image, [](const cv::Mat& m) { return dewarp::textLinePreview(m); }, false); }

pf::ImagePtr pageDisortion(const pf::Image& image) { return runDriver(image, [](const cv::Mat& m) { return dewarp::distortionPreview(m); }, false); }
