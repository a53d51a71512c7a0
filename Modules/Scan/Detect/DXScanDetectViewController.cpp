/*
 * Turns camera frames into a detection status and a normalised quad, and shows both as an outline
 * and a hint. A frame is accepted only when none is in progress, is reduced and sharpened on a
 * serial queue, and then either searched with the last result kept for a while or tracked from it,
 * depending on the system version. Both ways end in publish or in freeing the busy flag. Reports
 * go to the delegate on the main queue. The interface half remembers the detected, custom and
 * current quads, and the loaders choose among them by pointer identity.
 */
#include "Modules/Scan/Detect/DXScanDetectViewController.h"

#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Modules/Scan/Detect/DXScanDetectToast.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SystemVersion.h"
#include "Platform/ImageFilter/UnsharpMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The frame is reduced to this longer side before it is sharpened and
// searched: results are normalised, and the live rectangle request searches
// a smaller picture still (refining corners on this one), so full-size
// sharpening would only cost time.
constexpr int kDetectionSide = 640;
// Virtual time counts from this date (seconds since 1970).
constexpr double kVirtualEpoch = 1'700'000'000.0;

// The frame reduced (by area) to fit `side` on its longer side, as a BGR
// matrix of its own: the detector reads colour only, and three channels
// make the sharpening a quarter cheaper. The reduction runs on the four
// channels, where its vector code is fastest, and the conversion on the
// reduced frame. The camera's own pixels are never handed on.
cv::Mat reducedToBGR(const cv::Mat& frame, int side) {
    // An empty matrix is the answer for input that can't be used; process then frees the busy flag
    // without a report.
    if (frame.empty() || frame.depth() != CV_8U) return {};
    const double longer = std::max(frame.cols, frame.rows);
    cv::Mat reduced = frame, out;
    // A frame of 1920 by 1080 has a factor of 1/3 and becomes 640 by 360. Smaller frames are not
    // enlarged, and the floor of 1 keeps a very narrow frame from losing its short side.
    if (longer > side) {
        const double s = side / longer;
        cv::resize(frame, reduced, cv::Size(std::max(1, int(std::lround(frame.cols * s))), std::max(1, int(std::lround(frame.rows * s)))),
                   0, 0, cv::INTER_AREA);
    }
    switch (reduced.channels()) {
        case 1: cv::cvtColor(reduced, out, cv::COLOR_GRAY2BGR); break;
        // Without a reduction the matrix still shares the camera's pixels and must be cloned; a
        // resized one already has its own.
        case 3: out = reduced.data == frame.data ? reduced.clone() : reduced; break;
        case 4: cv::cvtColor(reduced, out, cv::COLOR_BGRA2BGR); break;
        default: return {};
    }
    return out;
}

double area(const pf::Rect& r) { return r.size.width * r.size.height; }

double meanCornerDistance(const pf::RectangleObservation& a, const pf::RectangleObservation& b) {
    // Straight-line distance in normalised units, where a full width and a full height both count
    // as 1.
    auto d = [](pf::Point p, pf::Point q) { return std::hypot(p.x - q.x, p.y - q.y); };
    return (d(a.topLeft, b.topLeft) + d(a.topRight, b.topRight) + d(a.bottomRight, b.bottomRight) +
            d(a.bottomLeft, b.bottomLeft)) /
           4;
}

bool isIOS16Path() { return pf::systemMajorVersion() >= 16; }

std::string hintForStatus(long status) {
    // Statuses 0 and 3 share the not-found hint.
    const char* key = status == 1   ? DXScanDetectViewController::kHintMoveCloser
                      : status == 2 ? DXScanDetectViewController::kHintHoldStill
                                    : DXScanDetectViewController::kHintNotFound;
    return DXLanguageTool::localeWithKey(key);
}

pf::Color fillPrimary() { return pf::Color::namedOr("fill_primary", pf::Color(0.18, 0.42, 1.0)); }

}  // namespace

std::optional<DXScanDetectStatus> DXScanDetectStatusFromRaw(long raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<DXScanDetectStatus>(raw);
}

