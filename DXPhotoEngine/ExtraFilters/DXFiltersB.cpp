/*
 * Turns page photos into grey, black-and-white, histogram and lightened versions. The filters
 * return null for a page without a bitmap, and apart from grayLink, which gathers inputs and
 * delegates, they do their work inside dxfilter::guarded. Most of the path runs through
 * grayLinkWithTextRects: it thresholds the page, asks regionMaskOf where picture-like areas lie
 * and keeps those grey. grayLink feeds it detector results, and both lightening links start from
 * its output through linkInputs, then use it as a blend mask over the colour page. No mutable
 * state is shared between calls.
 */
#include "DXPhotoEngine/ExtraFilters/DXFiltersB.h"

#include "DXPhotoEngine/ExtraFilters/DXFiltersA.h"

#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXFilterSupport.h"
#include "DXPhotoEngine/ExtraFilters/DXExtraFilters.h"
#include "DXPhotoEngine/Kernels/DXCustomFilters.h"
#include "Platform/ImageFilter/ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>

namespace {

// With BORDER_CONSTANT, OpenCV reads this value as pixels that never win the minimum or maximum,
// so dilating and eroding neither lighten nor darken the page's edges.
const cv::Scalar kMorphBorder = cv::morphologyDefaultBorderValue();

// The page sharpened by the luminance filter (sharpness 1), rendered, as a
// grey matrix.
cv::Mat sharpenedGrey(const pf::ImagePtr& image) {
    auto I = pf::CIImage::withImage(*image);
    auto sharp = I->applyingFilter("CISharpenLuminance", {{pf::kCIInputSharpnessKey, 1.0}});
    // The extent falls back to the unfiltered image's when the filter gives nothing, so a null
    // sharp is not dereferenced here. Callers see the failure as an empty matrix and must test for
    // it.
    auto rendered = dxfilter::render(sharp, sharp ? sharp->extent() : I->extent());
    if (!pf::hasBitmap(rendered)) return {};
    return DXExtraFilters::cvMatGrayFromAdjustedUIImage(rendered);
}

}  // namespace

// Both sides must pass a limit, so a page of 3000 by 900 still gets 23. The results are odd
// because adaptiveThreshold demands an odd block.
int DXFiltersB::zazaBlockSize(int rows, int cols) {
    if (rows > 2000 && cols > 2000) return 111;
    if (rows > 1000 && cols > 1000) return 55;
    return 23;
}

// Follows the page's brightness but stops at 112, so a bright page does not lose mid-grey paper: a
// mean of 100 gives 90, while a mean of 200 would give 180 and is held at 112.
double DXFiltersB::dynamicFixedThreshold(double mean) { return std::min(mean * 0.9, 112.0); }

pf::ImagePtr DXFiltersB::grayScaleZaza(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayScaleZaza", [&]() -> pf::ImagePtr {
        cv::Mat g = DXExtraFilters::cvMatGrayFromAdjustedUIImage(image);
        if (g.empty()) return nullptr;
        cv::Mat b;
        cv::GaussianBlur(g, b, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
        // Unsharp mask written back into g. The weights sum to 1, so flat areas keep their level
        // while edges steepen: a pixel of 100 whose blurred value is 120 becomes 90.
        cv::addWeighted(g, 1.5, b, -0.5, 0, g, -1);
        cv::Mat t;
        // Inverted output marks ink, meaning pixels at least 19 below their weighted
        // neighbourhood, with 255. The subtraction below turns that back into black ink on white.
        cv::adaptiveThreshold(g, t, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV,
                              zazaBlockSize(g.rows, g.cols), 19);
        g = 255 - t;
        // Softens the hard binary edges into grey ones. Pages under 101 pixels on a side skip it,
        // as the blur would eat into strokes that are few pixels wide.
        if (g.rows >= 101 && g.cols >= 101) cv::GaussianBlur(g, g, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        return pf::matToImage(g);
    });
}

