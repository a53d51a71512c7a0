// File names in the import inbox and of files opened in the app. The inbox
// holds whatever the share extension or a damaged run left there; listing,
// numbering and renumbering it never loses or duplicates a file, and a file
// opened under any name lands in the inbox under "<n>.pdf" or "<n>.jpg" and
// nowhere else.
//
// Input: names separated by newlines. The first is the opened file's name;
// the rest are files already waiting in the inbox.

#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/URL.h"
#include "fuzz/FuzzSandbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool usableName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Every file under `root` with its content.
std::map<fs::path, std::string> contents(const fs::path& root) {
    std::map<fs::path, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) {
            auto bytes = pf::file::readBytes(it->path());
            out[it->path()] = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
        }
    return out;
}

std::multiset<std::string> values(const std::map<fs::path, std::string>& files) {
    std::multiset<std::string> out;
    for (const auto& [path, text] : files) out.insert(text);
    return out;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "inbox: %s\n", what);
    std::abort();
}

bool isIndexName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = name.substr(dot), stem = name.substr(0, dot);
    if (ext != ".pdf" && ext != ".jpg") return false;
    if (stem.size() > 9 || (stem.size() > 1 && stem[0] == '0')) return false;
    for (char c : stem)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = fwfuzz::sandboxRoot();
    auto inbox = DXShareExtensionDataCenter::imagesFolderURL();
    if (!inbox) fail("no inbox folder");
    const fs::path outside = root / "Opened";
    std::error_code ec;
    fs::remove_all(*inbox, ec);
    fs::remove_all(outside, ec);

    std::vector<std::string> names;
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= text.size() && names.size() < 13;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (names.empty()) return 0;

    // Waiting files, each with a distinct content.
    for (std::size_t i = 1; i < names.size(); ++i)
        if (usableName(names[i])) pf::file::writeAtomically(*inbox / names[i], "waiting " + std::to_string(i));

    // Listing and numbering.
    const auto before = contents(root);
    const long next = DXShareExtensionDataCenter::nextFreeIndex();
    for (long n = 0; n < next; ++n)
        if (!DXShareExtensionDataCenter::itemAtIndex(n)) fail("an index below the next free one has no file");
    if (DXShareExtensionDataCenter::itemAtIndex(next)) fail("the next free index has a file");
    if (DXShareExtensionDataCenter::currentFiles().size() != [&] {
            std::size_t n = 0;
            for (const auto& [path, t] : before) n += path.parent_path() == *inbox;
            return n;
        }())
        fail("the inbox listing misses files");

    // An opened file: accepted ones land as the next index, and nothing else
    // changes anywhere under the root.
    if (usableName(names[0])) {
        const fs::path opened = outside / names[0];
        fs::create_directories(outside, ec);
        pf::file::writeAtomically(opened, std::string("opened"));
        const auto withOpened = contents(root);
        const bool copied = DXImportFileManager::copyOpenedFile(pf::URL::fileURL(opened));
        auto after = contents(root);
        const auto kind = DXImportFileManager::acceptedKind(pf::URL::fileURL(opened).pathExtension());
        if (copied != bool(kind)) fail("an opened file's acceptance and its copy disagree");
        if (copied) {
            const fs::path landed = *inbox / (std::to_string(next) + (*kind == DXImportFileManager::FileKind::pdf ? ".pdf" : ".jpg"));
            auto it = after.find(landed);
            if (it == after.end() || it->second != "opened") fail("the opened file is not at the next index");
            after.erase(it);
        }
        if (after != withOpened) fail("copying an opened file changed other files");
        fs::remove_all(outside, ec);
    }

    // Taking the first item renumbers the rest without losing one.
    const auto listed = contents(*inbox);
    if (auto first = DXShareExtensionDataCenter::itemAtIndex(0)) {
        auto expected = values(listed);
        expected.erase(expected.find(listed.at(*first)));
        DXShareExtensionDataCenter::removeTakenFiles({*first});
        const auto left = contents(*inbox);
        if (values(left) != expected) fail("renumbering lost or duplicated a file");
        // Numbered files are consecutive again, so the next import reads them all.
        long numbered = 0;
        for (const auto& [path, t] : left) numbered += isIndexName(path.filename().string());
        long reachable = 0;
        for (long n = 0; DXShareExtensionDataCenter::itemAtIndex(n); ++n)
            for (const char* ext : {".pdf", ".jpg"}) reachable += fs::exists(*inbox / (std::to_string(n) + ext), ec);
        if (reachable != numbered) fail("renumbering left a gap: some files are never imported");
    }
    return 0;
}
