/*
 * Runs the photo picker's grid page: it asks for library access, loads the chosen album's assets,
 * lets the user pick by tap or swipe, and hands the picks to a weakly held delegate. Loading and
 * permission answers hop to the main queue and replace allAssetArray, which the grid's cells index
 * by item. The order of selectedAssetArray is the pick order, and a cell's number is the asset's
 * position in it, so each removal calls for renumbering. A pick run ends through saveImportPhotos,
 * through closeImportPhotos, or by the page leaving its navigation stack. The flags didClickImport
 * and didClosed keep these exits from being reported twice.
 */
#include "Utils/KPImagePicker/Controllers/KPAlbumImagesController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXCommonTools.h"
#include "Cellarbase/Sources/DevKit/NibLocalization/UIViewLocalize.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Utils/KPImagePicker/Controllers/KPImageManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace pf;

namespace {

std::string localized(const std::string& key) { return UIViewLocalize::localized(key); }

// Puts the argument in place of the first "%@" of the translated text. A text that reads "Up to
// %@" with "9" gives "Up to 9"; a translation without the placeholder comes back unchanged.
std::string format(const std::string& key, const std::string& argument) {
    std::string text = localized(key);
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The iOS address that opens the app's own page in Settings.
constexpr const char* kSettingsURL = "app-settings:";

}  // namespace

// A button is added only when its title is given, so an omitted title also drops its handler. The
// cancel button goes in first, and both use the default style.
void KPBaseViewController::showAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                                     const std::optional<std::string>& cancelTitle,
                                     const std::optional<std::string>& confirmTitle, std::function<void()> cancelHandler,
                                     std::function<void()> confirmHandler) {
    auto alert = AlertController::make(title, message, AlertStyle::Alert);
    if (cancelTitle) alert->addAction({*cancelTitle, AlertActionStyle::Default, std::move(cancelHandler)});
    if (confirmTitle) alert->addAction({*confirmTitle, AlertActionStyle::Default, std::move(confirmHandler)});
    presentViewController(alert, true);
}

std::shared_ptr<KPAlbumImagesController> KPAlbumImagesController::make() {
    return std::make_shared<KPAlbumImagesController>();
}

KPAlbumImagesController::KPAlbumImagesController() = default;

// Sends the cancel event unless an import went through, so leaving by the back button ends here
// too. The delegate is weak, and when it has already gone the event is dropped. The observer is
// removed by raw pointer because shared_from_this no longer works during destruction.
KPAlbumImagesController::~KPAlbumImagesController() {
    if (!didClickImport) {
        if (auto d = delegate.lock()) d->kp_onAnalysisEventWithEvent(kCancelEvent, std::nullopt);
    }
    PHPhotoLibrary::shared().unregisterChangeObserver(this);
    consoleLine("log--destroy " + className());
}

// Needs the object to be owned by a shared_ptr, as make() arranges; it can't be used in the
// constructor or the destructor.
std::shared_ptr<KPAlbumImagesController> KPAlbumImagesController::self() {
    return std::static_pointer_cast<KPAlbumImagesController>(shared_from_this());
}

// Accepts plain digits only: "12" gives 12, while a missing value, "", "-5", "1x" and "0" all give
// the default.
long KPAlbumImagesController::maxSelectCountFromConfig(const std::optional<std::string>& value) {
    // Nine digits at most, so the largest value, 999999999, fits even a 32-bit long and stol can't
    // throw for range.
    if (!value || value->empty() || value->size() > 9) return kDefaultMaxSelectCount;
    // The unsigned char parameter matters: isdigit is undefined for negative char values, which
    // bytes of non-ASCII text can be.
    if (!std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isdigit(c); }))
        return kDefaultMaxSelectCount;
    long n = std::stol(*value);
    return n > 0 ? n : kDefaultMaxSelectCount;
}

