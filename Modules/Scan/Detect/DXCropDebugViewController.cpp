/*
 * Shows photos in rows of two cells and runs a chosen outline method on each side. Pickers and the
 * row list feed the collection view; as a cell is requested, each half loads its photo and runs
 * its method on a background queue, then hands the result back to the main thread. A generation
 * number, raised when a method is picked or the list is reloaded, and the row stored in the image
 * view's tag decide whether a late result may still be shown. Accepted results are counted, which
 * is what a waiting caller polls.
 */
#include "Modules/Scan/Detect/DXCropDebugViewController.h"

#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/Detect/DXRectangleDetector.h"
#include "Modules/Scan/Detect/RectangleDetectTool.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/ImageFilter/CIFilter.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "Platform/Photos/PHImageManager.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/Vision/ContourDetection.h"

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <iostream>

namespace {

using Paths = std::vector<std::vector<pf::Point>>;
using Completion = std::function<void(pf::ImagePtr)>;

constexpr double kStrokeWidth = 5;

// A quad in pixels with the origin at the bottom left, closed and normalised.
Paths closedQuad(const Quadrilateral& q, double w, double h) {
    // Divides pixels by the image size: in a 1000 x 2000 photo the point (250, 500) becomes (0.25,
    // 0.25). The first corner is repeated at the end because drawPaths strokes open lines and
    // would otherwise leave out the left side.
    auto n = [&](pf::Point p) { return pf::Point{p.x / w, p.y / h}; };
    return {{n(q.topLeft), n(q.topRight), n(q.bottomRight), n(q.bottomLeft), n(q.topLeft)}};
}

// Falls back to the unsharpened photo when the filter is missing or gives no output, so detection
// still has an input.
pf::CIImagePtr sharpened(const pf::ImagePtr& photo) {
    auto input = pf::CIImage::withMat(photo->uprightBGRA());
    auto f = pf::CIFilter::filterWithName("CIUnsharpMask");
    if (!f) return input;
    f->setValue(input, pf::kCIInputImageKey);
    auto out = f->outputImage();
    return out ? out : input;
}

}  // namespace

// ---- Picker ------------------------------------------------------------------------

DXImageDebugPickerView::DXImageDebugPickerView(pf::Rect frame) : pf::View(frame) {
    label_ = std::make_shared<pf::Label>(pf::Rect{0, 0, frame.size.width, frame.size.height});
    label_->setTextAlignment(pf::TextAlignment::Center);
    addSubview(label_);
    setBackgroundColor(pf::Color::namedOr("fill_neutrals_f_50", pf::Color::white(0.93)));
    // A tap moves to the next method, as a wheel turned one step.
    addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([this](pf::GestureRecognizer&) {
        // Wraps from the last row to the first: with six rows, row 5 leads to (5 + 1) % 6 = 0. The
        // check for an empty list also keeps the modulo from dividing by zero.
        if (!rows_.empty()) pick((selected_ + 1) % long(rows_.size()));
    }));
}

// Keeps the current selection where it still fits and otherwise moves it to the last row:
// selection 5 with three new rows becomes 2. An empty list gives -1, which selectRow ignores, so
// the old number and label text stay.
void DXImageDebugPickerView::setRows(std::vector<std::string> rows) {
    rows_ = std::move(rows);
    selectRow(std::min(selected_, long(rows_.size()) - 1));
}

// Changes the selection silently, without calling onSelect, so code can set a row without starting
// a new detection. A row out of range is ignored.
void DXImageDebugPickerView::selectRow(long row, bool) {
    if (row < 0 || row >= long(rows_.size())) return;
    selected_ = row;
    label_->setText(rows_[std::size_t(row)]);
}

// In a filled list, a row that selectRow refused differs from selected_ and is not reported.
// Picking the row already selected is reported again, which makes the screen run its detections
// anew.
void DXImageDebugPickerView::pick(long row) {
    selectRow(row);
    if (onSelect && row == selected_) onSelect(*this, row);
}

// ---- Row cell --------------------------------------------------------------------------

