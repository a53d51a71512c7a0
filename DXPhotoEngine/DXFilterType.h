#pragma once
// The nine page filters, their analytics short names and the rule that picks
// the filter of new pages.

#include "Model/DXFilterTypeName.h"

#include <optional>
#include <string>

enum class DXFilterType : long {
    grayscale = 0,
    original = 1,
    contrast = 2,
    blackwhite = 3,
    grayplus = 4,
    magical = 5,
    noblind = 6,
    shadowless = 7,
    wrinkleless = 8,
};

// The type of a raw value: exactly 0..8.
std::optional<DXFilterType> DXFilterTypeFromRaw(long raw);

// filterTypeName (Model/DXFilterTypeName.h) gives each type's short
// analytics name ("gray", "origin", …, "rgfliter").

// The key-value and remote-configuration key of the default filter.
inline constexpr const char* kScanFilterDefaultTypeKey = "scan_filter_default_type";

// The default filter type of new pages, 0..8: the stored value when valid,
// else the remote value (stored from then on), else 1.
long loadDefaultFilterType();
// The default a remote text gives: its whole decimal number when that is
// 0..8, else 1 (also for a missing or empty text).
long defaultFilterTypeFromRemote(const std::optional<std::string>& remote);
