// Stored library files: a document's "args.plist" (page records with their
// signatures, notes, stamps and strokes) and the library's "config.plist".
// The first byte picks the file; the rest is its content.

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "fuzz/FuzzSandbox.h"
#include "Platform/Foundation/RunLoop.h"

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static bool ready = (pf::RunLoop::main(), fwfuzz::sandboxRoot(), true);
    (void)ready;
    const std::filesystem::path home = DXImageFolderPathVal::homeFolderPath();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    const bool config = data[0] & 1;
    if (config) {
        fwfuzz::writeBytes(home / DXImageFolderArrayAgg::kConfigName, data + 1, size - 1);
        auto library = DXImageFolderArrayAgg::create();
        (void)library->calculateFileCount();
    } else {
        fwfuzz::writeBytes(home / "Doc" / DXImageFolderAgg::modifiedDictName, data + 1, size - 1);
        auto doc = DXImageFolderAgg::loadWithName("Doc");
        for (long i = 0; i < long(doc->pageCount()); ++i) {
            if (auto info = doc->imageModifiedInfoWithIndex(i)) {
                (void)doc->signatureListWithIndex(i, info);
                (void)info->modifiedInfo.size();
            }
        }
        (void)doc->isLocked();
        (void)doc->subtitle();
    }
    pf::RunLoop::main().runUntilIdle();
    return 0;
}
