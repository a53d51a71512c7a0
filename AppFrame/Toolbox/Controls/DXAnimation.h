#pragma once
// A small bouncing scale animation for attention-drawing controls.

#include <string>
#include <vector>

// A keyframe animation of one key path, as the toolkit's layers take it.
struct DXKeyframeAnimation {
    std::string keyPath;
    std::vector<double> values;
    std::string calculationMode;  // "linear"
    double duration = 0;
    double repeatCount = 0;
    bool removedOnCompletion = true;

    // The value at `t` seconds into the animation, linear between keyframes
    // spread evenly over one cycle; the last value after the last cycle.
    double valueAt(double t) const;
};

class DXAnimation {
public:
    DXAnimation() = delete;
    // "transform.scale": 1, 0.98, 1.02, 0.98, 1.02, then eleven times 1; the
    // wobble fills the first 4 of the 15 intervals of each cycle.
    static DXKeyframeAnimation bounceAnimationWithDuration(double duration, bool repeat);
};
