// Page detection speed: the still path (the mixed detection a capture runs,
// including the reduction to 2800 pixels) on a 4032 x 3024 photo, and the
// live path on a 1280 x 720 camera frame (sharpened, then the live request at
// the live working size), plus tracking a held page on such a frame.

#include "Modules/Scan/Detect/StillDetectMethods.h"
#include "Platform/ImageFilter/CIImage.h"
#include "Platform/Vision/RectangleDetection.h"
#include "bench/PageScenes.h"

#include <benchmark/benchmark.h>

namespace {

const scenes::Scene& photo() {
    static const scenes::Scene s = scenes::makeScene(scenes::Wood, 7, {4032, 3024});
    return s;
}

const scenes::Scene& frame() {
    static const scenes::Scene s = scenes::makeScene(scenes::Clutter, 11, {1280, 720});
    return s;
}

void BM_StillPathMix4032x3024(benchmark::State& state) {
    auto image = pf::Image::fromMat(photo().image);
    int found = 0;
    for (auto _ : state) {
        auto corners = StillDetectMethods::detect(image, StillDetectMethods::kDefault);
        found += corners.has_value();
        benchmark::DoNotOptimize(corners);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_StillPathMix4032x3024)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

pf::RectangleDetectionOptions liveOptions() {
    auto o = pf::RectangleDetectionOptions::request(0.8f, 5, 0.3f, 0.25f, 20.0f);
    o.workingSide = pf::kLiveWorkingSide;
    return o;
}

void BM_LivePathFrame1280x720(benchmark::State& state) {
    cv::Mat bgra;
    cv::cvtColor(frame().image, bgra, cv::COLOR_BGR2BGRA);
    int found = 0;
    for (auto _ : state) {
        // The frame is reduced to the live size before it is sharpened.
        cv::Mat small;
        cv::resize(bgra, small, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
        auto sharpened = pf::CIImage::withMat(small)->applyingFilter("CIUnsharpMask");
        auto observations = pf::detectRectangles(sharpened->pixels(), liveOptions());
        found += !observations.empty();
        benchmark::DoNotOptimize(observations);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_LivePathFrame1280x720)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_LiveTrackFrame1280x720(benchmark::State& state) {
    cv::Mat bgra;
    cv::cvtColor(frame().image, bgra, cv::COLOR_BGR2BGRA);
    auto seed = pf::detectRectangles(bgra, liveOptions());
    if (seed.empty()) {
        state.SkipWithError("no page to track");
        return;
    }
    pf::RectangleTracker tracker(seed.front());
    int held = 0;
    for (auto _ : state) {
        auto tracked = tracker.track(bgra);
        held += tracked.has_value();
        benchmark::DoNotOptimize(tracked);
    }
    state.counters["held"] = double(held) / double(state.iterations());
}
BENCHMARK(BM_LiveTrackFrame1280x720)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

namespace {

// The parts of the still path: sharpening and the rectangle request on the
// photo as a capture reduces it (2800 x 2100).
const cv::Mat& reducedPhoto() {
    static const cv::Mat m = [] {
        cv::Mat bgra, small;
        cv::cvtColor(photo().image, bgra, cv::COLOR_BGR2BGRA);
        cv::resize(bgra, small, cv::Size(2800, 2100), 0, 0, cv::INTER_AREA);
        return small;
    }();
    return m;
}

void BM_StillSharpen2800x2100(benchmark::State& state) {
    auto image = pf::CIImage::withMat(reducedPhoto());
    for (auto _ : state) benchmark::DoNotOptimize(image->applyingFilter("CIUnsharpMask"));
}
BENCHMARK(BM_StillSharpen2800x2100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StillRequest2800x2100(benchmark::State& state) {
    auto o = pf::RectangleDetectionOptions::request(0.8f, 15, 0.3f, 0.25f, 20.0f);
    for (auto _ : state) benchmark::DoNotOptimize(pf::detectRectangles(reducedPhoto(), o));
}
BENCHMARK(BM_StillRequest2800x2100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

