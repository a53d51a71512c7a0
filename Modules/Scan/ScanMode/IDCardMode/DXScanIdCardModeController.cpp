/*
 * Runs a card capture from style choice to stored page. Choosing a style resets the shot count and
 * redraws the box on the preview; the shutter and the album button both hand the delegate the same
 * page step, which stores each picture and decides whether another side is due. Two pieces of
 * state tie this together: leftCaptureTimes_, the shots still owed for the current card, and the
 * cancel button's selected flag, which means that one side is stored and the next is awaited. Both
 * are changed on the main queue once a picture arrives.
 */
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardModeController.h"

#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Modules/Scan/DXScanMainCameraViewController.h"
#include "Modules/Scan/ScanMode/DXScanRemoteThumbnail.h"
#include "Modules/Scan/ScanMode/IDCardMode/DXScanIdCardCollectionViewCell.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/AlertController.h"

#include <algorithm>

namespace {
std::string L(const char* key) { return UIViewLocalize::localized(key); }
}  // namespace

// Needs the controller to be owned by a shared_ptr already, so nothing that reaches this may run
// from a constructor. The button handlers hold the weak pointer because the controller owns the
// buttons, and a strong one would form a cycle.
std::weak_ptr<DXScanIdCardModeController> DXScanIdCardModeController::weakSelf() {
    return std::static_pointer_cast<DXScanIdCardModeController>(shared_from_this());
}

// Read once and then kept, so references handed out by list() and currentStyle() stay valid for
// the controller's life. The optional tells "not read yet" apart from a list that was read.
const std::vector<DXScanIdCardStyleModel>& DXScanIdCardModeController::list() {
    if (!list_) list_ = DXScanIdCardStyleModel::styleList();
    return *list_;
}

const DXScanIdCardStyleModel& DXScanIdCardModeController::currentStyle() {
    static const DXScanIdCardStyleModel fallback = DXScanIdCardStyleModel::defaultStyle();
    return current_ < list().size() ? list()[current_] : fallback;
}

const std::shared_ptr<DXCaptureView>& DXScanIdCardModeController::captureView() {
    if (!captureView_) {
        auto weak = weakSelf();
        captureView_ = makeCaptureView([weak](bool) {
            if (auto me = weak.lock()) me->captureViewAction();
        });
        captureView_->endBlock = nullptr;  // no countdown capture in this mode
    }
    return captureView_;
}

// The selected flag is state as well as looks: currentHint, pageStep and cancelButtonAction all
// read it to learn whether a first side is stored. Changing it for appearance alone would change
// which side the next picture is recorded as.
const std::shared_ptr<pf::Button>& DXScanIdCardModeController::cancelButton() {
    if (!cancelButton_) {
        auto weak = weakSelf();
        cancelButton_ = makeImageButton("scan_close", "scan.idcard.cancel", "Close", [weak] {
            if (auto me = weak.lock()) me->cancelButtonAction();
        });
        cancelButton_->setImage(pf::Image::named("scan_back"), pf::ControlStateSelected);
    }
    return cancelButton_;
}

const std::shared_ptr<pf::Button>& DXScanIdCardModeController::importButton() {
    if (!importButton_) {
        auto weak = weakSelf();
        importButton_ = makeImageButton("scan_import", "scan.idcard.import", "Album", [weak] {
            if (auto me = weak.lock()) me->importButtonAction();
        });
    }
    return importButton_;
}

