// fwtool render DOCUMENT_FOLDER INDEX --out FILE: renders one page of a
// document on disk through the page renderer, as the app shows and exports it.
//
// DOCUMENT_FOLDER is <root>/Documents/HomeFolder/<document>; the sandbox root
// is taken from it so the page's original in <root>/Documents/OriginalFolder
// is found.

#include "tools/fwtool/Command.h"

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

constexpr int kBadUsage = kFwExitUsage;
constexpr int kRenderFailed = kFwExitFailed;
constexpr double kRenderTimeoutSeconds = 600;

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "fwtool: %s\n", message.c_str());
    return code;
}

// Which input of the page kept it from rendering: its original photo
// missing or damaged, else the page record's corners or filters.
std::string whyNoRender(DXImageFolderAgg& document, long index) {
    auto page = document.nameWithIndex(index);
    if (!page) return "the document has no page " + std::to_string(index);
    const std::filesystem::path original = DXImageFolderAgg::originalBackupPath(*page);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(original, ec)) return "its original '" + original.string() + "' is missing";
    if (auto why = pf::ImageHeader::refusal(pf::ImageHeader::probeFile(original)))
        return "its original '" + original.string() + "' is damaged: " + *why;
    if (!pf::Image::fromFile(original)) return "its original '" + original.string() + "' is damaged: it does not decode";
    std::string reason = "its record in '" + (std::filesystem::path(document.folderPath()) / DXImageFolderAgg::modifiedDictName).string() +
                         "' gives corners or filters that make no image";
    if (document.recordWasDamaged()) reason += " (the record was damaged and kept aside)";
    return reason;
}

int runRender(const std::vector<std::string>& args) {
    // This thread is the app's main thread: bind the main loop to it before
    // any queue can touch it.
    pf::RunLoop::main();
    auto positionals = fwPositionals(args);
    const std::string out = fwOption(args, "--out");
    if (positionals.size() != 2 || out.empty()) return fail(kBadUsage, "usage: render DOCUMENT_FOLDER INDEX --out FILE");
    long index = -1;
    const std::string& indexText = positionals[1];
    auto [ptr, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    if (ec != std::errc() || ptr != indexText.data() + indexText.size() || index < 0)
        return fail(kBadUsage, "INDEX must be a page number from 0");

    std::error_code fsError;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(positionals[0], fsError);
    if (fsError || !std::filesystem::is_directory(folder, fsError))
        return fail(kBadUsage, "no document folder '" + positionals[0] + "'");
    const std::filesystem::path home = folder.parent_path(), documents = home.parent_path();
    if (home.filename() != "HomeFolder" || documents.filename() != "Documents")
        return fail(kBadUsage, "'" + folder.string() + "' is not inside Documents/HomeFolder");
    pf::Sandbox::shared().setRoot(documents.parent_path());

    auto document = DXImageFolderAgg::loadWithName(folder.filename().string());
    if (!document) return fail(kRenderFailed, "cannot load document '" + folder.filename().string() + "'");
    if (static_cast<std::size_t>(index) >= document->pageCount())
        return fail(kBadUsage, "the document has " + std::to_string(document->pageCount()) + " pages");
    auto info = document->imageModifiedInfoWithIndex(index);

    std::optional<pf::ImagePtr> result;
    DXImageFolderEffectMaker::shared().makeWithModel(document, index, info,
                                                     [&](const pf::ImagePtr& image) { result = image; });
    pf::RunLoop::main().runUntil([&] { return result.has_value(); }, kRenderTimeoutSeconds);
    if (!result || !pf::hasBitmap(*result)) return fail(kRenderFailed, "the page did not render: " + whyNoRender(*document, index));

    std::string ext = std::filesystem::path(out).extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool written = (ext == ".jpg" || ext == ".jpeg") ? (*result)->writeJPEG(out, 0.9) : (*result)->writePNG(out);
    if (!written) return fail(kRenderFailed, "cannot write '" + out + "'");
    std::printf("%s: %d x %d\n", out.c_str(), (*result)->pixelWidth(), (*result)->pixelHeight());
    return 0;
}

FwCommand renderCommand{"render", "DOCUMENT_FOLDER INDEX --out FILE  render one page of a document", runRender};

}  // namespace