DXScanDetectViewController::DXScanDetectViewController()
    : quadView_(pf::makeView<QuadrilateralView>()), queue_(pf::DispatchQueue::serial(kQueueLabel)) {
    // A throw becomes nullopt with a message, so detect can tell a failed request from one that
    // found nothing, which gives an empty list.
    rectangleRequest_ = [](const cv::Mat& image, const pf::RectangleDetectionOptions& options, std::string& error)
        -> std::optional<std::vector<pf::RectangleObservation>> {
        try {
            return pf::detectRectangles(image, options);
        } catch (const std::exception& e) {
            error = e.what();
            return std::nullopt;
        }
    };
    // The return value tells only whether the request ran: true with an empty result means the
    // rectangle was not found, false means an error.
    trackingRequest_ = [](pf::RectangleTracker& tracker, const cv::Mat& frame,
                          std::optional<pf::RectangleObservation>& result, std::string& error) {
        try {
            result = tracker.track(frame);
            // A sequence that has reached its last frame counts as lost, even if this step gave a
            // rectangle.
            if (tracker.isLastFrame()) result.reset();
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    };
}

double DXScanDetectViewController::now() {
    auto& loop = pf::RunLoop::main();
    // Follows the run loop's virtual clock when there is one, so the intervals below pass in the
    // same time as its timers.
    if (loop.isVirtualTime()) return kVirtualEpoch + loop.now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double DXScanDetectViewController::sizeThreshold() {
    return pf::systemMajorVersion() >= 15 ? kSizeThreshold : kSizeThresholdBefore15;
}

pf::RectangleDetectionOptions DXScanDetectViewController::requestOptions() {
    pf::RectangleDetectionOptions o;
    o.minimumConfidence = kMinimumConfidence;
    o.maximumObservations = kMaximumObservations;
    o.minimumAspectRatio = kMinimumAspectRatio;
    o.minimumSize = kMinimumSize;
    o.quadratureTolerance = kQuadratureTolerance;
    o.workingSide = pf::kLiveWorkingSide;
    return o;
}

DXScanDetectStatus DXScanDetectViewController::statusForQuad(const Quadrilateral& q) {
    pf::Rect box = q.boundingBox();
    // The quad is normalised, so the threshold is a share of the frame: the longer side of the box
    // decides, whichever way the page lies.
    double longer = std::max(box.size.width, box.size.height);
    return longer < sizeThreshold() ? DXScanDetectStatus::moveCloser : DXScanDetectStatus::holdStill;
}

bool DXScanDetectViewController::busy() const {
    std::lock_guard lock(lock_);
    return busy_;
}

void DXScanDetectViewController::setBusy(bool busy) {
    std::lock_guard lock(lock_);
    busy_ = busy;
}

void DXScanDetectViewController::clearBusy() { setBusy(false); }

int DXScanDetectViewController::imageOrientationForOrientation(long orientation) {
    switch (orientation) {
        case 2: return 3;
        case 3: return 8;
        case 4: return 6;
        // Any value other than 2, 3 or 4 gives 1.
        default: return 1;
    }
}

pf::ImagePtr DXScanDetectViewController::imageFromSampleBuffer(const pf::SampleBufferPtr& sampleBuffer) {
    if (!sampleBuffer || !sampleBuffer->imageBuffer()) return nullptr;
    const auto& pixels = sampleBuffer->imageBuffer();
    // Only 8-bit pixels with four channels pass, because the wrapper below reads the memory as
    // such.
    if (pixels->mat().empty() || pixels->mat().type() != CV_8UC4) return nullptr;
    pixels->lockBaseAddress();
    // The matrix borrows the buffer's memory, so it is built and used between lock and unlock. The
    // buffer's own row length is passed because rows may be padded.
    cv::Mat wrapped(pixels->height(), pixels->width(), CV_8UC4, const_cast<std::uint8_t*>(pixels->baseAddress()),
                    pixels->bytesPerRow());
    pf::ImagePtr image = pf::Image::fromMat(wrapped);
    pixels->unlockBaseAddress();
    return image;
}

pf::ImagePtr DXScanDetectViewController::convertUIImageWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer) {
    return imageFromSampleBuffer(sampleBuffer);
}

void DXScanDetectViewController::onReceiveWithSampleBuffer(const pf::SampleBufferPtr& sampleBuffer, long orientation) {
    {
        std::lock_guard lock(lock_);
        // Frames that come during processing are dropped rather than queued, so the work can't
        // fall behind the camera. Test and claim share one lock.
        if (busy_) return;
        busy_ = true;
    }
    if (!sampleBuffer || !sampleBuffer->isValid()) return clearBusy();
    // The capture layer's frames are upright as filmed, so the interface
    // orientation needs no turn here; the pixels are shared, not copied.
    cv::Mat frame = sampleBuffer->imageBuffer()->mat();
    std::weak_ptr<DXScanDetectViewController> weak = weak_from_this();
    // The sample buffer is captured beside the matrix to keep it alive until the shared pixels
    // have been read.
    queue_->async([weak, frame, sampleBuffer] {
        auto self = weak.lock();
        if (!self) return;
        try {
            self->process(frame);
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("scanDetect handle failed: ") + e.what());
            // Without this, one exception would leave the flag set and later frames would be
            // dropped.
            self->clearBusy();
        }
    });
}

