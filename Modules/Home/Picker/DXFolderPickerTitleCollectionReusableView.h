/*
 * Registered and dequeued under `kReuseIdentifier`, which is also its class name; the picker
 * writes the section's title into `titleLabel` each time it dequeues a header.
 */
#pragma once
// The section header of the document picker: one title label.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/Label.h"

#include <memory>
#include <string>

class DXFolderPickerTitleCollectionReusableView : public pf::CollectionReusableView {
public:
    static constexpr const char* kReuseIdentifier = "DXFolderPickerTitleCollectionReusableView";

    DXFolderPickerTitleCollectionReusableView();
    std::string className() const override { return kReuseIdentifier; }
    void layoutSubviews() override;

    std::shared_ptr<pf::Label> titleLabel;
};
