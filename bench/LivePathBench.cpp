// The live detection path per 1280 × 720 camera frame: the frame handed to
// the live detector, reduced, sharpened, searched for rectangles and its
// status published, per kind of background; and the tracking step that runs
// between detections before system version 16. Also the parts: the
// reduction and sharpening alone (the detector's own preparation), and the
// rectangle request alone. Frames are generated pages (bench/PageScenes.h),
// 8 per background.
//
// The detector's own queue does the work; the benchmark thread waits for it.
// "cpu_ms" is the CPU time of the detector's threads per frame (the process's
// CPU time less the waiting benchmark thread's own), which a loaded machine
// does not inflate the way it inflates real time.

#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SystemVersion.h"
#include "bench/PageScenes.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kFramesPerBackground = 8;

struct Frame {
    pf::SampleBufferPtr buffer;
    scenes::Corners truth;
};

const std::vector<Frame>& frameList(int background) {
    static std::map<int, std::vector<Frame>> cache;
    auto& list = cache[background];
    if (list.empty()) {
        for (int i = 0; i < kFramesPerBackground; ++i) {
            auto scene = scenes::makeScene(background, 500 + i, {1280, 720});
            cv::Mat bgra;
            cv::cvtColor(scene.image, bgra, cv::COLOR_BGR2BGRA);
            list.push_back({pf::SampleBuffer::make(bgra), scene.corners});
        }
    }
    return list;
}

std::vector<pf::SampleBufferPtr> frames(int background) {
    std::vector<pf::SampleBufferPtr> out;
    for (const auto& f : frameList(background)) out.push_back(f.buffer);
    return out;
}

// Reports quads in frame pixels for the Jaccard index against the truth.
struct QuadKeeper : DXScanDetectViewControllerDelegate {
    QuadrilateralPtr last;
    void scanController(DXScanDetectViewController&, long, QuadrilateralPtr quad) override { last = quad; }
};

// Sleeps rather than spins, and long enough between looks that the waiting
// thread's wake-ups (on the one core the run is pinned to) do not preempt the
// detector hundreds of times a frame and charge it their cache misses.
void waitIdle(const DXScanDetectViewController& d) {
    while (d.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// CPU time spent by every thread but the calling one.
double otherThreadsCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void BM_LiveFrame(benchmark::State& state) {
    cv::setNumThreads(1);  // one core
    const int background = int(state.range(0));
    const bool tracking = state.range(1) != 0;
    pf::setSystemMajorVersion(tracking ? 15 : 17);
    auto detector = std::make_shared<DXScanDetectViewController>();
    auto keeper = std::make_shared<QuadKeeper>();
    detector->delegate = keeper;
    detector->resultDetectInterval = 0;  // every frame is searched
    detector->resultKeepInterval = 0;    // and every result published
    detector->detectInterval = 0;
    const auto list = frames(background);
    std::size_t i = 0;
    int found = 0, runs = 0;
    double jaccard = 0;
    std::vector<double> cpu;  // per frame
    for (auto _ : state) {
        if (tracking) {
            // A held page: found once, then followed on every frame.
            state.PauseTiming();
            detector->setStatus(0);
            detector->onReceiveWithSampleBuffer(list[i % list.size()], 1);
            waitIdle(*detector);
            state.ResumeTiming();
        }
        double start = otherThreadsCpuSeconds();
        detector->onReceiveWithSampleBuffer(list[i++ % list.size()], 1);
        waitIdle(*detector);
        cpu.push_back(otherThreadsCpuSeconds() - start);
        found += detector->status() == 1 || detector->status() == 2;
        state.PauseTiming();
        pf::RunLoop::main().runUntilIdle();  // the report
        std::optional<scenes::Corners> seen;
        if (keeper->last) {
            const auto& q = *keeper->last;
            seen = scenes::Corners{cv::Point2f(q.topLeft.x * 1280, q.topLeft.y * 720),
                                   cv::Point2f(q.topRight.x * 1280, q.topRight.y * 720),
                                   cv::Point2f(q.bottomRight.x * 1280, q.bottomRight.y * 720),
                                   cv::Point2f(q.bottomLeft.x * 1280, q.bottomLeft.y * 720)};
        }
        jaccard += scenes::jaccard(frameList(background)[(i - 1) % list.size()].truth, seen);
        state.ResumeTiming();
        ++runs;
    }
    state.counters["jaccard"] = runs ? jaccard / runs : 0;
    state.counters["found"] = runs ? double(found) / runs : 0;
    // CPU time of the detector's threads per frame, its work on one core: the
    // median, which the host's other load disturbs least, and the mean.
    if (!cpu.empty()) {
        double sum = 0;
        for (double c : cpu) sum += c;
        std::nth_element(cpu.begin(), cpu.begin() + long(cpu.size() / 2), cpu.end());
        state.counters["cpu_ms"] = 1000 * cpu[cpu.size() / 2];
        state.counters["cpu_mean_ms"] = 1000 * sum / double(cpu.size());
    }
    state.SetLabel(std::string(scenes::backgroundName(background)) + (tracking ? " tracking" : " detection"));
    pf::setSystemMajorVersion(pf::kDefaultSystemMajorVersion);
}
BENCHMARK(BM_LiveFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, scenes::kBackgroundCount - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReduceAndSharpen(benchmark::State& state) {
    const auto& list = frames(scenes::Wood);
    std::size_t i = 0;
    for (auto _ : state) {
        auto prepared = DXScanDetectViewController::preparedFrame(list[i++ % list.size()]->imageBuffer()->mat());
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_ReduceAndSharpen)->Unit(benchmark::kMillisecond);

void BM_RectangleRequest(benchmark::State& state) {
    const auto& list = frames(int(state.range(0)));
    std::vector<cv::Mat> prepared;
    for (auto& b : list) prepared.push_back(DXScanDetectViewController::preparedFrame(b->imageBuffer()->mat()));
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = pf::detectRectangles(prepared[i++ % prepared.size()], DXScanDetectViewController::requestOptions());
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(scenes::backgroundName(int(state.range(0))));
}
BENCHMARK(BM_RectangleRequest)->DenseRange(0, scenes::kBackgroundCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
