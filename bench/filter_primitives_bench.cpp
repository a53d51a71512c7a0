// Each page filter (types 0..8) on a 12 MP photo next to the plain OpenCV
// steps it rests on, run on bare matrices in the same process; and the full
// page render (correction, filter 5, watermark, strokes, a note and a stamp)
// next to the sum of its steps. Every benchmark reports the wall time of the
// app path ("app_ms"), that of the plain steps ("steps_ms") and their ratio;
// the goal is a ratio of at most 1.5.

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageExtOpenCV.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "DXPhotoEngine/tests/AnnotatedPageFixture.h"
#include "DXPhotoEngine/tests/EngineFixtures.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "Platform/Vision/TextRectangleDetector.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// The entry point reports analytics into the sandbox: keep it in a
// throw-away folder.
const bool kSandbox = [] {
    auto root = std::filesystem::temp_directory_path() / "fw-bench-primitives";
    std::filesystem::create_directories(root);
    setenv("FOLIOWRIGHT_HOME", root.c_str(), 1);
    pf::Sandbox::shared().setRoot(root);
    return true;
}();

// A camera photo is opaque: the generated one is made so at the page's
// anti-aliased edge too.
const pf::ImagePtr& photo() {
    static const pf::ImagePtr image = [] {
        cv::Mat m = enginetest::photoWithColour(kWidth, kHeight);
        cv::Mat opaque(m.size(), CV_8UC1, cv::Scalar(255));
        cv::insertChannel(opaque, m, 3);
        return enginetest::imageOf(m);
    }();
    return image;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall and process CPU time (all threads) of one run of body.
struct Cost {
    double wallMs = 0, cpuMs = 0;
    Cost& operator+=(const Cost& c) {
        wallMs += c.wallMs;
        cpuMs += c.cpuMs;
        return *this;
    }
};

Cost costOf(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    body();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            processCpuMs() - cpu};
}

// ---- Plain steps -----------------------------------------------------------------
// Each works on the photo's BGRA matrix and gives a BGRA matrix, with the
// OpenCV call (or the engine routine, where no OpenCV call does the step)
// of every step the filter takes, once.

cv::Mat greyBGRA(const cv::Mat& src) {
    cv::Mat g, out;
    cv::cvtColor(src, g, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(g, out, cv::COLOR_GRAY2BGRA);
    const int alpha[] = {3, 3};
    cv::mixChannels(&src, 1, &out, 1, alpha, 1);
    return out;
}

// A plain parallel loop over rows, for the per-pixel steps no OpenCV call
// does.
template <class F>
void eachRow(const cv::Mat& m, F&& body) {
    cv::parallel_for_(cv::Range(0, m.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) body(y);
    });
}

// Luma detail added to the colour channels: luma, blur, difference, add.
cv::Mat sharpenLuma(const cv::Mat& src, double amount, double radius) {
    cv::Mat g, gf, blurred, out(src.size(), CV_8UC4);
    cv::cvtColor(src, g, cv::COLOR_BGRA2GRAY);
    g.convertTo(gf, CV_32F);
    cv::GaussianBlur(gf, blurred, cv::Size(0, 0), radius, 0, cv::BORDER_REPLICATE);
    const float k = float(amount);
    eachRow(src, [&](int y) {
        const auto* s = src.ptr<std::uint8_t>(y);
        const float *l = gf.ptr<float>(y), *b = blurred.ptr<float>(y);
        auto* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < src.cols; ++x) {
            const float d = k * (l[x] - b[x]);
            for (int c = 0; c < 3; ++c) o[4 * x + c] = cv::saturate_cast<std::uint8_t>(s[4 * x + c] + d);
            o[4 * x + 3] = s[4 * x + 3];
        }
    });
    return out;
}

cv::Mat stretchClampStretch(const cv::Mat& src, int lo, int hi) {
    cv::Mat a, b;
    cv::normalize(src, a, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::min(a, cv::Scalar::all(hi), a);
    cv::max(a, cv::Scalar::all(lo), a);
    cv::normalize(a, b, 0, 255, cv::NORM_MINMAX, CV_8U);
    return b;
}

// A blend of two BGRA matrices through a per-pixel weight matrix.
cv::Mat maskBlend(const cv::Mat& a, const cv::Mat& b, const cv::Mat& maskGrey) {
    cv::Mat out(a.size(), CV_8UC4);
    eachRow(a, [&](int y) {
        const auto *p = a.ptr<std::uint8_t>(y), *q = b.ptr<std::uint8_t>(y), *m = maskGrey.ptr<std::uint8_t>(y);
        auto* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < a.cols; ++x)
            for (int k = 0; k < 4; ++k) o[4 * x + k] = std::uint8_t((p[4 * x + k] * m[x] + q[4 * x + k] * (255 - m[x]) + 127) / 255);
    });
    return out;
}

