/*
 * Decodes an image file once and encodes those pixels at most twice; the second result is returned
 * whatever its size.
 */
#include "Modules/Export/PDF/DXShareJPGTool.h"

#include "Platform/Graphics/Image.h"

DXShareJPGTool& DXShareJPGTool::shared() {
    static DXShareJPGTool tool;
    return tool;
}

std::optional<std::vector<std::uint8_t>> DXShareJPGTool::compressImageFile(const std::filesystem::path& url) const {
    // fromFile bounds the decode by the image header before reading pixels.
    auto image = pf::Image::fromFile(url);
    if (!image) return std::nullopt;
    auto first = image->jpegData(factor);
    if (first.empty()) return std::nullopt;
    if (degrade < 1 || std::int64_t(first.size()) < degrade) return first;
    // factor2 counts only when it lies between 0 and factor: 0.8 is used as given, while 0.9
    // against 0.85 falls back to 0.85 * 0.8 = 0.68.
    const double second = (factor2 > 0 && factor2 < factor) ? factor2 : factor * 0.8;
    auto again = image->jpegData(second);
    if (again.empty()) return std::nullopt;
    return again;
}
