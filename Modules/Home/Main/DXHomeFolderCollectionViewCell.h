#pragma once
// The two cells of the document grids: a document (cover, name, date, page
// count, draft flag, selection mark) and a virtual folder (name, document
// count, cover). Both are laid out in code at the grid's item size.

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderVirtual.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <functional>
#include <memory>
#include <string>

enum class SelectStatus { none = 0, selected = 1, unselect = 2 };

// Item size of a document grid W points wide: 4 columns from 600 points,
// else 2; 16 points for each gap and 8 more; portrait ratio 150 : 202.
pf::Size DXHomeGridItemSize(double width);
// The flow layout every document grid uses.
std::shared_ptr<pf::CollectionViewFlowLayout> DXHomeGridLayout(double width);

// The round selection mark of grid cells and move-sheet rows: the named
// artwork, else a ring that fills when selected (DXSetSelectionMark).
std::shared_ptr<pf::Button> DXMakeSelectionMark(double size);
void DXSetSelectionMark(pf::Button& mark, bool selected);

// "yyyy-MM-dd HH:mm" shown as a medium date ("Dec 15, 2026"); empty when the
// text does not parse.
std::string displayDate(const std::string& createTime);

class DXHomeFolderCollectionViewCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXHomeFolderCollectionViewCell";
    static constexpr const char* kLockedCoverImageName = "home_locked_cover";

    DXHomeFolderCollectionViewCell();
    std::string className() const override { return kReuseIdentifier; }
    void layoutSubviews() override;
    void traitCollectionDidChange(const pf::TraitCollection& previous) override;

    void configure(const DXImageFolderAggPtr& folder, SelectStatus selectState, const std::string& keyword);
    void updateBackground(bool selected);
    void onTitleTapWithSender();

    std::shared_ptr<pf::View> coverBackgroundView, draftFlagView;
    std::shared_ptr<pf::ImageView> coverImageView, pageCountImageView;
    std::shared_ptr<pf::Label> titleLabel, timeLabel, pageCountLabel;
    std::shared_ptr<pf::Button> selectStatusView;
    std::function<void()> onTitleTapBlock;
    SelectStatus selectState = SelectStatus::unselect;
    // "cover." + the first page's name: the preview's page carries the same.
    std::string coverTransitionIdentifier;
    // Cover loads started (tests count them).
    static int coverLoadCount();

private:
    std::weak_ptr<DXImageFolderAgg> shownDocument_;
};

class DXHomeFolderCell : public pf::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DXHomeFolderCell";
    static constexpr const char* kFolderBackgroundImageName = "home_folder_bg";

    DXHomeFolderCell();
    std::string className() const override { return kReuseIdentifier; }
    void layoutSubviews() override;
    void traitCollectionDidChange(const pf::TraitCollection& previous) override;

    void configure(const DXImageFolderVirtualPtr& model, SelectStatus selectState);
    void updateBackground(bool selected);
    void onTitleTapWithSender();

    std::shared_ptr<pf::Label> titleLabel, subTitleLabel;
    std::shared_ptr<pf::Button> stateButton;
    std::shared_ptr<pf::ImageView> imageView, contentBgImageView;
    // The cover's share of the cell's width (the drop target's size).
    double contentWidthRatio = 0.6;
    SelectStatus selectState = SelectStatus::unselect;
    std::function<void()> onTitleTapBlock;
};
