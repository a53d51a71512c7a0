/*
 * Runs the greeting-card mode: the user picks a style, sees its card laid over the preview, and
 * photographs handwriting through the card's text area. Selecting a style resizes the card window
 * and plays a preview, then a hint. A capture goes from captureCard through makeImage, which cuts
 * the text area out of the photo and composes the card on a background queue, to appendCard, which
 * stores the page and opens the next screen. The cached style list, maxImageSize_ and the strip's
 * selection link these steps, so the area on screen and the area cut agree.
 */
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardModeController.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXImageLab.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Preview/Result/DXPreviewResultViewController.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardCollectionViewCell.h"
#include "Modules/Scan/ScanMode/GreetingCardMode/DXScanGreetingCardMaker.h"
#include "Modules/Scan/ScanMode/DXScanRemoteThumbnail.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/ImageHeader.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>

namespace {

using A = pf::LayoutAttribute;

pf::Color asset(const char* name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }

}  // namespace

// Used for callbacks that may outlive the controller or are stored in objects it owns. It needs a
// shared_ptr owner, so it cannot be called from a constructor.
std::weak_ptr<DXScanGreetingCardModeController> DXScanGreetingCardModeController::weakSelf() {
    return std::static_pointer_cast<DXScanGreetingCardModeController>(shared_from_this());
}

// ---- Parts made on first use ------------------------------------------------------------

const std::vector<DXScanGreetingCardModelPtr>& DXScanGreetingCardModeController::list() {
    // Loaded once per controller. The strip's rows are indexes into this list, so reloading it
    // while the strip is in use could make a selected row mean another style.
    if (!list_) list_ = DXScanGreetingCardModel::loadStyleList();
    return *list_;
}

const std::shared_ptr<pf::CollectionView>& DXScanGreetingCardModeController::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<pf::CollectionViewFlowLayout>();
        layout->itemSize = {kItemSide, kItemSide};
        layout->minimumInteritemSpacing = 12;
        layout->scrollDirection = pf::ScrollDirection::Horizontal;
        // The frame is a starting size; viewDidLoad later ties the strip to the edges of the root
        // view.
        collectionView_ = pf::makeView<pf::CollectionView>(pf::Rect{0, 0, DXUIDesign::size().width, kStripHeight}, layout);
        collectionView_->setBackgroundColor(asset("fill_absolute_black_3", pf::Color::white(0.1)));
        collectionView_->setAccessibilityIdentifier("scan.greeting.styles");
        collectionView_->allowsMultipleSelection = false;
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->registerClass<DXScanGreetingCardCollectionViewCell>(
            DXScanGreetingCardCollectionViewCell::kReuseIdentifier);
        auto me = std::static_pointer_cast<DXScanGreetingCardModeController>(shared_from_this());
        collectionView_->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));
        collectionView_->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    }
    return collectionView_;
}

const std::shared_ptr<DXCaptureView>& DXScanGreetingCardModeController::captureView() {
    if (!captureView_) {
        auto weak = weakSelf();
        // The flag is ignored because captures here are started by a tap. The weak pointer breaks
        // the loop of controller, shutter and block.
        captureView_ = makeCaptureView([weak](bool) {
            if (auto me = weak.lock()) me->captureCard();
        });
        captureView_->endBlock = nullptr;  // no countdown: detection is off in this mode
    }
    return captureView_;
}

