/*
 * Asks the platform for face boxes in the upright photo and scales each from fractions to pixels,
 * handing the list or the error to the completion.
 */
#include "Modules/Scan/Detect/DXFaceDetector.h"

#include "Platform/Vision/FaceDetection.h"

pf::Rect DXFaceDetector::imageRectForVisionBox(const pf::Rect& b, double w, double h) {
    // The top edge lies y + height above the bottom, so y 0.2 with height 0.3 in a bitmap 100
    // pixels high gives a top of 50.
    return {b.origin.x * w, (1 - b.origin.y - b.size.height) * h, b.size.width * w, b.size.height * h};
}

void DXFaceDetector::detectEasyWithImage(const pf::ImagePtr& bitmap, const Completion& completion) {
    if (!bitmap || bitmap->mat().empty())
        return completion({}, pf::Error::make("com.apple.Vision", 9, "the image has no bitmap"));
    // Faces are looked for on the photo as it is shown.
    cv::Mat pixels = bitmap->orientation() == pf::ImageOrientation::Up ? bitmap->mat() : bitmap->uprightBGRA();
    auto found = pf::detectFaceRectangles(pixels);
    if (auto* error = std::get_if<pf::Error>(&found)) return completion({}, *error);
    std::vector<pf::Rect> rects;
    for (const auto& box : std::get<std::vector<pf::Rect>>(found))
        rects.push_back(imageRectForVisionBox(box, pixels.cols, pixels.rows));
    completion(rects, std::nullopt);
}
