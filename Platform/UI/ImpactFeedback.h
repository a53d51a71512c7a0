#pragma once
// Haptic impact feedback. There is no motor here: each impact is counted by
// style so that a test (or the host's log) can see that one was played.

#include <array>
#include <atomic>

namespace pf {

enum class ImpactFeedbackStyle { Light, Medium, Heavy };

class ImpactFeedbackGenerator {
public:
    explicit ImpactFeedbackGenerator(ImpactFeedbackStyle style = ImpactFeedbackStyle::Medium) : style_(style) {}
    void prepare() {}
    void impactOccurred();

    // Impacts played in this process, per style.
    static int impactCount(ImpactFeedbackStyle style);
    static void resetCountsForTesting();

private:
    ImpactFeedbackStyle style_;
};

}  // namespace pf
