// The library's stored files read through the model: a document's
// "args.plist" (its page list and page records) and the library index
// "config.plist". Whatever the bytes, loading neither crashes nor loses them:
// a record that does not read is moved aside byte for byte, and what stays
// in place parses.
//
// The first byte picks the file; the rest is its content.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderPathVal.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"
#include "fuzz/FuzzSandbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocument = "Fuzzed";

// Reads every field of every page record the document lists.
void readPages(DXImageFolderAgg& doc) {
    (void)doc.isLocked();
    (void)doc.createTime();
    (void)doc.source();
    (void)doc.subtitle();
    const long count = long(doc.pageCount());
    for (long i = 0; i < count && i < 64; ++i) {
        (void)doc.nameWithIndex(i);
        auto info = doc.imageModifiedInfoWithIndex(i);
        if (!info) continue;
        (void)info->topLeft();
        (void)info->bottomRight();
        (void)info->filterType();
        (void)info->rotate();
        (void)info->brightness();
        (void)info->contrast();
        (void)info->style();
        (void)info->isCard();
        (void)info->brushes();
        (void)info->signatures();
        (void)info->notes();
        (void)info->stamps();
        (void)info->watermarkInfo();
        (void)info->cardSize();
        (void)info->cardRadius();
        (void)info->margin();
        (void)info->description();
        (void)info->makeMark();
        (void)doc.signatureListWithIndex(i, info);
    }
}

// The stored bytes survive: in place (and then readable) or set aside whole.
void checkKept(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const fs::path aside = file.string() + ".damaged";
    std::error_code ec;
    if (fs::exists(aside, ec)) {
        auto kept = pf::file::readBytes(aside);
        if (!kept || kept->size() != size || !std::equal(kept->begin(), kept->end(), data)) {
            std::fprintf(stderr, "%s was set aside but its bytes changed\n", file.filename().c_str());
            std::abort();
        }
        return;
    }
    if (!fs::exists(file, ec)) {
        std::fprintf(stderr, "%s vanished without being set aside\n", file.filename().c_str());
        std::abort();
    }
    if (!pf::plist::readFile(file)) {
        std::fprintf(stderr, "%s stays in place but does not parse\n", file.filename().c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    (void)fwfuzz::sandboxRoot();
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home / kDocument, ec);
    const bool index = data[0] & 1;
    ++data;
    --size;
    if (index) {
        // Two sound documents for the index to name (or not).
        const pf::Dictionary record{{"version", 1}, {"imageNameAry", pf::Array{}}, {"createTime", "0"}};
        pf::plist::writeFile(home / kDocument / DXImageFolderAgg::modifiedDictName, pf::Value(record));
        fs::create_directories(home / "Second", ec);
        pf::plist::writeFile(home / "Second" / DXImageFolderAgg::modifiedDictName, pf::Value(record));
        const fs::path config = home / DXImageFolderArrayAgg::kConfigName;
        fwfuzz::writeBytes(config, data, size);
        auto library = DXImageFolderArrayAgg::create();
        for (const auto& item : library->list)
            if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) readPages(*doc);
        (void)library->calculateFileCount();
        checkKept(config, data, size);
    } else {
        const fs::path record = home / kDocument / DXImageFolderAgg::modifiedDictName;
        fwfuzz::writeBytes(record, data, size);
        auto doc = DXImageFolderAgg::loadWithName(kDocument);
        if (doc) readPages(*doc);
        checkKept(record, data, size);
    }
    // Work the loads queued lands before the next input replaces the files
    // (and before libFuzzer's exit, which runs no exit drains).
    DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
    pf::RunLoop::main().runUntilIdle();
    return 0;
}
