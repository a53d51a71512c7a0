/*
 * Lightens photographed pages by several separate routes. Two of them work on the grey histogram:
 * they derive light peaks or a pair of bounds from it, change the page matrix in place and stretch
 * the result to the full range. The others build masks for ink, dark areas or colour and use them
 * to mix differently filtered versions of the page. The matrix steps run first, and the filter
 * chains built on them are rendered over a page extent at the end, so the result keeps the page's
 * size.
 */
#include "DXPhotoEngine/ExtraFilters/DXFiltersA.h"

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXFilterSupport.h"
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Grey matrix of a page matrix: OpenCV's blue-green-red weights on the
// red-green-blue data, as the rest of the engine measures pages.
cv::Mat greyOf(const cv::Mat& m) {
    if (m.channels() == 1) return m;
    cv::Mat g;
    cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
    return g;
}

// Products with the total are taken in double precision, kept as float.
float share(double factor, float total) { return float(factor * double(total)); }

float sumOf(const std::array<float, 256>& h) {
    float total = 0;
    for (float v : h) total += v;
    return total;
}

// Min-max stretch to 0..255. A flat matrix has no spread to stretch and is
// kept as it is: stretching it would turn a blank page black.
cv::Mat normalised(const cv::Mat& m) {
    // minMaxLoc takes one channel only, hence the reshape. One pair of limits serves all channels,
    // so the stretch moves them together instead of balancing each on its own.
    double lo = 0, hi = 0;
    cv::minMaxLoc(m.reshape(1), &lo, &hi);
    cv::Mat out;
    if (hi <= lo)
        m.convertTo(out, CV_8U);
    else
        cv::normalize(m, out, 0, 255, cv::NORM_MINMAX, CV_8U);
    return out;
}

bool inRange(const std::pair<std::int32_t, std::int32_t>& r, int l) { return r.first <= l && l <= r.second; }

}  // namespace

// The upper end of the range is exclusive, so pixels of exactly 255 are not counted: bin 255 stays
// 0, and the total is the number of pixels below pure white. An all-white page gives an empty
// histogram, which the callers must cope with.
std::array<float, 256> DXFiltersA::greyHistogram(const cv::Mat& mat) {
    std::array<float, 256> h{};
    if (mat.empty()) return h;
    cv::Mat g = greyOf(mat), hist;
    const int channels[] = {0}, bins[] = {256};
    const float range[] = {0, 255};
    const float* ranges[] = {range};
    cv::calcHist(&g, 1, channels, cv::Mat(), hist, 1, bins, ranges, true, false);
    for (int i = 0; i < 256; ++i) h[i] = hist.at<float>(i);
    return h;
}

// Finds narrow peaks in the light part of the histogram, bins 96 to 255, and returns a level range
// around each, lightest first. Each peak is walked down on both sides until the counts rise again
// or fall under a twentieth of its height. An empty histogram gives no ranges.
DXFiltersA::RangeList DXFiltersA::lightPeakRanges(const std::array<float, 256>& h) {
    const float total = sumOf(h);
    const float R = share(0.005, total), T = share(0.041, total);
    RangeList list;
    for (int o = 255; o >= 96; --o) {
        const float S = h[o];
        if (S < R) continue;
        const float V = h[o - 1];
        if (V > S) continue;
        const float floor = 0.05f * S;
        float t = V, last = V;
        int b = o - 1;
        while (b > 0 && h[b - 1] <= last && h[b - 1] >= floor) {
            last = h[b - 1];
            // t gathers the flanks only; the peak's own bin S is not in it.
            t += last;
            --b;
        }
        int a = 255;
        if (o != 255) {
            const float A = h[o + 1];
            // Equal counts are allowed on the left but not here, so a flat-topped peak is reported
            // once, from its rightmost bin.
            if (A >= S) continue;
            t += A;
            last = A;
            a = o + 1;
            while (a < 255 && h[a + 1] <= last && h[a + 1] >= floor) {
                last = h[a + 1];
                t += last;
                ++a;
            }
        }
        // For 100000 counted pixels, T is 4100 and R is 500. With b = 230 and a = 240 the flanks
        // need 4100 pixels, the smaller of T and 10 × R, and the range stored is 229 to 241. The
        // widened end can reach 256, which does no harm because ranges are only compared against.
        if (a - b - 1 <= 49 && !(t < T && t < R * float(a - b))) list.emplace_back(b - 1, a + 1);
    }
    return list;
}