pf::ImagePtr DXFiltersB::grayInkJek(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayInkJek", [&]() -> pf::ImagePtr {
        cv::Mat c = sharpenedGrey(image);
        if (c.empty()) return nullptr;
        const int R = c.rows, W = c.cols;
        // Small pages are worked on at three times their size so the fixed 7 and 25 pixel kernels
        // do not swallow whole letters. R and W keep the original size for the way back.
        const bool enlarged = R < 160 || W < 150;
        if (enlarged) cv::resize(c, c, cv::Size(3 * W, 3 * R), 0, 0, cv::INTER_LINEAR);
        cv::Mat e;
        // Dilation lets light paper cover strokes narrower than the kernel, and the wide blur
        // smooths what is left. The result estimates the paper's brightness at each pixel, shadows
        // included.
        cv::dilate(c, e, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)), cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, kMorphBorder);
        cv::GaussianBlur(e, e, cv::Size(25, 25), 0, 0, cv::BORDER_DEFAULT);
        cv::Mat diff;
        cv::absdiff(c, e, diff);
        // Paper matches its estimate and goes to white, while ink keeps its distance from it: ink
        // of 60 on paper of 200 differs by 140 and becomes 115.
        cv::Mat d = 255 - diff;
        cv::normalize(d, d, 0, 255, cv::NORM_MINMAX, CV_8U);
        DXFilter::thresholdMinAndMax(d, 64, 205);
        cv::normalize(d, d, 0, 255, cv::NORM_MINMAX, CV_8U);
        cv::Mat k;
        // Inside a large dark area the estimate is just as dark, so the difference alone would
        // turn it white. Taking the minimum with this fixed cut brings levels up to 80 back as
        // black.
        cv::threshold(c, k, 80, 255, cv::THRESH_BINARY);
        c = cv::min(d, k);
        if (enlarged) cv::resize(c, c, cv::Size(W, R), 0, 0, cv::INTER_LINEAR);
        return pf::matToImage(c);
    });
}