// An image screened with itself, 2s − s², is a table per value.
cv::Mat screenWithItself(const cv::Mat& s) {
    cv::Mat table(1, 256, CV_8UC4), out;
    for (int v = 0; v < 256; ++v) table.at<cv::Vec4b>(v) = cv::Vec4b::all(cv::saturate_cast<uchar>(2 * v - v * v / 255.0));
    cv::LUT(s, table, out);
    return out;
}

cv::Mat lightened(const cv::Mat& p) {
    cv::Mat s1 = screenWithItself(p), s2 = screenWithItself(s1), g;
    cv::cvtColor(p, g, cv::COLOR_BGRA2GRAY);
    return maskBlend(p, s2, g);
}

cv::Mat textMask(const pf::ImagePtr& pre, const cv::Mat& src) {
    auto boxes = pf::detectTextRectangles(*pre);
    benchmark::DoNotOptimize(boxes);
    cv::Mat g, b, a;
    cv::cvtColor(src, g, cv::COLOR_BGRA2GRAY);
    cv::GaussianBlur(g, b, cv::Size(15, 15), 0);
    cv::threshold(b, b, 38, 255, cv::THRESH_BINARY);
    DXImageExtOpenCV::thresholdIntegral(g, a, std::max(g.cols, g.rows) / 10, 0.25);
    cv::min(b, a, g);
    cv::GaussianBlur(g, g, cv::Size(3, 3), 0);
    return g;
}

cv::Mat colourMask(const cv::Mat& src) {
    std::vector<cv::Mat> ch;
    cv::split(src, ch);
    cv::Mat V, hsv, S, M;
    cv::max(ch[0], ch[1], V);
    cv::max(V, ch[2], V);
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV);
    cv::extractChannel(hsv, S, 1);
    cv::threshold(V, V, 59, 255, cv::THRESH_BINARY);
    cv::Mat table(1, 256, CV_8U);
    for (int s = 0; s < 256; ++s) table.at<std::uint8_t>(s) = s <= 29 ? 0 : std::uint8_t((s - 30) * 255 / 225);
    cv::LUT(S, table, S);
    cv::min(V, S, M);
    cv::threshold(M, M, 100, 255, cv::THRESH_TRUNC);
    cv::normalize(M, M, 0, 255, cv::NORM_MINMAX, CV_8U);
    return M;
}

cv::Mat softMask(const cv::Mat& m) {
    cv::Mat b, out;
    cv::GaussianBlur(m, b, cv::Size(0, 0), 7, 7, cv::BORDER_REPLICATE);
    cv::addWeighted(b, 0.5, m, 0.5, 0, out);
    return out;
}

cv::Mat linkSteps(const cv::Mat& src, long type) {
    cv::Mat p = sharpenLuma(src, 0.6, 1.69);
    if (type == 8) return lightened(p);
    auto pre = enginetest::imageOf(p);
    cv::Mat t = textMask(pre, p), t4, c = colourMask(p);
    cv::cvtColor(t, t4, cv::COLOR_GRAY2BGRA);
    cv::Mat F = softMask(c);
    if (type == 4) return maskBlend(greyBGRA(p), t4, F);
    cv::Mat L = lightened(p), U, D, R, N;
    cv::addWeighted(p, 0.3, t4, 0.7, 0, U);
    D = maskBlend(t4, U, t);
    R = maskBlend(L, D, F);
    cv::Mat pg, rg;
    cv::cvtColor(p, pg, cv::COLOR_BGRA2GRAY);
    N = maskBlend(L, R, pg);
    cv::cvtColor(R, rg, cv::COLOR_BGRA2GRAY);
    return maskBlend(N, R, rg);
}

