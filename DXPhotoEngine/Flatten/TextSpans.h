#pragma once
// First half of page flattening: the working image, the page outline, text
// blobs (one per word or run of letters), spans (text lines made of linked
// blobs) and span samples (points along the middle of each line's letters).
// Sizes in pixels are working-image pixels.

#include <opencv2/core.hpp>

#include <vector>

namespace dewarp {

constexpr int kWorkingSizeLimit = 560;  // working image fits 560 x 560
constexpr int kPageMarginX = 4;
constexpr int kPageMarginY = 4;

struct TextBlob {
    std::vector<cv::Point> contour;
    cv::Rect rect;
    cv::Mat tightMask;  // 8UC1, rect.height x rect.width, 1 inside the contour
    cv::Point2d centre;
    cv::Point2d tangent;  // unit vector of the main direction
    double angle = 0;     // atan2(tangent.y, tangent.x)
    double localRange[2] = {0, 0};  // extent of the contour along tangent, from centre
    cv::Point2d point0, point1;     // the two ends along tangent
    TextBlob* predecessor = nullptr;
    TextBlob* successor = nullptr;
    bool visited = false;

    TextBlob(std::vector<cv::Point> contour, cv::Rect rect, cv::Mat tightMask);
};

struct CandidateEdge {
    double score = -1;  // -1: rejected
    TextBlob* left = nullptr;
    TextBlob* right = nullptr;
};

using Span = std::vector<TextBlob*>;
using PointList = std::vector<cv::Point2d>;

// Detection detail: 1 is the standard working image (fits 560 x 560) and
// its pixel sizes; 2 works on an image twice as large with every pixel size
// doubled, which finds the same lines on an ordinary page but also the thin,
// close lines of a dense page that the standard image blurs together.
// Coordinates handed on (normalised) are the same at either detail.
constexpr int kStandardDetail = 1;
constexpr int kFineDetail = 2;

// Shrinks by a whole factor so that the image fits the limit (a plain copy
// when it already fits).
cv::Mat fitWorkingImage(const cv::Mat& image, int maxWidth = kWorkingSizeLimit,
                        int maxHeight = kWorkingSizeLimit);
// Top left, bottom left, bottom right, top right, inset by the page margin.
std::vector<cv::Point> pageExtents(const cv::Mat& working, int detail = kStandardDetail);
// 255 on text, 0 elsewhere.
cv::Mat textMask(const cv::Mat& working, int detail = kStandardDetail);
std::vector<TextBlob> findTextBlobs(const cv::Mat& working, int detail = kStandardDetail);

double blobOverlap(const TextBlob& a, const TextBlob& b);
CandidateEdge candidateEdge(TextBlob& first, TextBlob& second, int detail = kStandardDetail);
// Sorts the blobs by their top edge, links them and returns the spans; the
// spans point into blobs, which must outlive them.
std::vector<Span> assembleSpans(std::vector<TextBlob>& blobs, int detail = kStandardDetail);
// One list of normalised points per span.
std::vector<PointList> sampleSpans(cv::Size workingSize, const std::vector<Span>& spans,
                                   int detail = kStandardDetail);

// The samples the model fit uses. The fit's evaluation budget shrinks with
// the square of the sample count while the minimiser needs a few
// evaluations per parameter (one per sample, one per span) in every sweep,
// so a page of 30 or more lines would spend its budget before converging.
// Beyond maxPoints the spans are thinned evenly: every span keeps its first
// and last sample and evenly spaced ones between (at least three each), and
// when even three per span are too many, evenly spaced spans are kept, the
// first and the last among them. Order is kept throughout.
constexpr int kMaxFitSamples = 100;
std::vector<PointList> thinSpanSamples(const std::vector<PointList>& spanSamples, int maxPoints = kMaxFitSamples);

// Normalised coordinates: origin at the image centre, unit = half the
// larger image side.
void toNormalized(cv::Size size, PointList& points);
void toPixels(cv::Size size, PointList& points);

}  // namespace dewarp
