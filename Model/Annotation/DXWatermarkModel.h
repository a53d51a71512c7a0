#pragma once
// The tiled text watermark of a page, kept in the page record under
// "watermark" as pretty-printed JSON text.

#include <cstdint>
#include <optional>
#include <string>

struct DXWatermarkModel {
    // Point size of the platform's 14-point system font.
    static constexpr double kSystemFontSize = 14;
    // Named colour of the text; never stored.
    static constexpr const char* kDefaultTextColorName = "fill_absolute_black_3";

    std::string text;  // empty: no watermark is drawn
    double opacity = 0.2;
    double sizeScale = 3.0;
    std::int64_t index = 0;
    double verSpace = 60;
    double standardFontSize = kSystemFontSize;
    std::optional<std::string> standardTextColor = std::string(kDefaultTextColorName);

    // The six stored fields as pretty-printed JSON; empty when it fails.
    std::string jsonString() const;
    // None for text that is not a JSON object; other keys keep defaults.
    static std::optional<DXWatermarkModel> fromJSONString(const std::string& text);
};
