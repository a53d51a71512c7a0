/*
 * Counts impacts in one array of atomics shared by all generators in the process.
 */
#include "Platform/UI/ImpactFeedback.h"

namespace pf {

namespace {
std::array<std::atomic<int>, 3>& counts() {
    static std::array<std::atomic<int>, 3> c{};
    return c;
}
}  // namespace

// The style's enum value, 0 to 2, is the index.
void ImpactFeedbackGenerator::impactOccurred() { ++counts()[static_cast<int>(style_)]; }

int ImpactFeedbackGenerator::impactCount(ImpactFeedbackStyle style) { return counts()[static_cast<int>(style)]; }

void ImpactFeedbackGenerator::resetCountsForTesting() {
    for (auto& c : counts()) c = 0;
}

}  // namespace pf