cv::Mat magicalSteps(const cv::Mat& src) {
    const auto ws = DXFilter::hueUpWorkingSize(src.cols, src.rows);
    cv::Mat G, T, D, diff;
    cv::cvtColor(src, G, cv::COLOR_BGRA2GRAY);
    DXImageExtOpenCV::thresholdIterator(G, T, ws.window);
    cv::dilate(T, D, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(ws.kernelSide, ws.kernelSide)));
    for (int pass = 0; pass < 2; ++pass) {
        cv::Mat scratch = src.clone();
        DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, D, 253, 30);
        if (pass == 0) {
            cv::subtract(T, D, diff);
            cv::subtract(cv::Scalar::all(255), diff, D);
        }
    }
    cv::GaussianBlur(T, T, cv::Size(3, 3), 0);
    cv::Mat Db;
    cv::GaussianBlur(D, Db, cv::Size(0, 0), 3, 3, cv::BORDER_REPLICATE);
    // Value blend: the photo scaled by the threshold image's value over its own.
    std::vector<cv::Mat> ch;
    cv::split(src, ch);
    cv::Mat V, ratio, scaled;
    cv::max(ch[0], ch[1], V);
    cv::max(V, ch[2], V);
    cv::divide(T, V, ratio, 1, CV_32F);
    cv::Mat src3, r3;
    cv::cvtColor(src, src3, cv::COLOR_BGRA2BGR);
    cv::merge(std::vector<cv::Mat>{ratio, ratio, ratio}, r3);
    cv::multiply(src3, r3, scaled, 1, CV_8U);
    cv::Mat H;
    cv::cvtColor(scaled, H, cv::COLOR_BGR2BGRA);
    // Dodge and overlay.
    cv::Mat Tc, T4, dodge, overlay, inv;
    cv::min(cv::max(T, 0.15 * 255), 0.95 * 255, Tc);
    cv::cvtColor(Tc, T4, cv::COLOR_GRAY2BGRA);
    cv::subtract(cv::Scalar::all(255), T4, inv);
    cv::divide(src, inv, dodge, 255);
    cv::multiply(src, src, overlay, 2 / 255.0);
    cv::Mat M1, M2, F;
    cv::addWeighted(H, 0.4, dodge, 0.6, 0, M1);
    M2 = maskBlend(M1, overlay, Db);
    cv::addWeighted(M2, 0.97, src, 0.03, 0, F);
    return F;
}

cv::Mat noblindSteps(const cv::Mat& src, const cv::Mat& lut) {
    cv::Mat sharp = sharpenLuma(src, 0.4, 1.69), thumb, out(src.size(), CV_8UC4);
    cv::resize(src, thumb, cv::Size(320, 320), 0, 0, cv::INTER_AREA);
    // A 3D lookup with trilinear interpolation in the 64-level cube: OpenCV
    // has no call for it, so a plain loop.
    constexpr int kLevels = 64;
    auto entry = [&](int b, int g, int r) {
        const cv::Vec4b& p = lut.at<cv::Vec4b>((b / 8) * kLevels + g, (b % 8) * kLevels + r);
        return cv::Vec3f(p[0], p[1], p[2]);
    };
    eachRow(src, [&](int y) {
        const auto* s = sharp.ptr<cv::Vec4b>(y);
        auto* o = out.ptr<cv::Vec4b>(y);
        for (int x = 0; x < src.cols; ++x) {
            float pos[3];
            int lo[3];
            for (int k = 0; k < 3; ++k) {
                pos[k] = s[x][k] / 255.f * (kLevels - 1);
                lo[k] = std::min(int(pos[k]), kLevels - 2);
                pos[k] -= lo[k];
            }
            cv::Vec3f c(0, 0, 0);
            for (int corner = 0; corner < 8; ++corner) {
                const int db = corner & 1, dg = (corner >> 1) & 1, dr = corner >> 2;
                const float w = (db ? pos[0] : 1 - pos[0]) * (dg ? pos[1] : 1 - pos[1]) * (dr ? pos[2] : 1 - pos[2]);
                c += entry(lo[0] + db, lo[1] + dg, lo[2] + dr) * w;
            }
            o[x] = cv::Vec4b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                             cv::saturate_cast<uchar>(c[2]), s[x][3]);
        }
    });
    return out;
}

cv::Mat plainSteps(const cv::Mat& src, long type, const cv::Mat& lut) {
    switch (type) {
        case 0: return greyBGRA(src);
        case 1: {
            // The opacity check over the alpha channel.
            cv::Mat a;
            cv::extractChannel(src, a, 3);
            benchmark::DoNotOptimize(cv::countNonZero(a != 255));
            return src;
        }
        case 2: {
            cv::Mat lut1(1, 256, CV_8UC4), c;
            for (int v = 0; v < 256; ++v) lut1.at<cv::Vec4b>(v) = cv::Vec4b::all(cv::saturate_cast<uchar>(1.1 * v + 13));
            cv::LUT(src, lut1, c);
            return stretchClampStretch(sharpenLuma(c, 0.5, 1.69), 40, 215);
        }
        case 3: {
            cv::Mat g, b, u, out;
            cv::cvtColor(src, g, cv::COLOR_BGRA2GRAY);
            cv::GaussianBlur(g, b, cv::Size(0, 0), 1, 1, cv::BORDER_REPLICATE);
            cv::addWeighted(g, 3, b, -2, 0, u);
            cv::cvtColor(stretchClampStretch(u, 85, 170), out, cv::COLOR_GRAY2BGRA);
            return out;
        }
        case 5: return magicalSteps(src);
        case 6: return noblindSteps(src, lut);
        default: return linkSteps(src, type);
    }
}

