#pragma once
// The picker's grid: square items of three columns (KPImageCollectionLayout)
// and the photo cell with its order badge (KPImageCollectionCell): the
// badge shows the photo's place in the pick, counted from 1, and nothing
// while the photo is not picked.

#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"

#include <cmath>
#include <memory>

class KPImageCollectionLayout : public pf::CollectionViewFlowLayout {
public:
    KPImageCollectionLayout(long columnCount, double totalWidth, double columnSpace);
    // floor((width − (columns + 1) × space) ÷ columns).
    static double itemSide(double width, long columnCount, double columnSpace) {
        return std::floor((width - double(columnCount + 1) * columnSpace) / double(columnCount));
    }
    const double columnSpace;
    const double totalWidth;
    const long columnCount;
};

class KPImageCollectionCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "KPImageCollectionCell";
    static constexpr double kBadgeSide = 20;
    static constexpr double kBadgeInset = 4;

    KPImageCollectionCell();
    std::string className() const override { return "KPImageCollectionCell"; }
    void layoutSubviews() override;
    void prepareForReuse() override;

    pf::ImagePtr photoImage() const { return photoImage_; }
    void setPhotoImage(pf::ImagePtr image);
    long chooseIndex() const { return chooseIndex_; }
    void setChooseIndex(long index);
    void refreshSelectState();

    std::shared_ptr<pf::Button> selectButton;
    std::shared_ptr<pf::ImageView> myImageView;

private:
    pf::ImagePtr photoImage_;
    long chooseIndex_ = -1;
};
