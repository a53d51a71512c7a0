#pragma once
// A synthetic touch as the window delivers it to gesture recognisers and
// views. Locations are in window coordinates; locationIn() converts.

#include "Platform/Graphics/Geometry.h"

namespace pf {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int identifier = 0;
    Point windowLocation;
    Point previousWindowLocation;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
    double timestamp = 0;
    View* view = nullptr;  // the view hit when the touch began

    Point locationIn(const View* view) const;
};

}  // namespace pf