DXImageDebugCollectionViewCell::DXImageDebugCollectionViewCell() {
    first_ = std::make_shared<pf::ImageView>();
    second_ = std::make_shared<pf::ImageView>();
    for (const auto& v : {first_, second_}) {
        v->setContentMode(pf::ContentMode::ScaleAspectFit);
        v->setUserInteractionEnabled(true);
        v->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f_50", pf::Color::white(0.93)));
        // The image view holds the recogniser and the recogniser holds this closure, so a strong
        // pointer here would keep the view alive in a cycle. tapBlock is looked up at the time of
        // the tap, so a reused cell acts on its latest block.
        std::weak_ptr<pf::ImageView> weakView = v;
        v->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([this, weakView](pf::GestureRecognizer&) {
            if (auto view = weakView.lock(); view && tapBlock) tapBlock(*view);
        }));
        contentView()->addSubview(v);
    }
}

void DXImageDebugCollectionViewCell::layoutSubviews() {
    pf::CollectionViewCell::layoutSubviews();
    auto b = contentView()->bounds();
    // Each half gives up one point, leaving a gap of two in the middle: at width 400 the first
    // view covers 0 to 199 and the second 201 to 400.
    first_->setFrame({0, 0, b.size.width / 2 - 1, b.size.height});
    second_->setFrame({b.size.width / 2 + 1, 0, b.size.width / 2 - 1, b.size.height});
}

// Leaves before the loading toast appears when there is no image, so no toast is left showing. The
// image pointer is taken here and captured by value, so the background work does not touch the
// view.
void DXImageDebugCollectionViewCell::save(pf::ImageView& view) {
    auto image = view.image();
    if (!image) return;
    DXToast2::showLoading();
    pf::DispatchQueue::global()->async([image] {
        // Shared by all saves and atomic, because two saves may run on different threads at once
        // and each needs its own number in the asset name.
        static std::atomic<long> serial{0};
        bool ok = pf::hasBitmap(image);
        if (ok)
            pf::PHPhotoLibrary::shared().addAsset(
                pf::PHAsset::makeImage("detect-compare-" + std::to_string(++serial), image));
        pf::runOnMain([ok] {
            DXToast2::hideLoading();
            if (ok)
                DXToast2::success(DXCropDebugViewController::kSavedText);
            else
                DXToast2::failure(DXCropDebugViewController::kSaveFailedText);
        });
    });
}

// ---- Methods ----------------------------------------------------------------------------

pf::ImagePtr DXCropDebugViewController::drawPaths(const pf::ImagePtr& photo, const Paths& paths) {
    if (!pf::hasBitmap(photo)) return nullptr;
    // Copying a cv::Mat shares its pixels, so without the clone the red line would be drawn into
    // the photo's own data.
    cv::Mat canvas = photo->uprightBGRA().clone();
    double w = canvas.cols, h = canvas.rows;
    for (const auto& path : paths) {
        std::vector<cv::Point> pts;
        // Normalised y counts up from the bottom and matrix rows count down from the top, hence 1
        // - y: with a height of 2000, y = 0.25 lands on row 1500.
        for (const auto& p : path) pts.emplace_back(int(std::lround(p.x * w)), int(std::lround((1 - p.y) * h)));
        // A path of fewer than two points has no segment to stroke and is passed over; the photo
        // is still returned. The colour is in BGRA order, so this is opaque red.
        if (pts.size() >= 2)
            cv::polylines(canvas, pts, false, cv::Scalar(0, 0, 255, 255), int(kStrokeWidth), cv::LINE_AA);
    }
    return pf::Image::fromMat(canvas);
}

