#include "Cellarbase/Sources/DevKit/UnderlineTitle/UnderlinedText.h"

pf::AttributedString makeUnderlinedText(const pf::Color& color, const std::string& text) {
    pf::AttributedString out(text);
    pf::TextAttributes at;
    at.underlineStyle = pf::UnderlineStyle::Single;
    at.foregroundColor = color;
    // The range counts UTF-16 units, so emoji and combining marks are covered.
    out.addAttributes(at, {0, out.length()});
    return out;
}
