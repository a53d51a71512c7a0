/*
 * Builds the label once and, on each layout pass, fits it to the header's bounds less 16 points at
 * the sides; its text comes from whoever dequeues the header.
 */
#include "Modules/Home/Picker/DXFolderPickerTitleCollectionReusableView.h"

#include "Platform/Graphics/Font.h"

DXFolderPickerTitleCollectionReusableView::DXFolderPickerTitleCollectionReusableView() {
    titleLabel = std::make_shared<pf::Label>();
    titleLabel->setFont(pf::Font::systemFont(15, pf::FontWeight::Semibold));
    titleLabel->setTextColor(pf::Color::namedOr("font_neutrals_3"));
    addSubview(titleLabel);
}

void DXFolderPickerTitleCollectionReusableView::layoutSubviews() {
    pf::CollectionReusableView::layoutSubviews();
    titleLabel->setFrame(bounds().inset({0, 16, 0, 16}));
}
