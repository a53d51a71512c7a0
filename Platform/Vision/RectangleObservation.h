#pragma once
// A rectangle found by the vision framework: four corners and a bounding box
// as fractions 0..1 of the upright image, origin bottom left, y up.

#include "Platform/Graphics/Geometry.h"

namespace pf {

struct RectangleObservation {
    Point topLeft, topRight, bottomRight, bottomLeft;
    Rect boundingBox;
    float confidence = 0;
};

}  // namespace pf
