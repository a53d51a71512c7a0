#pragma once
// A stand-in for the vector-animation player: it loads an animation file's
// size and duration ("w", "h", "fr", "ip", "op" of the JSON), plays it on the
// main run loop's clock (once or looping) and draws a spinner arc at the
// current progress. With pause-and-restore it pauses while the application
// is in the background and continues where it was on return.

#include "Platform/UI/View.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pf {

struct VectorAnimation {
    std::string name;
    Size size;
    double frameRate = 30, inPoint = 0, outPoint = 0;
    double duration() const { return frameRate > 0 ? (outPoint - inPoint) / frameRate : 0; }
    // "<name>.json" among the app's resources; nothing when absent or unreadable.
    static std::optional<VectorAnimation> named(const std::string& name);
    static std::optional<VectorAnimation> fromFile(const std::filesystem::path& path);
};

enum class AnimationLoopMode { PlayOnce, Loop };
enum class AnimationBackgroundBehavior { Stop, Pause, PauseAndRestore, ForceFinish };

class VectorAnimationView : public View {
public:
    explicit VectorAnimationView(Rect frame = {});
    ~VectorAnimationView() override;

    const std::optional<VectorAnimation>& animation() const { return animation_; }
    void setAnimation(std::optional<VectorAnimation> a);
    AnimationLoopMode loopMode = AnimationLoopMode::PlayOnce;
    AnimationBackgroundBehavior backgroundBehavior() const { return background_; }
    void setBackgroundBehavior(AnimationBackgroundBehavior b);

    void play(std::function<void(bool)> completion = nullptr);
    void pause();
    void stop();  // back to the start
    bool isAnimationPlaying() const { return playing_; }
    // 0..1 of the animation.
    double currentProgress() const;
    void setCurrentProgress(double p);
    int playCount() const { return playCount_; }

    Size intrinsicContentSize(double widthLimit = 0) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    void scheduleEnd();
    void observeApplication();
    std::optional<VectorAnimation> animation_;
    AnimationBackgroundBehavior background_ = AnimationBackgroundBehavior::Pause;
    bool playing_ = false, pausedByBackground_ = false;
    double startTime_ = 0, startProgress_ = 0, pausedProgress_ = 0;
    int playCount_ = 0;
    std::uint64_t endTimer_ = 0;
    std::function<void(bool)> completion_;
    std::uint64_t bgObserver_ = 0, fgObserver_ = 0;
};

}  // namespace pf
