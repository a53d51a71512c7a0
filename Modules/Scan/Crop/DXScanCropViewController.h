#pragma once
// The crop screen: pages through the pages a scan added to its document, lets
// the user correct each page's corners, retake or delete a page, and on done
// renders every page from its original (perspective correction and the
// default filter, or the card composition in ID-card mode), writes the
// results into the document and hands on to the document preview.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Scan/Crop/DXScanCropCell.h"
#include "Modules/Scan/Crop/DXScanCropCollectionView.h"
#include "Modules/Scan/DXScanEasyCameraViewController.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

class DXScanCropViewController;

// All optional.
class DXScanCropViewControllerDelegate {
public:
    virtual ~DXScanCropViewControllerDelegate() = default;
    virtual void onCropEditFinish(DXScanCropViewController& crop) {}
    virtual void onCropEditCancel(DXScanCropViewController& crop) {}
    virtual void onCropEditClose(DXScanCropViewController& crop) {}
    virtual void onCropEditUpdateModel() {}
    virtual void onScanFlowFinished() {}
};

class DXScanCropViewController : public pf::ViewController,
                                 public pf::CollectionViewDataSource,
                                 public pf::CollectionViewDelegate,
                                 public DXScanEasyCameraViewControllerDelegate,
                                 public DXNavigationControllerShouldReturnProtocol {
public:
    // Bottom-row tags.
    enum BottomButton : int { Close = 0, Retake = 1, Delete = 2, Done = 3 };
    static constexpr double kBottomGuardSeconds = 1.0;
    static constexpr double kTappedButtonScale = 1.15;

    // What the preview hand-off receives: the document, the page to show and,
    // when the current page was rendered, its frame on this screen and its
    // images for the capture-to-page transition.
    struct PreviewRequest {
        DXImageFolderAggPtr model;
        long index = 0;
        pf::Rect frame;
        pf::ImagePtr originImage, croppedImage, resultImage;
    };
    // Opens the document preview from the crop screen; the app installs the
    // preview module's. Without one the screen pushes a plain page titled
    // with the document's name.
    static std::function<void(DXScanCropViewController& from, const PreviewRequest& request)>& previewOpener();

    DXScanCropViewController(DXImageFolderAggPtr model, long initializeCount, long scanMode, bool isImport);
    std::string className() const override { return "DXScanCropViewController"; }

    std::weak_ptr<DXScanCropViewControllerDelegate> delegate;
    const DXImageFolderAggPtr& model() const { return model_; }
    long initializeCount() const { return initializeCount_; }
    long scanMode() const { return scanMode_; }
    bool isImport() const { return isImport_; }
    long currentIndex() const { return currentIndex_; }
    const std::vector<DXScanCropCellModelPtr>& modelItems() const { return modelItems_; }
    bool isCroped() const { return isCroped_; }
    // The filter-choice step after cropping; off in the shipped app.
    static bool& filterStepEnabled();
    bool isEnableFilterVc() const { return filterStepEnabled(); }

    // Views, for the owner's tests and the host's scripts.
    const std::shared_ptr<DXScanCropCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<DXScanCropViewLayout>& layout() const { return layout_; }
    const std::shared_ptr<pf::Label>& indexLabel() const { return indexLabel_; }
    const std::shared_ptr<pf::Button>& checkLeftButton() const { return checkLeftButton_; }
    const std::shared_ptr<pf::Button>& checkRightButton() const { return checkRightButton_; }
    const std::shared_ptr<pf::Button>& saveButton() const { return saveButton_; }
    const std::shared_ptr<pf::ImageView>& bottomView() const { return bottomView_; }
    std::shared_ptr<pf::Button> bottomButton(int tag) const;
    std::shared_ptr<DXScanCropCell> cellAt(long position) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool dx_shouldNavigationReturn() override { return false; }

    void updateTransitionLayout(pf::Size size);
    void updateImageIndexLabel(long position);
    void triggerCheckAction(int tag);
    void onClickBottomButton(pf::Button& button);
    void deleteIndexImage(long position);
    void deleteCurrentIndexImage() { deleteIndexImage(currentIndex_); }
    void finishButtonClicked();
    void updateIndex(long position, const DXImageFolderImageInfoObjPtr& info);
    void finishRetakeAcionWithImage(const pf::ImagePtr& image, const DXImageFolderImageInfoObjPtr& info, long index);

    // Pager.
    long numberOfItems(pf::CollectionView& cv, long section) override;
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;

    // Retake screen.
    void scannerWillProcess(DXScanEasyCameraViewController& scanner, const pf::ImagePtr& image,
                            const Quadrilateral& quad, std::function<void(bool)> completion) override;
    void scannerDidFinish(DXScanEasyCameraViewController& scanner, bool finished, bool isImport) override;
    void scannerWillLayoutTo(DXScanEasyCameraViewController&, pf::Size) override {}
    bool scannerShouldClose(DXScanEasyCameraViewController& scanner) override;
    void scannerDidLoadView(DXScanEasyCameraViewController&) override {}

private:
    std::shared_ptr<DXScanCropViewController> self();
    void setupNavView();
    void setupCollectionView();
    void setupBottomView();
    void loadModelItems();
    void reloadCropViewDisplay();
    void cancelButtonClicked();
    void clearAllImages();
    void showDeleteSheet(pf::Button& button);
    void showRetakeCamera();
    void saveEditedImage();
    std::vector<DXScanCropCellModelPtr> preMergeExtraModelImages() const;
    void finishScan();
    void gotoPreviewController();
    void onCellCropEnded(bool success);
    // The list position of the entry that stands for document page `index`.
    long positionForDocumentIndex(long index) const;
    void trackEvent(const std::string& name, const pf::Dictionary& properties = {});

    DXImageFolderAggPtr model_;
    long initializeCount_ = 0;
    long scanMode_ = 1;
    bool isImport_ = false;
    long currentIndex_ = 0;
    std::vector<DXScanCropCellModelPtr> modelItems_;
    bool isCroped_ = false;
    bool isLayoutChanged_ = false;
    pf::ImagePtr currentOriginImage_, currentCropImage_, currentFilterImage_;
    std::mutex currentImagesMutex_;  // the save job sets them off the main thread

    std::shared_ptr<pf::View> navView_;
    std::shared_ptr<pf::Label> topTitleLabel_;
    std::shared_ptr<DXScanCropCollectionView> collectionView_;
    std::shared_ptr<DXScanCropViewLayout> layout_;
    std::shared_ptr<pf::Label> indexLabel_;
    std::shared_ptr<pf::Button> checkLeftButton_, checkRightButton_;
    std::shared_ptr<pf::ImageView> bottomView_;
    std::vector<std::shared_ptr<pf::Button>> bottomButtons_;
    std::shared_ptr<pf::Button> saveButton_;
};
