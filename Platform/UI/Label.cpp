/*
 * Measures and draws text held as a plain string and, when styled, also as an attributed string,
 * which then takes precedence. Sizing and drawing both start from content() and textStyle(), so
 * they use the same text and settings.
 */
#include "Platform/UI/Label.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <cmath>

namespace pf {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    text_ = std::move(text);
    // Without this, content() would go on returning the old styled text.
    attributed_.reset();
    if (superview()) superview()->setNeedsLayout();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->string() : std::string();
    if (superview()) superview()->setNeedsLayout();
}

TextStyle Label::textStyle() const {
    TextStyle s;
    s.font = font_;
    s.color = textColor_;
    s.alignment = alignment_;
    s.numberOfLines = lines_;
    s.lineBreakMode = lineBreak_;
    s.rightToLeft = effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    return s;
}

AttributedString Label::content() const { return attributed_ ? *attributed_ : AttributedString(text_); }

TextMetrics Label::textMetrics() const { return measureText(content(), textStyle(), bounds().width()); }

Size Label::sizeThatFits(Size size) const {
    // A limit of 0 means no wrapping width; an infinite, negative or NaN width ends up there too.
    double limit = std::isfinite(size.width) && size.width > 0 ? size.width : 0;
    if (lines_ == 1) limit = 0;
    TextMetrics m = measureText(content(), textStyle(), limit);
    return {std::ceil(m.size.width), std::ceil(m.size.height)};
}

Size Label::intrinsicContentSize(double widthLimit) const {
    if (text_.empty()) return {0, 0};
    Size s = sizeThatFits({widthLimit > 0 ? widthLimit : INFINITY, INFINITY});
    // Rounding up can pass the limit: 100.3 measured under 100.5 becomes 101 and is cut back to
    // 100.5.
    if (widthLimit > 0 && lines_ != 1) s.width = std::min(s.width, widthLimit);
    return s;
}

void Label::draw(GraphicsContext& ctx, const Rect& rect) const {
    if (text_.empty()) return;
    TextStyle style = textStyle();
    AttributedString text = content();
    if (adjustsFont_ && lines_ == 1) {
        // Shrink the font until the line fits, down to the minimum scale.
        double natural = measureText(text, style, 0).size.width;
        if (natural > bounds().width() && natural > 0) {
            // With a natural width of 200 in 150 points the factor is 0.75, so 17 pt becomes
            // 12.75. An unset minimum scale stops at 0.1.
            double factor = std::max(minScale_ > 0 ? minScale_ : 0.1, bounds().width() / natural);
            style.font.pointSize *= factor;
        }
    }
    drawText(ctx, text, style, bounds());
}

}  // namespace pf
