/*
 * Builds two collection view cells that show a mode name and their own selected look. Both lay out
 * their subviews once in the constructor, and setSelected then changes colours or visibility
 * without touching the layout. The horizontal cell also resizes its label in configTitle, and
 * fittingWidth reads that result, so the title has to be set before the width is asked for.
 */
#include "Modules/Scan/ScanMode/View/DXScanModeStateCell.h"

#include <algorithm>

namespace {
pf::Color named(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }
const pf::Color kPrimary{0.2, 0.4, 1, 1};
pf::Font modeFont() { return pf::Font::systemFont(14, pf::FontWeight::Medium); }
}  // namespace

DXScanModeStateVerticalCell::DXScanModeStateVerticalCell() {
    contentLabel_ = pf::makeView<pf::Label>();
    contentLabel_->setTextColor(named("font_absolute_white", pf::Color::white()));
    contentLabel_->setFont(modeFont());
    contentLabel_->setTextAlignment(pf::TextAlignment::Center);
    contentLabel_->setNumberOfLines(2);
    // Half of kLabelHeight, which gives the filled label fully round ends; the two values have to
    // change together.
    contentLabel_->setCornerRadius(20);
    contentLabel_->setClipsToBounds(true);
    auto content = contentView();
    content->addSubview(contentLabel_);
    contentLabel_->constrain(pf::LayoutAttribute::Leading, content, pf::LayoutAttribute::Leading);
    contentLabel_->constrain(pf::LayoutAttribute::Trailing, content, pf::LayoutAttribute::Trailing);
    contentLabel_->constrain(pf::LayoutAttribute::CenterY, content, pf::LayoutAttribute::CenterY);
    contentLabel_->constrain(pf::LayoutAttribute::Height, kLabelHeight);
}

void DXScanModeStateVerticalCell::setSelected(bool selected) {
    pf::CollectionViewCell::setSelected(selected);
    // The unselected branch must paint clear, or a cell that was chosen before would keep its
    // fill.
    contentLabel_->setBackgroundColor(selected ? std::optional<pf::Color>(named("fill_primary", kPrimary))
                                               : std::optional<pf::Color>(pf::Color::clear()));
}

DXScanModeStateHorizontalCell::DXScanModeStateHorizontalCell() {
    auto content = contentView();
    contentLabel_ = pf::makeView<pf::Label>();
    contentLabel_->setTextColor(named("font_absolute_white", pf::Color::white()));
    contentLabel_->setFont(modeFont());
    contentLabel_->setTextAlignment(pf::TextAlignment::Center);
    contentLabel_->setNumberOfLines(1);
    content->addSubview(contentLabel_);
    contentLabel_->constrain(pf::LayoutAttribute::Top, content, pf::LayoutAttribute::Top);
    contentLabel_->constrain(pf::LayoutAttribute::Leading, content, pf::LayoutAttribute::Leading, 5);
    contentLabel_->constrain(pf::LayoutAttribute::Bottom, content, pf::LayoutAttribute::Bottom, -4);
    // The 50 is a starting width until configTitle sets the real one, which is why the constraint
    // is kept in a member.
    labelWidth_ = contentLabel_->constrain(pf::LayoutAttribute::Width, 50);
    pointView_ = pf::makeView<pf::View>();
    pointView_->setBackgroundColor(named("fill_primary", kPrimary));
    // Half the side of 4 set below, so the square view is drawn as a circle.
    pointView_->setCornerRadius(2);
    pointView_->setClipsToBounds(true);
    pointView_->setHidden(true);
    content->addSubview(pointView_);
    pointView_->constrain(pf::LayoutAttribute::CenterX, content, pf::LayoutAttribute::CenterX);
    pointView_->constrain(pf::LayoutAttribute::Width, 4);
    pointView_->constrain(pf::LayoutAttribute::Height, 4);
    // The dot covers the band from 8 to 4 points above the content's bottom: 32 to 36 in a content
    // view 40 high.
    pointView_->constrain(pf::LayoutAttribute::Bottom, content, pf::LayoutAttribute::Bottom, -4);
}

void DXScanModeStateHorizontalCell::configTitle(const std::string& title) {
    contentLabel_->setText(title);
    // A cell that has not been laid out may have no height yet; at least 1 point is passed to the
    // measurement.
    double height = std::max(1.0, bounds().height());
    // A name measuring 72 gives a label of 72; one measuring 260 is held at 200.
    labelWidth_->constant = std::min(200.0, contentLabel_->sizeThatFits({200, height}).width);
    setNeedsLayout();
}

// Matches the 5 point leading inset plus 5 on the other side, so a 72 point name asks for 82 and
// the dot, centred in the content, sits under the middle of the name.
double DXScanModeStateHorizontalCell::fittingWidth() const { return labelWidth_->constant + 10; }

void DXScanModeStateHorizontalCell::setSelected(bool selected) {
    pf::CollectionViewCell::setSelected(selected);
    contentLabel_->setTextColor(selected ? named("fill_primary", kPrimary) : named("font_absolute_white", pf::Color::white()));
    pointView_->setHidden(!selected);
}