// Walks down from white to the first level holding more than 0.15 % of the pixels and returns the
// level above it: with 100000 pixels, 400 of them at 240 and fewer than 150 in each lighter bin,
// that is 241. If half the pixels are passed first, the answer is 255.
int DXFiltersA::brightCutoff(const std::array<float, 256>& h) {
    const float total = sumOf(h);
    const float half = share(0.5, total), level = share(0.0015, total);
    float c = 0;
    for (int n = 255; n >= 0; --n) {
        c += h[n];
        if (c > half) break;
        if (h[n] > level) return std::min(n + 1, 255);
    }
    return 255;
}

cv::Mat DXFiltersA::selectAndLighten(cv::Mat& mat) {
    try {
        if (mat.empty() || mat.depth() != CV_8U) return {};
        // The histogram is taken before the fill, so the cutoff describes the page as
        // photographed; afterwards the whitened areas would no longer count. The caller's matrix
        // is changed by both steps below.
        const auto h = greyHistogram(mat);
        floodReplaceImage(mat, lightPeakRanges(h), cv::Scalar(255, 255, 255, 0), SkipColor{255, 255});
        DXFilter::thresholdMinAndMax(mat, 0, std::uint8_t(brightCutoff(h)));
        return normalised(mat);
    } catch (const cv::Exception&) {
        return {};
    }
}

// Scans the page and starts a fill at each pixel whose level lies in a range. Levels are read from
// the matrix being filled, so areas already replaced are seen in their new colour. A fill may
// spread to levels outside the ranges.
void DXFiltersA::floodReplaceImage(cv::Mat& mat, const RangeList& ranges, const cv::Scalar& fillColor,
                                   SkipColor skip) {
    if (ranges.empty() || mat.empty() || mat.depth() != CV_8U) return;
    const int channels = mat.channels();
    if (channels != 1 && channels != 3 && channels != 4) return;
    cv::Mat work;
    // floodFill takes one or three channels only. A four-channel page is filled in a copy and
    // written back at the end with alpha 255; otherwise work shares mat's pixels and the fill
    // lands there directly.
    if (channels == 4)
        cv::cvtColor(mat, work, cv::COLOR_BGRA2BGR);
    else
        work = mat;
    // The tolerance is against the neighbouring pixel, not the seed, so a fill can follow a slow
    // gradient: 250, 247, 244 are all reached in steps of 3.
    const cv::Scalar diff(3, 3, 3, 0);
    for (int y = 0; y < work.rows; ++y) {
        for (int x = 0; x < work.cols; ++x) {
            int l;
            if (work.channels() == 3) {
                const auto& p = work.at<cv::Vec3b>(y, x);
                l = int((float(p[0]) + float(p[1]) + float(p[2])) / 3.0f);
            } else {
                l = work.at<std::uint8_t>(y, x);
            }
            // With white as both fill and skip level, finished areas are passed over. Without
            // this, a range reaching 255 would start a new fill from each pixel already whitened.
            if (skip.low <= l && l <= skip.high) continue;
            // Only the first range holding the level seeds a fill; pixels in
            // no range keep their value, whatever the channel count.
            for (const auto& r : ranges) {
                if (!inRange(r, l)) continue;
                cv::floodFill(work, cv::Point(x, y), fillColor, nullptr, diff, diff, 4);
                break;
            }
        }
    }
    if (channels == 4) cv::cvtColor(work, mat, cv::COLOR_BGR2BGRA);
}