void KPAlbumImagesController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Wraps a member function as a button handler. It captures the controller weakly, because the
    // controller owns the buttons and a strong capture would keep both alive for good.
    auto on = [weak](void (KPAlbumImagesController::*action)()) {
        return [weak, action](Control&, ControlEvents) {
            if (auto s = std::static_pointer_cast<KPAlbumImagesController>(weak.lock())) ((*s).*action)();
        };
    };
    naviTitleButton = DXCommonTools::createUIButtonWithTitle(localized("Recent"), Font::systemFont(16),
                                                            Color::namedOr("font_neutrals_3"), std::nullopt, true, nullptr, 0);
    naviTitleButton->setImage(Image::named("basic_fold_off"), ControlStateNormal);
    naviTitleButton->setImage(Image::named("basic_fold_on"), ControlStateSelected);
    naviTitleButton->setFrame({0, 0, 100, 30});
    naviTitleButton->setAccessibilityIdentifier("picker.title");
    naviTitleButton->addTarget(on(&KPAlbumImagesController::clickTitleButton), ControlEventTouchUpInside);
    naviRightButton = DXCommonTools::createUIButtonWithTitle(localized("Import"), Font::systemFont(16),
                                                            Color::namedOr("font_secondary"), std::nullopt, true, nullptr, 0);
    naviRightButton->setFrame({0, 0, 100, 30});
    naviRightButton->setAccessibilityIdentifier("picker.import");
    naviRightButton->addTarget(on(&KPAlbumImagesController::saveImportPhotos), ControlEventTouchUpInside);
    naviLeftButton = DXCommonTools::createUIButtonWithTitle(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                                           Image::named("basic_back"), 1);
    naviLeftButton->setFrame({0, 0, 44, 30});
    naviLeftButton->setAccessibilityIdentifier("picker.back");
    naviLeftButton->addTarget(on(&KPAlbumImagesController::closeImportPhotos), ControlEventTouchUpInside);
    navigationItem().titleView = naviTitleButton;
    navigationItem().rightBarButtonItem = std::make_shared<BarButtonItem>(naviRightButton);
    navigationItem().leftBarButtonItem = std::make_shared<BarButtonItem>(naviLeftButton);

    const double width = Screen::main().bounds().width();
    auto layout = std::make_shared<KPImageCollectionLayout>(kColumnCount, width, kColumnSpace);
    photoCollectionView = std::make_shared<CollectionView>();
    photoCollectionView->setCollectionViewLayout(layout);
    photoCollectionView->setBackgroundColor(Color::namedOr("fill_neutrals_f", Color::white()));
    photoCollectionView->registerClass<KPImageCollectionCell>(KPImageCollectionCell::kIdentifier);
    // insetForSection uses this to estimate the content height. A 375-point width gives floor(359
    // * 0.25) + 4 = 93.
    itemHeight = std::floor((width - 16) * 0.25) + 4;
    photoSelectGesture = std::make_shared<PanGestureRecognizer>();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The location is taken in the grid's own coordinates, which scroll with the content;
    // didPanToSelect looks up items with it and autoScroll compares it with the content offset.
    photoSelectGesture->addTarget([weakSelf](GestureRecognizer& g) {
        auto s = std::static_pointer_cast<KPAlbumImagesController>(weakSelf.lock());
        if (s) s->didPanToSelect(g.state(), g.locationInView(s->photoCollectionView.get()));
    });
    // Makes the recognizer ask gestureRecognizerShouldBegin, which leaves vertical drags to
    // scrolling.
    photoSelectGesture->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(self()));
    photoCollectionView->addGestureRecognizer(photoSelectGesture);
    auto root = view();
    root->setBackgroundColor(photoCollectionView->backgroundColor());
    photoCollectionView->setFrame({layout->columnSpace, 0, root->bounds().width() - 2 * layout->columnSpace,
                                   root->bounds().height()});
    root->addSubview(photoCollectionView);
    photoCollectionView->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(self()));
    photoCollectionView->setCollectionDelegate(std::static_pointer_cast<CollectionViewDelegate>(self()));

    // Must be set before the user can pick, since taps and swipes both compare the number of picks
    // with it.
    maxSelectCount = maxSelectCountFromConfig(DXStatisticTool::getConfigStrWithKey(kMaxCountConfigKey));
    // The answer is passed on through the main queue because handleAuthorization touches views.
    // Both closures hold the page weakly, so it can be closed while the system's question is still
    // open.
    PHPhotoLibrary::requestAuthorization([weakSelf](PHAuthorizationStatus status) {
        DispatchQueue::main()->async([weakSelf, status] {
            if (auto s = std::static_pointer_cast<KPAlbumImagesController>(weakSelf.lock())) s->handleAuthorization(status);
        });
    });
}