void DXScanIdCardModeController::viewDidLoad() {
    auto d = delegate.lock();
    // Without a delegate no view is built and stripWidth_ stays null, which
    // viewWillTransitionToSize checks for.
    if (!d) return;
    auto root = view();
    bool full = d->isPreviewFullScreen();
    auto bar = addBottomBar();
    if (!full) bar->setBackgroundColor(pf::Color::namedOr("fill_absolute_black_3", pf::Color::white(0.1)));
    root->addSubview(captureView());
    layoutCaptureView(captureView());
    root->addSubview(cancelButton());
    cancelButton()->constrain(pf::LayoutAttribute::Leading, bar, pf::LayoutAttribute::Leading, 32);
    cancelButton()->constrain(pf::LayoutAttribute::CenterY, captureView(), pf::LayoutAttribute::CenterY);
    root->addSubview(importButton());
    importButton()->constrain(pf::LayoutAttribute::Trailing, bar, pf::LayoutAttribute::Trailing, -32);
    importButton()->constrain(pf::LayoutAttribute::CenterY, captureView(), pf::LayoutAttribute::CenterY);

    // The style strip: one thumbnail with its name per style, over a dark
    // band when the preview leaves room under it.
    fullScreen_ = full;
    auto strip = collectionView();
    root->addSubview(strip);
    strip->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
    strip->constrain(pf::LayoutAttribute::Height, kStripHeight);
    // stripWidth() reads fullScreen_, so that field has to be set before this line.
    stripWidth_ = strip->constrain(pf::LayoutAttribute::Width, stripWidth());
    if (full) strip->constrain(pf::LayoutAttribute::Bottom, bar, pf::LayoutAttribute::Bottom);
    else strip->constrain(pf::LayoutAttribute::Bottom, bar, pf::LayoutAttribute::Top, -35);
    if (!full) {
        auto band = pf::makeView<pf::View>();
        band->setBackgroundColor(pf::Color::namedOr("fill_absolute_black_3", pf::Color::white(0.1)));
        // The band is only a backdrop, so it takes no touches and sits below the strip.
        band->setUserInteractionEnabled(false);
        root->insertSubviewBelow(band, strip.get());
        band->constrain(pf::LayoutAttribute::Leading, root, pf::LayoutAttribute::Leading);
        band->constrain(pf::LayoutAttribute::Trailing, root, pf::LayoutAttribute::Trailing);
        band->constrain(pf::LayoutAttribute::Height, strip, pf::LayoutAttribute::Height);
        band->constrain(pf::LayoutAttribute::Bottom, strip, pf::LayoutAttribute::Bottom);
    }
    // The first style is chosen as the strip opens.
    strip->reloadData();
    if (!list().empty()) {
        strip->selectItem(pf::IndexPath{0, 0}, true, pf::ScrollPosition::CenteredHorizontally);
        // Sets the style's state directly instead of counting on selectItem to report the choice
        // back through the delegate.
        selectStyle(0);
    }
}

const std::shared_ptr<pf::CollectionView>& DXScanIdCardModeController::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
        layout->itemSize = {kItemWidth, kItemHeight};
        layout->minimumInteritemSpacing = kItemSpacing;
        // The insetForSection override gives the same side insets plus 12 at the top, so 12 + 80
        // for an item exactly fills the strip's height of 92.
        layout->sectionInset = {0, kStripSideInset, 0, kStripSideInset};
        layout->scrollDirection = pf::ScrollDirection::Horizontal;
        collectionView_ = pf::makeView<pf::CollectionView>(pf::Rect{0, 0, DXUIDesign::size().width, kStripHeight}, layout);
        collectionView_->setAccessibilityIdentifier("scan.idcard.styles");
        collectionView_->setBackgroundColor(pf::Color::clear());
        collectionView_->allowsMultipleSelection = false;
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->registerClass<DXScanIdCardCollectionViewCell>(DXScanIdCardCollectionViewCell::kReuseIdentifier);
        auto self = std::static_pointer_cast<DXScanIdCardModeController>(shared_from_this());
        collectionView_->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(self));
        collectionView_->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(self));
    }
    return collectionView_;
}

// Adds up items, the gaps between them and both side insets, then caps the sum. Three styles need
// 65 * 3 - 5 + 40 = 230. Eight need 555, which on a screen 390 wide is cut to 390, or to 390 - 236
// = 154 in full screen, and the strip scrolls.
double DXScanIdCardModeController::stripWidth() {
    double screenWidth = DXUIDesign::size().width;
    double limit = fullScreen_ ? screenWidth - 236 : screenWidth;
    double count = double(list().size());
    return std::min(limit, (kItemWidth + kItemSpacing) * count - kItemSpacing + 2 * kStripSideInset);
}

void DXScanIdCardModeController::viewWillTransitionToSize(pf::Size) {
    if (!stripWidth_) return;
    stripWidth_->constant = stripWidth();
    if (auto root = viewIfLoaded()) root->setNeedsLayout();
}

