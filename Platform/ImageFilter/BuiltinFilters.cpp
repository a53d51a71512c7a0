// The built-in filters the app uses, on 8-bit BGRA pixels with straight
// alpha. Each follows the published definition of the framework filter of
// the same name closely enough that a person sees the same result; colour
// values are taken as they are stored (no colour management).

#include "Platform/ImageFilter/BuiltinFilters.h"

#include "Platform/ImageFilter/UnsharpMask.h"

#include "Platform/Foundation/Console.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace pf {

namespace {

using Inputs = FilterParams;
using FilterFn = std::function<CIImagePtr(const Inputs&)>;

// Luma weights on BGRA pixels (Rec. 601, as the tonal and mono effects use).
constexpr double kLumaB = 0.114, kLumaG = 0.587, kLumaR = 0.299;

CIImagePtr inputImage(const Inputs& in, const char* key = kCIInputImageKey) {
    auto it = in.find(key);
    return it == in.end() ? nullptr : filterImage(it->second);
}

double number(const Inputs& in, const std::string& key, double fallback) {
    auto it = in.find(key);
    if (it == in.end()) return fallback;
    return filterNumber(it->second).value_or(fallback);
}

std::optional<CIVector> vec(const Inputs& in, const std::string& key) {
    auto it = in.find(key);
    if (it == in.end()) return std::nullopt;
    if (auto v = std::get_if<CIVector>(&it->second)) return *v;
    return std::nullopt;
}

// An element-wise OpenCV call into a new matrix of the given size and type,
// run over blocks of rows in parallel: OpenCV's arithmetic runs on one
// thread, and every output element depends on its own input elements alone
// (the vector and scalar code paths agree), so the result is the same.
// `stripes`, when given, is how many blocks the rows are split into at most.
template <class Op>
cv::Mat inRowBlocks(cv::Size size, int type, Op op, double stripes = -1) {
    cv::Mat out(size, type);
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        cv::Mat block = out.rowRange(rows.start, rows.end);
        op(cv::Range(rows.start, rows.end), block);
    }, stripes);
    return out;
}

CIImagePtr wrap(cv::Mat px, const Rect& extent) { return std::make_shared<const CIImage>(std::move(px), extent); }

// A unary pixel operation over a finite image; constant images are mapped by
// applying the same operation to a 1x1 matrix of their colour.
CIImagePtr mapPixels(const CIImagePtr& image, const std::function<cv::Mat(const cv::Mat&)>& op) {
    if (!image) return nullptr;
    if (image->isInfinite()) {
        cv::Mat one(1, 1, CV_8UC4, image->colorScalar());
        cv::Vec4b c = op(one).at<cv::Vec4b>(0, 0);
        return CIImage::withColor(CIColor{c[2] / 255.0, c[1] / 255.0, c[0] / 255.0, c[3] / 255.0});
    }
    return wrap(op(image->pixels()), image->extent());
}

// Colour matrix on BGRA: rows for B, G, R, A; columns B, G, R, A, offset.
cv::Mat colorMatrix(const cv::Mat& src, const cv::Matx<float, 4, 5>& m) {
    return inRowBlocks(src.size(), src.type(),
                       [&](const cv::Range& rows, cv::Mat& out) { cv::transform(src.rowRange(rows), out, m); });
}

// The extent two images share: the finite one's, or the first's.
std::optional<Rect> commonExtent(const CIImagePtr& a, const CIImagePtr& b) {
    if (a && !a->isInfinite()) return a->extent();
    if (b && !b->isInfinite()) return b->extent();
    return std::nullopt;
}