const cv::Mat& lookupCube() {
    static const cv::Mat cube = [] {
        auto path = pf::Bundle::main().pathForResource(DXFilter::kDeuteranopeLookup, "png");
        auto image = path ? pf::Image::fromFile(*path) : nullptr;
        return image ? image->uprightBGRA() : cv::Mat(512, 512, CV_8UC4, cv::Scalar::all(128));
    }();
    return cube;
}

// The machine is shared, so wall times are noisy; the CPU time of all
// threads is the steadier measure of work done.
void reportTimes(benchmark::State& state, const Cost& app, const Cost& steps, int rounds) {
    if (rounds == 0) return;
    state.counters["app_ms"] = app.wallMs / rounds;
    state.counters["steps_ms"] = steps.wallMs / rounds;
    state.counters["ratio"] = steps.wallMs > 0 ? app.wallMs / steps.wallMs : 0;
    state.counters["app_cpu_ms"] = app.cpuMs / rounds;
    state.counters["steps_cpu_ms"] = steps.cpuMs / rounds;
    state.counters["cpu_ratio"] = steps.cpuMs > 0 ? app.cpuMs / steps.cpuMs : 0;
}

void BM_FilterAgainstItsSteps(benchmark::State& state) {
    const long type = state.range(0);
    const auto& image = photo();
    const cv::Mat& src = image->mat();
    const cv::Mat& lut = lookupCube();
    auto& maker = DXImageFolderEffectMaker::shared();
    Cost app, steps;
    int rounds = 0;
    for (auto _ : state) {
        pf::ImagePtr out;
        const Cost a = costOf([&] { out = maker.applyFilter(image, type); });
        if (!out) state.SkipWithError("filter gave no image");
        cv::Mat plain;
        steps += costOf([&] { plain = plainSteps(src, type, lut); });
        benchmark::DoNotOptimize(plain.data);
        app += a;
        ++rounds;
        state.SetIterationTime(a.wallMs / 1000);
    }
    reportTimes(state, app, steps, rounds);
}

// ---- Full page render ---------------------------------------------------------------

// The sum of the steps: the four-point warp, filter 5's plain steps and the
// overlays drawn onto the filtered page.
void BM_FullPageRenderAgainstItsSteps(benchmark::State& state) {
    auto doc = DXImageFolderAgg::createWithIsDraft(false, "bench");
    enginetest::writeAnnotatedStamp(*doc, cv::Mat(300, 400, CV_8UC4, cv::Scalar(0, 0, 200, 200)));
    const auto& original = photo();
    auto info = enginetest::annotatedPageRecord({280, 190}, {kWidth - 290.0, 210}, {300, kHeight - 180.0},
                                                {kWidth - 310.0, kHeight - 200.0});
    auto& maker = DXImageFolderEffectMaker::shared();
    const cv::Mat& lut = lookupCube();
    cv::Point2f from[4] = {{280, 190}, {kWidth - 290.f, 210}, {kWidth - 310.f, kHeight - 200.f}, {300, kHeight - 180.f}};
    Cost app, steps;
    int rounds = 0;
    for (auto _ : state) {
        pf::ImagePtr page;
        const Cost a = costOf([&] {
            auto corrected = maker.correctImage(original, info);
            auto filtered = maker.applyFilter(corrected, info->filterType());
            page = maker.effectImageWithOverlays(filtered ? filtered : corrected, doc, 0, info, 335, 600);
        });
        if (!pf::hasBitmap(page)) {
            state.SkipWithError("render failed");
            break;
        }
        pf::ImagePtr filteredPlain;
        steps += costOf([&] {
            const int w = page->pixelWidth(), h = page->pixelHeight();
            cv::Point2f to[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
            cv::Mat warped;
            cv::warpPerspective(original->mat(), warped, cv::getPerspectiveTransform(from, to), cv::Size(w, h));
            filteredPlain = enginetest::imageOf(plainSteps(warped, 5, lut));
        });
        steps += costOf([&] {
            benchmark::DoNotOptimize(maker.drawPageOverlays(filteredPlain, doc, 0, info, 335, 600));
        });
        app += a;
        ++rounds;
        state.SetIterationTime(a.wallMs / 1000);
    }
    reportTimes(state, app, steps, rounds);
}

}  // namespace

BENCHMARK(BM_FilterAgainstItsSteps)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_FullPageRenderAgainstItsSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
