/*
 * Finds lines of text in a page image and reduces them to sample points along their middles.
 * textMask marks dark strokes and joins letters, findTextBlobs keeps the wide, thin parts, and
 * assembleSpans links neighbouring blobs from left to right into spans. sampleSpans takes evenly
 * spaced column centres from each blob, and thinSpanSamples caps their number. Spans hold pointers
 * into the blob vector, which must therefore stay alive and unchanged until sampling is done. The
 * detail factor scales most pixel limits, so it must be the same in every step.
 */
#include "DXPhotoEngine/Flatten/TextSpans.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dewarp {

namespace {

// Text mask: adaptive threshold, then join letters and drop thin rules.
constexpr int kThresholdWindow = 55;
// A pixel counts as text when it is at least 25 grey levels darker than the mean of its window.
constexpr double kThresholdOffset = 25;
// The wide, flat box bridges gaps between letters sideways without merging lines above and below.
constexpr int kDilateWidth = 11, kDilateHeight = 1;
// Erosion by a box three pixels high removes strokes thinner than that, such as rules.
constexpr int kErodeWidth = 1, kErodeHeight = 3;

// Blob filters.
constexpr int kBlobMinWidth = 15;
constexpr int kBlobMinHeight = 2;
constexpr double kBlobMinAspect = 1.5;
// Limits the largest number of filled pixels in a column, not the height of the box.
constexpr double kBlobMaxThickness = 16;

// Links between blobs.
constexpr double kEdgeMaxOverlap = 1.0;
constexpr double kEdgeMaxLength = 100.0;
// One degree of misalignment costs as much as ten working pixels of gap.
constexpr double kEdgeAngleCost = 10.0;
constexpr double kEdgeMaxAngle = 7.5;

// Compared with the summed lengths of a span's blobs; the gaps between them do not count.
constexpr double kSpanMinWidth = 30;
constexpr int kSpanSampleStep = 20;

// Takes width first, while cv::ones expects rows, that is the height, first.
cv::Mat morphBox(int width, int height) { return cv::Mat::ones(height, width, CV_8U); }

// Fills the contour with ones in a mask the size of its box, so that sums over the mask count
// pixels. Holes are filled too, since only the outer boundary is drawn.
cv::Mat blobTightMask(const std::vector<cv::Point>& contour, const cv::Rect& rect) {
    cv::Mat mask = cv::Mat::zeros(rect.height, rect.width, CV_8U);
    std::vector<std::vector<cv::Point>> shifted(1);
    shifted[0].reserve(contour.size());
    for (const auto& p : contour) shifted[0].emplace_back(p.x - rect.x, p.y - rect.y);
    cv::drawContours(mask, shifted, 0, cv::Scalar(1), -1, cv::LINE_8);
    return mask;
}

// Wraps the difference so that the result lies between 0 and pi: 170 and -170 degrees differ by
// 340, which becomes 20.
double angleDifference(double angle, double direction) {
    double diff = angle - direction;
    while (diff > std::numbers::pi) diff -= 2 * std::numbers::pi;
    while (diff < -std::numbers::pi) diff += 2 * std::numbers::pi;
    return std::abs(diff);
}

}  // namespace

// The contour must enclose a nonzero area, because the centroid divides by m00; findTextBlobs
// checks this before building a blob.
TextBlob::TextBlob(std::vector<cv::Point> contourIn, cv::Rect rectIn, cv::Mat maskIn)
    : contour(std::move(contourIn)), rect(rectIn), tightMask(std::move(maskIn)) {
    cv::Moments m = cv::moments(contour, false);
    centre = {m.m10 / m.m00, m.m01 / m.m00};
    // The central moments are not divided by the area; that scales the matrix but leaves its
    // directions unchanged.
    cv::Matx22d covariance(m.mu20, m.mu11, m.mu11, m.mu02);
    cv::Mat w, u, vt;
    cv::SVDecomp(covariance, w, u, vt, 0);
    // Singular values come in descending order, so the first column of u is the direction of
    // greatest extent.
    tangent = {u.at<double>(0, 0), u.at<double>(1, 0)};
    angle = std::atan2(tangent.y, tangent.x);
    double lo = 0, hi = 0;
    bool first = true;
    for (const auto& p : contour) {
        double t = tangent.dot(cv::Point2d(p) - centre);
        if (first || t < lo) lo = t;
        if (first || t > hi) hi = t;
        first = false;
    }
    // The range is relative to the centre along the tangent, so point0 and point1 are the blob's
    // ends on its own axis.
    localRange[0] = lo;
    localRange[1] = hi;
    point0 = centre + tangent * lo;
    point1 = centre + tangent * hi;
}