// Unlike floodReplaceImage, neighbours play no part, alpha is kept, and three-channel matrices are
// left untouched.
void DXFiltersA::replaceImage(cv::Mat& mat, const RangeList& ranges, const cv::Scalar& color) {
    if (ranges.empty() || mat.empty() || mat.depth() != CV_8U) return;
    const int channels = mat.channels();
    if (channels != 1 && channels != 4) return;
    auto firstRange = [&](float x) -> bool {
        for (const auto& r : ranges)
            if (float(r.first) <= x && x <= float(r.second)) return true;
        return false;
    };
    // Each pixel is replaced on its own value alone: rows run in parallel.
    cv::parallel_for_(cv::Range(0, mat.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            auto* row = mat.ptr<std::uint8_t>(y);
            for (int x = 0; x < mat.cols; ++x) {
                auto* p = row + x * channels;
                if (channels == 4) {
                    // The mean is not rounded: (240, 240, 241) gives 240.33, which lies in neither
                    // of two ranges that end at 240 and start at 241.
                    const float v = float(double(int(p[0]) + int(p[1]) + int(p[2])) / 3.0);
                    if (!firstRange(v)) continue;
                    p[0] = cv::saturate_cast<std::uint8_t>(int(color[0]));
                    p[1] = cv::saturate_cast<std::uint8_t>(int(color[1]));
                    p[2] = cv::saturate_cast<std::uint8_t>(int(color[2]));
                } else if (firstRange(float(p[0]))) {
                    p[0] = cv::saturate_cast<std::uint8_t>(int(color[0]));
                }
            }
        }
    });
}

