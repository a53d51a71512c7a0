/*
 * Builds the mode controllers from the bar's list and moves between them. setupWithOperateView
 * must come first, after the weak delegates and gestureHost are set, since it hands them on. A
 * swipe is turned into an index for the bar, while changeToMode does the actual switch: it
 * detaches the old controller before it attaches the new one.
 */
#include "Modules/Scan/ScanMode/DXScanModeManager.h"

#include "Modules/Scan/ScanMode/BatchMode/DXScanBatchModeController.h"

#include <cmath>

const std::shared_ptr<pf::PanGestureRecognizer>& DXScanModeManager::panGesture() {
    if (!panGesture_) {
        // The manager owns the recogniser and the recogniser owns this handler, so a strong
        // pointer here would keep both alive for good.
        std::weak_ptr<DXScanModeManager> weak = shared_from_this();
        panGesture_ = std::make_shared<pf::PanGestureRecognizer>([weak](pf::GestureRecognizer& g) {
            if (auto me = weak.lock()) me->panGestureRecognizedWithGesture(g);
        });
    }
    return panGesture_;
}

void DXScanModeManager::setupWithOperateView(const std::shared_ptr<DXScanOperationView>& bar) {
    if (bar) bar->delegate = shared_from_this();
    operateView = bar;
    if (auto host = gestureHost.lock()) host->addGestureRecognizer(panGesture());
    list_.clear();
    if (bar) {
        for (const auto& info : bar->allModeList) {
            auto vc = info.controllerClass();
            // The delegate has to be in place before attach, which reads the bottom height through
            // it.
            vc->delegate = modeDelegate;
            list_.push_back(vc);
        }
    }
    long m = bar ? bar->currentMode() : long(DXScanMode::batch);
    auto c = viewControllerWithMode(m);
    if (!c->isAttached) c->attach();
    currentVc = c;
}

std::shared_ptr<DXScanBasicModeViewController> DXScanModeManager::viewControllerWithMode(long mode) {
    for (const auto& vc : list_)
        if (vc->mode() == mode) return vc;
    if (!list_.empty()) return list_.front();
    return std::make_shared<DXScanBatchModeController>();
}

void DXScanModeManager::changeToMode(long mode) {
    auto c = viewControllerWithMode(mode);
    auto old = currentVc.lock();
    // Choosing the current mode again stops here, so it is neither faded out nor attached twice.
    if (c == old) return;
    if (old) {
        old->disattach();
        std::weak_ptr<pf::View> oldView = old->view();
        pf::View::animate(kFadeSeconds, [oldView] {
            if (auto v = oldView.lock()) v->setAlpha(0);
        }, [oldView](bool) {
            if (auto v = oldView.lock()) v->setHidden(true);
        });
    }
    c->attach();
    c->view()->setAlpha(1);
    c->view()->setHidden(false);
    currentVc = c;
    if (auto d = changeDelegate.lock()) d->dxScanModeDidChangedToMode(mode, c);
}

void DXScanModeManager::panGestureRecognizedWithGesture(pf::GestureRecognizer& gesture) {
    if (gesture.state() != pf::GestureState::Ended) return;
    auto bar = operateView.lock();
    if (!bar) return;
    auto* pan = dynamic_cast<pf::PanGestureRecognizer*>(&gesture);
    if (!pan) return;
    pf::Point t = pan->translationInView(gesture.view());
    // The sign gives the direction: a move of -35 goes to the next index and +35 to the previous
    // one, while exactly 20 is still too short.
    double move = bar->isFullScreen ? t.y : t.x;
    if (std::fabs(move) <= kSwipeThreshold) return;
    bar->changeToModeWithIndex(bar->currentIndex() + (move < 0 ? 1 : -1));
    feedback_.impactOccurred();
}
