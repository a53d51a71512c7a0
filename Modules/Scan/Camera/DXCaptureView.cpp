/*
 * Joins a countdown ring and a centred seconds label into one shutter that can be tapped. A state
 * set on the shutter goes on to the ring, whose ticks write the label and whose end clears it and
 * calls `endBlock`. A tap puts a ring that is not at rest back to state 0 and then calls
 * `tapBlock`. The constructor builds both parts, while the tap recogniser waits for the first
 * layout.
 */
#include "Modules/Scan/Camera/DXCaptureView.h"

DXCaptureView::DXCaptureView(pf::Rect frame) : pf::View(frame) {
    setAccessibilityIdentifier("scan.capture");
    setState(0);
    // The ring goes in first so that the label is drawn above it.
    addSubview(countdownView());
    addSubview(countdownLabel());
    // The label sits on the view's centre with its size.
    countdownLabel_->setFrame(bounds());
}

void DXCaptureView::layoutSubviews() {
    pf::View::layoutSubviews();
    countdownLabel()->setFrame(bounds());
    if (!tapAdded_) {
        // Added once the view is shared, so the recogniser holds it weakly.
        tapAdded_ = true;
        std::weak_ptr<pf::View> weak = weak_from_this();
        addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak](pf::GestureRecognizer& g) {
            if (auto self = std::static_pointer_cast<DXCaptureView>(weak.lock())) self->tapGestureEvent(g);
        }));
    }
}

const std::shared_ptr<pf::Label>& DXCaptureView::countdownLabel() {
    if (!countdownLabel_) {
        countdownLabel_ = pf::makeView<pf::Label>();
        countdownLabel_->setTextAlignment(pf::TextAlignment::Center);
        countdownLabel_->setTextColor(pf::Color::namedOr("font_primary", pf::Color::black()));
        countdownLabel_->setFont(pf::Font::boldSystemFont(20));
        countdownLabel_->setUserInteractionEnabled(false);
    }
    return countdownLabel_;
}

const std::shared_ptr<DXCountdownView>& DXCaptureView::countdownView() {
    if (!countdownView_) {
        countdownView_ = pf::makeView<DXCountdownView>(bounds());
        countdownView_->setUserInteractionEnabled(false);
        countdownView_->setState(state_);
        // Held weakly: a ring kept alive elsewhere never reaches a shutter
        // that has gone.
        std::weak_ptr<pf::Label> label = countdownLabel();
        std::weak_ptr<Blocks> blocks = blocks_;
        countdownView_->countdownBlock = [label](long seconds) {
            if (auto l = label.lock()) l->setText(std::to_string(seconds));
        };
        countdownView_->endBlock = [label, blocks] {
            if (auto l = label.lock()) l->setText("");
            if (auto b = blocks.lock(); b && b->end) b->end();
        };
    }
    return countdownView_;
}

void DXCaptureView::setState(unsigned long state) {
    // Setting the current state again is ignored, so a repeated non-zero state does not restart a
    // running countdown.
    if (state == state_ && countdownView_) return;
    state_ = state;
    if (!countdownView_) return;
    countdownView_->setState(state);
    countdownLabel()->setText(state != 0 ? std::to_string(countdownView_->totalSeconds()) : "");
}

void DXCaptureView::tapGestureEvent(pf::GestureRecognizer&) {
    auto ring = countdownView();
    // A tap dropped here does not reach tapBlock either. With a span of 2.4 s and a limit of 0.5
    // s, this applies once more than 1.9 s have passed since the start.
    if (ring->state() == 1 && DXCountdownView::leftCountDownSeconds() < kLateTapSeconds) return;
    if (ring->state() != 0) ring->setState(0);
    if (tapBlock) tapBlock();
}
