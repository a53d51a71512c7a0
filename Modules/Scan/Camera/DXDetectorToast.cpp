/*
 * Shows short messages in one toast that a function-local static owns. toastMessage either updates
 * the toast that is on screen or builds a new one and fades it in; hideToast fades it out, then
 * detaches it and clears the static. Both reach that static without a lock, so calls have to stay
 * on one thread.
 */
#include "Modules/Scan/Camera/DXDetectorToast.h"

#include <algorithm>

namespace {
std::shared_ptr<DXDetectorToast>& shared() {
    static std::shared_ptr<DXDetectorToast> toast;
    return toast;
}
}  // namespace

// The container is held weakly, so the shared toast does not keep a screen's view alive;
// setMessage needs it only to limit the size.
DXDetectorToast::DXDetectorToast(const pf::ViewPtr& container) : container_(container) {
    setCornerRadius(4);
    setBackgroundColor(pf::Color(0, 0, 0, 0.6));
    messageLabel_ = pf::makeView<pf::Label>();
    messageLabel_->setNumberOfLines(1);
    messageLabel_->setFont(pf::Font::systemFont(17));
    messageLabel_->setTextAlignment(pf::TextAlignment::Left);
    messageLabel_->setLineBreakMode(pf::LineBreakMode::TruncatingTail);
    messageLabel_->setTextColor(pf::Color::white());
    messageLabel_->setBackgroundColor(pf::Color::clear());
    messageLabel_->setAdjustsFontSizeToFitWidth(true);
    messageLabel_->setAlpha(1);
    addSubview(messageLabel_);
}

void DXDetectorToast::setMessage(const std::string& message) {
    if (messageLabel_->text() == message) return;
    messageLabel_->setText(message);
    auto container = container_.lock();
    pf::Size area = container ? container->bounds().size : pf::Size{};
    // In a 400 by 800 container the text gets at most 320 by 640; a text of 100 by 20 gives a
    // toast of 126 by 46. With the container gone the limit is zero.
    pf::Size limit{kMaxShare * area.width, kMaxShare * area.height};
    pf::Size fits = messageLabel_->sizeThatFits(limit);
    fits = {std::min(fits.width, limit.width), std::min(fits.height, limit.height)};
    messageLabel_->setFrame(pf::Rect{kInset, kInset, fits.width, fits.height});
    // The origin goes back to 0, so callers have to set the centre after the message, as
    // toastMessage does.
    setFrame(pf::Rect{0, 0, fits.width + 2 * kInset, fits.height + 2 * kInset});
}

std::shared_ptr<DXDetectorToast> DXDetectorToast::sharedToast() { return shared(); }

void DXDetectorToast::toastMessage(const std::string& message, const pf::ViewPtr& view, double offset) {
    if (message.empty() || !view) return;
    pf::Point centre{view->bounds().size.width / 2, view->bounds().size.height / 2 + offset};
    auto& toast = shared();
    if (toast && toast->superview()) {
        toast->setMessage(message);
        toast->setCenter(centre);
        return;
    }
    toast = pf::makeView<DXDetectorToast>(view);
    toast->setMessage(message);
    toast->setCenter(centre);
    toast->setAlpha(0);
    view->addSubview(toast);
    pf::AnimationOptions options;
    options.curve = pf::AnimationCurve::EaseOut;
    options.allowUserInteraction = true;
    std::weak_ptr<DXDetectorToast> weak = toast;
    pf::View::animate(kFade, 0, options, [weak] {
        if (auto t = weak.lock()) t->setAlpha(1);
    });
}

void DXDetectorToast::hideToast() {
    // This copy and the captures in the blocks keep the toast alive until the fade is over.
    auto toast = shared();
    if (!toast) return;
    pf::AnimationOptions options;
    options.curve = pf::AnimationCurve::EaseIn;
    options.beginFromCurrentState = true;
    pf::View::animate(
        kFade, 0, options, [toast] { toast->setAlpha(0); },
        [toast](bool) {
            toast->removeFromSuperview();
            // A different toast that has since become the shared one is left in place.
            if (shared() == toast) shared().reset();
        });
}
