#pragma once
// Image and colour helpers of the toolbox: solid-colour images, resizing,
// fit scaling, hexadecimal colours.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <string>

// A `size`-point image at scale 1 filled with the colour (10 × 10 by default).
pf::ImagePtr dxext_imageWithColor(const pf::Color& color, pf::Size size = {10, 10});
// Scaled by the smaller of the two ratios (may grow), drawn at scale 1.
pf::ImagePtr scaledToFit(const pf::Image& image, double maxWidth, double maxHeight);
// Exactly width × height points at `scale`; nothing when a side is below 1.
pf::ImagePtr resized(const pf::Image& image, int width, int height, double scale);

pf::Color colorWithHex(std::int64_t hex, double alpha = 1.0);
// "#RRGGBB", "0XRRGGBB", "0X#RRGGBB" or "RRGGBB" (trimmed, any case); else clear.
pf::Color colorWithHexString(const std::string& text, double alpha = 1.0);
