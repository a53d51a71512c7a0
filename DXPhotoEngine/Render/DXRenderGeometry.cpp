/*
 * Computes sizes, spacings, positions and colours from plain numbers, holding no state between
 * calls. The watermark path has two steps: watermarkMetrics derives the font and the gaps from the
 * page size, and watermarkGrid adds those gaps to the measured tile to place a centred grid. Input
 * that gives no usable result is answered with a fallback value or an empty optional, not an
 * error.
 */
#include "DXPhotoEngine/Render/DXRenderGeometry.h"

#include "Model/Annotation/DXWatermarkModel.h"

#include <algorithm>
#include <cmath>

namespace dxrender {

namespace {
// Horizontal watermark spacing per unit of image scale and size factor.
constexpr double kWatermarkHorizontalSpacing = 60;
// The vertical pitch is this fraction of the diagonal per size factor.
constexpr double kWatermarkDiagonalDivisor = 11;
// Screen margins around the editor's page view, in points.
constexpr double kViewSideMargins = 40;
constexpr double kBottomBarHeight = 44;
constexpr double kTopExtra = 80;
constexpr double kViewVerticalPadding = 24;
}  // namespace

double cardPixelsPerMillimetre(double imagePixelWidth, pf::Size card, double pageWidth, double limit) {
    // The negated test also catches a NaN width. The scale is then the largest the page allows,
    // such as 3840 / 210.
    if (!(card.width > 0.0001)) return limit / pageWidth;
    return std::min(imagePixelWidth * pageWidth / card.width, limit) / pageWidth;
}

WatermarkMetrics watermarkMetrics(const DXWatermarkModel& model, double W, double H, double scale) {
    WatermarkMetrics m;
    m.diagonal = std::sqrt(W * W + H * H);
    m.fontSize = model.standardFontSize * model.sizeScale * W;
    // The clamp must come before the vertical spacing, which subtracts the font size.
    if (std::isfinite(m.fontSize) && m.fontSize > m.diagonal) m.fontSize = m.diagonal;
    const double hs = scale * kWatermarkHorizontalSpacing * model.sizeScale;
    // Only the gap is kept here, since watermarkGrid adds the tile height back. It goes negative
    // when the font exceeds the pitch.
    const double vs = m.diagonal / kWatermarkDiagonalDivisor * model.sizeScale * scale - m.fontSize;
    // Spacings that are not finite or do not fit a long leave the grid
    // empty (see watermarkGrid), never an undefined conversion.
    constexpr double kLimit = 1e12;
    m.horizontalSpacing = std::isfinite(hs) && std::abs(hs) < kLimit ? long(hs) : -1;
    m.verticalSpacing = std::isfinite(vs) && std::abs(vs) < kLimit ? long(vs) : -long(kLimit);
    return m;
}

std::optional<WatermarkGrid> watermarkGrid(pf::Size item, long horizontalSpacing, long verticalSpacing, double length,
                                           pf::Point centre) {
    WatermarkGrid g;
    g.pitchX = item.width + double(horizontalSpacing);
    g.pitchY = item.height + double(verticalSpacing);
    // Written as !(x > 0) so that a NaN pitch is refused too.
    if (!(g.pitchX > 0) || !(g.pitchY > 0) || !std::isfinite(g.pitchX) || !std::isfinite(g.pitchY)) return std::nullopt;
    if (!std::isfinite(length) || length < 0) return std::nullopt;
    const double columns = length / g.pitchX + 1;
    const double rows = length / g.pitchY + 1;
    if (!std::isfinite(columns) || !std::isfinite(rows) || columns < 1 || rows < 1) return std::nullopt;
    // Capped while still a double, because converting a value too large for long is undefined.
    g.columns = long(std::min(columns, double(kMaxWatermarkTilesPerAxis)));
    // An odd count leaves a middle column to centre: 6 becomes 5, with two columns on each side.
    if (g.columns % 2 == 0) g.columns -= 1;
    g.rows = long(std::min(rows, double(kMaxWatermarkTilesPerAxis)));
    if (g.columns <= 0 || g.rows <= 0) return std::nullopt;
    g.x0 = centre.x - item.width / 2 - g.pitchX * double(g.columns / 2);
    // Row number rows / 2 is the centred one, so 26 rows put 13 before it and 12 after.
    g.y0 = centre.y - item.height / 2 - g.pitchY * double(g.rows / 2);
    return g;
}

pf::Rect fitRect(pf::Size imageSize, const pf::Rect& target) {
    const double tw = target.size.width, th = target.size.height, iw = imageSize.width, ih = imageSize.height;
    if (!(tw >= 1 && th >= 1 && iw >= 1 && ih >= 1)) return target;
    double w = tw, h = th;
    // An image narrower in proportion than the target keeps the full height, otherwise the full
    // width: 200 × 100 in a 100 × 100 target becomes 100 × 50.
    if (iw / ih < tw / th) w = th * iw / ih;
    else h = tw * ih / iw;
    return {target.origin.x + (tw - w) / 2, target.origin.y + (th - h) / 2, w, h};
}

pf::Size rotatedBoundingSize(const pf::Rect& rect, double angle) {
    const pf::Point c = rect.center();
    auto t = pf::AffineTransform::translation(-c.x, -c.y)
                 .concat(pf::AffineTransform::rotation(angle))
                 .concat(pf::AffineTransform::translation(c.x, c.y));
    return t.apply(rect).size;
}

pf::Size strokeViewSize(pf::Size screen, pf::EdgeInsets safeArea, double navigationBarHeight) {
    return {screen.width - kViewSideMargins,
            screen.height - (safeArea.bottom + kBottomBarHeight) - (navigationBarHeight + safeArea.top + kTopExtra) -
                kViewVerticalPadding};
}

pf::Color colorWithHex(std::uint32_t value) {
    auto byte = [&](int shift) { return double((value >> shift) & 0xFF) / 255.0; };
    // Multiplying by 17 repeats the hex digit: 0x8 becomes 136, which is 0x88.
    auto digit = [&](int shift) { return double(((value >> shift) & 0xF) * 17) / 255.0; };
    // Leading zeros are lost in a number, so 0x00FF0080 counts as six digits and gets alpha 1.
    if (value > 0xFFFF) {
        if (value >= 0x1000000) return {byte(24), byte(16), byte(8), byte(0)};
        return {byte(16), byte(8), byte(0), 1.0};
    }
    if (value & 0xF000) return {digit(12), digit(8), digit(4), digit(0)};
    return {digit(8), digit(4), digit(0), 1.0};
}

}  // namespace dxrender
