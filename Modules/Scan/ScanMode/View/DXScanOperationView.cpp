#include "Modules/Scan/ScanMode/View/DXScanOperationView.h"

#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"

#include <algorithm>

std::shared_ptr<DXScanOperationView> DXScanOperationView::makeWithIsFullScreen(bool isFullScreen, long mode,
                                                                               double height, double bottomHeight) {
    auto bar = pf::makeView<DXScanOperationView>();
    bar->isFullScreen = isFullScreen;
    bar->bottomHeight_ = bottomHeight;
    bar->allModeList = DXScanModeArrayFactory::modeInfoList();
    bar->setAccessibilityIdentifier("scan.modes");
    std::weak_ptr<DXScanOperationView> weak = bar;
    for (std::size_t i = 0; i < bar->allModeList.size(); ++i) {
        const auto& info = bar->allModeList[i];
        auto b = pf::makeView<pf::Button>(pf::ButtonType::Custom);
        b->setTitle(info.name);
        b->setTag(int(info.mode));
        b->titleLabel()->setFont(pf::Font::systemFont(14, pf::FontWeight::Medium));
        b->setTitleColor(pf::Color::namedOr("font_neutrals_6", pf::Color::white(0.8)));
        b->setTitleColor(pf::Color::namedOr("font_primary", pf::Color::white()), pf::ControlStateSelected);
        b->setAccessibilityIdentifier("scan.mode." + std::to_string(info.mode));
        b->addTarget(weak, [weak](pf::Control& c, pf::ControlEvents) {
            if (auto me = weak.lock()) me->buttonDidClicked(static_cast<pf::Button&>(c));
        }, pf::ControlEventTouchUpInside);
        bar->addSubview(b);
        bar->buttons_.push_back(b);
    }
    long start = 0;
    for (std::size_t i = 0; i < bar->allModeList.size(); ++i)
        if (bar->allModeList[i].mode == mode) {
            start = long(i);
            break;
        }
    bar->select(start);
    (void)height;
    return bar;
}

long DXScanOperationView::currentMode() const {
    if (currentIndex_ < 0 || currentIndex_ >= long(allModeList.size())) return long(DXScanMode::batch);
    return allModeList[std::size_t(currentIndex_)].mode;
}

void DXScanOperationView::select(long index) {
    if (index < 0 || index >= long(buttons_.size())) return;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(long(i) == index);
    currentIndex_ = index;
    setNeedsLayout();
}

void DXScanOperationView::buttonDidClicked(pf::Button& button) {
    if (isOnlyMode_) return;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].get() == &button) {
            changeToModeWithIndex(long(i));
            return;
        }
}

void DXScanOperationView::changeToModeWithIndex(long index) {
    if (index < 0 || index >= long(allModeList.size()) || isOnlyMode_) return;
    select(index);
    if (auto d = delegate.lock()) d->changeToMode(currentMode());
}

void DXScanOperationView::showOnlyModeWithMode(long mode) {
    for (const auto& b : buttons_) b->setHidden(b->tag() != mode);
    isOnlyMode_ = true;
    setNeedsLayout();
}

void DXScanOperationView::resetAllModeDisplay() {
    for (const auto& b : buttons_) b->setHidden(false);
    isOnlyMode_ = false;
    setNeedsLayout();
}

void DXScanOperationView::layoutSubviews() {
    pf::View::layoutSubviews();
    pf::Rect b = bounds();
    std::vector<double> widths;
    double total = 0;
    for (const auto& button : buttons_) {
        double w = button->titleLabel()->sizeThatFits({b.width(), kButtonHeight}).width + 10;
        widths.push_back(w);
        total += w;
    }
    if (isFullScreen) {
        // A column centred in the side area, above the controls' bottom height.
        double y = std::max(0.0, (b.height() - bottomHeight_) / 2 - kVerticalItemHeight * double(buttons_.size()) / 2);
        for (const auto& button : buttons_) {
            if (button->isHidden()) continue;
            button->setFrame({0, y, b.width(), kVerticalItemHeight});
            y += kVerticalItemHeight;
        }
        return;
    }
    if (isOnlyMode_) {
        // The lone mode sits in the middle of the bar.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (!buttons_[i]->isHidden())
                buttons_[i]->setFrame({(b.width() - widths[i]) / 2, 0, widths[i], std::min(kButtonHeight, b.height())});
        return;
    }
    double gap = std::max((b.width() - total) / double(buttons_.size() + 1), 10.0);
    double x = gap;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({x, 0, widths[i], std::min(kButtonHeight, b.height())});
        x += widths[i] + gap;
    }
}
