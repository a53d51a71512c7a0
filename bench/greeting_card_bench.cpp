// The off-main work of one greeting card: the text area cut out of a
// 2100 × 2800 photo of a handwritten note, its ink separated from the paper,
// and the card composed at 900 × 1200 with the built-in balloons style.

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageLab.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardMaker.h"
#include "Modules/Scan/tests/HandwrittenNote.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GreetingCardFromPhoto(benchmark::State& state) {
    auto photo = pf::Image::fromMat(scantest::handwrittenNote(2100, 2800, 9));
    auto back = pf::Image::named("scan_greeting_balloons_back");
    auto assist = pf::Image::named("scan_greeting_balloons_assist");
    if (!back || !assist) {
        state.SkipWithError("the style pictures are missing");
        return;
    }
    // The text area as the camera window maps it onto a 3:4 photo.
    const pf::Point tl{300, 1000}, br{1800, 2170};
    for (auto _ : state) {
        auto cut = DXFilter::cgImageCropAndPerspectiveCorrection(photo, tl, {br.x, tl.y}, {tl.x, br.y}, br);
        auto ink = DXImageLab::detectSignatureImageV2(cut);
        auto card = DXScanGreetingCardMaker::makeCard(back, assist, ink, {900, 1200}, {130, 430, 640, 500});
        if (!pf::hasBitmap(card)) state.SkipWithError("no card");
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(BM_GreetingCardFromPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