// Library changes are observed only once access is granted; any other answer leads to the settings
// prompt and leaves the grid empty.
void KPAlbumImagesController::handleAuthorization(PHAuthorizationStatus status) {
    if (status == PHAuthorizationStatus::Authorized || status == PHAuthorizationStatus::Limited) {
        PHPhotoLibrary::shared().registerChangeObserver(std::static_pointer_cast<PHPhotoLibraryChangeObserver>(self()));
        loadAlbumAssets();
    } else {
        showPermissionAlert();
    }
}

void KPAlbumImagesController::showPermissionAlert() {
    showAlert(std::nullopt, localized("open_albums_to_import_photos"), localized("Cancel"), localized("OK"), nullptr,
              [] { DXCommonTools::applicationOpenURLString(kSettingsURL); });
}

// Runs after permission is given, after an album is chosen and after a library change. It replaces
// the shown assets but leaves selectedAssetArray alone, so picks made in one album survive a
// switch to another.
void KPAlbumImagesController::loadAlbumAssets() {
    auto status = PHPhotoLibrary::authorizationStatus();
    // Returns without an alert while the user has not answered the permission question yet.
    if (status == PHAuthorizationStatus::NotDetermined) return;
    if (status != PHAuthorizationStatus::Authorized) {
        showPermissionAlert();
        return;
    }
    // imageOnly wins when both flags are set; with neither set the value is 0.
    int mediaType = imageOnly ? 1 : videoOnly ? 2 : 0;
    std::weak_ptr<ViewController> weak = weak_from_this();
    KPImageManager::loadAllAssetsWithAlbumCollection(selectedCollection, mediaType, includeICloud,
                                                     [weak](std::vector<PHAssetPtr> assets) {
        // The lambda is mutable so that the captured list can be moved into the page; in a const
        // lambda the same line would copy it.
        DispatchQueue::main()->async([weak, assets = std::move(assets)]() mutable {
            auto s = std::static_pointer_cast<KPAlbumImagesController>(weak.lock());
            if (!s) return;
            s->allAssetArray = std::move(assets);
            auto& grid = *s->photoCollectionView;
            grid.reloadData();
            // The layout has to run now, because the content size read next must reflect the new
            // assets and not the previous ones.
            grid.layoutIfNeeded();
            // The newest photos are at the end: a grid taller than the screen
            // opens there.
            const double content = std::floor(grid.contentSize().height);
            if (content > std::floor(Screen::main().bounds().height()))
                grid.setContentOffset({0, content - grid.bounds().height()}, false);
            else
                grid.setContentOffset({0, 0}, false);
        });
    });
}

// Works the cell size and the grid's frame out again on each appearance, so they follow the
// current screen and view bounds and not those at load time.
void KPAlbumImagesController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!photoCollectionView) return;
    auto layout = std::static_pointer_cast<KPImageCollectionLayout>(photoCollectionView->collectionViewLayout());
    double side = KPImageCollectionLayout::itemSide(Screen::main().bounds().width(), kColumnCount, kColumnSpace);
    if (layout) layout->itemSize = {side, side};
    auto bounds = view()->bounds();
    photoCollectionView->setFrame({kColumnSpace, 0, bounds.width() - 2 * kColumnSpace, bounds.height()});
}