const pf::ViewPtr& DXScanGreetingCardModeController::tipsView() {
    if (!tipsView_) {
        tipsView_ = pf::makeView<pf::View>();
        tipsView_->setBackgroundColor(asset("fill_absolute_black", pf::Color::black()).withAlpha(0.5));
        tipsView_->setCornerRadius(2);
        tipsView_->setClipsToBounds(true);
        tipsView_->setAccessibilityIdentifier("scan.greeting.tips");
        tipsLabel_ = pf::makeView<pf::Label>();
        tipsLabel_->setText(UIViewLocalize::localized(kHintText));
        tipsLabel_->setNumberOfLines(3);
        tipsLabel_->setTextAlignment(pf::TextAlignment::Center);
        tipsLabel_->setFont(pf::Font::systemFont(17, pf::FontWeight::Medium));
        tipsLabel_->setTextColor(asset("fill_absolute_white", pf::Color::white()));
        tipsView_->addSubview(tipsLabel_);
        // These margins, 10 at the sides and 9 above and below, are the 20 and 18 that placeTips
        // adds to the text size; change them together.
        tipsLabel_->pinEdges(tipsView_, {9, 10, 9, 10});
    }
    return tipsView_;
}

const std::shared_ptr<pf::Button>& DXScanGreetingCardModeController::cancelButton() {
    if (!cancelButton_) {
        auto weak = weakSelf();
        cancelButton_ = makeImageButton("scan_close", "scan.greeting.cancel", "Close", [weak] {
            if (auto me = weak.lock()) me->cancelButtonAction();
        });
    }
    return cancelButton_;
}

// ---- Geometry ---------------------------------------------------------------------------

pf::Size DXScanGreetingCardModeController::fittedSize(pf::Size imageSize, pf::Size area) {
    // Fits the card into the area without changing its proportions. In an area of 390 x 500, a
    // 1000 x 1500 card is relatively narrower, so the height decides and gives 333.3 x 500; a 1500
    // x 1000 card takes the full width and gives 390 x 260.
    double W = imageSize.width, H = imageSize.height, mw = area.width, mh = area.height;
    // The style list drops styles without a card size; a zero side here
    // would divide by zero, so it gives no window either.
    if (mw < 1 || mh < 1 || W <= 0 || H <= 0) return {0, 0};
    if (W / H < mw / mh) return {W * mh / H, mh};
    return {mw, H * mw / W};
}

pf::Rect DXScanGreetingCardModeController::scaledTextRect(const DXScanGreetingCardModel& style, pf::Size fitted) {
    double W = style.imageSize.width, H = style.imageSize.height;
    if (W <= 0 || H <= 0) return {};
    // Carries the text area from card units to the fitted window. A 1000 x 1500 card shown at
    // 333.3 x 500 has a factor of one third, so an area at (150, 600) of 600 x 300 becomes (50,
    // 200) of 200 x 100.
    double sx = fitted.width / W, sy = fitted.height / H;
    const auto& r = style.textRect;
    return {r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy};
}

// ---- View set-up --------------------------------------------------------------------------

