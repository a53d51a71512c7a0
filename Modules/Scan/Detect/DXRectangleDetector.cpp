/*
 * Finds a main rectangle in camera frames and follows it into later ones, with one-shot detection
 * of stills and some corner arithmetic beside it. A frame claims the busy flag, is tracked or
 * searched on the calling thread, goes to handleResult, which picks the rectangle to hold and the
 * status, and ends in publish, which frees the flag and queues the report. The held rectangle
 * decides whether the next frame is tracked or searched. One lock guards this shared state and is
 * not held during detection. The detector must be owned by a shared_ptr, or its reports are
 * dropped.
 */
#include "Modules/Scan/Detect/DXRectangleDetector.h"

#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"

#include <opencv2/core.hpp>

#include <cmath>

namespace {

// The frame request: confidence 0.3, minimum size 0.33, five observations,
// corners within 30 degrees of a right angle, the platform's default
// minimum aspect ratio; the one-shot request: size 0.25, 35 degrees.
constexpr float kDefaultAspect = pf::RectangleDetectionOptions{}.minimumAspectRatio;
const auto kFrameOptions = pf::RectangleDetectionOptions::request(0.3f, 5, kDefaultAspect, 0.33f, 30.0f);
const auto kOnceOptions = pf::RectangleDetectionOptions::request(0.3f, 5, kDefaultAspect, 0.25f, 35.0f);

pf::Point flipped(pf::Point p) { return {p.x, 1 - p.y}; }

}  // namespace

std::optional<DXRectangleDetectStatus> DXRectangleDetectStatusFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<DXRectangleDetectStatus>(raw);
}

DXRectangleDetector::DXRectangleDetector() = default;

void DXRectangleDetector::setDelegate(std::weak_ptr<DXRectangleDetectorDelegate> delegate) {
    std::lock_guard g(lock_);
    delegate_ = std::move(delegate);
}

void DXRectangleDetector::setDetectingImageSize(pf::Size size) {
    std::lock_guard g(lock_);
    detectingImageSize_ = size;
}

pf::Size DXRectangleDetector::detectingImageSize() const {
    std::lock_guard g(lock_);
    return detectingImageSize_;
}

bool DXRectangleDetector::isBusy() const {
    std::lock_guard g(lock_);
    return isBusy_;
}

bool DXRectangleDetector::startDetectWithImage(const cv::Mat& sampleBuffer) {
    std::optional<pf::RectangleObservation> held;
    std::shared_ptr<pf::RectangleTracker> tracker;
    {
        // Testing and claiming the flag under one lock keeps two threads from both starting a
        // frame. Once claimed, the frame has to reach publish, or later frames would be refused.
        std::lock_guard g(lock_);
        if (isBusy_) return false;
        isBusy_ = true;
        held = lastResult_;
        // The tracker carries over while its current topLeft equals the held one; otherwise a new
        // sequence starts from the held rectangle.
        if (held && (!handler_ || handler_->current().topLeft != held->topLeft))
            handler_ = std::make_shared<pf::RectangleTracker>(*held);
        // The local copy keeps the tracker alive after the lock is released, even if the member is
        // reset meanwhile.
        tracker = handler_;
    }
    if (sampleBuffer.empty()) {
        handleResult(std::nullopt, true, "Error Domain=NSCocoaErrorDomain Code=-1 \"image buffer is nil\"");
        return true;
    }
    try {
        // The sensor's frames are turned a quarter to the right to be upright.
        cv::Mat upright;
        cv::rotate(sampleBuffer, upright, cv::ROTATE_90_CLOCKWISE);
        std::vector<pf::RectangleObservation> results;
        if (held) {
            // A tracker without a match leaves the list empty, which is not a failure and logs no
            // error.
            if (auto tracked = tracker->track(upright)) results.push_back(*tracked);
        } else {
            results = pf::detectRectangles(upright, kFrameOptions);
        }
        handleResult(results, false, {});
    } catch (const std::exception& e) {
        handleResult(std::nullopt, true, e.what());
    }
    return true;
}

void DXRectangleDetector::handleResult(const std::optional<std::vector<pf::RectangleObservation>>& results,
                                       bool failed, const std::string& error) {
    bool wasHeld;
    {
        std::lock_guard g(lock_);
        // Read before the reset, since it separates lost (1) from not found (0). The held
        // rectangle is dropped first and stored again only if this frame yields a choice.
        wasHeld = lastResult_.has_value();
        lastResult_.reset();
    }
    if (failed || !results) {
        pf::consoleLine("detect error = " + error);
        return publish({}, wasHeld ? 1 : 0);
    }
    pf::consoleLine("capture image detect = " + std::to_string(results->size()) + " " + (wasHeld ? "track" : "detect"));
    auto choice = RectangleDetectTool::bestObservation(*results);
    if (!choice) return publish(*results, wasHeld ? 1 : 0);
    {
        std::lock_guard g(lock_);
        lastResult_ = *choice;
    }
    // A box of 0.5 by 0.7 counts as found, as 0.7 reaches 0.66, while 0.5 by 0.6 is too small.
    // Both stay held and are tracked in the next frame.
    const double longer = std::max(choice->boundingBox.size.width, choice->boundingBox.size.height);
    publish(*results, longer < kFoundSide ? 2 : 3);
}

