/*
 * Gives typed access to the edit settings of a page, which live in one dictionary, modifiedInfo.
 * Setters write straight into it and getters look the key up on each call, so no value is cached.
 * A getter checks the stored type first and falls back to a default or to none when the entry is
 * missing or of another type. makeMark() turns the same dictionary into a canonical text with the
 * help of appendMarkText(). The extra info object sits beside the dictionary, is shared between
 * copies and takes no part in the mark.
 */
#include "Model/DXImageFolderImageInfoObj.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// These strings are the keys in the dictionary and also appear in the marks, so changing one hides
// existing entries from the getters and alters the marks that contain it.
constexpr const char* kTopLeft = "topLeft";
constexpr const char* kTopRight = "topRight";
constexpr const char* kBottomLeft = "bottomLeft";
constexpr const char* kBottomRight = "bottomRight";
constexpr const char* kFilterType = "filterType";
constexpr const char* kRotate = "rotate";
constexpr const char* kBrightness = "brightness";
constexpr const char* kContrast = "contrast";
constexpr const char* kStraight = "straight";
constexpr const char* kStyle = "style";
constexpr const char* kIsCard = "isCard";
constexpr const char* kBrushes = "brushes";
constexpr const char* kSignatures = "signatures";
constexpr const char* kNotes = "notes";
constexpr const char* kStamps = "stamps";
constexpr const char* kWatermark = "watermark";
constexpr const char* kVisionCode = "visionCode";
constexpr const char* kMargin = "margin";
constexpr const char* kCardSize = "cardSize";
constexpr const char* kCardRadius = "cardRadius";

