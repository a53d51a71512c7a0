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

// Fine detail is taken when it finds this many times the standard samples.
constexpr double kFineDetailGain = 1.25;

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

// Working image, outline, blobs, spans, samples and (with spans) keypoints,
// at the given detection detail on the given working image.
SpanStage runSpanStage(cv::Mat working, int detail, bool reportNoSpan) {
    SpanStage stage;
    stage.working = std::move(working);
    stage.outline = pageExtents(stage.working, detail);
    std::vector<TextBlob> blobs = findTextBlobs(stage.working, detail);
    std::vector<Span> spans = assembleSpans(blobs, detail);
    if (spans.empty() && reportNoSpan) reportSpanCount(spans.size());
    stage.samples = sampleSpans(stage.working.size(), spans, detail);
    if (!spans.empty()) stage.keypoints = pageKeypoints(stage.working.size(), stage.outline, stage.samples);
    return stage;
}

SpanStage runSpanStage(const cv::Mat& input) { return runSpanStage(fitWorkingImage(input), kStandardDetail, true); }

size_t sampleCount(const std::vector<PointList>& samples) {
    size_t n = 0;
    for (const auto& span : samples) n += span.size();
    return n;
}

// The span stage the fit works from. A dense page (many thin, close lines)
// loses most of its lines on the standard working image; when the photo is
// large enough, the stage is also run at fine detail on a working image
// twice the size, and taken from there when it finds clearly more text.
SpanStage fitSpanStage(const cv::Mat& input) {
    SpanStage standard = runSpanStage(fitWorkingImage(input), kStandardDetail, false);
    const cv::Size fineSize(standard.working.cols * kFineDetail, standard.working.rows * kFineDetail);
    if (input.cols >= fineSize.width && input.rows >= fineSize.height) {
        cv::Mat fineWorking;
        cv::resize(input, fineWorking, fineSize, 0, 0, cv::INTER_AREA);
        SpanStage fine = runSpanStage(std::move(fineWorking), kFineDetail, false);
        if (double(sampleCount(fine.samples)) > kFineDetailGain * double(sampleCount(standard.samples)))
            return fine;
    }
    if (standard.samples.empty()) reportSpanCount(0);
    return standard;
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
            SpanStage stage = fitSpanStage(input);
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
            const cv::Size2d roughSize = *pageSize;
            optimisePageSize(kp.corners, params, *pageSize);
            if (!plausiblePageSize(*pageSize, roughSize)) {
                // The size fit ran off (a negative or vastly wrong side): the
                // rough size from the corners still gives a usable page.
                std::ostringstream note;
                note << "page dims " << pageSize->width << " x " << pageSize->height << " rejected, using "
                     << roughSize.width << " x " << roughSize.height;
                pf::consoleLine(note.str());
                *pageSize = roughSize;
            }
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
