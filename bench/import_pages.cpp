// What an import costs per PDF page: drawing a US-letter page at the
// screen's scale 2 (1224 x 1584 pixels) and 3 (1836 x 2376 pixels).

#include "Modules/Scan/Import/DXImportFileManager.h"
#include "Modules/Scan/Import/DXPDFDocument.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

const std::filesystem::path kLetterPDF =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "Modules/Scan/Import/tests/fixtures/two-letter-pages.pdf";

void BM_LetterPageAtScale3(benchmark::State& state) {
    auto pdf = DXPDFDocument::open(kLetterPDF);
    if (!pdf) {
        state.SkipWithError("fixture PDF not found");
        return;
    }
    for (auto _ : state) {
        auto page = DXImportFileManager::pageImage(*pdf, 1, double(state.range(0)));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_LetterPageAtScale3)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
