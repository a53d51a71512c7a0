// The export tools from the command line:
//   fwtool pdf IMAGE... --out FILE [--pin PIN]   images to one PDF, a page per image at its own size
//   fwtool longimage IMAGE... --out FILE         images stacked into one long JPEG
//   fwtool topdf FILE [--out FILE]               office or HTML file to PDF
// Each also leaves its result where the app keeps it (<Caches>/iPDF for PDFs).

#include "Modules/Export/Convert/DXFileConverter.h"
#include "Modules/Export/LongImage/DXImageConverter.h"
#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "tools/fwtool/Command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool copyOut(const std::string& from, const std::string& out) {
    if (out.empty()) return true;
    std::error_code ec;
    fs::copy_file(from, out, fs::copy_options::overwrite_existing, ec);
    if (ec) std::fprintf(stderr, "fwtool: cannot write '%s': %s\n", out.c_str(), ec.message().c_str());
    return !ec;
}

int runPdf(const std::vector<std::string>& args) {
    auto inputs = fwPositionals(args);
    const std::string out = fwOption(args, "--out"), pin = fwOption(args, "--pin");
    if (inputs.empty() || out.empty()) {
        std::fprintf(stderr, "usage: fwtool pdf IMAGE... --out FILE [--pin PIN]\n");
        return kFwExitUsage;
    }
    const std::string name = fs::path(out).filename().string();
    auto& tool = DXSharePDFTool::shared();
    tool.setFixSize({0, 0});
    auto [ok, failed] = tool.createPDF(
        [&](std::int64_t i) {
            return i < std::int64_t(inputs.size()) ? DXSharePDFTool::PageData::fromFile(inputs[size_t(i)])
                                                   : DXSharePDFTool::PageData::end();
        },
        name, nullptr, pin.empty() ? std::nullopt : std::optional<std::string>(pin), 0, 0);
    for (auto i : failed) std::fprintf(stderr, "fwtool pdf: page %lld (%s) could not be read\n", (long long)i + 1,
                                       inputs[size_t(i)].c_str());
    if (!ok) {
        std::fprintf(stderr, "fwtool pdf: no PDF written\n");
        return kFwExitFailed;
    }
    if (!copyOut(DXSharePDFTool::pdfFolderPath() + "/" + name, out)) return kFwExitFailed;
    std::printf("%s\n", out.c_str());
    return failed.empty() ? kFwExitOK : kFwExitFailed;
}

int runLongImage(const std::vector<std::string>& args) {
    auto inputs = fwPositionals(args);
    const std::string out = fwOption(args, "--out");
    if (inputs.empty() || out.empty()) {
        std::fprintf(stderr, "usage: fwtool longimage IMAGE... --out FILE\n");
        return kFwExitUsage;
    }
    const bool ok = DXImageConverter::writeLongImage(out, [&](std::int64_t i) -> pf::ImagePtr {
        return i < std::int64_t(inputs.size()) ? pf::Image::fromFile(inputs[size_t(i)]) : nullptr;
    });
    if (!ok) {
        std::fprintf(stderr, "fwtool longimage: no image written (a page is unreadable, or the canvas is "
                             "thinner than 2 pixels or larger than 512 MiB)\n");
        return kFwExitFailed;
    }
    std::printf("%s\n", out.c_str());
    return kFwExitOK;
}

int runToPdf(const std::vector<std::string>& args) {
    auto inputs = fwPositionals(args);
    const std::string out = fwOption(args, "--out");
    if (inputs.size() != 1) {
        std::fprintf(stderr, "usage: fwtool topdf FILE [--out FILE]\n");
        return kFwExitUsage;
    }
    std::string why;
    auto path = DXFileConverter::convertNow(inputs[0], &why);
    if (!path) {
        std::fprintf(stderr, "fwtool topdf: %s\n", why.c_str());
        return kFwExitFailed;
    }
    if (!copyOut(*path, out)) return kFwExitFailed;
    std::printf("%s\n", out.empty() ? path->c_str() : out.c_str());
    return kFwExitOK;
}

FwCommand pdfCommand{"pdf", "IMAGE... --out FILE [--pin PIN]  images to one PDF", runPdf};
FwCommand longImageCommand{"longimage", "IMAGE... --out FILE  images stacked into one long JPEG", runLongImage};
FwCommand toPdfCommand{"topdf", "FILE [--out FILE]  office or HTML file to PDF", runToPdf};

}  // namespace