// The position in this list is the method's number: the pickers, the default indexes 3 and 4 and
// the host's methods option all use it, so inserting or reordering entries changes what those
// numbers select.
std::vector<DXCropDebugViewController::DXImageDebugItem> DXCropDebugViewController::methods() {
    std::vector<DXImageDebugItem> m;
    // Gives the photo back untouched, as a reference beside a detected outline. It answers later
    // from a background thread, so callers cannot count on an answer before filterBlock returns.
    m.push_back({"原图", [](const pf::ImagePtr& p, Completion done) {
                     pf::DispatchQueue::global()->async([p, done] { done(p); });
                 }});
    m.push_back({"识别2.0", [](const pf::ImagePtr& p, Completion done) {
                     if (!pf::hasBitmap(p)) return done(nullptr);
                     auto detector = std::make_shared<DXRectangleDetector>();
                     // Filled through a capture by reference and read right after the call, so
                     // this relies on the detector running its callback before it returns. It
                     // stays null when no rectangle is found.
                     pf::ImagePtr result;
                     detector->detectOnceRectangleWithImage(p, [&](DXRectangleDetectResultPtr r) {
                         if (!r) return;
                         // The detector's corners are used as fractions with y counted from the
                         // top, while drawPaths counts from the bottom. A corner at y = 0.1
                         // becomes 0.9 here and is drawn at 0.1 of the height from the top.
                         auto flip = [](pf::Point q) { return pf::Point{q.x, 1 - q.y}; };
                         result = drawPaths(p, {{flip(r->topLeft), flip(r->topRight), flip(r->bottomRight),
                                                 flip(r->bottomLeft), flip(r->topLeft)}});
                     });
                     done(result);
                 }});
    m.push_back({"苹果边界", [](const pf::ImagePtr& p, Completion done) {
                     // Returns without calling done, so for a photo without a bitmap the cell
                     // stays blank and the delivered count does not rise.
                     if (!pf::hasBitmap(p)) return;
                     auto input = pf::CIImage::withMat(p->uprightBGRA());
                     auto blur = pf::CIFilter::filterWithName("CIGaussianBlur");
                     pf::CIImagePtr blurred = input;
                     if (blur) {
                         blur->setValue(input, pf::kCIInputImageKey);
                         blur->setValue(3.0, pf::kCIInputRadiusKey);
                         if (auto out = blur->outputImage()) blurred = out;
                     }
                     pf::DetectContoursRequest request;
                     request.detectsDarkOnLight = false;
                     request.contrastAdjustment = 3;
                     // A blur spreads past the edges and enlarges the image. Cropping back to the
                     // input's extent keeps the normalised contours relative to the photo itself;
                     // otherwise they would be drawn shifted and scaled.
                     auto found = request.perform(blurred->croppedTo(input->extent())->pixels());
                     done(found && !found->normalizedPath.empty() ? drawPaths(p, found->normalizedPath) : nullptr);
                 }});
    m.push_back({"CoreImage", [](const pf::ImagePtr& p, Completion done) {
                     if (!pf::hasBitmap(p)) return;
                     auto q = RectangleDetectTool::detectRectangleByCoreImage(sharpened(p));
                     // The quad comes back in pixels, so it is divided by the size of the same
                     // upright bitmap that drawPaths draws on.
                     auto size = p->uprightBGRA().size();
                     done(q ? drawPaths(p, closedQuad(*q, size.width, size.height)) : nullptr);
                 }});
    m.push_back({"Vision", [](const pf::ImagePtr& p, Completion done) {
                     if (!pf::hasBitmap(p)) return;
                     auto image = sharpened(p);
                     auto extent = image->extent();
                     auto request = Mix2RectangleDetector::performRectangleDetectRequest(image);
                     // A failed request is not resolved and counts as no outline. Otherwise the
                     // extent given here scales the corners to pixels, and closedQuad divides by
                     // the same extent again.
                     auto q = request.failed ? nullptr
                                             : Mix2RectangleDetector::resolveRequest(request, extent.size.width,
                                                                                     extent.size.height);
                     done(q ? drawPaths(p, closedQuad(*q, extent.size.width, extent.size.height)) : nullptr);
                 }});
    m.push_back({"混合", [](const pf::ImagePtr& p, Completion done) {
                     if (!pf::hasBitmap(p)) return;
                     auto size = p->uprightBGRA().size();
                     // Written by reference from the callback and read straight after the call, so
                     // the comparison must answer before it returns. Unlike the two methods before
                     // it, this one passes the photo in without sharpening it first.
                     QuadrilateralPtr found;
                     Mix2RectangleDetector::detectRectangleForComparison(
                         pf::CIImage::withMat(p->uprightBGRA()), [&](QuadrilateralPtr q) { found = q; });
                     done(found ? drawPaths(p, closedQuad(*found, size.width, size.height)) : nullptr);
                 }});
    return m;
}

