/*
 * Turns colours written as one integer into colour objects, and holds one shared palette that is
 * built on first use.
 */
#include "Modules/Home/Main/DXImageFolderColorPlate.h"

pf::Color colorFromHex(std::uint32_t v) {
    auto byte = [](std::uint32_t b) { return double(b & 0xFF) / 255.0; };
    // Multiplying by 17 repeats the hex digit, so 0x8 becomes 0x88, which is 136 of 255.
    auto nibble = [](std::uint32_t n) { return double((n & 0xF) * 17) / 255.0; };
    if (v > 0xFFFF && v < (1u << 24)) return pf::Color(byte(v >> 16), byte(v >> 8), byte(v), 1.0);
    if (v >= (1u << 24)) return pf::Color(byte(v >> 24), byte(v >> 16), byte(v >> 8), byte(v));
    if (v & 0xF000) return pf::Color(nibble(v >> 12), nibble(v >> 8), nibble(v >> 4), nibble(v));
    return pf::Color(nibble(v >> 8), nibble(v >> 4), nibble(v), 1.0);
}

const DXImageFolderColorPlate& DXImageFolderColorPlate::shared() {
    static const DXImageFolderColorPlate plate;
    return plate;
}