cv::Mat DXScanDetectViewController::preparedFrame(const cv::Mat& frame) {
    cv::Mat reduced = reducedToBGR(frame, kDetectionSide);
    if (reduced.empty()) return reduced;
    cv::Mat sharpened = pf::unsharpMasked(reduced);
    // If the sharpening gives nothing, the search goes on with the plain reduced frame.
    return sharpened.empty() ? reduced : sharpened;
}

void DXScanDetectViewController::process(const cv::Mat& frame) {
    cv::Mat image = preparedFrame(frame);
    if (image.empty()) return clearBusy();
    // From version 16 each search stands alone and steadiness comes from keeping results; before
    // that a found rectangle is tracked. Either branch has to free the busy flag on every way out.
    if (isIOS16Path()) detectWithResultKeeping(image);
    else trackOrDetect(image);
}

std::optional<pf::RectangleObservation> DXScanDetectViewController::detect(
    const cv::Mat& image, const std::optional<pf::RectangleObservation>& reference) {
    std::string error;
    auto results = rectangleRequest_ ? rectangleRequest_(image, requestOptions(), error) : std::nullopt;
    if (!results) pf::consoleLine("scanDetect handle failed: " + error);
    // Set after a failure as well, so a failing request also waits for the interval before it is
    // tried again.
    lastDetectTime_ = now();
    if (!results) return std::nullopt;
    std::optional<pf::RectangleObservation> largest;
    std::vector<std::pair<double, pf::RectangleObservation>> near;
    for (const auto& o : *results) {
        double a = area(o.boundingBox);
        // Boxes without area are passed over, and of two equal ones the first stays.
        if (a > 0 && (!largest || a > area(largest->boundingBox))) largest = o;
        if (reference) {
            double d = meanCornerDistance(o, *reference);
            // With a reference, a rectangle close to it wins over a larger one elsewhere, which
            // keeps the outline from jumping between pages.
            if (d < kReferenceDistance) near.emplace_back(d, o);
        }
    }
    // Nearest first; the stable sort leaves equal distances in the order they were found.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (near.size() > 1) pf::consoleLine("testing > 1");
    if (!near.empty()) return near.front().second;
    return largest;
}

void DXScanDetectViewController::detectWithResultKeeping(const cv::Mat& image) {
    // Too early for another search: the frame is dropped without a report and the last status
    // stands.
    if (now() < lastDetectTime_ + resultDetectInterval) return clearBusy();
    // The kept result serves as the reference even after its keeping time has run out, since it is
    // not cleared here.
    auto found = detect(image, lastResultObservation_);
    const auto& kept = lastResultObservation_;
    double t = now();
    if (found && kept) {
        double ratio = area(found->boundingBox) / area(kept->boundingBox);
        // For the first half of the keep interval the old result is shown instead of the new one,
        // unless the new box has under a tenth of the old area. With an interval of 1 second, a
        // rectangle found after 0.4 seconds is ignored and one found after 0.6 replaces it. The
        // time is not renewed while the old one is kept, so the hold can't go on forever.
        if (std::isfinite(ratio) && ratio >= 0.1 && t < lastResultTime_ + 0.5 * resultKeepInterval) {
            return publish(kept, std::nullopt, false);
        }
        lastResultObservation_ = found;
        lastResultTime_ = t;
        return publish(found, std::nullopt, false);
    }
    if (found) {
        lastResultObservation_ = found;
        lastResultTime_ = t;
        return publish(found, std::nullopt, false);
    }
    // A search that found nothing repeats the old result for up to the full interval, which
    // bridges short gaps.
    if (kept && t < lastResultTime_ + resultKeepInterval) return publish(kept, std::nullopt, false);
    missing();
}

