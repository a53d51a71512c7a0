/*
 * Draws one style thumbnail as a rounded image that fills the cell, and shows selection through
 * the colour of its border.
 */
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardCollectionViewCell.h"

DXScanGreetingCardCollectionViewCell::DXScanGreetingCardCollectionViewCell() {
    setBackgroundColor(pf::Color::clear());
    imageView_ = std::make_shared<pf::ImageView>();
    // The border keeps its width of 2 and is merely clear when unselected, so selecting a cell
    // changes no geometry.
    imageView_->setBorderWidth(2);
    imageView_->setBorderColor(pf::Color::clear());
    imageView_->setClipsToBounds(true);
    imageView_->setCornerRadius(8);
    contentView()->addSubview(imageView_);
}

void DXScanGreetingCardCollectionViewCell::setSelected(bool selected) {
    imageView_->setBorderColor(selected ? pf::Color::namedOr("fill_primary", pf::Color{0.2, 0.4, 1, 1})
                                        : pf::Color::clear());
    pf::CollectionViewCell::setSelected(selected);
}

void DXScanGreetingCardCollectionViewCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    imageView_->setFrame(contentView()->bounds());
}
