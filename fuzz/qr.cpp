// QR decoding of pictures: camera frames and picked photos go through the
// one reader, whatever their pixels.
//
// Input: the first byte picks the form. Even: raw grey pixels, the next
// byte + 1 being the width and the rest the rows. Odd: an image file decoded
// by the image type (within its pixel cap).

#include "Modules/Scan/ScanMode/QRCodeMode/DXScanQRCodeReader.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageHeader.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool capped = (pf::ImageHeader::setMaxDecodePixels(1u << 20), true);
    (void)capped;
    if (size < 2) return 0;
    pf::ImagePtr image;
    if (data[0] % 2 == 0) {
        const int width = int(data[1]) + 1;
        const int height = int((size - 2) / std::size_t(width));
        if (height < 1) return 0;
        cv::Mat gray(height, width, CV_8UC1, const_cast<std::uint8_t*>(data + 2));
        cv::Mat bgra;
        cv::cvtColor(gray, bgra, cv::COLOR_GRAY2BGRA);
        image = pf::Image::fromMat(bgra);
    } else {
        image = pf::Image::decode(std::vector<std::uint8_t>(data + 1, data + size));
        if (!image) return 0;
    }
    std::string error;
    auto found = DXScanQRCodeReader::decodeAll(image, error);
    if (!found) {
        if (error.empty()) std::abort();  // nothing found always says why
        return 0;
    }
    if (found->empty()) std::abort();
    for (const auto& code : *found)
        for (const auto& p : code.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    return 0;
}
