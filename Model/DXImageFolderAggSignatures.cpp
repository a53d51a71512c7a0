// Signatures, stamps and watermark of a document's pages: the signature and
// stamp folders, signature items with the upgrade of legacy signatures, the
// sweep of unused signature files, legacy annotation files and the copy of
// page 0's watermark to the other pages.

#include "Model/DXImageFolderAgg.h"

#include "Model/Annotation/DXWatermarkModel.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/FileUtil.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSignScaleRectKey = "signScaleRect";
constexpr const char* kMarkScaleRectKey = "markScaleRect";
// The editor's bottom tool bar and the gap above it, in points.
constexpr double kEditorToolBarHeight = 44;
constexpr double kEditorToolGap = 80;

}  // namespace

// An empty document folder path gives an empty result instead of "/signatures", which would point
// at the root of the disk. Callers test for empty before building a file path.
std::string DXImageFolderAgg::signaturesFolderPath() const {
    std::string folder = folderPath();
    return folder.empty() ? std::string() : folder + "/signatures";
}

std::string DXImageFolderAgg::stampsFolderPath() const {
    std::string folder = folderPath();
    return folder.empty() ? std::string() : folder + "/stamps";
}

// The name serves twice: as the key in a page's signature dictionary and as the file name in the
// signatures folder. The sweep in checkAndRemoveInvalidOldThings compares the two, so they must
// stay equal.
std::string DXImageFolderAgg::newSignatureName() { return std::to_string(dxmodel::uniqueMilliseconds()) + ".png"; }

// Returns the stored signatures, or converts a legacy page that has none stored. Conversion sets a
// dictionary on `info` in both outcomes, with one item or empty. The method itself neither assigns
// modifiedInfoDict nor calls a save.
std::vector<DXImageFolderSignatureItemPtr> DXImageFolderAgg::signatureListWithIndex(
    long index, const DXImageFolderImageInfoObjPtr& info) {
    std::vector<DXImageFolderSignatureItemPtr> items;
    auto page = nameWithIndex(index);
    if (!page || !info) return items;
    if (auto stored = info->signatures()) {
        for (const auto& [key, value] : *stored) {
            if (!value.isDictionary()) continue;
            if (auto item = DXImageFolderSignatureItem::fromConfig(value.asDictionary())) items.push_back(item);
        }
        return items;
    }
    // A page of an earlier version: its one signature becomes an item.
    std::string folder = signaturesFolderPath();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    pf::Rect legacyRect;
    auto it = info->modifiedInfo.find(kSignScaleRectKey);
    if (it != info->modifiedInfo.end() && it->second.isString()) legacyRect = pf::rectFromString(it->second.asString());
    pf::ImagePtr legacyImage;
    // Any rectangle of positive size converts: the placement is stored in
    // fractions of the screen, so real placements are well below 1.
    if (legacyRect.size.width > 0 && legacyRect.size.height > 0) {
        std::string path = pageFilePath(*page, "_cutSign.png");
        if (auto bytes = path.empty() ? std::nullopt : pf::file::readBytes(path)) legacyImage = pf::Image::decode(*bytes);
    }
    // Reached when the placement has no area, when the file cannot be read and when its bytes do
    // not decode. The empty dictionary records that the page has nothing to convert.
    if (!legacyImage) {
        info->setSignatures(pf::Dictionary{});
        return items;
    }
    // Legacy placements are fractions of the screen they were made on.
    pf::Size screen = DXUIDesign::size();
    pf::Rect frame;
    if (legacyRect.isEmpty() || screen.width < 1 || screen.height < 1) {
        frame = pf::Rect(0, 0, legacyImage->size().width, legacyImage->size().height);
    } else {
        // For example, on a 400 by 800 screen a stored (0.25, 0.5, 0.5, 0.1) becomes x 100, y 400,
        // width 200, height 80.
        frame = pf::Rect(legacyRect.origin.x * screen.width, legacyRect.origin.y * screen.height,
                         legacyRect.size.width * screen.width, legacyRect.size.height * screen.height);
    }
    auto item = std::make_shared<DXImageFolderSignatureItem>(newSignatureName());
    // Version 0 marks a converted legacy signature; createSignatureWithIndex writes 1.
    item->version = 0;
    item->angle = 0;
    item->frame = frame;
    item->saveImage(folder, legacyImage);
    info->setSignatures(pf::Dictionary{{item->name, pf::Value(item->config())}});
    items.push_back(item);
    return items;
}