void DXScanGreetingCardModeController::viewDidLoad() {
    DXScanBasicModeViewController::viewDidLoad();
    auto d = delegate.lock();
    if (d) {
        auto root = view();
        pf::Size screen = DXUIDesign::size();
        pf::EdgeInsets safe = DXUIDesign::safeAeraInsets();
        double top = safe.top + DXUIDesign::navigationBarHeight();
        // The strip sits on the mode bar when the bar lies under the preview
        // (its height is the screen's bottom inset beyond the control area),
        // else kStripGap above the control area.
        double modeBar = d->modeToolInsets().bottom - bottomHeight;
        // bottomHeight must be current here, which is why attach has to run before the view loads.
        // With a bottom inset of 160 and a bottomHeight of 120 the gap is 40; a bottomHeight still
        // at 0 would give 160 and lift the strip too far.
        double gap = modeBar > 0 ? modeBar : kStripGap;
        // What remains for the card between the navigation bar and the strip. On a very short
        // screen the height can drop below 1, and fittedSize then returns an empty window.
        maxImageSize_ = {screen.width, screen.height - (bottomHeight + gap + kStripHeight) - top};

        // The bar comes first because the cancel button, the content view and the strip are all
        // positioned against it.
        auto bar = addBottomBar();
        root->addSubview(captureView());
        layoutCaptureView(captureView());
        root->addSubview(cancelButton());
        cancelButton()->constrain(A::CenterX, bar, A::Leading, 59);
        cancelButton()->constrain(A::CenterY, bar, A::CenterY);

        contentView_->setBackgroundColor(pf::Color::clear());
        contentView_->setAccessibilityIdentifier("scan.greeting.content");
        root->addSubview(contentView_);
        contentView_->constrain(A::Top, root, A::Top);
        contentView_->constrain(A::Leading, root, A::Leading);
        contentView_->constrain(A::Trailing, root, A::Trailing);
        contentView_->constrain(A::Bottom, bar, A::Top, -(gap + kStripHeight));

        imageView_->setContentMode(pf::ContentMode::ScaleToFill);
        imageView_->setAccessibilityIdentifier("scan.greeting.card");
        contentView_->addSubview(imageView_);
        // Both size constraints are kept so that didSelectItem can resize the window by changing
        // their constants. The masks and the hint are tied to the image's edges and follow by
        // themselves.
        imageWidth_ = imageView_->constrain(A::Width, maxImageSize_.width);
        imageHeight_ = imageView_->constrain(A::Height, maxImageSize_.height);
        imageView_->constrain(A::CenterX, contentView_, A::CenterX);
        imageView_->constrain(A::CenterY, contentView_, A::CenterY);

        // Masks dim everything around the card window.
        pf::Color dim = asset("fill_absolute_black_3", pf::Color::white(0.1));
        auto mask = [&] {
            auto m = pf::makeView<pf::View>();
            m->setBackgroundColor(dim);
            // The masks are decoration, so touches must pass through them.
            m->setUserInteractionEnabled(false);
            contentView_->addSubview(m);
            return m;
        };
        auto above = mask();
        // Starts `top` points above the content view, so the band over it is dimmed as well.
        above->constrain(A::Top, contentView_, A::Top, -top);
        above->constrain(A::Leading, contentView_, A::Leading);
        above->constrain(A::Trailing, contentView_, A::Trailing);
        above->constrain(A::Bottom, imageView_, A::Top);
        auto below = mask();
        below->constrain(A::Top, imageView_, A::Bottom);
        below->constrain(A::Leading, contentView_, A::Leading);
        below->constrain(A::Trailing, contentView_, A::Trailing);
        below->constrain(A::Bottom, contentView_, A::Bottom);
        // The side masks are just as tall as the image, while those above and below span the full
        // width. The four therefore do not overlap, and no part is dimmed twice.
        auto left = mask();
        left->constrain(A::Leading, contentView_, A::Leading);
        left->constrain(A::Trailing, imageView_, A::Leading);
        left->constrain(A::Top, imageView_, A::Top);
        left->constrain(A::Bottom, imageView_, A::Bottom);
        auto right = mask();
        right->constrain(A::Leading, imageView_, A::Trailing);
        right->constrain(A::Trailing, contentView_, A::Trailing);
        right->constrain(A::Top, imageView_, A::Top);
        right->constrain(A::Bottom, imageView_, A::Bottom);

        root->addSubview(collectionView());
        collectionView()->constrain(A::Leading, root, A::Leading);
        collectionView()->constrain(A::Trailing, root, A::Trailing);
        collectionView()->constrain(A::Height, kStripHeight);
        collectionView()->constrain(A::Bottom, bar, A::Top, -gap);

        // Added after the image and the masks, so the hint lies on top of them. It stays hidden
        // until the sequence in didSelectItem has finished.
        contentView_->addSubview(tipsView());
        tipsView()->setHidden(true);
    }
    // The strip has to know its items before selectFirstStyle selects one.
    collectionView()->reloadData();

    // The guide shows once per installation; the key is written as it shows,
    // so a guide closed by quitting the app is not shown again.
    auto& kv = DXKVPool::shared();
    if (kv.contains(kGuideShownKey)) {
        selectFirstStyle();
        return;
    }
    guide_ = std::make_shared<DXScanGreetingCardGuideView>();
    auto weak = weakSelf();
    // The first style is selected when the guide has closed, so its preview and hint do not play
    // unseen behind the overlay. The callback is weak because the controller owns the guide that
    // stores it.
    guide_->show([weak] {
        if (auto me = weak.lock()) me->selectFirstStyle();
    });
    kv.setBool(true, kGuideShownKey);
}

