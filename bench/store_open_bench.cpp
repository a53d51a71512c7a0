// What the checks on stored files cost at launch: opening the key-value
// store (its size check and the read of every entry in a child process),
// and reading an image's size from its header instead of decoding it.

#include "AppFrame/KVPool/LmdbEnvironment.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageHeader.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path storeWithEntries(int entries) {
    char pattern[] = "/tmp/fwbench-XXXXXX";
    fs::path dir = ::mkdtemp(pattern);
    auto env = LmdbEnvironment::shared(dir / "default.mdb");
    for (int i = 0; i < entries; ++i) env->put("key" + std::to_string(i), std::vector<std::uint8_t>(200, std::uint8_t(i)));
    return dir / "default.mdb";
}

// Each iteration is a first open, as at a launch: the environment is closed
// again before the next.
void BM_OpenCheckedStore(benchmark::State& state) {
    const fs::path file = storeWithEntries(int(state.range(0)));
    for (auto _ : state) {
        auto env = LmdbEnvironment::shared(file);
        benchmark::DoNotOptimize(env.get());
    }
    state.counters["bytes"] = double(fs::file_size(file));
    std::error_code ec;
    fs::remove_all(file.parent_path(), ec);
}
BENCHMARK(BM_OpenCheckedStore)->Arg(10)->Arg(400)->Arg(10000)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> photoJpeg() {
    cv::Mat m(3000, 4000, CV_8UC3);
    cv::randu(m, 0, 255);
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", m, out, {cv::IMWRITE_JPEG_QUALITY, 85});
    return out;
}

void BM_ProbeHeader(benchmark::State& state) {
    const auto bytes = photoJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(pf::ImageHeader::probe(bytes));
}
BENCHMARK(BM_ProbeHeader);

void BM_DecodeWithHeaderCheck(benchmark::State& state) {
    const auto bytes = photoJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(pf::Image::decode(bytes));
}
BENCHMARK(BM_DecodeWithHeaderCheck)->Unit(benchmark::kMillisecond);

}  // namespace