pf::ImagePtr DXFiltersB::blackWhiteDynamic(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("blackWhiteDynamic", [&]() -> pf::ImagePtr {
        cv::Mat a = sharpenedGrey(image);
        if (a.empty()) return nullptr;
        if (a.rows < 160 || a.cols < 150) {
            // The 0 is ignored, since THRESH_OTSU picks the level from the histogram. One global
            // level replaces the adaptive path on pages too small for its local windows.
            cv::threshold(a, a, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            return pf::matToImage(a);
        }
        cv::Mat j;
        cv::GaussianBlur(a, j, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        // About a fifth of the shorter side, and odd by construction as adaptiveThreshold
        // requires. A side of 200 gives 41; a side of 400 would give 81 and is capped at 67.
        // Smaller pages have left already, so the least value here is 31.
        const int block = std::min(2 * int(std::min(a.rows, a.cols) * 0.1) + 1, 67);
        cv::Mat k;
        cv::adaptiveThreshold(j, k, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, block, 21);
        cv::Mat p;
        cv::threshold(a, p, dynamicFixedThreshold(cv::mean(a)[0]), 255, cv::THRESH_BINARY);
        // White survives where both tests agree. The adaptive one copes with uneven light, and the
        // fixed one keeps the inside of solid dark areas black, where the local mean is dark too.
        a = cv::min(k, p);
        if (a.rows >= 1600 && a.cols >= 1600) cv::medianBlur(a, a, 3);
        return pf::matToImage(a);
    });
}

pf::ImagePtr DXFiltersB::blackWhite(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("blackWhite", [&]() -> pf::ImagePtr {
        cv::Mat a = sharpenedGrey(image);
        if (a.empty()) return nullptr;
        cv::threshold(a, a, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        return pf::matToImage(a);
    });
}

pf::ImagePtr DXFiltersB::blackWhiteIterator(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("blackWhiteIterator", [&]() -> pf::ImagePtr {
        cv::Mat g = DXExtraFilters::cvMatGrayFromAdjustedUIImage(image);
        if (g.empty()) return nullptr;
        cv::Mat out;
        DXImageExtOpenCV::thresholdIterator(g, out, 0);
        return pf::matToImage(out);
    });
}

pf::ImagePtr DXFiltersB::rainbowForGray(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("rainbowForGray", [&]() -> pf::ImagePtr {
        cv::Mat d = pf::imageToMat(*image);
        // The steps below need three channels, so grey pages are expanded and alpha is dropped.
        if (d.channels() == 1)
            cv::cvtColor(d, d, cv::COLOR_GRAY2RGB);
        else if (d.channels() == 4)
            cv::cvtColor(d, d, cv::COLOR_RGBA2RGB);
        cv::Mat gr, hs;
        cv::cvtColor(d, gr, cv::COLOR_RGB2GRAY);
        cv::cvtColor(d, hs, cv::COLOR_RGB2HSV);
        cv::Mat sa;
        // Channel 1 of HSV is the saturation, 0 for neutral pixels. It becomes the mask that
        // decides per pixel between bands and grey.
        cv::extractChannel(hs, sa, 1);
        DXImageExtOpenCV::clampAndFit(sa, sa, 25, 75);
        cv::Mat rb;
        DXImageExtOpenCV::rainbowFit(d, rb, 40, 2);
        cv::Mat grColour;
        // The grey page takes the channel count of the band image so the two blend inputs match.
        cv::cvtColor(gr, grColour, rb.channels() == 4 ? cv::COLOR_GRAY2RGBA : cv::COLOR_GRAY2RGB);
        // Mask white (saturated) shows the bands, black the grey page.
        return pf::matToImage(DXImageExtOpenCV::blendWithMask(rb, grColour, sa));
    });
}

// Draws the curve of src's first channel over whatever dst already holds, so several calls can
// stack curves on one canvas. An empty matrix leaves dst untouched, and OpenCV errors are logged
// rather than thrown.
void DXFiltersB::drawHistogramWithColor(const cv::Scalar& colour, const cv::Mat& src, cv::Mat& dst) {
    if (src.empty() || dst.empty()) return;
    try {
        cv::Mat h;
        const int channels[] = {0};
        const int bins[] = {256};
        // calcHist excludes the upper bound, so pure white is not counted and bin 255 stays 0.
        // Otherwise blank paper would dwarf the rest of the curve.
        const float range[] = {0, 255};
        const float* ranges[] = {range};
        cv::calcHist(&src, 1, channels, cv::Mat(), h, 1, bins, ranges, true, false);
        // Scales the fullest bin to the canvas height. Curves drawn by separate calls are scaled
        // separately, so their heights cannot be compared with each other.
        cv::normalize(h, h, 0, dst.rows, cv::NORM_MINMAX, -1, cv::Mat());
        // Whole pixels per grey level, at least 1. A canvas 600 wide gives 2, so the 255 segments
        // end at x = 510 and the rest stays blank.
        int dx = dst.cols / 255;
        if (dx < 2) dx = 1;
        const int rows = dst.rows;
        int x = 0;
        for (int i = 0; i < 255; ++i) {
            const int y0 = rows - cvRound(h.at<float>(i));
            const int y1 = rows - cvRound(h.at<float>(i + 1));
            cv::line(dst, cv::Point(x, y0), cv::Point(x + dx, y1), colour, 3, cv::LINE_8, 0);
            x += dx;
        }
        const cv::Scalar guide(200, 0, 0, 0);
        const int midX = int(dst.cols * 0.5), midY = int(rows * 0.5);
        cv::line(dst, cv::Point(midX, 0), cv::Point(midX, rows), guide, 1, cv::LINE_8);
        cv::line(dst, cv::Point(0, midY), cv::Point(dst.cols, midY), guide, 1, cv::LINE_8);
    } catch (const cv::Exception& e) {
        pf::consoleLine(std::string("drawHistogramWithColor: ") + e.what());
    }
}

pf::ImagePtr DXFiltersB::grayHistogram(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayHistogram", [&]() -> pf::ImagePtr {
        cv::Mat g = DXExtraFilters::cvMatGrayFromAdjustedUIImage(image);
        if (g.empty()) return nullptr;
        cv::Mat canvas(g.size(), CV_8UC1, cv::Scalar(255));
        drawHistogramWithColor(cv::Scalar(0, 0, 0, 0), g, canvas);
        return pf::matToImage(canvas);
    });
}

pf::ImagePtr DXFiltersB::colorHistogram(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("colorHistogram", [&]() -> pf::ImagePtr {
        cv::Mat m = pf::imageToMat(*image);
        // A page with fewer than three channels has no planes 0 to 2 to draw, so it gets the
        // single grey curve.
        if (m.channels() < 3) return grayHistogram(image);
        std::vector<cv::Mat> planes;
        cv::split(m, planes);
        cv::Mat canvas(m.size(), CV_8UC3, cv::Scalar(255, 255, 255));
        drawHistogramWithColor(cv::Scalar(0, 0, 255, 0), planes[0], canvas);
        drawHistogramWithColor(cv::Scalar(0, 255, 0, 0), planes[1], canvas);
        drawHistogramWithColor(cv::Scalar(255, 0, 0, 0), planes[2], canvas);
        return pf::matToImage(canvas);
    });
}

namespace {

// Watershed labels to 8 bits: 255 regions and the background's 1 stay,
// boundaries (−1) become 0.
cv::Mat labelsTo8Bit(const cv::Mat& labels) {
    cv::Mat out;
    // convertTo saturates instead of wrapping, which is why −1 ends as 0 and not as 255.
    labels.convertTo(out, CV_8U);
    return out;
}

}  // namespace

// Checked entry to regionMaskOf: an empty or non-CV_8UC3 matrix and errors of the two caught types
// give an empty matrix. An all-zero mask, by contrast, means that no region was accepted.
cv::Mat DXFiltersB::regionMask(const cv::Mat& colour) {
    if (colour.empty() || colour.type() != CV_8UC3) return {};
    try {
        return regionMaskOf(colour);
    } catch (const cv::Exception& e) {
        pf::consoleLine(std::string("regionMask: ") + e.what());
    } catch (const DXImageExtOpenCVError& e) {
        pf::consoleLine(std::string("regionMask: ") + e.what());
    }
    return {};
}

// Splits the page into light regions (255) and dark background (1) by watershed, trying a generous
// set of seeds first and a strict one second. It expects CV_8UC3 and lets exceptions out, so
// callers need their own handling.
cv::Mat DXFiltersB::regionMaskOf(const cv::Mat& colour) {
    const double n = double(colour.rows) * colour.cols;
    cv::Mat lt = DXImageExtOpenCV::lightnessChannel(colour);
    cv::Mat e;
    cv::threshold(lt, e, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat op, x;
    cv::morphologyEx(e, op, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)),
                     cv::Point(-1, -1), 2, cv::BORDER_CONSTANT, kMorphBorder);
    // After the inversion, x is 255 where no light pixel lies within 10 pixels. That leaves a
    // certain-background marker, with an undecided band between it and the light areas.
    cv::dilate(e, x, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(21, 21)), cv::Point(-1, -1), 1,
               cv::BORDER_CONSTANT, kMorphBorder);
    cv::bitwise_not(x, x);

    cv::Mat dt;
    // Distances grow towards the middle of light areas, so keeping values above half the page's
    // maximum leaves the cores of the widest ones as seeds.
    cv::distanceTransform(op, dt, cv::DIST_L2, 5, CV_32F);
    cv::normalize(dt, dt, 0, 1, cv::NORM_MINMAX);
    cv::Mat s = (dt > 0.5) / 255;  // 1 where the distance passes half, else 0
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(s, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    cv::Mat k1 = cv::Mat::zeros(colour.size(), CV_32S), k2 = cv::Mat::zeros(colour.size(), CV_32S);
    const cv::Mat background = x == 255;
    k1.setTo(1, background);
    k2.setTo(1, background);
    int k = 0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const double a = cv::contourArea(outlines[i]);
        // Drops specks and slivers, whose area does not exceed their open outline length. A 3 by 3
        // pixel square has area 4 and length 6 and is skipped; a 10 by 10 one has 81 against 27
        // and stays.
        if (!(a > cv::arcLength(outlines[i], false))) continue;
        cv::drawContours(k1, outlines, int(i), cv::Scalar(255), cv::FILLED);
        const cv::Rect b = cv::boundingRect(outlines[i]);
        // The strict set takes seeds of at most 1% of the page that keep 10 pixels from each edge.
        // k counts them for the acceptance test below.
        if (a <= 0.01 * n && b.x >= 10 && b.y >= 10 && b.x + b.width + 10 <= colour.cols &&
            b.y + b.height + 10 <= colour.rows) {
            cv::drawContours(k2, outlines, int(i), cv::Scalar(255), cv::FILLED);
            ++k;
        }
    }
    cv::Mat w;
    cv::cvtColor(op, w, cv::COLOR_GRAY2BGR);
    // Watershed floods the zero pixels from the markers and overwrites k1 with the result. All
    // seeds carry the same label 255, so a single count gives their joint area.
    cv::watershed(w, k1);
    if (cv::countNonZero(k1 == 255) > 0.55 * n) return labelsTo8Bit(k1);
    cv::watershed(w, k2);
    const int a2 = cv::countNonZero(k2 == 255);
    // Strict regions are accepted while they stay small: under 25% of the page for one seed, or
    // under 2% per seed for several, so three seeds may cover less than 6%. Otherwise the mask is
    // empty.
    if ((k == 1 && a2 < 0.25 * n) || (k >= 2 && a2 < 0.02 * n * k)) return labelsTo8Bit(k2);
    return cv::Mat::zeros(colour.size(), CV_8UC1);
}

