#pragma once
// The round shutter a scan mode puts in its bottom area: a tap takes a shot,
// and a non-zero state runs the auto-capture countdown on its ring, with the
// seconds left in the middle, ending in `endBlock`.

#include "Modules/Scan/Camera/DXCountdownView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"

class DXCaptureView : public pf::View {
public:
    // A tap this close to the end of a countdown no longer stops it.
    static constexpr double kLateTapSeconds = 0.5;

    explicit DXCaptureView(pf::Rect frame = {});
    std::string className() const override { return "DXCaptureView"; }

    unsigned long state() const { return state_; }
    void setState(unsigned long state);

private:
    // The blocks live in a shared box so the ring's callbacks can hold them
    // weakly and outlive neither the shutter nor its label.
    struct Blocks {
        std::function<void()> end, tap;
    };
    std::shared_ptr<Blocks> blocks_ = std::make_shared<Blocks>();

public:
    std::function<void()>& endBlock = blocks_->end;
    std::function<void()>& tapBlock = blocks_->tap;
    const std::shared_ptr<pf::Label>& countdownLabel();
    const std::shared_ptr<DXCountdownView>& countdownView();
    void tapGestureEvent(pf::GestureRecognizer& tap);
    void layoutSubviews() override;

private:
    unsigned long state_ = 0;
    std::shared_ptr<pf::Label> countdownLabel_;
    std::shared_ptr<DXCountdownView> countdownView_;
    bool tapAdded_ = false;
};
