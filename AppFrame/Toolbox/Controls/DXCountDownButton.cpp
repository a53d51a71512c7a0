/*
 * Runs a countdown in a badge over the button by chaining one-second delayed calls on the main run
 * loop. startCountDown blocks touches, hides the image and queues the first tick. Each tick lowers
 * the shared counter, and the tick that finds it at 0 stops the chain and fades the badge out.
 * Only when the fade completes does the button take touches again and the counter return to its
 * start.
 */
#include "AppFrame/Toolbox/Controls/DXCountDownButton.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"

#include <cstdio>

namespace {

constexpr double kTick = 1.0;
constexpr double kFade = 0.3;
// One less than the "3s" set at the start: the ticks show 2, then 1, and the third finds 0 and
// ends the countdown.
constexpr int kCounterStart = 2;

double screenFactor() { return pf::Screen::main().bounds().width() / 375.0; }

std::string secondsText(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ds", n);
    return buf;
}

}  // namespace

int& DXCountDownButton::sharedCounter() {
    static int counter = kCounterStart;
    return counter;
}

DXCountDownButton::DXCountDownButton(pf::Rect frame) : pf::Button(pf::ButtonType::Custom, frame) { buildUI(); }

void DXCountDownButton::buildUI() {
    const double s = screenFactor();
    countDownView_ = pf::makeView(pf::Rect{8 * s, 8 * s, 28 * s, 28 * s});
    countDownView_->setCornerRadius(14 * s);
    countDownView_->setBorderColor(pf::Color::white());
    countDownView_->setBorderWidth(2);
    countDownView_->setClipsToBounds(true);
    countDownView_->setAlpha(0);
    addSubview(countDownView_);
    countDownLabel_ = pf::makeView<pf::Label>(countDownView_->bounds());
    countDownLabel_->setTextColor(pf::Color::white());
    countDownLabel_->setFont(pf::Font::systemFont(12));
    countDownLabel_->setTextAlignment(pf::TextAlignment::Center);
    countDownLabel_->setText("3s");
    countDownView_->addSubview(countDownLabel_);
}

// The queued closure owns the timer but holds the button weakly, so a waiting tick does not keep
// the button alive.
void DXCountDownButton::schedule(const std::shared_ptr<Timer>& timer, std::weak_ptr<DXCountDownButton> button) {
    pf::RunLoop::main().asyncAfter(kTick, [timer, button] {
        if (!timer->isValid()) return;
        auto b = button.lock();
        if (!b) return;  // a timer firing at a freed target stops
        b->countDown();
        // Checked again because countDown may just have invalidated the timer; then nothing more
        // is queued and the timer is released.
        if (timer->isValid()) schedule(timer, button);
    });
}

void DXCountDownButton::startCountDown() {
    setUserInteractionEnabled(false);
    imageView()->setHidden(true);
    countDownView_->setAlpha(1);
    countDownLabel_->setText("3s");
    auto timer = std::make_shared<Timer>();
    countDownTimer_ = timer;
    schedule(timer, std::static_pointer_cast<DXCountDownButton>(shared_from_this()));
}

void DXCountDownButton::countDown() {
    int& counter = sharedCounter();
    if (counter != 0) {
        countDownLabel_->setText(secondsText(counter));
        --counter;
        return;
    }
    if (auto timer = countDownTimer_.lock()) timer->invalidate();
    countDownTimer_.reset();
    std::weak_ptr<DXCountDownButton> weak = std::static_pointer_cast<DXCountDownButton>(shared_from_this());
    pf::View::animate(kFade, [this] { countDownView_->setAlpha(0); }, [weak](bool) {
        auto b = weak.lock();
        if (!b) return;
        b->setUserInteractionEnabled(true);
        b->imageView()->setHidden(false);
        sharedCounter() = kCounterStart;
    });
}