pf::ImagePtr DXFiltersB::grayLinkWithTextRects(const pf::ImagePtr& image, const std::vector<pf::Rect>& textRects,
                                               const std::vector<std::vector<cv::Point>>& faceContours,
                                               const pf::ImagePtr& maskImage) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayLinkWithTextRects", [&]() -> pf::ImagePtr {
        cv::Mat m = pf::imageToRGBAMat(*image);
        const int r0 = m.rows, c0 = m.cols;
        // u stays 0 for a page that is not enlarged and doubles as the flag for scaling back at
        // the end. For 400 by 900 it is 2.4, making 960 by 2160.
        double u = 0;
        if (r0 < 480 || c0 < 480) {
            u = 960.0 / std::min(r0, c0);
            cv::resize(m, m, cv::Size(int(c0 * u), int(r0 * u)), 0, 0, cv::INTER_LINEAR);
        }
        cv::Mat c, y;
        cv::cvtColor(m, c, cv::COLOR_RGBA2RGB);
        cv::cvtColor(m, y, cv::COLOR_BGRA2GRAY);

        cv::Mat b;
        DXImageExtOpenCV::thresholdIntegral(y, b, 0, 0.25);
        DXImageExtOpenCV::drawFrameOutline(b, 4, cv::Scalar(255));

        // The region mask is found on a copy reduced to about 960 pixels for
        // large pages, then brought back to the page's size.
        cv::Mat d = c;
        bool reduced = false;
        // regionMaskOf uses kernels and margins in fixed pixels, so large pages are brought to a
        // comparable scale. The larger factor makes the shorter side 960: 2000 by 3000 becomes 960
        // by 1440. d first shares c's pixels, but resizing allocates new ones and leaves c intact.
        if (d.rows >= 961 && d.cols >= 961 && (d.rows > 1600 || d.cols > 1600)) {
            const double w = std::max(960.0 / d.rows, 960.0 / d.cols);
            cv::resize(c, d, cv::Size(int(w * c.cols), int(w * c.rows)), 0, 0, cv::INTER_LINEAR);
            reduced = true;
        }
        cv::Mat r = regionMaskOf(d);
        if (reduced) cv::resize(r, r, c.size(), 0, 0, cv::INTER_LINEAR);
        if (!faceContours.empty()) cv::drawContours(r, faceContours, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);

        const cv::Rect page(0, 0, y.cols, y.rows);
        for (const auto& t : textRects) {
            const double f = u > 0 ? u : 1;
            // Boxes reaching past the page are clipped to it.
            const cv::Rect box = cv::Rect(int(t.origin.x * f), int(t.origin.y * f), int(t.size.width * f),
                                          int(t.size.height * f)) & page;
            if (box.empty()) continue;
            const cv::Mat yr = y(box);
            // Each text box gets its own level from its own mean: 200 gives 144, while 30 would
            // give 8 and is raised to 16.
            const double th = std::max(0.8 * cv::mean(yr)[0] - 16, 16.0);
            // br is a view into b. It already has the size and type threshold writes, so OpenCV
            // does not reallocate it and the result lands in b, replacing the page-wide threshold
            // inside the box.
            cv::Mat br = b(box);
            cv::threshold(yr, br, th, 255, cv::THRESH_BINARY);
        }
        cv::Mat bs;
        cv::medianBlur(b, bs, 3);
        cv::GaussianBlur(bs, bs, cv::Size(3, 3), 0, 0);
        // The minimum keeps b's black pixels black and lets the blurred copy add grey fringes
        // around strokes. The median beforehand removes lone dark dots, so these get no fringe.
        b = cv::min(bs, b);

        cv::Mat o = DXImageExtOpenCV::MatBlendWithMask(y, b, r);
        if (pf::hasBitmap(maskImage)) {
            cv::Mat nm;
            cv::cvtColor(pf::imageToRGBAMat(*maskImage), nm, cv::COLOR_BGRA2GRAY);
            cv::resize(nm, nm, y.size(), 0, 0, cv::INTER_LINEAR);
            cv::Mat v;
            // Lifts the blacks and leaves white alone: 0 becomes 51 and 255 stays 255.
            y.convertTo(v, CV_8U, 0.8, 51);
            // A full mask of 255 drops to 64, so the lifted grey page is mixed in faintly instead
            // of replacing the result.
            nm.convertTo(nm, CV_8U, 0.25);
            o = DXImageExtOpenCV::MatBlendWithMask(v, o, nm);
        }
        if (u > 0) cv::resize(o, o, cv::Size(c0, r0), 0, 0, cv::INTER_LINEAR);
        return pf::matToImage(o);
    });
}

