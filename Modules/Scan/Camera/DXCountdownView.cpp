/*
 * Draws the shutter's ring as three stacked layers and times a countdown on it. A non-zero state
 * starts a stroke animation and a chain of ticks on the main loop, in which one tick schedules the
 * next; state 0 cancels the chain and redraws the layers at rest. Every countdown has a Timer
 * object of its own, so a stale tick from an earlier one cannot advance a later one.
 */
#include "Modules/Scan/Camera/DXCountdownView.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"

#include <atomic>

namespace {
// The start of the most recent countdown, for every ring of the app.
std::atomic<double> gCountdownStart{0};

pf::Color fillPrimary() { return pf::Color::namedOr("fill_primary", pf::Color(0.18, 0.42, 1.0)); }
}  // namespace

// Shared by the view and the queued tick. Cancelling sets the flag, since a block already queued
// still runs and has to find out that it is stale.
struct DXCountdownView::Timer {
    std::atomic<bool> cancelled{false};
    int counter = 0;
};

DXCountdownView::DXCountdownView(pf::Rect frame) : pf::LayerView(frame) {
    setBackgroundColor(pf::Color::clear());
    setupNormalStateWithLineWidth(2, 4);
    preValue = currentValue = 0;
}

DXCountdownView::~DXCountdownView() {
    cancelTimer();
    pf::consoleLine("DXCountdownView dealloc");
}

double DXCountdownView::leftCountDownSeconds() {
    return gCountdownStart.load() + kCountdownSpan - pf::RunLoop::main().now();
}

void DXCountdownView::setupNormalStateWithLineWidth(double l, double p) {
    lineWidth = l;
    padding = p;
    double w = bounds().size.width;
    auto track = std::make_shared<pf::ShapeLayer>();
    // A stroke lies half on each side of its path, hence the inset of l / 2: with w 64 and l 2 the
    // path is a square of side 62 with radius 31, which is a circle.
    track->path = pf::Path::roundedRect(pf::Rect{l / 2, l / 2, w - l, w - l}, (w - l) / 2);
    track->strokeColor = pf::Color::white(1, 0.39);
    track->fillColor = pf::Color::clear();
    track->lineWidth = l;
    track->strokeEnd = 1;
    addSublayer(track);

    auto disc = std::make_shared<pf::ShapeLayer>();
    double inset = l + p, side = w - 2 * inset;
    disc->path = pf::Path::roundedRect(pf::Rect{inset, inset, side, side}, side / 2);
    disc->strokeColor.reset();
    disc->fillColor = pf::Color::white(1, 0.9);
    disc->strokeEnd = 1;
    addSublayer(disc);

    blueCircle_ = std::make_shared<pf::ShapeLayer>();
    blueCircle_->path = track->path;
    blueCircle_->strokeColor = fillPrimary();
    blueCircle_->fillColor = pf::Color::clear();
    blueCircle_->lineWidth = l;
    blueCircle_->strokeStart = 0;
    blueCircle_->strokeEnd = 0;
    addSublayer(blueCircle_);
}

void DXCountdownView::setState(unsigned long state) {
    state_ = state;
    cancelTimer();
    if (state != 0) {
        setupCountdownState();
    } else {
        // The setup adds new layers without removing the old ones, so these have to go first or
        // they would pile up.
        removeAllSublayers();
        setupNormalState();
    }
}

void DXCountdownView::cancelTimer() {
    if (timer_) timer_->cancelled = true;
    timer_.reset();
}

// Relies on setState having cancelled the previous timer, and animates the blueCircle_ that the
// last normal setup made.
void DXCountdownView::setupCountdownState() {
    auto fill = pf::LayerAnimation::basic(pf::LayerAnimation::kStrokeEnd, 0.0, 1.0, kTotalSeconds);
    fill.curve = pf::AnimationCurve::Linear;
    blueCircle_->addAnimation(std::move(fill), kStrokeAnimationKey);
    if (countdownBlock) countdownBlock(kTotalSeconds);
    gCountdownStart = pf::RunLoop::main().now();
    auto timer = std::make_shared<Timer>();
    timer_ = timer;
    // The first tick fires at once (on the next turn of the main loop).
    std::weak_ptr<pf::View> weak = weak_from_this();
    pf::RunLoop::main().async([weak, timer] {
        if (auto self = std::static_pointer_cast<DXCountdownView>(weak.lock())) self->tick(timer);
    });
}

void DXCountdownView::tick(const std::shared_ptr<Timer>& timer) {
    if (timer->cancelled) return;
    // The counter reaches 2 on the third tick: the block gets 2 at 0 s and 1 at 0.8 s, and the end
    // comes at about 1.6 s.
    if (timer->counter == kTotalSeconds) {
        timer->cancelled = true;
        if (timer_ == timer) timer_.reset();
        pf::consoleLine("倒计时完毕");
        // timer_ is cleared before this call, so an endBlock that starts a new countdown keeps its
        // new timer.
        if (endBlock) endBlock();
        return;
    }
    if (countdownBlock) countdownBlock(kTotalSeconds - timer->counter);
    ++timer->counter;
    std::weak_ptr<pf::View> weak = weak_from_this();
    pf::RunLoop::main().asyncAfter(kTickInterval, [weak, timer] {
        if (auto self = std::static_pointer_cast<DXCountdownView>(weak.lock())) self->tick(timer);
    });
}