// Chooses a lower and an upper level for the stretch. The first bounds come from scans inwards
// from white and from black; then, if the tallest peak is very dark or light, its weight and width
// may move them. The scans together visit each bin once, which is how the peak is found along the
// way.
std::pair<int, int> DXFiltersA::peakBounds(const std::array<float, 256>& h) {
    const float total = sumOf(h);
    float pv = -1;
    int pi = -1;
    auto visit = [&](int bin) {
        if (h[bin] >= pv) {
            pv = h[bin];
            pi = bin;
        }
    };
    int hiA = -1, hiB = -1, loA = -1, loB = -1, w = 0;
    float c = 0;
    for (int n = 255; n >= 0; --n) {
        visit(n);
        c += h[n];
        // w is the median level, counted from white. The break comes before the tests below, so
        // this bin sets neither hiA nor hiB.
        if (c > share(0.5, total)) {
            w = n;
            break;
        }
        // hiA marks the first single bin of note, hiB the point where 16 % of the pixels have been
        // passed; both step one level back towards white.
        if (hiA < 0 && h[n] > share(0.001, total)) hiA = std::min(n + 1, 255);
        if (hiB < 0 && c > share(0.16, total)) hiB = std::min(n + 1, 255);
    }
    float c2 = 0;
    for (int k = 0; k < w; ++k) {
        c2 += h[k];
        visit(k);
        if (loA < 0 && h[k] > share(0.0007, total)) loA = std::max(k - 1, 0);
        if (loB < 0 && c2 > share(0.08, total)) loB = std::max(k - 1, 0);
    }

    if (hiA < 0) hiA = 255;
    if (hiB < 0) hiB = 255;
    if (hiA < 128 || hiA > 224) hiA = 225;
    // hiB may lower the bound only if it lies nearer white than about two thirds of the way to the
    // median: for w = 200 the limit is 255 − 55 × 0.66 = 218.7, so 230 counts and 210 does not.
    int upper = (255.0 - (255.0 - w) * 0.66 < hiB) ? std::min(hiA, hiB) : hiA;
    if (loA < 0) loA = 0;
    if (loB < 0) loB = 0;
    int lower = (16 <= loA && loA <= 128) ? loA : 15;
    // The same idea at the dark end: for w = 200, loB may raise the bound only while it is under
    // 132.
    if (lower < loB && w * 0.66 > loB) lower = loB;
    // Bounds closer than 31 levels would stretch the page too hard, so fixed ones replace them.
    if (upper - lower < 31) {
        lower = 15;
        upper = 225;
    }

    // How wide the dominant peak is at 60 %, 40 % and 20 % of its height.
    const double l6 = 0.6 * pv, l4 = 0.4 * pv, l2 = 0.2 * pv;
    float Ntot = pv, A6 = pv, A4 = pv;
    int K = pi, L = pi, P = pi, Q = pi, n = 0, end = 255;
    bool all6 = true, all4 = true;
    for (int b = pi - 1; b >= 0; --b) {
        const float v = h[b];
        Ntot += v;
        all6 = all6 && v < l6;
        all4 = all4 && v < l4;
        if (all6) K = b, A6 += v;
        if (all4) L = b, A4 += v;
        // The first bin under a fifth of the peak is its foot. It is still counted in Ntot; if
        // there is none, the foot stays at the end of the scale.
        if (v < l2) {
            n = b;
            break;
        }
    }
    all6 = all4 = true;
    for (int b = pi + 1; b <= 255; ++b) {
        const float v = h[b];
        Ntot += v;
        all6 = all6 && v < l6;
        all4 = all4 && v < l4;
        if (all6) P = b, A6 += v;
        if (all4) Q = b, A4 += v;
        if (v < l2) {
            end = b;
            break;
        }
    }

    // A page with nothing counted (all white) keeps its first bounds.
    if ((pi < 42 || pi > 128) && total > 0) {
        const int width = end - n;
        // Dividing by total relies on the check above that something was counted.
        const float sN = Ntot / total, s6 = A6 / total, s4 = A4 / total;
        if ((sN >= 0.85f && 1 <= width && width <= 24) || (s6 >= 0.75f && 1 <= P - K && P - K <= 24)) {
            // Nearly the whole page is one tone, so its peak is kept within the bounds: a peak at
            // 240 gives a lower bound of 0 and an upper one of at least 240.
            if (pi <= 127) {
                lower = std::min(pi, lower);
                upper = 255;
            } else {
                lower = 0;
                upper = std::max(upper, pi);
            }
        } else if (sN >= 0.35f && 1 <= width && width <= 64) {
            // A broad peak with less weight is put outside instead: a light peak with its foot at
            // 215 pulls an upper bound of 225 down to 215, and a dark peak lifts the lower bound
            // to its right foot.
            if (pi > 127)
                upper = std::min(n, upper);
            else
                lower = std::max(lower, end);
        } else if (s4 >= 0.35f && 1 <= Q - L && Q - L <= 64) {
            if (pi > 127)
                upper = std::min(L, upper);
            else
                lower = std::max(lower, Q);
        } else if (s6 >= 0.35f && 1 <= P - K && P - K <= 64) {
            if (pi > 127)
                upper = std::min(K, upper);
            else
                lower = std::max(lower, P);
        }
    }
    return {lower, upper};
}

cv::Mat DXFiltersA::lightenForPeak(cv::Mat& mat) {
    try {
        if (mat.empty() || mat.depth() != CV_8U) return {};
        const auto [lower, upper] = peakBounds(greyHistogram(mat));
        DXFilter::thresholdMinAndMax(mat, std::uint8_t(std::clamp(lower, 0, 255)),
                                     std::uint8_t(std::clamp(upper, 0, 255)));
        return normalised(mat);
    } catch (const cv::Exception&) {
        return {};
    }
}

pf::ImagePtr DXFiltersA::contrastAndLightenByAutoSelection(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("contrastAndLightenByAutoSelection", [&]() -> pf::ImagePtr {
        cv::Mat m = pf::imageToMat(*image);
        return pf::matToImage(selectAndLighten(m));
    });
}

