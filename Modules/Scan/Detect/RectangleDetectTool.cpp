/*
 * Finds the four corners of a page in a still image and decides whether a new quad may replace the
 * last one. The vision and mixed entry methods turn the image upright and hand its pixels to the
 * vision request; the mixed path sharpens them first and can fall back on the shared image-filter
 * detector. In the mixed path quads stay in a y-up space while they are shrunk and angle-checked,
 * and the mirror into image space comes last, because the shrink relies on y pointing up. Apart
 * from the turning points, which go through two queues, results reach the completion before the
 * call returns.
 */
#include "Modules/Scan/Detect/RectangleDetectTool.h"

#include "DXPhotoEngine/DXImageLab.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/ImageFilter/CIDetector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Takes doubles only, so every conversion in fmt must be a floating one. Arguments that fmt does
// not use are ignored, and text beyond 159 characters is cut off by snprintf.
std::string format(const char* fmt, double a, double b = 0, double c = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The shared image-filter detector: made once, safely against concurrent
// first use.
const std::shared_ptr<pf::CIDetector>& sharedRectangleDetector() {
    static const std::shared_ptr<pf::CIDetector> detector =
        pf::CIDetector::rectangleDetector({/*accuracyHigh=*/true, /*minFeatureSize=*/0.35});
    return detector;
}

// The request the mixed detection runs on the sharpened image, and the one
// of the vision detection of an image (aspect ratio left at the default).
const auto kMixRequest = pf::RectangleDetectionOptions::request(0.8f, 15, 0.3f, 0.25f, 20.0f);
const auto kVisionRequest = pf::RectangleDetectionOptions::request(
    0.5f, 5, pf::RectangleDetectionOptions{}.minimumAspectRatio, 0.25f, 30.0f);

// The bitmap turned upright: detection always runs on the image as seen,
// whatever its size or orientation flag.
cv::Mat uprightPixels(const pf::ImagePtr& image) {
    // An empty matrix stands for both a missing image and one without pixels; the callers test for
    // it and complete with nullptr.
    if (!image || image->mat().empty()) return {};
    // Images are immutable: an upright BGRA bitmap is used as it is.
    if (image->orientation() == pf::ImageOrientation::Up && image->mat().type() == CV_8UC4) return image->mat();
    return image->uprightBGRA();
}

}  // namespace

QuadrilateralPtr RectangleDetectTool::detectRectangleByCoreImage(const pf::CIImagePtr& image) {
    const auto& detector = sharedRectangleDetector();
    // The mixed path can arrive here with a null image when its request has failed, so null must
    // give nullptr and not reach the detector.
    if (!detector || !image) return nullptr;
    std::vector<QuadrilateralPtr> quads;
    for (const auto& f : detector->featuresInImage(image)) quads.push_back(Quadrilateral::make(f));
    return Quadrilateral::biggestQuadrilateral(quads);
}

double RectangleDetectTool::observationScore(const pf::RectangleObservation& o) {
    const double size = std::max(o.boundingBox.size.width, o.boundingBox.size.height);
    double angleScore = 1;
    for (double alpha : Quadrilateral(o).angles()) {
        double g = std::abs(90 - alpha) / 90;
        // The worst corner decides. The score falls from 1 at 90 degrees to 0 at 45 or 135 degrees
        // and is held at 0 beyond that, so it cannot turn negative.
        angleScore = std::min(angleScore, g > 0.5 ? 0.0 : (0.5 - g) * 2);
    }
    const double score = (2 * size + angleScore) * 0.25;
    pf::consoleLine(format("detect score = %.3lf | size %.3lf | angle %.3lf", score, size, angleScore));
    return score;
}

