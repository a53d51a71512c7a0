/*
 * Turns the configuration into the list of card styles the strip shows. styleList reads the order
 * of styles for the current language and passes each named entry to fromConfig, which starts from
 * the built-in defaults and replaces only the values that are present with the right type.
 * thumbnailAssetName later decides whether a style's icon can be looked up as a bundled image.
 */
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardStyleModel.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"

#include <algorithm>
#include <cctype>

namespace {

// A language table: the current language's entry, else "any", else "en".
const pf::Value* pickLanguage(const pf::Value& table) {
    // The result points into the table, so it is valid only as long as the table is. Null means
    // that the value is no table or has none of the three keys.
    if (!table.isDictionary()) return nullptr;
    const auto& dict = table.asDictionary();
    for (const std::string& key : {DXLanguageTool::currentLanguage(), std::string("any"), std::string("en")}) {
        auto it = dict.find(key);
        if (it != dict.end()) return &it->second;
    }
    return nullptr;
}

bool isAssetName(const std::string& name) {
    // Admits 1 to 128 letters, digits, underscores or hyphens, so names with slashes, dots or
    // colons fail. The unsigned char matters because isalnum is undefined for negative values.
    return !name.empty() && name.size() <= 128 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

}  // namespace

DXScanIdCardStyleModel::DXScanIdCardStyleModel()
    : cardRadius(DXImageFolderEffectMaker::cardRadius()), cardSize(DXImageFolderEffectMaker::cardSize()) {}

DXScanIdCardStyleModel DXScanIdCardStyleModel::defaultStyle() {
    DXScanIdCardStyleModel m;
    m.icon += "_left";
    return m;
}

DXScanIdCardStyleModel DXScanIdCardStyleModel::fromConfig(const pf::Value& entry) {
    DXScanIdCardStyleModel m;
    const auto& e = entry;
    if (e["style"].isString()) m.style = e["style"].asString() == "both" ? DXScanIdCardStyle::both : DXScanIdCardStyle::single;
    if (e["icon"].isString()) m.icon = e["icon"].asString();
    if (e["name"].isDictionary()) {
        const pf::Value* name = pickLanguage(e["name"]);
        // A name table without a usable entry gives an empty name, while an entry with no name
        // table keeps the default.
        m.name = name && name->isString() ? name->asString() : "";
    }
    // A card has at most two sides, so a configured 5 becomes 2.
    if (e["captureTimes"].isInteger()) m.captureTimes = std::min<long>(long(e["captureTimes"].asInt()), 2);
    if (e["margin"].isNumber()) m.margin = e["margin"].asDouble();
    if (const pf::Value* info = pickLanguage(e["cardInfo"]); info && info->isDictionary()) {
        const auto& size = (*info)["cardSize"];
        // A missing w or h becomes 0 instead of keeping the default size; the controller then
        // draws a square box if the height is 0.
        if (size.isDictionary()) m.cardSize = {size["w"].asDouble(0), size["h"].asDouble(0)};
        if ((*info)["cardRadius"].isNumber()) m.cardRadius = (*info)["cardRadius"].asDouble();
        if ((*info)["orientation"].isString())
            m.orientation = (*info)["orientation"].asString() == "right" ? DXScanIdCardOrientation::right
                                                                          : DXScanIdCardOrientation::left;
    }
    // Has to come after the orientation is read: an icon "card" becomes "card_right" or
    // "card_left".
    m.icon += m.orientation == DXScanIdCardOrientation::right ? "_right" : "_left";
    return m;
}

std::vector<DXScanIdCardStyleModel> DXScanIdCardStyleModel::styleList() {
    std::vector<DXScanIdCardStyleModel> out;
    auto config = DXStatisticTool::getConfigDictWithKey(kConfigKey);
    if (config && config->isDictionary()) {
        const pf::Value* list = pickLanguage((*config)["list"]);
        if (list && list->isString()) {
            const std::string text = list->asString();
            std::size_t start = 0;
            // The <= lets a trailing comma through: for "a," the second pass starts at 2, the
            // text's size, finds an empty part and stops. Parts are not trimmed, so a space after
            // a comma becomes part of the key.
            while (start <= text.size()) {
                std::size_t comma = text.find(',', start);
                std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                const auto& entry = (*config)[part];
                // Empty parts and names without a table of their own are skipped, and the rest
                // keep the order of the text.
                if (!part.empty() && entry.isDictionary()) {
                    auto style = fromConfig(entry);
                    style.key = part;
                    out.push_back(std::move(style));
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    }
    // The list is never empty, so the controller has a first style to select even with no
    // configuration.
    if (out.empty()) out.push_back(defaultStyle());
    return out;
}

// An icon that is no plain asset name is replaced by the built-in one before any lookup.
std::string DXScanIdCardStyleModel::thumbnailAssetName() const { return isAssetName(icon) ? icon : kDefaultIcon; }