pf::ImagePtr DXFiltersA::contrastAndLightenForBrightness(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("contrastAndLightenForBrightness", [&]() -> pf::ImagePtr {
        cv::Mat m = pf::imageToMat(*image);
        auto P = pf::matToImage(lightenForPeak(m));
        if (!P) return nullptr;
        auto I = pf::CIImage::withImage(*P);
        auto sharp = I->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 0.4}});
        auto out = sharp ? sharp->applyingFilter("CIColorControls", {{pf::kCIInputBrightnessKey, 0.0},
                                                                     {pf::kCIInputSaturationKey, 1.0},
                                                                     {pf::kCIInputContrastKey, 1.15}})
                         : nullptr;
        // Rendered over the extent from before the filters, so the page keeps its size.
        return out ? dxfilter::render(out, I->extent()) : nullptr;
    });
}

// 255 where a pixel is both dark and nearly grey. (60, 55, 50) has value 60 and saturation about
// 43 and passes; (70, 20, 20) is just as dark but far too saturated. A grey page is judged on
// darkness alone, up to 110.
cv::Mat DXFiltersA::darkUnsaturatedMask(const cv::Mat& C) {
    cv::Mat mask;
    if (C.empty()) return mask;
    if (C.channels() >= 3) {
        cv::Mat H;
        cv::cvtColor(C, H, cv::COLOR_RGB2HSV);
        if (H.empty() || H.channels() < 3) return mask;
        std::vector<cv::Mat> hsv;
        cv::split(H, hsv);
        cv::Mat S, V;
        cv::threshold(hsv[2], V, 75, 255, cv::THRESH_BINARY_INV);
        cv::threshold(hsv[1], S, 45, 255, cv::THRESH_BINARY_INV);
        cv::min(V, S, mask);
    } else {
        cv::threshold(C, mask, 110, 255, cv::THRESH_BINARY_INV);
    }
    return mask;
}

pf::ImagePtr DXFiltersA::contrastAndLightenByBlackAndColorful(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    const auto size = image->size();
    if (size.width <= 10 || size.height <= 10) return image;
    return dxfilter::guarded("contrastAndLightenByBlackAndColorful", [&]() -> pf::ImagePtr {
        cv::Mat C = pf::imageToMat(*image);
        if (C.rows == 0 || C.cols == 0) return image;
        const cv::Mat Mk = darkUnsaturatedMask(C);
        auto source = Mk.empty() ? pf::CIImage::withColor(pf::CIColor{0, 0, 0, 1}) : pf::CIImage::withMat(Mk);
        // Blurring the mask lets the darkened and lightened versions fade into each other instead
        // of meeting at a hard edge.
        auto Mb = source->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 1.5}});
        auto O = pf::CIImage::withImage(*image);
        auto Sh = O->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 0.5}});
        if (!Mb || !Sh) return nullptr;
        // Multiplying by mid-grey halves the page's levels, while screening the page with itself
        // lifts them: 0.7 becomes 1 − 0.3 × 0.3 = 0.91.
        auto dark = dxfilter::grey(0.5)->applyingFilter("CIMultiplyBlendMode", {{pf::kCIInputBackgroundImageKey, Sh}});
        auto light = Sh->applyingFilter("CIScreenBlendMode", {{pf::kCIInputBackgroundImageKey, Sh}});
        auto F = dxfilter::blendWithMask(dark, light, Mb);
        return F ? dxfilter::render(F, O->extent()) : nullptr;
    });
}

// A tenth of the shorter side each way, plus the centre, keeps the size odd as adaptiveThreshold
// demands: 200 gives 41, and 1000 would give 201 but stops at 67.
int DXFiltersA::groundAreaBlockSize(int rows, int cols) {
    return std::min(2 * int(std::min(rows, cols) * 0.1) + 1, 67);
}

