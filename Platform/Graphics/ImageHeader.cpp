/*
 * Finds the format and pixel size of an encoded image from its first bytes, so that an oversized
 * one can be turned down before any decoding. probe picks a format by its signature and hands the
 * bytes to that format's parser, which reads through Reader and gives nothing when the size lies
 * beyond the data. probeFile does the same for the start of a file. refusal turns the probe result
 * into a reason or nothing, using a process-wide limit held in an atomic.
 */
#include "Platform/Graphics/ImageHeader.h"

#include <atomic>
#include <cstring>
#include <fstream>

namespace pf {
namespace {

// Relaxed order is enough: the limit is a lone number that publishes no other data.
std::atomic<std::uint64_t> gMaxDecodePixels{ImageHeader::kDefaultMaxDecodePixels};

// The be and le reads do no bounds check themselves, so has() must have covered their range first.
struct Reader {
    const std::uint8_t* b;
    std::size_t n;
    // Written as a subtraction so that at + len cannot wrap. With n = 10 and at = 12 the first
    // test fails before n - at is computed.
    bool has(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
    std::uint32_t be16(std::size_t at) const { return (std::uint32_t(b[at]) << 8) | b[at + 1]; }
    std::uint32_t le16(std::size_t at) const { return b[at] | (std::uint32_t(b[at + 1]) << 8); }
    std::uint32_t be32(std::size_t at) const { return (be16(at) << 16) | be16(at + 2); }
    std::uint32_t le32(std::size_t at) const { return le16(at) | (le16(at + 2) << 16); }
    std::uint32_t le24(std::size_t at) const { return le16(at) | (std::uint32_t(b[at + 2]) << 16); }
    bool is(std::size_t at, const char* text) const {
        const std::size_t len = std::strlen(text);
        return has(at, len) && std::memcmp(b + at, text, len) == 0;
    }
};

std::optional<ImageHeader> sized(const char* format, std::uint32_t w, std::uint32_t h) {
    return ImageHeader{format, w, h};
}

std::optional<ImageHeader> png(const Reader& r) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (!r.is(12, "IHDR") || !r.has(16, 8)) return std::nullopt;
    return sized("png", r.be32(16), r.be32(20));
}

std::optional<ImageHeader> jpeg(const Reader& r) {
    std::size_t pos = 2;
    while (r.has(pos, 2)) {
        if (r.b[pos] != 0xFF) return std::nullopt;
        const std::uint8_t marker = r.b[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        // End of image or start of scan: no frame header came before the pixel data, so there is
        // no size to find.
        if (marker == 0xD9 || marker == 0xDA || !r.has(pos + 2, 2)) return std::nullopt;
        const std::size_t len = r.be16(pos + 2);
        if (len < 2) return std::nullopt;
        // Start-of-frame markers, all but the huffman, arithmetic and
        // hierarchical tables that share the range.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // One precision byte follows the length, then height before width, so the width sits
            // at the higher offset.
            if (len < 7 || !r.has(pos + 4, 5)) return std::nullopt;
            return sized("jpeg", r.be16(pos + 7), r.be16(pos + 5));
        }
        // The length counts its own two bytes but not the marker's. A segment at pos 2 with length
        // 16 leads to pos 20.
        pos += 2 + len;
    }
    return std::nullopt;
}

std::optional<ImageHeader> webp(const Reader& r) {
    if (r.is(12, "VP8 ")) {
        // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit sizes.
        if (!r.has(20, 10) || r.b[23] != 0x9D || r.b[24] != 0x01 || r.b[25] != 0x2A) return std::nullopt;
        return sized("webp", r.le16(26) & 0x3FFF, r.le16(28) & 0x3FFF);
    }
    if (r.is(12, "VP8L")) {
        if (!r.has(20, 5) || r.b[20] != 0x2F) return std::nullopt;
        // Two 14-bit fields, each stored as size minus one: 100 x 50 is packed as 99 | (49 << 14).
        const std::uint32_t bits = r.le32(21);
        return sized("webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (r.is(12, "VP8X")) {
        if (!r.has(24, 6)) return std::nullopt;
        return sized("webp", r.le24(24) + 1, r.le24(27) + 1);
    }
    return std::nullopt;
}

std::optional<ImageHeader> tiff(const Reader& r) {
    const bool little = r.b[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? r.le16(at) : r.be16(at); };
    auto u32 = [&](std::size_t at) { return little ? r.le32(at) : r.be32(at); };
    const std::size_t ifd = u32(4);
    if (!r.has(ifd, 2)) return std::nullopt;
    const unsigned count = u16(ifd);
    std::optional<std::uint32_t> width, height;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        if (!r.has(e, 12)) return std::nullopt;
        const unsigned tag = u16(e), type = u16(e + 2);
        if (tag != 256 && tag != 257) continue;
        // A 16-bit value fills the first two bytes of the four-byte field in either byte order, so
        // both types are read at e + 8. Other types give 0, which refusal reports as no size.
        const std::uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
        (tag == 256 ? width : height) = value;
    }
    if (!width || !height) return std::nullopt;
    return sized("tiff", *width, *height);
}

std::optional<ImageHeader> bmp(const Reader& r) {
    if (!r.has(14, 4)) return std::nullopt;
    const std::uint32_t dib = r.le32(14);
    if (dib == 12) {
        if (!r.has(18, 4)) return std::nullopt;
        return sized("bmp", r.le16(18), r.le16(20));
    }
    if (!r.has(18, 8)) return std::nullopt;
    // The sign is removed in unsigned arithmetic because negating the lowest int32 would overflow;
    // -2147483648 becomes 2147483648.
    const auto w = std::int32_t(r.le32(18)), h = std::int32_t(r.le32(22));
    // Height is negative for top-down rows.
    auto magnitude = [](std::int32_t v) { return v < 0 ? std::uint32_t(0) - std::uint32_t(v) : std::uint32_t(v); };
    return sized("bmp", magnitude(w), magnitude(h));
}

}  // namespace

std::optional<ImageHeader> ImageHeader::probe(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) return std::nullopt;
    const Reader r{bytes, size};
    if (r.is(0, "\x89PNG\r\n\x1a\n")) return png(r);
    if (r.has(0, 3) && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return jpeg(r);
    if (r.is(0, "RIFF") && r.is(8, "WEBP")) return webp(r);
    // The zero byte in each signature is compared by hand, as is() measures its text with strlen
    // and would stop there.
    if (r.has(0, 8) && (r.is(0, "II*") || r.is(0, "MM")) &&
        ((bytes[0] == 'I' && bytes[3] == 0) || (bytes[0] == 'M' && bytes[2] == 0 && bytes[3] == '*')))
        return tiff(r);
    if (r.is(0, "BM")) return bmp(r);
    return std::nullopt;
}

std::optional<ImageHeader> ImageHeader::probeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> head(kProbeBytes);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    // A file shorter than kProbeBytes ends the read early, so the buffer is cut to what arrived
    // and its zero filling is not probed.
    head.resize(std::size_t(in.gcount()));
    return probe(head);
}

std::uint64_t ImageHeader::maxDecodePixels() { return gMaxDecodePixels.load(std::memory_order_relaxed); }

void ImageHeader::setMaxDecodePixels(std::uint64_t pixels) {
    gMaxDecodePixels.store(pixels, std::memory_order_relaxed);
}

// An image exactly at the limit passes: with the default, 10000 x 10000 is accepted and 10001 x
// 10000 is refused.
std::optional<std::string> ImageHeader::refusal(const std::optional<ImageHeader>& header) {
    if (!header) return std::string("not a PNG, JPEG, WebP, TIFF or BMP image, or its header is cut off");
    if (header->width == 0 || header->height == 0) return std::string("the image header gives no size");
    if (header->pixels() > maxDecodePixels())
        return std::to_string(header->width) + " x " + std::to_string(header->height) + " " + header->format +
               " image is above the limit of " + std::to_string(maxDecodePixels()) + " pixels";
    return std::nullopt;
}

}  // namespace pf