void DXScanDetectViewController::trackOrDetect(const cv::Mat& image) {
    long s = status_;
    // Tracking goes on only while the last report carried a quad; after status 0 or 3 the frame is
    // searched afresh.
    if (lastResultObservation_ && (s == 1 || s == 2)) {
        if (!trackingHandler_) trackingHandler_ = std::make_shared<pf::RectangleTracker>(*lastResultObservation_);
        std::optional<pf::RectangleObservation> tracked;
        std::string error;
        bool ok = trackingRequest_ && trackingRequest_(*trackingHandler_, image, tracked, error);
        if (!ok) {
            pf::consoleLine("scanDetect tracking error = " + error);
            trackingHandler_.reset();
        }
        // The original detection is passed on with the tracked box and is not replaced by it, so
        // each step is measured from the same start and small errors don't add up in the corners.
        if (ok && tracked) return publish(lastResultObservation_, tracked, false);
        // Starts the period in which missing keeps status 3 alive.
        lastMissingTime_ = now();
        trackingHandler_.reset();
        return publish(std::nullopt, std::nullopt, true);
    }
    if (now() < lastDetectTime_ + detectInterval) return clearBusy();
    auto found = detect(image, std::nullopt);
    if (!found) return missing();
    // A new detection starts a new tracking sequence from it.
    trackingHandler_.reset();
    publish(found, std::nullopt, false);
    // Publish has already freed the busy flag, but the serial queue holds the next frame back
    // until these values are stored.
    lastResultObservation_ = found;
    lastResultTime_ = now();
}

void DXScanDetectViewController::missing() {
    // Prolongs status 3 but never begins it. After a lost track, empty searches within the
    // interval leave the status at 3, which publish does not repeat; the first one later changes
    // it to 0 and is reported.
    bool lost = status_ == 3 && now() < lastMissingTime_ + missingInteval;
    publish(std::nullopt, std::nullopt, lost);
}

void DXScanDetectViewController::publish(const std::optional<pf::RectangleObservation>& observation,
                                         const std::optional<pf::RectangleObservation>& tracked, bool lost) {
    long newStatus;
    QuadrilateralPtr quad;
    if (observation) {
        Quadrilateral q(*observation);
        if (tracked && pf::systemMajorVersion() >= 15) {
            const pf::Rect& o = observation->boundingBox;
            const pf::Rect& t = tracked->boundingBox;
            // Carries a corner along with the move and scaling of the box. With an old box at x
            // 0.2 of width 0.4 and a new one at 0.3 of width 0.8, a corner at 0.3 goes to 0.3 +
            // 0.8 * 0.1 / 0.4 = 0.5.
            auto follow = [&](pf::Point p) -> pf::Point {
                // A box without extent would divide by zero, so the corner stays where it is.
                if (o.size.width <= 0 || o.size.height <= 0) return p;
                return {t.origin.x + t.size.width * (p.x - o.origin.x) / o.size.width,
                        t.origin.y + t.size.height * (p.y - o.origin.y) / o.size.height};
            };
            q = Quadrilateral(follow(q.topLeft), follow(q.topRight), follow(q.bottomRight), follow(q.bottomLeft));
        }
        // The flip to a top left origin comes after the tracking step, because both boxes have
        // their origin at the bottom left.
        auto mirror = [](pf::Point p) { return pf::Point{p.x, 1 - p.y}; };
        quad = Quadrilateral::make(mirror(q.topLeft), mirror(q.topRight), mirror(q.bottomRight), mirror(q.bottomLeft));
        newStatus = static_cast<long>(statusForQuad(*quad));
    } else {
        newStatus = lost ? 3 : 0;
        // An unchanged empty status is reported once only.
        if (newStatus == status_) return clearBusy();
    }
    // Stored before the report is queued, since trackOrDetect and missing read it for the next
    // frame.
    status_ = newStatus;
    std::weak_ptr<DXScanDetectViewController> weak = weak_from_this();
    pf::DispatchQueue::main()->async([weak, newStatus, quad] {
        auto self = weak.lock();
        if (!self) return;
        // The delegate is looked up when the block runs, so one that was replaced or released in
        // the meantime is not called.
        if (auto d = self->delegate.lock()) d->scanController(*self, newStatus, quad);
    });
    clearBusy();
}

