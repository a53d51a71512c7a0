#pragma once
// Greeting-card mode: a strip of card styles over the shutter and a card
// window over the camera preview that shows the chosen style's preview, then
// its assisting picture with the hint "Scan handwritten messages" on the
// style's text area. A shot cuts the photo under the text area, separates the
// ink from the paper and lays it into the style's background; the composed
// card becomes a finished page (style 3) that skips the crop screen. Live
// page detection is off while the mode is current: it takes the frames and
// does nothing with them.

#include "Modules/Scan/ScanMode/DXScanBasicModeViewController.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardGuideView.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModel.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <optional>
#include <vector>

class DXScanGreetingCardModeController : public DXScanBasicModeViewController,
                                         public pf::CollectionViewDataSource,
                                         public pf::CollectionViewDelegate {
public:
    static constexpr const char* kGuideShownKey = "kScanCameraGreetingGuideShown";
    static constexpr const char* kHintText = "Scan handwritten messages";
    static constexpr const char* kStartEvent = "dx_1_1_scan_greeting_start";
    static constexpr const char* kSuccessEvent = "dx_1_1_scan_greeting_succ";
    static constexpr double kStripHeight = 72;
    // Between the strip and the control area when no mode bar lies between.
    static constexpr double kStripGap = 35;
    static constexpr double kItemSide = 48;
    static constexpr double kDissolveSeconds = 0.2;
    static constexpr double kHintDelaySeconds = 0.8;
    // Card pages keep the unfiltered picture.
    static constexpr long kCardFilterType = 1;

    std::string className() const override { return "DXScanGreetingCardModeController"; }

    const pf::ViewPtr& contentView() const { return contentView_; }
    const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<pf::CollectionView>& collectionView();
    const std::shared_ptr<DXCaptureView>& captureView();
    const pf::ViewPtr& tipsView();
    const std::shared_ptr<pf::Button>& cancelButton();
    pf::Size maxImageSize() const { return maxImageSize_; }
    long currentIndex() const { return currentIndex_; }
    const std::vector<DXScanGreetingCardModelPtr>& list();
    // The guide of the first start, while it exists.
    const std::shared_ptr<DXScanGreetingCardGuideView>& guideView() const { return guide_; }

    // The card window's size for a style: its card size fitted into `area`
    // (0 × 0 when a side of the area is below 1 point).
    static pf::Size fittedSize(pf::Size imageSize, pf::Size area);
    // The style's text area in the window's coordinates.
    static pf::Rect scaledTextRect(const DXScanGreetingCardModel& style, pf::Size fitted);

    long mode() const override { return long(DXScanMode::greetingCard); }
    void viewDidLoad() override;
    void resetCustomCropArea() override;
    void onScanWillCaptureWithIsAuto(bool isAuto) override;
    void onScanSuccessWithIsImport(bool, long) override {}
    void attach() override;
    void disattach() override;
    void updateCaptureStateWithIsHold(bool, unsigned long, long, const QuadrilateralPtr&) override {}
    bool handlesSampleBuffer() const override { return true; }

    void cancelButtonAction();
    // The shutter's tap: a bare photo, composed into a card, appended as a page.
    void captureCard();
    // Photo to card (none when anything is missing); the completion runs on
    // the main queue.
    void makeImage(const pf::ImagePtr& photo, std::function<void(pf::ImagePtr card)> completion);
    void appendCard(const pf::ImagePtr& card);

    // Strip.
    long numberOfItems(pf::CollectionView&, long) override { return long(list().size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    std::optional<pf::EdgeInsets> insetForSection(pf::CollectionView&, long) override {
        return pf::EdgeInsets{12, 20, 12, 20};
    }
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;

private:
    std::weak_ptr<DXScanGreetingCardModeController> weakSelf();
    // The style of the strip's selected item, if any.
    DXScanGreetingCardModelPtr selectedStyle();
    void selectFirstStyle();
    void placeTips(pf::Rect textArea);
    // Shows `image` in the card window through a cross-dissolve.
    void dissolveTo(const pf::ImagePtr& image, std::function<void()> completion);
    void loadCover(const std::shared_ptr<pf::ImageView>& target, const std::string& cover);

    pf::ViewPtr contentView_ = pf::makeView<pf::View>();
    std::shared_ptr<pf::ImageView> imageView_ = pf::makeView<pf::ImageView>();
    std::shared_ptr<pf::CollectionView> collectionView_;
    std::shared_ptr<DXCaptureView> captureView_;
    pf::ViewPtr tipsView_;
    std::shared_ptr<pf::Label> tipsLabel_;
    std::shared_ptr<pf::Button> cancelButton_;
    pf::Size maxImageSize_{0, 0};
    long currentIndex_ = -1;
    std::optional<std::vector<DXScanGreetingCardModelPtr>> list_;
    std::shared_ptr<DXScanGreetingCardGuideView> guide_;
    pf::ConstraintPtr imageWidth_, imageHeight_;
    std::vector<pf::ConstraintPtr> tipsConstraints_;
};
