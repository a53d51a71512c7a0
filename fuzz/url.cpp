// Opened URLs: parsing, query items, percent escapes and writing back.

#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed along, so zero bytes in the middle of the input stay part of the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto url = pf::URL::parse(text)) {
        (void)url->path();
        (void)url->queryItems();
        (void)url->lastPathComponent();
        (void)url->pathExtension();
        // Only crashes count here: the reparsed URL is not compared with the first.
        auto again = pf::URL::parse(url->absoluteString());
        (void)again;
    }
    (void)pf::percentDecode(text);
    return 0;
}
