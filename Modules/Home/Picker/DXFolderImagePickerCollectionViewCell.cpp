/*
 * Shows a page as a row with its number on the left, the thumbnail next to it and the selection
 * mark on the right. configure resets the row and asks the document for a thumbnail, which arrives
 * later through a callback. The request number in count ties that answer to the page the cell
 * currently stands for.
 */
#include "Modules/Home/Picker/DXFolderImagePickerCollectionViewCell.h"

#include "Platform/Graphics/Font.h"
#include "Platform/Graphics/Image.h"

DXFolderImagePickerCollectionViewCell::DXFolderImagePickerCollectionViewCell() {
    pageImageView = std::make_shared<pf::ImageView>();
    pageImageView->setContentMode(pf::ContentMode::ScaleAspectFit);
    indexLabel = std::make_shared<pf::Label>();
    indexLabel->setFont(pf::Font::systemFont(15, pf::FontWeight::Medium));
    indexLabel->setTextColor(pf::Color::namedOr("font_neutrals_3"));
    iconImageView = std::make_shared<pf::ImageView>();
    for (const auto& v : std::initializer_list<pf::ViewPtr>{pageImageView, indexLabel, iconImageView})
        contentView()->addSubview(v);
    // Needs iconImageView to exist, so it comes after the views are created; it gives a new cell
    // its unselected mark.
    setSelected(false);
}

void DXFolderImagePickerCollectionViewCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    const pf::Rect b = bounds();
    const double h = b.height();
    indexLabel->setFrame({16, 0, 48, h});
    // The width follows the height at 150 to 202: a row 218 high gives a thumbnail of 150 by 202.
    // The lower bound of zero prevents negative sizes in rows under 16.
    pageImageView->setFrame({64, 8, std::max(0.0, h - 16) * 150 / 202, std::max(0.0, h - 16)});
    iconImageView->setFrame({b.width() - 16 - 24, (h - 24) / 2, 24, 24});
}

void DXFolderImagePickerCollectionViewCell::setSelected(bool selected) {
    pf::CollectionViewCell::setSelected(selected);
    iconImageView->setImage(pf::Image::named(selected ? kSelectedImageName : kUnselectImageName));
}

std::string DXFolderImagePickerCollectionViewCell::indexText(long index, long section, bool single) {
    return single ? std::to_string(index + 1) : std::to_string(section + 1) + "-" + std::to_string(index + 1);
}

void DXFolderImagePickerCollectionViewCell::configure(const DXImageFolderAggPtr& folder, long index, long section,
                                                      bool single) {
    // Counted before the folder check, so configuring with no folder also makes earlier answers
    // stale.
    const long request = ++count;
    // Clears the previous page's picture, which a reused cell would otherwise show until the new
    // one arrives.
    pageImageView->setImage(nullptr);
    indexLabel->setText(indexText(index, section, single));
    if (!folder) return;
    std::weak_ptr<pf::View> weak = weak_from_this();
    folder->loadThumbImageWithIndex(index, [weak, request](pf::ImagePtr image) {
        auto cell = std::static_pointer_cast<DXFolderImagePickerCollectionViewCell>(weak.lock());
        if (cell && cell->count == request) cell->pageImageView->setImage(image);
    });
}
