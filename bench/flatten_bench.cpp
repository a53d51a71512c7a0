// Page flattening of a 2800 x 2100 photo of a curved text page: detection
// and model fitting on the working image, then the full-size remap.

#include "DXPhotoEngine/Flatten/PageFlattener.h"
#include "DXPhotoEngine/Flatten/tests/CurvedPageFixture.h"
#include "Platform/Foundation/Console.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FlattenCurvedPage(benchmark::State& state) {
    flattentest::PageLayout layout;
    layout.size = {2800, 2100};
    layout.lines = 10;
    layout.lineSpacing = 0.08;
    layout.marginX = 0.2;
    cv::Mat photo = flattentest::curvedPhoto(layout);
    pf::ConsoleCapture quiet;  // keep the progress lines out of the report
    for (auto _ : state) {
        cv::Mat flat = dewarp::flattenPage(photo);
        if (flat.empty()) {
            state.SkipWithError("flattening failed");
            break;
        }
        benchmark::DoNotOptimize(flat.data);
    }
}
BENCHMARK(BM_FlattenCurvedPage)->Unit(benchmark::kMillisecond);

}  // namespace
