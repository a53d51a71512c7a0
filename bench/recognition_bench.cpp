// Page text recognition next to the tesseract command line on the same
// image: rendered A4 text pages at 12 MP (3000 x 4243) in 10 and 12 point
// type. Reports, per page, the command line's time and character error
// rate, ours at the resolution the recogniser needs (the app's path, with
// the thread's recogniser already made), ours at the image's own
// resolution, and the ratio of our time to the command line's; each clean
// and as photographed (blur, noise, uneven light). Processor
// times (children's for the command line); run with OMP_THREAD_LIMIT=1 so
// both use one core.

#include "Platform/Vision/TextRecognition.h"
#include "Platform/Vision/tests/TextPageFixture.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int kPageWidth = 3000;

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string joined(const pf::vision::TextRecognitionResult& r) {
    std::string s;
    for (const auto& o : r.observations)
        if (!o.candidates.empty()) s += o.candidates.front().string + "\n";
    return s;
}

void BM_RecognitionNextToCommandLine(benchmark::State& state) {
    const double pointSize = double(state.range(0));
    auto page = textpage::renderTextPage(kPageWidth, pointSize, 11);
    if (state.range(1)) page.image = textpage::photographed(*page.image, 11);
    const auto dir = std::filesystem::temp_directory_path() / ("fw-recognition-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "page.png").string(), outBase = (dir / "out").string();
    cv::imwrite(png, page.image->mat());

    // The thread's recogniser is made once, as in the app.
    pf::vision::performTextRecognition(*textpage::renderTextPage(600, 12, 1).image);

    double cli = 0, ours = 0, full = 0, cliError = 0, oursError = 0, fullError = 0;
    for (auto _ : state) {
        const double c0 = childCpuSeconds();
        const std::string command = "tesseract '" + png + "' '" + outBase + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the tesseract command failed");
            break;
        }
        cli = childCpuSeconds() - c0;
        std::ifstream in(outBase + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        cliError = textpage::characterErrorRate(text.str(), page.text);

        double t0 = cpuSeconds();
        auto result = pf::vision::performTextRecognition(*page.image);
        ours = cpuSeconds() - t0;
        oursError = textpage::characterErrorRate(joined(result), page.text);

        pf::vision::TextRecognitionRequest own;
        own.atNeededResolution = false;
        t0 = cpuSeconds();
        auto fullResult = pf::vision::performTextRecognition(*page.image, own);
        full = cpuSeconds() - t0;
        fullError = textpage::characterErrorRate(joined(fullResult), page.text);
    }
    std::filesystem::remove_all(dir);
    state.counters["cli_s"] = cli;
    state.counters["ours_s"] = ours;
    state.counters["ours_full_res_s"] = full;
    state.counters["ratio"] = cli > 0 ? ours / cli : 0;
    state.counters["cli_cer"] = cliError;
    state.counters["ours_cer"] = oursError;
    state.counters["ours_full_res_cer"] = fullError;
}
// Arguments: point size, and 1 for the page as photographed (blur, noise,
// uneven light) rather than as rendered.
BENCHMARK(BM_RecognitionNextToCommandLine)
    ->Args({10, 0})
    ->Args({12, 0})
    ->Args({10, 1})
    ->Args({12, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