// Shrinks by a whole factor only and never enlarges: 2500 x 1000 into 1000 x 1000 needs 2.5, so
// the factor is 3 and the width about 833.
cv::Mat fitWorkingImage(const cv::Mat& image, int maxWidth, int maxHeight) {
    double scale = std::ceil(std::max(double(image.cols) / maxWidth, double(image.rows) / maxHeight));
    cv::Mat out;
    if (scale > 1)
        cv::resize(image, out, cv::Size(), 1.0 / scale, 1.0 / scale, cv::INTER_AREA);
    else
        out = image.clone();
    return out;
}

// The outline is the image rectangle less a margin that grows with detail; it is not detected from
// the picture.
std::vector<cv::Point> pageExtents(const cv::Mat& working, int detail) {
    int w = working.cols, h = working.rows;
    const int mx = kPageMarginX * detail, my = kPageMarginY * detail;
    return {{mx, my}, {mx, h - my}, {w - mx, h - my}, {w - mx, my}};
}

cv::Mat textMask(const cv::Mat& working, int detail) {
    cv::Mat grey;
    // A grey input is shared rather than copied, which is fine because the threshold writes to a
    // separate matrix.
    if (working.channels() == 1)
        grey = working;
    else
        cv::cvtColor(working, grey, cv::COLOR_RGB2GRAY);
    cv::Mat mask;
    // Window sizes scale with the detail and stay odd; the erosion does not,
    // so that the thin letters of a dense page survive at fine detail.
    cv::adaptiveThreshold(grey, mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                          kThresholdWindow * detail | 1, kThresholdOffset);
    // Setting the lowest bit keeps the width odd: at detail 2, 22 becomes 23, and the threshold
    // window 110 becomes 111.
    cv::dilate(mask, mask, morphBox(kDilateWidth * detail | 1, kDilateHeight));
    cv::erode(mask, mask, morphBox(kErodeWidth, kErodeHeight));
    return mask;
}

std::vector<TextBlob> findTextBlobs(const cv::Mat& working, int detail) {
    cv::Mat mask = textMask(working, detail);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // The outer boundary of every connected part of the mask, also of parts
    // that lie inside another one's hole: the paper's edge against a darker
    // background makes a ring round the whole page, and taking only the
    // outermost boundaries would drop every text line inside it.
    cv::findContours(mask, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    std::vector<TextBlob> blobs;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0) continue;  // a hole's boundary
        auto& contour = contours[i];
        cv::Rect rect = cv::boundingRect(contour);
        // Drops specks and blocks that are not clearly wider than tall: a box 30 wide and 21 high
        // fails because 30 is less than 31.5.
        if (rect.width < kBlobMinWidth * detail || rect.height < kBlobMinHeight * detail ||
            rect.width < kBlobMinAspect * rect.height)
            continue;
        cv::Mat tight = blobTightMask(contour, rect);
        cv::Mat columnSums;
        // Each column sum is the number of filled pixels there. Taking the largest as thickness
        // lets a slanted line pass although its box is tall.
        cv::reduce(tight, columnSums, 0, cv::REDUCE_SUM, CV_64F);
        double thickness = 0;
        cv::minMaxLoc(columnSums, nullptr, &thickness);
        if (thickness > kBlobMaxThickness * detail) continue;
        // A contour enclosing no area has no centroid; it carries no line.
        if (cv::moments(contour, false).m00 == 0) continue;
        // The contour is moved out here, so its entry in contours must not be used afterwards.
        blobs.emplace_back(std::move(contour), rect, std::move(tight));
    }
    return blobs;
}

// Measures along a's axis how far b reaches into a's range; a negative result is a gap. With a at
// -20 to 20 and b at 30 to 70 it is 20 - 30 = -10. Swapping the arguments can change the result,
// so candidateEdge takes the larger of both.
double blobOverlap(const TextBlob& a, const TextBlob& b) {
    double xmin = a.tangent.dot(b.point0 - a.centre);
    double xmax = a.tangent.dot(b.point1 - a.centre);
    return std::min(a.localRange[1], xmax) - std::max(a.localRange[0], xmin);
}