pf::CollectionViewCellPtr DXScanIdCardModeController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<DXScanIdCardCollectionViewCell>(
        cv.dequeueReusableCell(DXScanIdCardCollectionViewCell::kReuseIdentifier, path));
    // A cell of another type comes back as null here, and an index outside the list gives back the
    // cell without filling it in.
    if (!cell || path.item < 0 || path.item >= long(list().size())) return cell;
    const auto& style = list()[std::size_t(path.item)];
    // A reused cell would otherwise go on showing the previous style's picture until the new one
    // has loaded.
    cell->imageView()->setImage(nullptr);
    cell->tipLabel()->setText(style.name);
    // Has to be set before the load below, which copies the identifier and later compares it to
    // tell whether the cell still belongs to this style.
    cell->setAccessibilityIdentifier("scan.idcard.style." + style.key);
    cell->setAccessibilityLabel(style.name);
    if (DXScanRemoteThumbnail::isWebAddress(style.icon)) {
        // A web address loads with no placeholder; a reused cell takes the
        // late image only while it still shows this style.
        std::weak_ptr<DXScanIdCardCollectionViewCell> weakCell = cell;
        const std::string identifier = cell->accessibilityIdentifier();
        DXScanRemoteThumbnail::load(style.icon, [weakCell, identifier](pf::ImagePtr image) {
            auto c = weakCell.lock();
            if (c && c->accessibilityIdentifier() == identifier) c->imageView()->setImage(image);
        });
        return cell;
    }
    // Otherwise only the app's own catalogue: a name it lacks shows the built-in card.
    auto image = pf::Image::named(style.thumbnailAssetName());
    cell->imageView()->setImage(image ? image : pf::Image::named(DXScanIdCardStyleModel::kDefaultIcon));
    return cell;
}

// An index past the end is ignored and the current style stays. current_ must change first,
// because both resets read currentStyle() for the shot count, the card's shape and the hint.
void DXScanIdCardModeController::selectStyle(std::size_t index) {
    if (index >= list().size()) return;
    current_ = index;
    leftCaptureTimes_ = currentStyle().captureTimes;
    resetCurrentStatus();
    resetCustomCropArea();
}

std::string DXScanIdCardModeController::currentHint() {
    if (currentStyle().style == DXScanIdCardStyle::both)
        return L(cancelButton()->isSelected() ? "Scan the back side" : "Scan the front side");
    return L("Please fit your card into square");
}

// Fits the largest box of the card's proportions into the free area and passes it on as fractions
// of the preview. It also turns detection off, so the box stays where it is put. Call it after any
// change to the style or to the cancel button's flag, since the hint is sent along with the box.
void DXScanIdCardModeController::resetCustomCropArea() {
    auto d = delegate.lock();
    if (!d) return;
    d->setEnableDetect(false);
    pf::Size screen = DXUIDesign::size();
    double S = std::min(screen.width, screen.height);
    bool full = d->isPreviewFullScreen();
    // Outside full screen the preview is taken as 4:3 on the short side: a short side of 390 gives
    // a long side of 520.
    double Lside = full ? std::max(screen.width, screen.height) : S / 3 * 4;
    double W = d->isPreviewLandscape() ? Lside : S, H = d->isPreviewLandscape() ? S : Lside;
    pf::EdgeInsets in = d->modeToolInsets();
    double aw, ah, o;
    if (full) {
        double t = in.top + in.bottom + 36;
        // The box is centred across the width, so the larger side inset is counted twice to keep
        // it clear of the tools on either side.
        aw = S - 2 * std::max(in.left, in.right) - 36;
        ah = S - t;
        o = H - t;
    } else {
        aw = S - 36;
        ah = Lside - 128;
        o = H - 128;
    }
    pf::Size card = currentStyle().cardSize;
    // A card with no usable height is treated as square, which avoids dividing by zero.
    double r = card.height > 0.001 ? card.width / card.height : 1;
    double hw = r > 0.001 ? aw / r : aw;
    double bw = aw, bh = hw;
    // The full width is tried first. With 354 by 392 free, a 3:2 card needs a height of 236 and
    // fits. A 1:2 card would need 708, so the height becomes 392 and the width 196.
    if (ah < hw) {
        bw = r * ah;
        bh = ah;
    }
    double y = in.top + (o - bh + 36) / 2;
    // Turns points into fractions of the preview: a box 354 wide on a width of 390 runs from about
    // 0.046 to 0.954. The corners below go row by row, top pair first.
    double x0 = (1 - bw / W) / 2, y0 = y / H, x1 = x0 + bw / W, y1 = y0 + bh / H;
    auto box = Quadrilateral::make(Quadrilateral::rowByRow, pf::Point{x0, y0}, pf::Point{x1, y0}, pf::Point{x0, y1},
                                   pf::Point{x1, y1});
    // The hint moves by half the box's height plus 30 when there is room. With ah 392 and bh 236,
    // 196 is not below 118 + 60, so the offset is -44 - 148 = -192. A box that nearly fills the
    // height keeps the plain -44.
    double offset = ah / 2 < bh / 2 + 60 ? -44 : -44 - (bh / 2 + 30);
    if (auto detector = d->cameraDetector()) detector->updateCustomDetectStatusUI(box, currentHint(), offset / H);
}

