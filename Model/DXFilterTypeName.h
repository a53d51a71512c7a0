#pragma once
// Short analytics names of the page filter types ("gray", "origin", …).

#include <cstdint>
#include <string>

// The name of filter type 0..8; the empty string for any other value.
std::string filterTypeName(std::int64_t filterType);
