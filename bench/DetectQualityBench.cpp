// Page-detection quality on generated photos, per kind of background: the
// mean Jaccard index of each still detector against the true page, beside
// the textbook detector's. Counters: "jaccard" (ours), "textbook", "found"
// (share of photos with an answer). Environment: FW_SCENES photos per
// background (default 20), FW_SCENE_SEED first seed (default 1000),
// FW_DETECT_METHOD (default mix; "live" runs the live path), FW_SCENE_DUMP a folder to write the photos
// and their outlines to, FW_SCENE_VARIETY "plain" for photos without the
// harder variations (default varied), FW_SCENE_SET "desk" for the photos of
// bench/DeskPhotos.h, a camera-model generator made apart from the detector
// (default "pages", bench/PageScenes.h), "shots" for the photos of
// bench/ShotPhotos.h, a third generator made apart from both, "rooms" for
// the photos of bench/RoomPhotos.h, a fourth made apart from the detector
// and the other three (a ray-traced room seen by a phone), FW_SCENE_FRAME
// "16:9" or "portrait" for other frames than 1600 x 1200 (for "shots" and
// "rooms" also "12mp" and "mixed", a frame per seed), FW_SCENE_CACHE a folder
// keeping the photos between runs, FW_SCENE_VERBOSE one line per photo,
// FW_SCENE_THREADS the threads OpenCV may use (default: all cores), so that
// several runs side by side do not crowd the machine.

#include "Modules/Scan/Detect/StillDetectMethods.h"
#include "Platform/ImageFilter/CIImage.h"
#include "Platform/Vision/RectangleDetection.h"
#include "bench/DeskPhotos.h"
#include "bench/PageScenes.h"
#include "bench/RoomPhotos.h"
#include "bench/ShotPhotos.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string envText(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The live path on a photo: reduced to a 640-pixel frame, sharpened, the
// live request at the live working size, the observation with the largest
// box kept. Corners in photo pixels.
std::optional<std::array<pf::Point, 4>> liveDetect(const cv::Mat& bgr) {
    cv::Mat bgra, small;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    double k = 640.0 / std::max(bgra.cols, bgra.rows);
    cv::resize(bgra, small, cv::Size(), k, k, cv::INTER_LINEAR);
    auto sharpened = pf::CIImage::withMat(small)->applyingFilter("CIUnsharpMask");
    auto o = pf::RectangleDetectionOptions::request(0.8f, 5, 0.3f, 0.25f, 20.0f);
    o.workingSide = pf::kLiveWorkingSide;
    const pf::RectangleObservation* best = nullptr;
    auto found = pf::detectRectangles(sharpened->pixels(), o);
    for (const auto& f : found)
        if (!best || f.boundingBox.size.width * f.boundingBox.size.height >
                         best->boundingBox.size.width * best->boundingBox.size.height)
            best = &f;
    if (!best) return std::nullopt;
    auto px = [&](pf::Point p) { return pf::Point{p.x * bgr.cols, (1 - p.y) * bgr.rows}; };
    return std::array<pf::Point, 4>{px(best->topLeft), px(best->topRight), px(best->bottomRight), px(best->bottomLeft)};
}

scenes::Variety variety() {
    return envText("FW_SCENE_VARIETY", "varied") == "plain" ? scenes::Variety::Plain : scenes::Variety::Varied;
}

bool deskSet() { return envText("FW_SCENE_SET", "pages") == "desk"; }
bool shotSet() { return envText("FW_SCENE_SET", "pages") == "shots"; }
bool roomSet() { return envText("FW_SCENE_SET", "pages") == "rooms"; }
std::string setPrefix() { return deskSet() ? "desk-" : shotSet() ? "shots-" : roomSet() ? "rooms-" : ""; }

std::string frameName() { return envText("FW_SCENE_FRAME", "4:3"); }

// A photo and, for the desk, shots and rooms sets, what went into it (paper, desk, effects).
struct Generated {
    scenes::Scene scene;
    std::string recipe;
};

Generated generate(int background, unsigned seed, cv::Size size) {
    if (shotSet()) {
        shots::Photo photo = shots::makePhoto(scenes::backgroundName(background), int(seed), size);
        Generated g;
        g.scene.background = background;
        g.scene.image = photo.image;
        for (int k = 0; k < 4; ++k) g.scene.corners[k] = photo.corners[k];
        g.recipe = photo.recipe;
        return g;
    }
    if (roomSet()) {
        rooms::Photo photo = rooms::makePhoto(background, int(seed), size);
        Generated g;
        g.scene.background = background;
        g.scene.image = photo.image;
        g.scene.corners = photo.corners;
        g.recipe = photo.recipe;
        return g;
    }
    if (!deskSet()) return {scenes::makeScene(background, seed, size, variety()), ""};
    desk::Photo photo = desk::makePhoto(background, seed, size);
    return {photo.scene, photo.recipe};
}