// Stores the image as a file and adds an item to the signatures already in `info`. The item keeps
// the frame after `transform`, and the angle as a separate value. The checks come first, so a null
// result means that nothing was changed.
DXImageFolderSignatureItemPtr DXImageFolderAgg::createSignatureWithIndex(long index, const pf::ImagePtr& image,
                                                                         const pf::Rect& frame,
                                                                         const pf::AffineTransform& transform,
                                                                         double angle,
                                                                         const DXImageFolderImageInfoObjPtr& info) {
    if (!nameWithIndex(index) || !image || !info) return nullptr;
    if (image->size().width < 1 || image->size().height < 1) return nullptr;
    std::string folder = signaturesFolderPath();
    // Two signatures of one millisecond take the next free file name.
    std::string name = newSignatureName();
    std::error_code ec;
    // exists() with an error code returns false on failure, so an unreadable folder ends the loop.
    // Without a folder path there is nothing to probe.
    while (!folder.empty() && fs::exists(folder + "/" + name, ec))
        name = std::to_string(dxmodel::uniqueMilliseconds()) + ".png";
    auto item = std::make_shared<DXImageFolderSignatureItem>(name);
    item->version = 1;
    item->frame = transform.apply(frame);
    item->angle = angle;
    item->saveImage(folder, image);
    pf::Dictionary signatures = info->signatures().value_or(pf::Dictionary{});
    signatures[item->name] = pf::Value(item->config());
    info->setSignatures(std::move(signatures));
    return item;
}

pf::ImagePtr DXImageFolderAgg::signatureImageWithItem(const DXImageFolderSignatureItemPtr& item) const {
    return item ? item->loadImage(signaturesFolderPath()) : nullptr;
}

void DXImageFolderAgg::removeSignatureWithIndex(long index, const std::string& itemName,
                                                const DXImageFolderImageInfoObjPtr& info, bool immediately) {
    if (!nameWithIndex(index) || !info) return;
    auto signatures = info->signatures().value_or(pf::Dictionary{});
    auto it = signatures.find(itemName);
    if (it == signatures.end() || !it->second.isDictionary()) return;
    auto item = DXImageFolderSignatureItem::fromConfig(it->second.asDictionary());
    if (!item) return;
    if (immediately) {
        // The file named by the entry's key, when that is a file name.
        if (dxmodel::isSafePathComponent(itemName) && !signaturesFolderPath().empty())
            dxmodel::removeQuietly(signaturesFolderPath() + "/" + itemName);
    }
}

// Mark and sweep: gathers the signature names of the document's pages, then deletes whatever else
// lies in the signatures folder. The names come from modifiedInfoDict, so a signature held only in
// a record object that has not been put back there counts as unused and loses its file.
void DXImageFolderAgg::checkAndRemoveInvalidOldThings() {
    std::set<std::string> named;
    for (const auto& page : imageNameAry()) {
        auto it = modifiedInfoDict.find(page);
        if (it == modifiedInfoDict.end() || !it->second.isDictionary()) continue;
        const auto& signatures = it->second["signatures"];
        if (!signatures.isDictionary()) continue;
        for (const auto& [key, value] : signatures.asDictionary()) named.insert(key);
    }
    std::string folder = signaturesFolderPath();
    if (folder.empty()) return;
    std::error_code ec;
    fs::directory_iterator dir(folder, ec);
    if (ec) return;
    // Paths are collected first because it is unspecified whether an open directory_iterator
    // notices entries that are deleted meanwhile.
    std::vector<fs::path> unused;
    for (; dir != fs::directory_iterator(); dir.increment(ec)) {
        if (ec) break;
        if (!named.count(dir->path().filename().string())) unused.push_back(dir->path());
    }
    for (const auto& path : unused) dxmodel::removeQuietly(path);
}