void DXScanDetectViewController::installTo(const pf::ViewPtr& view, const pf::Rect&) {
    quadView_->setUserInteractionEnabled(false);
    quadView_->setLineWidth(2);
    quadView_->setStrokeColor(fillPrimary());
    quadView_->setQuadMaskNormalColor(fillPrimary().withAlpha(0.1));
    quadView_->setQuadMaskEditingColor(fillPrimary());
    // Without a view only the colours are set. The rectangle passed in is not used: the quad view
    // follows the edges of its parent.
    if (view) {
        view->addSubview(quadView_);
        quadView_->pinEdges(view);
    }
}

bool DXScanDetectViewController::showsCustomQuad() const {
    // Compares pointers, not corners: an equal quad made separately does not count as the custom
    // one.
    return currentNormQuad && customNormQuad && currentNormQuad == customNormQuad;
}

void DXScanDetectViewController::applyDetectedScheme() {
    // Changes colours only when leaving the custom quad, so other colours set on the view survive
    // the steady flow of detections. Callers must run it before they replace currentNormQuad,
    // which it reads.
    if (!showsCustomQuad()) return;
    quadView_->setStrokeColor(fillPrimary());
    quadView_->setQuadMaskNormalColor(fillPrimary().withAlpha(0.1));
}

void DXScanDetectViewController::applyCustomScheme() {
    // Does nothing while a custom quad is already shown; like its counterpart, it has to run
    // before the current quad is replaced.
    if (showsCustomQuad()) return;
    quadView_->setStrokeColor(pf::Color::clear());
    quadView_->setQuadMaskNormalColor(pf::Color(0, 0, 0, 0.3));
}

void DXScanDetectViewController::updateDetectStatusUI(long status, const QuadrilateralPtr& quad) {
    if (status > 3 || status < 0) return;
    std::string hint = hintForStatus(status);
    applyDetectedScheme();
    pf::Size size = quadView_->bounds().size;
    if (quad) {
        // The quad comes in normalised and is scaled to the view: a corner at (0.5, 0.25) in a
        // view of 400 by 600 is drawn at (200, 150).
        quadView_->drawQuadrilateralWithQuad(quad->applying(pf::AffineTransform::scale(size.width, size.height)), true);
    } else if (status == 0) {
        // Status 3 without a quad leaves the last outline on screen, so it doesn't flicker during
        // a short loss.
        quadView_->removeQuadrilateralWithAnimated(true);
    }
    // Sharing one pointer marks the current quad as the detected one. Without a quad both become
    // null, and loadCurrentNormQuad falls back to the full frame.
    detectNormQuad = currentNormQuad = quad;
    DXScanDetectToast::show(hint, quadView_, kToastOffset);
}

void DXScanDetectViewController::updateCustomDetectStatusUI(const QuadrilateralPtr& quad, const std::string& message,
                                                            double offset) {
    pf::Size size = quadView_->bounds().size;
    if (quad) {
        applyCustomScheme();
        quadView_->drawQuad(*quad->applying(pf::AffineTransform::scale(size.width, size.height)), quadView_->bounds());
    } else {
        applyDetectedScheme();
        quadView_->hideQuadLayer();
    }
    // The detected quad is left alone, but it no longer counts as current, so
    // loadDetectedImageQuadWithImageSize returns null.
    customNormQuad = currentNormQuad = quad;
    // The offset is added to the standard height, so 0 puts the toast where the detection hints
    // appear.
    DXScanDetectToast::show(message, quadView_, offset + kToastOffset);
}

