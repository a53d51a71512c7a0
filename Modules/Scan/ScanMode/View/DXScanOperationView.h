#pragma once
// The mode bar the scan screen places under the preview: a horizontal bar of
// mode names (DXScanModeScrollView), or, when the preview fills the screen,
// a vertical list of rounded names in the side column. A choice tells the
// delegate; a locked bar shows only the current mode and takes no selection.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/View/DXScanModeScrollView.h"
#include "Platform/UI/CollectionView.h"

#include <memory>
#include <vector>

class DXScanOperationViewChangeModeDelegate {
public:
    virtual ~DXScanOperationViewChangeModeDelegate() = default;
    virtual void changeToMode(long mode) = 0;
};

// The bar is its vertical list's data source and delegate.
class DXScanOperationView : public pf::View, public pf::CollectionViewDataSource, public pf::CollectionViewDelegate {
public:
    static constexpr double kListItemWidth = 96;
    static constexpr double kListItemHeight = 40;
    static constexpr double kCenterSide = 56;
    static constexpr double kListGap = 40;

    static std::shared_ptr<DXScanOperationView> makeWithIsFullScreen(bool isFullScreen, long mode, double height,
                                                                     double bottomHeight);
    std::string className() const override { return "DXScanOperationView"; }

    bool isFullScreen = false;
    std::vector<DXScanModeArrayFactory::ModeInfo> allModeList;
    // The entries the vertical list shows: all, or only the locked mode.
    std::vector<DXScanModeArrayFactory::ModeInfo> modeList;
    // The bar's listener (the mode manager); held weakly here, the scan
    // screen owns the manager.
    std::weak_ptr<DXScanOperationViewChangeModeDelegate> delegate;
    bool isOnlyMode() const { return isOnlyMode_; }
    long currentIndex() const { return currentIndex_; }
    // The mode of the entry at currentIndex of allModeList.
    long currentMode() const;
    // The horizontal bar (not full screen), or none.
    const std::shared_ptr<DXScanModeScrollView>& scrollView() const { return scrollView_; }
    // The vertical list and its hidden anchor (full screen), made on first use.
    const std::shared_ptr<pf::CollectionView>& collectionView();
    const pf::ViewPtr& centerView();

    void showOnlyModeWithMode(long mode);
    void resetAllModeDisplay();
    // Selects that entry and tells the delegate; nothing outside the list or
    // while locked.
    void changeToModeWithIndex(long index);
    void layoutSubviews() override;

    long numberOfItems(pf::CollectionView&, long) override { return long(modeList.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView&, pf::IndexPath path) override;

private:
    void setupScrollViewWithMode(long mode, double height);
    void setupCollectionViewWithMode(long mode, double bottomHeight);
    long indexInModeList(long mode) const;
    pf::ScrollPosition listScrollPosition() const;

    bool isOnlyMode_ = false;
    long currentIndex_ = 0;
    std::shared_ptr<DXScanModeScrollView> scrollView_;
    std::shared_ptr<pf::CollectionView> collectionView_;
    pf::ViewPtr centerView_;
    double laidOutListHeight_ = 0;
};
