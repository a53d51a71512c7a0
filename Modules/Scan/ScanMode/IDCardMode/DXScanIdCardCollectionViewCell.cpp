/*
 * Draws one entry of the style strip and recolours it when it is chosen. The constructor builds
 * the subviews and applies the fixed look through awakeFromNib; afterwards setSelected alone
 * changes colours and layoutSubviews alone sets frames. The controller fills in image and text
 * through the header's accessors.
 */
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardCollectionViewCell.h"

namespace {
pf::Color named(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }
const pf::Color kPrimary{0.2, 0.4, 1, 1};
const pf::Color kNeutral{0.6, 0.6, 0.6, 1};
}  // namespace

DXScanIdCardCollectionViewCell::DXScanIdCardCollectionViewCell() {
    // The cell's layout: the thumbnail above, the name under it.
    imageView_ = pf::makeView<pf::ImageView>();
    imageView_->setContentMode(pf::ContentMode::ScaleAspectFit);
    tipLabel_ = pf::makeView<pf::Label>();
    tipLabel_->setFont(pf::Font::systemFont(11));
    tipLabel_->setTextAlignment(pf::TextAlignment::Center);
    contentView()->addSubview(imageView_);
    contentView()->addSubview(tipLabel_);
    // This comes last because awakeFromNib and the setSelected call inside it dereference both
    // subviews.
    awakeFromNib();
}

void DXScanIdCardCollectionViewCell::awakeFromNib() {
    pf::CollectionViewCell::awakeFromNib();
    setBackgroundColor(pf::Color::clear());
    imageView_->setBorderWidth(2);
    imageView_->setBorderColor(named("fill_neutrals_6", kNeutral));
    imageView_->setClipsToBounds(true);
    imageView_->setCornerRadius(8);
    // Applies the label colour too, which is set nowhere else, so an unselected cell starts out
    // neutral.
    setSelected(isSelected());
}

void DXScanIdCardCollectionViewCell::setSelected(bool selected) {
    pf::CollectionViewCell::setSelected(selected);
    imageView_->setBorderColor(selected ? named("fill_primary", kPrimary) : named("fill_neutrals_6", kNeutral));
    tipLabel_->setTextColor(selected ? named("font_primary", kPrimary) : named("font_neutrals_6", kNeutral));
}

void DXScanIdCardCollectionViewCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    pf::Rect b = contentView()->bounds();
    // The name keeps a fixed 20 points at the bottom and the image takes the rest: a 60 by 80 cell
    // gives a 60 by 60 image.
    imageView_->setFrame({b.minX(), b.minY(), b.width(), b.height() - kNameHeight});
    tipLabel_->setFrame({b.minX(), b.maxY() - kNameHeight, b.width(), kNameHeight});
}
