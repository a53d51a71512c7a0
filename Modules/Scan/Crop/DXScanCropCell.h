#pragma once
// One page of the crop screen's pager: the entry it stands for, and the cell
// that shows the page's original (reduced to the screen's pixel width), lays
// the crop editor exactly over it, converts corners between the record's
// image coordinates and the editor's, and gives the editor magnetic points
// (the page's own corners, then the turning points found on the image).

#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Modules/Scan/Crop/DXCropView.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DXScanCropCellModel {
public:
    // The entry for page `index` of `model`: its name and a copy of its record
    // (a new empty record when the document has none).
    DXScanCropCellModel(const DXImageFolderAggPtr& model, long index);

    std::optional<std::string> name;
    DXImageFolderImageInfoObjPtr info;
    long index = 0;
    bool isExtraInfo() const { return info && info->isExtraInfo(); }
};
using DXScanCropCellModelPtr = std::shared_ptr<DXScanCropCellModel>;

class DXScanCropCell : public pf::CollectionViewCell, public DXCropViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "DXScanCropCell";
    static constexpr double kHitMargin = 16;

    explicit DXScanCropCell(pf::Rect frame = {});
    std::string className() const override { return "DXScanCropCell"; }

    const std::shared_ptr<pf::ImageView>& zoomableView();
    const std::shared_ptr<DXCropView>& cropView();
    bool showCropView() const { return cropView_ && !cropView_->isHidden(); }
    void setShowCropView(bool show);

    const DXScanCropCellModelPtr& cellModel() const { return cellModel_; }
    long index() const { return index_; }
    const DXImageFolderAggPtr& model() const { return model_; }
    double scale() const { return scale_; }

    std::function<void(long position, const DXImageFolderImageInfoObjPtr& info)> updatedBlock;
    std::function<void(bool success)> didCropBack;

    // Stores the entry, its position and the document, then loads the page
    // image on a global queue; a result for a position the cell no longer
    // shows is dropped.
    void setCellModel(const DXScanCropCellModelPtr& cellModel, long index, const DXImageFolderAggPtr& model);
    void setFitImageWithImage(const pf::ImagePtr& image);
    void refreshCropPoints();
    // Record (original image) point to editor point, and back (clamped to
    // the displayed image).
    pf::Point convertPoint(pf::Point recordPoint) const;
    pf::Point scalePoint(pf::Point viewPoint) const;
    void calculateFinalModifyDictionay();
    void didFinishTransitionSize();

    void cropViewDidEndCrop(DXCropView& cropView, bool success) override;
    pf::View* hitTest(pf::Point p) override;
    void layoutSubviews() override;

private:
    void setupUI();
    double fitScale() const;

    std::shared_ptr<pf::ImageView> zoomableView_;
    std::shared_ptr<DXCropView> cropView_;
    DXScanCropCellModelPtr cellModel_;
    long index_ = -1;
    DXImageFolderAggPtr model_;
    // The page the cell last ran turning-point detection for: the gate opens
    // again for every page, so magnetic points always belong to the page shown.
    std::optional<std::string> lastDetectPage_;
    const DXImageFolderAgg* lastDetectModel_ = nullptr;
    double scale_ = 1;
    pf::Size fittedFor_;
};
