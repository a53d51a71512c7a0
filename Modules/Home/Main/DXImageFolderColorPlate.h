#pragma once
// The app's palette of text colours, and colours written as one integer.

#include "Platform/Graphics/Color.h"

#include <array>
#include <cstdint>

// 0xRGB, 0xRGBA, 0xRRGGBB or 0xRRGGBBAA, told apart by the value's size.
pf::Color colorFromHex(std::uint32_t v);

class DXImageFolderColorPlate {
public:
    static const DXImageFolderColorPlate& shared();
    std::array<std::uint32_t, 15> colors{0x000000, 0x999999, 0xE75757, 0xFF7D47, 0xE39A1C, 0x39C43E, 0x61BDA4, 0x11CF9C,
                                         0x666666, 0xDDDDDD, 0x047C7C, 0x2B9AFF, 0x2C40FF, 0xCB00FF, 0xFFFFFF};
};