// Selects in the strip and then calls didSelectItem directly, so the card window is updated along
// with the highlight. With an empty list there is nothing to select, and a capture then ends
// without a card.
void DXScanGreetingCardModeController::selectFirstStyle() {
    if (list().empty()) return;
    pf::IndexPath first{0, 0};
    collectionView()->selectItem(first, true, pf::ScrollPosition::CenteredHorizontally);
    didSelectItem(*collectionView(), first);
}

pf::CollectionViewCellPtr DXScanGreetingCardModeController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<DXScanGreetingCardCollectionViewCell>(
        cv.dequeueReusableCell(DXScanGreetingCardCollectionViewCell::kReuseIdentifier, path));
    if (!cell) return nullptr;
    // A reused cell still carries its former picture. It must be emptied first, both to avoid
    // showing the wrong style and because loadCover puts a fetched image only into an empty view.
    cell->imageView()->setImage(nullptr);
    if (path.item >= 0 && std::size_t(path.item) < list().size())
        loadCover(cell->imageView(), list()[std::size_t(path.item)]->coverImage);
    return cell;
}

// Asset names are set at once, web covers arrive later. The view is held weakly during the fetch,
// and a fetch that fails leaves it empty.
void DXScanGreetingCardModeController::loadCover(const std::shared_ptr<pf::ImageView>& target, const std::string& cover) {
    if (!DXScanRemoteThumbnail::isWebAddress(cover)) {
        target->setImage(pf::Image::named(cover));
        return;
    }
    std::weak_ptr<pf::ImageView> weakTarget = target;
    DXScanRemoteThumbnail::load(cover, [weakTarget](pf::ImagePtr image) {
        // A reused cell may show another style by now; only an empty one
        // takes the late image.
        auto view = weakTarget.lock();
        if (view && !view->image()) view->setImage(image);
    });
}

// ---- Style selection ------------------------------------------------------------------------

void DXScanGreetingCardModeController::dissolveTo(const pf::ImagePtr& image, std::function<void()> completion) {
    // The animation blocks hold the image view itself rather than the controller, so they stay
    // valid if the controller goes away midway.
    auto iv = imageView_;
    // The drop to 0.35 is made without animation, so the new picture fades in from there instead
    // of the old one fading out.
    pf::View::performWithoutAnimation([&] { iv->setAlpha(0.35); });
    iv->setImage(image);
    pf::View::animate(kDissolveSeconds, [iv] { iv->setAlpha(1); }, [completion](bool) {
        if (completion) completion();
    });
}

// Centres the hint on the text area, given in the coordinates of imageView_, and sizes it to its
// text.
void DXScanGreetingCardModeController::placeTips(pf::Rect r) {
    auto tips = tipsView();
    // The constraints of the previous style have to go first, or they would conflict with the new
    // ones.
    for (const auto& c : tipsConstraints_) tips->removeConstraint(c);
    double width = std::max(0.0, r.size.width);
    pf::Size fit = tipsLabel_->sizeThatFits({std::max(0.0, width - 20), 1000});
    // The text is measured without the margins, which are added back here. In an area 200 wide,
    // text measuring 150 x 44 within the 180 available gives a hint of 170 x 62; the width is
    // capped at the area's own.
    double w = std::min(width, fit.width + 20), h = fit.height + 18;
    tipsConstraints_ = {
        tips->constrain(A::CenterX, imageView_, A::Left, r.origin.x + r.size.width / 2),
        tips->constrain(A::CenterY, imageView_, A::Top, r.origin.y + r.size.height / 2),
        tips->constrain(A::Width, w),
        tips->constrain(A::Height, h),
    };
    contentView_->setNeedsLayout();
}

