// Property lists (XML and binary), including deeply nested ones: a parse
// either fails or gives a value whose written forms read back.

#include "Platform/Foundation/Plist.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    auto value = pf::plist::parse(bytes);
    if (!value) return 0;
    auto xml = pf::plist::toXml(*value);
    auto again = pf::plist::parse(xml);
    if (!again) std::abort();  // a value that parsed must write a readable file
    // Empty when a text is not UTF-8, which has no binary form.
    auto binary = pf::plist::toBinary(*value);
    if (!binary.empty() && !pf::plist::parse(binary)) std::abort();
    return 0;
}