pf::ImagePtr DXFiltersB::grayLink(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // Logs the step's duration in seconds and restarts the clock.
    auto lap = [&start](const char* format) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        char line[96];
        std::snprintf(line, sizeof line, format, seconds);
        pf::consoleLine(line);
        start = Clock::now();
    };
    // The detectors read the original image, yet their boxes and contours are applied to the
    // preprocessed one, so preprocess has to keep the page's pixel geometry.
    const auto faces = DXFilter::findFaceContours(image);
    lap("grayLink faceContours = %.3lf");
    const auto boxes = DXFilter::findTextRects(image);
    lap("grayLink findTextRects = %.3lf");
    const auto person = DXFilter::imageMaskByHumanArea(image, false);
    lap("grayLink imageMaskByHumanArea = %.3lf");
    const auto prepared = DXFilter::preprocess(image);
    lap("grayLink preprocess = %.3lf");
    auto result = grayLinkWithTextRects(prepared, boxes, faces, person);
    lap("grayLink main = %.3lf");
    return result;
}

pf::ImagePtr DXFiltersB::grayInkLess(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayInkLess", [&]() -> pf::ImagePtr {
        // Grey pages are expanded to colour: the merge compares colours.
        cv::Mat c = pf::imageToRGBAMat(*image, false);
        const int R0 = c.rows, W0 = c.cols;
        const auto ws = DXFilter::hueUpWorkingSize(W0, R0);
        if (ws.scaled) cv::resize(c, c, cv::Size(ws.cols, ws.rows), 0, 0, cv::INTER_LINEAR);

        cv::Mat g, t, d;
        cv::cvtColor(c, g, cv::COLOR_RGBA2GRAY);
        DXImageExtOpenCV::thresholdIterator(g, t, ws.window);
        const int k = ws.kernelSide;
        cv::dilate(t, d, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)), cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, kMorphBorder);
        {
            // Each merge gets its own clone, so c still holds the page's colours for the second
            // pass whatever a merge does to its image.
            cv::Mat scratch = c.clone();
            DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, d, 253, 30);
        }
        cv::Mat diff;
        cv::subtract(t, d, diff);  // saturating
        // d turns black where t is white but the merged mask is black: t 255 and d 0 give 0, while
        // t 0 gives 255 whatever d holds.
        cv::subtract(cv::Scalar::all(255), diff, d);
        {
            cv::Mat scratch = c.clone();
            DXImageExtOpenCV::relativeMergeBelowThreshold(scratch, d, 253, 30);
        }
        cv::GaussianBlur(d, d, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        // The frame is drawn after t has served to build d, so it affects the blended page but not
        // the mask. Likewise g is stretched below only after thresholdIterator has read it
        // unaltered.
        DXImageExtOpenCV::drawFrameOutline(t, k, cv::Scalar::all(255));
        DXImageExtOpenCV::clampAndFit(g, g, 15, 240);
        // White mask: the binary text page; black (picture regions): the grey page.
        cv::Mat x = DXImageExtOpenCV::blendWithMask(t, g, d);
        cv::Mat y;
        cv::GaussianBlur(x, y, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
        cv::Mat o = cv::max(x, y);  // thin dark specks fade
        if (ws.scaled) cv::resize(o, o, cv::Size(W0, R0), 0, 0, cv::INTER_LINEAR);
        return pf::matToImage(o);
    });
}

