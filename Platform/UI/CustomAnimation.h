#pragma once
// A custom animation of the view-animation engine: a block run on every
// display frame (60 per second of the main run loop's clock) with the
// seconds since the animation started, until it answers false. It runs on a
// target view under a key; a second animation under the same key replaces
// (cancels) the first, and the animation stops at once when its target is
// gone. The completion gets true when the block ended it, false when it was
// cancelled or lost its target. Main thread only.

#include "Platform/UI/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {

class CustomAnimation : public std::enable_shared_from_this<CustomAnimation> {
public:
    static constexpr double kFrameInterval = 1.0 / 60;
    // Answers whether the animation goes on.
    using FrameBlock = std::function<bool(View& target, double secondsSinceStart)>;

    static std::shared_ptr<CustomAnimation> make(FrameBlock frame, std::function<void(bool finished)> completion = nullptr);
    // Starts on target under key; the first frame comes one frame interval later.
    void addTo(const ViewPtr& target, const std::string& key);
    void cancel();
    bool isRunning() const { return running_; }
    int framesRun() const { return frames_; }
    // The animation running on the view under that key, or none.
    static std::shared_ptr<CustomAnimation> forKey(const View& target, const std::string& key);

private:
    CustomAnimation() = default;
    void scheduleFrame();
    void finish(bool finished);
    static std::string slot(const std::string& key) { return "pf.customAnimation." + key; }

    FrameBlock frame_;
    std::function<void(bool)> completion_;
    std::weak_ptr<View> target_;
    std::string key_;
    double start_ = 0;
    std::uint64_t timer_ = 0;
    int frames_ = 0;
    bool running_ = false;
};
using CustomAnimationPtr = std::shared_ptr<CustomAnimation>;

}  // namespace pf
