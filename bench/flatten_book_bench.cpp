// Page flattening on generated book pages (a page wrapped round a cylinder,
// seen at an angle, words in a margin, a background round the page) of 10
// to 60 text lines. For each line count it flattens several varied pages
// and reports the share that flattens, the share of line bend removed
// (input bend against output bend, relative to the same page seen flat)
// and the processor time per page.

#include "DXPhotoEngine/Flatten/PageFlattener.h"
#include "DXPhotoEngine/Flatten/tests/BookPageGenerator.h"
#include "Platform/Foundation/Console.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kPagesPerCount = 10;

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

struct PageRun {
    cv::Mat photo;
    double flatBend = 0, bentBend = 0;
};

void BM_FlattenBookPage(benchmark::State& state) {
    const int lines = int(state.range(0));
    cv::setNumThreads(1);  // the goal is per page on one core
    std::vector<PageRun> pages;
    for (int i = 0; i < kPagesPerCount; ++i) {
        auto spec = flattentest::randomBookPage(lines, unsigned(i + 1));
        PageRun run;
        run.photo = flattentest::bookPagePhoto(spec, true);
        run.bentBend = flattentest::bookLineBend(run.photo);
        run.flatBend = flattentest::bookLineBend(flattentest::bookPagePhoto(spec, false));
        pages.push_back(std::move(run));
    }
    const char* dump = std::getenv("FLATTEN_BENCH_DUMP");
    pf::ConsoleCapture quiet;  // keep the progress lines out of the report
    double flattened = 0, bendIn = 0, bendOut = 0, bendFlat = 0, cpu = 0, worstCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < pages.size(); ++i) {
            const double start = cpuSeconds();
            std::string failure;
            cv::Mat flat = dewarp::flattenPage(pages[i].photo, &failure);
            const double spent = cpuSeconds() - start;
            cpu += spent;
            worstCpu = std::max(worstCpu, spent);
            ++runs;
            if (dump) {
                std::string base = std::string(dump) + "/book" + std::to_string(lines) + "_" + std::to_string(i);
                cv::Mat bgr;
                cv::cvtColor(pages[i].photo, bgr, cv::COLOR_RGBA2BGR);
                cv::resize(bgr, bgr, cv::Size(), 700.0 / bgr.rows, 700.0 / bgr.rows, cv::INTER_AREA);
                cv::imwrite(base + "_in.png", bgr);
                cv::Mat spans = dewarp::textLinePreview(pages[i].photo);
                cv::cvtColor(spans, spans, cv::COLOR_RGB2BGR);
                cv::imwrite(base + "_spans.png", spans);
                if (!flat.empty()) {
                    cv::cvtColor(flat, bgr, cv::COLOR_RGBA2BGR);
                    cv::resize(bgr, bgr, cv::Size(), 700.0 / bgr.rows, 700.0 / bgr.rows, cv::INTER_AREA);
                    cv::imwrite(base + "_out.png", bgr);
                }
            }
            const double after = flat.empty() ? -1 : flattentest::bookLineBend(flat);
            if (std::getenv("FLATTEN_BENCH_VERBOSE"))
                std::fprintf(stderr, "lines %d page %zu: bend in %.2f out %.2f flat %.2f, %.2f s %s\n", lines, i,
                             pages[i].bentBend, after, pages[i].flatBend, spent, failure.c_str());
            if (flat.empty()) continue;
            flattened += 1;
            // Summed over pages, so that a page with little bend does not
            // dominate the ratio.
            bendIn += pages[i].bentBend;
            bendOut += after;
            bendFlat += pages[i].flatBend;
        }
    }
    state.counters["flattened"] = flattened / runs;
    state.counters["bend_removed"] = bendIn > bendFlat ? (bendIn - bendOut) / (bendIn - bendFlat) : 0;
    state.counters["cpu_s_per_page"] = cpu / runs;
    state.counters["worst_cpu_s"] = worstCpu;
}
BENCHMARK(BM_FlattenBookPage)->DenseRange(10, 60, 10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
