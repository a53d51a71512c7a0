#pragma once
// The views of the filter-choice screen: the page cell that shows one page
// preview, the filter strip's cell, the paging layout that snaps one page per
// swipe and reports the page it snapped to, and the one-time tip bubble.

#include "DXPhotoEngine/DXEditFilterTypesConfig.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <functional>
#include <memory>
#include <string>

class DXScanFilterIndexChangeDelegate {
public:
    virtual ~DXScanFilterIndexChangeDelegate() = default;
    virtual void indexChanged(long index) = 0;
};

// One page preview. The content image view is sized to the image's aspect
// inside the cell; a newly filtered image is revealed under a scan line.
class DXScanFilterCell : public pf::CollectionViewCell {
public:
    static constexpr double kRevealSeconds = 0.8;
    static constexpr double kLineOvershoot = 99;

    DXScanFilterCell();
    std::string className() const override { return "DXScanFilterCell"; }

    pf::ImagePtr image;
    bool isAnimating = false;
    const std::shared_ptr<pf::ImageView>& contenImageView() const { return content_; }
    const std::shared_ptr<pf::ImageView>& lineImageView() const { return line_; }
    pf::Size contentSize() const { return {contentWidth_, contentHeight_}; }

    void fitContent(pf::Size size);
    void startScanAnimation(std::function<void()> completion);
    void setImage(const pf::ImagePtr& image, bool animated, std::function<void()> completion);
    void layoutSubviews() override;

private:
    std::shared_ptr<pf::ImageView> content_, animateImageView_, line_;
    std::shared_ptr<pf::View> mask_, lineContainer_;
    double contentWidth_ = 0, contentHeight_ = 0;
};

// One filter of the strip: its thumbnail, its frame and its name.
class DXScanFilterItemCell : public pf::CollectionViewCell {
public:
    static constexpr double kThumbSide = 48;
    DXScanFilterItemCell();
    std::string className() const override { return "DXScanFilterItemCell"; }

    const std::shared_ptr<pf::ImageView>& filterImageView() const { return filterImageView_; }
    const std::shared_ptr<pf::ImageView>& selectedCoverView() const { return selectedCoverView_; }
    const std::shared_ptr<pf::Label>& nameLabel() const { return nameLabel_; }

    void configure(const DXFilterItemViewData& data, const pf::ImagePtr& image);
    void updateSelectedState(bool selected);
    void setSelected(bool selected) override;

private:
    std::shared_ptr<pf::ImageView> filterImageView_, coverImageView_, selectedCoverView_;
    std::shared_ptr<pf::Label> nameLabel_;
};

// Horizontal paging: a swipe faster than 0.3 moves exactly one page, a slower
// one returns to the current page.
class DXScanFilterViewFlowLayout : public pf::CollectionViewFlowLayout {
public:
    static constexpr double kSwipeVelocity = 0.3;
    DXScanFilterViewFlowLayout() { scrollDirection = pf::ScrollDirection::Horizontal; }
    long currentIndex = 0;
    std::weak_ptr<DXScanFilterIndexChangeDelegate> delegate;
    pf::Point targetContentOffsetForProposedContentOffset(pf::Point proposed, pf::Point velocity) override;
};

// The bubble shown once over the strip, with a full-screen backdrop that hides
// it on a tap.
class DXScanFilterTipView : public pf::View {
public:
    static constexpr double kMaxTextWidth = 100;
    static constexpr double kWideTextHeight = 20;
    static constexpr double kShowSeconds = 0.5;
    explicit DXScanFilterTipView(pf::Rect frame = {});
    std::string className() const override { return "DXScanFilterTipView"; }

    bool shown = false;
    const std::shared_ptr<pf::Label>& contentLabel();
    const std::shared_ptr<pf::View>& backView() const { return backView_; }

    void setupLayoutIn(const std::shared_ptr<pf::View>& container, const std::shared_ptr<pf::View>& anchor,
                       const std::string& text);
    void showAnimation();
    void hide();

private:
    std::shared_ptr<pf::Label> contentLabel_;
    std::shared_ptr<pf::View> backView_;
};
