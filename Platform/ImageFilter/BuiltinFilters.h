#pragma once
// The framework's built-in filters, made by name (internal to the stand-in).

#include "Platform/ImageFilter/CIFilter.h"

namespace pf {

// Nothing for a name that is not a built-in filter.
CIFilterPtr makeBuiltinFilter(const std::string& name);

}  // namespace pf
