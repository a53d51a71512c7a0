// Storing 12 MP text pages (3000 x 4243, rendered A4 in 11 point type) into
// a document, one after another as the scan flows do: the wall time from
// each store call to its "UpdateDocument", the time until the document
// queue has written every file, and the time until the search finds every
// page by its text (recognition on the page-text indexer's own queue).

#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderSearchMetaObj.h"
#include "Model/DXPageTextIndexer.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Vision/tests/TextPageFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

constexpr int kPages = 3;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StoreTwelveMegapixelPages(benchmark::State& state) {
    std::string root = (std::filesystem::temp_directory_path() / "fw-store-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
    pf::Sandbox::shared().setRoot(root);
    pf::ConsoleCapture quiet;

    std::vector<textpage::TextPage> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(textpage::renderTextPage(3000, 11, unsigned(100 + i)));

    double worstUpdate = 0, totalUpdate = 0, filesWritten = 0, searchable = 0;
    for (auto _ : state) {
        auto library = DXImageFolderArrayAgg::create();
        auto doc = library->createTempFolder();
        library->saveTempFolderWithModel(doc);
        int updates = 0;
        auto observer = pf::NotificationCenter::defaultCenter().addObserver(
            DXImageFolderAgg::kUpdateDocumentNotification, nullptr, [&](const pf::Notification&) { ++updates; });
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPages; ++i) {
            const auto storeStart = std::chrono::steady_clock::now();
            bool done = false;
            doc->addWithOriginalImage(pages[size_t(i)].image, pages[size_t(i)].image,
                                      std::make_shared<DXImageFolderImageInfoObj>(), [&](bool) { done = true; });
            pf::RunLoop::main().runUntil([&] { return done && updates == i + 1; }, 60);
            const double update = secondsSince(storeStart);
            worstUpdate = std::max(worstUpdate, update);
            totalUpdate += update;
        }
        DXImageFolderGlobalQueue::waitUntilAllOperationsAreFinished();
        filesWritten = secondsSince(start);
        DXPageTextIndexer::shared().waitUntilIdle();
        DXImageFolderSearchMetaObj::shared().waitForPendingAccesses();
        // Every page is found by a word of its own text.
        int found = 0;
        for (const auto& page : pages) {
            std::istringstream words(page.text);
            std::string word;
            for (int k = 0; k < 7; ++k) words >> word;  // a word from the first line
            bool answered = false;
            library->searchDocuments(word, [&](std::vector<DXImageFolderAggPtr> docs, std::string) {
                found += docs.empty() ? 0 : 1;
                answered = true;
            });
            pf::RunLoop::main().runUntil([&] { return answered; }, 60);
        }
        searchable = secondsSince(start);
        pf::NotificationCenter::defaultCenter().removeObserver(observer);
        if (found != kPages) state.SkipWithError("a page was not found by its text");
    }
    std::filesystem::remove_all(root);
    state.counters["update_document_worst_s"] = worstUpdate;
    state.counters["update_document_mean_s"] = totalUpdate / kPages;
    state.counters["files_written_s"] = filesWritten;
    state.counters["searchable_s"] = searchable;
}
BENCHMARK(BM_StoreTwelveMegapixelPages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
