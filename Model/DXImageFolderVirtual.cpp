/*
 * Works out a virtual folder's cover picture and its count line, both from the folder's document
 * list at the moment of the call.
 */
#include "Model/DXImageFolderVirtual.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"

namespace {

// The localised format with its one "%d" replaced by the count.
std::string formatCount(const std::string& format, std::size_t n) {
    std::string out = format;
    auto pos = out.find("%d");
    if (pos != std::string::npos) out.replace(pos, 2, std::to_string(n));
    return out;
}

}  // namespace

pf::ImagePtr DXImageFolderVirtual::coverImage() const {
    // The front entry alone decides: when it is null there is no cover, even if later documents
    // have one.
    if (folders.empty() || !folders.front()) return nullptr;
    if (folders.front()->isLocked()) return pf::Image::named(kLockedCoverImageName);
    return folders.front()->coverImage();
}

std::string DXImageFolderVirtual::subtitle() const {
    std::size_t n = folders.size();
    return formatCount(DXLanguageTool::localeWithKey(n < 2 ? "%d File" : "%d Files"), n);
}
