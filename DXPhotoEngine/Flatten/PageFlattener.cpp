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
cv::Mat guarded(const cv::Mat& input, Body&& body) {
    if (!usableInput(input)) return {};
    // Image-library failures on unusual input end the call with the failure
    // result rather than escaping to the caller.
    try {
        return body();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

cv::Mat flattenPage(const cv::Mat& input) {
    return guarded(input, [&]() -> cv::Mat {
        SpanStage stage = runSpanStage(input);
        if (stage.samples.empty()) return {};
        const PageKeypoints& kp = stage.keypoints;
        if (kp.corners.size() != 4) return {};
        PageModelParams params;
        auto pageSize = initialModel(kp.corners, kp.ycoords, kp.xcoords, params);
        if (!pageSize) return {};
        PointList destination = destinationPoints(kp.corners, stage.samples, params.pointCount);
        if (!optimiseModel(stage.working, destination, params)) return {};
        optimisePageSize(kp.corners, params, *pageSize);
        return remapPage(input, *pageSize, params);
    });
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