// ---- Screen -----------------------------------------------------------------------------

void DXCropDebugViewController::viewDidLoad() {
    pf::ViewController::viewDidLoad();
    auto root = view();
    auto screen = DXUIDesign::size();
    root->setBackgroundColor(pf::Color::white());
    // The buttons and pickers belong to the screen and keep their closures, so these hold the
    // screen weakly to avoid a cycle that would keep it alive after closing.
    std::weak_ptr<DXCropDebugViewController> weak =
        std::static_pointer_cast<DXCropDebugViewController>(shared_from_this());
    auto button = [&](const char* title, void (DXCropDebugViewController::*action)()) {
        auto item = std::make_shared<pf::BarButtonItem>(title, [weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        });
        item->style = pf::BarButtonItem::Style::Done;
        return item;
    };
    navigationItem().leftBarButtonItem = button("关闭", &DXCropDebugViewController::closePage);
    navigationItem().rightBarButtonItems = {button("相册", &DXCropDebugViewController::importImage),
                                            button("重载", &DXCropDebugViewController::reloadList)};

    double pickerHeight = 44;
    // The pickers leave 60 points in the middle for the switch: at width 400 the left one ends at
    // 170, the switch covers 175 to 226 and the right one starts at 230.
    leftPickerView_ = std::make_shared<DXImageDebugPickerView>(pf::Rect{0, 0, screen.width / 2 - 30, pickerHeight});
    rightPickerView_ =
        std::make_shared<DXImageDebugPickerView>(pf::Rect{screen.width / 2 + 30, 0, screen.width / 2 - 30, pickerHeight});
    preprocessSwitch_ = std::make_shared<pf::Switch>(pf::Rect{screen.width / 2 - 25, 6, 51, 31});
    // Must be filled before any row loads, because loadImage checks the method number against this
    // list and leaves the view blank when it is out of range.
    filters_ = methods();
    std::vector<std::string> names;
    for (const auto& f : filters_) names.push_back(f.name);
    for (const auto& picker : {leftPickerView_, rightPickerView_}) {
        picker->setRows(names);
        picker->onSelect = [weak](DXImageDebugPickerView& p, long row) {
            if (auto s = weak.lock()) s->pickerViewDidSelectRow(p, row);
        };
        root->addSubview(picker);
    }
    root->addSubview(preprocessSwitch_);

    auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
    double side = screen.width * 0.5;
    // A row spans the screen and each half has about a 3:4 shape: at width 390 a half is 195 wide
    // and the row 260 high.
    layout->itemSize = {screen.width, side / 3 * 4};
    layout->minimumLineSpacing = 4;
    // The lower bound of 1 keeps the height positive on a screen no taller than the pickers.
    collectionView_ = std::make_shared<pf::CollectionView>(
        pf::Rect{0, pickerHeight, screen.width, std::max(1.0, screen.height - pickerHeight)}, layout);
    collectionView_->registerClass<DXImageDebugCollectionViewCell>(kCellIdentifier);
    collectionView_->allowsSelection = false;
    collectionView_->setCollectionDelegate(weak.lock());
    collectionView_->setDataSource(weak.lock());
    root->addSubview(collectionView_);

    // setRows left both pickers on row 0, so this brings them to the screen's own indexes. The
    // indexes are read when the block runs, so a method chosen in the meantime is shown correctly,
    // and selectRow starts no detection.
    pf::DispatchQueue::main()->async([weak] {
        if (auto s = weak.lock()) {
            s->leftPickerView_->selectRow(s->leftFilterIndex_);
            s->rightPickerView_->selectRow(s->rightFilterIndex_);
        }
    });
    reloadList();
}

