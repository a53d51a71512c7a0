#pragma once
// Recent stamps: images of ink stamps the user made, kept for any page as PNG
// files under Documents/edit_stamp with their records, newest first, as JSON
// under the key-value key "edit_stamp_list".

#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DXEditStampRecordModel;
using DXEditStampRecordModelPtr = std::shared_ptr<DXEditStampRecordModel>;

class DXEditStampRecordModel {
public:
    struct CodingKeys {
        static constexpr const char* name = "name";
        static constexpr const char* type = "type";
        static constexpr const char* createTime = "createTime";
    };

    std::string name;  // "<createTime>.png"
    std::string type;  // "capture"
    std::int64_t createTime = 0;

    // The cached image, else the file's (then cached); an empty image when
    // the file cannot be read, and the next call tries again.
    pf::ImagePtr image();
    // Describes a new stamp, writes its file on the record image queue, then
    // runs `completion` on the main queue.
    void saveImage(const pf::ImagePtr& image, const std::string& type, std::function<void()> completion);
    void removeImageFile();

    static std::string folderPath();
    std::string filePath() const;
    // Runs `done` on the record image queue after the tasks queued before it.
    static void afterPendingImageTasks(std::function<void()> done);

private:
    std::mutex mutex_;
    pf::ImagePtr cached_;
};

class DXEditStampRecordList {
public:
    static constexpr const char* kListKey = "edit_stamp_list";
    static constexpr const char* kLimitNumberKey = "edit_stamp_limit_number";
    static constexpr long kDefaultLimit = 5;

    static DXEditStampRecordList& shared();
    DXEditStampRecordList() = default;

    std::vector<DXEditStampRecordModelPtr>& list();
    void setList(std::vector<DXEditStampRecordModelPtr> records);
    long limitedCount();
    void loadList();
    void saveList();
    void removeRecord(const DXEditStampRecordModelPtr& record);
    // The editor's rule for a stamp just written: put it at the front unless
    // one of that name is already listed, then save.
    void insertRecord(const DXEditStampRecordModelPtr& record);

private:
    bool loaded_ = false;
    std::vector<DXEditStampRecordModelPtr> list_;
    std::optional<long> limit_;
};
