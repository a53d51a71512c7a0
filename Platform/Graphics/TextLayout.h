#pragma once
// Measuring and drawing styled text with pango, in points (72 dpi, metric
// hinting off, so measuring and drawing agree at every scale).

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Geometry.h"

namespace pf {

class GraphicsContext;

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncatingHead = 3, TruncatingTail = 4, TruncatingMiddle = 5 };

struct TextStyle {
    Font font;                    // where the text sets none
    Color color = Color::black(); // where the text sets none
    TextAlignment alignment = TextAlignment::Natural;
    int numberOfLines = 1;        // 0 = as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail;
    bool rightToLeft = false;     // layout direction (for Natural alignment)
};

struct TextMetrics {
    Size size;            // of the lines shown
    int lineCount = 0;    // lines shown
    bool truncated = false;  // lines were cut or ellipsised
};

// maxWidth <= 0 means unbounded.
TextMetrics measureText(const AttributedString& text, const TextStyle& style, double maxWidth);
// Draws the lines into rect, vertically centred as a label does.
void drawText(GraphicsContext& ctx, const AttributedString& text, const TextStyle& style, const Rect& rect);

}  // namespace pf
