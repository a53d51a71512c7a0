#pragma once
// Notes and stamps are stored in a page record as the text of a JSON array,
// one object per item. A malformed item drops out alone; the others stay.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dxannotation {

// `fromJson` turns one array element into an item, or nothing.
template <class ItemPtr, class FromJson>
std::vector<ItemPtr> itemsFromJSONText(const std::optional<std::string>& text, FromJson fromJson) {
    std::vector<ItemPtr> items;
    if (!text) return items;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return items;
    for (const auto& element : j) {
        if (auto item = fromJson(element)) items.push_back(std::move(item));
    }
    return items;
}

}  // namespace dxannotation
