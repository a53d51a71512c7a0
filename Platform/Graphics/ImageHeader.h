#pragma once
// The format and pixel size of an encoded image, read from its header alone
// (PNG, JPEG, WebP, TIFF, BMP), so a caller can refuse an image before its
// pixels are allocated. Every offset is checked against the bytes given:
// they come from outside.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct ImageHeader {
    std::string format;  // "png", "jpeg", "webp", "tiff" or "bmp"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pixels() const { return std::uint64_t(width) * height; }

    // Nothing when the bytes are none of the formats, or the header is cut
    // off before it gives the size.
    static std::optional<ImageHeader> probe(const std::uint8_t* bytes, std::size_t size);
    static std::optional<ImageHeader> probe(const std::vector<std::uint8_t>& bytes) {
        return probe(bytes.data(), bytes.size());
    }
    // Reads only the start of the file (JPEG sizes may follow large
    // metadata segments, so up to kProbeBytes).
    static std::optional<ImageHeader> probeFile(const std::filesystem::path& path);
    static constexpr std::size_t kProbeBytes = 1u << 20;

    // The largest image, in pixels, that the image type decodes. A setting:
    // 100 MP unless changed; a 100 MP page costs 400 MB as BGRA.
    static constexpr std::uint64_t kDefaultMaxDecodePixels = 100'000'000;
    static std::uint64_t maxDecodePixels();
    static void setMaxDecodePixels(std::uint64_t pixels);

    // Why bytes with this header are not decoded, or nothing when they may be.
    static std::optional<std::string> refusal(const std::optional<ImageHeader>& header);
};

}  // namespace pf