// Per-channel blend of a source over a backdrop through a 256 x 256 table of
// the blend function (exact for 8-bit values and cheap per pixel). Alpha is
// composited source-over.
CIImagePtr blendModeFilter(const Inputs& in, const std::function<double(double s, double b)>& fn) {
    auto src = inputImage(in), back = inputImage(in, kCIInputBackgroundImageKey);
    if (!src) return nullptr;
    if (!back) return src;
    auto extent = commonExtent(back, src);
    if (!extent) {
        cv::Scalar s = src->colorScalar(), b = back->colorScalar();
        auto ch = [&](int k) { return std::clamp(fn(s[k] / 255.0, b[k] / 255.0), 0.0, 1.0); };
        return CIImage::withColor(CIColor{ch(2), ch(1), ch(0), 1});
    }
    std::vector<std::uint8_t> table(256 * 256);
    for (int s = 0; s < 256; ++s)
        for (int b = 0; b < 256; ++b)
            table[s * 256 + b] = cv::saturate_cast<std::uint8_t>(std::clamp(fn(s / 255.0, b / 255.0), 0.0, 1.0) * 255.0);
    cv::Mat S = src->pixelsIn(*extent), B = back->pixelsIn(*extent);
    auto alphaOver = [](int as, int ab) { return std::uint8_t(as + ab - (as * ab + 127) / 255); };
    cv::Mat out(S.size(), CV_8UC4);
    if (S.data == B.data) {
        // An image blended with itself: every channel is a function of its
        // own value, one table lookup.
        cv::Mat diagonal(1, 256, CV_8UC4);
        for (int v = 0; v < 256; ++v) {
            const std::uint8_t c = table[v * 256 + v];
            diagonal.at<cv::Vec4b>(v) = cv::Vec4b(c, c, c, alphaOver(v, v));
        }
        cv::LUT(S, diagonal, out);
        return wrap(std::move(out), *extent);
    }
    cv::parallel_for_(cv::Range(0, S.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* s = S.ptr<cv::Vec4b>(y);
            const auto* b = B.ptr<cv::Vec4b>(y);
            auto* o = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < S.cols; ++x) {
                for (int k = 0; k < 3; ++k) o[x][k] = table[s[x][k] * 256 + b[x][k]];
                o[x][3] = alphaOver(s[x][3], b[x][3]);
            }
        }
    });
    return wrap(std::move(out), *extent);
}

// Straight-alpha Porter-Duff compositing of src with back.
enum class Compositing { SourceOver, SourceAtop };

CIImagePtr composite(const Inputs& in, Compositing mode) {
    auto src = inputImage(in), back = inputImage(in, kCIInputBackgroundImageKey);
    if (!src) return nullptr;
    if (!back) return mode == Compositing::SourceOver ? src : nullptr;
    Rect extent;
    if (mode == Compositing::SourceAtop) {
        if (back->isInfinite()) return nullptr;
        extent = back->extent();
    } else if (src->isInfinite() || back->isInfinite()) {
        auto e = commonExtent(back, src);
        if (!e) return src;
        extent = *e;
    } else {
        extent = src->extent().unionWith(back->extent());
    }
    cv::Mat S = src->pixelsIn(extent), B = back->pixelsIn(extent);
    cv::Mat out(S.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, S.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* s = S.ptr<cv::Vec4b>(y);
            const auto* b = B.ptr<cv::Vec4b>(y);
            auto* o = out.ptr<cv::Vec4b>(y);
            for (int x = 0; x < S.cols; ++x) {
                float as = s[x][3] / 255.f, ab = b[x][3] / 255.f;
                float wS = mode == Compositing::SourceOver ? as : as * ab;
                float wB = ab * (1 - as);
                float ao = mode == Compositing::SourceOver ? as + wB : ab;
                for (int k = 0; k < 3; ++k) {
                    float c = ao > 0 ? (s[x][k] * wS + b[x][k] * wB) / ao : 0.f;
                    o[x][k] = cv::saturate_cast<std::uint8_t>(c);
                }
                o[x][3] = cv::saturate_cast<std::uint8_t>(ao * 255.f);
            }
        }
    });
    return wrap(std::move(out), extent);
}

