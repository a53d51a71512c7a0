/*
 * Loads a page's original on a global queue, scales it down when it is wider than the screen's
 * pixels, and on the main queue fits it into the cell and lays the crop editor over it. Corners
 * travel from the entry's record to the editor through convertPoint, and back through scalePoint
 * when a crop ends well. Both conversions rest on scale_, the reduction made at load, and on the
 * fit scale of the image view, so the image and scale_ have to be in place before
 * refreshCropPoints runs.
 */
#include "Modules/Scan/Crop/DXScanCropCell.h"

#include "AppFrame/Toolbox/DXCommonTools.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Platform/Foundation/Dispatch.h"

#include <algorithm>


DXScanCropCellModel::DXScanCropCellModel(const DXImageFolderAggPtr& model, long i) : index(i) {
    if (model) {
        name = model->nameWithIndex(i);
        // The copy lets a drag change corners in this entry while the document's own record stays
        // as it is until the save.
        if (auto record = model->imageModifiedInfoWithIndex(i)) info = record->copy();
    }
    // refreshCropPoints reads info without a null check, so it must not stay empty.
    if (!info) info = std::make_shared<DXImageFolderImageInfoObj>();
}

DXScanCropCell::DXScanCropCell(pf::Rect frame) : pf::CollectionViewCell(frame) { setupUI(); }

const std::shared_ptr<pf::ImageView>& DXScanCropCell::zoomableView() {
    if (!zoomableView_) {
        zoomableView_ = pf::makeView<pf::ImageView>();
        zoomableView_->setContentMode(pf::ContentMode::ScaleAspectFit);
        zoomableView_->setClipsToBounds(true);
        zoomableView_->setUserInteractionEnabled(true);
    }
    return zoomableView_;
}

const std::shared_ptr<DXCropView>& DXScanCropCell::cropView() {
    if (!cropView_) {
        // Starts hidden, because the pager shows the editor on the current page alone, through
        // setShowCropView.
        cropView_ = std::make_shared<DXCropView>(true, pf::Rect{});
        cropView_->setHidden(true);
    }
    return cropView_;
}

void DXScanCropCell::setupUI() {
    contentView()->addSubview(zoomableView());
    contentView()->addSubview(cropView());
}

void DXScanCropCell::setShowCropView(bool show) {
    cropView()->setHidden(!show);
    if (show && !cropView_->delegate.lock()) {
        // Needs the shared owner, so it is set on first use, not in the constructor.
        cropView_->delegate = std::static_pointer_cast<DXScanCropCell>(shared_from_this());
    }
}

void DXScanCropCell::setCellModel(const DXScanCropCellModelPtr& cellModel, long index, const DXImageFolderAggPtr& model) {
    cellModel_ = cellModel;
    index_ = index;
    model_ = model;
    if (!cropView()->delegate.lock()) cropView_->delegate = std::static_pointer_cast<DXScanCropCell>(shared_from_this());
    if (!cellModel || !cellModel->name || !model) return;
    std::weak_ptr<DXScanCropCell> weakSelf = std::static_pointer_cast<DXScanCropCell>(shared_from_this());
    std::string name = *cellModel->name;
    // The load keeps the position it was asked for. If the cell is reused for position 4 while
    // position 2 still loads, asked is 2 and index_ is 4, and the late image is dropped.
    long asked = index;
    pf::DispatchQueue::global(pf::DispatchQueue::QoS::UserInitiated)->async([weakSelf, model, name, asked] {
        pf::ImagePtr original = model->originalImageWithName(name, true);
        pf::ImagePtr display = original;
        double factor = 1;
        if (original) {
            // Show at most the screen's width in pixels; the save renders from the original.
            double limit = DXUIDesign::size().width * DXUIDesign::scale();
            // With a limit of 1200, a 3000 x 4000 original is asked for at 1200 x 1600 and factor
            // becomes 0.4. The factor is taken from the width that came back, so it matches the
            // image shown; if the reduction fails, the original is shown with factor 1.
            pf::Size s = original->size();
            if (s.width > limit && s.width > 0) {
                display = DXFilter::dxext_imageCompressWithMaxWidth(original, limit, limit * s.height / s.width);
                if (display) factor = display->size().width / s.width;
                else display = original;
            }
        }
        pf::DispatchQueue::main()->async([weakSelf, display, factor, asked] {
            auto self = weakSelf.lock();
            if (!self || self->index_ != asked || !display) return;
            // The order matters: convertPoint needs both scale_ and the fitted image view, and
            // refreshCropPoints calls it.
            self->scale_ = factor;
            self->setFitImageWithImage(display);
            self->refreshCropPoints();
        });
    });
}

void DXScanCropCell::setFitImageWithImage(const pf::ImagePtr& image) {
    zoomableView()->setImage(image);
    if (!image) return;
    pf::Size content = contentView()->bounds().size;
    // With f at 0.25, a 1200 x 1600 image takes 300 x 400 and sits 50 down in a 300 x 500 cell.
    double f = DXCommonTools::checkFitScaleWithSize(image->size(), content);
    pf::Size shown{image->size().width * f, image->size().height * f};
    zoomableView_->setFrame({(content.width - shown.width) / 2, (content.height - shown.height) / 2, shown.width,
                             shown.height});
    // The transform is cleared before the frame is set and copied from the image view afterwards,
    // so the frame is not assigned under an old transform.
    cropView()->setTransform(pf::AffineTransform::identity());
    cropView_->setFrame(zoomableView_->convertRectTo(zoomableView_->bounds(), contentView().get()));
    cropView_->setTransform(zoomableView_->transform());
    cropView_->setMagnifierBGView(zoomableView_);
    // layoutSubviews compares against this size, so a layout pass at an unchanged size does not
    // refit the page.
    fittedFor_ = content;
}

