#pragma once
// The common face of the library's top-level items: documents and virtual
// folders.

#include "Platform/Graphics/Image.h"

#include <memory>
#include <string>

class DXImageFolderProtocol {
public:
    virtual ~DXImageFolderProtocol() = default;
    virtual std::string name() const = 0;
    virtual bool isFolder() const = 0;
    virtual pf::ImagePtr coverImage() const = 0;
    virtual std::string subtitle() const = 0;
};
using DXImageFolderItemPtr = std::shared_ptr<DXImageFolderProtocol>;