// Dilation radius for a page whose shorter side is m, growing with it so that strokes are covered
// at any size: 1000 gives 17. Below 32 it is 0, which grayScaleEnhance takes as a sign to return
// the tonal page alone.
int DXFiltersB::enhanceRadius(int m) {
    if (m > 1279) return 25;
    if (m > 639) return 17;
    if (m > 319) return 11;
    if (m > 159) return 7;
    if (m > 31) return 3;
    return 0;
}

pf::ImagePtr DXFiltersB::grayScaleEnhance(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("grayScaleEnhance", [&]() -> pf::ImagePtr {
        auto I = pf::CIImage::withImage(*image);
        auto tonal = I->applyingFilter("CIPhotoEffectTonal");
        if (!tonal) return nullptr;
        const auto size = image->size();
        const int r = enhanceRadius(int(std::min(size.width, size.height)));
        if (r == 0) return dxfilter::render(tonal, tonal->extent());
        auto dilation = DXFilterConstructor::filterWithName("DXDilationFilter");
        if (!dilation) return nullptr;
        dilation->setValue(tonal, pf::kCIInputImageKey);
        dilation->setValue(double(r), pf::kCIInputRadiusKey);
        auto dl = dilation->outputImage();
        if (!dl) return nullptr;
        auto bl = dl->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, 5.0}});
        // Paper equals its dilated and blurred copy and leaves no difference, which the inversion
        // turns white; ink differs and comes out dark.
        auto sb = tonal->applyingFilter("CISubtractBlendMode", {{pf::kCIInputBackgroundImageKey, bl}});
        auto iv = sb ? sb->applyingFilter("CIColorInvert") : nullptr;
        // The blur widens the image beyond the page, so the original extent is rendered to keep
        // the size.
        auto rendered = dxfilter::render(iv, I->extent());
        if (!pf::hasBitmap(rendered)) return nullptr;
        cv::Mat a = pf::imageToMat(*rendered);
        if (a.channels() != 1) cv::cvtColor(a, a, cv::COLOR_RGBA2GRAY);  // the inverted page is grey
        cv::Mat b, c;
        cv::normalize(a, b, 0, 255, cv::NORM_MINMAX, CV_8U);
        DXFilter::thresholdMinAndMax(b, 55, 200);
        cv::normalize(b, c, 0, 255, cv::NORM_MINMAX, CV_8U);
        // Eroding takes the darkest neighbour and so thickens strokes by a pixel on each side.
        // Under 100 pixels that would close up small letters.
        if (c.rows < 100 || c.cols < 100) return pf::matToImage(c);
        cv::Mat o;
        cv::erode(c, o, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1)),
                  cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, kMorphBorder);
        return pf::matToImage(o);
    });
}