void DXScanDetectViewController::resetDetectStatusUIWithQuadHidden(bool hidden) {
    // An empty message hides the toast, and the offset then has no effect.
    DXScanDetectToast::show("", quadView_, kToastOffset);
    if (hidden) quadView_->hideQuadLayer();
}

bool DXScanDetectViewController::isDetectEmpty() const {
    long s = status_;
    if (s != 1 && s != 2) return true;
    // The status alone is not enough: the outline may have been removed from the view since it was
    // reported.
    return !quadView_->quad();
}

QuadrilateralPtr DXScanDetectViewController::loadFullNormQuad() { return Quadrilateral::make(pf::Rect{0, 0, 1, 1}); }

QuadrilateralPtr DXScanDetectViewController::loadCardNormQuad() const {
    if (customNormQuad) return customNormQuad;
    pf::Size card = DXImageFolderEffectMaker::cardSize(), page = DXImageFolderEffectMaker::defaultPageSize();
    // Width and height are both measured against the page's width. A card of 50 by 30 on a page
    // 200 wide gives w 0.25 and h 0.6 * 0.25 = 0.15, centred at x 0.375 and y 0.425.
    double w = card.width / page.width;
    double h = (card.height / card.width) * w;
    return Quadrilateral::make(pf::Rect{(1 - w) / 2, (1 - h) / 2, w, h});
}

QuadrilateralPtr DXScanDetectViewController::loadCurrentNormQuad() const {
    if (currentNormQuad) {
        // A custom quad is used as it is, while a detected one must still be on show; in other
        // cases the full frame is returned.
        if (customNormQuad == currentNormQuad) return currentNormQuad;
        if (detectNormQuad == currentNormQuad && !isDetectEmpty()) return currentNormQuad;
    }
    return loadFullNormQuad();
}

QuadrilateralPtr DXScanDetectViewController::loadDetectedImageQuadWithImageSize(pf::Size size) const {
    // Unlike loadCurrentNormQuad this has no fallback: null tells the caller that no detected quad
    // is current.
    if (!currentNormQuad || !detectNormQuad || currentNormQuad != detectNormQuad || isDetectEmpty()) return nullptr;
    return transfromNormQuadToImage(currentNormQuad, size);
}

QuadrilateralPtr DXScanDetectViewController::transfromNormQuadToImage(const QuadrilateralPtr& quad, pf::Size size) {
    if (!quad) return nullptr;
    return quad->applying(pf::AffineTransform::scale(size.width, size.height));
}

bool DXScanDetectViewController::checkFrameRectChangedBefore(const QuadrilateralPtr& before,
                                                             const QuadrilateralPtr& after) {
    // With either quad absent there is nothing to compare, so the frame counts as changed.
    if (!before || !after) return true;
    bool landscape = DXUILandscape::isLandscape();
    // Both quads are scaled to one fixed space, with its sides swapped in landscape, so the
    // distance limit means the same on any view size.
    pf::Size space = landscape ? pf::Size{kCompareHeight, kCompareWidth} : pf::Size{kCompareWidth, kCompareHeight};
    auto scale = pf::AffineTransform::scale(space.width, space.height);
    return before->applying(scale)->diffWithOther(*after->applying(scale)) > kMovedDistance;
}

void DXScanDetectViewController::setEnableQuadRectangleMask(bool on) {
    enableQuadRectangleMask_ = on;
    if (on) {
        // Turning the mask on removes the quad on show; turning it off changes colours only. A
        // later custom or detected scheme replaces the normal mask and stroke colours set here,
        // but not the editing colour.
        quadView_->hideQuadLayer();
        quadView_->setQuadMaskEditingColor(pf::Color::clear());
        quadView_->setQuadMaskNormalColor(fillPrimary().withAlpha(0.1));
        quadView_->setStrokeColor(pf::Color::namedOr("fill_absolute_white", pf::Color::white()));
    } else {
        quadView_->setQuadMaskEditingColor(pf::Color(0, 0, 0, 0.3));
        quadView_->setQuadMaskNormalColor(pf::Color::clear());
        quadView_->setStrokeColor(fillPrimary());
    }
}
