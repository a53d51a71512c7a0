#pragma once
// The on-device OCR engine "apple". The document store asks it for a page's
// text lines when it writes the page, to fill the page-text search index.

#include "Platform/Graphics/Image.h"

#include <string>
#include <vector>

class DXAppleOcrApi {
public:
    static constexpr const char* kName = "apple";
    // A candidate counts from this confidence on.
    static constexpr float kConfidenceThreshold = 0.6f;

    static DXAppleOcrApi& shared();

    std::string name() const { return kName; }
    // True when every code ("auto" meaning the in-app language) is "en";
    // an empty list passes.
    bool supports(const std::vector<std::string>& languages) const;

    // The best candidate of each recognised line, in the recogniser's order,
    // when its confidence is at least 0.6. Runs on the calling thread; an
    // empty list for no text or a failure (logged "vision text error: %@").
    static std::vector<std::string> recognizeTextLines(const pf::Image& image);
};
