// Hand-over file names: whatever the sibling edition leaves in the shared
// container ("zaza/home/<name>/args.plist" with its page list,
// "zaza/original/<files>"), the incoming hand-over writes only into the
// library's own folders, consumes the container, and a refused hand-over
// leaves no original behind.
//
// Input: names separated by newlines. The first is the document folder's
// name; the rest are its page list, each also given an original
// "<page>_original.png" and a picture "<page>.jpg" where it can be a file name.

#include "Cellarbase/Sources/DevKit/Language/LocalizableStrings.h"
#include "Model/DXAppGroupDataCenter.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderPathVal.h"
#include "Modules/Scan/Import/DXImageFolderGroupShareCenter.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Plist.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "fuzz/FuzzSandbox.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Center = DXImageFolderGroupShareCenter;

bool usableName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::set<fs::path> filesBelow(const fs::path& root) {
    std::set<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) out.insert(it->path());
    return out;
}

bool isBelow(const fs::path& path, const fs::path& folder) {
    const auto rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "hand-over: %s\n", what.c_str());
    std::abort();
}

// Made after the application object, so it goes before it at exit.
std::shared_ptr<pf::Window>& window() {
    static std::shared_ptr<pf::Window> shown;
    return shown;
}
std::vector<std::uint8_t> picture;

void setUp() {
    (void)fwfuzz::sandboxRoot();
    pf::RunLoop::main().setVirtualTime(true);
    pf::Application::shared().reset();
    LocalizableStrings::installBundled();
    window() = pf::Window::make();
    window()->setRootViewController(std::make_shared<pf::NavigationController>(std::make_shared<pf::ViewController>()));
    window()->makeKeyAndVisible();
    picture = pf::Image::fromMat(cv::Mat(6, 4, CV_8UC4, cv::Scalar(40, 90, 200, 255)))->pngData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (setUp(), true);
    (void)ready;
    std::vector<std::string> names;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= text.size() && names.size() < 9;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto zazaURL = DXAppGroupDataCenter::editionFolderURL(true);
    if (!zazaURL) fail("no shared container");
    const fs::path zaza = zazaURL->filePath();
    const fs::path root = fwfuzz::sandboxRoot();
    const fs::path home = DXImageFolderPathVal::homeFolderPath();
    const fs::path originals = DXImageFolderPathVal::originalFolderPath();

    // The sibling's hand-over.
    std::error_code ec;
    if (usableName(names[0])) {
        const fs::path folder = zaza / "home" / names[0];
        fs::create_directories(folder, ec);
        fs::create_directories(zaza / "original", ec);
        pf::Array list;
        pf::Dictionary record{{"version", 3}, {"tmpDocument", 0}, {"passwordRef", "sibling"}};
        for (std::size_t i = 1; i < names.size(); ++i) {
            list.emplace_back(names[i]);
            if (!usableName(names[i])) continue;
            record[names[i]] = pf::Dictionary{};
            pf::file::writeAtomically(folder / (names[i] + ".jpg"), picture);
            pf::file::writeAtomically(zaza / "original" / (names[i] + "_original.png"), picture);
        }
        record["imageNameAry"] = list;
        pf::plist::writeFile(folder / "args.plist", pf::Value(record));
    } else {
        fs::create_directories(zaza / "home", ec);
        fs::create_directories(zaza / "original", ec);
    }

    const auto before = filesBelow(root);
    const auto originalsBefore = filesBelow(originals);
    Center::shared().importHandedOverDocuments();
    if (!pf::RunLoop::main().runUntil([] { return !Center::shared().isLoading(); }, 30)) fail("the import never ended");
    // The preview opens a second after a hand-over that came in.
    pf::RunLoop::main().runFor(2);

    // Consumed either way, and nothing written outside the library, the
    // settings and the caches.
    if (fs::exists(zaza, ec)) fail("the hand-over was not consumed");
    const auto after = filesBelow(root);
    for (const auto& path : after) {
        if (before.count(path) || isBelow(path, home) || isBelow(path, originals)) continue;
        if (isBelow(path, root / "Library") || isBelow(path, root / "Caches") || isBelow(path, root / "tmp")) continue;
        fail("wrote " + path.lexically_relative(root).string() + " outside the library");
    }
    for (const auto& path : originalsBefore)
        if (!fs::exists(path, ec)) fail("an original that was there before is gone");

    // Back to an empty library for the next input.
    auto& library = DXImageFolderArrayAgg::shared();
    auto items = library.list;
    for (const auto& item : items)
        if (auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) library.deleteWithModel(doc);
    if (auto temp = library.temp()) library.deleteWithModel(temp);
    pf::RunLoop::main().runFor(1);
    if (auto nav = std::dynamic_pointer_cast<pf::NavigationController>(window()->rootViewController()))
        nav->popToRootViewControllerAnimated(false);
    fs::remove_all(originals, ec);
    fs::remove_all(home, ec);
    library.loadConfig();
    return 0;
}
