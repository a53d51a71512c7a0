#include "Platform/ImageFilter/BilinearReduce.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace pf {

namespace {

// cv::resize's fixed point: weights in 11 bits, so that a row's weighted sum
// of two 8-bit values fits 32 bits and two rows' sum does too.
constexpr int kWeightBits = 11, kWeightOne = 1 << kWeightBits;

// Per output column: the byte offset of the left of the two source pixels
// and the two weights packed as 16-bit halves (left low); per output row the
// upper source row and its two weights.
struct Taps {
    std::vector<int> column, columnWeights, row;
    std::vector<short> rowWeights;
};

// The taps cv::resize's bilinear rule takes (the source position of an
// output pixel's centre, in single precision, split into a whole pixel and a
// fraction that sets the weights, rounded to 11 bits). False where a tap
// would fall on or past the last source pixel, which the library clamps and
// which a reduction never reaches.
bool tapsOf(int from, int to, double scale, std::vector<int>& at, std::vector<short>& weights) {
    at.resize(std::size_t(to));
    weights.resize(2 * std::size_t(to));
    for (int d = 0; d < to; ++d) {
        float f = float((d + 0.5) * scale - 0.5);
        const int s = cvFloor(f);
        f -= float(s);
        if (s < 0 || s + 1 >= from) return false;
        at[std::size_t(d)] = s;
        weights[2 * std::size_t(d)] = cv::saturate_cast<short>((1.f - f) * kWeightOne);
        weights[2 * std::size_t(d) + 1] = cv::saturate_cast<short>(f * kWeightOne);
    }
    return true;
}

// One source row weighted across: per output pixel and channel, its two
// neighbours' values times their weights, summed (exactly, in 32 bits).
void weighRow(const std::uint8_t* s, const Taps& t, int* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x < width; ++x) {
        // The two neighbours are eight bytes in a row; interleaved by
        // channel as 16-bit values, one multiply-add gives the four sums.
        __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + t.column[std::size_t(x)])), zero);
        p = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_madd_epi16(p, _mm_set1_epi32(t.columnWeights[std::size_t(x)])));
    }
#endif
    for (; x < width; ++x) {
        const std::uint8_t* p = s + t.column[std::size_t(x)];
        const int w = t.columnWeights[std::size_t(x)];
        const int left = short(w & 0xffff), right = w >> 16;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = p[c] * left + p[c + 4] * right;
    }
}

// Two weighted rows combined as cv::resize combines them, in its vector
// steps (which cover a four-channel row whole): each row's sum, shifted
// down 4 bits, is multiplied by its weight keeping the upper 16 bits, and
// the two are added and rounded off by 2 more bits.
void combineRows(const int* a, const int* b, short wa, short wb, std::uint8_t* out, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(wa), vb = _mm_set1_epi16(wb), two = _mm_set1_epi16(2);
    // Values at..at+3 in the low half and from..from+3 in the high half.
    auto combined = [&](int at, int from) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + from));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from));
        const __m128i sa = _mm_packs_epi32(_mm_srai_epi32(a0, 4), _mm_srai_epi32(a1, 4));
        const __m128i sb = _mm_packs_epi32(_mm_srai_epi32(b0, 4), _mm_srai_epi32(b1, 4));
        const __m128i sum = _mm_adds_epi16(_mm_mulhi_epi16(sa, va), _mm_mulhi_epi16(sb, vb));
        return _mm_srai_epi16(_mm_adds_epi16(sum, two), 2);
    };
    for (; x + 16 <= n; x += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(combined(x, x + 4), combined(x + 8, x + 12)));
    for (; x + 4 <= n; x += 4) {
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(combined(x, x), combined(x, x)));
        std::memcpy(out + x, &four, 4);
    }
#endif
    for (; x < n; ++x) {
        const int sa = std::clamp(a[x] >> 4, -32768, 32767), sb = std::clamp(b[x] >> 4, -32768, 32767);
        const int sum = std::clamp(((sa * wa) >> 16) + ((sb * wb) >> 16), -32768, 32767);
        out[x] = cv::saturate_cast<std::uint8_t>(std::min(sum + 2, 32767) >> 2);
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
// The same two steps eight values at a time (two output pixels of a row
// weighted across, 32 values combined down), on processors with AVX2.
__attribute__((target("avx2"))) void weighRowWide(const std::uint8_t* s, const Taps& t, int* out, int width) {
    // Each lane's two neighbours widened to 16 bits, interleaved by channel.
    const __m256i interleave = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                                0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    int x = 0;
    for (; x + 2 <= width; x += 2) {
        const __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + t.column[std::size_t(x)]));
        const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + t.column[std::size_t(x) + 1]));
        const __m256i p = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(left), right, 1), interleave);
        const __m256i w = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.columnWeights.data() + x))), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_madd_epi16(p, w));
    }
    if (x < width) {
        const std::uint8_t* p = s + t.column[std::size_t(x)];
        const int w = t.columnWeights[std::size_t(x)];
        const int left = short(w & 0xffff), right = w >> 16;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = p[c] * left + p[c + 4] * right;
    }
}

