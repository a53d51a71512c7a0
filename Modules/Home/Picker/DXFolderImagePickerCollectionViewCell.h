#pragma once
// One row of the page picker: the page's thumbnail, its number ("3" in a
// single document, "2-3" for page 3 of the second) and a selection mark.
// Thumbnails load off the main thread; only the answer to the cell's latest
// request is shown, so a reused cell never shows another page.

#include "Model/DXImageFolderAgg.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>
#include <string>

class DXFolderImagePickerCollectionViewCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXFolderImagePickerCollectionViewCell";
    static constexpr const char* kSelectedImageName = "home_picker_item_selected";
    static constexpr const char* kUnselectImageName = "home_picker_item_unselect";

    DXFolderImagePickerCollectionViewCell();
    std::string className() const override { return kReuseIdentifier; }
    void layoutSubviews() override;
    void setSelected(bool selected) override;

    void configure(const DXImageFolderAggPtr& folder, long index, long section, bool single);
    // The number shown for a page: "index+1", or "section+1-index+1".
    static std::string indexText(long index, long section, bool single);

    std::shared_ptr<pf::ImageView> iconImageView, pageImageView;
    std::shared_ptr<pf::Label> indexLabel;
    // Number of the latest thumbnail request.
    long count = -1;
};
