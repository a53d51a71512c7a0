/*
 * Keeps saved signatures as PNG files together with a stored list of their records. File work
 * happens on the calling thread and pictures are not cached, so image() reads the file again on
 * each call. createWithImage names the record and writes its file but does not list it;
 * insertSignature does that, telling records apart by name. The list loads itself on first use and
 * is stored again after an insertion or removal.
 */
#include "Model/Library/DXSigntureImageModel.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/Library/DXImageRecordListStore.h"
#include "Model/Support/DXModelSupport.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

pf::ImagePtr emptyImage() { return std::make_shared<pf::Image>(cv::Mat(), 1.0, pf::ImageOrientation::Up); }

// Accepts text only when all of it is a number: "+8" gives 8, the plus being skipped because
// from_chars refuses it, while "8 ", "+" and a value too large for long give nothing.
std::optional<long> parseLimit(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const char* b = text->data();
    const char* e = b + text->size();
    if (*b == '+') ++b;
    long v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return v;
}

}  // namespace

std::string DXSigntureImageModel::signatureFolderPath() { return DXImageFolderPathVal::documentsSubfolderPath("/edit_signture"); }

std::string DXSigntureImageModel::imagePath() const {
    std::string folder = signatureFolderPath();
    if (folder.empty() || !dxmodel::isSafePathComponent(name)) return {};
    return folder + "/" + name;
}

DXSigntureImageModelPtr DXSigntureImageModel::createWithImage(const pf::ImagePtr& image, const std::string& type) {
    auto record = std::make_shared<DXSigntureImageModel>();
    std::int64_t ms = dxmodel::uniqueMilliseconds();
    // Counts up to the first free name: with 1000.png and 1001.png on disk, a start at 1000 ends
    // at 1002, which becomes both the name and createTime.
    std::string folder = signatureFolderPath();
    std::error_code ec;
    while (!folder.empty() && fs::exists(folder + "/" + std::to_string(ms) + ".png", ec)) ++ms;
    record->createTime = ms;
    record->name = std::to_string(ms) + ".png";
    record->type = type;
    record->saveImage(image);
    return record;
}

pf::ImagePtr DXSigntureImageModel::image() const {
    std::string path = imagePath();
    if (path.empty()) return emptyImage();
    auto image = pf::Image::fromFile(path);
    return image ? image : emptyImage();
}

std::optional<pf::Error> DXSigntureImageModel::saveImage(const pf::ImagePtr& image) const {
    auto png = image ? image->pngData() : std::vector<std::uint8_t>{};
    // A null picture and one that yields no PNG data end here alike, before an existing file could
    // be touched.
    if (png.empty()) return pf::Error::make("NSCocoaErrorDomain", -1, "create png data failed");
    std::string path = imagePath();
    if (path.empty()) return pf::Error::make("NSCocoaErrorDomain", 4, "The file path is not valid.");
    std::string error = dxmodel::writeFileReplacing(path, png);
    if (!error.empty()) return pf::Error::make("NSCocoaErrorDomain", 512, error);
    return std::nullopt;
}

std::optional<pf::Error> DXSigntureImageModel::deleteImage() const {
    std::string path = imagePath();
    std::error_code ec;
    // A file already gone counts as deleted, so its record can still be removed without an error.
    if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
    fs::remove(path, ec);
    if (ec) return pf::Error::make("NSCocoaErrorDomain", 512, ec.message());
    return std::nullopt;
}

DXSigntureImageModelList& DXSigntureImageModelList::shared() {
    static DXSigntureImageModelList instance;
    return instance;
}

const std::vector<DXSigntureImageModelPtr>& DXSigntureImageModelList::list() {
    if (!loaded_) loadList();
    return list_;
}

void DXSigntureImageModelList::loadList() {
    loaded_ = true;
    list_ = dximagerecords::load<DXSigntureImageModel>(kListKey);
}

void DXSigntureImageModelList::save() {
    // Stores list_ as it stands without loading it, so a load must come first; otherwise an empty
    // list replaces the stored records.
    dximagerecords::save(list_, kListKey);
}

void DXSigntureImageModelList::insertSignature(const DXSigntureImageModelPtr& record) {
    if (!record) return;
    // Called for its loading alone: the code below works on list_ directly.
    list();
    for (const auto& r : list_)
        if (r->name == record->name) return;
    list_.insert(list_.begin(), record);
    save();
}

std::optional<pf::Error> DXSigntureImageModelList::removeSignature(const DXSigntureImageModelPtr& record) {
    if (!record) return std::nullopt;
    list();
    auto before = list_.size();
    std::erase_if(list_, [&](const DXSigntureImageModelPtr& r) { return r->name == record->name; });
    if (list_.size() == before) return std::nullopt;
    auto error = record->deleteImage();
    // The shortened list is stored even when the file could not be deleted; the caller gets that
    // error afterwards.
    save();
    return error;
}

long DXSigntureImageModelList::limitNumber() const {
    return parseLimit(DXStatisticTool::getConfigStrWithKey(kLimitNumberKey)).value_or(kDefaultLimit);
}