// Pads the bottom so that a few rows still fill the space between the bars. Content taller than
// that space gets only the safe area's inset.
std::optional<EdgeInsets> KPAlbumImagesController::insetForSection(CollectionView&, long) {
    const auto safe = Screen::main().safeAreaInsets();
    const double navigationBar = 44;
    double visible = Screen::main().bounds().height() - safe.top - safe.bottom - navigationBar;
    // Rounds up to whole rows of three: 7 photos give (7 + 2) / 3 = 3.
    long rows = (long(allAssetArray.size()) + 2) / 3;
    double content = double(rows - 1) * kColumnSpace + itemHeight * double(rows);
    double bottom = safe.bottom + (content < visible ? visible - content : 0);
    return EdgeInsets{0, 0, bottom, 0};
}

CollectionViewCellPtr KPAlbumImagesController::cellForItem(CollectionView& cv, IndexPath path) {
    auto cell = std::static_pointer_cast<KPImageCollectionCell>(cv.dequeueReusableCell(KPImageCollectionCell::kIdentifier, path));
    // An index beyond the current list gets the bare cell, so the array is never read out of
    // range.
    if (path.item < 0 || std::size_t(path.item) >= allAssetArray.size()) return cell;
    const auto& asset = allAssetArray[std::size_t(path.item)];
    KPImageManager::requestSmallImageWithAsset(asset, {kThumbnailSide, kThumbnailSide},
                                               [cell](ImagePtr image) { cell->setPhotoImage(image); });
    // The number is looked up by asset and not by grid position, so it stays right after a reload
    // or an album change. The asset picked third gets 2, and one not picked gets -1.
    auto it = std::find(selectedAssetArray.begin(), selectedAssetArray.end(), asset);
    cell->setChooseIndex(it == selectedAssetArray.end() ? -1 : long(it - selectedAssetArray.begin()));
    return cell;
}

void KPAlbumImagesController::sendEvent(const std::string& event) {
    if (auto d = delegate.lock()) d->kp_onAnalysisEventWithEvent(event, std::nullopt);
}

void KPAlbumImagesController::showLimitAlert() {
    showAlert(format("Up to %@", std::to_string(maxSelectCount)), std::nullopt, std::nullopt, localized("OK"), nullptr, nullptr);
}

// Toggles one photo. The cell's number decides whether it counts as picked; without a cell the
// list itself is searched.
void KPAlbumImagesController::didSelectItem(CollectionView& cv, IndexPath path) {
    if (path.item < 0 || std::size_t(path.item) >= allAssetArray.size()) return;
    auto cell = std::dynamic_pointer_cast<KPImageCollectionCell>(cv.cellForItem(path));
    const auto asset = allAssetArray[std::size_t(path.item)];
    const bool picked = cell ? cell->chooseIndex() >= 0
                             : std::find(selectedAssetArray.begin(), selectedAssetArray.end(), asset) != selectedAssetArray.end();
    if (!picked) {
        if (long(selectedAssetArray.size()) >= maxSelectCount) {
            showLimitAlert();
            return;
        }
        sendEvent(kSelectEvent);
        // Guards against listing the same asset twice when the cell's number and the list
        // disagree.
        if (std::find(selectedAssetArray.begin(), selectedAssetArray.end(), asset) == selectedAssetArray.end())
            selectedAssetArray.push_back(asset);
        if (cell) cell->setChooseIndex(long(selectedAssetArray.size()) - 1);
        // A positive limitCount is an exact target, and reaching it imports at once without the
        // button. Zero means no target and can't match here, since the list holds at least one
        // asset by now.
        if (long(selectedAssetArray.size()) == limitCount) saveImportPhotos();
    } else {
        auto it = std::find(selectedAssetArray.begin(), selectedAssetArray.end(), asset);
        if (it != selectedAssetArray.end()) selectedAssetArray.erase(it);
        if (cell) cell->setChooseIndex(-1);
        // Later picks count down.
        cv.reloadData();
    }
    if (auto d = delegate.lock()) d->kp_onSelectWithImages(selectedAssetArray, *this);
    refreshImportButton();
}

