#pragma once
// A signature image placed on a page, stored in the page record under
// "signatures" as a dictionary of four strings keyed by the item's name.

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DXImageFolderSignatureItem;
using DXImageFolderSignatureItemPtr = std::shared_ptr<DXImageFolderSignatureItem>;

class DXImageFolderSignatureItem {
public:
    // An item always starts with its name, version 0, the zero frame and no
    // rotation.
    explicit DXImageFolderSignatureItem(std::string name) : name(std::move(name)) {}

    std::string name;      // "<milliseconds>.png": image file name and key
    std::int64_t version = 0;  // 0: frame in editor points; 1: normalised
    pf::Rect frame;
    double angle = 0;      // radians

    // {"name", "frame", "angle" ("%.04f"), "version" ("%d")}, all strings.
    pf::Dictionary config() const;
    // Null unless "name" is a non-empty string.
    static DXImageFolderSignatureItemPtr fromConfig(const pf::Dictionary& config);
    // name → stored form; the later of two items with one name wins.
    static pf::Dictionary configFromArray(const std::vector<DXImageFolderSignatureItemPtr>& items);

    // Writes the PNG atomically to folder/name, creating the folder; failures
    // are ignored. A name that is not a single path component writes nothing.
    void saveImage(const std::string& folderPath, const pf::ImagePtr& image) const;
    pf::ImagePtr loadImage(const std::string& folderPath) const;
    // folder/name, or empty when the name cannot stand as a file name.
    std::string imagePath(const std::string& folderPath) const;

    // Version-0 frames: origin moved 12 points up and left, then divided by
    // the reference size.
    void correctForOldVersionItemWithImageSize(pf::Size size);
};