CIImagePtr gaussianBlur(const Inputs& in) {
    auto img = inputImage(in);
    double radius = number(in, kCIInputRadiusKey, 10);
    if (!img || img->isInfinite() || radius <= 0) return img;
    cv::Mat out;
    cv::GaussianBlur(img->pixels(), out, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
    return wrap(std::move(out), img->extent());
}

// The blur an unsharp mask subtracts. From a radius of 2 pixels it is taken
// at half size and enlarged again: a third of the cost of the full-size blur
// (on camera frames and full photos alike), within a few grey levels of it
// but at thin, high-contrast marks (a few samples in a thousand, which can
// differ by a couple of dozen levels), as the halving and the bilinear
// enlargement add their own small spread, which the half-size radius leaves
// room for.
bool blursAtHalfSize(const cv::Mat& px, double radius) {
    constexpr double kHalvingFrom = 2.0;  // pixels
    return radius >= kHalvingFrom && px.cols >= 16 && px.rows >= 16;
}

cv::Mat halfSizeBlur(const cv::Mat& px, double radius) {
    constexpr double kResamplingVariance = 0.92;  // pixels squared
    cv::Mat half, halfBlur;
    cv::resize(px, half, cv::Size((px.cols + 1) / 2, (px.rows + 1) / 2), 0, 0, cv::INTER_AREA);
    const double halfRadius = std::sqrt(radius * radius - kResamplingVariance) / 2;
    cv::GaussianBlur(half, halfBlur, cv::Size(0, 0), halfRadius, halfRadius, cv::BORDER_REPLICATE);
    return halfBlur;
}

void unsharpBlur(const cv::Mat& px, cv::Mat& blur, double radius) {
    if (!blursAtHalfSize(px, radius)) {
        cv::GaussianBlur(px, blur, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
        return;
    }
    cv::resize(halfSizeBlur(px, radius), blur, px.size(), 0, 0, cv::INTER_LINEAR);
}

// The blur at half size doubled by cv::resize's bilinear rule, one row at a
// time, computed here in 16-bit integers with exactly its rounding (its
// vector path: each row's weighted part is truncated before the two are
// added and rounded): the doubled blur then needs no matrix of its own and
// the sharpening reads it from the cache. Horizontal sums are in quarters:
// s[k-1] + 3 s[k] and 3 s[k] + s[k+1], the outer columns 4 s.
template <int cn>
void doubledRowOf(const std::uint8_t* __restrict s, short* __restrict h, int w) {
    for (int c = 0; c < cn; ++c) {
        h[c] = short(4 * s[c]);
        h[(2 * w - 1) * cn + c] = short(4 * s[(w - 1) * cn + c]);
    }
    // Pixel k gives output pixels 2k (with k-1) and 2k-1 (with k-1 as
    // well): each step reads two neighbours once.
    int k = 1;
#if CV_SIMD128
    // Four channels, two input pixels a step: the pixels k-1, k and k, k+1
    // widened to 16 bits give output pixels 2k-1, 2k+1 (3 a + b) and 2k,
    // 2k+2 (a + 3 b), stored in their order.
    if constexpr (cn == 4)
        for (; k + 1 < w; k += 2) {
            const cv::v_int16x8 a = cv::v_reinterpret_as_s16(cv::v_load_expand(s + (k - 1) * cn));
            const cv::v_int16x8 b = cv::v_reinterpret_as_s16(cv::v_load_expand(s + k * cn));
            const cv::v_int16x8 odd = a + (a << 1) + b, even = a + b + (b << 1);
            short* out = h + (2 * k - 1) * cn;
            cv::v_store(out, cv::v_combine_low(odd, even));
            cv::v_store(out + 8, cv::v_combine_high(odd, even));
        }
#endif
    for (; k < w; ++k) {
        const std::uint8_t* __restrict left = s + (k - 1) * cn;
        short* __restrict out = h + (2 * k - 1) * cn;
#pragma GCC unroll 4
        for (int c = 0; c < cn; ++c) {
            const int a = left[c], b = left[cn + c];
            out[c] = short(3 * a + b);
            out[cn + c] = short(a + 3 * b);
        }
    }
}

// Row y of the half-size blur's horizontal sums.
void doubledRow(const cv::Mat& half, int y, short* sums) {
    const std::uint8_t* s = half.ptr<std::uint8_t>(y);
    switch (half.channels()) {
        case 1: return doubledRowOf<1>(s, sums, half.cols);
        case 3: return doubledRowOf<3>(s, sums, half.cols);
        case 4: return doubledRowOf<4>(s, sums, half.cols);
        default: return doubledRowOf<2>(s, sums, half.cols);
    }
}

// Pixels plus half their difference from the doubled blur, rounded half to
// even and saturated as cv::addWeighted rounds 1.5 p - 0.5 b: v = 3 p - b,
// then v / 2 to the even neighbour when it falls halfway.
// With four channels, alpha is not sharpened: it is the pixel's own.
void sharpenedRow(const std::uint8_t* p, const short* h0, const short* h1, bool upper, std::uint8_t* out, int n,
                  bool alpha) {
    int x = 0;
#if CV_SIMD128
    const cv::v_int16x8 two = cv::v_setall_s16(2), one = cv::v_setall_s16(1);
    // Lanes 3 and 7 hold alpha when there are four channels.
    const cv::v_int16x8 keep = alpha ? cv::v_int16x8(0, 0, 0, -1, 0, 0, 0, -1) : cv::v_setzero_s16();
    for (; x + 8 <= n; x += 8) {
        cv::v_int16x8 a = cv::v_load(h0 + x), b = cv::v_load(h1 + x);
        // Row weights 1 and 3 (an even output row) or 3 and 1 (an odd one).
        if (upper) b = b + (b << 1);
        else a = a + (a << 1);
        const cv::v_int16x8 blur = ((a >> 2) + (b >> 2) + two) >> 2;
        const cv::v_int16x8 px = cv::v_reinterpret_as_s16(cv::v_load_expand(p + x));
        const cv::v_int16x8 v = px + (px << 1) - blur;
        const cv::v_int16x8 q = v >> 1;
        cv::v_pack_u_store(out + x, cv::v_select(keep, px, q + (v & q & one)));
    }
#endif
    for (; x < n; ++x) {
        const int a = upper ? h0[x] : 3 * h0[x], b = upper ? 3 * h1[x] : h1[x];
        const int blur = ((a >> 2) + (b >> 2) + 2) >> 2;
        const int v = 3 * p[x] - blur, q = v >> 1;
        out[x] = alpha && x % 4 == 3 ? p[x] : cv::saturate_cast<std::uint8_t>(q + (v & q & 1));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same row sixteen values a step, on processors with AVX2: the same
// saturating 16-bit arithmetic, value for value.
__attribute__((target("avx2"))) void sharpenedRowWide(const std::uint8_t* p, const short* h0, const short* h1, bool upper,
                                                      std::uint8_t* out, int n, bool alpha) {
    const __m256i two = _mm256_set1_epi16(2), one = _mm256_set1_epi16(1);
    const __m256i keep = alpha ? _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1) : _mm256_setzero_si256();
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + x));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + x));
        if (upper) b = _mm256_adds_epi16(b, _mm256_slli_epi16(b, 1));
        else a = _mm256_adds_epi16(a, _mm256_slli_epi16(a, 1));
        const __m256i blur = _mm256_srai_epi16(
            _mm256_adds_epi16(_mm256_adds_epi16(_mm256_srai_epi16(a, 2), _mm256_srai_epi16(b, 2)), two), 2);
        const __m256i px = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)));
        const __m256i v = _mm256_subs_epi16(_mm256_adds_epi16(px, _mm256_slli_epi16(px, 1)), blur);
        const __m256i q = _mm256_srai_epi16(v, 1);
        const __m256i r = _mm256_blendv_epi8(_mm256_adds_epi16(q, _mm256_and_si256(_mm256_and_si256(v, q), one)), px, keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)));
    }
    if (x < n) sharpenedRow(p + x, h0 + x, h1 + x, upper, out + x, n - x, alpha);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The default-strength unsharp mask of an even-sized image from its blur at
