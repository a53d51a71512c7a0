#include "tests/support/HostileImages.h"

#include <array>
#include <string>

namespace fwtest {
namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    putBE32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBE32(out, crc32(out.data() + start, out.size() - start));
}

// Deflate bits, least significant first; Huffman codes go in reversed.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::uint32_t acc = 0;
    int used = 0;
    void bits(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            acc |= ((v >> i) & 1u) << used;
            if (++used == 8) {
                bytes.push_back(std::uint8_t(acc));
                acc = 0;
                used = 0;
            }
        }
    }
    void code(std::uint32_t v, int n) {  // a Huffman code, most significant bit first
        for (int i = n - 1; i >= 0; --i) bits((v >> i) & 1u, 1);
    }
    void flush() {
        if (used) bytes.push_back(std::uint8_t(acc));
        acc = 0;
        used = 0;
    }
};

// zlib stream of `count` zero bytes: one literal, then matches of 258 at
// distance 1 in a fixed-Huffman block.
std::vector<std::uint8_t> zeros(std::uint64_t count) {
    BitWriter w;
    w.bytes = {0x78, 0x01};
    w.bits(1, 1);  // final block
    w.bits(1, 2);  // fixed Huffman
    auto literal0 = [&] { w.code(0x30, 8); };  // literal 0..143: 0x30 + value, 8 bits
    std::uint64_t left = count;
    if (left) {
        literal0();
        --left;
    }
    while (left >= 258) {
        w.code(0xC5, 8);  // length code 285 (258): 0xC0 + (285 - 280)
        w.code(0, 5);     // distance code 0 (1)
        left -= 258;
    }
    while (left--) literal0();
    w.code(0, 7);  // end of block (256)
    w.flush();
    // Adler-32 of zeros: a stays 1, b grows by one per byte.
    const std::uint32_t a = 1, b = std::uint32_t(count % 65521);
    putBE32(w.bytes, (b << 16) | a);
    return w.bytes;
}

}  // namespace

std::vector<std::uint8_t> blankGreyPng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    putBE32(ihdr, width);
    putBE32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    // Each row: filter byte 0 then `width` zero pixels.
    chunk(out, "IDAT", zeros(std::uint64_t(height) * (std::uint64_t(width) + 1)));
    chunk(out, "IEND", {});
    return out;
}

}  // namespace fwtest
