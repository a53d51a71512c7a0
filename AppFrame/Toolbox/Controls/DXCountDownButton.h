#pragma once
// A button that, once started, counts down three seconds ("3s", "2s", "1s")
// in a small round badge before it can be pressed again. The remaining
// seconds are one counter shared by every instance.

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

#include <memory>

class DXCountDownButton : public pf::Button {
public:
    // A repeating timer on the main run loop; the loop keeps it, the button
    // only points at it.
    class Timer {
    public:
        void invalidate() { valid_ = false; }
        bool isValid() const { return valid_; }

    private:
        friend class DXCountDownButton;
        bool valid_ = true;
    };

    explicit DXCountDownButton(pf::Rect frame = {});

    const std::shared_ptr<pf::View>& countDownView() const { return countDownView_; }
    const std::shared_ptr<pf::Label>& countDownLabel() const { return countDownLabel_; }
    std::shared_ptr<Timer> countDownTimer() const { return countDownTimer_.lock(); }

    void startCountDown();
    void countDown();

    static int& sharedCounter();  // 2 at start

private:
    void buildUI();
    static void schedule(const std::shared_ptr<Timer>& timer, std::weak_ptr<DXCountDownButton> button);

    std::shared_ptr<pf::View> countDownView_;
    std::shared_ptr<pf::Label> countDownLabel_;
    std::weak_ptr<Timer> countDownTimer_;
};
