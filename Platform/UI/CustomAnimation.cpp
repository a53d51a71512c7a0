/*
 * Runs a block once per frame by chaining one-shot run loop timers: addTo schedules the first,
 * each frame that wants more schedules the next, and every ending goes through finish. The view's
 * slot holds a weak pointer, so the pending timer's closure is what keeps a running animation
 * alive.
 */
#include "Platform/UI/CustomAnimation.h"

#include "Platform/Foundation/RunLoop.h"

namespace pf {

std::shared_ptr<CustomAnimation> CustomAnimation::make(FrameBlock frame, std::function<void(bool)> completion) {
    auto a = std::shared_ptr<CustomAnimation>(new CustomAnimation());
    a->frame_ = std::move(frame);
    a->completion_ = std::move(completion);
    return a;
}

void CustomAnimation::addTo(const ViewPtr& target, const std::string& key) {
    if (!target || running_) return;
    // The old animation's completion runs here, inside cancel, before the new one counts as
    // running.
    if (auto previous = forKey(*target, key)) previous->cancel();
    target_ = target;
    key_ = key;
    // The view keeps its running animation (the platform's layer does).
    target->setAssociatedObject(slot(key), std::weak_ptr<CustomAnimation>(shared_from_this()));
    start_ = RunLoop::main().now();
    running_ = true;
    scheduleFrame();
}

void CustomAnimation::scheduleFrame() {
    // The pending frame holds the animation alive.
    auto self = shared_from_this();
    timer_ = RunLoop::main().asyncAfter(kFrameInterval, [self] {
        // This timer has fired; zeroing the id keeps finish from cancelling it.
        self->timer_ = 0;
        if (!self->running_) return;
        auto target = self->target_.lock();
        if (!target) {
            self->finish(false);
            return;
        }
        ++self->frames_;
        // Elapsed time comes from the clock, not from the frame count, so a late frame still gets
        // the right time. An empty block ends the animation with true on its first frame.
        bool more = self->frame_ && self->frame_(*target, RunLoop::main().now() - self->start_);
        if (!self->running_) return;  // the block cancelled it
        if (more) self->scheduleFrame();
        else self->finish(true);
    });
}

void CustomAnimation::cancel() { finish(false); }

// Clearing running_ first turns a repeated or nested call into a no-op.
void CustomAnimation::finish(bool finished) {
    if (!running_) return;
    running_ = false;
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (auto target = target_.lock()) {
        if (forKey(*target, key_).get() == this) target->setAssociatedObject(slot(key_), std::any());
    }
    // Moved out before the call, so the completion cannot run twice and its captures are released
    // afterwards.
    auto c = std::move(completion_);
    completion_ = nullptr;
    if (c) c(finished);
}

// An expired pointer or a stopped animation counts as none.
std::shared_ptr<CustomAnimation> CustomAnimation::forKey(const View& target, const std::string& key) {
    const std::any* a = target.associatedObject(slot(key));
    if (!a || !a->has_value()) return nullptr;
    auto* weak = std::any_cast<std::weak_ptr<CustomAnimation>>(a);
    auto anim = weak ? weak->lock() : nullptr;
    return anim && anim->running_ ? anim : nullptr;
}

}  // namespace pf
