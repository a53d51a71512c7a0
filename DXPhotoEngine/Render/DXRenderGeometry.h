#pragma once
// The numbers of the page renderer that do not need pixels: card scales,
// the watermark's font size, spacings and tile grid, the fitting rule of
// placed images, the view size of old strokes and note colours.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

#include <cstdint>
#include <optional>

struct DXWatermarkModel;

namespace dxrender {

// Pixels per millimetre of a card render: the card keeps the image's own
// pixel width, but the page width never exceeds `limit` pixels.
double cardPixelsPerMillimetre(double imagePixelWidth, pf::Size card, double pageWidth, double limit);

// Font size and spacings of a page watermark drawn on W × H pixels.
struct WatermarkMetrics {
    double fontSize = 0;
    long horizontalSpacing = 0;
    long verticalSpacing = 0;
    double diagonal = 0;
};
// Tiles grow with the font; beyond the page diagonal a tile only repeats
// off the page, so the font stops there.
WatermarkMetrics watermarkMetrics(const DXWatermarkModel& model, double W, double H, double scale);

// The tile grid of a watermark; none when nothing may be drawn (a pitch of
// zero or less, counts that are not finite or not positive).
struct WatermarkGrid {
    long columns = 0, rows = 0;
    double pitchX = 0, pitchY = 0;
    double x0 = 0, y0 = 0;
};
// At most this many tiles along either axis (the column cap is odd).
inline constexpr long kMaxWatermarkTilesPerAxis = 255;
std::optional<WatermarkGrid> watermarkGrid(pf::Size item, long horizontalSpacing, long verticalSpacing, double length,
                                           pf::Point centre);

// An image of `imageSize` fitted into `target`, keeping its aspect ratio and
// centred; the target itself when any side is under 1.
pf::Rect fitRect(pf::Size imageSize, const pf::Rect& target);

// Size of the bounding box of `rect` turned by `angle` about its centre.
pf::Size rotatedBoundingSize(const pf::Rect& rect, double angle);

// The on-screen size for which strokes stored in view coordinates were
// drawn, from the screen's metrics.
pf::Size strokeViewSize(pf::Size screen, pf::EdgeInsets safeArea, double navigationBarHeight);

// 0xRGB, 0xRGBA, 0xRRGGBB or 0xRRGGBBAA by magnitude, as notes store colours.
pf::Color colorWithHex(std::uint32_t value);

}  // namespace dxrender
