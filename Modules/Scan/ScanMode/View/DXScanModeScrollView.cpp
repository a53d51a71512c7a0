/*
 * Builds a row of mode buttons, keeps one selected and reports mode changes through callbacks.
 * make() constructs the bar and setupUI fills it; from then on changeToNewModeWithIndex moves
 * highlight, dot, mode, index and scroll offset together, without calling back. Taps and the
 * next/previous steps call it first and fire modeChangedCallBack afterwards. A button's tag holds
 * its mode and its place in buttons_ is its index, which links the two numbers.
 */
#include "Modules/Scan/ScanMode/View/DXScanModeScrollView.h"

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ImageView.h"

#include <algorithm>

namespace {

pf::Color named(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }

// The selection dot: the app's image, or a round primary dot without it.
std::shared_ptr<pf::ImageView> makeDot(double buttonWidth) {
    auto dot = pf::makeView<pf::ImageView>(pf::Image::named("scan_mode_selected"));
    if (!dot->image()) {
        dot->setBackgroundColor(named("fill_primary", pf::Color{0.2, 0.4, 1, 1}));
        dot->setCornerRadius(DXScanModeScrollView::kDotSide / 2);
    }
    // Centred across the button and flush with its bottom edge: for a width of 60 the dot starts
    // at x = 24, and 28 + 12 gives the button height of 40.
    dot->setFrame({(buttonWidth - DXScanModeScrollView::kDotSide) / 2, 28, DXScanModeScrollView::kDotSide,
                   DXScanModeScrollView::kDotSide});
    // No pointer to the dot is kept; changeToNewModeWithIndex finds it again through this tag.
    dot->setTag(DXScanModeScrollView::kDotTag);
    dot->setHidden(true);
    return dot;
}

}  // namespace

std::shared_ptr<DXScanModeScrollView> DXScanModeScrollView::make(pf::Rect frame, long mode,
                                                                 std::function<void(long)> changeBack) {
    auto bar = pf::makeView<DXScanModeScrollView>(frame, mode);
    bar->modeChangedCallBack = std::move(changeBack);
    // Must follow construction, because weak_from_this() in setupUI is empty until a shared_ptr
    // owns the bar.
    bar->setupUI();
    return bar;
}

void DXScanModeScrollView::setupUI() {
    auto entries = DXScanModeArrayFactory::modeDisplayInfoDictList();
    const double screenWidth = pf::Screen::main().bounds().width();
    content_ = pf::makeView<pf::View>();
    const pf::Font font = pf::Font::systemFont(14, pf::FontWeight::Medium);
    std::vector<double> widths;
    double sum = 0;
    long start = 0;
    for (const auto& entry : entries) {
        std::string name = entry.at("name").asString();
        long mode = long(entry.at("mode").asInt());
        auto b = pf::makeView<pf::Button>(pf::ButtonType::Custom);
        b->setTitle(name);
        b->titleLabel()->setFont(font);
        b->setTitleColor(named("font_neutrals_6", pf::Color::white(0.8)));
        b->setTitleColor(named("font_primary", pf::Color::white()), pf::ControlStateSelected);
        // Measured against a width of 40 screens so that a long name is not squeezed, then padded
        // by 10 points.
        double w = b->titleLabel()->sizeThatFits({screenWidth * 40, kButtonHeight}).width + 10;
        b->setTag(int(mode));
        b->setAccessibilityIdentifier("scan.mode." + std::to_string(mode));
        b->addSubview(makeDot(w));
        // The button is not yet in buttons_, so the size equals the index it is about to get.
        // Without a match start stays 0 and the first button's mode replaces the requested one.
        if (mode == currentMode_) start = long(buttons_.size());
        // The bar owns the button and the button owns this handler; a strong pointer here would
        // keep the bar alive for good.
        std::weak_ptr<pf::View> weak = weak_from_this();
        b->addTarget([weak](pf::Control& c, pf::ControlEvents) {
            if (auto me = std::static_pointer_cast<DXScanModeScrollView>(weak.lock()))
                me->buttonDidClicked(static_cast<pf::Button&>(c));
        }, pf::ControlEventTouchUpInside);
        content_->addSubview(b);
        buttons_.push_back(b);
        widths.push_back(w);
        sum += w;
    }
    // n buttons have n + 1 gaps. On a 390 point screen three buttons of 60 give (390 - 180) / 4 =
    // 52.5, and the content is exactly 390 wide. Five buttons of 90 would give -10, so the gap
    // becomes 10 and the content 510.
    gap_ = std::max((screenWidth - sum) / double(buttons_.size() + 1), kMinimumGap);
    double x = gap_;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({x, 0, widths[i], kButtonHeight});
        x += widths[i] + gap_;
    }
    double total = x;  // gap + Σ (width + gap)
    content_->setFrame({0, 0, total, kButtonHeight});
    addSubview(content_);
    setContentSize({total, kButtonHeight});
    setScrollEnabled(false);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // The start button: the old and the new index are the same one.
    currentIndex_ = start;
    changeToNewModeWithIndex(start);
}

