// The PDF maker on 20 camera-sized JPEG pages (4032 x 3024), next to Debian's
// img2pdf on the same files. Both embed the JPEG streams as they are; the goal
// is at most 1.2 x img2pdf's time. Run: build/bench/bench_pdf_maker_bench.

#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Platform/Foundation/Sandbox.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 20;

// Both benchmarks read these same files, so their times compare like with like. The destructor
// also removes img2pdf.pdf, which is written into root.
struct Fixture {
    fs::path root;
    std::vector<std::string> files;
    Fixture() {
        root = fs::temp_directory_path() / ("fw-pdf-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        // Placed below root so that whatever goes into the sandbox is removed with the fixture.
        pf::Sandbox::shared().setRoot(root / "home");
        cv::RNG rng(7);
        for (int i = 0; i < kPages; ++i) {
            // A page-like photo: paper tone, text-like strokes and sensor noise.
            cv::Mat page(3024, 4032, CV_8UC3, cv::Scalar(200 + i % 20, 205, 210));
            // The last stroke lies at 200 + 119 × 22 = 2818 and the longest ends before x = 3700,
            // so all stay inside the page.
            for (int line = 0; line < 120; ++line)
                cv::line(page, {300, 200 + line * 22}, {300 + rng.uniform(1000, 3400), 200 + line * 22},
                         cv::Scalar(40, 40, 40), 3);
            // Flat paper would compress to much smaller files, leaving both tools fewer bytes to
            // copy.
            cv::Mat noise(page.size(), CV_8UC3);
            cv::randn(noise, 0, 6);
            page += noise;
            files.push_back((root / ("p" + std::to_string(i) + ".jpg")).string());
            cv::imwrite(files.back(), page, {cv::IMWRITE_JPEG_QUALITY, 85});
        }
    }
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the process.
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so drawing the
// pages is never measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PdfMaker20CameraJpegs(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto result = DXSharePDFTool::shared().createPDF(
            [&](std::int64_t i) {
                // Pages are asked for by index: 0 to 19 give files, and 20 onwards gives the end
                // mark.
                return i < kPages ? DXSharePDFTool::PageData::fromFile(f.files[size_t(i)])
                                  : DXSharePDFTool::PageData::end();
            },
            "bench.pdf", nullptr, std::nullopt, 0, 0);
        if (!result.first) state.SkipWithError("PDF not written");
    }
}
BENCHMARK(BM_PdfMaker20CameraJpegs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration also pays for starting a shell and the img2pdf process.
void BM_Img2pdf20CameraJpegs(benchmark::State& state) {
    auto& f = fixture();
    std::string cmd = "img2pdf";
    for (auto& file : f.files) cmd += " '" + file + "'";
    cmd += " -o '" + (f.root / "img2pdf.pdf").string() + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("img2pdf failed (is it installed?)");
    }
}
// The work happens in a child process, whose processor time this process's own clock leaves out;
// wall time makes the two comparable.
BENCHMARK(BM_Img2pdf20CameraJpegs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
