#pragma once
// Faces of a bitmap as rectangles in image pixels (origin top left). No
// screen creates it; it serves tools and later features.

#include "Platform/Foundation/Error.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Image.h"

#include <functional>
#include <optional>
#include <vector>

class DXFaceDetector {
public:
    using Completion = std::function<void(std::vector<pf::Rect>, std::optional<pf::Error>)>;
    // Calls the completion before it returns: the faces in the order found,
    // or an empty list and the error.
    void detectEasyWithImage(const pf::ImagePtr& bitmap, const Completion& completion);
    // A vision box (fractions, origin bottom left) in pixels of a W x H
    // bitmap, origin top left.
    static pf::Rect imageRectForVisionBox(const pf::Rect& box, double width, double height);
};
