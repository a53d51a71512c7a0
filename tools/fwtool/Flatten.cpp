// fwtool flatten IMAGE --out FILE: flattens a photographed curved page from
// its text lines and writes the result (PNG, or JPEG for .jpg/.jpeg).

#include "DXPhotoEngine/Flatten/ImageFlattening.h"
#include "tools/fwtool/Command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

constexpr double kJpegQuality = 0.9;

int runFlatten(const std::vector<std::string>& args) {
    auto positionals = fwPositionals(args);
    std::string out = fwOption(args, "--out");
    if (positionals.size() != 1 || out.empty()) {
        std::fprintf(stderr, "usage: fwtool flatten IMAGE --out FILE\n");
        return 2;
    }
    pf::ImagePtr image = pf::Image::fromFile(positionals[0]);
    if (!image) {
        std::fprintf(stderr, "fwtool flatten: cannot read image '%s'\n", positionals[0].c_str());
        return 2;
    }
    std::string failure;
    pf::ImagePtr flat = pageDewarp(*image, &failure);
    if (!flat) {
        if (failure.empty()) failure = "flattening failed";
        std::fprintf(stderr, "fwtool flatten: the page could not be flattened: %s\n", failure.c_str());
        return 1;
    }
    std::string ext = std::filesystem::path(out).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    bool written = (ext == ".jpg" || ext == ".jpeg") ? flat->writeJPEG(out, kJpegQuality) : flat->writePNG(out);
    if (!written) {
        std::fprintf(stderr, "fwtool flatten: cannot write '%s'\n", out.c_str());
        return 1;
    }
    return 0;
}

FwCommand flattenCommand{"flatten", "IMAGE --out FILE  flatten a curved page from its text lines", runFlatten};

}  // namespace
