#pragma once
// The filter-choice screen: after cropping, the user gives every page of the
// scan one of the page filters (or one filter to all pages), then the pages
// are rendered and written back into the document and the preview opens.
// Page previews are rendered in the background at screen width and kept in a
// small cache keyed by position and filter; the strip shows the current page
// under every filter.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Scan/Filter/DXScanFilterCells.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DXScanFilterViewControllerDelegate {
public:
    virtual ~DXScanFilterViewControllerDelegate() = default;
    virtual void onScanFlowFinished() = 0;
};

// The page-preview cache: at most `limit` previews, one per position. When
// full, the entry farthest on the side away from the page being stored goes.
class DXScanFilterPreviewCache {
public:
    static std::string previewCacheKey(long filterType, long position);

    explicit DXScanFilterPreviewCache(long limit) : limit_(limit) {}
    long limit() const { return limit_; }
    // `current` is the screen's current position when the preview is stored.
    void storePreview(const pf::ImagePtr& image, long position, long filterType, long current);
    pf::ImagePtr lookup(long filterType, long position) const;
    void clear();
    std::vector<std::pair<long, std::string>> keys() const;
    std::size_t size() const;

private:
    long limit_;
    mutable std::mutex lock_;
    std::map<std::string, pf::ImagePtr> limitedCache_;
    std::vector<std::pair<long, std::string>> limitedCacheKeys_;
};

class DXScanFilterViewController : public pf::ViewController,
                                   public pf::CollectionViewDataSource,
                                   public pf::CollectionViewDelegate,
                                   public DXScanFilterIndexChangeDelegate {
public:
    static constexpr const char* kTipShownKey = "scan_filter_tip_view_shown";
    static constexpr const char* kTipText = "Try it now!";
    static constexpr const char* kPageCellIdentifier = "DXScanFilterCell";
    static constexpr const char* kItemCellIdentifier = "DXScanFilterItemCell";
    static constexpr double kThumbnailSide = 512;
    static constexpr double kSwipeShowDelay = 0.5;
    static constexpr std::uint64_t kLargeMemory = 2147483648ull;

    // Opens the document preview once the pages are saved; the app installs
    // the preview module's. Without one nothing opens.
    static std::function<void(DXScanFilterViewController& from, const DXImageFolderAggPtr& model, long index)>&
    previewOpener();
    // Counts page-preview renders, for callers measuring what the cache saves.
    static std::atomic<long>& renderCount();

    DXScanFilterViewController(DXImageFolderAggPtr model, long initialCount);
    ~DXScanFilterViewController() override;
    std::string className() const override { return "DXScanFilterViewController"; }

    std::weak_ptr<DXScanFilterViewControllerDelegate> jumpDelegate;

    long limitCacheCount() const { return cache_.limit(); }
    const DXImageFolderAggPtr& model() const { return model_; }
    long initialCount() const { return initialCount_; }
    long currentCellIndex() const { return currentCellIndex_; }
    bool isUpdateFinished() const { return isUpdateFinished_; }
    bool isApplyAll() const { return isApplyAll_; }
    long currentFilterType() const { return currentFilterType_; }
    const std::vector<long>& selectedFilters() const { return selectedFilters_; }
    const std::vector<std::pair<DXFilterItemViewData, pf::ImagePtr>>& filterItems() const { return filterItems_; }
    DXScanFilterPreviewCache& previewCache() { return cache_; }
    long defaultFilter() const;

    const std::shared_ptr<pf::Label>& indexLabel() const { return indexLabel_; }
    const std::shared_ptr<pf::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<pf::CollectionView>& thumbCollectionView() const { return thumbCollectionView_; }
    const std::shared_ptr<pf::ImageView>& checkLeft() const { return checkLeft_; }
    const std::shared_ptr<pf::ImageView>& checkRight() const { return checkRight_; }
    const std::shared_ptr<pf::Button>& applyButton() const { return applyButton_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<pf::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<DXScanFilterTipView>& tipView() const { return tipView_; }
    const std::shared_ptr<DXScanFilterViewFlowLayout>& layout() const { return layout_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning();

    void backAction();
    void nextAction();
    void applyAction();
    void triggerSetpAction(int tag);
    void indexChanged(long index) override;
    void scrollViewDidEndDecelerating(pf::ScrollView& scrollView) override;

    long numberOfItems(pf::CollectionView& cv, long section) override;
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;

    void moveToPage(long position, bool reload);
    void selectFilterItem(long index, bool render);
    void saveAllPages(std::function<void()> completion);
    void jumpToPreview();
    void notifyScanFlowFinished();
    void updateItemSize(pf::Size size);
    void showTipIfNeeded();

    // Background rendering.
    void loadPagePreviews(bool showLoading);
    void loadFilterThumbnails();
    void renderPage(long position, bool showLoading);
    // The positions a preview pass renders around `current`: from
    // max(current - (limit - 1) / 2, 0), at most `limit` of them.
    static std::vector<long> previewWindow(long current, long count, long limit);

private:
    std::shared_ptr<DXScanFilterViewController> self();
    pf::ImagePtr renderPreview(long position, long filterType) const;
    void deliverToPage(long position, const pf::ImagePtr& image, bool animated);
    void updateCounter(long position);
    void hideTip();
    long stripIndexForType(long type) const;
    void trackEvent(const std::string& name, const pf::Dictionary& properties = {});

    DXImageFolderAggPtr model_;
    long initialCount_ = 0;
    long currentCellIndex_ = 0;
    bool isUpdateFinished_ = true;
    long currentFilterType_ = 1;
    bool isApplyAll_ = false;
    std::vector<long> selectedFilters_;
    std::vector<std::pair<DXFilterItemViewData, pf::ImagePtr>> filterItems_;
    DXScanFilterPreviewCache cache_;
    pf::Size itemSize_;

    std::shared_ptr<pf::Label> indexLabel_;
    std::shared_ptr<DXScanFilterViewFlowLayout> layout_;
    std::shared_ptr<pf::CollectionView> collectionView_, thumbCollectionView_;
    std::shared_ptr<pf::ImageView> checkLeft_, checkRight_;
    std::shared_ptr<pf::Button> applyButton_, backButton_, nextButton_;
    std::shared_ptr<DXScanFilterTipView> tipView_;
};
