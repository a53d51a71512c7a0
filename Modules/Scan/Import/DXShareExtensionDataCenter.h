#pragma once
// The inbox shared with the share extension: the folder "images" of the app
// group "group.quillstack.app.zaza.shareextension". The extension (and the
// app, for files opened in it) leaves "<n>.pdf" and "<n>.jpg" there, n = 0,
// 1, 2 … consecutive; the import reads them in that order.

#include <filesystem>
#include <optional>
#include <vector>

class DXShareExtensionDataCenter {
public:
    DXShareExtensionDataCenter() = delete;

    static constexpr const char* kAppGroup = "group.quillstack.app.zaza.shareextension";
    static constexpr const char* kImagesFolder = "images";

    // Nothing when the app group has no container.
    static std::optional<std::filesystem::path> imagesFolderURL();
    // Failures are ignored, as the extension may have made or removed it.
    static void createImagesFolder();
    static void clearImagesFolder();

    // The file of index n: "<n>.pdf" when present, else "<n>.jpg", else none.
    static std::optional<std::filesystem::path> itemAtIndex(long n);
    // The first index with no file, where the next file goes.
    static long nextFreeIndex();
    // Removes exactly `taken` and renumbers what is left from 0 in its order,
    // so files that arrived during an import are read by the next one; the
    // folder goes when nothing is left.
    static void removeTakenFiles(const std::vector<std::filesystem::path>& taken);
    // Every file in the inbox now.
    static std::vector<std::filesystem::path> currentFiles();
};
