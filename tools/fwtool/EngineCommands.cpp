// fwtool detect / warp / filter: the image engine's corner finder,
// perspective correction and page filters on image files.

#include "tools/fwtool/Command.h"

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/DXImageLab.h"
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
// The camera's still detection settings for the corner finder.
constexpr std::size_t kLimited = 30;
constexpr double kMinAreaFraction = 0.003;
// A page covers at least this share of the photo.
constexpr double kMinPageFraction = 0.05;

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
        error = "cannot decode image '" + path.string() + "'" + (why ? ": " + *why : std::string());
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

// The page among the finder's polygons: the convex four-cornered outline of
// at least kMinPageFraction of the photo that is brightest inside (paper is
// lighter than the surface it lies on). Corners come out top left, top right,
// bottom right, bottom left.
std::optional<std::array<cv::Point2f, 4>> pickPage(const pf::ImagePtr& image, const std::vector<DXPolygon>& polygons) {
    cv::Mat grey;
    cv::cvtColor(image->uprightBGRA(), grey, cv::COLOR_BGRA2GRAY);
    const double minArea = kMinPageFraction * grey.total();
    double bestScore = -1;
    std::optional<std::array<cv::Point2f, 4>> best;
    for (const auto& polygon : polygons) {
        if (polygon.size() != 4) continue;
        std::vector<cv::Point> pts;
        for (const auto& p : polygon) pts.emplace_back(int(p.x), int(p.y));
        if (!cv::isContourConvex(pts) || cv::contourArea(pts) < minArea) continue;
        cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8UC1);
        cv::fillConvexPoly(mask, pts, cv::Scalar(255));
        double score = cv::mean(grey, mask)[0];
        if (score <= bestScore) continue;
        bestScore = score;
        // Order: top left has the smallest x + y, bottom right the largest;
        // top right the smallest y − x, bottom left the largest.
        std::array<cv::Point2f, 4> c;
        auto sum = [](const pf::Point& p) { return p.x + p.y; };
        auto diff = [](const pf::Point& p) { return p.y - p.x; };
        auto pick = [&](auto key, bool smallest) {
            const pf::Point* chosen = &polygon[0];
            for (const auto& p : polygon)
                if (smallest ? key(p) < key(*chosen) : key(p) > key(*chosen)) chosen = &p;
            return cv::Point2f(float(chosen->x), float(chosen->y));
        };
        c[0] = pick(sum, true);
        c[1] = pick(diff, true);
        c[2] = pick(sum, false);
        c[3] = pick(diff, false);
        best = c;
    }
    return best;
}

int runDetect(const std::vector<std::string>& args) {
    std::string error;
    auto image = loadImage(args, error);
    if (!image) return fail(error);
    auto polygons = DXImageLab::findTurningPoints(image, kLimited, kMinAreaFraction);
    auto page = pickPage(image, polygons);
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

FwCommand detectCommand{"detect", "IMAGE  print the page corners found on a photo as JSON", runDetect};
FwCommand warpCommand{"warp", "IMAGE --corners x1,y1,x2,y2,x3,y3,x4,y4 --out FILE  correct a page's perspective",
                      runWarp};
FwCommand filterCommand{"filter", "IMAGE --type N --out FILE  apply page filter N (0..8)", runFilter};

}  // namespace
