/*
 * Keeps the recent stamps: a record ties a name to a PNG file and caches its picture, while the
 * shared list reads its records on first use and stores them again when one is inserted or
 * removed. File writes and removals go through one serial queue, so a removal asked for after a
 * save runs after it. saveImage has to come before insertRecord, because it sets the name by which
 * the list tells records apart.
 */
#include "Model/Library/DXEditStampRecordModel.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Model/DXImageFolderPathVal.h"
#include "Model/Library/DXImageRecordListStore.h"
#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<pf::DispatchQueue> recordImageQueue() {
    static auto queue = pf::DispatchQueue::serial("scanner.edit.stamp.record.image.io");
    return queue;
}

// Stands in for a picture that cannot be read, so image() does not return null.
pf::ImagePtr emptyImage() { return std::make_shared<pf::Image>(cv::Mat(), 1.0, pf::ImageOrientation::Up); }

}  // namespace

std::string DXEditStampRecordModel::folderPath() { return DXImageFolderPathVal::documentsSubfolderPath("/edit_stamp"); }

std::string DXEditStampRecordModel::filePath() const {
    std::string folder = folderPath();
    // The name may come from stored JSON, so it is checked before it joins a path. An empty result
    // means "no file", and the readers and writers here skip their file work on it.
    if (folder.empty() || name.empty() || !dxmodel::isSafePathComponent(name)) return {};
    return folder + "/" + name;
}

pf::ImagePtr DXEditStampRecordModel::image() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (cached_) return cached_;
    std::string path = filePath();
    auto image = path.empty() ? nullptr : pf::Image::fromFile(path);
    if (!image) return emptyImage();
    cached_ = image;
    return image;
}

void DXEditStampRecordModel::saveImage(const pf::ImagePtr& image, const std::string& newType,
                                       std::function<void()> completion) {
    // Stamps made in the same millisecond take the next free name.
    std::int64_t ms = dxmodel::uniqueMilliseconds();
    std::string folder = folderPath();
    // With an error code exists does not throw; a failed check counts as "not there" and ends the
    // search.
    std::error_code ec;
    while (!folder.empty() && fs::exists(folder + "/" + std::to_string(ms) + ".png", ec)) ++ms;
    createTime = ms;
    type = newType;
    name = std::to_string(ms) + ".png";
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Cached before the file is written, so image() can show the new stamp while the write is
        // still queued.
        cached_ = image;
    }
    std::string path = filePath();
    // The task holds copies of the picture and path, not the record, which may therefore be gone
    // by the time it runs.
    recordImageQueue()->async([image, path, completion] {
        if (image && !path.empty()) {
            auto png = image->pngData();
            // Through a temporary file, so a run cut short never leaves a
            // half-written stamp under the record's name.
            if (!png.empty()) {
                if (auto error = dxmodel::writeFileReplacing(path, png); !error.empty())
                    pf::consoleLine("saved stamp not written: " + error);
            }
        }
        // Runs even when there was no picture or the write failed, so completion tells that the
        // attempt is over, not that a file exists.
        pf::DispatchQueue::main()->async([completion] {
            if (completion) completion();
        });
    });
}

void DXEditStampRecordModel::removeImageFile() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        cached_.reset();
    }
    std::string path = filePath();
    recordImageQueue()->async([path] {
        if (!path.empty()) dxmodel::removeQuietly(path);
    });
}

void DXEditStampRecordModel::afterPendingImageTasks(std::function<void()> done) {
    recordImageQueue()->async(std::move(done));
}

DXEditStampRecordList& DXEditStampRecordList::shared() {
    static DXEditStampRecordList instance;
    return instance;
}

std::vector<DXEditStampRecordModelPtr>& DXEditStampRecordList::list() {
    if (!loaded_) loadList();
    return list_;
}

void DXEditStampRecordList::setList(std::vector<DXEditStampRecordModelPtr> records) {
    loaded_ = true;
    list_ = std::move(records);
}

long DXEditStampRecordList::limitedCount() {
    // The configured limit is read once and then kept for the life of this list object.
    if (!limit_) {
        limit_ = kDefaultLimit;
        auto text = DXStatisticTool::getConfigStrWithKey(kLimitNumberKey);
        if (text && !text->empty()) {
            const char* b = text->data();
            const char* e = b + text->size();
            // from_chars takes no plus sign, so it is skipped: "+7" gives 7. The whole text must
            // be a number; "7x" or a value too large for long leaves the default.
            if (*b == '+') ++b;
            long v = 0;
            auto r = std::from_chars(b, e, v);
            if (r.ec == std::errc() && r.ptr == e) limit_ = v;
        }
    }
    return *limit_;
}

void DXEditStampRecordList::loadList() {
    // An empty or unreadable entry counts as loaded too, so list() does not read it again.
    loaded_ = true;
    list_ = dximagerecords::load<DXEditStampRecordModel>(kListKey);
}

void DXEditStampRecordList::saveList() {
    // Goes through list() so that a save before first use loads the stored records instead of
    // replacing them with an empty list.
    dximagerecords::save(list(), kListKey);
}

void DXEditStampRecordList::removeRecord(const DXEditStampRecordModelPtr& record) {
    if (!record) return;
    auto& l = list();
    auto before = l.size();
    std::string name = record->name;
    std::erase_if(l, [&](const DXEditStampRecordModelPtr& r) { return r->name == name; });
    // A record that was not listed keeps its file, and nothing is stored.
    if (l.size() == before) return;
    record->removeImageFile();
    saveList();
}

void DXEditStampRecordList::insertRecord(const DXEditStampRecordModelPtr& record) {
    if (!record) return;
    auto& l = list();
    for (const auto& r : l)
        if (r->name == record->name) return;
    // The list is not shortened to limitedCount() here.
    l.insert(l.begin(), record);
    saveList();
}
