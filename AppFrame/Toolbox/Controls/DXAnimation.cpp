/*
 * Builds the bounce keyframes and samples a keyframe animation at a given time by finding the
 * interval the time falls in and interpolating across it.
 */
#include "AppFrame/Toolbox/Controls/DXAnimation.h"

#include <cmath>

namespace {
constexpr double kForeverCount = 9999;
}

double DXKeyframeAnimation::valueAt(double t) const {
    if (values.empty()) return 0;
    if (values.size() == 1 || duration <= 0) return values.back();
    // A repeat count of 0 still plays one cycle.
    const double cycles = std::max(1.0, repeatCount);
    if (t >= duration * cycles) return values.back();
    double phase = std::fmod(std::max(0.0, t), duration) / duration;
    // With 16 values and a duration of 1.5, t = 0.1 gives pos 1, so the result is values[1].
    double pos = phase * static_cast<double>(values.size() - 1);
    auto i = static_cast<std::size_t>(pos);
    if (i + 1 >= values.size()) return values.back();
    double f = pos - static_cast<double>(i);
    return values[i] + (values[i + 1] - values[i]) * f;
}

DXKeyframeAnimation DXAnimation::bounceAnimationWithDuration(double duration, bool repeat) {
    DXKeyframeAnimation a;
    a.keyPath = "transform.scale";
    a.values = {1, 0.98, 1.02, 0.98, 1.02};
    a.values.insert(a.values.end(), 11, 1.0);
    a.calculationMode = "linear";
    a.duration = duration;
    a.repeatCount = repeat ? kForeverCount : 0;
    a.removedOnCompletion = true;
    return a;
}
