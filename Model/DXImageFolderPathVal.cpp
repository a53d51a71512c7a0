/*
 * Locates and creates the folders of the document store and claims a folder for each new document.
 * generateDocumentName() reads the last short form from the user defaults, lets nextShortForm()
 * count on from it and stores the new one only once its folder has been created. An empty path
 * stands for a documents folder that is not available.
 */
#include "Model/DXImageFolderPathVal.h"

#include "Model/Support/DXModelSupport.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Foundation/UserDefaults.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string DXImageFolderPathVal::documentsPath() {
    auto docs = pf::Sandbox::shared().documents();
    return docs.empty() ? std::string() : docs.string();
}

std::string DXImageFolderPathVal::documentsSubfolderPath(const std::string& suffix) {
    std::string docs = documentsPath();
    if (docs.empty()) return {};
    std::string path = docs + suffix;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present. The path is returned whether or not creation worked.
    if (!fs::exists(fs::symlink_status(path, ec))) fs::create_directories(path, ec);
    return path;
}

std::string DXImageFolderPathVal::homeFolderPath() { return documentsSubfolderPath("/HomeFolder"); }

std::string DXImageFolderPathVal::originalFolderPath() { return documentsSubfolderPath("/OriginalFolder"); }

namespace {

// Runs of spaces are not merged. There is always at least one part, so nextShortForm() can call
// parts.back() even when the text has no space.
std::vector<std::string> splitAtSpaces(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto pos = s.find(' ', start);
        parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace

// If previous is today's date with "07", the result ends in "08"; "99" is followed by "100",
// because %02 sets only a minimum width. Another date, or a last part that is not a whole number
// of at least 1, starts again at "01".
std::string DXImageFolderPathVal::nextShortForm(const std::string& today, const std::string& previous) {
    std::string counter = "01";
    if (!previous.empty()) {
        auto parts = splitAtSpaces(previous);
        const std::string& last = parts.back();
        long long v = 0;
        auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), v);
        bool parsed = ec == std::errc() && ptr == last.data() + last.size() && !last.empty();
        if (parts.size() >= 2 && parts.front() == today && parsed && v >= 1) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02lld", v + 1);
            counter = buf;
        }
    }
    return today + " " + counter;
}

std::string DXImageFolderPathVal::generateDocumentName() {
    // One generator at a time, so two callers never claim the same folder.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);

    std::string today = dxmodel::formatLocalDate(dxmodel::currentMilliseconds(), "MM-dd-yy");
    auto& defaults = pf::UserDefaults::standard();
    std::string previous = defaults.stringForKey(kPreviousDocumentNameKey).value_or("");
    std::string home = homeFolderPath();

    // A folder of that name may already exist (a document renamed by the
    // user to exactly this text): reusing it would overwrite that document's
    // record, so the counter moves on until a new folder can be made.
    std::string name;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string shortForm = nextShortForm(today, previous);
        name = std::string(kNamePrefix) + " " + shortForm;
        // Without a documents folder there is nothing to claim, so the name is not recorded and a
        // later call may return it again.
        if (home.empty()) return name;
        std::error_code ec;
        fs::path path = fs::path(home) / name;
        if (fs::exists(fs::symlink_status(path, ec))) {
            // Only the local value moves on; the user default changes when a folder is really
            // made.
            previous = shortForm;
            continue;
        }
        if (fs::create_directory(path, ec)) {
            defaults.setString(shortForm, kPreviousDocumentNameKey);
            return name;
        }
        // The path may have appeared between the check above and create_directory, in which case
        // the name counts as taken.
        if (fs::exists(fs::symlink_status(path, ec))) {
            previous = shortForm;
            continue;
        }
        return name;  // creation failed for another reason; later writes log it
    }
    return name;
}
