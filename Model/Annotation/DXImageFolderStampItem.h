#pragma once
// A stamp image placed on a page. The page record keeps its stamps under
// "stamps" as the text of a JSON array of these items.

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DXImageFolderStampItem;
using DXImageFolderStampItemPtr = std::shared_ptr<DXImageFolderStampItem>;

class DXImageFolderStampItem {
public:
    // The stored keys.
    struct ItemCodingKey {
        static constexpr const char* name = "name";
        static constexpr const char* frame = "frame";
        static constexpr const char* angle = "angle";
        static constexpr const char* visionCode = "visionCode";
    };

    std::string name;  // image file name in the document's "stamps" folder
    pf::Rect frame;
    double angle = 0;
    std::int64_t visionCode = 0;  // 0: frame in points of the reference size; 1: normalised

    nlohmann::ordered_json toJson() const;
    // Null when "name" or "angle" is missing or of another type.
    static DXImageFolderStampItemPtr fromJson(const nlohmann::json& object);

    // The items of a stored "stamps" text. An element that does not decode
    // is skipped; the others are kept.
    static std::vector<DXImageFolderStampItemPtr> arrayFromConfig(const std::optional<std::string>& text);
    // Compact JSON text of the items; the empty string when encoding fails.
    static std::string configFromArray(const std::vector<DXImageFolderStampItemPtr>& items);

    // Normalises a version-0 frame by the reference size; true when it did.
    bool correctForOldVersionItemWithImageSize(pf::Size size);

    // Gives the item a new file name and writes the PNG on the stamp image
    // queue (an image under 1 × 1 point changes nothing).
    void saveImage(const pf::ImagePtr& image, const std::string& folderPath);
    // Deletes folder/name on the stamp image queue; failures are ignored.
    void removeImage(const std::string& folderPath) const;
    std::string imagePath(const std::string& folderPath) const;

    // Runs `done` on the stamp image queue after every task queued before it
    // (tests and callers that must see the file).
    static void afterPendingImageTasks(std::function<void()> done);
};