// Without a limitCount one pick is enough to import; with a limitCount of 3 the button works at
// exactly 3 picks. The count leads the title, as in "(2) Import". The disabled look comes from the
// title colour, because only touch handling is switched off and the button stays in its normal
// state.
void KPAlbumImagesController::refreshImportButton() {
    if (!naviRightButton) return;
    const long n = long(selectedAssetArray.size());
    const bool enabled = limitCount == 0 ? n > 0 : (n >= 1 && n == limitCount);
    naviRightButton->setUserInteractionEnabled(enabled);
    naviRightButton->setTitleColor(Color::namedOr(enabled ? "font_secondary" : "font_neutrals_6"), ControlStateNormal);
    naviRightButton->setTitle(n > 0 ? "(" + std::to_string(n) + ") " + localized("Import") : localized("Import"),
                              ControlStateNormal);
}

// Lets the selection swipe start only while the finger has moved less than one point vertically,
// so sideways drags pick and up or down drags scroll. Other recognizers may begin freely.
bool KPAlbumImagesController::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    if (&g != photoSelectGesture.get()) return true;
    return std::fabs(photoSelectGesture->translationInView(photoCollectionView.get()).y) < 1;
}

// Gives null when the grid has no cell of the expected type for the item, so callers must test the
// result.
std::shared_ptr<KPImageCollectionCell> KPAlbumImagesController::visibleCell(long item) const {
    return std::dynamic_pointer_cast<KPImageCollectionCell>(photoCollectionView->cellForItem({0, item}));
}