std::optional<pf::RectangleObservation> RectangleDetectTool::bestObservation(
    const std::vector<pf::RectangleObservation>& observations) {
    if (observations.empty()) return std::nullopt;
    // A lone observation is returned whatever its confidence, and no score is computed or logged
    // for it.
    if (observations.size() == 1) return observations.front();
    // Points into the caller's vector, which outlives this call; the winner is copied out on
    // return.
    std::vector<const pf::RectangleObservation*> kept;
    for (const auto& o : observations)
        if (o.confidence >= 0.5f) kept.push_back(&o);
    // When no observation reaches a confidence of 0.5, all of them compete, so a non-empty input
    // always yields a choice.
    if (kept.empty())
        for (const auto& o : observations) kept.push_back(&o);
    const pf::RectangleObservation* best = kept.front();
    double bestScore = observationScore(*best);
    pf::consoleLine("detect score start");
    for (std::size_t i = 1; i < kept.size(); ++i) {
        double s = observationScore(*kept[i]);
        // The strict comparison lets the earlier observation win a tie.
        if (s > bestScore) bestScore = s, best = kept[i];
    }
    pf::consoleLine(format("detect score finish = %.3lf", bestScore));
    return *best;
}

void RectangleDetectTool::detectRectangleByVisionWithImage(const pf::ImagePtr& image, const QuadCompletion& completion) {
    cv::Mat pixels = uprightPixels(image);
    if (pixels.empty()) return completion(nullptr);
    auto choice = bestObservation(pf::detectRectangles(pixels, kVisionRequest));
    if (!choice) return completion(nullptr);
    const pf::Size size = image->size();
    // Vision points are fractions with y up: flip y, move it back into 0..1, then scale to the
    // image size. On a 400 x 300 image (0.25, 0.9) becomes (0.25, -0.9), then (0.25, 0.1), then
    // (100, 30).
    auto quad = Quadrilateral(*choice).applying(pf::AffineTransform::scale(1, -1)
                                                    .concat(pf::AffineTransform::translation(0, 1))
                                                    .concat(pf::AffineTransform::scale(size.width, size.height)));
    completion(quad);
}

void RectangleDetectTool::detectRectangleByMixWithImage(const pf::ImagePtr& image, const QuadCompletion& completion) {
    detectRectangleByMixWithImage(image, completion, MixRectangleDetector::kShrinkFactor);
}

void RectangleDetectTool::detectRectangleByMixWithImage(const pf::ImagePtr& image, const QuadCompletion& completion,
                                                        double shrinkFactor) {
    cv::Mat pixels = uprightPixels(image);
    if (pixels.empty()) return completion(nullptr);
    const pf::Size size = image->size();
    // The extent starts at the origin and equals the bitmap's pixel size; the mixed steps later
    // scale the normalised observations by it.
    auto ci = std::make_shared<const pf::CIImage>(pixels, pf::Rect{0, 0, double(pixels.cols), double(pixels.rows)});
    Mix2RectangleDetector::detectRectangleWithBlock(ci, completion, size.width, size.height, shrinkFactor);
}

void RectangleDetectTool::detectAllTurningPointsWithImage(
    const pf::ImagePtr& image, std::function<void(std::vector<std::vector<pf::Point>>)> completion) {
    // Taken before the work is queued, so the logged time includes the waiting on both queues as
    // well as the search.
    const double t0 = nowSeconds();
    pf::DispatchQueue::global()->async([image, completion = std::move(completion), t0] {
        std::vector<std::vector<pf::Point>> polygons;
        try {
            // A null image skips the search but still leads to a completion, with an empty list. A
            // standard exception ends the same way, so the caller cannot tell the two from an
            // image without polygons.
            if (image) polygons = DXImageLab::findTurningPoints(image, 30, 0.003);
        } catch (const std::exception&) {
            polygons.clear();
        }
        pf::DispatchQueue::main()->async([polygons = std::move(polygons), completion, t0] {
            pf::consoleLine(format("detect turning poitns = %.3f", nowSeconds() - t0));
            if (completion) completion(polygons);
        });
    });
}

// A missing newQuad keeps the old quad, and a first newQuad is taken without any check since there
// is nothing to compare it with. The result is null only when both are.
QuadrilateralPtr RectangleDetectTool::checkWithQuad(const QuadrilateralPtr& quad, pf::Size imageSize,
                                                    const QuadrilateralPtr& newQuad) {
    if (quad && newQuad) return QuadrilateralLimit::checkWithNewQuad(*newQuad, imageSize, *quad) ? newQuad : quad;
    return quad ? quad : newQuad;
}