// half size: the same pixels as doubling the blur with cv::resize and
// combining with cv::addWeighted(px, 1.5, blur, -0.5), in one pass.
constexpr double kSharpenedBlock = 64;  // output rows

cv::Mat sharpenedFromHalfBlur(const cv::Mat& px, const cv::Mat& halfBlur) {
    const int n = px.cols * px.channels(), last = halfBlur.rows - 1;
    const bool alpha = px.channels() == 4;
    return inRowBlocks(px.size(), px.type(), [&](const cv::Range& rows, cv::Mat& block) {
        // Each blur row's sums serve the four output rows round it, which
        // come one after another: a block keeps the two rows it is between
        // in a pair of buffers instead of a matrix of all of them, which on
        // a photo is as large as the photo itself. Blocks of kSharpenedBlock
        // rows or more redo few rows where they meet.
        cv::Mat pair(2, n, CV_16S);
        int held[2] = {-1, -1};
        auto sumsOf = [&](int r) -> const short* {
            short* slot = pair.ptr<short>(r % 2);
            if (held[r % 2] != r) doubledRow(halfBlur, r, slot), held[r % 2] = r;
            return slot;
        };
        for (int y = rows.start; y < rows.end; ++y) {
            // Output row 2k takes blur rows k-1 and k, row 2k+1 rows k and k+1.
            const int k = y / 2, r0 = std::clamp(y % 2 ? k : k - 1, 0, last), r1 = std::clamp(y % 2 ? k + 1 : k, 0, last);
            const short* h0 = sumsOf(r0);
            const short* h1 = sumsOf(r1);
#if defined(__x86_64__) && defined(__GNUC__)
            if (hasAvx2()) {
                sharpenedRowWide(px.ptr<std::uint8_t>(y), h0, h1, y % 2 == 0,
                                 block.ptr<std::uint8_t>(y - rows.start), n, alpha);
                continue;
            }
#endif
            sharpenedRow(px.ptr<std::uint8_t>(y), h0, h1, y % 2 == 0,
                         block.ptr<std::uint8_t>(y - rows.start), n, alpha);
        }
    }, std::max(1.0, double(px.rows) / kSharpenedBlock));
}

