#pragma once
// Saved signatures for reuse: PNG files under Documents/edit_signture and
// their records, newest first, as JSON under the key-value key
// "edit_signture_list".

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DXSigntureImageModel;
using DXSigntureImageModelPtr = std::shared_ptr<DXSigntureImageModel>;

class DXSigntureImageModel {
public:
    std::string name;  // "<createTime>.png"
    std::string type;  // "handwrite" or "capture"
    std::int64_t createTime = 0;  // milliseconds since 1970

    // A new record for the image, written to its file (errors ignored). Two
    // signatures of one millisecond get different names.
    static DXSigntureImageModelPtr createWithImage(const pf::ImagePtr& image, const std::string& type);
    // The image of the file; an empty image (0 × 0) when it cannot be read.
    pf::ImagePtr image() const;
    std::optional<pf::Error> saveImage(const pf::ImagePtr& image) const;
    std::optional<pf::Error> deleteImage() const;
    static std::string signatureFolderPath();
    std::string imagePath() const;
};

class DXSigntureImageModelList {
public:
    static constexpr const char* kListKey = "edit_signture_list";
    static constexpr const char* kLimitNumberKey = "edit_signture_limit_number";
    static constexpr long kDefaultLimit = 5;

    static DXSigntureImageModelList& shared();
    // A list object of its own, loaded on first use (tests).
    DXSigntureImageModelList() = default;

    const std::vector<DXSigntureImageModelPtr>& list();
    void loadList();
    void save();
    void insertSignature(const DXSigntureImageModelPtr& record);
    std::optional<pf::Error> removeSignature(const DXSigntureImageModelPtr& record);
    // The remote limit, read anew on every call; 5 when missing or not a number.
    long limitNumber() const;

private:
    bool loaded_ = false;
    std::vector<DXSigntureImageModelPtr> list_;
};