void MixRectangleDetector::shrink(Quadrilateral& quad, double factor, double xCap, double yCap) {
    const double s = factor * quad.shortestSide();
    // The y inset is negated because y points up here. With the default factor 0.008 and cap 10, a
    // shortest side of 1000 moves the corners by 8, while 2000 would give 16 and is held at 10. A
    // factor of 0 leaves them in place.
    quad.insetCorners(std::min(xCap, s), -std::min(yCap, s));
}

bool MixRectangleDetector::passesAngleCheck(const Quadrilateral& quad) {
    auto a = quad.angles();
    // If the smallest and the largest angle are both within 20 degrees of 90, the ones between
    // them are too. Exactly 70 and 110 still pass.
    auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    return std::abs(*lo - 90) <= 20 && std::abs(*hi - 90) <= 20;
}

void MixRectangleDetector::resolveCandidate(QuadrilateralPtr candidate, const pf::CIImagePtr& filtered,
                                            const QuadCompletion& deliver, double shrinkFactor, double xCap,
                                            double yCap) {
    if (candidate) {
        // Changes the quad the caller's pointer refers to, not a copy. No angle check follows on
        // this route, unlike the fallback below.
        shrink(*candidate, shrinkFactor, xCap, yCap);
        return deliver(candidate);
    }
    auto fallback = RectangleDetectTool::detectRectangleByCoreImage(filtered);
    if (!fallback) return deliver(nullptr);
    shrink(*fallback, shrinkFactor, xCap, yCap);
    deliver(passesAngleCheck(*fallback) ? fallback : nullptr);
}

RectangleRequestResult Mix2RectangleDetector::performRectangleDetectRequest(const pf::CIImagePtr& image) {
    RectangleRequestResult r;
    if (!image || image->isInfinite() || image->pixels().empty()) {
        // Marks an unusable input only. A search that ran and found nothing leaves failed false
        // with no observations, and runMixedSteps sends the two cases down different routes.
        r.failed = true;
        return r;
    }
    r.observations = pf::detectRectangles(image->pixels(), kMixRequest);
    return r;
}

QuadrilateralPtr Mix2RectangleDetector::resolveRequest(const RectangleRequestResult& result, double width,
                                                       double height) {
    if (result.failed || result.observations.empty()) return nullptr;
    std::vector<QuadrilateralPtr> quads;
    for (const auto& o : result.observations) quads.push_back(Quadrilateral::make(o));
    auto biggest = Quadrilateral::biggestQuadrilateral(quads);
    // Only scales, so the result keeps y up: (0.25, 0.9) on 400 x 300 becomes (100, 270). The
    // mirror is left to the caller.
    return biggest ? biggest->applying(pf::AffineTransform::scale(width, height)) : nullptr;
}

namespace {

// Maps y to height - y, so 270 in a height of 300 becomes 30. Null passes through, which lets
// callers mirror before testing for a result.
QuadrilateralPtr mirrored(const QuadrilateralPtr& quad, double height) {
    if (!quad) return nullptr;
    return quad->applying(pf::AffineTransform::scale(1, -1).concat(pf::AffineTransform::translation(0, height)));
}

// Steps 1 to 4 of the mixed detection, ending in `deliver` with a quad in
// Core Image space or nothing.
void runMixedSteps(const pf::CIImagePtr& image, const QuadCompletion& deliver, const QuadCompletion& onFailure,
                   double shrinkFactor = MixRectangleDetector::kShrinkFactor) {
    pf::CIImagePtr filtered = image ? image->applyingFilter("CIUnsharpMask") : nullptr;
    // Without a sharpened image the detection goes on with the one it was given, which may itself
    // be null.
    if (!filtered) filtered = image;
    auto request = Mix2RectangleDetector::performRectangleDetectRequest(filtered);
    // The request fails for a null image, so this return must stay ahead of the extent access
    // below. The quad goes to onFailure as found: shrinking and checking are that callback's work.
    if (request.failed) return onFailure(RectangleDetectTool::detectRectangleByCoreImage(filtered));
    const pf::Rect extent = filtered->extent();
    auto candidate = Mix2RectangleDetector::resolveRequest(request, extent.size.width, extent.size.height);
    MixRectangleDetector::resolveCandidate(candidate, filtered, deliver, shrinkFactor);
}

}  // namespace