void DXCropDebugViewController::closePage() {
    if (auto nav = navigationController()) nav->dismissViewController(true);
}

void DXCropDebugViewController::importImage() {
    auto picker = KPAlbumImagesController::make();
    picker->imageOnly = true;
    picker->includeICloud = false;
    picker->delegate = std::static_pointer_cast<DXCropDebugViewController>(shared_from_this());
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void DXCropDebugViewController::kp_onImportFinishWithImages(const std::vector<pf::PHAssetPtr>& images,
                                                            KPAlbumImagesController&) {
    std::weak_ptr<DXCropDebugViewController> weak =
        std::static_pointer_cast<DXCropDebugViewController>(shared_from_this());
    // The vector is copied into the block, so it outlives this call, and the weak pointer lets the
    // screen close before the block runs.
    pf::DispatchQueue::main()->async([weak, images] {
        auto s = weak.lock();
        if (!s) return;
        // An import replaces the rows without a new generation.
        s->list_.assign(images.begin(), images.end());
        if (s->collectionView_) s->collectionView_->reloadData();
    });
}

// Call this once the view has loaded: viewDidLoad ends in reloadList, which would empty rows set
// earlier. The count returns to 0 so that a caller waiting for results counts from here.
void DXCropDebugViewController::setPaths(const std::vector<std::string>& paths) {
    list_.assign(paths.begin(), paths.end());
    delivered_ = 0;
    if (collectionView_) collectionView_->reloadData();
}

// Empties the list rather than running the same photos again. Raising the generation makes results
// still on their way fail the check in loadImage, so they neither appear nor count.
void DXCropDebugViewController::reloadList() {
    list_.clear();
    ++current_;
    delivered_ = 0;
    if (collectionView_) collectionView_->reloadData();
}

void DXCropDebugViewController::pickerViewDidSelectRow(DXImageDebugPickerView& picker, long row) {
    // The picker is recognised by identity, since both share this handler.
    if (&picker == rightPickerView_.get())
        rightFilterIndex_ = row;
    else if (&picker == leftPickerView_.get())
        leftFilterIndex_ = row;
    // Raised before reloadData, because loadImage copies the generation when a cell is requested.
    // Work begun under generation 4 is dropped once this is 5, even if the same method was picked
    // again.
    ++current_;
    delivered_ = 0;
    collectionView_->reloadData();
}

long DXCropDebugViewController::numberOfItems(pf::CollectionView&, long) { return long(list_.size()); }

pf::CollectionViewCellPtr DXCropDebugViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXImageDebugCollectionViewCell>(cv.dequeueReusableCell(kCellIdentifier, path));
    std::weak_ptr<DXCropDebugViewController> weak =
        std::static_pointer_cast<DXCropDebugViewController>(shared_from_this());
    // Set on each request, since a dequeued cell may still carry the block from its earlier use.
    cell->tapBlock = [weak](pf::ImageView& v) {
        if (auto s = weak.lock()) s->showFullScreen(v);
    };
    // The halves are loaded independently: each reads the photo for itself and may finish first.
    loadImage(*cell->first(), path.item, leftFilterIndex_);
    loadImage(*cell->second(), path.item, rightFilterIndex_);
    return cell;
}

