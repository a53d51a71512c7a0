/*
 * Turns a remote value into the ordered filters of the pickers, drawing types, titles and images
 * from a fixed table. fetchConfig reads the value and filterKeysFromConfig reduces it to keys,
 * which feed either the default constructor or loadConfigFilterItems. The constructor keeps an
 * entry for an unknown key while loadConfigFilterItems skips it, so positions in the two lists can
 * differ. The table and the built-in keys are built once, on first use, and the lookups search the
 * instance's own filters.
 */
#include "DXPhotoEngine/DXEditFilterTypesConfig.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"

#include <map>
#include <mutex>

namespace {

// The stem goes into both image names: "bw" gives "edit_filter_item_bw_back" and
// "edit_filter_item_bw_frame".
struct BuiltinRow {
    const char* key;
    long type;
    const char* titleKey;
    const char* assetStem;
};

// Row order is also the order of the built-in keys.
constexpr BuiltinRow kRows[] = {
    {"grayscale", 0, "Gray", "gray"},
    {"original", 1, "Original", "original"},
    {"contrast", 2, "Contrast", "contrast"},
    {"blackwhite", 3, "B&W", "bw"},
    {"grayplus", 4, "Gray", "grayplus"},  // the localised "Gray" with "+"
    {"magical", 5, "Magical", "magic"},
    {"noblind", 6, "filter_name_noblind", "color_blind"},
    {"shadowless", 7, "Shadowless", "shadowless"},
    {"wrinkleless", 8, "Wrinkleless", "wrinkleless"},
};
// Must stay the key of a row in kRows: the constructor dereferences this fallback item without a
// check.
constexpr const char* kOriginalKey = "original";

// Titles are localised when the table is first built and reused afterwards. The map sorts by key,
// so row order has to come from builtinKeys.
const std::map<std::string, DXFilterItemViewData>& builtinTable() {
    static const std::map<std::string, DXFilterItemViewData> table = [] {
        std::map<std::string, DXFilterItemViewData> t;
        for (const auto& row : kRows) {
            std::string title = DXLanguageTool::localeWithKey(row.titleKey);
            // Types 0 and 4 share a title key; the suffix tells them apart.
            if (row.type == 4) title += "+";
            std::string stem = std::string("edit_filter_item_") + row.assetStem;
            t.emplace(row.key, DXFilterItemViewData(title, pf::Image::named(stem + "_back"),
                                                    pf::Image::named(stem + "_frame"), row.type));
        }
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<std::string>& DXEditFilterTypesConfig::builtinKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& row : kRows) k.push_back(row.key);
        return k;
    }();
    return keys;
}

std::vector<std::string> DXEditFilterTypesConfig::filterKeysFromConfig(const std::optional<pf::Value>& config) {
    if (!config || !config->isDictionary()) return builtinKeys();
    // Every value must be an array of strings, or the whole value is ignored.
    for (const auto& [key, value] : config->asDictionary()) {
        // This covers keys other than "filters" too: {"filters": ["original"], "x": 2} yields the
        // built-in keys.
        if (!value.isArray()) return builtinKeys();
        for (const auto& item : value.asArray())
            if (!item.isString()) return builtinKeys();
    }
    if (!config->contains(kFiltersKey)) return builtinKeys();
    std::vector<std::string> keys;
    // The loop above has proved this is an array of strings. Order and duplicates are kept, and an
    // empty list stays empty instead of giving the built-in keys.
    for (const auto& item : (*config)[kFiltersKey].asArray()) keys.push_back(item.asString());
    return keys;
}

std::vector<std::string> DXEditFilterTypesConfig::fetchConfig() {
    return filterKeysFromConfig(DXStatisticTool::getConfigDictWithKey(kRemoteConfigKey));
}

std::optional<DXFilterItemViewData> DXEditFilterTypesConfig::builtinItem(const std::string& key) {
    auto it = builtinTable().find(key);
    if (it == builtinTable().end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<DXFilterItemViewData, pf::ImagePtr>> DXEditFilterTypesConfig::loadConfigFilterItems() {
    std::vector<std::pair<DXFilterItemViewData, pf::ImagePtr>> items;
    for (const auto& key : fetchConfig())
        if (auto item = builtinItem(key)) items.emplace_back(*item, nullptr);
    return items;
}

// Reads the remote value once; later remote changes do not alter this instance.
DXEditFilterTypesConfig::DXEditFilterTypesConfig() : DXEditFilterTypesConfig(fetchConfig()) {}

DXEditFilterTypesConfig::DXEditFilterTypesConfig(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        // Unknown keys take the type and title of "original".
        auto item = builtinItem(key);
        if (!item) item = builtinItem(kOriginalKey);
        // The entry keeps its own key, so an unknown "foo" becomes {"foo", 1, title of "original"}
        // and several entries can share type 1.
        filters.push_back(Entry{key, item->type, item->title});
    }
}

long DXEditFilterTypesConfig::getFilterTypeWithType(const std::string& key) const {
    for (const auto& e : filters)
        if (e.key == key) return e.type;
    // 1 is the type of "original".
    return 1;
}

std::optional<std::string> DXEditFilterTypesConfig::getFilterTitleWithType(long type) const {
    for (const auto& e : filters)
        if (e.type == type) return e.title;
    return std::nullopt;
}

// The first match wins, and 0 can mean either the first entry or no match.
long DXEditFilterTypesConfig::getConfigFiltersIndexWithType(long type) const {
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (filters[i].type == type) return long(i);
    return 0;
}

long DXEditFilterTypesConfig::getConfigFiltersTypeWithIndex(long index) const {
    // Checked before the cast, which would turn a negative index into a huge one. With no filters,
    // every index gives 1.
    if (index < 0 || index >= long(filters.size())) return 1;
    return filters[std::size_t(index)].type;
}
