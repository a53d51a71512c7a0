// The key-value store's file: whatever is on disk, opening the store and
// reading from it neither crashes nor maps a damaged file.

#include "AppFrame/KVPool/KVStore.h"
#include "fuzz/FuzzSandbox.h"

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& root = fwfuzz::sandboxRoot();
    // An LMDB assertion in this process aborts it without libFuzzer saving
    // the input (scripts/fuzz.sh lets aborts through for the checking
    // child), so the input being run is kept in the working folder.
    static const std::filesystem::path kept = std::filesystem::current_path() / "kvstore-input";
    fwfuzz::writeBytes(kept, data, size);
    const auto folder = root / "Library" / KVStore::kFolderName;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    fwfuzz::writeBytes(folder / KVStore::fileNameFor("fuzz"), data, size);
    KVStore store("fuzz");
    (void)store.contains("a");
    (void)store.getString("a", "");
    store.setString("v", "a");
    (void)store.getString("a", "");
    return 0;
}
