/*
 * Keeps one shared toast that moves to whichever view asks for it. Each call to show attaches it
 * if needed, sets the text, sizes the box around the label and places it. Only a newly attached
 * toast fades in; later messages in the same view replace the text at once.
 */
#include "Modules/Scan/Detect/DXScanDetectToast.h"

#include <algorithm>

const std::shared_ptr<DXScanDetectToast>& DXScanDetectToast::shared() {
    static const std::shared_ptr<DXScanDetectToast> toast = pf::makeView<DXScanDetectToast>();
    return toast;
}

DXScanDetectToast::DXScanDetectToast() {
    setCornerRadius(4);
    setBackgroundColor(pf::Color(0, 0, 0, 0.6));
    setAccessibilityIdentifier("scan.detect.toast");
}

const std::shared_ptr<pf::Label>& DXScanDetectToast::messageLabel() {
    // Built on first use and added as a subview then, so later calls return the same label.
    if (!messageLabel_) {
        messageLabel_ = pf::makeView<pf::Label>();
        messageLabel_->setNumberOfLines(2);
        messageLabel_->setFont(pf::Font::systemFont(17));
        messageLabel_->setTextAlignment(pf::TextAlignment::Center);
        messageLabel_->setLineBreakMode(pf::LineBreakMode::TruncatingTail);
        messageLabel_->setTextColor(pf::Color::white());
        messageLabel_->setBackgroundColor(pf::Color::clear());
        messageLabel_->setAlpha(1);
        addSubview(messageLabel_);
    }
    return messageLabel_;
}

void DXScanDetectToast::show(const std::string& message, const pf::ViewPtr& view, double offset) {
    const auto& toast = shared();
    // Leaving the old view first makes the toast count as newly added below.
    if (toast->superview() && toast->superview() != view.get()) toast->removeFromSuperview();
    if (message.empty()) {
        // Hidden but still attached, so the next message in this view appears without a fade.
        toast->setHidden(true);
        return;
    }
    if (!view) return;
    bool justAdded = false;
    if (!toast->superview()) {
        view->addSubview(toast);
        justAdded = true;
    }
    const auto& label = toast->messageLabel();
    if (label->text() != message) label->setText(message);
    pf::Size area = view->bounds().size;
    // In a view of 400 by 600 the text gets at most 264 - 26 = 238 by 396 - 26 = 370. The floor of
    // 0 keeps a tiny view from giving a negative limit.
    pf::Size limit{std::max(0.0, area.width * kMaxShare - 2 * kInset), std::max(0.0, area.height * kMaxShare - 2 * kInset)};
    pf::Size fits = label->sizeThatFits(limit);
    // Clamped again, so the box keeps to the limit whatever size the label asks for.
    fits = {std::min(fits.width, limit.width), std::min(fits.height, limit.height)};
    toast->setBounds(pf::Rect{0, 0, fits.width + 2 * kInset, fits.height + 2 * kInset});
    toast->setCenter({area.width / 2, offset * area.height});
    label->setFrame(pf::Rect{kInset, kInset, fits.width, fits.height});
    toast->setHidden(false);
    if (justAdded) {
        toast->setAlpha(0);
        pf::AnimationOptions options;
        options.curve = pf::AnimationCurve::EaseOut;
        options.allowUserInteraction = true;
        std::weak_ptr<DXScanDetectToast> weak = toast;
        pf::View::animate(kFadeIn, 0, options, [weak] {
            if (auto t = weak.lock()) t->setAlpha(1);
        });
    }
}
