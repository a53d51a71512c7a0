/*
 * Draws solid or rescaled images into a fresh bitmap context and turns hexadecimal colours into
 * colour values. The image functions return null when the context cannot be created, while the
 * text parser answers unusable input with the clear colour.
 */
#include "AppFrame/Toolbox/DXImageExtensions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <algorithm>
#include <cctype>

using namespace pf;

ImagePtr dxext_imageWithColor(const Color& color, Size size) {
    GraphicsContext ctx(size, 1.0, false);
    if (!ctx.valid()) return nullptr;
    ctx.fillRect({{0, 0}, size}, color);
    return ctx.makeImage();
}

ImagePtr scaledToFit(const Image& image, double maxWidth, double maxHeight) {
    Size s = image.size();
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // A 400 × 200 image in a 100 × 100 box gives 0.25 and 0.5, so it is drawn at 100 × 50.
    double k = std::min(maxWidth / s.width, maxHeight / s.height);
    GraphicsContext ctx({s.width * k, s.height * k}, 1.0, false);
    if (!ctx.valid()) return nullptr;
    ctx.drawImage(image, {0, 0, s.width * k, s.height * k});
    return ctx.makeImage();
}

ImagePtr resized(const Image& image, int width, int height, double scale) {
    // Below one pixel nothing is drawn (the original stops the program here).
    if (width < 1 || height < 1) return nullptr;
    // A zero or negative scale falls back to 1.
    GraphicsContext ctx({double(width), double(height)}, scale > 0 ? scale : 1.0, false);
    if (!ctx.valid()) return nullptr;
    ctx.drawImage(image, {0, 0, double(width), double(height)});
    return ctx.makeImage();
}

Color colorWithHex(std::int64_t hex, double alpha) {
    // Each byte is masked out and divided by 255: 0xFF8000 gives 255, 128 and 0. Bits above the
    // lowest 24 are ignored, so opacity comes only from `alpha`.
    return Color(double((hex >> 16) & 0xFF) / 255, double((hex >> 8) & 0xFF) / 255, double(hex & 0xFF) / 255, alpha);
}

Color colorWithHexString(const std::string& text, double alpha) {
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    std::string s = text.substr(a, b - a);
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.size() < 6) return Color::clear();
    // "0X" is removed before "#", so "0X#RRGGBB" passes, while "#0XRRGGBB" still has eight
    // characters afterwards and gives clear. Upper-casing has already turned "0x" into "0X".
    if (s.rfind("0X", 0) == 0) s.erase(0, 2);
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6) return Color::clear();
    auto pair = [&](std::size_t i) {
        // The leading hexadecimal digits of the pair; a pair starting otherwise reads 0.
        int v = 0;
        // "80" reads as 128, "1G" as 1 and "G1" as 0, so a bad digit alters its channel without
        // rejecting the colour.
        for (std::size_t k = i; k < i + 2 && std::isxdigit(static_cast<unsigned char>(s[k])); ++k)
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[k])) ? s[k] - '0' : s[k] - 'A' + 10);
        return float(v) / 255.0f;
    };
    return Color(pair(0), pair(2), pair(4), alpha);
}