CIImagePtr unsharpMask(const Inputs& in) {
    auto img = inputImage(in);
    if (!img || img->isInfinite()) return img;
    double radius = number(in, kCIInputRadiusKey, kUnsharpDefaultRadius);
    double intensity = number(in, kCIInputIntensityKey, kUnsharpDefaultIntensity);
    if (radius <= 0) return img;
    return wrap(unsharpMasked(img->pixels(), radius, intensity), img->extent());
}

// Sharpens the luma only: the difference between the luma and its blur is
// added to every colour channel.
CIImagePtr sharpenLuminance(const Inputs& in) {
    auto img = inputImage(in);
    if (!img || img->isInfinite()) return img;
    double sharpness = number(in, kCIInputSharpnessKey, 0.4), radius = number(in, kCIInputRadiusKey, 1.69);
    const cv::Mat& src = img->pixels();
    cv::Mat luma8, luma, blurred;
    cv::cvtColor(src, luma8, cv::COLOR_BGRA2GRAY);
    luma8.convertTo(luma, CV_32F);
    cv::GaussianBlur(luma, blurred, cv::Size(0, 0), std::max(radius, 0.1), 0, cv::BORDER_REPLICATE);
    // One pass over the pixels adds the luma detail to the colour channels.
    cv::Mat out(src.size(), CV_8UC4);
    const float k = float(sharpness);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* s = src.ptr<std::uint8_t>(y);
            const float* l = luma.ptr<float>(y);
            const float* b = blurred.ptr<float>(y);
            std::uint8_t* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < src.cols; ++x) {
                const float d = k * (l[x] - b[x]);
                for (int c = 0; c < 3; ++c) o[4 * x + c] = cv::saturate_cast<std::uint8_t>(s[4 * x + c] + d);
                o[4 * x + 3] = s[4 * x + 3];
            }
        }
    });
    return wrap(std::move(out), img->extent());
}

CIImagePtr colorControls(const Inputs& in) {
    auto img = inputImage(in);
    double sat = number(in, kCIInputSaturationKey, 1), bright = number(in, kCIInputBrightnessKey, 0),
           contrast = number(in, kCIInputContrastKey, 1);
    // Saturation mixes with the luma; brightness adds; contrast scales about
    // mid grey. All affine, so one colour matrix does it.
    const double w[3] = {0.0722, 0.7152, 0.2126};  // B, G, R
    cv::Matx<float, 4, 5> m = cv::Matx<float, 4, 5>::zeros();
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) m(c, k) = float(contrast * ((c == k ? sat : 0) + (1 - sat) * w[k]));
        m(c, 4) = float(contrast * (bright * 255 - 127.5) + 127.5);
    }
    m(3, 3) = 1;
    if (sat == 1) {
        // No mixing between channels: one table per channel does it.
        cv::Mat table(1, 256, CV_8UC4);
        for (int v = 0; v < 256; ++v) {
            auto& t = table.at<cv::Vec4b>(v);
            for (int c = 0; c < 3; ++c) t[c] = cv::saturate_cast<std::uint8_t>(m(c, c) * v + m(c, 4));
            t[3] = std::uint8_t(v);
        }
        return mapPixels(img, [&](const cv::Mat& px) {
            cv::Mat out;
            cv::LUT(px, table, out);
            return out;
        });
    }
    return mapPixels(img, [&](const cv::Mat& px) { return colorMatrix(px, m); });
}

CIImagePtr colorClamp(const Inputs& in) {
    auto img = inputImage(in);
    CIVector lo = vec(in, "inputMinComponents").value_or(CIVector{0, 0, 0, 0});
    CIVector hi = vec(in, "inputMaxComponents").value_or(CIVector{1, 1, 1, 1});
    lo.resize(4, 0);
    hi.resize(4, 1);
    cv::Scalar l(lo[2] * 255, lo[1] * 255, lo[0] * 255, lo[3] * 255), h(hi[2] * 255, hi[1] * 255, hi[0] * 255, hi[3] * 255);
    return mapPixels(img, [&](const cv::Mat& px) {
        return inRowBlocks(px.size(), px.type(), [&](const cv::Range& rows, cv::Mat& out) {
            cv::max(px.rowRange(rows), l, out);
            cv::min(out, h, out);
        });
    });
}