// Shows the style's preview picture first, then after kHintDelaySeconds changes to the assisting
// picture and finally reveals the hint. The window is resized before the first dissolve, so both
// pictures appear at the fitted size.
void DXScanGreetingCardModeController::didSelectItem(pf::CollectionView&, pf::IndexPath path) {
    if (path.item < 0 || std::size_t(path.item) >= list().size()) return;
    auto style = list()[std::size_t(path.item)];
    auto preview = pf::Image::named(style->previewImage);
    auto assist = pf::Image::named(style->assistImage);
    pf::Size fitted = fittedSize(style->imageSize, maxImageSize_);
    // The size constraints are null when viewDidLoad found no delegate and built no layout.
    if (imageWidth_) imageWidth_->constant = fitted.width;
    if (imageHeight_) imageHeight_->constant = fitted.height;
    view()->setNeedsLayout();
    pf::Rect textArea = scaledTextRect(*style, fitted);
    // A count of selections, not a row. If a second style is tapped while the first waits with
    // token 5, the counter becomes 6 and the first sequence stops at its next check. Tapping the
    // same style again restarts its sequence too.
    const long token = ++currentIndex_;
    tipsView()->setHidden(true);
    auto weak = weakSelf();
    dissolveTo(preview, [weak, token, textArea, assist] {
        pf::DispatchQueue::main()->asyncAfter(kHintDelaySeconds, [weak, token, textArea, assist] {
            auto me = weak.lock();
            if (!me || me->currentIndex_ != token) return;
            // The hint is moved while it is still hidden, so it is not seen jumping from the place
            // of the former style.
            me->placeTips(textArea);
            me->dissolveTo(assist, [weak, token] {
                auto again = weak.lock();
                // A newer selection hid the hint; this one's end keeps it hidden.
                if (again && again->currentIndex_ == token) again->tipsView()->setHidden(false);
            });
        });
    });
}

DXScanGreetingCardModelPtr DXScanGreetingCardModeController::selectedStyle() {
    // Reads the member rather than collectionView(), so that asking for the selection does not
    // create the strip. The strip itself is the record of the choice, since currentIndex_ holds no
    // row.
    if (!collectionView_) return nullptr;
    auto selected = collectionView_->indexPathsForSelectedItems();
    if (selected.empty()) return nullptr;
    long row = selected.front().item;
    if (row < 0 || std::size_t(row) >= list().size()) return nullptr;
    return list()[std::size_t(row)];
}

// ---- Mode hooks ---------------------------------------------------------------------------------

void DXScanGreetingCardModeController::resetCustomCropArea() {
    auto d = delegate.lock();
    if (!d) return;
    // The card window decides the area here, so edge detection is switched off and its outline
    // hidden, or it would be drawn across the card.
    d->setEnableDetect(false);
    if (auto detector = d->cameraDetector()) detector->resetDetectStatusUIWithQuadHidden(true);
}

void DXScanGreetingCardModeController::onScanWillCaptureWithIsAuto(bool) { trackEvent(kStartEvent); }

void DXScanGreetingCardModeController::attach() {
    // The base attach ends in resetCustomCropArea, which turns detection off.
    DXScanBasicModeViewController::attach();
    // Without detection there is no auto capture, so its button is hidden for as long as this mode
    // is attached; disattach has to show it again.
    if (auto d = delegate.lock())
        if (auto tool = d->cameraToolView()) tool->setAutoCaptureButtonHidden(true);
}