CandidateEdge candidateEdge(TextBlob& first, TextBlob& second, int detail) {
    TextBlob* a = &first;
    TextBlob* b = &second;
    // Puts the left blob in a, so that the gap runs from a's right end to b's left end.
    if (a->point0.x > b->point1.x) std::swap(a, b);
    double overlap = std::max(blobOverlap(*a, *b), blobOverlap(*b, *a));
    cv::Point2d between = b->centre - a->centre;
    // The direction between the centres is compared with both tangents, so blobs stacked in
    // different lines, with a steep connection, are rejected.
    double direction = std::atan2(float(between.y), float(between.x));
    double deltaAngle = std::max(angleDifference(a->angle, direction),
                                 angleDifference(b->angle, direction)) *
                        180.0 / std::numbers::pi;
    // Lengths are compared in standard working pixels.
    double dist = cv::norm(b->point0 - a->point1) / detail;
    // Written as acceptance so that a NaN anywhere rejects the link.
    bool accepted = deltaAngle <= kEdgeMaxAngle && overlap / detail <= kEdgeMaxOverlap && dist <= kEdgeMaxLength;
    if (!accepted) return {};
    // Lower is better: a gap of 20 with 2 degrees of deviation scores 40. assembleSpans drops
    // edges with a negative score.
    return {dist + kEdgeAngleCost * deltaAngle, a, b};
}

// Reorders the caller's blobs. The sort must come before linking, because it moves the objects
// that the links and spans point to.
std::vector<Span> assembleSpans(std::vector<TextBlob>& blobs, int detail) {
    std::stable_sort(blobs.begin(), blobs.end(),
                     [](const TextBlob& l, const TextBlob& r) { return l.rect.y < r.rect.y; });
    // Clearing old links lets the same blobs be assembled again.
    for (auto& blob : blobs) {
        blob.predecessor = blob.successor = nullptr;
        blob.visited = false;
    }
    std::vector<CandidateEdge> edges;
    // Visits each pair once; candidateEdge decides which of the two is on the left.
    for (size_t i = 1; i < blobs.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            CandidateEdge edge = candidateEdge(blobs[i], blobs[j], detail);
            if (edge.score >= 0) edges.push_back(edge);
        }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const CandidateEdge& l, const CandidateEdge& r) { return l.score < r.score; });
    // Greedy from the cheapest edge up: a link is made only while both ends are free, so a blob
    // has at most one neighbour on each side and spans never branch.
    for (const auto& edge : edges) {
        if (!edge.left->successor && !edge.right->predecessor) {
            edge.left->successor = edge.right;
            edge.right->predecessor = edge.left;
        }
    }
    std::vector<Span> spans;
    for (auto& blob : blobs) {
        // Goes back to the leftmost blob of the chain first. For a chain already collected the
        // next loop adds nothing, and the width of 0 keeps the empty span out.
        TextBlob* current = &blob;
        while (current->predecessor) current = current->predecessor;
        Span span;
        double width = 0;
        while (current && !current->visited) {
            span.push_back(current);
            width += current->localRange[1] - current->localRange[0];
            current->visited = true;
            current = current->successor;
        }
        if (width > kSpanMinWidth * detail) spans.push_back(std::move(span));
    }
    return spans;
}

// workingSize must be the size of the image in which the blobs were found, or the normalised
// points shift.
std::vector<PointList> sampleSpans(cv::Size workingSize, const std::vector<Span>& spans, int detail) {
    std::vector<PointList> samples;
    samples.reserve(spans.size());
    for (const auto& span : spans) {
        PointList points;
        for (const TextBlob* blob : span) {
            const cv::Mat& mask = blob->tightMask;
            const int width = mask.cols;
            std::vector<double> weighted(width, 0.0), count(width, 0.0);
            for (int r = 0; r < mask.rows; ++r) {
                const uchar* row = mask.ptr<uchar>(r);
                for (int c = 0; c < width; ++c) {
                    // Sums the rows of filled pixels, so dividing by the count gives the middle
                    // height of the ink in that column.
                    weighted[c] += double(r) * row[c];
                    count[c] += row[c];
                }
            }
            const int step = kSpanSampleStep * detail;
            // Splits the leftover evenly between both ends: width 50 with step 20 gives 49 % 20 =
            // 9, start 4 and samples at 4, 24 and 44.
            int start = ((width - 1) % step) / 2;
            for (int x = start; x < width; x += step) {
                double mean = count[x] > 0 ? weighted[x] / count[x] : 0.0;
                points.emplace_back(x + blob->rect.x, mean + blob->rect.y);
            }
        }
        toNormalized(workingSize, points);
        samples.push_back(std::move(points));
    }
    return samples;
}

