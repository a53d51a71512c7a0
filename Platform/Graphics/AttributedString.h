#pragma once
// Styled text: UTF-8 text with attribute runs. Ranges count UTF-16 code units
// as the platform's text ranges do, so an emoji is two units long.

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Font.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pf {

struct TextRange {
    std::size_t location = 0, length = 0;
    bool operator==(const TextRange&) const = default;
};

enum class UnderlineStyle { None = 0, Single = 1, Thick = 2, Double = 9 };

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<UnderlineStyle> underlineStyle;
    std::optional<double> kern;
    bool operator==(const TextAttributes&) const = default;
    void merge(const TextAttributes& o);
};

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const;  // UTF-16 code units
    bool empty() const { return text_.empty(); }

    // Sets the given attributes (those present) over the range, clamped to the text.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    // The attributes in effect at a UTF-16 index, and the run they hold over.
    TextAttributes attributesAt(std::size_t index, TextRange* effectiveRange = nullptr) const;
    void append(const AttributedString& other);

    struct Run {
        TextRange range;
        TextAttributes attributes;
    };
    const std::vector<Run>& runs() const { return runs_; }
    bool operator==(const AttributedString&) const = default;

private:
    std::string text_;
    std::vector<Run> runs_;  // non-overlapping, sorted, covering the text
};

// UTF-16 length and offset conversions of UTF-8 text.
std::size_t utf16Length(const std::string& utf8);
std::size_t utf8OffsetOfUtf16(const std::string& utf8, std::size_t utf16Index);

}  // namespace pf