// Changes the record in memory and makes no save. signatureListWithIndex needs `_cutSign.png` and
// its placement to convert a page, so conversion has to come first or the legacy signature is
// lost.
void DXImageFolderAgg::removeLegacyAnnotationFiles(long index) {
    auto page = nameWithIndex(index);
    if (!page) return;
    auto it = modifiedInfoDict.find(*page);
    if (it == modifiedInfoDict.end() || !it->second.isDictionary()) return;
    pf::Dictionary dict = it->second.asDictionary();
    dxmodel::removeQuietly(pageFilePath(*page, "_cutSign.png"));
    dxmodel::removeQuietly(pageFilePath(*page, "_fullSign.png"));
    dict.erase(kSignScaleRectKey);
    dxmodel::removeQuietly(pageFilePath(*page, "_mark.png"));
    dict.erase(kMarkScaleRectKey);
    modifiedInfoDict[*page] = pf::Value(std::move(dict));
}

// Page 0 without a readable watermark ends the call with nothing saved. Pages that already have a
// watermark keep it, and a page whose picture cannot be composed is passed over, so a later call
// can still fill it in.
void DXImageFolderAgg::updateWatermarkToAllImagesModifiedInfoWithDisplaySize(pf::Size display) {
    auto first = imageModifiedInfoWithIndex(0);
    if (!first) return;
    std::string json = first->watermarkInfo();
    if (json.empty()) return;
    auto model = DXWatermarkModel::fromJSONString(json);
    if (!model) return;
    for (long i = static_cast<long>(pageCount()) - 1; i >= 1; --i) {
        auto record = imageModifiedInfoWithIndex(i);
        if (!record || !record->watermarkInfo().empty()) continue;
        auto page = nameWithIndex(i);
        if (!page) continue;
        auto picture = fastComposeImageWithIndex(i);
        if (!picture) continue;
        pf::Size size = picture->size();
        if (size.height <= 0 || display.height <= 0) continue;
        double aspect = size.width / size.height;
        // Width of the page when fitted inside the display. On a 400 by 800 display (ratio 0.5) a
        // 3000 by 4000 page (0.75) is limited by width and gets 400; a 1000 by 4000 page (0.25) is
        // limited by height and gets 0.25 * 800 = 200.
        double fitted = display.width / display.height < aspect ? display.width : aspect * display.height;
        if (fitted <= 0) continue;
        DXWatermarkModel copy = *model;
        // The size is relative to the fitted width: a page shown 200 wide gets twice the value of
        // one shown 400 wide. Page 0's own value therefore cannot be copied as it is.
        copy.standardFontSize = DXWatermarkModel::kSystemFontSize / fitted;
        record->setWatermarkInfo(copy.jsonString());
        modifiedInfoDict[*page] = pf::Value(record->modifiedInfo);
    }
    saveModifiedInfo();
}

// Margins are 20 at each side and 12 above and below. With a 390 by 844 screen, insets of 47 and
// 34 and a navigation bar of 44, the bars take 34 + 44 + 44 + 47 = 169, which leaves 350 by 844 -
// 249 - 24 = 571.
pf::Rect DXImageFolderAgg::editContainerViewFrame() {
    const pf::Size screen = DXUIDesign::size();
    const pf::EdgeInsets insets = DXUIDesign::safeAeraInsets();
    const double bars = insets.bottom + kEditorToolBarHeight + DXUIDesign::navigationBarHeight() + insets.top;
    return pf::Rect(20, 12, screen.width - 40, screen.height - (bars + kEditorToolGap) - 24);
}