CIImagePtr colorInvert(const Inputs& in) {
    const float v[] = {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0};
    cv::Matx<float, 4, 5> m(v);
    return mapPixels(inputImage(in), [&](const cv::Mat& px) { return colorMatrix(px, m); });
}

// Grey with a tone line (gain, offset): the luma through a table, written to
// the three colour channels; alpha kept.
CIImagePtr grey(const Inputs& in, double gain, double offset) {
    std::array<std::uint8_t, 256> table;
    for (int v = 0; v < 256; ++v) table[v] = cv::saturate_cast<std::uint8_t>(v * gain + offset);
    return mapPixels(inputImage(in), [&](const cv::Mat& px) {
        // OpenCV's own luma, then one pass that writes the toned luma and
        // the alpha of every pixel.
        cv::Mat luma;
        cv::cvtColor(px, luma, cv::COLOR_BGRA2GRAY);
        cv::Mat out(px.size(), CV_8UC4);
        cv::parallel_for_(cv::Range(0, px.rows), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const std::uint8_t* s = px.ptr<std::uint8_t>(y);
                const std::uint8_t* l = luma.ptr<std::uint8_t>(y);
                std::uint8_t* o = out.ptr<std::uint8_t>(y);
                for (int x = 0; x < px.cols; ++x) {
                    const std::uint8_t v = table[l[x]];
                    o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = v;
                    o[4 * x + 3] = s[4 * x + 3];
                }
            }
        });
        return out;
    });
}

// Output = image where the mask's luma is 1, background where it is 0.
CIImagePtr blendWithMask(const Inputs& in) {
    auto img = inputImage(in), back = inputImage(in, kCIInputBackgroundImageKey),
         mask = inputImage(in, kCIInputMaskImageKey);
    if (!img) return nullptr;
    if (!back) back = CIImage::withColor(CIColor{0, 0, 0, 0});
    if (!mask) return img;
    std::optional<Rect> extent = commonExtent(img, back);
    if (!extent && !mask->isInfinite()) extent = mask->extent();
    if (!extent) return img;
    cv::Mat A = img->pixelsIn(*extent), B = back->pixelsIn(*extent);
    cv::Mat out;
    if (mask->isInfinite()) {
        const double m = blendMaskWeight(mask->color());
        out = inRowBlocks(A.size(), A.type(), [&](const cv::Range& rows, cv::Mat& block) {
            cv::addWeighted(A.rowRange(rows), m, B.rowRange(rows), 1 - m, 0, block);
        });
        return wrap(std::move(out), *extent);
    }
    cv::Mat M;
    cv::cvtColor(mask->pixelsIn(*extent), M, cv::COLOR_BGRA2GRAY);
    out.create(A.size(), CV_8UC4);
    cv::parallel_for_(cv::Range(0, A.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto* a = A.ptr<std::uint8_t>(y);
            const auto* b = B.ptr<std::uint8_t>(y);
            const auto* m = M.ptr<std::uint8_t>(y);
            auto* o = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < A.cols; ++x) {
                int w = m[x], iw = 255 - w;
                for (int k = 0; k < 4; ++k) o[4 * x + k] = std::uint8_t((a[4 * x + k] * w + b[4 * x + k] * iw + 127) / 255);
            }
        }
    });
    return wrap(std::move(out), *extent);
}

CIImagePtr minMaxCompositing(const Inputs& in, bool maximum) {
    auto img = inputImage(in), back = inputImage(in, kCIInputBackgroundImageKey);
    if (!img) return nullptr;
    if (!back) return img;
    auto extent = commonExtent(img, back);
    if (!extent) return img;
    const cv::Mat A = img->pixelsIn(*extent), B = back->pixelsIn(*extent);
    cv::Mat out = inRowBlocks(A.size(), A.type(), [&](const cv::Range& rows, cv::Mat& block) {
        if (maximum) cv::max(A.rowRange(rows), B.rowRange(rows), block);
        else cv::min(A.rowRange(rows), B.rowRange(rows), block);
    });
    return wrap(std::move(out), *extent);
}

// Matrix coordinates (column, row) of a point of the filter space within an
// image's extent.
cv::Point2f toMatrix(const Rect& extent, double x, double y) {
    return {float(x - extent.minX()), float(extent.maxY() - y)};
}

