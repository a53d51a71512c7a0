#pragma once
// ID-card mode: a fixed card-shaped box on the preview instead of page
// detection, a strip of card styles above the shutter, and one page per
// shot whose record carries the card style, size, radius and margin; a
// two-sided style takes the front, then the back (an extra page that the
// crop screen joins to the front and composes onto one page).

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardStyleModel.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"

#include <vector>

// The controller is its style strip's data source and delegate.
class DXScanIdCardModeController : public DXScanBasicModeViewController,
                                   public pf::CollectionViewDataSource,
                                   public pf::CollectionViewDelegate {
public:
    static constexpr double kStripHeight = 92;
    static constexpr double kItemWidth = 60;
    static constexpr double kItemHeight = 80;
    static constexpr double kItemSpacing = 5;
    static constexpr double kStripSideInset = 20;
    static constexpr double kStripTopInset = 12;
    // Card pages are filtered like the other card paths.
    static constexpr long kCardFilterType = 1;

    std::string className() const override { return "DXScanIdCardModeController"; }

    const std::shared_ptr<DXCaptureView>& captureView();
    const std::shared_ptr<pf::Button>& cancelButton();
    const std::shared_ptr<pf::Button>& importButton();
    const std::vector<DXScanIdCardStyleModel>& list();
    const DXScanIdCardStyleModel& currentStyle();
    const std::shared_ptr<pf::CollectionView>& collectionView();
    long leftCaptureTimes() const { return leftCaptureTimes_; }
    bool hasCaputredImage() { return cancelButton()->isSelected(); }
    // The hint the card box shows now.
    std::string currentHint();

    long mode() const override { return long(DXScanMode::idCard); }
    void viewDidLoad() override;
    void resetCustomCropArea() override;
    void onScanWillCaptureWithIsAuto(bool isAuto) override;
    void onScanSuccessWithIsImport(bool isImport, long count) override;
    void attach() override;
    void disattach() override;
    void updateCaptureStateWithIsHold(bool, unsigned long, long, const QuadrilateralPtr&) override {}
    void resetCurrentStatus() override;
    void refreshViewDisplay() override;

    void captureViewAction();
    void importButtonAction();
    void cancelButtonAction();
    void selectStyle(std::size_t index);
    // A new screen size refits the strip's width.
    void viewWillTransitionToSize(pf::Size size);

    long numberOfItems(pf::CollectionView&, long) override { return long(list().size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView&, pf::IndexPath path) override { selectStyle(std::size_t(path.item)); }
    std::optional<pf::EdgeInsets> insetForSection(pf::CollectionView&, long) override {
        return pf::EdgeInsets{kStripTopInset, kStripSideInset, 0, kStripSideInset};
    }

private:
    DXScanProcessStep pageStep();
    void setStripEnabled(bool on);
    // The strip's width for the number of styles, at most the room it has.
    double stripWidth();
    std::weak_ptr<DXScanIdCardModeController> weakSelf();

    std::shared_ptr<DXCaptureView> captureView_;
    std::shared_ptr<pf::Button> cancelButton_, importButton_;
    std::shared_ptr<pf::CollectionView> collectionView_;
    pf::ConstraintPtr stripWidth_;
    bool fullScreen_ = false;
    std::optional<std::vector<DXScanIdCardStyleModel>> list_;
    std::size_t current_ = 0;
    long leftCaptureTimes_ = 1;
};
