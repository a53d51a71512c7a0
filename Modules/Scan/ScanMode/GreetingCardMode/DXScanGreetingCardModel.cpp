/*
 * Turns the remote style configuration into the greeting-card styles that can be offered, and
 * converts single styles to and from a keyed value. loadStyleList fetches the configured array and
 * hands it to styleListFromConfig, which parses each entry through fromConfig and drops those that
 * could not be composed. The two object forms differ: configuration holds texts as language tables
 * and sizes under "w" and "h", while encode and decode use plain texts and "width" and "height".
 * No state is shared between calls.
 */
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModel.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Platform/Graphics/Image.h"

namespace {

// A language table picked for the current language; nothing when the value
// is not a table of texts.
std::optional<std::string> pickedText(const pf::Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    DXLanguageTool::LocaleTable table;
    for (const auto& [code, text] : value.asDictionary()) {
        // One value that is not a text rejects the whole table, so the caller keeps the field's
        // default instead of picking from a partial table.
        if (!text.isString()) return std::nullopt;
        table[code] = text.asString();
    }
    return DXLanguageTool::locale(table);
}

// A missing or non-numeric side becomes 0, which styleListFromConfig later rejects for sizes; for
// x and y, 0 is a valid origin.
double number(const pf::Value& object, const char* key) {
    const auto& v = object[key];
    return v.isInteger() || v.isReal() ? v.asDouble() : 0;
}

}  // namespace

DXScanGreetingCardModelPtr DXScanGreetingCardModel::fromConfig(const pf::Value& config) {
    auto m = std::make_shared<DXScanGreetingCardModel>();
    if (config["style"].isString()) m->style = config["style"].asString();
    // Without a usable table the style stays enabled; with one, only the exact text "yes" does.
    // {"en": "no"} and an empty text both disable it.
    if (auto enable = pickedText(config["enable"])) m->enable = *enable == "yes";
    if (auto t = pickedText(config["previewImage"])) m->previewImage = *t;
    if (auto t = pickedText(config["assistImage"])) m->assistImage = *t;
    if (auto t = pickedText(config["backImage"])) m->backImage = *t;
    if (auto t = pickedText(config["coverImage"])) m->coverImage = *t;
    if (const auto& s = config["imageSize"]; s.isDictionary()) m->imageSize = {number(s, "w"), number(s, "h")};
    if (const auto& r = config["textRect"]; r.isDictionary())
        m->textRect = {number(r, "x"), number(r, "y"), number(r, "w"), number(r, "h")};
    return m;
}

std::vector<DXScanGreetingCardModelPtr> DXScanGreetingCardModel::styleListFromConfig(
    const std::optional<pf::Value>& config) {
    std::vector<DXScanGreetingCardModelPtr> out;
    if (!config || !config->isArray()) return out;
    // Checked for the whole array before anything is parsed, so one malformed element yields an
    // empty list rather than a shortened one.
    for (const auto& element : config->asArray())
        if (!element.isDictionary()) return {};
    for (const auto& element : config->asArray()) {
        auto m = fromConfig(element);
        if (!m->enable || (m->style != "local" && m->style != "native")) continue;
        // The image is looked up only to prove that the asset exists; the model keeps just its
        // name.
        if (m->backImage.empty() || !pf::Image::named(m->backImage)) continue;
        // The mode fits the camera window to the card and scales the text
        // area by the card's sides: a style without a positive size for
        // either cannot be composed.
        if (m->imageSize.width <= 0 || m->imageSize.height <= 0) continue;
        if (m->textRect.size.width <= 0 || m->textRect.size.height <= 0) continue;
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<DXScanGreetingCardModelPtr> DXScanGreetingCardModel::loadStyleList() {
    return styleListFromConfig(DXStatisticTool::getConfigArrayWithKey(kStyleListKey));
}

pf::Value DXScanGreetingCardModel::encode() const {
    pf::Value v;
    v.set("style", pf::Value(style));
    v.set("enable", pf::Value(enable));
    v.set("previewImage", pf::Value(previewImage));
    v.set("assistImage", pf::Value(assistImage));
    v.set("backImage", pf::Value(backImage));
    v.set("coverImage", pf::Value(coverImage));
    pf::Value size;
    size.set("width", pf::Value(imageSize.width));
    size.set("height", pf::Value(imageSize.height));
    v.set("imageSize", size);
    pf::Value rect;
    rect.set("x", pf::Value(textRect.origin.x));
    rect.set("y", pf::Value(textRect.origin.y));
    rect.set("width", pf::Value(textRect.size.width));
    rect.set("height", pf::Value(textRect.size.height));
    v.set("textRect", rect);
    return v;
}

// Reads what encode writes, not a configuration entry. A value that is not a dictionary gives a
// style with all defaults, never null.
DXScanGreetingCardModelPtr DXScanGreetingCardModel::decode(const pf::Value& coded) {
    auto m = std::make_shared<DXScanGreetingCardModel>();
    if (!coded.isDictionary()) return m;
    m->style = coded["style"].asString(m->style);
    m->enable = coded["enable"].asBool(m->enable);
    m->previewImage = coded["previewImage"].asString();
    m->assistImage = coded["assistImage"].asString();
    m->backImage = coded["backImage"].asString();
    m->coverImage = coded["coverImage"].asString();
    const auto& s = coded["imageSize"];
    m->imageSize = {s["width"].asDouble(), s["height"].asDouble()};
    const auto& r = coded["textRect"];
    m->textRect = {r["x"].asDouble(), r["y"].asDouble(), r["width"].asDouble(), r["height"].asDouble()};
    return m;
}
