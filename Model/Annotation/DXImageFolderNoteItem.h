#pragma once
// A text note on a page. The page record keeps its notes under "notes" as
// the text of a JSON array of these items.

#include "Platform/Graphics/Geometry.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DXImageFolderNoteItem;
using DXImageFolderNoteItemPtr = std::shared_ptr<DXImageFolderNoteItem>;

class DXImageFolderNoteItem {
public:
    // The stored keys ("transfromAngle" as spelled in stored pages).
    struct ItemCodingKey {
        static constexpr const char* note = "note";
        static constexpr const char* opacity = "opacity";
        static constexpr const char* color = "color";
        static constexpr const char* transformScale = "transformScale";
        static constexpr const char* transformAngle = "transfromAngle";
        static constexpr const char* originalFrame = "originalFrame";
        static constexpr const char* fontSize = "fontSize";
        static constexpr const char* versionCode = "versionCode";
    };

    std::int64_t versionCode = 0;  // 0: legacy geometry; 1: normalised
    std::string note;
    std::uint64_t colorValue = 0;  // 0xRRGGBB
    float opacity = 1.0f;
    double fontSize = 22.0;
    pf::Rect originalFrame{0, 0, 280, 50};
    double transformScale = 1.0;
    double transformAngle = 0;

    DXImageFolderNoteItemPtr copy() const { return std::make_shared<DXImageFolderNoteItem>(*this); }

    nlohmann::ordered_json toJson() const;
    // Null when a required key is missing or of another type.
    static DXImageFolderNoteItemPtr fromJson(const nlohmann::json& object);

    // The items of a stored "notes" text; an element that does not decode is
    // skipped, the others are kept.
    static std::vector<DXImageFolderNoteItemPtr> arrayFromConfig(const std::optional<std::string>& text);
    // JSON text; the empty string for no array or when encoding fails.
    static std::string configFromArray(const std::optional<std::vector<DXImageFolderNoteItemPtr>>& items);

    bool correctForOldVersionItemWithImageSize(pf::Size size);

    // A copy in view coordinates (frame × (sx, sy), font size × sx). A
    // negative scale of this item is first made positive, here too.
    DXImageFolderNoteItemPtr scaledCopy(double sx, double sy);
    // The inverse: frame ÷ (sx, sy), font size ÷ sx.
    DXImageFolderNoteItemPtr unscaledCopy(double sx, double sy);
};