void DXScanIdCardModeController::onScanWillCaptureWithIsAuto(bool) {
    trackEvent("dx_1_1_scan_cardmode_click", {{"type", pf::Value(currentStyle().key)}});
}

void DXScanIdCardModeController::onScanSuccessWithIsImport(bool, long) {
    trackEvent("dx_1_1_scan_cardmode_done", {{"type", pf::Value(currentStyle().key)}});
}

void DXScanIdCardModeController::attach() {
    isAttached = true;
    refreshBottomHeight();
    resetCurrentStatus();
    // Follows the status reset because the hint depends on the cancel button's flag, which that
    // reset clears.
    resetCustomCropArea();
    captureView()->setState(0);
}

void DXScanIdCardModeController::disattach() {
    isAttached = false;
    captureView()->setState(0);
}

// Locks the style and the album between two sides of one card, as a new style would reset the
// count and change what the second side is recorded with. It tests the field instead of calling
// collectionView(), so a strip that does not exist yet is not built here.
void DXScanIdCardModeController::setStripEnabled(bool on) {
    importButton()->setUserInteractionEnabled(on);
    if (collectionView_) collectionView_->setUserInteractionEnabled(on);
}

// Goes back to the start of a card but leaves the box and hint alone, so callers follow it with
// resetCustomCropArea.
void DXScanIdCardModeController::resetCurrentStatus() {
    captureView()->setState(0);
    cancelButton()->setSelected(false);
    setStripEnabled(true);
    leftCaptureTimes_ = currentStyle().captureTimes;
    if (auto d = delegate.lock()) d->setCurrentModeOnly(false);
}

void DXScanIdCardModeController::refreshViewDisplay() {
    auto d = delegate.lock();
    if (!isAttached || !d) return;
    auto folder = d->existingImageFolder();
    long count = folder ? long(folder->pageCount()) : 0;
    // A page count equal to the start index means that this session has added nothing, so the
    // current card gets its full number of shots again.
    if (count == d->pageStartIndex()) leftCaptureTimes_ = currentStyle().captureTimes;
    d->setCurrentModeOnly(count != d->pageStartIndex());
}