// Picks the run of photos between the swipe's start item and the finger, and takes back those the
// finger has retreated from. Photos picked before the swipe stay picked.
void KPAlbumImagesController::didPanToSelect(GestureState state, Point p) {
    if (!photoCollectionView || !photoCollectionView->allowsSelection) return;
    auto& grid = *photoCollectionView;
    switch (state) {
        case GestureState::Began: {
            auto path = grid.indexPathForItemAtPoint(p);
            // A swipe that starts in a gap has no start item, and every later move of it is then
            // ignored.
            currentSelectStartIndex_ = path ? std::optional<long>(path->item) : std::nullopt;
            currentSelectStartPoint_ = p;
            currentSelectHoldStill_ = true;
            // Marks where this swipe's picks begin. With 3 earlier picks, numbers 0 to 2 are older
            // and only numbers from 3 up may be dropped again.
            lastSelectedAssetCount_ = selectedAssetArray.size();
            lastSelectedIndexPath_.reset();
            swipePicked_.clear();
            break;
        }
        case GestureState::Changed: {
            auto path = grid.indexPathForItemAtPoint(p);
            // Movement within the same item ends here, so picking and scrolling happen once per
            // item entered.
            if (!currentSelectStartIndex_ || !path || (lastSelectedIndexPath_ && *lastSelectedIndexPath_ == *path)) return;
            // K is the start item, G the item now under the finger and I, below, the item of the
            // previous step.
            const long K = *currentSelectStartIndex_, G = path->item;
            if (lastSelectedIndexPath_) {
                const long I = lastSelectedIndexPath_->item;
                long from, to;
                // Chooses the span that may hold photos to drop. With K = 5, I = 8 and G = 3 the
                // finger crossed the start, so 3 to 8 is checked: 3 to 5 lie in the new run and
                // stay, 6 to 8 go. With K = 2, I = 6 and G = 4 the last branch checks 2 to 6 and
                // drops 5 and 6.
                if (G < I && K < I) from = G, to = I;
                else if (I < G && I < K) from = I, to = G;
                else from = std::min(K, I), to = std::max(K, I);
                // Photos of this swipe that the finger went back over leave
                // the pick: those very assets, whatever their order.
                std::vector<PHAssetPtr> dropped;
                for (long item = from; item <= to; ++item) {
                    if (item == K && G != K) continue;
                    // Items between the start and the finger, in either direction, belong to the
                    // current run and are kept.
                    if ((K <= G && item >= K && item <= G) || (G <= K && item >= G && item <= K)) continue;
                    auto cell = visibleCell(item);
                    // Passes over items without a cell, unpicked ones (-1) and those picked before
                    // the swipe began.
                    if (!cell || cell->chooseIndex() < long(lastSelectedAssetCount_)) continue;
                    cell->setChooseIndex(-1);
                    dropped.push_back(allAssetArray[std::size_t(item)]);
                }
                for (const auto& asset : dropped) {
                    auto it = std::find(selectedAssetArray.begin(), selectedAssetArray.end(), asset);
                    if (it != selectedAssetArray.end()) selectedAssetArray.erase(it);
                }
                if (!dropped.empty())
                    for (const auto& visible : grid.indexPathsForVisibleItems())
                        if (auto cell = visibleCell(visible.item)) {
                            // Removing an entry moves the later ones down by one, so the number on
                            // each visible cell is read again from the list.
                            auto it = std::find(selectedAssetArray.begin(), selectedAssetArray.end(),
                                                allAssetArray[std::size_t(visible.item)]);
                            cell->setChooseIndex(it == selectedAssetArray.end() ? -1 : long(it - selectedAssetArray.begin()));
                        }
            }
            const long step = G >= K ? 1 : -1;
            // Walks from the start towards the finger, so numbers follow the swipe's direction:
            // from item 6 back to 4 the order is 6, 5, 4. Items picked by earlier steps are met
            // again and skipped by their number.
            for (long item = K;; item += step) {
                auto cell = visibleCell(item);
                if (cell && cell->chooseIndex() < 0 && long(selectedAssetArray.size()) < maxSelectCount) {
                    // Stops the walk once the exact target is reached; the import itself waits for
                    // the finger to lift.
                    if (limitCount > 0 && long(selectedAssetArray.size()) == limitCount) break;
                    selectedAssetArray.push_back(allAssetArray[std::size_t(item)]);
                    cell->setChooseIndex(long(selectedAssetArray.size()) - 1);
                }
                if (item == G) break;
            }
            lastSelectedIndexPath_ = *path;
            refreshImportButton();
            autoScroll(p);
            break;
        }
        case GestureState::Ended: {
            // With limitCount 0 and nothing picked this also matches, and saveImportPhotos then
            // returns at once because the list is empty. The alert about the maximum comes only
            // here, so it doesn't interrupt the swipe.
            if (long(selectedAssetArray.size()) == limitCount) saveImportPhotos();
            else if (long(selectedAssetArray.size()) == maxSelectCount) showLimitAlert();
            if (auto d = delegate.lock()) d->kp_onSelectWithImages(selectedAssetArray, *this);
            break;
        }
        default:
            break;
    }
}

// Scrolls a quarter of the grid's height when the finger is in the top or bottom fifth, and does
// nothing once no more photos can be picked.
void KPAlbumImagesController::autoScroll(Point p) {
    const long n = long(selectedAssetArray.size());
    if (!(n < maxSelectCount && (limitCount < 1 || n < limitCount))) return;
    // A swipe that starts near an edge must not scroll straight away. The finger first has to move
    // kHoldStillBand vertically from its start; after that the hold is off for the rest of the
    // swipe.
    if (currentSelectHoldStill_ && std::fabs(p.y - currentSelectStartPoint_.y) < kHoldStillBand) return;
    currentSelectHoldStill_ = false;
    auto& grid = *photoCollectionView;
    const double h = grid.bounds().height(), o = grid.contentOffset().y;
    double target;
    // With a height of 800 and an offset of 1000, a finger above 1160 scrolls to 800 and one below
    // 1640 scrolls to 1200. Both targets are clamped to the content.
    if (p.y < o + 0.2 * h) target = std::max(0.0, o - 0.25 * h);
    else if (p.y > o + h - 0.2 * h) target = std::max(0.0, std::min(o + 0.25 * h, grid.contentSize().height - h));
    else return;
    std::weak_ptr<View> weakGrid = photoCollectionView;
    View::animate(kAutoScrollDuration, [weakGrid, target] {
        if (auto g = std::static_pointer_cast<CollectionView>(weakGrid.lock())) g->setContentOffset({0, target}, true);
    });
}