void DXScanModeScrollView::setCurrentIndex(long index) {
    // Moves the index alone: mode, highlight and callbacks stay untouched until
    // resetAllModeDisplay or changeToNewModeWithIndex brings them together.
    if (index < 0 || index >= long(buttons_.size())) return;
    currentIndex_ = index;
}

void DXScanModeScrollView::changeToNewModeWithIndex(long index) {
    if (index < 0 || index >= long(buttons_.size()) || currentIndex_ < 0 || currentIndex_ >= long(buttons_.size()))
        return;
    // The old button is cleared before the new one is set. When both indices are equal, as at the
    // start, the reverse order would leave the button unselected.
    auto& old = buttons_[std::size_t(currentIndex_)];
    old->setSelected(false);
    if (auto* dot = old->viewWithTag(kDotTag)) dot->setHidden(true);
    auto& now = buttons_[std::size_t(index)];
    now->setSelected(true);
    if (auto* dot = now->viewWithTag(kDotTag)) dot->setHidden(false);
    currentMode_ = now->tag();
    currentIndex_ = index;
    // Keep the selection at least a gap away from either edge.
    const double screenWidth = pf::Screen::main().bounds().width();
    double offset = contentOffset().x;
    pf::Rect f = now->frame();
    // Scrolls just far enough. With a 390 point screen, a gap of 10 and offset 0, a button from
    // 410 to 500 ends beyond 380, so the offset becomes 10 + 500 - 390 = 120 and the button ends
    // at 380 on screen.
    if (f.minX() < gap_ + offset) setContentOffset({f.minX() - gap_, 0});
    else if (f.maxX() > offset + screenWidth - gap_) setContentOffset({gap_ + f.maxX() - screenWidth, 0});
}

bool DXScanModeScrollView::natureFlip() const { return effectiveLayoutDirection() == pf::LayoutDirection::RightToLeft; }

void DXScanModeScrollView::changeToNextMode() {
    // At the last button nothing changes and no callback fires; there is no wrap-around.
    if (currentIndex_ + 1 >= long(buttons_.size())) return;
    changeToNewModeWithIndex(currentIndex_ + 1);
    if (modeChangedCallBack) modeChangedCallBack(currentMode_);
}

void DXScanModeScrollView::changeToForeMode() {
    if (currentIndex_ < 1) return;
    changeToNewModeWithIndex(currentIndex_ - 1);
    if (modeChangedCallBack) modeChangedCallBack(currentMode_);
}

void DXScanModeScrollView::showOnlyModeEnteranceWithMode(long mode) {
    std::shared_ptr<pf::Button> lone;
    for (const auto& b : buttons_) {
        if (b->tag() == mode) {
            lone = b;  // the last one when several match
            continue;
        }
        b->setHidden(true);
        // Undoes the shift a button may still carry from an earlier lock on another mode.
        b->setTransform(pf::AffineTransform::identity());
    }
    if (!lone) return;
    const double screenWidth = pf::Screen::main().bounds().width();
    double offset = contentOffset().x;
    // The distance from the button's place on screen to the middle. With offset 120, a 390 point
    // screen and a centre at 455 the shift is 120 + 195 - 455 = -140. In right-to-left layout the
    // offset counts with the opposite sign.
    double shift = (natureFlip() ? -offset : offset) + (screenWidth * 0.5 - lone->center().x);
    pf::AnimationOptions options;
    options.curve = pf::AnimationCurve::EaseIn;
    pf::View::animateWithSpring(kGlideDuration, 0, kGlideDamping, kGlideVelocity, options,
                                [lone, shift] { lone->setTransform(pf::AffineTransform::translation(shift, 0)); });
}

void DXScanModeScrollView::resetAllModeDisplay() {
    for (const auto& b : buttons_) {
        b->setHidden(false);
        b->setTransform(pf::AffineTransform::identity());
    }
    // Finds the index again from the mode, since setCurrentIndex can move the index on its own;
    // the call below then restores highlight, dot and offset.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->tag() == currentMode_) currentIndex_ = long(i);
    changeToNewModeWithIndex(currentIndex_);
}

void DXScanModeScrollView::buttonDidClicked(pf::Button& button) {
    // With permission the bar switches at once and reports the new mode, even if the tapped button
    // was already selected. Without it, or with no getCanChangeModeState set, the selection stays
    // and modeWillChangeToMode just hears which mode was asked for.
    if (getCanChangeModeState && getCanChangeModeState()) {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i].get() == &button) changeToNewModeWithIndex(long(i));
        if (modeChangedCallBack) modeChangedCallBack(currentMode_);
        return;
    }
    if (modeWillChangeToMode) modeWillChangeToMode(button.tag());
}