cv::Mat DXFiltersA::groundAreaMask(const cv::Mat& L) {
    if (L.empty()) return {};
    const cv::Mat M = greyOf(L);
    cv::Mat J, K;
    cv::GaussianBlur(M, J, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
    cv::adaptiveThreshold(J, K, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          groundAreaBlockSize(M.rows, M.cols), 21);
    // The darkest channel per pixel, the fourth byte included.
    cv::Mat g;
    if (L.channels() > 1)
        cv::reduce(L.reshape(1, L.rows * L.cols), g, 1, cv::REDUCE_MIN), g = g.reshape(1, L.rows);
    else
        g = M;
    cv::Mat Pp, out;
    cv::threshold(g, Pp, 110, 255, cv::THRESH_BINARY);
    // Paper must pass both tests. A red of (220, 40, 40) has 40 as its darkest channel and counts
    // as ink even where the local test missed it.
    cv::min(K, Pp, out);
    return out;
}

pf::ImagePtr DXFiltersA::contrastAndLightenForGroundArea(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("contrastAndLightenForGroundArea", [&]() -> pf::ImagePtr {
        auto O = pf::CIImage::withImage(*image);
        auto sharp = O->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 0.4}});
        auto Enh = sharp ? sharp->applyingFilter("CIColorControls", {{pf::kCIInputBrightnessKey, 0.0},
                                                                     {pf::kCIInputSaturationKey, 1.0},
                                                                     {pf::kCIInputContrastKey, 1.15}})
                         : nullptr;
        const cv::Mat M = groundAreaMask(pf::imageToMat(*image));
        if (!Enh || M.empty()) return nullptr;
        auto Gi = pf::CIImage::withMat(M);
        // The stand-in blur reads past the edges by repeating them, which is
        // what clamping the mask to its extent gives.
        auto Gb = Gi->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 5.0}});
        auto detect = DXFilterConstructor::filterWithName("DXGrayColorDetect");
        if (!Gb || !detect) return nullptr;
        detect->setValue(Enh, pf::kCIInputImageKey);
        detect->setValue(0.03137254901960784, "inputThreshold");
        auto Gd = detect->outputImage();
        auto inverted = Gi->applyingFilter("CIColorInvert");
        if (!Gd || !inverted) return nullptr;
        // The inverted mask is black on paper, so the product confines the detector's output to
        // the ink.
        auto Mul = Gd->applyingFilter("CIMultiplyBlendMode", {{pf::kCIInputBackgroundImageKey, inverted}});
        auto Dg = Gb->applyingFilter("CIColorDodgeBlendMode", {{pf::kCIInputBackgroundImageKey, Enh}});
        auto B1 = dxfilter::blendWithMask(Gi, Dg, Mul);
        auto B2 = dxfilter::blendWithMask(B1, Enh, Gb);
        auto Ov = Enh->applyingFilter("CIOverlayBlendMode", {{pf::kCIInputBackgroundImageKey, Enh}});
        // A constant mask gives the same mix over the whole page rather than a choice per pixel.
        auto B3 = dxfilter::blendWithMask(B2, Ov, dxfilter::grey(0.9));
        auto Out = B3 ? B3->applyingFilter("CIColorControls", {{pf::kCIInputBrightnessKey, 0.0},
                                                               {pf::kCIInputSaturationKey, 1.0},
                                                               {pf::kCIInputContrastKey, 1.1}})
                      : nullptr;
        return Out ? dxfilter::render(Out, Enh->extent()) : nullptr;
    });
}