// Builds the step that the delegate runs for each picture, from camera or album. The step answers
// through next: true once the page is stored, false if something it needs is gone or the document
// refuses the page. The controller is held weakly and locked again after each queue hop, since the
// screen may close in between.
DXScanProcessStep DXScanIdCardModeController::pageStep() {
    auto weak = weakSelf();
    return [weak](const pf::ImagePtr& image, const QuadrilateralPtr& quad, std::function<void(bool)> next) {
        // Records and controls are handled on the main thread.
        pf::DispatchQueue::main()->async([weak, image, quad, next] {
            auto me = weak.lock();
            auto d = me ? me->delegate.lock() : nullptr;
            if (!me || !d || !image || !quad) {
                if (next) next(false);
                return;
            }
            const auto& style = me->currentStyle();
            auto record = std::make_shared<DXImageFolderImageInfoObj>();
            record->updateCornerInfoWithQuadrilateral(*quad);
            bool both = style.style == DXScanIdCardStyle::both;
            record->setStyle(both ? DXImageFolderImageInfoStyle::idCard : DXImageFolderImageInfoStyle::singleCard);
            // Marks the second side of a two-sided card. The flag still describes the previous
            // picture here, as it is updated only after storing succeeds.
            record->setIsExtraInfo(both && me->cancelButton()->isSelected());
            record->setCardSize(style.cardSize);
            record->setCardRadius(style.cardRadius);
            record->setMargin(style.margin);
            record->setFilterType(kCardFilterType);
            // The old count is kept so that a refused page can put it back. With two shots owed,
            // the first picture goes from 2 to 1 and is not the last; the second goes from 1 to 0
            // and is.
            long before = me->leftCaptureTimes_;
            me->leftCaptureTimes_ = before - 1;
            bool last = me->leftCaptureTimes_ < 1;
            auto document = d->imageFolder();
            // Adding the page runs off the main thread, and its result returns to the main queue
            // because it changes controls.
            pf::DispatchQueue::global()->async([weak, document, image, record, last, before, next] {
                document->addWithOriginalImage(image, nullptr, record, [weak, last, before, next](bool stored) {
                    pf::DispatchQueue::main()->async([weak, last, before, next, stored] {
                        auto me = weak.lock();
                        auto d = me ? me->delegate.lock() : nullptr;
                        if (!me || !d) {
                            if (next) next(false);
                            return;
                        }
                        if (!stored) {
                            // The document refused the page: the count and the
                            // controls stay where they were and nothing moves on.
                            me->leftCaptureTimes_ = before;
                            dxt_infoMessage(d->source(), L(DXScanMainCameraViewController::kInsufficientCapacity));
                            if (next) next(false);
                            return;
                        }
                        // While a side is still owed, the cancel button turns into the back button
                        // and the strip locks; the last side undoes both. This must precede
                        // resetCustomCropArea, which picks the front or back hint from the flag.
                        me->cancelButton()->setSelected(!last);
                        me->setStripEnabled(last);
                        if (!last) {
                            d->setCurrentModeOnly(true);
                            me->resetCustomCropArea();
                            DXToast2::success("");
                        } else {
                            d->openNextPageWithIsImport(false);
                        }
                        if (next) next(true);
                    });
                });
            });
        });
    };
}

void DXScanIdCardModeController::captureViewAction() {
    auto d = delegate.lock();
    if (!d) return;
    d->captureFromCameraWithIsAuto(false, pageStep(), [](bool) {});
}

void DXScanIdCardModeController::importButtonAction() {
    auto d = delegate.lock();
    if (!d) return;
    // A two-sided style may take both sides in one visit to the album. The import button is locked
    // once a first side is stored, so a visit always begins with the front.
    d->importFromAlbumWithLimited(currentStyle().style == DXScanIdCardStyle::both ? 2 : 1, pageStep(), [](bool) {});
}

void DXScanIdCardModeController::cancelButtonAction() {
    auto d = delegate.lock();
    if (!d) return;
    // With no side pending there is nothing to lose, so the page closes without asking.
    if (!cancelButton()->isSelected()) {
        d->exitScanPage();
        return;
    }
    auto alert = pf::AlertController::make(L("Exit scanning"),
                                           L("The photo(s) just taken will not be saved. Are you sure to discard the photo(s)"));
    auto weak = weakSelf();
    alert->addAction({L("Discard"), pf::AlertActionStyle::Default, [weak] {
        auto me = weak.lock();
        auto d = me ? me->delegate.lock() : nullptr;
        // The delegate is found only through a live controller, so this one test covers both
        // pointers.
        if (!d) return;
        me->cancelButton()->setSelected(false);
        me->setStripEnabled(true);
        // The pending side is the page added last: with three pages, index 2 is removed. Earlier
        // pages stay.
        if (auto folder = d->existingImageFolder(); folder && folder->pageCount() > 0)
            folder->removeImageWithIndex(long(folder->pageCount()) - 1);
        me->leftCaptureTimes_ = me->currentStyle().captureTimes;
        me->resetCurrentStatus();
        me->resetCustomCropArea();
    }});
    alert->addAction({L("Cancel"), pf::AlertActionStyle::Cancel, nullptr});
    d->source().presentViewController(alert, true);
}
