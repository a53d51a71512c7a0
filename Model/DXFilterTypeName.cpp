/*
 * Turns a filter type number into its analytics name by position in a table, so the order of the
 * entries is the mapping.
 */
#include "Model/DXFilterTypeName.h"

#include <array>

std::string filterTypeName(std::int64_t filterType) {
    static constexpr std::array<const char*, 9> kNames = {"gray",    "origin",   "contrast",   "BW",         "Gray+",
                                                          "Magic",   "rgfliter", "shadowless", "wrinkleless"};
    if (filterType < 0 || filterType >= static_cast<std::int64_t>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(filterType)];
}
