// Perspective correction of a 4032 x 3024 photo, and the corner finder on a
// 4032 x 3024 photo and a 1280 x 720 frame.

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageLab.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"

#include <benchmark/benchmark.h>

namespace {

// Corners run clockwise from the top left as fractions of the frame, so the same tilted page
// scales to any size: at 4032 x 3024 the top left lands at (887.04, 302.4).
pf::ImagePtr photo(int w, int h) {
    const std::array<cv::Point2f, 4> corners = {cv::Point2f(0.22f * w, 0.1f * h), {0.8f * w, 0.16f * h},
                                                {0.74f * w, 0.9f * h}, {0.18f * w, 0.84f * h}};
    return enginetest::imageOf(enginetest::photographedPage(enginetest::documentPage(1500, 2000), w, h, corners));
}

// Built on the first call and then shared, so the benchmarks using it pay for drawing the page
// once.
const pf::ImagePtr& largePhoto() {
    static const pf::ImagePtr image = photo(4032, 3024);
    return image;
}

void BM_PerspectiveCorrection(benchmark::State& state) {
    const double w = 4032, h = 3024;
    // These fractions must match those in photo(), or the quad no longer lies on the drawn page's
    // corners.
    pf::Point tl{0.22 * w, 0.1 * h}, tr{0.8 * w, 0.16 * h}, br{0.74 * w, 0.9 * h}, bl{0.18 * w, 0.84 * h};
    const auto& image = largePhoto();  // made before timing starts
    // The bottom left goes before the bottom right here, unlike the clockwise order in photo();
    // swapping them would cross the quad's sides.
    for (auto _ : state) benchmark::DoNotOptimize(DXFilter::cgImageCropAndPerspectiveCorrection(image, tl, tr, bl, br));
}

void BM_CropAndWarp(benchmark::State& state) {
    const double w = 4032, h = 3024;
    pf::Point tl{0.22 * w, 0.1 * h}, tr{0.8 * w, 0.16 * h}, br{0.74 * w, 0.9 * h}, bl{0.18 * w, 0.84 * h};
    const auto& image = largePhoto();
    for (auto _ : state) benchmark::DoNotOptimize(DXFilter::cropAndWarpImage(image, tl, tr, bl, br));
}

// Uses the same 30 and 0.003 as the frame benchmark, so the two differ only in their input image.
void BM_CornerFinderPhoto(benchmark::State& state) {
    const auto& image = largePhoto();
    for (auto _ : state) benchmark::DoNotOptimize(DXImageLab::findTurningPoints(image, 30, 0.003));
}

void BM_CornerFinderFrame(benchmark::State& state) {
    // Static because the library may call this function several times while settling the iteration
    // count.
    static const pf::ImagePtr frame = photo(1280, 720);
    for (auto _ : state) benchmark::DoNotOptimize(DXImageLab::findTurningPoints(frame, 30, 0.003));
}

}  // namespace

// Wall time drives the iteration count, since the main thread's CPU time would miss work done on
// other threads.
BENCHMARK(BM_PerspectiveCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropAndWarp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CornerFinderPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CornerFinderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