void KPAlbumImagesController::saveImportPhotos() {
    // Needed because a tap on the button, a reached limitCount and the end of a swipe can all lead
    // here; a second call must not import again.
    if (isSaving || selectedAssetArray.empty()) return;
    sendEvent(kImportEvent);
    auto d = delegate.lock();
    // The delegate may refuse, and this is asked before the flags are set so that the user can
    // change the picks and try again.
    if (d && !d->kp_onShouldImportFinshWithImages(selectedAssetArray, *this)) return;
    didClickImport = true;
    isSaving = true;
    // Popping may release the last outside owner, so this reference keeps the page alive until the
    // method returns.
    auto keep = self();
    if (d) d->kp_onImportFinishWithImages(selectedAssetArray, *this);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void KPAlbumImagesController::closeImportPhotos() {
    // Set before the pop, so that viewDidDisappear doesn't report the same close a second time.
    didClosed = true;
    auto keep = self();
    if (auto d = delegate.lock()) d->kp_onCloseWithController(*this);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Reports a close that came from neither button, such as the system's back swipe. A page still in
// a navigation stack or presenting another is merely covered, so nothing is sent for it.
void KPAlbumImagesController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (didClickImport || didClosed || navigationController() || presentedViewController()) return;
    didClosed = true;
    if (auto d = delegate.lock()) d->kp_onCloseWithController(*this);
}

// Opens or closes the album list. The list is built on the first opening and kept for later ones,
// with its albums reloaded each time it is shown.
void KPAlbumImagesController::clickTitleButton() {
    naviTitleButton->setSelected(!naviTitleButton->isSelected());
    const bool shown = albumsView && albumsView->superview();
    if (naviTitleButton->isSelected() && !shown) {
        if (!albumsView) {
            const auto screen = Screen::main().bounds();
            const double topBar = Screen::main().safeAreaInsets().top + 44;
            albumsView = KPAlbumListView::make({0, 0, screen.width(), screen.height() - topBar});
            std::weak_ptr<ViewController> weak = weak_from_this();
            albumsView->selectHandler = [weak](const PHAssetCollectionPtr& album) {
                if (auto s = std::static_pointer_cast<KPAlbumImagesController>(weak.lock())) s->albumChosen(album);
            };
        }
        view()->addSubview(albumsView);
        albumsView->reloadAlbums();
    } else if (shown) {
        albumsView->removeFromSuperview();
    }
}

// A null album is passed on to the loader as the collection, while the title keeps its previous
// text.
void KPAlbumImagesController::albumChosen(const PHAssetCollectionPtr& album) {
    selectedCollection = album;
    naviTitleButton->setSelected(false);
    if (album) naviTitleButton->setTitle(album->localizedTitle(), ControlStateNormal);
    naviTitleButton->sizeToFit();
    navigationItem().titleView = naviTitleButton;
    loadAlbumAssets();
    std::weak_ptr<View> weakList = albumsView;
    // The list stays up for a tenth of a second while loading starts. By then the title button may
    // have taken it down, hence the check for a superview.
    RunLoop::main().asyncAfter(0.1, [weakList] {
        if (auto list = weakList.lock(); list && list->superview()) list->removeFromSuperview();
    });
}

// Moves to the main queue before touching views, as the photo library may notify from another
// thread. A hidden album list is skipped because clickTitleButton reloads it on opening.
void KPAlbumImagesController::photoLibraryDidChange() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto s = std::static_pointer_cast<KPAlbumImagesController>(weak.lock());
        if (!s) return;
        s->loadAlbumAssets();
        if (s->albumsView && s->albumsView->superview()) s->albumsView->reloadAlbums();
    });
}
