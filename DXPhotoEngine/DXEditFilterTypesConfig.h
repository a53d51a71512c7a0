#pragma once
// The filter pickers' row of filters: which filters appear, in which order,
// from the remote value "edit_filter_types_config" over a built-in table of
// the nine filters.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A filter item of the pickers.
struct DXFilterItemViewData {
    DXFilterItemViewData(std::string title, pf::ImagePtr backImage, pf::ImagePtr frameImage, long type)
        : title(std::move(title)), backImage(std::move(backImage)), frameImage(std::move(frameImage)), type(type) {}
    std::string title;
    pf::ImagePtr backImage;
    pf::ImagePtr frameImage;
    long type;
};

class DXEditFilterTypesConfig {
public:
    static constexpr const char* kRemoteConfigKey = "edit_filter_types_config";
    static constexpr const char* kFiltersKey = "filters";
    static constexpr const char* kSelectedAssetName = "edit_filter_item_selected";

    struct Entry {
        std::string key;
        long type;
        std::string title;
    };

    // Built-in keys in table order.
    static const std::vector<std::string>& builtinKeys();
    // The ordered filter keys: the remote "filters" list, or the built-in keys
    // when the value is missing, not an object, has a value that is not an
    // array of strings, or has no "filters". Read afresh on every call.
    static std::vector<std::string> fetchConfig();
    // The same rule applied to one parsed remote value.
    static std::vector<std::string> filterKeysFromConfig(const std::optional<pf::Value>& config);
    // The items of the known keys of fetchConfig, in order, each with no
    // preview image yet.
    static std::vector<std::pair<DXFilterItemViewData, pf::ImagePtr>> loadConfigFilterItems();
    // The built-in item of a key, or nothing.
    static std::optional<DXFilterItemViewData> builtinItem(const std::string& key);

    DXEditFilterTypesConfig();
    explicit DXEditFilterTypesConfig(const std::vector<std::string>& keys);

    std::vector<Entry> filters;

    long getFilterTypeWithType(const std::string& key) const;            // 1 when absent
    std::optional<std::string> getFilterTitleWithType(long type) const;  // nothing when absent
    long getConfigFiltersIndexWithType(long type) const;                  // 0 when absent
    long getConfigFiltersTypeWithIndex(long index) const;                 // 1 out of range
};
