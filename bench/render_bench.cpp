// A full page render: a 4032 × 3024 photo corrected, given filter 5, then the
// watermark, two strokes, a note and a stamp drawn at full size.

#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Model/Annotation/DXImageFolderNoteItem.h"
#include "Model/Annotation/DXImageFolderStampItem.h"
#include "Model/Annotation/DXWatermarkModel.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Model/Stroke/DXHandwriteContextData.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

constexpr int kWidth = 4032, kHeight = 3024;

pf::ImagePtr photo() {
    cv::Mat m(kHeight, kWidth, CV_8UC4, cv::Scalar(60, 80, 100, 255));
    cv::rectangle(m, cv::Rect(300, 200, kWidth - 600, kHeight - 400), cv::Scalar(225, 232, 236, 255), cv::FILLED);
    for (int line = 0; line < 40; ++line)
        cv::putText(m, "The quick brown fox jumps over the lazy dog", cv::Point(450, 320 + line * 64),
                    cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(40, 40, 40, 255), 3, cv::LINE_AA);
    return std::make_shared<const pf::Image>(m, 1.0, pf::ImageOrientation::Up);
}

std::shared_ptr<DXImageFolderImageInfoObj> record() {
    auto info = std::make_shared<DXImageFolderImageInfoObj>();
    info->setTopLeft({280, 190});
    info->setTopRight({kWidth - 290.0, 210});
    info->setBottomLeft({300, kHeight - 180.0});
    info->setBottomRight({kWidth - 310.0, kHeight - 200.0});
    info->setFilterType(5);
    DXWatermarkModel watermark;
    watermark.text = "CONFIDENTIAL";
    watermark.standardFontSize = 14.0 / 375;
    info->setWatermarkInfo(watermark.jsonString());
    std::vector<DXHandwriteContextDataPtr> strokes;
    for (double y : {0.3, 0.6}) {
        auto s = std::make_shared<DXHandwriteContextData>();
        s->visionCode = 1;
        s->lineWidth = 0.004;
        s->setLineColor(0.1, 0.2, 0.9, 1);
        s->path = DXPathCommand::encodeList({{DXPathCommand::moveTo, {0.1, y}, {}},
                                             {DXPathCommand::quadCurveTo, {0.5, y}, {{0.3, y - 0.1}}},
                                             {DXPathCommand::curveTo, {0.9, y}, {{0.6, y + 0.1}, {0.8, y - 0.1}}}});
        strokes.push_back(s);
    }
    info->setBrushes(DXHandwriteContextData::configFromArray(strokes));
    auto note = std::make_shared<DXImageFolderNoteItem>();
    note->versionCode = 1;
    note->note = "Checked and signed";
    note->colorValue = 0xCC2200;
    note->fontSize = 0.03;
    note->originalFrame = {0.1, 0.8, 0.5, 0.1};
    info->setNotes(DXImageFolderNoteItem::configFromArray(std::vector<DXImageFolderNoteItemPtr>{note}));
    auto stamp = std::make_shared<DXImageFolderStampItem>();
    stamp->name = "stamp.png";
    stamp->frame = {0.65, 0.7, 0.2, 0.15};
    stamp->angle = 0.3;
    stamp->visionCode = 1;
    info->setStamps(DXImageFolderStampItem::configFromArray({stamp}));
    return info;
}

void BM_FullPageRender(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "fw-render-bench";
    std::filesystem::remove_all(root);
    pf::Sandbox::shared().setRoot(root);
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "bench");
    std::filesystem::create_directories(doc->stampsFolderPath());
    cv::Mat stampPixels(300, 400, CV_8UC4, cv::Scalar(0, 0, 200, 200));
    std::make_shared<const pf::Image>(stampPixels, 1.0, pf::ImageOrientation::Up)
        ->writePNG(doc->stampsFolderPath() + "/stamp.png");
    auto original = photo();
    auto info = record();
    auto& maker = DXImageFolderEffectMaker::shared();
    for (auto _ : state) {
        auto corrected = maker.correctImage(original, info);
        auto filtered = maker.applyFilter(corrected, info->filterType());
        auto page = maker.effectImageWithOverlays(filtered ? filtered : corrected, doc, 0, info, 335, 600);
        if (!pf::hasBitmap(page)) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(page);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullPageRender)->Unit(benchmark::kMillisecond);

}  // namespace