// Sixteen values of two weighted rows combined, in 16 bits, in the order
// the packs within 128-bit lanes leave them.
__attribute__((target("avx2"))) inline __m256i combinedSixteen(const int* a, const int* b, __m256i va, __m256i vb) {
    const __m256i* pa = reinterpret_cast<const __m256i*>(a);
    const __m256i* pb = reinterpret_cast<const __m256i*>(b);
    const __m256i sa = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_loadu_si256(pa), 4), _mm256_srai_epi32(_mm256_loadu_si256(pa + 1), 4));
    const __m256i sb = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_loadu_si256(pb), 4), _mm256_srai_epi32(_mm256_loadu_si256(pb + 1), 4));
    const __m256i sum = _mm256_adds_epi16(_mm256_mulhi_epi16(sa, va), _mm256_mulhi_epi16(sb, vb));
    return _mm256_srai_epi16(_mm256_adds_epi16(sum, _mm256_set1_epi16(2)), 2);
}

__attribute__((target("avx2"))) void combineRowsWide(const int* a, const int* b, short wa, short wb, std::uint8_t* out, int n) {
    const __m256i va = _mm256_set1_epi16(wa), vb = _mm256_set1_epi16(wb);
    // This puts the 32 values back in their order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= n; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permutevar8x32_epi32(
                                _mm256_packus_epi16(combinedSixteen(a + x, b + x, va, vb), combinedSixteen(a + x + 16, b + x + 16, va, vb)),
                                order));
    combineRows(a + x, b + x, wa, wb, out + x, n - x);
}

bool hasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#else
bool hasWideVectors() { return false; }
#endif

void reduceRows(const cv::Mat& src, cv::Mat& dst, const Taps& t, const cv::Range& rows, bool wide) {
    const int width = dst.cols, n = 4 * width;
    std::vector<int> buffer(2 * std::size_t(n));
    int* slot[2] = {buffer.data(), buffer.data() + n};
    int held[2] = {-1, -1};
    // The weighted source row sy in a slot, keeping the slot that holds
    // `keep`: consecutive output rows share source rows.
    auto weighed = [&](int sy, int keep) -> const int* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return slot[k];
        const int k = held[0] == keep ? 1 : 0;
#if defined(__SSE2__) && defined(__GNUC__)
        if (wide) weighRowWide(src.ptr<std::uint8_t>(sy), t, slot[k], width);
        else
#endif
            weighRow(src.ptr<std::uint8_t>(sy), t, slot[k], width);
        held[k] = sy;
        return slot[k];
    };
    for (int dy = rows.start; dy < rows.end; ++dy) {
        const int sy = t.row[std::size_t(dy)];
        const int* upper = weighed(sy, sy + 1);
        const int* lower = weighed(sy + 1, sy);
        const short wa = t.rowWeights[2 * std::size_t(dy)], wb = t.rowWeights[2 * std::size_t(dy) + 1];
#if defined(__SSE2__) && defined(__GNUC__)
        if (wide) combineRowsWide(upper, lower, wa, wb, dst.ptr<std::uint8_t>(dy), n);
        else
#endif
            combineRows(upper, lower, wa, wb, dst.ptr<std::uint8_t>(dy), n);
    }
}

}  // namespace

void reduceBilinear(const cv::Mat& src, cv::Mat& dst, cv::Size size, double fx, double fy, bool widest) {
    auto library = [&] { cv::resize(src, dst, size, fx, fy, cv::INTER_LINEAR); };
    if (src.type() != CV_8UC4 || src.empty()) return library();
    // The output size and scales as cv::resize settles them.
    double invX = fx, invY = fy;
    cv::Size to = size;
    if (to.empty()) {
        if (!(fx > 0 && fy > 0)) return library();
        to = cv::Size(cv::saturate_cast<int>(src.cols * fx), cv::saturate_cast<int>(src.rows * fy));
    } else {
        invX = double(to.width) / src.cols, invY = double(to.height) / src.rows;
    }
    if (to.width <= 0 || to.height <= 0 || to.width >= src.cols || to.height >= src.rows) return library();
    if (cv::Size(cv::saturate_cast<int>(src.cols * invX), cv::saturate_cast<int>(src.rows * invY)) != to) return library();
    const double scaleX = 1. / invX, scaleY = 1. / invY;
    // A reduction by exactly two is area averaging in the library.
    const int wholeX = cv::saturate_cast<int>(scaleX), wholeY = cv::saturate_cast<int>(scaleY);
    if (std::abs(scaleX - wholeX) < DBL_EPSILON && std::abs(scaleY - wholeY) < DBL_EPSILON && wholeX == 2 && wholeY == 2)
        return library();
    Taps t;
    std::vector<short> columnWeights;
    if (!tapsOf(src.cols, to.width, scaleX, t.column, columnWeights) || !tapsOf(src.rows, to.height, scaleY, t.row, t.rowWeights))
        return library();
    t.columnWeights.resize(t.column.size());
    for (std::size_t x = 0; x < t.column.size(); ++x) {
        t.column[x] *= 4;
        t.columnWeights[x] = int(std::uint16_t(columnWeights[2 * x])) | int(std::uint32_t(std::uint16_t(columnWeights[2 * x + 1])) << 16);
    }
    // The source held apart from the output, which may be the same matrix.
    const cv::Mat source = src;
    dst.create(to, CV_8UC4);
    cv::parallel_for_(cv::Range(0, to.height), [&](const cv::Range& rows) { reduceRows(source, dst, t, rows, widest && hasWideVectors()); },
                      double(dst.total()) / (1 << 16));
}

}  // namespace pf