// FW_SCENE_CACHE: a folder keeping generated photos between runs.
Generated cachedScene(int background, unsigned seed) {
    const std::string cache = envText("FW_SCENE_CACHE", "");
    const cv::Size size = shotSet()   ? shots::frameSize(frameName(), int(seed))
                          : roomSet() ? rooms::frameSize(frameName(), int(seed))
                                      : desk::frameSize(frameName());
    if (cache.empty()) return generate(background, seed, size);
    std::string frame = frameName() == "4:3" ? "" : "-" + frameName();
    std::replace(frame.begin(), frame.end(), ':', 'x');
    const std::string stem = cache + "/" + setPrefix() + scenes::backgroundName(background) + "-" + std::to_string(seed) +
                             (setPrefix().empty() && variety() == scenes::Variety::Plain ? "-plain" : "") + frame;
    Generated g;
    g.scene.background = background;
    if (FILE* f = std::fopen((stem + ".txt").c_str(), "r")) {
        bool ok = true;
        for (auto& c : g.scene.corners) ok &= std::fscanf(f, "%f %f", &c.x, &c.y) == 2;
        char recipe[256] = "";
        if (ok && std::fscanf(f, "%255s", recipe) == 1) g.recipe = recipe;
        std::fclose(f);
        g.scene.image = cv::imread(stem + ".png");
        if (ok && !g.scene.image.empty()) return g;
    }
    g = generate(background, seed, size);
    std::filesystem::create_directories(cache);
    cv::imwrite(stem + ".png", g.scene.image);
    if (FILE* f = std::fopen((stem + ".txt").c_str(), "w")) {
        for (const auto& c : g.scene.corners) std::fprintf(f, "%.4f %.4f\n", c.x, c.y);
        if (!g.recipe.empty()) std::fprintf(f, "%s\n", g.recipe.c_str());
        std::fclose(f);
    }
    return g;
}

void drawOutline(cv::Mat& img, const scenes::Corners& c, cv::Scalar colour) {
    for (int i = 0; i < 4; ++i) cv::line(img, c[i], c[(i + 1) % 4], colour, 3, cv::LINE_AA);
}

void BM_DetectQuality(benchmark::State& state) {
    const int background = int(state.range(0));
    const int count = envInt("FW_SCENES", 20), first = envInt("FW_SCENE_SEED", 1000);
    const std::string method = envText("FW_DETECT_METHOD", StillDetectMethods::kDefault);
    const std::string dump = envText("FW_SCENE_DUMP", "");
    if (const int threads = envInt("FW_SCENE_THREADS", 0); threads > 0) cv::setNumThreads(threads);
    double ours = 0, textbook = 0, found = 0, worst = 1;
    for (auto _ : state) {
        ours = textbook = found = 0;
        for (int i = 0; i < count; ++i) {
            const unsigned seed = unsigned(first + i);
            const Generated generated = cachedScene(background, seed);
            const scenes::Scene& scene = generated.scene;
            auto image = pf::Image::fromMat(scene.image);
            auto corners = method == "live" ? liveDetect(scene.image) : StillDetectMethods::detect(image, method);
            std::optional<scenes::Corners> mine;
            if (corners) {
                scenes::Corners c;
                for (int k = 0; k < 4; ++k) c[k] = cv::Point2f(float((*corners)[k].x), float((*corners)[k].y));
                mine = c;
            }
            const double j = scenes::jaccard(scene.corners, mine);
            const auto tb = scenes::textbookDetect(scene.image);
            const double jt = scenes::jaccard(scene.corners, tb);
            ours += j, textbook += jt, found += mine ? 1 : 0;
            worst = std::min(worst, j);
            if (std::getenv("FW_SCENE_VERBOSE"))
                std::fprintf(stderr, "%s seed %u: ours %.3f textbook %.3f (corner off 90 by %.0f) %s\n",
                             scenes::backgroundName(background), seed, j, jt, scenes::cornerDeviation(scene.corners),
                             generated.recipe.c_str());
            if (!dump.empty()) {
                std::filesystem::create_directories(dump);
                cv::Mat shown = scene.image.clone();
                drawOutline(shown, scene.corners, {0, 255, 0});
                if (mine) drawOutline(shown, *mine, {0, 0, 255});
                char name[128];
                std::snprintf(name, sizeof name, "/%s%s-%u-%.3f.jpg", setPrefix().c_str(), scenes::backgroundName(background), seed, j);
                cv::imwrite(dump + name, shown);
            }
        }
    }
    state.SetLabel(scenes::backgroundName(background));
    state.counters["jaccard"] = ours / count;
    state.counters["textbook"] = textbook / count;
    state.counters["found"] = found / count;
    state.counters["worst"] = worst;
}
BENCHMARK(BM_DetectQuality)->DenseRange(0, scenes::kBackgroundCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