namespace {

// What both lightening links start from: the preprocessed page p, its grey
// link g, the person mask h (or none) and the page screened twice, S2.
struct LinkInputs {
    // Both links unpack these by position with structured bindings. The types are all the same, so
    // reordering the fields would swap images without a compile error.
    pf::CIImagePtr p, g, h, S2;
};

std::optional<LinkInputs> linkInputs(const pf::ImagePtr& image) {
    const auto P = DXFilter::preprocess(image);
    if (!pf::hasBitmap(P)) return std::nullopt;
    // No person mask goes into the grey link, because each lightening link applies h itself in its
    // own way. A missing h is allowed, whereas a missing page or grey link ends the work.
    const auto G = DXFiltersB::grayLinkWithTextRects(P, DXFilter::findTextRects(image),
                                                     DXFilter::findFaceContours(image), nullptr);
    if (!pf::hasBitmap(G)) return std::nullopt;
    const auto H = DXFilter::imageMaskByHumanArea(image, true);
    LinkInputs in;
    in.g = pf::CIImage::withImage(*G);
    in.p = pf::CIImage::withImage(*P);
    in.h = pf::hasBitmap(H) ? pf::CIImage::withImage(*H) : nullptr;
    auto screen = [](const pf::CIImagePtr& a, const pf::CIImagePtr& b) {
        return a ? a->applyingFilter("CIScreenBlendMode", {{pf::kCIInputBackgroundImageKey, b}}) : nullptr;
    };
    auto S1 = screen(in.p, in.p);
    // Screening an image with itself gives 1 − (1 − x)², so twice gives 1 − (1 − x)⁴: 0.5 rises to
    // 0.75 and then to 0.9375, while black stays black.
    in.S2 = screen(S1, S1);
    return in;
}

}  // namespace

