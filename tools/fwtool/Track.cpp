// fwtool track SOURCE: the camera films SOURCE (an image, a folder of images
// or a video) and live page detection runs on every frame, as on the camera
// screen; one JSON line per frame gives the status, its hint and the
// normalised corners (top left, top right, bottom right, bottom left) of the
// outline the screen shows.

#include "tools/fwtool/Command.h"

#include "Modules/Scan/Camera/DXCamera.h"
#include "Modules/Scan/Detect/DXScanDetectViewController.h"
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"

#include <charconv>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kBadUsage = 2;
constexpr int kDefaultStillFrames = 10;
constexpr int kMaxStillFrames = 100000;
// Frames are filmed this far apart on the tool's clock when the source does
// not say (a still image or a folder).
constexpr double kFrameInterval = 1.0 / 30;
// How long one frame may take before the tool gives up (real seconds).
constexpr double kFrameTimeout = 30;

const char* hintFor(long status) {
    switch (status) {
        case 1: return DXScanDetectViewController::kHintMoveCloser;
        case 2: return DXScanDetectViewController::kHintHoldStill;
        default: return DXScanDetectViewController::kHintNotFound;
    }
}

struct Latest : DXScanDetectViewControllerDelegate {
    long status = 0;
    QuadrilateralPtr quad;
    int reports = 0;
    void scanController(DXScanDetectViewController&, long s, QuadrilateralPtr q) override {
        status = s;
        // Status 3 keeps the outline on screen; 0 removes it.
        if (q || s == 0) quad = q;
        ++reports;
    }
};

int track(const std::vector<std::string>& args) {
    auto positionals = fwPositionals(args);
    if (positionals.size() != 1) {
        std::fprintf(stderr, "fwtool: expected one SOURCE argument (image, folder or video)\n");
        return kBadUsage;
    }
    int stillFrames = kDefaultStillFrames;
    if (auto f = fwOption(args, "--frames"); !f.empty()) {
        auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), stillFrames);
        if (ec != std::errc() || p != f.data() + f.size() || stillFrames < 1 || stillFrames > kMaxStillFrames) {
            std::fprintf(stderr, "fwtool: --frames wants a whole number from 1 to %d\n", kMaxStillFrames);
            return kBadUsage;
        }
    }
    const std::string spec = positionals[0];
    std::string error;
    // Opened once here so a bad source fails before the camera starts.
    auto probe = pf::FrameSource::open(spec, {.loop = false, .stillFrameCount = stillFrames}, error);
    if (!probe) {
        std::fprintf(stderr, "fwtool: %s\n", error.c_str());
        return kBadUsage;
    }
    double interval = probe->frameRate() > 0 ? 1.0 / probe->frameRate() : kFrameInterval;
    probe.reset();

    auto& loop = pf::RunLoop::main();
    loop.setVirtualTime(true);
    pf::CaptureSession::setAutomaticFrameDelivery(false);
    pf::CaptureDevice::setDefaultSourceFactory([spec, stillFrames](std::string& e) {
        return pf::FrameSource::open(spec, {.loop = false, .stillFrameCount = stillFrames}, e);
    });

    auto camera = DXCamera::cameraWithPreViewFrame(pf::Rect{0, 0, 390, 844}, nullptr, true);
    auto detector = std::make_shared<DXScanDetectViewController>();
    auto latest = std::make_shared<Latest>();
    detector->delegate = latest;
    std::mutex m;
    int handed = 0;
    camera->setOutputBlock([&](const pf::SampleBufferPtr& buffer, long orientation) {
        if (!detector->busy()) detector->onReceiveWithSampleBuffer(buffer, orientation);
        std::lock_guard lock(m);
        ++handed;
    });
    camera->start();
    if (!loop.runUntil([&] { return camera->isRunning(); }, kFrameTimeout)) {
        std::fprintf(stderr, "fwtool: the camera did not start\n");
        return 1;
    }
    int frames = 0;
    while (camera->captureSession()->deliverNextFrame()) {
        bool done = loop.runUntil(
            [&] {
                std::lock_guard lock(m);
                return handed == frames + 1 && !detector->busy();
            },
            kFrameTimeout);
        if (!done) {
            std::fprintf(stderr, "fwtool: frame %d was not processed in time\n", frames);
            return 1;
        }
        loop.runUntilIdle();
        std::printf("{\"frame\": %d, \"status\": %ld, \"hint\": \"%s\", \"corners\": ", frames, latest->status,
                    hintFor(latest->status));
        if (latest->quad) {
            const auto& q = *latest->quad;
            std::printf("[[%.4f,%.4f],[%.4f,%.4f],[%.4f,%.4f],[%.4f,%.4f]]}\n", q.topLeft.x, q.topLeft.y,
                        q.topRight.x, q.topRight.y, q.bottomRight.x, q.bottomRight.y, q.bottomLeft.x, q.bottomLeft.y);
        } else {
            std::printf("null}\n");
        }
        ++frames;
        loop.runFor(interval);
    }
    std::string why = camera->captureSession()->lastError();
    camera->stop();
    loop.runUntil([&] { return camera->hasStopped(); }, kFrameTimeout);
    std::fflush(stdout);
    if (frames == 0) {
        std::fprintf(stderr, "fwtool: no frame could be read from '%s': %s\n", spec.c_str(), why.c_str());
        return 1;
    }
    if (why != "the source has no more frames") {
        std::fprintf(stderr, "fwtool: stopped after %d frames: %s\n", frames, why.c_str());
        return 1;
    }
    return 0;
}

int runTrack(const std::vector<std::string>& args) {
    try {
        return track(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fwtool: track failed: %s\n", e.what());
        return 1;
    }
}

FwCommand trackCommand{"track", "SOURCE [--frames N]  live page detection on each frame of an image, folder or video",
                       runTrack};

}  // namespace