CIImagePtr perspectiveCorrection(const Inputs& in) {
    auto img = inputImage(in);
    if (!img || img->isInfinite()) return nullptr;
    auto tl = vec(in, "inputTopLeft"), tr = vec(in, "inputTopRight"), bl = vec(in, "inputBottomLeft"),
         br = vec(in, "inputBottomRight");
    if (!tl || !tr || !bl || !br || tl->size() < 2 || tr->size() < 2 || bl->size() < 2 || br->size() < 2) return nullptr;
    const Rect e = img->extent();
    cv::Point2f src[4] = {toMatrix(e, (*tl)[0], (*tl)[1]), toMatrix(e, (*tr)[0], (*tr)[1]),
                          toMatrix(e, (*br)[0], (*br)[1]), toMatrix(e, (*bl)[0], (*bl)[1])};
    auto len = [](cv::Point2f a, cv::Point2f b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); };
    // The output keeps the longer of each pair of opposite sides, so no
    // detail of the page is lost.
    int w = int(std::lround(std::max(len(src[0], src[1]), len(src[3], src[2]))));
    int h = int(std::lround(std::max(len(src[0], src[3]), len(src[1], src[2]))));
    if (w < 1 || h < 1) return nullptr;
    // Corners are pixel edges; OpenCV maps pixel centres.
    cv::Point2f s[4], d[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    for (int k = 0; k < 4; ++k) {
        s[k] = src[k] - cv::Point2f(0.5f, 0.5f);
        d[k] -= cv::Point2f(0.5f, 0.5f);
    }
    cv::Mat H = cv::getPerspectiveTransform(s, d);
    if (!cv::checkRange(H)) return nullptr;
    cv::Mat out;
    cv::warpPerspective(img->pixels(), out, H, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return wrap(std::move(out), Rect{0, 0, double(w), double(h)});
}

CIImagePtr affineTransform(const Inputs& in) {
    auto img = inputImage(in);
    if (!img) return nullptr;
    auto it = in.find(kCIInputTransformKey);
    AffineTransform t;
    if (it != in.end())
        if (auto p = std::get_if<AffineTransform>(&it->second)) t = *p;
    if (img->isInfinite() || t.isIdentity()) return img;
    const Rect e = img->extent();
    Rect box = t.apply(e);
    Rect out{std::floor(box.minX()), std::floor(box.minY()), std::ceil(box.maxX()) - std::floor(box.minX()),
             std::ceil(box.maxY()) - std::floor(box.minY())};
    if (out.width() < 1 || out.height() < 1 || out.width() > 1e5 || out.height() > 1e5) return nullptr;
    // Output pixel centre (c, r) -> filter space -> inverse transform ->
    // source pixel centre.
    AffineTransform inv = t.inverted();
    // filter point of output pixel: x = out.minX + c + 0.5, y = out.maxY - r - 0.5
    // source matrix coords: sc = x' - e.minX - 0.5, sr = e.maxY - y' - 0.5
    auto toSrc = [&](double c, double r) {
        Point p = inv.apply(Point{out.minX() + c + 0.5, out.maxY() - r - 0.5});
        return cv::Point2d(p.x - e.minX() - 0.5, e.maxY() - p.y - 0.5);
    };
    cv::Point2d o = toSrc(0, 0), dx = toSrc(1, 0) - o, dy = toSrc(0, 1) - o;
    cv::Mat M = (cv::Mat_<double>(2, 3) << dx.x, dy.x, o.x, dx.y, dy.y, o.y);
    cv::Mat px;
    cv::warpAffine(img->pixels(), px, M, cv::Size(int(out.width()), int(out.height())),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
    return wrap(std::move(px), out);
}

CIImagePtr lanczosScale(const Inputs& in) {
    auto img = inputImage(in);
    if (!img || img->isInfinite()) return img;
    double scale = number(in, "inputScale", 1), aspect = number(in, "inputAspectRatio", 1);
    int w = int(std::lround(img->extent().width() * scale * aspect)), h = int(std::lround(img->extent().height() * scale));
    if (w < 1 || h < 1) return nullptr;
    cv::Mat out;
    cv::resize(img->pixels(), out, cv::Size(w, h), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LANCZOS4);
    return wrap(std::move(out), Rect{0, 0, double(w), double(h)});
}

CIImagePtr constantColor(const Inputs& in) {
    CIVector c = vec(in, "inputColor").value_or(CIVector{0, 0, 0, 1});
    c.resize(4, 1);
    return CIImage::withColor(CIColor{c[0], c[1], c[2], c[3]});
}

const std::map<std::string, FilterFn>& builtins() {
    static const std::map<std::string, FilterFn> table = {
        {"CIColorControls", colorControls},
        {"CIPhotoEffectTonal", [](const Inputs& in) { return grey(in, 1, 0); }},
        // Mono: grey with slightly softened contrast; Noir: stronger contrast.
        {"CIPhotoEffectMono", [](const Inputs& in) { return grey(in, 0.9, 0.05 * 255); }},
        {"CIPhotoEffectNoir", [](const Inputs& in) { return grey(in, 1.3, -0.15 * 255); }},
        {"CIGaussianBlur", gaussianBlur},
        {"CIUnsharpMask", unsharpMask},
        {"CISharpenLuminance", sharpenLuminance},
        {"CIColorClamp", colorClamp},
        {"CIColorInvert", colorInvert},
        {"CIBlendWithMask", blendWithMask},
        {"CIMaximumCompositing", [](const Inputs& in) { return minMaxCompositing(in, true); }},
        {"CIMinimumCompositing", [](const Inputs& in) { return minMaxCompositing(in, false); }},
        {"CISourceOverCompositing", [](const Inputs& in) { return composite(in, Compositing::SourceOver); }},
        {"CISourceAtopCompositing", [](const Inputs& in) { return composite(in, Compositing::SourceAtop); }},
        {"CIScreenBlendMode", [](const Inputs& in) { return blendModeFilter(in, [](double s, double b) { return s + b - s * b; }); }},
        {"CIMultiplyBlendMode", [](const Inputs& in) { return blendModeFilter(in, [](double s, double b) { return s * b; }); }},
        {"CIOverlayBlendMode",
         [](const Inputs& in) {
             return blendModeFilter(in, [](double s, double b) { return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b); });
         }},
        {"CIColorDodgeBlendMode",
         [](const Inputs& in) {
             return blendModeFilter(in, [](double s, double b) {
                 if (b <= 0) return 0.0;
                 if (s >= 1) return 1.0;
                 return std::min(1.0, b / (1 - s));
             });
         }},
        {"CISubtractBlendMode", [](const Inputs& in) { return blendModeFilter(in, [](double s, double b) { return b - s; }); }},
        // The background divided by the image; a black image divides to white.
        {"CIDivideBlendMode",
         [](const Inputs& in) { return blendModeFilter(in, [](double s, double b) { return s <= 0 ? 1.0 : b / s; }); }},
        {"CIPerspectiveCorrection", perspectiveCorrection},
        {"CIAffineTransform", affineTransform},
        {"CILanczosScaleTransform", lanczosScale},
        {"CIConstantColorGenerator", constantColor},
    };
    return table;
}

class BuiltinFilter : public CIFilter {
public:
    BuiltinFilter(std::string name, FilterFn fn) : CIFilter(std::move(name)), fn_(std::move(fn)) {}
    CIImagePtr outputImage() const override {
        try {
            return fn_(inputs_);
        } catch (const cv::Exception& e) {
            consoleLine("filter " + name() + " failed: " + e.what());
            return nullptr;
        }
    }

private:
    FilterFn fn_;
};

}  // namespace

