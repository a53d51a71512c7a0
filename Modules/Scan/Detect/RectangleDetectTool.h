#pragma once
// Still-image corner detectors: the image-filter rectangle detector, the
// vision rectangle request of the mixed detection, the scored choice among
// several observations, the mixed detection (vision first, the image-filter
// detector when vision finds nothing, shrunk slightly inward, the image-filter
// result kept only with near-right corners), the engine's turning points and
// the stability check that decides whether a new quad may replace the last.
//
// Spaces: detectRectangleByCoreImage gives Core Image space (pixels, origin
// bottom left); makeRectangleDetectRequest Vision space scaled to pixels;
// the mixed and the vision detection of an image give image space (origin
// top left).

#include "Model/Quadrilateral.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/CIImage.h"
#include "Platform/Vision/RectangleDetection.h"

#include <functional>
#include <optional>
#include <vector>

using QuadCompletion = std::function<void(QuadrilateralPtr)>;

// The outcome of a rectangle request: its observations, or an error.
struct RectangleRequestResult {
    std::vector<pf::RectangleObservation> observations;
    bool failed = false;
};

class RectangleDetectTool {
public:
    // The biggest rectangle feature of the shared image-filter detector
    // (accuracy high, minimum feature size 0.35), Core Image space.
    static QuadrilateralPtr detectRectangleByCoreImage(const pf::CIImagePtr& image);

    // The scored choice among a request's observations; nothing when there
    // is none.
    static std::optional<pf::RectangleObservation> bestObservation(
        const std::vector<pf::RectangleObservation>& observations);
    // (2 · max(box width, box height) + the worst corner's score) · 0.25.
    static double observationScore(const pf::RectangleObservation& observation);

    // Vision detection with the scored choice, image space in the image's size.
    static void detectRectangleByVisionWithImage(const pf::ImagePtr& image, const QuadCompletion& completion);
    // The mixed detection of the image's bitmap, image space. A shrink factor
    // of 0 gives the page as found, without the inset the crop screen gets.
    static void detectRectangleByMixWithImage(const pf::ImagePtr& image, const QuadCompletion& completion);
    static void detectRectangleByMixWithImage(const pf::ImagePtr& image, const QuadCompletion& completion,
                                              double shrinkFactor);
    // The engine's turning points (at most 30 polygons of at least 0.3 % of
    // the image), computed on a global queue and delivered on the main queue.
    static void detectAllTurningPointsWithImage(const pf::ImagePtr& image,
                                                std::function<void(std::vector<std::vector<pf::Point>>)> completion);
    // The quad to keep: newQuad when the stability check lets it replace quad.
    static QuadrilateralPtr checkWithQuad(const QuadrilateralPtr& quad, pf::Size imageSize,
                                          const QuadrilateralPtr& newQuad);
};

class MixRectangleDetector {
public:
    static constexpr double kShrinkFactor = 0.008;
    static constexpr double kShrinkCap = 10;
    // The candidate step: a vision candidate is shrunk and delivered as is;
    // without one the image-filter detector's quad is shrunk and delivered
    // when its corners pass the angle check, else nothing.
    static void resolveCandidate(QuadrilateralPtr candidate, const pf::CIImagePtr& filtered,
                                 const QuadCompletion& deliver, double shrinkFactor = kShrinkFactor,
                                 double xCap = kShrinkCap, double yCap = kShrinkCap);
    // In place, in a y-up space: every corner moves inward by
    // min(cap, factor · shortest side) on each axis.
    static void shrink(Quadrilateral& quad, double factor, double xCap, double yCap);
    // Every corner angle within [70, 110] degrees.
    static bool passesAngleCheck(const Quadrilateral& quad);
};

class Mix2RectangleDetector {
public:
    // The vision request of the mixed detection; its completion receives the
    // biggest observation scaled by (width, height), or nothing.
    static RectangleRequestResult performRectangleDetectRequest(const pf::CIImagePtr& image);
    static QuadrilateralPtr resolveRequest(const RectangleRequestResult& result, double width, double height);

    // The mixed detection; the completion runs before the call returns with
    // a quad in image space (mirrored with height) or nothing.
    static void detectRectangle(const pf::CIImagePtr& image, const QuadCompletion& completion, double width,
                                double height, double shrinkFactor = MixRectangleDetector::kShrinkFactor);
    static void detectRectangleWithBlock(const pf::CIImagePtr& image, const QuadCompletion& completion,
                                         double width, double height,
                                         double shrinkFactor = MixRectangleDetector::kShrinkFactor) {
        detectRectangle(image, completion, width, height, shrinkFactor);
    }
    // The same steps without the final mirror (Core Image space).
    static void detectRectangleForComparison(const pf::CIImagePtr& image, const QuadCompletion& handler);
    // Shrink, corner-angle check, mirror with height, completion.
    static void acceptQuad(QuadrilateralPtr quad, const QuadCompletion& completion, double shrinkFactor,
                           double xCap, double yCap, double height);
};

class QuadrilateralLimit {
public:
    // YES when newQuad may replace quad on an image of the given size.
    static bool checkWithNewQuad(const Quadrilateral& newQuad, pf::Size size, const Quadrilateral& quad);
};
