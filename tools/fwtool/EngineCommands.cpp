// fwtool detect / warp / filter: the still-image page detectors, the image
// engine's perspective correction and page filters on image files.

#include "tools/fwtool/Command.h"

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Modules/Scan/Detect/StillDetectMethods.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageHeader.h"

#include <opencv2/imgproc.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

constexpr int kBadUsage = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "fwtool: %s\n", message.c_str());
    return kBadUsage;
}

// A step that ran on sound input and gave nothing.
int failStep(const std::string& message) {
    std::fprintf(stderr, "fwtool: %s\n", message.c_str());
    return kFwExitFailed;
}

std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The single positional IMAGE argument, decoded upright.
pf::ImagePtr loadImage(const std::vector<std::string>& args, std::string& error) {
    auto positionals = fwPositionals(args);
    if (positionals.size() != 1) {
        error = "expected one IMAGE argument";
        return nullptr;
    }
    const std::filesystem::path path = positionals[0];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read image '" + path.string() + "'";
        return nullptr;
    }
    auto image = pf::Image::fromFile(path);
    if (!image || image->mat().empty()) {
        auto why = pf::ImageHeader::refusal(pf::ImageHeader::probeFile(path));
        // A header that passes with no picture behind it is damaged or cut
        // off data (a JPEG cut off still decodes what is there).
        error = "cannot decode image '" + path.string() + "': " + (why ? *why : "its data is damaged or cut off");
        return nullptr;
    }
    // Engine coordinates are the image as displayed.
    return image->normalized();
}

bool writeImage(const pf::ImagePtr& image, const std::string& out) {
    std::string ext = std::filesystem::path(out).extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") return image->writeJPEG(out, 0.9);
    return image->writePNG(out);
}

// Photos larger than this are refused before they are read or decoded.
constexpr std::uintmax_t kMaxImageBytes = 256u << 20;
constexpr const char* kMaxImagePixels = "100000000";

int runDetect(const std::vector<std::string>& args) {
    std::string method = fwOption(args, "--method");
    if (method.empty()) method = StillDetectMethods::kDefault;
    if (!StillDetectMethods::isKnown(method)) {
        std::string known;
        for (const auto& n : StillDetectMethods::names()) known += (known.empty() ? "" : ", ") + n;
        return fail("unknown --method '" + method + "' (one of " + known + ")");
    }
    auto positionals = fwPositionals(args);
    if (positionals.size() == 1) {
        std::error_code ec;
        auto bytes = std::filesystem::file_size(positionals[0], ec);
        if (!ec && bytes > kMaxImageBytes)
            return fail("image '" + positionals[0] + "' is larger than " + std::to_string(kMaxImageBytes >> 20) + " MB");
    }
    // The decoder refuses images of more pixels than this.
    setenv("OPENCV_IO_MAX_IMAGE_PIXELS", kMaxImagePixels, 0);
    std::string error;
    auto image = loadImage(args, error);
    if (!image) return fail(error);
    std::optional<std::array<pf::Point, 4>> page;
    try {
        page = StillDetectMethods::detect(image, method);
    } catch (const std::exception& e) {
        return fail(std::string("detection failed: ") + e.what());
    }
    std::ostringstream out;
    out << "{\"found\": " << (page ? "true" : "false") << ", \"corners\": [";
    if (page) {
        for (int i = 0; i < 4; ++i) out << (i ? ", " : "") << "[" << (*page)[i].x << ", " << (*page)[i].y << "]";
    }
    out << "]}";
    std::printf("%s\n", out.str().c_str());
    return 0;
}

int runWarp(const std::vector<std::string>& args) {
    const std::string cornersText = fwOption(args, "--corners"), out = fwOption(args, "--out");
    if (cornersText.empty()) return fail("missing --corners x1,y1,x2,y2,x3,y3,x4,y4");
    if (out.empty()) return fail("missing --out FILE");
    std::vector<double> v;
    std::stringstream ss(cornersText);
    std::string item;
    while (std::getline(ss, item, ',')) {
        auto n = parseNumber(item);
        if (!n) return fail("bad corner value '" + item + "'");
        v.push_back(*n);
    }
    if (v.size() != 8) return fail("--corners needs eight numbers: top left, top right, bottom right, bottom left");
    std::string error;
    auto image = loadImage(args, error);
    if (!image) return fail(error);
    pf::Point tl{v[0], v[1]}, tr{v[2], v[3]}, br{v[4], v[5]}, bl{v[6], v[7]};
    auto warped = DXFilter::cgImageCropAndPerspectiveCorrection(image, tl, tr, bl, br);
    if (!warped) return failStep("the corners do not enclose a page of this image");
    if (!writeImage(warped, out)) return failStep("cannot write '" + out + "'");
    return kFwExitOK;
}

int runFilter(const std::vector<std::string>& args) {
    const std::string typeText = fwOption(args, "--type"), out = fwOption(args, "--out");
    if (typeText.empty()) return fail("missing --type N (0..8)");
    if (out.empty()) return fail("missing --out FILE");
    auto type = parseNumber(typeText);
    if (!type || *type != std::floor(*type) || *type < 0 || *type > 8) return fail("--type must be 0..8");
    std::string error;
    auto image = loadImage(args, error);
    if (!image) return fail(error);
    auto filtered = DXImageFolderEffectMaker::shared().applyFilter(image, long(*type));
    if (!filtered) return failStep("the filter gave no image");
    if (!writeImage(filtered, out)) return failStep("cannot write '" + out + "'");
    return kFwExitOK;
}

FwCommand detectCommand{"detect",
                        "IMAGE [--method mix|crop|vision|coreimage|once]  print the page corners found on a photo as JSON "
                        "(top left, top right, bottom right, bottom left, in pixels; mix by default: the page a "
                        "capture finds; crop: inset as the crop screen gets it)",
                        runDetect};
FwCommand warpCommand{"warp", "IMAGE --corners x1,y1,x2,y2,x3,y3,x4,y4 --out FILE  correct a page's perspective",
                      runWarp};
FwCommand filterCommand{"filter", "IMAGE --type N --out FILE  apply page filter N (0..8)", runFilter};

}  // namespace