pf::ImagePtr DXFiltersB::lightenLink(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("lightenLink", [&]() -> pf::ImagePtr {
        const auto in = linkInputs(image);
        if (!in) return nullptr;
        const auto& [p, g, h, S2] = *in;
        const pf::Rect extent = p->extent();
        auto blur = [](const pf::CIImagePtr& a, double radius) {
            return a ? a->applyingFilter("CIGaussianBlur", {{pf::kCIInputRadiusKey, radius}}) : nullptr;
        };
        auto minimum = [](const pf::CIImagePtr& a, const pf::CIImagePtr& b) {
            return a && b ? a->applyingFilter("CIMinimumCompositing", {{pf::kCIInputBackgroundImageKey, b}})
                          : nullptr;
        };
        auto threshold = [](const char* type, double t, const pf::CIImagePtr& x) -> pf::CIImagePtr {
            if (!x) return nullptr;
            DXThredsholdFilter f;
            f.setValue(x, pf::kCIInputImageKey);
            f.setValue(std::string(type), "inputType");
            f.setValue(t, "inputThreshold");
            return f.outputImage();
        };
        // The page's hue and saturation on the grey link's luminance.
        auto K = DXFiltersA::luminosityBlend(g, p, extent);
        auto Q = g->applyingFilter("CIDivideBlendMode", {{pf::kCIInputBackgroundImageKey, dxfilter::grey(0.5)}});
        auto E = dxfilter::blendWithMask(p, S2, Q);
        // The grey link is its own mask: its light parts show K, and its dark parts show E, the
        // mix of page and screened page.
        auto L = dxfilter::blendWithMask(K, E, g);
        if (!L) return nullptr;
        if (h) {
            // Blurring smooths the mask's outline, the threshold hardens it again and the second
            // blur feathers the edge. If the threshold yields nothing, the first blur serves as
            // the mask.
            auto m = blur(h, 6);
            if (auto t = threshold("BrightnessBinary", 0.3, m)) m = blur(t, 4);
            if (auto kept = dxfilter::blendWithMask(p, L, m)) L = kept;  // the person keeps its own pixels
        }
        auto u = threshold("SaturationBinary", 0.5, p);
        auto o = threshold("BrightnessBinary", 0.3, p);
        // Where both threshold masks are white the page's own pixels come back at up to 60%, so
        // strong colours are not washed out. Without these masks a flat 2.5% of the page is mixed
        // in everywhere.
        pf::CIImagePtr e = u && o ? minimum(minimum(u, o), dxfilter::grey(0.6)) : dxfilter::grey(0.025);
        if (!e) e = dxfilter::grey(0.025);
        auto out = dxfilter::blendWithMask(p, L, e);
        return out ? dxfilter::render(out, extent) : nullptr;
    });
}

pf::ImagePtr DXFiltersB::lightenLink0(const pf::ImagePtr& image) {
    if (!pf::hasBitmap(image)) return nullptr;
    return dxfilter::guarded("lightenLink0", [&]() -> pf::ImagePtr {
        const auto in = linkInputs(image);
        if (!in) return nullptr;
        const auto& [p, g, h, S2] = *in;
        // Dodging brightens the page by the grey link: white there drives the page towards white,
        // and black leaves it as it was. The dark parts are then filled from S2 by the blend
        // below.
        auto R = g->applyingFilter("CIColorDodgeBlendMode", {{pf::kCIInputBackgroundImageKey, p}});
        auto A = dxfilter::blendWithMask(R, S2, g);
        if (!A) return nullptr;
        if (!h) return dxfilter::render(A, p->extent());
        // Capping the mask at 0.9 leaves a tenth of A inside the person area, so it does not stand
        // out completely from the page around it.
        auto s = h->applyingFilter("CIMinimumCompositing", {{pf::kCIInputBackgroundImageKey, dxfilter::grey(0.9)}});
        auto out = dxfilter::blendWithMask(S2, A, s);
        return out ? dxfilter::render(out, p->extent()) : nullptr;
    });
}
