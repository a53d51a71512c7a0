#pragma once
// A card style in the ID-card mode's strip: the style's thumbnail with a
// rounded frame and its name under it. The chosen style's frame and name
// take the primary colour.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

class DXScanIdCardCollectionViewCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXScanIdCardCollectionViewCell";
    static constexpr double kNameHeight = 20;

    DXScanIdCardCollectionViewCell();
    std::string className() const override { return kReuseIdentifier; }
    const std::shared_ptr<pf::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }

    void awakeFromNib() override;
    void setSelected(bool selected) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<pf::ImageView> imageView_;
    std::shared_ptr<pf::Label> tipLabel_;
};
