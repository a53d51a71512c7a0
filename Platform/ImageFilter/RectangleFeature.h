#pragma once
// A rectangle found by the image-filter framework's rectangle detector: four
// corners and bounds in pixels of the image extent, origin bottom left, y up.

#include "Platform/Graphics/Geometry.h"

namespace pf {

struct RectangleFeature {
    Rect bounds;
    Point topLeft, topRight, bottomLeft, bottomRight;
};

}  // namespace pf