void DXCropDebugViewController::loadImage(pf::ImageView& view, long row, long method) {
    // Clears a reused view first, so another row's photo is not shown while the work runs or when
    // one of the checks below returns early.
    view.setImage(nullptr);
    if (row < 0 || row >= long(list_.size()) || method < 0 || method >= long(filters_.size())) return;
    const auto& item = list_[std::size_t(row)];
    auto* path = std::get_if<std::string>(&item);
    auto* asset = std::get_if<pf::PHAssetPtr>(&item);
    // An empty path or a null asset has nothing to load, so no work is queued and no result will
    // be counted for this view.
    if ((path && path->empty()) || (asset && !*asset)) return;
    long generation = current_;
    // The tag records which row the view now serves. If the view is reused for row 7 while row 2
    // is still being processed, the result for row 2 finds tag 7 and is dropped.
    view.setTag(int(row));
    (void)preprocessSwitch_->isOn();  // read as the row loads; it changes nothing
    auto viewRef = std::static_pointer_cast<pf::ImageView>(view.shared_from_this());
    std::weak_ptr<pf::ImageView> weakView = viewRef;
    std::weak_ptr<DXCropDebugViewController> weak =
        std::static_pointer_cast<DXCropDebugViewController>(shared_from_this());
    // Copied, as are the item and the generation, so the background block does not read the
    // screen's lists while the main thread may change them.
    auto filter = filters_[std::size_t(method)];
    pf::DispatchQueue::global()->async([item, filter, generation, row, weakView, weak] {
        pf::ImagePtr image;
        if (auto* p = std::get_if<std::string>(&item)) {
            image = pf::Image::fromFile(*p);
        } else if (auto* a = std::get_if<pf::PHAssetPtr>(&item)) {
            // The handler writes to a local variable by reference and the image is used right
            // below, so this depends on the manager answering before the call returns.
            pf::PHImageManager::defaultManager().requestImageForAsset(
                *a, {0, 0}, pf::PHImageContentMode::AspectFit, {},
                [&image](pf::ImagePtr i, const pf::Dictionary&) { image = i; });
        }
        // The method still runs when loading gave nothing, with pf::emptyImage() in the photo's
        // place.
        if (!image) image = pf::emptyImage();
        // Started after the photo is loaded, so the printed cost covers the method, including any
        // queueing of its own, and not the reading of the file or asset.
        auto t0 = std::chrono::steady_clock::now();
        filter.filterBlock(image, [filter, t0, generation, row, weakView, weak](pf::ImagePtr result) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            std::cout << filter.name << " filter_cost = " << ms.count() << " ms" << std::endl;
            // A method may answer on any thread, while the views, the generation and the count
            // belong to the main thread.
            pf::runOnMain([result, generation, row, weakView, weak] {
                auto s = weak.lock();
                auto v = weakView.lock();
                // A late result of an older generation or of a reused cell is dropped.
                if (!s || !v || generation != s->current_ || v->tag() != int(row)) return;
                v->setImage(result);
                // A null result counts too, so a photo in which no outline was found still
                // completes its cell for a waiting caller.
                ++s->delivered_;
            });
        });
    });
}

void DXCropDebugViewController::showFullScreen(pf::ImageView& v) {
    // One preview view is made on first use and kept; while it is on screen, further taps do
    // nothing.
    if (imagePreviewView_ && imagePreviewView_->superview()) return;
    auto window = pf::Application::shared().keyWindow();
    if (!window) return;
    auto screen = DXUIDesign::size();
    if (!imagePreviewView_) {
        imagePreviewView_ = std::make_shared<pf::ImageView>();
        imagePreviewView_->setContentMode(pf::ContentMode::ScaleAspectFit);
        imagePreviewView_->setBackgroundColor(pf::Color::black());
        imagePreviewView_->setUserInteractionEnabled(true);
        // Weak, because the preview owns the recogniser that holds this closure. A tap only takes
        // the view off the window, and the member keeps it for the next time.
        std::weak_ptr<pf::ImageView> weakPreview = imagePreviewView_;
        imagePreviewView_->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weakPreview](pf::GestureRecognizer&) {
            if (auto p = weakPreview.lock()) p->removeFromSuperview();
        }));
    }
    // A cell that is still blank opens as an empty black page, which also replaces the image left
    // from the previous showing.
    imagePreviewView_->setImage(v.image() ? v.image() : pf::emptyImage());
    // Set on each showing, so the preview follows the current screen size rather than the one it
    // was made with.
    imagePreviewView_->setFrame({0, 0, screen.width, screen.height});
    window->addSubview(imagePreviewView_);
}
