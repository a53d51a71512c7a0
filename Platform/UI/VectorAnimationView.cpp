/*
 * Playback is computed from the clock, not stepped by frames: a start time and a start progress
 * are the anchor from which the current progress is derived whenever someone asks. A timer marks
 * the end of a single run, while looping has no timer. Pausing turns the derived progress into a
 * stored one, and playing makes that stored value the new anchor. The completion is held from play
 * until the run ends or is stopped.
 */
#include "Platform/UI/VectorAnimationView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Application.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace pf {

std::optional<VectorAnimation> VectorAnimation::fromFile(const std::filesystem::path& path) {
    auto text = file::readText(path);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which the object test
    // below turns away.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto num = [&](const char* k, double d) { return j.contains(k) && j[k].is_number() ? j[k].get<double>() : d; };
    VectorAnimation a;
    a.name = path.stem().string();
    a.size = {num("w", 0), num("h", 0)};
    a.frameRate = num("fr", 30);
    a.inPoint = num("ip", 0);
    a.outPoint = num("op", 0);
    // Equal in and out points are accepted and give a duration of 0; a frame rate of 0 or less
    // would make the duration meaningless.
    if (a.frameRate <= 0 || a.outPoint < a.inPoint) return std::nullopt;
    return a;
}

std::optional<VectorAnimation> VectorAnimation::named(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    auto path = Bundle::main().pathForResource(name, "json");
    if (!path) return std::nullopt;
    return fromFile(*path);
}

VectorAnimationView::VectorAnimationView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

VectorAnimationView::~VectorAnimationView() {
    if (endTimer_) RunLoop::main().cancel(endTimer_);
    if (bgObserver_) NotificationCenter::defaultCenter().removeObserver(bgObserver_);
    if (fgObserver_) NotificationCenter::defaultCenter().removeObserver(fgObserver_);
}

void VectorAnimationView::setAnimation(std::optional<VectorAnimation> a) {
    stop();
    animation_ = std::move(a);
}

void VectorAnimationView::setBackgroundBehavior(AnimationBackgroundBehavior b) {
    background_ = b;
    observeApplication();
}

// Registers once. A weak reference does not exist until a shared pointer owns the view, so an
// early call does nothing and play() tries again.
void VectorAnimationView::observeApplication() {
    if (bgObserver_) return;
    auto& nc = NotificationCenter::defaultCenter();
    std::weak_ptr<const void> weak = weak_from_this();
    if (weak.expired()) return;  // observed once the view is shared
    bgObserver_ = nc.addObserver(weak, kApplicationDidEnterBackgroundNotification, nullptr, [this](const Notification&) {
        if (!playing_) return;
        if (background_ == AnimationBackgroundBehavior::Stop) stop();
        else if (background_ == AnimationBackgroundBehavior::ForceFinish) setCurrentProgress(1), pause();
        else {
            pause();
            // Remembers that the background caused this pause, so that a view the caller paused is
            // not started on return.
            pausedByBackground_ = background_ == AnimationBackgroundBehavior::PauseAndRestore;
        }
    });
    fgObserver_ = nc.addObserver(weak, kApplicationWillEnterForegroundNotification, nullptr, [this](const Notification&) {
        if (pausedByBackground_) {
            pausedByBackground_ = false;
            // Hands the kept completion back to play(), so the caller still hears about the end of
            // the resumed run.
            play(std::move(completion_));
        }
    });
}

double VectorAnimationView::currentProgress() const {
    if (!playing_) return pausedProgress_;
    double d = animation_ ? animation_->duration() : 0;
    if (d <= 0) return 0;
    // From progress 0.75, one second into a two-second animation gives 1.25: looping wraps that to
    // 0.25, a single run holds at 1.
    double p = startProgress_ + (RunLoop::main().now() - startTime_) / d;
    if (loopMode == AnimationLoopMode::Loop) return p - std::floor(p);
    return std::min(p, 1.0);
}

void VectorAnimationView::setCurrentProgress(double p) {
    pausedProgress_ = std::clamp(p, 0.0, 1.0);
    if (playing_) {
        // Moves the anchor to the new position and replaces the end timer, since the old one was
        // set for a different remaining time.
        startProgress_ = pausedProgress_;
        startTime_ = RunLoop::main().now();
        scheduleEnd();
    }
}

void VectorAnimationView::play(std::function<void(bool)> completion) {
    observeApplication();
    if (playing_) return;
    if (!animation_) {
        if (completion) completion(false);
        return;
    }
    completion_ = std::move(completion);
    // A finished single run would otherwise start at its end and finish at once.
    if (loopMode == AnimationLoopMode::PlayOnce && pausedProgress_ >= 1) pausedProgress_ = 0;
    playing_ = true;
    ++playCount_;
    startProgress_ = pausedProgress_;
    startTime_ = RunLoop::main().now();
    scheduleEnd();
}

void VectorAnimationView::scheduleEnd() {
    if (endTimer_) RunLoop::main().cancel(endTimer_);
    endTimer_ = 0;
    if (loopMode == AnimationLoopMode::Loop || !animation_) return;
    // Starting at 0.25 of a four-second animation leaves three seconds. The timer holds the view
    // weakly, so waiting does not keep it alive.
    double remaining = (1 - startProgress_) * animation_->duration();
    std::weak_ptr<View> weak = weak_from_this();
    endTimer_ = RunLoop::main().asyncAfter(std::max(0.0, remaining), [weak] {
        auto self = std::static_pointer_cast<VectorAnimationView>(weak.lock());
        if (!self) return;
        self->endTimer_ = 0;
        self->playing_ = false;
        self->pausedProgress_ = 1;
        // The completion leaves the member before it runs, so it may call play() with a new one
        // without losing it.
        auto c = std::move(self->completion_);
        if (c) c(true);
    });
}

void VectorAnimationView::pause() {
    if (!playing_) return;
    // Must be read while playing_ is still true, because currentProgress() otherwise returns the
    // older stored value.
    pausedProgress_ = currentProgress();
    playing_ = false;
    if (endTimer_) RunLoop::main().cancel(endTimer_);
    endTimer_ = 0;
}

void VectorAnimationView::stop() {
    // Remembered before pause() clears it: the completion hears false when a run was going, and is
    // dropped without a call when it was already paused.
    bool was = playing_;
    pause();
    pausedProgress_ = 0;
    pausedByBackground_ = false;
    auto c = std::move(completion_);
    completion_ = nullptr;
    if (was && c) c(false);
}

Size VectorAnimationView::intrinsicContentSize(double) const {
    return animation_ ? animation_->size : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void VectorAnimationView::draw(GraphicsContext& ctx, const Rect&) const {
    if (!animation_ || !ctx.valid()) return;
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) * 0.3;
    if (r <= 0) return;
    cairo_t* cr = ctx.cairo();
    double start = currentProgress() * 2 * M_PI - M_PI / 2;
    cairo_save(cr);
    cairo_set_line_width(cr, std::max(2.0, r / 6));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setSourceColor(cr, tintColor());
    cairo_arc(cr, b.midX(), b.midY(), r, start, start + 1.5 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace pf
