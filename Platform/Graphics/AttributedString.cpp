/*
 * Converts between UTF-8 bytes and UTF-16 units and edits the attribute runs laid over a text. The
 * text is stored as UTF-8 while run positions count UTF-16 units, so the constructor,
 * addAttributes and append measure it through length(), which walks the whole string. The edits
 * keep the runs sorted and free of gaps. Neighbouring runs with equal attributes are not joined.
 */
#include "Platform/Graphics/AttributedString.h"

#include <algorithm>

namespace pf {
namespace {

std::size_t sequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;  // stray byte: one unit
}

}  // namespace

std::size_t utf16Length(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = sequenceLength(static_cast<unsigned char>(s[i]));
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

// An index inside a surrogate pair moves on to the end of its character: for "a" followed by an
// emoji, index 2 gives byte 5.
std::size_t utf8OffsetOfUtf16(const std::string& s, std::size_t index) {
    std::size_t units = 0, i = 0;
    while (i < s.size() && units < index) {
        std::size_t len = sequenceLength(static_cast<unsigned char>(s[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    // A sequence cut off at the end of the text can carry i past it.
    return std::min(i, s.size());
}

// An absent attribute leaves the old value, so merging cannot remove one; UnderlineStyle::None
// counts as present and overwrites.
void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.backgroundColor) backgroundColor = o.backgroundColor;
    if (o.underlineStyle) underlineStyle = o.underlineStyle;
    if (o.kern) kern = o.kern;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
    if (!text_.empty()) runs_.push_back({{0, length()}, std::move(attributes)});
}

std::size_t AttributedString::length() const { return utf16Length(text_); }

// Splits runs at the range's edges: a run {0, 10} with range {3, 4} becomes {0, 3}, {3, 4} and {7,
// 3}, and only the middle one is merged.
void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    std::size_t len = length();
    std::size_t begin = std::min(range.location, len), end = std::min(range.location + range.length, len);
    if (begin >= end) return;
    std::vector<Run> out;
    for (const auto& run : runs_) {
        std::size_t rb = run.range.location, re = rb + run.range.length;
        if (re <= begin || rb >= end) {
            out.push_back(run);
            continue;
        }
        if (rb < begin) out.push_back({{rb, begin - rb}, run.attributes});
        TextAttributes merged = run.attributes;
        merged.merge(attributes);
        std::size_t mb = std::max(rb, begin), me = std::min(re, end);
        out.push_back({{mb, me - mb}, merged});
        if (re > end) out.push_back({{end, re - end}, run.attributes});
    }
    runs_ = std::move(out);
}

TextAttributes AttributedString::attributesAt(std::size_t index, TextRange* effective) const {
    for (const auto& run : runs_) {
        if (index >= run.range.location && index < run.range.location + run.range.length) {
            if (effective) *effective = run.range;
            return run.attributes;
        }
    }
    if (effective) *effective = {index, 0};
    return {};
}

void AttributedString::append(const AttributedString& other) {
    // Taken before the text grows, since it is where the other text's runs start.
    std::size_t offset = length();
    text_ += other.text_;
    for (auto run : other.runs_) {
        run.range.location += offset;
        runs_.push_back(run);
    }
}

}  // namespace pf
