// The home screen over growing libraries (100, 1,000 and 5,000 documents of
// 3 pages each, written in their stored forms): from loading the library to
// a drawn grid whose visible covers have landed, and a page-text search
// over all pages. Goals: 1,000 documents open within 1 s, a search over
// their 3,000 pages answers within 200 ms. Counters give the cost per
// document.

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXHomeViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Render.h"
#include "Platform/UI/Window.h"
#include "bench/support/SampleLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// One data root per library size, written once and kept for the run.
void useLibrary(int documents) {
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, and both benchmarks use the same sizes; the static map lets all those calls share one
    // written library.
    static std::map<int, std::filesystem::path> roots;
    auto it = roots.find(documents);
    if (it == roots.end()) {
        auto root = std::filesystem::temp_directory_path() / ("fw-home-bench-" + std::to_string(documents) + "-" +
                                                              std::to_string(::getpid()));
        // Process ids are reused, so a folder of this name may be left from an earlier run and
        // would mix its documents into the new ones.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
        pf::Sandbox::shared().setRoot(root);
        samplelib::Options o;
        o.documents = documents;
        o.pagesPerDocument = 3;
        // Slots 9, 19 and so on become folders of three, so ten slots take 9 + 3 = 12 documents.
        // 100 documents give 84 top-level entries, 8 of them folders.
        o.folderEvery = 10;
        o.folderSize = 3;
        o.pageText = true;
        samplelib::write(o);
        it = roots.emplace(documents, root).first;
    }
    // Needed for a size already written too: the root may still point at another size's library.
    setenv("FOLIOWRIGHT_HOME", it->second.c_str(), 1);
    pf::Sandbox::shared().setRoot(it->second);
}

// Cells that are missing or of another class are passed over, and a grid with no visible items
// answers true, so the answer means something only after layout.
bool visibleCoversLanded(DXHomeViewController& home) {
    for (const auto& p : home.collectionView->indexPathsForVisibleItems()) {
        auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(home.collectionView->cellForItem(p));
        if (cell && !cell->coverImageView->image()) return false;
    }
    return true;
}

void BM_HomeOpenToDrawnGrid(benchmark::State& state) {
    const int documents = int(state.range(0));
    useLibrary(documents);
    auto& loop = pf::RunLoop::main();
    loop.setVirtualTime(true);
    for (auto _ : state) {
        pf::Application::shared().reset();
        auto window = pf::Window::make();
        window->makeKeyAndVisible();
        DXImageFolderArrayAgg::shared().loadConfig();
        auto home = DXHomeViewController::make();
        auto navigation = std::make_shared<DXBaseNavigationController>(home);
        window->setRootViewController(navigation);
        window->layoutTree();
        // Covers arrive while the loop runs; a snapshot taken straight after layout could draw
        // cells without them.
        loop.runUntil([&] { return visibleCoversLanded(*home); }, 30);
        auto image = pf::snapshotView(*window);
        benchmark::DoNotOptimize(image);
        // Teardown is left out of the time, and the loop is drained so that work left from this
        // iteration does not run inside the next one's.
        state.PauseTiming();
        window->setRootViewController(nullptr);
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["documents"] = documents;
    // The inverted rate is time per document in seconds: 1,000 documents at 0.5 s an iteration
    // give 0.0005, or 500 µs.
    state.counters["us_per_document"] =
        benchmark::Counter(double(documents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HomeSearchPageText(benchmark::State& state) {
    const int documents = int(state.range(0));
    useLibrary(documents);
    auto& loop = pf::RunLoop::main();
    loop.setVirtualTime(true);
    auto& library = DXImageFolderArrayAgg::shared();
    // The shared library may still hold another size's documents, so it is loaded again after the
    // root is set, outside the timed loop.
    library.loadConfig();
    std::size_t found = 0;
    for (auto _ : state) {
        bool done = false;
        // The sample text has this word only in documents whose index divides by ten: 100 of
        // 1,000, on all three pages of each.
        library.searchDocuments("receipt", [&](std::vector<DXImageFolderAggPtr> docs, std::string) {
            found = docs.size();
            done = true;
        });
        loop.runUntil([&] { return done; }, 30);
    }
    // The 3 must match pagesPerDocument in useLibrary.
    state.counters["pages"] = documents * 3;
    state.counters["matches"] = double(found);
    state.counters["us_per_document"] =
        benchmark::Counter(double(documents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Wall time counts the waits in runUntil, and us_per_document is worked out from it.
BENCHMARK(BM_HomeOpenToDrawnGrid)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HomeSearchPageText)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
