/*
 * Sizes square grid items from the width left after the gaps, and draws a photo with a pick number
 * in its corner. setChooseIndex stores a zero-based index and refreshSelectState turns it into the
 * button's selected state and title, so the badge follows that one number.
 */
#include "Utils/KPImagePicker/Views/KPImageCollectionCell.h"

#include "AppFrame/Toolbox/DXCommonTools.h"

KPImageCollectionLayout::KPImageCollectionLayout(long columns, double width, double space)
    : columnSpace(space), totalWidth(width), columnCount(columns) {
    // Width 375 with 3 columns and a space of 4 gives floor((375 - 16) / 3) = 119; rounding down
    // keeps the items and their gaps within the row.
    double side = itemSide(width, columns, space);
    itemSize = {side, side};
    minimumLineSpacing = space;
    minimumInteritemSpacing = space;
}

KPImageCollectionCell::KPImageCollectionCell() {
    myImageView = std::make_shared<pf::ImageView>();
    myImageView->setContentMode(pf::ContentMode::ScaleAspectFill);
    myImageView->setClipsToBounds(true);
    addSubview(myImageView);
    selectButton = DXCommonTools::createUIButtonWithTitle(std::nullopt, pf::Font::systemFont(14),
                                                         pf::Color::namedOr("font_absolute_white", pf::Color::white()),
                                                         std::nullopt, true, nullptr, 0);
    // The badge background only in the selected state: an unpicked photo
    // shows no badge.
    selectButton->setBackgroundImage(pf::Image::named("album_selected"), pf::ControlStateSelected);
    // The button only displays the badge; with interaction off, touches are left to the cell.
    selectButton->setUserInteractionEnabled(false);
    addSubview(selectButton);
}

void KPImageCollectionCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    auto b = bounds();
    myImageView->setFrame(b);
    selectButton->setFrame({b.width() - kBadgeInset - kBadgeSide, b.height() - kBadgeInset - kBadgeSide, kBadgeSide, kBadgeSide});
}

void KPImageCollectionCell::prepareForReuse() { selectButton->setSelected(false); }

void KPImageCollectionCell::setPhotoImage(pf::ImagePtr image) {
    photoImage_ = std::move(image);
    myImageView->setImage(photoImage_);
}

void KPImageCollectionCell::setChooseIndex(long index) {
    chooseIndex_ = index;
    refreshSelectState();
}

void KPImageCollectionCell::refreshSelectState() {
    // -1 is the value before a pick; 0 already counts as picked and shows 1.
    if (chooseIndex_ < 0) {
        selectButton->setSelected(false);
        return;
    }
    selectButton->setSelected(true);
    selectButton->setTitle(std::to_string(chooseIndex_ + 1), pf::ControlStateSelected);
}
