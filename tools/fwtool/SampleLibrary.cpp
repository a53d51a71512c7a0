// fwtool sample-library ROOT [--documents N] [--pages N] [--folders]
//                            [--old-records] [--jpeg-thumbs] [--through-model]
// writes a library under the data root ROOT to look at in the app. By
// default it writes the stored forms directly (as an older app or another
// copy leaves them: virtual folders with --folders, records without
// "version" with --old-records, JPEG data in "_thumb.png" with
// --jpeg-thumbs); --through-model makes the documents with the library's own
// calls, as the app does when pages are added.

#include "tools/fwtool/Command.h"

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "bench/support/SampleLibrary.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Exit statuses of this command: bad usage for a wrong number of roots or an option out of range,
// write failed for a root that cannot be made or already holds a library.
constexpr int kBadUsage = 2;
constexpr int kWriteFailed = 1;
constexpr int kMaxDocuments = 100000;
constexpr int kMaxPages = 100;

bool flag(const std::vector<std::string>& args, const std::string& name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

// Empty text is how fwOption reports an absent option, so it yields the fallback. Otherwise the
// whole text must be one number in 0..max: with max 100, "12x" fails because parsing stops at the
// x, "-1" fails the lower bound and "101" the upper. After a false return, out may already hold
// the rejected value.
bool number(const std::string& text, int fallback, int max, int& out) {
    if (text.empty()) {
        out = fallback;
        return true;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= max;
}

int throughModel(int documents, int pages) {
    auto& library = DXImageFolderArrayAgg::shared();
    library.loadConfig();
    for (int d = 0; d < documents; ++d) {
        auto doc = library.createTempFolder();
        int written = 0;
        for (int p = 0; p < pages; ++p) {
            cv::Mat bgr = samplelib::thumbnail(d, p, 600, 808);
            cv::Mat bgra;
            cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
            DXImageFolderAgg::addImportedImage(pf::Image::fromMat(bgra), doc, [&](bool ok) { written += ok ? 1 : 0; });
        }
        // Pages arrive through the main loop, so it has to run until the document counts them all;
        // with zero pages the condition holds at once.
        pf::RunLoop::main().runUntil([&] { return doc->pageCount() == std::size_t(pages); }, 60);
        doc->setIsDraft(false);
        library.saveTempFolderWithModel(doc);
    }
    // The queue is drained first and the main loop second, so work that the operations post to the
    // loop is done before the list is counted.
    DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
    pf::RunLoop::main().runUntilIdle();
    // This is the length of the library's list, not a count of the documents made by this run.
    std::printf("wrote %zu library entries through the model\n", library.list.size());
    return 0;
}

int runSampleLibrary(const std::vector<std::string>& args) {
    auto positionals = fwPositionals(args);
    if (positionals.size() != 1) {
        std::fprintf(stderr, "fwtool: sample-library needs one data root\n");
        return kBadUsage;
    }
    samplelib::Options o;
    if (!number(fwOption(args, "--documents"), 5, kMaxDocuments, o.documents) ||
        !number(fwOption(args, "--pages"), 3, kMaxPages, o.pagesPerDocument)) {
        std::fprintf(stderr, "fwtool: --documents takes 0..%d and --pages 0..%d\n", kMaxDocuments, kMaxPages);
        return kBadUsage;
    }
    // Made absolute first, so the environment variable and the sandbox get a path that does not
    // depend on the working directory.
    std::filesystem::path root = std::filesystem::absolute(positionals.front());
    std::error_code ec;
    // The error code decides, since create_directories also returns false for a folder that
    // already exists.
    std::filesystem::create_directories(root, ec);
    if (ec) {
        std::fprintf(stderr, "fwtool: cannot make the data root %s: %s\n", root.c_str(), ec.message().c_str());
        return kWriteFailed;
    }
    setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
    pf::Sandbox::shared().setRoot(root);
    pf::RunLoop::main().setVirtualTime(true);
    // Leaves before the check for an existing library and before the stored-form flags are read,
    // so neither applies to this path.
    if (flag(args, "--through-model")) return throughModel(o.documents, o.pagesPerDocument);
    if (std::filesystem::exists(root / "Documents" / "HomeFolder" / "config.plist")) {
        std::fprintf(stderr, "fwtool: %s already holds a library; choose an empty root\n", root.c_str());
        return kWriteFailed;
    }
    if (flag(args, "--folders")) o.folderEvery = 3;
    o.withVersion = !flag(args, "--old-records");
    o.jpegThumbs = flag(args, "--jpeg-thumbs");
    o.pageText = true;
    auto names = samplelib::write(o);
    std::printf("wrote %zu documents in the stored forms\n", names.size());
    return 0;
}

}  // namespace

// Constructed before main runs, which puts the command in the registry in time for the lookup.
FwCommand sampleLibraryCommand{"sample-library",
                               "ROOT [--documents N] [--pages N] [--folders] [--old-records] [--jpeg-thumbs] "
                               "[--through-model]  write a library to look at",
                               runSampleLibrary};
