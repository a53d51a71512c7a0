#pragma once
// The in-app photo picker: a three-column grid of the photo library (or of
// one album chosen in the drop-down under the title), picked by tap or by a
// sideways swipe, each pick numbered in picking order. The import button
// hands the pick to the delegate; the back button closes. `limitCount`
// makes the pick import as soon as it reaches that size; `maxSelectCount`
// (remote "import_photos_max_count", else 100) is the largest pick.

#include "Platform/Photos/PHAssetCollection.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ViewController.h"
#include "Utils/KPImagePicker/Views/KPAlbumListView.h"
#include "Utils/KPImagePicker/Views/KPImageCollectionCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KPAlbumImagesController;

class KPAlbumImagesControllerDelegate {
public:
    virtual ~KPAlbumImagesControllerDelegate() = default;
    virtual void kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images, KPAlbumImagesController& controller) = 0;
    virtual void kp_onCloseWithController(KPAlbumImagesController& controller) = 0;
    virtual void kp_onAnalysisEventWithEvent(const std::string& event, const std::optional<pf::Dictionary>& params) = 0;
    virtual bool kp_onShouldImportFinshWithImages(const std::vector<pf::PHAssetPtr>& images,
                                                  KPAlbumImagesController& controller) = 0;
    virtual void kp_onSelectWithImages(const std::vector<pf::PHAssetPtr>& images, KPAlbumImagesController& controller) = 0;
};

class KPBaseViewController : public pf::ViewController {
public:
    // An alert on this screen: the cancel action first, then the confirm one.
    void showAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                   const std::optional<std::string>& cancelTitle, const std::optional<std::string>& confirmTitle,
                   std::function<void()> cancelHandler, std::function<void()> confirmHandler);
};

class KPAlbumImagesController : public KPBaseViewController,
                                public pf::CollectionViewDataSource,
                                public pf::CollectionViewDelegate,
                                public pf::GestureRecognizerDelegate,
                                public pf::PHPhotoLibraryChangeObserver {
public:
    static constexpr const char* kMaxCountConfigKey = "import_photos_max_count";
    static constexpr long kDefaultMaxSelectCount = 100;
    static constexpr const char* kSelectEvent = "dx_1_2_import_select";
    static constexpr const char* kImportEvent = "dx_1_2_import_import";
    static constexpr const char* kCancelEvent = "dx_1_2_import_cancel";
    static constexpr double kColumnSpace = 4;
    static constexpr long kColumnCount = 3;
    static constexpr double kHoldStillBand = 22;
    static constexpr double kAutoScrollDuration = 0.66;
    static constexpr double kThumbnailSide = 100;

    static std::shared_ptr<KPAlbumImagesController> make();
    KPAlbumImagesController();
    ~KPAlbumImagesController() override;
    std::string className() const override { return "KPAlbumImagesController"; }

    std::weak_ptr<KPAlbumImagesControllerDelegate> delegate;
    bool includeICloud = true;
    long limitCount = 0;
    bool imageOnly = false;
    bool videoOnly = false;

    // Screen callbacks.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions.
    void clickTitleButton();
    void saveImportPhotos();
    void closeImportPhotos();
    // The swipe: the gesture's state and the touch in the grid's coordinates.
    void didPanToSelect(pf::GestureState state, pf::Point p);
    void loadAlbumAssets();

    // Grid.
    long numberOfItems(pf::CollectionView& cv, long section) override { return long(allAssetArray.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;
    std::optional<pf::EdgeInsets> insetForSection(pf::CollectionView& cv, long section) override;
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer& g) override;
    void photoLibraryDidChange() override;

    // State, as the screen keeps it.
    std::shared_ptr<pf::Button> naviTitleButton, naviRightButton, naviLeftButton;
    std::shared_ptr<pf::CollectionView> photoCollectionView;
    std::shared_ptr<KPAlbumListView> albumsView;
    pf::PHAssetCollectionPtr selectedCollection;
    std::vector<pf::PHAssetPtr> allAssetArray;
    std::vector<pf::PHAssetPtr> selectedAssetArray;
    bool isSaving = false;
    bool didClickImport = false;
    bool didClosed = false;
    long maxSelectCount = kDefaultMaxSelectCount;
    double itemHeight = 0;
    std::shared_ptr<pf::PanGestureRecognizer> photoSelectGesture;

    // "import_photos_max_count" as the largest pick: a decimal above 0, else 100.
    static long maxSelectCountFromConfig(const std::optional<std::string>& value);

private:
    void handleAuthorization(pf::PHAuthorizationStatus status);
    void showPermissionAlert();
    void refreshImportButton();
    void showLimitAlert();
    void sendEvent(const std::string& event);
    void autoScroll(pf::Point p);
    std::shared_ptr<KPImageCollectionCell> visibleCell(long item) const;
    void albumChosen(const pf::PHAssetCollectionPtr& album);
    std::shared_ptr<KPAlbumImagesController> self();

    std::optional<pf::IndexPath> lastSelectedIndexPath_;
    std::optional<long> currentSelectStartIndex_;
    pf::Point currentSelectStartPoint_;
    bool currentSelectHoldStill_ = false;
    std::size_t lastSelectedAssetCount_ = 0;
    // Assets picked during the current swipe, in the order picked.
    std::vector<pf::PHAssetPtr> swipePicked_;
};