void DXScanGreetingCardModeController::disattach() {
    // Set here because the base version is not called. The manager detaches the old mode before it
    // attaches the new one, so the button is back before the next mode arranges the tool view.
    isAttached = false;
    if (auto d = delegate.lock())
        if (auto tool = d->cameraToolView()) tool->setAutoCaptureButtonHidden(false);
}

void DXScanGreetingCardModeController::cancelButtonAction() {
    if (auto d = delegate.lock()) d->exitScanPage();
}

// ---- Taking a card ------------------------------------------------------------------------------

void DXScanGreetingCardModeController::captureCard() {
    auto d = delegate.lock();
    if (!d) return;
    // Stays up through capture, composing and storing. appendCard takes it down, and for that
    // reason a failed card is still passed there as null.
    dxt_showLoading(d->source());
    auto weak = weakSelf();
    d->captureWithCompletion([weak](pf::ImagePtr photo) {
        // makeImage reads views and the strip's selection, so it is moved to the main queue
        // whatever queue the photo arrives on.
        pf::DispatchQueue::main()->async([weak, photo] {
            auto me = weak.lock();
            if (!me) return;
            me->makeImage(photo, [weak](pf::ImagePtr card) {
                if (auto again = weak.lock()) again->appendCard(card);
            });
        });
    });
}

// The completion comes asynchronously on the main queue whether or not a card was made, with null
// for failure, so callers need a single path for both.
void DXScanGreetingCardModeController::makeImage(const pf::ImagePtr& photo,
                                                 std::function<void(pf::ImagePtr)> completion) {
    auto none = [completion] {
        pf::DispatchQueue::main()->async([completion] { completion(nullptr); });
    };
    auto d = delegate.lock();
    auto style = selectedStyle();
    // An image of one point or less on a side counts as no photo.
    if (!photo || photo->size().width <= 1 || photo->size().height <= 1 || !d || !style) {
        pf::consoleLine("greeting card: no card (no photo, no screen or no style chosen)");
        none();
        return;
    }
    // The same two calls as in didSelectItem, so the cut matches the text area the user saw.
    pf::Size fitted = fittedSize(style->imageSize, maxImageSize_);
    pf::Rect r = scaledTextRect(*style, fitted);
    auto preview = d->cameraPreviewView();
    if (!preview) {
        none();
        return;
    }
    // The photo belongs to the preview, not to the card window, so the area is first expressed in
    // the preview's coordinates. This is view work and is done before leaving the main queue.
    pf::Rect rp = imageView_->convertRectTo(r, preview.get());
    pf::Size p = preview->frame().size;
    // Both sides are divisors in the scaling below.
    if (p.width <= 0 || p.height <= 0) {
        none();
        return;
    }
    // The job captures values and shared pointers but neither the controller nor a view, so it can
    // finish after the screen has closed.
    pf::DispatchQueue::global()->async([photo, style, rp, p, completion] {
        auto card = [&]() -> pf::ImagePtr {
            auto back = pf::Image::named(style->backImage);
            auto assist = pf::Image::named(style->assistImage);
            if (!back || !assist) return nullptr;
            pf::Size s = photo->size();
            // Preview points become photo pixels by plain proportion, which relies on the preview
            // frame showing the whole photo. With a 3000 x 4000 photo and a 375 x 500 preview the
            // factor is 8, so an area at (50, 200) of 200 x 100 becomes the corners (400, 1600)
            // and (2000, 2400).
            double sx = s.width / p.width, sy = s.height / p.height;
            double x0 = rp.origin.x * sx, y0 = rp.origin.y * sy;
            double x1 = (rp.origin.x + rp.size.width) * sx, y1 = (rp.origin.y + rp.size.height) * sy;
            // The corners go row by row: top left, top right, bottom left, bottom right. Another
            // order would twist the cut.
            auto cut = DXFilter::cgImageCropAndPerspectiveCorrection(photo, {x0, y0}, {x1, y0}, {x0, y1}, {x1, y1});
            if (!pf::hasBitmap(cut)) return nullptr;
            auto ink = DXImageLab::detectSignatureImageV2(cut);
            if (!pf::hasBitmap(ink)) return nullptr;
            // Composed from the style's own size and text area, not the fitted ones, so the card's
            // size does not depend on the screen.
            return DXScanGreetingCardMaker::makeCard(back, assist, ink, style->imageSize, style->textRect);
        }();
        if (!card) pf::consoleLine("greeting card: the card could not be composed from the photo");
        // The early returns above leave just the inner lambda, so this line is reached for a null
        // card as well and the caller is not left waiting.
        pf::DispatchQueue::main()->async([completion, card] { completion(card); });
    });
}

