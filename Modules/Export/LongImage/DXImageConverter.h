#pragma once
// Turns a sequence of page images into one long JPEG: every page scaled to the
// widest page's width (at most 960 pixels) and stacked top to bottom.

#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class DXImageConverter {
public:
    static constexpr double kMaxWidth = 960;
    static constexpr double kMaxCanvasBytes = 536'870'912;  // 2^29 at 4 bytes a pixel
    static constexpr double kJPEGQuality = 0.75;

    // Gives the image of a page, or nothing past the last page; asked twice
    // per index (measure, then draw), so it must answer the same both times.
    using PageSource = std::function<pf::ImagePtr(std::int64_t index)>;

    // Returns at once; the work runs on the global queue and the completion
    // once, on the main queue, with whether the file was written.
    static void convertToLongImage(const std::string& outputPath, PageSource source,
                                   std::function<void(bool)> completion);
    // The same work on the calling thread.
    static bool writeLongImage(const std::string& outputPath, const PageSource& source);
};
