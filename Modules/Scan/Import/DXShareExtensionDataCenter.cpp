/*
 * Reads and tidies the folder in which shared files wait for import under numbered names. Readers
 * walk the indices from 0 until itemAtIndex() finds none, so a gap in the numbers would hide
 * whatever lies behind it. removeTakenFiles() closes such gaps once an import is done with the
 * files it listed through currentFiles(). No state is kept in memory: each call looks at the disk
 * again.
 */
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "Cellarbase/Sources/DevKit/Log/Log.h"

#include <algorithm>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The index of "<n>.pdf" or "<n>.jpg" (decimal, no leading zeros), or -1.
long indexOfName(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext != ".pdf" && ext != ".jpg") return -1;
    const std::string stem = file.stem().string();
    // At most nine digits keep std::stol in range even where long has 32 bits. "07" is refused
    // because itemAtIndex(7) looks for "7".
    if (stem.empty() || stem.size() > 9 || (stem.size() > 1 && stem[0] == '0')) return -1;
    if (!std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::stol(stem);
}

}  // namespace

std::optional<fs::path> DXShareExtensionDataCenter::imagesFolderURL() {
    auto folder = DXShareExtensionInboxPath();
    if (folder.empty()) return std::nullopt;
    return folder;
}

void DXShareExtensionDataCenter::createImagesFolder() {
    if (auto folder = imagesFolderURL()) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
    }
}

void DXShareExtensionDataCenter::clearImagesFolder() {
    if (auto folder = imagesFolderURL()) {
        std::error_code ec;
        fs::remove_all(*folder, ec);
    }
}

std::optional<fs::path> DXShareExtensionDataCenter::itemAtIndex(long n) {
    auto folder = imagesFolderURL();
    if (!folder || n < 0) return std::nullopt;
    std::error_code ec;
    for (const char* ext : {".pdf", ".jpg"}) {
        fs::path file = *folder / (std::to_string(n) + ext);
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

long DXShareExtensionDataCenter::nextFreeIndex() {
    long n = 0;
    while (itemAtIndex(n)) ++n;
    return n;
}

std::vector<fs::path> DXShareExtensionDataCenter::currentFiles() {
    std::vector<fs::path> files;
    auto folder = imagesFolderURL();
    if (!folder) return files;
    std::error_code ec;
    // Iteration ends quietly at the first error, such as a missing folder, and the files found so
    // far are returned.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    return files;
}

void DXShareExtensionDataCenter::removeTakenFiles(const std::vector<fs::path>& taken) {
    auto folder = imagesFolderURL();
    if (!folder) return;
    std::error_code ec;
    for (const auto& file : taken) fs::remove(file, ec);
    // What is left, by index; at one index the PDF is read first, as the
    // import does.
    std::multimap<std::pair<long, int>, fs::path> left;
    bool stray = false;
    for (const auto& file : currentFiles()) {
        long n = indexOfName(file);
        if (n < 0) {
            stray = true;
            continue;
        }
        left.emplace(std::make_pair(n, file.extension() == ".pdf" ? 0 : 1), file);
    }
    // With 2.pdf and 3.jpg left, the map yields them in that order and they become 0.pdf and
    // 1.jpg.
    long next = 0;
    for (const auto& [key, file] : left) {
        fs::path target = *folder / (std::to_string(next) + file.extension().string());
        // Lower indices are free by now, so a rename never replaces a file.
        if (target != file) {
            // A target that exists is left alone, since a rename could replace it, and next keeps
            // its value for the following file.
            if (fs::exists(target, ec)) continue;
            fs::rename(file, target, ec);
            if (ec) Log::warning("inbox file %@ not renumbered: %@", file.filename().string(), ec.message());
        }
        ++next;
    }
    // A stray is a regular file whose name gives no index; remove_all would delete it too, so it
    // keeps the folder.
    if (left.empty() && !stray) fs::remove_all(*folder, ec);
}
