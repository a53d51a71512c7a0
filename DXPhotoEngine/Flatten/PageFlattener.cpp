#include "DXPhotoEngine/Flatten/PageFlattener.h"

#include "DXPhotoEngine/Flatten/ModelFit.h"
#include "DXPhotoEngine/Flatten/PageModel.h"
#include "DXPhotoEngine/Flatten/SpanDistortion.h"
#include "DXPhotoEngine/Flatten/SpanPoints.h"
#include "DXPhotoEngine/Flatten/TextSpans.h"
#include "Platform/Foundation/Console.h"

#include <opencv2/imgproc.hpp>

#include <exception>
#include <sstream>

namespace dewarp {

namespace {

bool usableInput(const cv::Mat& input) {
    return !input.empty() && input.depth() == CV_8U &&
           (input.channels() == 1 || input.channels() == 3 || input.channels() == 4);
}

void reportSpanCount(size_t spans) {
    std::ostringstream line;
    line << "skipping " << " because only " << spans << " spans";
    pf::consoleLine(line.str());
}

struct SpanStage {
    cv::Mat working;
    std::vector<cv::Point> outline;
    std::vector<PointList> samples;
    PageKeypoints keypoints;
};

// Working image, outline, blobs, spans, samples and (with spans) keypoints.
SpanStage runSpanStage(const cv::Mat& input) {
    SpanStage stage;
    stage.working = fitWorkingImage(input);
    stage.outline = pageExtents(stage.working);
    std::vector<TextBlob> blobs = findTextBlobs(stage.working);
    std::vector<Span> spans = assembleSpans(blobs);
    if (spans.empty()) reportSpanCount(spans.size());
    stage.samples = sampleSpans(stage.working.size(), spans);
    if (!spans.empty()) stage.keypoints = pageKeypoints(stage.working.size(), stage.outline, stage.samples);
    return stage;
}

template <typename Body>
cv::Mat guarded(const cv::Mat& input, Body&& body, std::string* failure = nullptr) {
    if (!usableInput(input)) {
        if (failure) *failure = "flattening failed: the image is empty or not 8-bit grey or colour";
        return {};
    }
    // Image-library failures on unusual input end the call with the failure
    // result rather than escaping to the caller.
    try {
        return body();
    } catch (const std::exception& e) {
        if (failure) *failure = std::string("flattening failed: image library error: ") + e.what();
        return {};
    }
}

size_t sampleCount(const std::vector<PointList>& samples) {
    size_t n = 0;
    for (const auto& span : samples) n += span.size();
    return n;
}

// Says on the console, and to the caller, at which stage and on what the
// flattening gave up.
cv::Mat failWith(std::string* failure, const std::string& reason) {
    pf::consoleLine(reason);
    if (failure) *failure = reason;
    return {};
}

}  // namespace

cv::Mat flattenPage(const cv::Mat& input, std::string* failure) {
    return guarded(
        input,
        [&]() -> cv::Mat {
            SpanStage stage = runSpanStage(input);
            const size_t found = sampleCount(stage.samples);
            if (stage.samples.empty()) {
                // The console already has the span-count line.
                if (failure) *failure = "flattening failed at the span stage: no text line found (0 spans)";
                return {};
            }
            // The fit works on a bounded number of samples so that its
            // evaluation budget leaves the minimiser room to converge.
            std::vector<PointList> fitSamples = thinSpanSamples(stage.samples);
            const size_t used = sampleCount(fitSamples);
            PageKeypoints kp = pageKeypoints(stage.working.size(), stage.outline, fitSamples);
            std::ostringstream counts;
            counts << fitSamples.size() << " spans, " << used << " samples";
            if (used != found) counts << " (thinned from " << stage.samples.size() << " spans, " << found << ")";
            if (kp.corners.size() != 4)
                return failWith(failure, "flattening failed at the page corners: " + counts.str());
            PageModelParams params;
            auto pageSize = initialModel(kp.corners, kp.ycoords, kp.xcoords, params);
            if (!pageSize) return failWith(failure, "flattening failed at the pose estimate: " + counts.str());
            PointList destination = destinationPoints(kp.corners, fitSamples, params.pointCount);
            ModelFitReport fit;
            if (!optimiseModel(stage.working, destination, params, &fit)) {
                std::ostringstream why;
                why << "flattening failed at the model fit: ";
                if (fit.budgetSpent)
                    why << "evaluation budget of " << fit.budget << " spent before convergence";
                else
                    why << "final objective " << fit.finalObjective << " not within (-100, 100) after "
                        << fit.evaluations << " of " << fit.budget << " evaluations";
                why << "; " << counts.str() << ", budget " << fit.budget;
                return failWith(failure, why.str());
            }
            optimisePageSize(kp.corners, params, *pageSize);
            cv::Mat page = remapPage(input, *pageSize, params);
            if (page.empty()) {
                std::ostringstream why;
                why << "flattening failed at the remap: page size " << pageSize->width << " x " << pageSize->height
                    << " gives no output grid; " << counts.str();
                return failWith(failure, why.str());
            }
            return page;
        },
        failure);
}

cv::Mat textLinePreview(const cv::Mat& input) {
    return guarded(input, [&]() -> cv::Mat {
        SpanStage stage = runSpanStage(input);
        cv::Mat picture;
        cv::cvtColor(textMask(stage.working), picture, cv::COLOR_GRAY2RGB);
        return drawSpanPoints(picture, stage.samples);
    });
}

cv::Mat distortionPreview(const cv::Mat& input) {
    return guarded(input, [&]() -> cv::Mat {
        SpanStage stage = runSpanStage(input);
        return spanDistortionMap(input, stage.samples);
    });
}

}  // namespace dewarp
