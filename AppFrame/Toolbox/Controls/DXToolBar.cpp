/*
 * Builds a bar around one clipped, rounded content view, sizes that view to the bar on each layout
 * pass, and routes added views into it.
 */
#include "AppFrame/Toolbox/Controls/DXToolBar.h"

#include "Platform/UI/Application.h"

namespace {
double screenFactor() { return pf::Screen::main().bounds().width() / 375.0; }
}  // namespace

DXToolBar::DXToolBar(pf::Rect frame) : pf::View(frame) { buildUI(); }

void DXToolBar::buildUI() {
    setBackgroundColor(pf::Color::clear());
    contentView_ = pf::makeView();
    contentView_->setBackgroundColor(pf::Color(228 / 255.0, 104 / 255.0, 56 / 255.0));
    contentView_->setCornerRadius(8 * screenFactor());
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);
}

// The content area is held to all four edges of the bar.
void DXToolBar::layoutSubviews() {
    pf::View::layoutSubviews();
    contentView_->setFrame(bounds());
}

void DXToolBar::addContentSubview(const pf::ViewPtr& view) {
    // The content view itself must go on the bar, since otherwise it would be added to itself.
    if (view == contentView_) {
        addSubview(view);
    } else {
        contentView_->addSubview(view);
    }
}
