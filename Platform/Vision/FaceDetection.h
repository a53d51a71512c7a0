#pragma once
// Face rectangles as the vision framework reports them: boxes as fractions
// 0..1 of the image, origin bottom left. Found with the frontal-face Haar
// cascade that OpenCV ships (the opencv-data package).

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Geometry.h"

#include <opencv2/core.hpp>

#include <variant>
#include <vector>

namespace pf {

inline constexpr const char* kFaceCascadeFile = "haarcascade_frontalface_default.xml";

// The faces of an 8-bit grey, BGR or BGRA bitmap, largest first; an error
// when the cascade cannot be loaded or the bitmap is unusable.
std::variant<std::vector<Rect>, Error> detectFaceRectangles(const cv::Mat& bitmap);

}  // namespace pf
