#pragma once
// The person mask: a semantic-segmentation model (a DeepLabV3-style network
// whose output is a square map of PASCAL VOC class labels, person = 15) run
// on a photo, drawn as a black image with the person cells white.
//
// The model is loaded once per process, on first use, from the setting
// "person_segmentation_model" (FOLIOWRIGHT_PERSON_SEGMENTATION_MODEL or
// Library/services.json: a path to an ONNX file), else from the app's
// resource "DeepLabV3FP16.onnx". With no model every request gives nothing,
// and the load is not tried again.

#include "Platform/Graphics/Image.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>

namespace pf {

inline constexpr const char* kPersonModelSetting = "person_segmentation_model";
inline constexpr const char* kPersonModelResource = "DeepLabV3FP16";
inline constexpr int kPersonClass = 15;

// A loaded segmentation model. predict gets an upright BGR bitmap and
// answers the model's raw output (a label map, or per-class scores), or
// nothing when it fails.
class SegmentationModel {
public:
    virtual ~SegmentationModel() = default;
    virtual std::optional<cv::Mat> predict(const cv::Mat& bgr) = 0;
};

// The square map of class labels in a model output: [n, n], [1, n, n] or
// [1, 1, n, n] labels, or [1, C, n, n] scores with C > 15 (the best class per
// cell). Nothing for any other shape: the output is never read past its
// shape.
std::optional<cv::Mat> segmentationLabels(const cv::Mat& output);

class PersonSegmentation {
public:
    // The process-wide model; null when none could be loaded.
    static std::shared_ptr<SegmentationModel> sharedModel();
    // Starts loading the model in the background (app start-up).
    static void preload();
    // Puts a model in place of the configured one (tests; nullptr: none).
    static void setSharedModelForTesting(std::shared_ptr<SegmentationModel> model);
};

// The mask of `image`: at the image's size in points when atImageSize,
// else at the map's own n x n. Nothing without a bitmap, a model or a
// usable output.
ImagePtr findHumanImage(const Image& image, bool atImageSize);

}  // namespace pf
