/*
 * Turns notes into the JSON text kept in a page record and back, and converts their geometry.
 * Loading runs from arrayFromConfig to fromJson for each element, saving from configFromArray to
 * toJson for each item. A legacy item holds absolute sizes until
 * correctForOldVersionItemWithImageSize divides them by the given size. After that, scaledCopy
 * gives absolute sizes for a view and unscaledCopy turns them back into fractions.
 */
#include "Model/Annotation/DXImageFolderNoteItem.h"

#include "Model/Annotation/DXAnnotationJSON.h"
#include <charconv>
#include <cmath>

namespace {

// The shortest text of a 32-bit float read back as a double, so 0.2f is
// stored as 0.2 rather than 0.20000000298023224.
double floatForJson(float v) {
    char buf[32];
    // to_chars writes no terminating zero, so the read below is bounded by r.ptr. The shortest
    // form of a float fits easily in 32 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

}  // namespace

nlohmann::ordered_json DXImageFolderNoteItem::toJson() const {
    // An ordered object keeps the keys in the order they are assigned here; the plain json type
    // would sort them.
    nlohmann::ordered_json j;
    j[ItemCodingKey::note] = note;
    j[ItemCodingKey::opacity] = floatForJson(opacity);
    j[ItemCodingKey::color] = colorValue;
    j[ItemCodingKey::transformScale] = transformScale;
    j[ItemCodingKey::transformAngle] = transformAngle;
    j[ItemCodingKey::originalFrame] = pf::toString(originalFrame);
    j[ItemCodingKey::fontSize] = fontSize;
    j[ItemCodingKey::versionCode] = versionCode;
    return j;
}

// The frame and the version are optional and keep their defaults, so an item without a version
// counts as legacy. The other six keys are required, and a failure at one of them drops the partly
// filled item.
DXImageFolderNoteItemPtr DXImageFolderNoteItem::fromJson(const nlohmann::json& o) {
    if (!o.is_object()) return nullptr;
    auto item = std::make_shared<DXImageFolderNoteItem>();
    auto note = o.find(ItemCodingKey::note);
    auto color = o.find(ItemCodingKey::color);
    auto opacity = o.find(ItemCodingKey::opacity);
    if (note == o.end() || !note->is_string()) return nullptr;
    // Only a non-negative JSON integer passes: 16711680 is accepted, -1 and 255.0 are not.
    if (color == o.end() || !color->is_number_unsigned()) return nullptr;
    if (opacity == o.end() || !opacity->is_number()) return nullptr;
    item->note = note->get<std::string>();
    item->colorValue = color->get<std::uint64_t>();
    item->opacity = static_cast<float>(opacity->get<double>());
    if (auto it = o.find(ItemCodingKey::originalFrame); it != o.end() && it->is_string())
        item->originalFrame = pf::rectFromString(it->get<std::string>());
    auto angle = o.find(ItemCodingKey::transformAngle);
    auto scale = o.find(ItemCodingKey::transformScale);
    auto font = o.find(ItemCodingKey::fontSize);
    if (angle == o.end() || !angle->is_number()) return nullptr;
    if (scale == o.end() || !scale->is_number()) return nullptr;
    if (font == o.end() || !font->is_number()) return nullptr;
    item->transformAngle = angle->get<double>();
    item->transformScale = scale->get<double>();
    item->fontSize = font->get<double>();
    if (auto it = o.find(ItemCodingKey::versionCode); it != o.end() && it->is_number_integer())
        item->versionCode = it->get<std::int64_t>();
    return item;
}

std::vector<DXImageFolderNoteItemPtr> DXImageFolderNoteItem::arrayFromConfig(const std::optional<std::string>& text) {
    return dxannotation::itemsFromJSONText<DXImageFolderNoteItemPtr>(text, [](const nlohmann::json& e) { return fromJson(e); });
}

std::string DXImageFolderNoteItem::configFromArray(const std::optional<std::vector<DXImageFolderNoteItemPtr>>& items) {
    // No array gives the empty string, whereas an empty array gives "[]".
    if (!items) return {};
    auto array = nlohmann::ordered_json::array();
    for (const auto& item : *items) {
        if (!item) continue;
        // JSON has no form for infinities or NaN: such an array cannot be stored.
        for (double v : {static_cast<double>(item->opacity), item->fontSize, item->transformScale, item->transformAngle,
                         item->originalFrame.origin.x, item->originalFrame.origin.y, item->originalFrame.size.width,
                         item->originalFrame.size.height}) {
            // One such value gives up the whole text, unlike a null item, which is just skipped.
            // The library would write the number as null, and fromJson would then refuse the item
            // on the next load.
            if (!std::isfinite(v)) return {};
        }
        array.push_back(item->toJson());
    }
    // dump throws when a note is not valid UTF-8; the caller then gets the empty string and no
    // exception.
    try {
        return array.dump();
    } catch (const std::exception&) {
        return {};
    }
}

// With size 1000 x 2000, a frame of (100, 200, 500, 400) becomes (0.1, 0.1, 0.5, 0.2) and font
// size 22 becomes 0.022. Returns true only if the item changed. Setting the version to 1 makes a
// second call a no-op, so nothing is divided twice.
bool DXImageFolderNoteItem::correctForOldVersionItemWithImageSize(pf::Size size) {
    if (versionCode > 0 || size.width <= 0 || size.height <= 0) return false;
    originalFrame = pf::Rect(originalFrame.origin.x / size.width, originalFrame.origin.y / size.height,
                             originalFrame.size.width / size.width, originalFrame.size.height / size.height);
    // The font follows the width alone, matching scaledCopy and unscaledCopy, which use sx for it.
    fontSize /= size.width;
    versionCode = 1;
    return true;
}

DXImageFolderNoteItemPtr DXImageFolderNoteItem::scaledCopy(double sx, double sy) {
    // Must come before copy(), so that the item and its copy both end up with the positive scale.
    if (transformScale < 0) transformScale = std::abs(transformScale);
    auto c = copy();
    c->originalFrame = pf::Rect(originalFrame.origin.x * sx, originalFrame.origin.y * sy, originalFrame.size.width * sx,
                                originalFrame.size.height * sy);
    c->fontSize = fontSize * sx;
    return c;
}

// With sx = 1000, a font size of 22 goes back to 0.022. Both factors must be non-zero, as they are
// used as divisors unchecked. The version is copied as it stands.
DXImageFolderNoteItemPtr DXImageFolderNoteItem::unscaledCopy(double sx, double sy) {
    if (transformScale < 0) transformScale = std::abs(transformScale);
    auto c = copy();
    c->originalFrame = pf::Rect(originalFrame.origin.x / sx, originalFrame.origin.y / sy, originalFrame.size.width / sx,
                                originalFrame.size.height / sy);
    c->fontSize = fontSize / sx;
    return c;
}