// The pointer refers into the dictionary itself, so use it before the entry is changed or erased;
// null means the key is absent.
const pf::Value* find(const pf::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

bool isPlainNumber(const pf::Value& v) { return v.isInteger() || v.isReal(); }

// Call only after isPlainNumber() has accepted the value, as number() does; whatever is not an
// integer is read as a real.
double toDouble(const pf::Value& v) { return v.isInteger() ? static_cast<double>(v.asInt()) : v.asDouble(); }

// Mark text of one value; containers are written in a fixed bracketed form so
// equal values always give equal text.
void appendMarkText(std::string& out, const pf::Value& v) {
    switch (v.type()) {
    case pf::Value::Type::Real: {
        // Truncation keeps four decimals, so 0.5 becomes 5000 and 1.23456 becomes 12345.
        double scaled = std::trunc(v.asDouble() * 10000);
        // Infinity and NaN have no integer form, so they are written as words before any cast.
        if (!std::isfinite(scaled)) {
            out += std::isnan(scaled) ? "nan" : (scaled > 0 ? "inf" : "-inf");
        } else if (scaled >= -9.2e18 && scaled <= 9.2e18) {
            // The limit 9.2e18 lies just under the long long maximum of about 9.223e18, which
            // keeps this cast in range. The cast also turns -0.0 into a plain 0.
            out += std::to_string(static_cast<long long>(scaled));
        } else {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::fixed, 0);
            out.append(buf, r.ptr);
        }
        break;
    }
    // Integers are not scaled: an integer 90 is written as 90, while a real 90.5 is written as
    // 905000.
    case pf::Value::Type::Integer: out += std::to_string(v.asInt()); break;
    case pf::Value::Type::Bool: out += v.asBool() ? "1" : "0"; break;
    case pf::Value::Type::String: out += v.asString(); break;
    case pf::Value::Type::Array: {
        out += "(";
        bool first = true;
        for (const auto& e : v.asArray()) {
            if (!first) out += ", ";
            first = false;
            appendMarkText(out, e);
        }
        out += ")";
        break;
    }
    case pf::Value::Type::Dictionary: {
        out += "{";
        for (const auto& [k, e] : v.asDictionary()) {
            // The closing "; " follows the last entry too, so a single entry a with the integer 1
            // gives "{a = 1; }".
            out += k + " = ";
            appendMarkText(out, e);
            out += "; ";
        }
        out += "}";
        break;
    }
    case pf::Value::Type::Date: out += std::to_string(v.asDate().secondsSince1970); break;
    case pf::Value::Type::Data: {
        static const char* hex = "0123456789abcdef";
        out += "<";
        for (auto b : v.asData().bytes) {
            // The high half of the byte comes first, so a byte of value 10 is written as 0a.
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += ">";
        break;
    }
    // A null adds no text, so inside an array only the separators around it remain; makeMark()
    // drops a null entry together with its key.
    case pf::Value::Type::Null: break;
    }
}

// A base-10 integer with an optional sign and digits only.
std::optional<long long> parseInteger(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars takes a minus sign but no plus, so the plus is skipped by hand; a lone "+" then
    // leaves nothing to parse.
    if (*b == '+') ++b;
    if (b == e) return std::nullopt;
    long long v = 0;
    auto [ptr, ec] = std::from_chars(b, e, v);
    // Has to come before the range test: on overflow from_chars still moves ptr past all the
    // digits, so only text that is a number throughout gets further. Text without digits leaves
    // ptr at the start and ends here.
    if (ptr != e) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        return *b == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace

// The constructors all leave extraInfo set, because isExtraInfo(), setIsExtraInfo() and
// appendWithExtra() dereference it without a check. Code that assigns the public field must keep
// it non-null.
DXImageFolderImageInfoObj::DXImageFolderImageInfoObj()
    : extraInfo(std::make_shared<DXImageFolderImageTempExtraInfo>()) {}

DXImageFolderImageInfoObj::DXImageFolderImageInfoObj(pf::Dictionary info)
    : modifiedInfo(std::move(info)), extraInfo(std::make_shared<DXImageFolderImageTempExtraInfo>()) {}

DXImageFolderImageInfoObj::DXImageFolderImageInfoObj(pf::Dictionary info, DXImageFolderImageTempExtraInfoPtr extra)
    : modifiedInfo(std::move(info)),
      extraInfo(extra ? std::move(extra) : std::make_shared<DXImageFolderImageTempExtraInfo>()) {}

DXImageFolderImageInfoObj::DXImageFolderImageInfoObj(const Quadrilateral& quad) : DXImageFolderImageInfoObj() {
    updateCornerInfoWithQuadrilateral(quad);
}

// Since the extra info is shared, an outline added or a flag set through either record shows up in
// both, while dictionary changes stay separate.
DXImageFolderImageInfoObjPtr DXImageFolderImageInfoObj::copy() const {
    return std::make_shared<DXImageFolderImageInfoObj>(modifiedInfo, extraInfo);
}

// A missing or non-text corner gives a default-constructed point, which callers cannot tell from a
// stored corner with the same coordinates.
pf::Point DXImageFolderImageInfoObj::point(const char* key) const {
    auto v = find(modifiedInfo, key);
    return v && v->isString() ? pf::pointFromString(v->asString()) : pf::Point{};
}

pf::Point DXImageFolderImageInfoObj::topLeft() const { return point(kTopLeft); }
pf::Point DXImageFolderImageInfoObj::topRight() const { return point(kTopRight); }
pf::Point DXImageFolderImageInfoObj::bottomLeft() const { return point(kBottomLeft); }
pf::Point DXImageFolderImageInfoObj::bottomRight() const { return point(kBottomRight); }
// Corners are stored as text, the only form that point() reads back.
void DXImageFolderImageInfoObj::setTopLeft(pf::Point p) { modifiedInfo[kTopLeft] = pf::toString(p); }
void DXImageFolderImageInfoObj::setTopRight(pf::Point p) { modifiedInfo[kTopRight] = pf::toString(p); }
void DXImageFolderImageInfoObj::setBottomLeft(pf::Point p) { modifiedInfo[kBottomLeft] = pf::toString(p); }
void DXImageFolderImageInfoObj::setBottomRight(pf::Point p) { modifiedInfo[kBottomRight] = pf::toString(p); }

void DXImageFolderImageInfoObj::updateCornerInfoWithQuadrilateral(const Quadrilateral& quad) {
    setTopLeft(quad.topLeft);
    setTopRight(quad.topRight);
    setBottomLeft(quad.bottomLeft);
    setBottomRight(quad.bottomRight);
}

// A stored "5" gives 5 and "12" gives 1, as does a number too large for long long, because
// parseInteger() clamps it. An entry stored as an integer instead of text gives 0.
int DXImageFolderImageInfoObj::filterType() const {
    auto v = find(modifiedInfo, kFilterType);
    if (!v || !v->isString()) return 0;
    auto parsed = parseInteger(v->asString());
    if (!parsed) return 0;
    return (*parsed >= 0 && *parsed <= 8) ? static_cast<int>(*parsed) : 1;
}

// Written as text because filterType() ignores other types. There is no range check here, so 12
// stays "12" in the dictionary and in the mark although it reads back as 1.
void DXImageFolderImageInfoObj::setFilterType(std::int64_t type) { modifiedInfo[kFilterType] = std::to_string(type); }

std::optional<double> DXImageFolderImageInfoObj::number(const char* key) const {
    auto v = find(modifiedInfo, key);
    if (!v || !isPlainNumber(*v)) return std::nullopt;
    return toDouble(*v);
}

// None removes the entry instead of storing a null, so the getter returns none again and the key
// drops out of makeMark().
void DXImageFolderImageInfoObj::setNumber(const char* key, std::optional<double> value) {
    if (value) modifiedInfo[key] = *value;
    else modifiedInfo.erase(key);
}

std::optional<double> DXImageFolderImageInfoObj::rotate() const { return number(kRotate); }
void DXImageFolderImageInfoObj::setRotate(std::optional<double> degrees) {
    // Whole values become integers, so 90.0 is marked as 90 and not as 900000. The 1e15 bound
    // keeps the cast in range and sends infinity to the other branch; NaN goes there because it
    // never equals itself.
    if (degrees && std::trunc(*degrees) == *degrees && std::abs(*degrees) < 1e15)
        modifiedInfo[kRotate] = static_cast<std::int64_t>(*degrees);
    else setNumber(kRotate, degrees);
}
std::optional<double> DXImageFolderImageInfoObj::brightness() const { return number(kBrightness); }
void DXImageFolderImageInfoObj::setBrightness(std::optional<double> v) { setNumber(kBrightness, v); }
std::optional<double> DXImageFolderImageInfoObj::contrast() const { return number(kContrast); }
void DXImageFolderImageInfoObj::setContrast(std::optional<double> v) { setNumber(kContrast, v); }

bool DXImageFolderImageInfoObj::straight() const {
    auto v = find(modifiedInfo, kStraight);
    return v && v->isBool() && v->asBool();
}
void DXImageFolderImageInfoObj::setStraight(bool on) { modifiedInfo[kStraight] = on; }

DXImageFolderImageInfoStyle DXImageFolderImageInfoObj::style() const {
    auto v = find(modifiedInfo, kStyle);
    // A stored integer decides alone: 7 gives normal even when isCard is true. The older flag
    // counts only when the style entry is missing or not an integer.
    if (v && v->isInteger()) {
        auto raw = v->asInt();
        return (raw >= 0 && raw <= 4) ? static_cast<DXImageFolderImageInfoStyle>(raw) : DXImageFolderImageInfoStyle::normal;
    }
    auto card = find(modifiedInfo, kIsCard);
    if (card && card->isBool() && card->asBool()) return DXImageFolderImageInfoStyle::legacyCard;
    return DXImageFolderImageInfoStyle::normal;
}
// The isCard entry is left untouched; it has no further effect, because style() looks at the
// integer first.
void DXImageFolderImageInfoObj::setStyle(DXImageFolderImageInfoStyle style) {
    modifiedInfo[kStyle] = static_cast<int>(style);
}
// festivalCard does not count as a card here, despite its name.
bool DXImageFolderImageInfoObj::isCard() const {
    auto s = style();
    return s == DXImageFolderImageInfoStyle::legacyCard || s == DXImageFolderImageInfoStyle::idCard ||
           s == DXImageFolderImageInfoStyle::singleCard;
}

// None removes the key, while an empty text is stored and still yields an entry such as "notes:;"
// in the mark.
void DXImageFolderImageInfoObj::setOptionalString(const char* key, std::optional<std::string> text) {
    if (text) modifiedInfo[key] = std::move(*text);
    else modifiedInfo.erase(key);
}

std::optional<std::string> DXImageFolderImageInfoObj::brushes() const {
    auto v = find(modifiedInfo, kBrushes);
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}
void DXImageFolderImageInfoObj::setBrushes(std::optional<std::string> t) { setOptionalString(kBrushes, std::move(t)); }

// Returns a copy, so changes to it reach the record only through setSignatures().
std::optional<pf::Dictionary> DXImageFolderImageInfoObj::signatures() const {
    auto v = find(modifiedInfo, kSignatures);
    return v && v->isDictionary() ? std::optional<pf::Dictionary>(v->asDictionary()) : std::nullopt;
}
void DXImageFolderImageInfoObj::setSignatures(std::optional<pf::Dictionary> s) {
    if (s) modifiedInfo[kSignatures] = std::move(*s);
    else modifiedInfo.erase(kSignatures);
}

std::optional<std::string> DXImageFolderImageInfoObj::notes() const {
    auto v = find(modifiedInfo, kNotes);
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}
void DXImageFolderImageInfoObj::setNotes(std::optional<std::string> t) { setOptionalString(kNotes, std::move(t)); }

std::optional<std::string> DXImageFolderImageInfoObj::stamps() const {
    auto v = find(modifiedInfo, kStamps);
    return v && v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
}
void DXImageFolderImageInfoObj::setStamps(std::optional<std::string> t) { setOptionalString(kStamps, std::move(t)); }

// Unlike notes(), this gives an empty text for a missing entry, so callers cannot tell "not set"
// from "set to empty".
std::string DXImageFolderImageInfoObj::watermarkInfo() const {
    auto v = find(modifiedInfo, kWatermark);
    return v && v->isString() ? v->asString() : std::string();
}
void DXImageFolderImageInfoObj::setWatermarkInfo(const std::string& json) { modifiedInfo[kWatermark] = json; }

// Only an integer entry counts; a real gives 0, the same as a missing entry.
std::int64_t DXImageFolderImageInfoObj::visionCode() const {
    auto v = find(modifiedInfo, kVisionCode);
    return v && v->isInteger() ? v->asInt() : 0;
}
void DXImageFolderImageInfoObj::setVisionCode(std::int64_t code) { modifiedInfo[kVisionCode] = code; }

// The default is applied on reading and never written back, so an unset margin stays out of the
// mark. cardRadius() works the same way.
double DXImageFolderImageInfoObj::margin() const { return number(kMargin).value_or(kDefaultMargin); }
void DXImageFolderImageInfoObj::setMargin(double m) { modifiedInfo[kMargin] = m; }

// The default size covers only a missing or non-text entry; any stored text goes to
// pf::sizeFromString as it is.
pf::Size DXImageFolderImageInfoObj::cardSize() const {
    auto v = find(modifiedInfo, kCardSize);
    if (!v || !v->isString()) return {kDefaultCardWidth, kDefaultCardHeight};
    return pf::sizeFromString(v->asString());
}
void DXImageFolderImageInfoObj::setCardSize(pf::Size s) { modifiedInfo[kCardSize] = pf::toString(s); }

double DXImageFolderImageInfoObj::cardRadius() const { return number(kCardRadius).value_or(kDefaultCardRadius); }
void DXImageFolderImageInfoObj::setCardRadius(double r) { modifiedInfo[kCardRadius] = r; }

bool DXImageFolderImageInfoObj::isExtraInfo() const { return extraInfo->isExtraInfo; }
void DXImageFolderImageInfoObj::setIsExtraInfo(bool on) { extraInfo->isExtraInfo = on; }

// A known name is overwritten in place, so the list keeps the order in which names were first
// added. The list belongs to the shared extra info, so copies of this record see the change as
// well.
void DXImageFolderImageInfoObj::appendWithExtra(const Quadrilateral& quad, const std::string& name) {
    Quadrilateral copy(quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft);
    for (auto& entry : extraInfo->extraQuadrilaterals) {
        if (entry.first == name) {
            entry.second = copy;
            return;
        }
    }
    extraInfo->extraQuadrilaterals.emplace_back(name, copy);
}

std::string DXImageFolderImageInfoObj::description() const {
    return "topLeft: " + pf::toString(topLeft()) + ", topRight: " + pf::toString(topRight()) +
           ", bottomRight: " + pf::toString(bottomRight()) + ", bottomLeft: " + pf::toString(bottomLeft());
}

// With rotate 90 and brightness 0.5 the mark is "brightness:5000;rotate:90;". Absent and null
// entries are both left out, and a key listed twice is written twice.
std::string DXImageFolderImageInfoObj::makeMark(const std::vector<std::string>& keys) const {
    std::vector<std::string> sorted = keys;
    if (sorted.empty()) {
        for (const auto& [k, v] : modifiedInfo) sorted.push_back(k);
    }
    // Sorting makes the mark independent of the order in which the caller lists the keys.
    std::sort(sorted.begin(), sorted.end());
    std::string mark;
    for (const auto& key : sorted) {
        auto it = modifiedInfo.find(key);
        if (it == modifiedInfo.end() || it->second.isNull()) continue;
        mark += key;
        mark += ":";
        appendMarkText(mark, it->second);
        mark += ";";
    }
    return mark;
}