namespace {

constexpr size_t kMinSamplesPerSpan = 3;

// count indices spread evenly over 0 .. size - 1, both ends included.
std::vector<size_t> evenIndices(size_t size, size_t count) {
    std::vector<size_t> picked;
    if (count == 0 || size == 0) return picked;
    if (count >= size) {
        for (size_t i = 0; i < size; ++i) picked.push_back(i);
        return picked;
    }
    // A single index cannot cover both ends and would divide by zero below, so the middle one is
    // taken. Size 10 with count 4 gives 0, 3, 6 and 9.
    if (count == 1) return {size / 2};
    for (size_t k = 0; k < count; ++k)
        picked.push_back(size_t(std::llround(double(k) * double(size - 1) / double(count - 1))));
    return picked;
}

}  // namespace

std::vector<PointList> thinSpanSamples(const std::vector<PointList>& spanSamples, int maxPoints) {
    size_t total = 0;
    for (const auto& span : spanSamples) total += span.size();
    // Samples that already fit are returned unchanged, and so are all samples when the limit is
    // below three.
    if (maxPoints < int(kMinSamplesPerSpan) || total <= size_t(maxPoints)) return spanSamples;

    // Keep every span while two samples each fit; otherwise evenly spaced spans.
    // Keep every span while three samples each fit (a span's bend needs
    // three); otherwise evenly spaced spans.
    std::vector<PointList> kept;
    // A limit of 24 allows 8 spans, so 10 spans lose two, spread over the page.
    const size_t spanLimit = size_t(maxPoints) / kMinSamplesPerSpan;
    for (size_t i : evenIndices(spanSamples.size(), std::min(spanSamples.size(), spanLimit)))
        kept.push_back(spanSamples[i]);

    // The largest per-span cap (at least three) whose total fits.
    auto totalUnder = [&](size_t cap) {
        size_t sum = 0;
        for (const auto& span : kept) sum += std::min(span.size(), cap);
        return sum;
    };
    // Three per span always fits, because the number of kept spans was limited above. Spans of 4,
    // 10 and 10 samples with a limit of 20 end at a cap of 8: 4 + 8 + 8.
    size_t cap = kMinSamplesPerSpan;
    size_t longest = 0;
    for (const auto& span : kept) longest = std::max(longest, span.size());
    while (cap < longest && totalUnder(cap + 1) <= size_t(maxPoints)) ++cap;

    for (auto& span : kept) {
        // Short spans stay whole; longer ones keep their first and last sample, so their extent
        // does not shrink.
        if (span.size() <= cap) continue;
        PointList thinned;
        for (size_t i : evenIndices(span.size(), cap)) thinned.push_back(span[i]);
        span = std::move(thinned);
    }
    return kept;
}

// The origin moves to the image centre and half the longer side becomes 1, with one scale for both
// axes: in 800 x 600, pixel (800, 600) becomes (1, 0.75).
void toNormalized(cv::Size size, PointList& points) {
    double s = std::max(size.width, size.height);
    double hw = size.width / 2.0, hh = size.height / 2.0;
    for (auto& p : points) p = {(p.x - hw) * 2.0 / s, (p.y - hh) * 2.0 / s};
}

// The inverse of toNormalized for the same size. With another size of equal proportions it
// rescales the points to that image.
void toPixels(cv::Size size, PointList& points) {
    double s = std::max(size.width, size.height);
    double hw = size.width / 2.0, hh = size.height / 2.0;
    for (auto& p : points) p = {hw + p.x * s / 2.0, hh + p.y * s / 2.0};
}

}  // namespace dewarp