void DXScanGreetingCardModeController::appendCard(const pf::ImagePtr& card) {
    auto d = delegate.lock();
    if (!d) return;
    // Nothing is stored for a failed card; the user is back in the mode and can take another.
    if (!card) {
        dxt_hideLoading(d->source());
        return;
    }
    pf::Size s = card->size();
    // The corners span the entire card, since it is already cut and composed and needs no further
    // crop.
    Quadrilateral corners(Quadrilateral::rowByRow, pf::Point{0, 0}, pf::Point{s.width, 0}, pf::Point{0, s.height},
                          pf::Point{s.width, s.height});
    auto record = std::make_shared<DXImageFolderImageInfoObj>();
    record->setFilterType(kCardFilterType);
    record->setStyle(DXImageFolderImageInfoStyle::festivalCard);
    record->updateCornerInfoWithQuadrilateral(corners);
    auto weak = weakSelf();
    // The card serves as both the original and the processed picture of the page.
    d->appendWithImage(card, card, record, [weak](bool stored) {
        auto me = weak.lock();
        auto d = me ? me->delegate.lock() : nullptr;
        if (!d) return;
        // Taken down before the result is examined, so a page that could not be stored also frees
        // the screen.
        dxt_hideLoading(d->source());
        if (!stored) return;
        auto document = d->imageFolder();
        // Counted after the append, so 1 means that this card is the document's only page.
        bool onlyPage = document->pageCount() <= 1;
        if (onlyPage) {
            // The draft flag is cleared before the save, so the saved state is that of a finished
            // document.
            document->setIsDraft(false);
            document->saveModifiedInfo();
            DXImageFolderArrayAgg::shared().saveTempFolderWithModel(document);
            // For a sole page the event also needs a start index of 0; a card that joins other
            // pages is counted regardless.
            if (d->pageStartIndex() == 0) trackEvent(kSuccessEvent);
        } else {
            trackEvent(kSuccessEvent);
        }
        // The card is a finished page: leaving the scan screen later keeps it.
        d->finishScanFlow();
        // With several pages the preview opens, where the card is seen among the others. A single
        // card goes straight to the result page.
        if (!onlyPage) {
            d->openPreviewPageWithIsImport(false);
            return;
        }
        pf::ViewController& source = d->source();
        pf::ViewController* presenter = source.navigationController();
        // Without a navigation controller the scan screen itself presents the result.
        if (!presenter) presenter = &source;
        // The callback runs when the result page is finished with, by which time the presenter may
        // be gone, so it is not kept alive from here.
        std::weak_ptr<pf::ViewController> weakPresenter = presenter->weak_from_this();
        showPreviewResultPageWithModel(*presenter, document, false, true, [weakPresenter] {
            auto p = weakPresenter.lock();
            if (!p) return true;
            // The first dismissal takes the result page away, the second the
            // scan screen's navigation controller.
            if (p->presentedViewController()) {
                // The second dismissal waits for the first to complete, because the presenter
                // cannot leave properly while the result page is still going away above it.
                p->dismissViewController(true, [weakPresenter] {
                    if (auto again = weakPresenter.lock()) again->dismissViewController(true);
                });
            } else {
                p->dismissViewController(true);
            }
            return true;
        });
    });
}
