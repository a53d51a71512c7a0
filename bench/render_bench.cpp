// A full page render: a 4032 × 3024 photo corrected, given filter 5, then the
// watermark, two strokes, a note and a stamp drawn at full size.

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/tests/AnnotatedPageFixture.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

constexpr int kWidth = 4032, kHeight = 3024;

// A light page on a darker ground, spanning x 300 to 3732 and y 200 to 2824. The last text
// baseline, 320 + 39 × 64 = 2816, still falls on the page.
pf::ImagePtr photo() {
    cv::Mat m(kHeight, kWidth, CV_8UC4, cv::Scalar(60, 80, 100, 255));
    cv::rectangle(m, cv::Rect(300, 200, kWidth - 600, kHeight - 400), cv::Scalar(225, 232, 236, 255), cv::FILLED);
    for (int line = 0; line < 40; ++line)
        cv::putText(m, "The quick brown fox jumps over the lazy dog", cv::Point(450, 320 + line * 64),
                    cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(40, 40, 40, 255), 3, cv::LINE_AA);
    return std::make_shared<const pf::Image>(m, 1.0, pf::ImageOrientation::Up);
}

void BM_FullPageRender(benchmark::State& state) {
    // The folder name is fixed, so files of an interrupted run could still be there.
    const auto root = std::filesystem::temp_directory_path() / "fw-render-bench";
    std::filesystem::remove_all(root);
    // Set before the document is made and its stamp stored, so that both use the throw-away root.
    pf::Sandbox::shared().setRoot(root);
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "bench");
    enginetest::writeAnnotatedStamp(*doc, cv::Mat(300, 400, CV_8UC4, cv::Scalar(0, 0, 200, 200)));
    auto original = photo();
    // The corners come to (280, 190), (3742, 210), (300, 2844) and (3722, 2824): within about 20
    // pixels of the drawn page but not a true rectangle, so the correction has a real warp to do.
    auto info = enginetest::annotatedPageRecord({280, 190}, {kWidth - 290.0, 210}, {300, kHeight - 180.0},
                                                {kWidth - 310.0, kHeight - 200.0});
    auto& maker = DXImageFolderEffectMaker::shared();
    for (auto _ : state) {
        auto corrected = maker.correctImage(original, info);
        auto filtered = maker.applyFilter(corrected, info->filterType());
        // When the filter gives no image, the overlays are drawn on the corrected page instead.
        auto page = maker.effectImageWithOverlays(filtered ? filtered : corrected, doc, 0, info, 335, 600);
        if (!pf::hasBitmap(page)) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(page);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullPageRender)->Unit(benchmark::kMillisecond);

}  // namespace