void Mix2RectangleDetector::acceptQuad(QuadrilateralPtr quad, const QuadCompletion& completion, double shrinkFactor,
                                       double xCap, double yCap, double height) {
    // The shrink has to come before the mirror, as it expects y up. A rejected quad still reaches
    // the completion, as null.
    if (quad) {
        MixRectangleDetector::shrink(*quad, shrinkFactor, xCap, yCap);
        if (!MixRectangleDetector::passesAngleCheck(*quad)) quad = nullptr;
    }
    completion(mirrored(quad, height));
}

void Mix2RectangleDetector::detectRectangle(const pf::CIImagePtr& image, const QuadCompletion& completion,
                                            double width, double height, double shrinkFactor) {
    // Quads arriving here were already shrunk by resolveCandidate and need only the mirror,
    // whereas those given to failure still need all of acceptQuad. Both lambdas capture by
    // reference, which holds because runMixedSteps calls them before it returns.
    QuadCompletion finish = [&](QuadrilateralPtr q) { completion(mirrored(q, height)); };
    QuadCompletion failure = [&](QuadrilateralPtr q) {
        acceptQuad(std::move(q), completion, shrinkFactor, MixRectangleDetector::kShrinkCap,
                   MixRectangleDetector::kShrinkCap, height);
    };
    try {
        runMixedSteps(image, finish, failure, shrinkFactor);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("rectangle detection failed: ") + e.what());
        completion(nullptr);
    }
}

void Mix2RectangleDetector::detectRectangleForComparison(const pf::CIImagePtr& image, const QuadCompletion& handler) {
    // Does the shrink and the angle check of acceptQuad but leaves out the mirror, so the handler
    // gets y-up coordinates on this route as on the normal one.
    QuadCompletion failure = [&](QuadrilateralPtr q) {
        if (q) {
            MixRectangleDetector::shrink(*q, MixRectangleDetector::kShrinkFactor, MixRectangleDetector::kShrinkCap,
                                         MixRectangleDetector::kShrinkCap);
            if (!MixRectangleDetector::passesAngleCheck(*q)) q = nullptr;
        }
        handler(q);
    };
    try {
        runMixedSteps(image, handler, failure);
    } catch (const std::exception& e) {
        pf::consoleLine(std::string("rectangle detection failed: ") + e.what());
        handler(nullptr);
    }
}

namespace {
// The corners must follow the outline, since each is paired with the next and the last with the
// first. The absolute value drops the sign of the direction, so y-up and y-down quads give the
// same area: 100 x 50 gives 5000 either way.
double shoelaceArea(const Quadrilateral& q) {
    const pf::Point p[4] = {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft};
    double s = 0;
    for (int i = 0; i < 4; ++i) s += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
    return std::abs(s) / 2;
}
}  // namespace

bool QuadrilateralLimit::checkWithNewQuad(const Quadrilateral& newQuad, pf::Size size, const Quadrilateral& quad) {
    const double frame = size.width * size.height;
    // Guards the division below; the answer false makes checkWithQuad keep the old quad.
    if (frame == 0) {
        pf::consoleLine("quad limit: empty image size");
        return false;
    }
    const double previousShare = shoelaceArea(quad) / frame;
    // A previous quad under a tenth of the frame is not worth holding on to, so any new one
    // replaces it. This also keeps a zero area out of the division that follows.
    if (previousShare < 0.1) {
        pf::consoleLine(format("quad limit: previous quad too small %.3f", previousShare));
        return true;
    }
    const double ratio = shoelaceArea(newQuad) / shoelaceArea(quad);
    // Both limits are inclusive. On a 1000 x 1000 frame, a previous 500 x 400 quad against a new
    // 500 x 300 one gives 150000 / 200000 = 0.75, which is refused.
    if (ratio < 0.8 || ratio > 1.2) {
        pf::consoleLine(format("quad limit: area ratio %.3f", ratio));
        return false;
    }
    const double p = quad.perimeter();
    if (p == 0) return true;
    // Corner movement is measured against the old quad's perimeter, so the limit grows with the
    // page: a perimeter of 1800 allows a difference of up to 360.
    const double moved = newQuad.diffWithOther(quad) / p;
    pf::consoleLine(format("quad limit: corner shift %.3f", moved));
    return moved <= 0.2;
}
