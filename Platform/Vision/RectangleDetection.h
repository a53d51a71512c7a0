#pragma once
// Rectangle detection and tracking as the vision framework offers them: page-
// like quadrilaterals on an image, best first, and one of them followed from
// frame to frame. Observations are fractions 0..1 of the upright image with
// the origin at the bottom left (RectangleObservation).

#include "Platform/Vision/RectangleObservation.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace pf {

// Options of a rectangle request, as the vision framework takes them.
struct RectangleDetectionOptions {
    float minimumConfidence = 0.0f;
    int maximumObservations = 1;       // 0: no limit
    float minimumAspectRatio = 0.5f;   // short side / long side
    float maximumAspectRatio = 1.0f;
    float minimumSize = 0.2f;          // fraction of the shorter image side
    float quadratureTolerance = 30.0f; // degrees a corner may differ from 90
    // Longer side of the image the search runs at (the corners are then
    // refined on the full image): 0 picks the still-photo default, 640;
    // live frames use kLiveWorkingSide.
    int workingSide = 0;

    // A request as the callers configure one, by its five limits.
    static RectangleDetectionOptions request(float minimumConfidence, int maximumObservations, float minimumAspectRatio,
                                             float minimumSize, float quadratureTolerance) {
        RectangleDetectionOptions o;
        o.minimumConfidence = minimumConfidence;
        o.maximumObservations = maximumObservations;
        o.minimumAspectRatio = minimumAspectRatio;
        o.minimumSize = minimumSize;
        o.quadratureTolerance = quadratureTolerance;
        return o;
    }
};

// The working side for camera frames, where a frame must be done in a few
// milliseconds.
inline constexpr int kLiveWorkingSide = 256;

// Finds page-like quadrilaterals in an upright BGR, BGRA or grey 8-bit image,
// best first (highest confidence). Corners keep the image's own orientation:
// topLeft is the corner nearest the image's upper left. An empty or unusable
// image gives no observation; nothing throws.
std::vector<RectangleObservation> detectRectangles(const cv::Mat& image, const RectangleDetectionOptions& options);

// The a* and b* channels of an 8-bit BGR image (3 or 4 channels) in CIE Lab,
// each the same as the library's 8-bit Lab conversion gives them (its
// fixed-point arithmetic: sRGB gamma to 11 bits, XYZ by 12-bit coefficients,
// the cube root to 15 bits). The library sets up tables for every Lab and Luv
// conversion before its first one, which costs more than a still's whole
// detection; the two small tables the 8-bit conversion reads are built here
// alone.
void labChroma(const cv::Mat& bgr, cv::Mat& a, cv::Mat& b);

// Follows one observation across frames (the vision framework's tracking
// request). Each frame is searched near the outline last seen; when the page
// cannot be found there the tracker answers nothing and marks its last
// frame: the sequence has ended and every later frame answers nothing until
// the caller clears the mark (or seeds a new tracker).
class RectangleTracker {
public:
    explicit RectangleTracker(RectangleObservation initial);
    // The observation on this frame, or nothing when the rectangle is lost.
    std::optional<RectangleObservation> track(const cv::Mat& frame);
    const RectangleObservation& current() const { return current_; }
    bool isLastFrame() const { return lastFrame_; }
    void setLastFrame(bool lastFrame) { lastFrame_ = lastFrame; }

private:
    std::optional<RectangleObservation> follow(const cv::Mat& frame);
    RectangleObservation current_;
    bool lastFrame_ = false;
};

}  // namespace pf
