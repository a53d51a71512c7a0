// Image decoding through the image type: JPEG, PNG, WebP, TIFF and BMP,
// bounded by the pixel cap before anything is decoded.

#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageHeader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A small cap keeps each run fast and proves the cap is applied.
    static bool capped = (pf::ImageHeader::setMaxDecodePixels(1u << 20), true);
    (void)capped;
    std::vector<std::uint8_t> bytes(data, data + size);
    auto header = pf::ImageHeader::probe(bytes);
    auto image = pf::Image::decode(bytes);
    if (image) {
        auto s = image->size();
        if (s.width <= 0 || s.height <= 0) std::abort();
        if (!header || pf::ImageHeader::refusal(header)) std::abort();  // decoded past the cap
    }
    return 0;
}
