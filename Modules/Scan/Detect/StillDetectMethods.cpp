/*
 * Runs one of the still-image detectors chosen by name and brings its answer into one form, four
 * corners in pixels of the upright photo. The photo is turned upright and reduced if it is too
 * large, the chosen detector works on that bitmap, and its corners are converted to image space
 * where needed and scaled back up. All branches write to one shared local, so each detector has to
 * call back before its call returns.
 */
#include "Modules/Scan/Detect/StillDetectMethods.h"

#include "Modules/Scan/Detect/DXRectangleDetector.h"
#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Platform/ImageFilter/BilinearReduce.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>

namespace {

using Corners = std::array<pf::Point, 4>;

Corners cornersOf(const Quadrilateral& q) { return {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft}; }

}  // namespace

const std::vector<std::string>& StillDetectMethods::names() {
    static const std::vector<std::string> n = {"mix", "crop", "vision", "coreimage", "once"};
    return n;
}

bool StillDetectMethods::isKnown(const std::string& method) {
    const auto& n = names();
    return std::find(n.begin(), n.end(), method) != n.end();
}

std::optional<Corners> StillDetectMethods::detect(const pf::ImagePtr& image, const std::string& method) {
    // An unknown name is refused before any pixel work, and looks to the caller the same as a
    // photo without a page.
    if (!image || image->mat().empty() || !isKnown(method)) return std::nullopt;
    cv::Mat upright = image->orientation() == pf::ImageOrientation::Up && image->mat().channels() == 4
                          ? image->mat()
                          : image->uprightBGRA();
    // Reduce as a still capture does, and scale the corners back.
    double k = std::min(1.0, double(kMaxImageSide) / std::max(upright.cols, upright.rows));
    cv::Mat work = upright;
    // Photos are only ever reduced: 4000 x 3000 gives k = 0.7 and a 2800 x 2100 bitmap, while a
    // smaller photo keeps k = 1.
    if (k < 1) pf::reduceBilinear(upright, work, cv::Size(), k, k);
    // The reduced photo is this call's own BGRA bitmap (or the image's own
    // upright pixels, which never change): it is wrapped as it is, not copied.
    auto photo = std::make_shared<const pf::Image>(work, 1.0, pf::ImageOrientation::Up);
    std::optional<Corners> found;
    auto take = [&](QuadrilateralPtr q) {
        if (q) found = cornersOf(*q);
    };
    if (method == "mix") {
        // The factor 0 turns off the inset only; an image-filter fallback still has to pass the
        // angle check.
        RectangleDetectTool::detectRectangleByMixWithImage(photo, take, 0);
    } else if (method == "crop") {
        RectangleDetectTool::detectRectangleByMixWithImage(photo, take);
    } else if (method == "vision") {
        RectangleDetectTool::detectRectangleByVisionWithImage(photo, take);
    } else if (method == "coreimage") {
        auto q = RectangleDetectTool::detectRectangleByCoreImage(pf::CIImage::withMat(work));
        // Core Image space: mirror into image space.
        if (q) take(q->applying(pf::AffineTransform::scale(1, -1).concat(pf::AffineTransform::translation(0, work.rows))));
    } else if (method == "once") {
        DXRectangleDetector detector;
        detector.detectOnceRectangleWithImage(photo, [&](DXRectangleDetectResultPtr r) {
            if (!r) return;
            // The one-shot result is in fractions of the bitmap, so x = 0.5 on a width of 2100
            // becomes 1050.
            auto px = [&](pf::Point p) { return pf::Point{p.x * work.cols, p.y * work.rows}; };
            found = Corners{px(r->topLeft), px(r->topRight), px(r->bottomRight), px(r->bottomLeft)};
        });
    }
    if (found && k < 1)
        for (auto& p : *found) p = p * (1 / k);
    return found;
}
