// Page filters 0..8 through the filter entry point on a 2800 x 2100 page.

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The entry point reports analytics into the sandbox: keep it in a
// throw-away folder.
const bool kSandbox = [] {
    auto root = std::filesystem::temp_directory_path() / "fw-bench-engine";
    std::filesystem::create_directories(root);
    setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
    return true;
}();

const pf::ImagePtr& page() {
    static const pf::ImagePtr image = enginetest::documentImage(2800, 2100);
    return image;
}

void BM_FilterType(benchmark::State& state) {
    const long type = state.range(0);
    const auto& image = page();  // made before timing starts
    for (auto _ : state) {
        auto out = DXImageFolderEffectMaker::shared().applyFilter(image, type);
        if (!out) state.SkipWithError("filter gave no image");
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_FilterType)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