namespace {

// Colourfulness measure and, when the page has colour, its dark-unsaturated
// mask Z and colour matrix Y.
struct HueFlatColour {
    // Stays 0 for a grey page, with Y and Z empty; contrastAndLightenForHueFlat relies on both.
    double cf = 0;
    cv::Mat Y, Z;
};

HueFlatColour hueFlatColour(const cv::Mat& C) {
    HueFlatColour out;
    if (C.channels() < 3) return out;
    cv::Mat H;
    cv::cvtColor(C, H, cv::COLOR_RGB2HSV);
    if (H.empty() || H.channels() < 3) return out;
    std::vector<cv::Mat> hsv;
    cv::split(H, hsv);
    cv::Mat S = hsv[1], V = hsv[2], X;
    // The minimum asks for saturation and brightness together, so dark pixels with unreliable
    // saturation do not count as colour.
    cv::min(S, V, X);
    DXFilter::thresholdMinAndMax(X, 0, 150);
    cv::normalize(X, out.Y, 0, 255, cv::NORM_MINMAX, CV_8U);
    // Measured after the stretch, so it is relative to the page's strongest colour: a quarter of
    // the page at 255 and the rest at 0 gives about 64.
    out.cf = cv::mean(out.Y)[0];
    cv::Mat Vt, St;
    cv::threshold(V, Vt, 110, 255, cv::THRESH_BINARY_INV);
    cv::threshold(S, St, 55, 255, cv::THRESH_BINARY_INV);
    cv::min(Vt, St, out.Z);
    return out;
}

// Ink mask P (0 for ink, 255 for paper) and the grey page Q.
std::pair<cv::Mat, cv::Mat> hueFlatInk(const cv::Mat& C) {
    cv::Mat P, Q;
    if (C.channels() > 1) {
        std::vector<cv::Mat> planes;
        cv::split(C, planes);
        // Only the first three planes are tested, which leaves alpha out. Ink that stands out in
        // one of them is enough.
        for (int i = 0; i < 3 && i < int(planes.size()); ++i) {
            cv::Mat A;
            cv::adaptiveThreshold(planes[i], A, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 23, 17);
            if (P.empty())
                P = A;
            else
                cv::min(P, A, P);
        }
        cv::cvtColor(C, Q, cv::COLOR_RGB2GRAY);
    } else {
        cv::adaptiveThreshold(C, P, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 23, 17);
        Q = C;
    }
    cv::Mat dark;
    // Catches large black areas, which the local test takes for paper: at 30 with surroundings of
    // 30, the pixel is above 30 − 17.
    cv::threshold(Q, dark, 55, 255, cv::THRESH_BINARY);
    cv::min(P, dark, P);
    return {P, Q};
}

// Luminosity blend: the background's hue and saturation with the input's
// luminosity, colours clipped into range keeping their luminosity.
pf::CIImagePtr luminosityBlendPixels(const pf::CIImagePtr& input, const pf::CIImagePtr& background, const pf::Rect& extent) {
    if (!input || !background) return nullptr;
    const cv::Mat s = input->pixelsIn(extent), b = background->pixelsIn(extent);
    cv::Mat out(b.size(), CV_8UC4);
    auto lum = [](double r, double g, double bl) { return 0.3 * r + 0.59 * g + 0.11 * bl; };
    cv::parallel_for_(cv::Range(0, b.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y)
            for (int x = 0; x < b.cols; ++x) {
                const auto sp = s.at<cv::Vec4b>(y, x), bp = b.at<cv::Vec4b>(y, x);
                double c[3] = {bp[2] / 255.0, bp[1] / 255.0, bp[0] / 255.0};
                const double l = lum(sp[2] / 255.0, sp[1] / 255.0, sp[0] / 255.0);
                // Shifting all channels by d gives the background the input's luminosity. Red
                // (0.8, 0.2, 0.2) has 0.38; for an input of 0.8 it becomes (1.22, 0.62, 0.62), and
                // the clipping below pulls that in to about (1, 0.71, 0.71), still 0.8.
                const double d = l - lum(c[0], c[1], c[2]);
                for (double& v : c) v += d;
                const double L = lum(c[0], c[1], c[2]);
                const double n = std::min({c[0], c[1], c[2]}), m = std::max({c[0], c[1], c[2]});
                for (double& v : c) {
                    // L, n and m are taken before this loop, so all three channels shrink by the
                    // same factor. The 1e-12 tests keep the divisor away from zero.
                    if (n < 0 && L - n > 1e-12) v = L + (v - L) * L / (L - n);
                    if (m > 1 && m - L > 1e-12) v = L + (v - L) * (1 - L) / (m - L);
                }
                out.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<std::uint8_t>(c[2] * 255 + 0.5),
                                                    cv::saturate_cast<std::uint8_t>(c[1] * 255 + 0.5),
                                                    cv::saturate_cast<std::uint8_t>(c[0] * 255 + 0.5), bp[3]);
            }
    });
    return std::make_shared<const pf::CIImage>(std::move(out), extent);
}

}  // namespace

