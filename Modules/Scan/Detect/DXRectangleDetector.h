#pragma once
// A self-contained rectangle detector for camera frames and still images.
//
// Frames go in through startDetectWithImage: while a rectangle is held it is
// tracked from frame to frame, otherwise the frame is searched afresh; every
// frame ends in a status and an optional result reported to the delegate on
// the main queue. Results are in normalised space (0..1, origin top left).

#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Vision/RectangleDetection.h"

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DXRectangleDetectResult;
using DXRectangleDetectResultPtr = std::shared_ptr<DXRectangleDetectResult>;

// One rectangle in normalised space, with the other rectangles of its frame.
class DXRectangleDetectResult {
public:
    pf::Point topLeft, topRight, bottomLeft, bottomRight;
    pf::Rect boundingBox;
    std::vector<DXRectangleDetectResultPtr> others;
    // [topLeft, topRight, bottomLeft, bottomRight]
    std::vector<pf::Point> points() const { return {topLeft, topRight, bottomLeft, bottomRight}; }
};

enum class DXRectangleDetectStatus : int {
    notFound = 0,  // nothing found while no rectangle was held
    lost = 1,      // nothing found while a rectangle was held; tracking starts over
    tooSmall = 2,  // the bounding box's longer side is under 0.66
    found = 3,
};
// The status of a raw value, or nothing when the value is not a status.
std::optional<DXRectangleDetectStatus> DXRectangleDetectStatusFromRaw(int raw);

class DXRectangleDetector;

class DXRectangleDetectorDelegate {
public:
    virtual ~DXRectangleDetectorDelegate() = default;
    virtual void onDetector(DXRectangleDetector& detector, int updateStatus, DXRectangleDetectResultPtr result,
                            pf::Size imageSize) = 0;
};

class DXRectangleDetector : public std::enable_shared_from_this<DXRectangleDetector> {
public:
    // A longer bounding-box side under this reports tooSmall.
    static constexpr double kFoundSide = 0.66;

    DXRectangleDetector();

    void setDelegate(std::weak_ptr<DXRectangleDetectorDelegate> delegate);
    void setDetectingImageSize(pf::Size size);
    pf::Size detectingImageSize() const;
    bool isBusy() const;

    // One camera frame (BGRA as the sensor delivers it; turned a quarter to
    // the right to be upright). False when a frame is already in processing:
    // this one is ignored. Otherwise it is processed before the call returns.
    // An empty frame stands for a sample buffer without pixels.
    bool startDetectWithImage(const cv::Mat& sampleBuffer);
    // Forgets the held rectangle without a report.
    void resetDetectStatus();

    // The observation in normalised space (others empty).
    static DXRectangleDetectResultPtr resultForObservation(const pf::RectangleObservation& observation);
    // One-shot detection of a still image; the completion runs before the
    // call returns. No bitmap: nothing.
    void detectOnceRectangleWithImage(const pf::ImagePtr& image,
                                      const std::function<void(DXRectangleDetectResultPtr)>& completion);
    // The image engine's turning points, delivered on the main queue.
    static void detectAllTurningPointsWithImage(
        const pf::ImagePtr& image, std::function<void(std::vector<std::vector<pf::Point>>)> completion);
    // Every corner pulled one pixel of `size` toward the centre; the result
    // itself when a side of size is under 1.
    static DXRectangleDetectResultPtr extandWithResult(const DXRectangleDetectResultPtr& result, pf::Size size);
    // size.width · |from.x − to.x| + size.height · |from.y − to.y|
    static double shiftIn(pf::Size size, pf::Point from, pf::Point to);

private:
    struct Frame;
    void handleResult(const std::optional<std::vector<pf::RectangleObservation>>& results, bool failed,
                      const std::string& error);
    void publish(const std::vector<pf::RectangleObservation>& results, int status);

    mutable std::mutex lock_;
    bool isBusy_ = false;
    std::weak_ptr<DXRectangleDetectorDelegate> delegate_;
    pf::Size detectingImageSize_;
    std::optional<pf::RectangleObservation> lastResult_;
    // The sequence handler's tracking state: replaced when a rectangle is lost.
    std::shared_ptr<pf::RectangleTracker> handler_;
};