double DXScanCropCell::fitScale() const {
    // Without an image the answer is 1, which keeps the division in scalePoint defined.
    if (!zoomableView_ || !zoomableView_->image()) return 1;
    return DXCommonTools::checkFitScaleWithSize(zoomableView_->image()->size(), zoomableView_->bounds().size);
}

// With scale_ 0.4 and fit scale 0.25, the record point (1000, 500) becomes (100, 50) in the
// editor.
pf::Point DXScanCropCell::convertPoint(pf::Point p) const {
    double f = fitScale();
    return scale_ > 0 ? p * (f * scale_) : p * f;
}

// Undoes convertPoint in reverse: (100, 50) goes to (400, 200) in the shown image and (1000, 500)
// in the original. Clamping comes first, in view units, so a handle at x 310 over an image 300
// wide is stored as 3000, the original's edge.
pf::Point DXScanCropCell::scalePoint(pf::Point p) const {
    pf::Rect b = zoomableView_ ? zoomableView_->bounds() : pf::Rect{};
    double f = fitScale();
    pf::Point q{std::clamp(p.x, 0.0, b.width()), std::clamp(p.y, 0.0, b.height())};
    q = q * (1 / f);
    if (scale_ > 0) q = q * (1 / scale_);
    return q;
}

void DXScanCropCell::refreshCropPoints() {
    if (!zoomableView_ || !zoomableView_->image() || !cellModel_) return;
    const auto& info = cellModel_->info;
    std::vector<pf::Point> corners{convertPoint(info->topLeft()), convertPoint(info->topRight()),
                                   convertPoint(info->bottomLeft()), convertPoint(info->bottomRight())};
    cropView()->drawWithTopLeft(corners[0], corners[1], corners[2], corners[3]);
    if (model_.get() == lastDetectModel_ && cellModel_->name == lastDetectPage_) return;
    // Noted before detection starts, so another call for the same page does not start a second run
    // while the first is working.
    lastDetectModel_ = model_.get();
    lastDetectPage_ = cellModel_->name;
    cropView_->setMagneticPoints(corners);
    pf::ImagePtr shown = zoomableView_->image();
    std::weak_ptr<DXScanCropCell> weakSelf = std::static_pointer_cast<DXScanCropCell>(shared_from_this());
    const DXImageFolderAgg* document = model_.get();
    auto page = cellModel_->name;
    RectangleDetectTool::detectAllTurningPointsWithImage(shown, [weakSelf, shown, document, page, corners](std::vector<std::vector<pf::Point>> lists) {
        auto self = weakSelf.lock();
        // The result counts only if the same image object, document and page name are still in
        // place, since a reused cell may have moved on during detection.
        if (!self || self->zoomableView()->image() != shown || self->model_.get() != document ||
            !self->cellModel_ || self->cellModel_->name != page)
            return;
        double f = self->fitScale();
        std::vector<pf::Point> points = corners;
        // Detection ran on the shown image, so its points need the fit scale alone and not scale_.
        for (const auto& list : lists)
            for (const auto& p : list) points.push_back(p * f);
        self->cropView()->setMagneticPoints(std::move(points));
    });
}

void DXScanCropCell::calculateFinalModifyDictionay() {
    if (!cellModel_ || !cropView_) return;
    // The record is changed in place, and updatedBlock then receives that same object.
    auto& info = cellModel_->info;
    info->setTopLeft(scalePoint(cropView_->topLeft()));
    info->setTopRight(scalePoint(cropView_->topRight()));
    info->setBottomLeft(scalePoint(cropView_->bottomLeft()));
    info->setBottomRight(scalePoint(cropView_->bottomRight()));
    if (updatedBlock) updatedBlock(index_, info);
}

// A failed crop leaves the stored corners as they were, but didCropBack still hears of it.
void DXScanCropCell::cropViewDidEndCrop(DXCropView&, bool success) {
    if (success) calculateFinalModifyDictionay();
    if (didCropBack) didCropBack(success);
}

pf::View* DXScanCropCell::hitTest(pf::Point p) {
    if (isHidden() || !isUserInteractionEnabled()) return pf::CollectionViewCell::hitTest(p);
    // The area is grown by 16 on each side so that a handle on the page's edge can be caught from
    // just outside it.
    pf::Rect area = contentView()->frame().insetBy(-kHitMargin, -kHitMargin);
    if (cropView_ && !cropView_->isHidden() && area.contains(p)) {
        if (pf::View* hit = cropView_->hitTest(cropView_->convertPointFrom(p, this))) return hit;
    }
    return pf::CollectionViewCell::hitTest(p);
}

void DXScanCropCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    // A cell laid out at a new size refits its page (the platform's size
    // transitions arrive here).
    if (zoomableView_ && zoomableView_->image() && !(contentView()->bounds().size == fittedFor_)) didFinishTransitionSize();
}

void DXScanCropCell::didFinishTransitionSize() {
    if (!zoomableView_ || !zoomableView_->image()) return;
    setFitImageWithImage(zoomableView_->image());
    refreshCropPoints();
}
