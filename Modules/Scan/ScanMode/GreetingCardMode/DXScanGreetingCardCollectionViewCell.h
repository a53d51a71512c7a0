#pragma once
// A thumbnail of the greeting-card style strip; the chosen style gets a
// border in the primary colour.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"

class DXScanGreetingCardCollectionViewCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXScanGreetingCardCollectionViewCell";
    DXScanGreetingCardCollectionViewCell();
    std::string className() const override { return kReuseIdentifier; }
    const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
    void setSelected(bool selected) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<pf::ImageView> imageView_;
};