// Uses the same helpers as contrastAndLightenForHueFlat, so these are the figures that its
// branches are chosen by.
DXFiltersA::HueFlatMeasures DXFiltersA::hueFlatMeasures(const cv::Mat& page) {
    if (page.empty()) return {};
    return {hueFlatColour(page).cf, cv::mean(hueFlatInk(page).second)[0]};
}

pf::ImagePtr DXFiltersA::contrastAndLightenForHueFlat(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    const auto size = image->size();
    if (size.width <= 10 || size.height <= 10) return image;
    return dxfilter::guarded("contrastAndLightenForHueFlat", [&]() -> pf::ImagePtr {
        const cv::Mat C = pf::imageToMat(*image);
        if (C.rows == 0 || C.cols == 0) return image;
        const auto black = pf::CIImage::withColor(pf::CIColor{0, 0, 0, 1});
        const auto colour = hueFlatColour(C);
        const double cf = colour.cf;
        pf::CIImagePtr Cm = black, Dm = black;
        // A grey page has no Y or Z; its masks stay black.
        if (!colour.Y.empty()) {
            auto Yi = pf::CIImage::withMat(colour.Y);
            auto screened = Yi->applyingFilter("CIScreenBlendMode", {{pf::kCIInputBackgroundImageKey, Yi}});
            Cm = screened ? screened->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 0.5}}) : nullptr;
            Dm = pf::CIImage::withMat(colour.Z)->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 0.5}});
        }
        const auto [P, Q] = hueFlatInk(C);
        const double gm = cv::mean(Q)[0];
        auto R = pf::CIImage::withMat(P);
        auto O = pf::CIImage::withImage(*image);
        const pf::Rect E = O->extent();
        auto N = R->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 3.0}});
        auto Dodge = N ? O->applyingFilter("CIColorDodgeBlendMode", {{pf::kCIInputBackgroundImageKey, N}}) : nullptr;
        auto J = dxfilter::blendWithMask(Dodge, R, R);
        auto G = O->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 0.5}});
        auto F = dxfilter::blendWithMask(J, G, R);
        if (!Cm || !Dm || !G || !F) return nullptr;

        pf::CIImagePtr B;
        // More colour means less flattening. Above 128 the sharpened page is used as it is; under
        // 8 the ink mask replaces it, or, if the mean grey is above 250, only its darkest areas
        // are kept. From 8 up, colour areas choose between sharpened and flattened, and from 44
        // the dark-area mask joins in.
        if (cf > 128) {
            B = G;
        } else if (cf < 8 && gm <= 250) {
            B = R;
        } else if (cf < 8) {
            auto minimum = Dm->applyingFilter("CIMinimumCompositing", {{pf::kCIInputBackgroundImageKey, O}});
            B = dxfilter::blendWithMask(minimum, black, Dm);
        } else if (cf < 44) {
            B = dxfilter::blendWithMask(G, F, Cm);
        } else {
            B = dxfilter::blendWithMask(G, dxfilter::blendWithMask(G, F, Cm), Dm);
        }
        if (B && cf > 99) {
            // Runs from 0.75 at cf 99 to 0.99 at 255; 177 gives 0.87.
            const double t = (cf - 99) / 156 * 0.24 + 0.75;
            auto blurred = B->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 7.0}});
            B = dxfilter::blendWithMask(G, blurred, dxfilter::grey(t));
        }
        // B lends only its luminosity, so hue and saturation stay those of the sharpened page.
        auto L = luminosityBlendPixels(B, G, E);
        // Screening can only lighten, so nothing ends up darker than in G.
        auto Final = L ? G->applyingFilter("CIScreenBlendMode", {{pf::kCIInputBackgroundImageKey, L}}) : nullptr;
        return Final ? dxfilter::render(Final, E) : nullptr;
    });
}

// Gives other code the file-local pixel routine; null if either image is null.
pf::CIImagePtr DXFiltersA::luminosityBlend(const pf::CIImagePtr& input, const pf::CIImagePtr& background,
                                           const pf::Rect& extent) {
    return luminosityBlendPixels(input, background, extent);
}
