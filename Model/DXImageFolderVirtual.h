#pragma once
// A named virtual folder of the library: not a directory, only an entry of
// "config.plist" listing its documents.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderProtocol.h"

#include <memory>
#include <string>
#include <vector>

class DXImageFolderVirtual;
using DXImageFolderVirtualPtr = std::shared_ptr<DXImageFolderVirtual>;

class DXImageFolderVirtual : public DXImageFolderProtocol {
public:
    static constexpr const char* kLockedCoverImageName = "home_locked_cover";

    std::string name() const override { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // Its documents in display order.
    std::vector<DXImageFolderAggPtr> folders;

    bool isFolder() const override { return true; }
    // None when empty; the locked-cover artwork when the first document is
    // locked; otherwise the first document's cover.
    pf::ImagePtr coverImage() const override;
    // "%d File" below 2 documents, else "%d Files", localised.
    std::string subtitle() const override;

private:
    std::string name_;
};
