#pragma once
// The ring of the shutter that draws and times the auto-capture countdown:
// a translucent track, an inner disc and a progress stroke that fills in
// totalSeconds, with a tick at the start and every 0.8 s and an end block.
// Ticks run on the main loop's clock; every block is called on the main
// queue.

#include "Platform/UI/ShapeLayer.h"

#include <functional>
#include <memory>

class DXCountdownView : public pf::LayerView {
public:
    static constexpr int kTotalSeconds = 2;
    static constexpr double kTickInterval = 0.8;
    // leftCountDownSeconds counts down to this many seconds after the start.
    static constexpr double kCountdownSpan = 2.4;
    static constexpr const char* kStrokeAnimationKey = "layerStrokeAnimation";

    explicit DXCountdownView(pf::Rect frame = {});
    ~DXCountdownView() override;
    std::string className() const override { return "DXCountdownView"; }

    std::function<void()> endBlock;
    std::function<void(long secondsLeft)> countdownBlock;
    unsigned long state() const { return state_; }
    void setState(unsigned long state);
    double lineWidth = 2;
    double padding = 4;
    double preValue = 0, currentValue = 0;
    const pf::ShapeLayerPtr& blueCircle() const { return blueCircle_; }

    int totalSeconds() const { return kTotalSeconds; }
    // (start of the most recent countdown of any ring + 2.4) − now.
    static double leftCountDownSeconds();
    bool hasTimer() const { return timer_ != nullptr; }

    void setupNormalStateWithLineWidth(double lineWidth, double padding);
    void setupNormalState() { setupNormalStateWithLineWidth(lineWidth, padding); }
    void setupCountdownState();

private:
    struct Timer;
    void cancelTimer();
    void tick(const std::shared_ptr<Timer>& timer);

    unsigned long state_ = 0;
    pf::ShapeLayerPtr blueCircle_;
    std::shared_ptr<Timer> timer_;
};