double blendMaskWeight(const CIColor& mask) {
    const cv::Scalar c = CIImage(mask).colorScalar();
    return (c[0] * kLumaB + c[1] * kLumaG + c[2] * kLumaR) / 255.0;
}

cv::Mat unsharpMasked(const cv::Mat& px, double radius, double intensity) {
    if (px.empty()) return {};
    if (radius <= 0) return px.clone();
    // The camera's frames take the default strength on even sides: the
    // half-size blur is doubled and combined in one pass, which keeps alpha
    // as it goes.
    if (intensity == kUnsharpDefaultIntensity && px.cols % 2 == 0 && px.rows % 2 == 0 && blursAtHalfSize(px, radius))
        return sharpenedFromHalfBlur(px, halfSizeBlur(px, radius));
    cv::Mat blur;
    unsharpBlur(px, blur, radius);
    cv::Mat out = inRowBlocks(px.size(), px.type(), [&](const cv::Range& rows, cv::Mat& block) {
        cv::addWeighted(px.rowRange(rows), 1 + intensity, blur.rowRange(rows), -intensity, 0, block);
    });
    // Alpha is not sharpened: copied back in place, without a channel matrix.
    if (px.channels() == 4) {
        const int alpha[] = {3, 3};
        cv::mixChannels(&px, 1, &out, 1, alpha, 1);
    }
    return out;
}

CIFilterPtr makeBuiltinFilter(const std::string& name) {
    auto it = builtins().find(name);
    if (it == builtins().end()) return nullptr;
    return std::make_shared<BuiltinFilter>(name, it->second);
}

}  // namespace pf