void DXRectangleDetector::publish(const std::vector<pf::RectangleObservation>& results, int status) {
    DXRectangleDetectResultPtr result;
    pf::Size size;
    std::weak_ptr<DXRectangleDetectorDelegate> delegate;
    {
        std::lock_guard g(lock_);
        if (status == 1) handler_.reset();  // tracking starts over
        // Statuses 0 and 1 arrive with nothing held, so their result stays null.
        if (lastResult_) {
            result = resultForObservation(*lastResult_);
            for (const auto& o : results) {
                // The chosen rectangle is recognised by its four corners, as it is itself in the
                // list and must not appear among its own others.
                bool same = o.topLeft == lastResult_->topLeft && o.topRight == lastResult_->topRight &&
                            o.bottomRight == lastResult_->bottomRight && o.bottomLeft == lastResult_->bottomLeft;
                if (!same) result->others.push_back(resultForObservation(o));
            }
        }
        size = detectingImageSize_;
        delegate = delegate_;
        // Freed before the report is delivered, so the next frame may start while the main queue
        // still has this one waiting.
        isBusy_ = false;
    }
    // Weak references let the detector and the delegate go away while the report is queued; it is
    // then skipped.
    std::weak_ptr<DXRectangleDetector> weakSelf = weak_from_this();
    pf::DispatchQueue::main()->async([weakSelf, delegate, status, result, size] {
        auto self = weakSelf.lock();
        auto d = delegate.lock();
        if (self && d) d->onDetector(*self, status, result, size);
    });
}

void DXRectangleDetector::resetDetectStatus() {
    std::lock_guard g(lock_);
    // The next frame is searched afresh. The tracker may stay, since startDetectWithImage compares
    // it with the next held rectangle before using it.
    lastResult_.reset();
}

DXRectangleDetectResultPtr DXRectangleDetector::resultForObservation(const pf::RectangleObservation& o) {
    auto r = std::make_shared<DXRectangleDetectResult>();
    r->topLeft = flipped(o.topLeft);
    r->topRight = flipped(o.topRight);
    r->bottomLeft = flipped(o.bottomLeft);
    r->bottomRight = flipped(o.bottomRight);
    const pf::Rect& b = o.boundingBox;
    // The origin moves from the bottom left to the top left corner, so the height is subtracted
    // too: y 0.1 with height 0.3 becomes 0.6.
    r->boundingBox = pf::Rect(b.origin.x, 1 - b.origin.y - b.size.height, b.size.width, b.size.height);
    return r;
}

void DXRectangleDetector::detectOnceRectangleWithImage(const pf::ImagePtr& image,
                                                       const std::function<void(DXRectangleDetectResultPtr)>& completion) {
    if (!image || image->mat().empty()) return completion(nullptr);
    std::vector<pf::RectangleObservation> results;
    try {
        // Works on local values alone, so a still can be searched without disturbing the rectangle
        // held for the camera.
        results = pf::detectRectangles(image->uprightBGRA(), kOnceOptions);
    } catch (const std::exception&) {
        return completion(nullptr);
    }
    auto choice = RectangleDetectTool::bestObservation(results);
    completion(choice ? resultForObservation(*choice) : nullptr);
}

void DXRectangleDetector::detectAllTurningPointsWithImage(
    const pf::ImagePtr& image, std::function<void(std::vector<std::vector<pf::Point>>)> completion) {
    RectangleDetectTool::detectAllTurningPointsWithImage(image, std::move(completion));
}

DXRectangleDetectResultPtr DXRectangleDetector::extandWithResult(const DXRectangleDetectResultPtr& result,
                                                                 pf::Size size) {
    if (!result || size.width < 1 || size.height < 1) return result;
    // One pixel as a fraction: for a size of 100 by 200 the steps are 0.01 and 0.005, so a top
    // left corner at (0.1, 0.1) moves to (0.11, 0.105).
    const double tx = 1 / size.width, ty = 1 / size.height;
    const pf::Point c = (result->topLeft + result->topRight + result->bottomLeft + result->bottomRight) * 0.25;
    auto pull = [&](pf::Point p) {
        return pf::Point{p.x + (c.x > p.x ? tx : -tx), p.y + (c.y > p.y ? ty : -ty)};
    };
    auto r = std::make_shared<DXRectangleDetectResult>();
    r->topLeft = pull(result->topLeft);
    r->topRight = pull(result->topRight);
    r->bottomLeft = pull(result->bottomLeft);
    r->bottomRight = pull(result->bottomRight);
    const pf::Rect& b = result->boundingBox;
    r->boundingBox = pf::Rect(b.origin.x + tx, b.origin.y + ty, b.size.width - 2 * tx, b.size.height - 2 * ty);
    return r;
}

double DXRectangleDetector::shiftIn(pf::Size size, pf::Point from, pf::Point to) {
    // For a size of 100 by 200, a move from (0.1, 0.1) to (0.2, 0.15) gives 10 + 10 = 20 pixels.
    return size.width * std::abs(from.x - to.x) + size.height * std::abs(from.y - to.y);
}
