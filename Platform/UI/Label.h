#pragma once
// A label: plain or styled text in one font and colour, wrapped to at most
// numberOfLines (0 = any), truncated as lineBreakMode says, drawn vertically
// centred. It takes no touches unless told to.

#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/View.h"

#include <optional>
#include <string>

namespace pf {

class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // Styled text; setting it also sets text() to its string.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); setNeedsLayout(); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFont_ = a; }
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double s) { minScale_ = s; }

    // Layout of the text at the current width (lines shown, truncation).
    TextMetrics textMetrics() const;
    TextStyle textStyle() const;
    AttributedString content() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize(double widthLimit = 0) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::dynamic({0, 0, 0, 1}, {1, 1, 1, 1});
    TextAlignment alignment_ = TextAlignment::Natural;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncatingTail;
    bool adjustsFont_ = false;
    double minScale_ = 0;
};

}  // namespace pf
