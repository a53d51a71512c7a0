/*
 * Runs the screen where each newly scanned page gets a filter, with a paged preview above and a
 * filter strip below. Choosing a filter or changing page updates selectedFilters_ and
 * currentCellIndex_ on the main thread; background tasks then render from copies of those values,
 * store the images in a small cache and post them back to visible cells. Positions in this screen
 * start at 0 for the first new page, and initialCount_ is added whenever the model is asked. Going
 * on re-renders the pages from the model, writes them back, and hands over to the preview once the
 * writes have finished.
 */
#include "Modules/Scan/Filter/DXScanFilterViewController.h"

#include "AppFrame/KVPool/DXKVPool.h"
#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Cellarbase/Sources/DevKit/SystemInfo/DXSystemInfo.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXEditFilterTypesConfig.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Model/DXImageFolderImageInfoObj.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/ImageFilter/ImageMat.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace {

constexpr const char* kCacheKeyPrefix = "scan_filter_image_cache_key";

// This number is both the cache capacity and the size of the preview window, so one batch of
// previews fits in the cache. Being odd, it leaves equal room on both sides of the current page:
// three with 7, two with 5.
long memoryCacheLimit() { return DXSystemInfo::physicalMemory() > DXScanFilterViewController::kLargeMemory ? 7 : 5; }

// Positions count from 0 and the text from 1, so position 0 of 5 reads "1/5". The buffer holds two
// 64-bit numbers of up to 20 characters each, the slash and the terminator.
std::string counterText(long position, long count) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ld/%ld", position + 1, count);
    return buf;
}

// saveAllPages writes pages of these styles through replaceWithIndex with reset corners, and the
// others through updateWithIndex.
bool isTwoSidedStyle(DXImageFolderImageInfoStyle style) { return int(style) == 2 || int(style) == 4; }

}  // namespace

// ---- Preview cache --------------------------------------------------------------

std::string DXScanFilterPreviewCache::previewCacheKey(long filterType, long position) {
    // Filter and position are both in the key, so a page whose filter changed misses instead of
    // getting its old image. Filter 5 on position 2 ends in "_filter5_index2".
    return std::string(kCacheKeyPrefix) + "_filter" + std::to_string(filterType) + "_index" + std::to_string(position);
}

// Keeps one key per page position, so storing a page under a new filter drops its image under the
// old one. The two containers must change together under the lock, because several render tasks
// store at once.
void DXScanFilterPreviewCache::storePreview(const pf::ImagePtr& image, long position, long filterType, long current) {
    std::lock_guard guard(lock_);
    std::string key = previewCacheKey(filterType, position), old;
    bool found = false;
    std::size_t lowest = 0, highest = 0;
    for (std::size_t i = 0; i < limitedCacheKeys_.size(); ++i) {
        auto& entry = limitedCacheKeys_[i];
        if (entry.first == position) {
            old = entry.second;
            entry.second = key;
            found = true;
        }
        // The lowest and highest positions are tracked as indexes in the same pass, since the
        // entries are in order of arrival, not of page.
        if (entry.first < limitedCacheKeys_[lowest].first) lowest = i;
        if (entry.first > limitedCacheKeys_[highest].first) highest = i;
    }
    if (!found) {
        if (long(limitedCacheKeys_.size()) < limit_) {
            limitedCacheKeys_.emplace_back(position, key);
        } else if (!limitedCacheKeys_.empty()) {
            // Evict on the side away from where the user is heading.
            auto& victim = limitedCacheKeys_[current < position ? lowest : highest];
            old = victim.second;
            victim = {position, key};
        }
    }
    // old is empty when a free slot was used, and then there is nothing to erase.
    if (!old.empty() && old != key) limitedCache_.erase(old);
    // The same page with the same filter keeps the image stored first.
    if (key != old) limitedCache_[key] = image;
}

// Returns null on a miss, which callers take as the signal to render.
pf::ImagePtr DXScanFilterPreviewCache::lookup(long filterType, long position) const {
    std::lock_guard guard(lock_);
    auto it = limitedCache_.find(previewCacheKey(filterType, position));
    return it == limitedCache_.end() ? nullptr : it->second;
}

void DXScanFilterPreviewCache::clear() {
    // Both containers are emptied in one locked step; a key left without its image would still
    // take up a slot.
    std::lock_guard guard(lock_);
    limitedCache_.clear();
    limitedCacheKeys_.clear();
}

std::vector<std::pair<long, std::string>> DXScanFilterPreviewCache::keys() const {
    std::lock_guard guard(lock_);
    // Hands out a copy made under the lock, so the caller can walk it while render tasks go on
    // storing.
    return limitedCacheKeys_;
}

std::size_t DXScanFilterPreviewCache::size() const {
    std::lock_guard guard(lock_);
    return limitedCache_.size();
}

// ---- Screen ---------------------------------------------------------------------------

std::function<void(DXScanFilterViewController&, const DXImageFolderAggPtr&, long)>&
DXScanFilterViewController::previewOpener() {
    // A function-local static gives one hook for the whole process. While it is empty,
    // jumpToPreview pushes a plain controller instead.
    static std::function<void(DXScanFilterViewController&, const DXImageFolderAggPtr&, long)> opener;
    return opener;
}

std::atomic<long>& DXScanFilterViewController::renderCount() {
    // Atomic because renderPreview raises it from several background tasks at once. It counts over
    // all instances of the screen and is not reset here.
    static std::atomic<long> count{0};
    return count;
}

DXScanFilterViewController::DXScanFilterViewController(DXImageFolderAggPtr model, long initialCount)
    : model_(std::move(model)), initialCount_(initialCount), cache_(memoryCacheLimit()) {
    filterItems_ = DXEditFilterTypesConfig::loadConfigFilterItems();
    long def = defaultFilter();
    long pages = model_ ? long(model_->pageCount()) : 0;
    // One slot for each page added by this scan: a folder of 8 pages with initialCount_ 5 gets 3
    // slots, and slot 0 is model page 5. Without new pages, or without a model, a single slot
    // remains, so the vector is not empty.
    if (initialCount_ < pages)
        selectedFilters_.assign(std::size_t(pages - initialCount_), def);
    else
        selectedFilters_ = {1};
    currentFilterType_ = def;
}

DXScanFilterViewController::~DXScanFilterViewController() { cache_.clear(); }

std::shared_ptr<DXScanFilterViewController> DXScanFilterViewController::self() {
    // Works only once a shared_ptr owns the controller, which is why delegates and callbacks are
    // connected in viewDidLoad and not in the constructor.
    return std::static_pointer_cast<DXScanFilterViewController>(shared_from_this());
}

long DXScanFilterViewController::defaultFilter() const {
    // A folder with a card page starts on type 1 whatever the stored default is. With no model the
    // stored default applies.
    return model_ && model_->hasCardPage() ? 1 : loadDefaultFilterType();
}

void DXScanFilterViewController::trackEvent(const std::string& name, const pf::Dictionary& properties) {
    if (properties.empty())
        DXStatisticTool::trackEvent(name);
    else
        DXStatisticTool::trackEvent(name, properties);
}

long DXScanFilterViewController::stripIndexForType(long type) const {
    // The first match wins, and a type that is not in the strip maps to item 0.
    for (std::size_t i = 0; i < filterItems_.size(); ++i)
        if (filterItems_[i].first.type == type) return long(i);
    return 0;
}

void DXScanFilterViewController::viewDidLoad() {
    pf::ViewController::viewDidLoad();
    auto root = view();
    auto screen = DXUIDesign::size();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f_50", pf::Color::white(0.95)));

    // The layout comes first because the page collection is built with it and updateItemSize
    // writes into it.
    layout_ = std::make_shared<DXScanFilterViewFlowLayout>();
    layout_->delegate = std::static_pointer_cast<DXScanFilterIndexChangeDelegate>(self());
    collectionView_ = std::make_shared<pf::CollectionView>(pf::Rect{0, 60, screen.width, screen.height - 250}, layout_);
    thumbCollectionView_ = std::make_shared<pf::CollectionView>(pf::Rect{0, screen.height - 170, screen.width, 80});
    auto stripLayout = thumbCollectionView_->collectionViewLayout();
    stripLayout->scrollDirection = pf::ScrollDirection::Horizontal;
    stripLayout->itemSize = {56, 68};
    stripLayout->minimumInteritemSpacing = 12;
    stripLayout->minimumLineSpacing = 12;
    stripLayout->sectionInset = {6, 16, 6, 16};
    updateItemSize(screen);

    collectionView_->allowsSelection = true;
    collectionView_->registerClass<DXScanFilterCell>(kPageCellIdentifier);
    thumbCollectionView_->registerClass<DXScanFilterItemCell>(kItemCellIdentifier);
    // One controller serves both collections, so the delegate and data source methods tell them
    // apart by address.
    auto me = self();
    collectionView_->setCollectionDelegate(me);
    collectionView_->setDataSource(me);
    thumbCollectionView_->setCollectionDelegate(me);
    thumbCollectionView_->setDataSource(me);
    // Kept apart from the layout because cellForItem scales unfiltered pages to this width and the
    // watermark update below needs it as the display size.
    itemSize_ = layout_->itemSize;

    // Strip width and spacing: as many whole items as fit plus a part of the
    // next, so the strip reads as scrollable.
    {
        // With W = 390 and 4 filters, total is 68 * 4 + 32 - 12 = 292, so the strip shrinks to 292
        // and is centred at x = 49. With 10 filters total is 700 and does not fit: a = 358, v is
        // about 5.09 and k = 5. The peek is raised to 0.3 of an item, and the spacing becomes (358
        // - 56 * 5.3) / 4 = 15.3.
        double iw = stripLayout->itemSize.width, s = stripLayout->minimumInteritemSpacing;
        double l = stripLayout->sectionInset.left, r = stripLayout->sectionInset.right;
        double n = double(filterItems_.size());
        double total = (iw + s) * n + l + r - s;
        double W = screen.width, spacing = s;
        auto f = thumbCollectionView_->frame();
        if (W > total) {
            thumbCollectionView_->setFrame({(W - total) / 2, f.origin.y, total, f.size.height});
        } else {
            double a = W - l - r, v = (a - s) / (iw + s);
            double k = std::floor(v);
            // Fewer than two whole items would make k - 1 zero or negative in the formula below,
            // so the default spacing is used, and it never drops under 1.
            if (k < 2)
                spacing = std::max(s, 1.0);
            else
                spacing = std::max(1.0, (a - iw * (k + std::max(v - k, 0.3))) / (k - 1));
        }
        stripLayout->minimumLineSpacing = spacing;
        stripLayout->minimumInteritemSpacing = spacing;
    }
    root->addSubview(collectionView_);
    root->addSubview(thumbCollectionView_);
    // Delegates, identifiers and spacing are all set by now; reloading asks this controller for
    // counts and cells straight from filterItems_ and selectedFilters_.
    collectionView_->reloadData();
    thumbCollectionView_->reloadData();
    if (!filterItems_.empty())
        thumbCollectionView_->scrollToItem({0, long(filterItems_.size()) - 1}, pf::ScrollPosition::CenteredHorizontally);

    indexLabel_ = std::make_shared<pf::Label>(pf::Rect{screen.width / 2 - 30, 20, 60, 24});
    indexLabel_->setCornerRadius(12);
    indexLabel_->setClipsToBounds(true);
    indexLabel_->setTextAlignment(pf::TextAlignment::Center);
    auto white = pf::Color::namedOr("fill_absolute_white", pf::Color::white());
    indexLabel_->setBackgroundColor(white.withAlpha(0.5));
    root->addSubview(indexLabel_);

    // The vertical middle of the page collection, which starts at 60 and is screen height minus
    // 250 tall. A height of 844 gives 60 + 594 / 2 = 357, so the 32-point arrows start at 341.
    double midY = 60 + (screen.height - 250) / 2;
    checkLeft_ = std::make_shared<pf::ImageView>(pf::Image::named("scan_filter_left"));
    checkLeft_->setFrame({4, midY - 16, 24, 32});
    // The tag carries the direction to triggerSetpAction: 1 goes back and 2 goes forward.
    checkLeft_->setTag(1);
    checkRight_ = std::make_shared<pf::ImageView>(pf::Image::named("scan_filter_right"));
    checkRight_->setFrame({screen.width - 28, midY - 16, 24, 32});
    checkRight_->setTag(2);
    // The arrows and buttons belong to this controller, so a strong reference in their handlers
    // would form a cycle and keep the screen alive.
    std::weak_ptr<DXScanFilterViewController> weak = me;
    for (const auto& arrow : {checkLeft_, checkRight_}) {
        arrow->setUserInteractionEnabled(true);
        int tag = arrow->tag();
        arrow->addGestureRecognizer(std::make_shared<pf::TapGestureRecognizer>([weak, tag](pf::GestureRecognizer&) {
            if (auto s = weak.lock()) s->triggerSetpAction(tag);
        }));
        root->addSubview(arrow);
    }

    auto makeButton = [&](const std::string& title, pf::Rect frame, std::function<void(DXScanFilterViewController&)> act) {
        auto b = std::make_shared<pf::Button>(pf::ButtonType::Custom, frame);
        b->setTitle(title);
        b->setTitleColor(pf::Color::namedOr("font_neutrals_1", pf::Color::black()));
        // The handler copies weak and act, since it outlives both this helper and viewDidLoad.
        b->addTarget([weak, act](pf::Control&, pf::ControlEvents) {
            if (auto s = weak.lock()) act(*s);
        }, pf::ControlEventTouchUpInside);
        root->addSubview(b);
        return b;
    };
    double bottom = screen.height - 70;
    backButton_ = makeButton("Back", {16, bottom, 80, 44}, [](auto& s) { s.backAction(); });
    applyButton_ = makeButton("Apply to all", {screen.width / 2 - 60, bottom, 120, 44}, [](auto& s) { s.applyAction(); });
    applyButton_->setTitle("Applied to all", pf::ControlStateSelected);
    nextButton_ = makeButton("Next", {screen.width - 96, bottom, 80, 44}, [](auto& s) { s.nextAction(); });
    // With a single page there is nothing to spread a filter to.
    applyButton_->setHidden(selectedFilters_.size() < 2);

    // Rendering starts last because the results are delivered to the views created above.
    loadFilterThumbnails();
    loadPagePreviews(true);
    updateCounter(currentCellIndex_);
    isApplyAll_ = applyButton_->isSelected();
    if (model_) model_->updateWatermarkToAllImagesModifiedInfoWithDisplaySize(itemSize_);
    trackEvent("dx_1_4_filter_start");
}

void DXScanFilterViewController::viewWillAppear(bool animated) {
    pf::ViewController::viewWillAppear(animated);
    // The screen brings its own back and next buttons; the hand-off shows
    // the bar again.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void DXScanFilterViewController::viewDidAppear(bool animated) {
    pf::ViewController::viewDidAppear(animated);
    // Brings the strip, left at its last item by viewDidLoad, to the filter in use. This comes
    // before the tip, which looks for a strip cell to point at.
    thumbCollectionView_->selectItem(pf::IndexPath{0, stripIndexForType(currentFilterType_)}, true,
                                     pf::ScrollPosition::CenteredHorizontally);
    showTipIfNeeded();
}

void DXScanFilterViewController::updateItemSize(pf::Size size) {
    // Item width plus spacing always equals the screen width: 390 gives 318 + 72, and 600 gives
    // 440 + 160. The paging layout computes its offsets from that sum, so the insets and both
    // spacings must change together with d. The height is kept at 1 or more on very short screens.
    double d = size.width > 500 ? 80 : 36;
    double top = DXUIDesign::safeAeraInsets().top;
    layout_->itemSize = {size.width - 2 * d, std::max(1.0, size.height - top - 250)};
    auto inset = layout_->sectionInset;
    inset.left = d;
    inset.right = d;
    layout_->sectionInset = inset;
    layout_->minimumInteritemSpacing = 2 * d;
    layout_->minimumLineSpacing = 2 * d;
}

void DXScanFilterViewController::updateCounter(long p) {
    long count = long(selectedFilters_.size());
    // The null tests let this run before viewDidLoad has created the views. With 3 pages, p = 0
    // hides the left arrow and p = 2 hides the right one.
    if (indexLabel_) indexLabel_->setText(counterText(p, count));
    if (checkRight_) checkRight_->setHidden(p + 1 >= count);
    if (checkLeft_) checkLeft_->setHidden(p - 1 < 0);
}

void DXScanFilterViewController::showTipIfNeeded() {
    auto& kv = DXKVPool::shared();
    // The stored flag limits the tip to one showing, and it is set only after the tip has been put
    // on screen.
    if (kv.boolForKey(kTipShownKey, false)) return;
    auto tip = std::make_shared<DXScanFilterTipView>();
    pf::ViewPtr anchor;
    long item = 0;
    for (std::size_t i = 0; i < filterItems_.size(); ++i)
        if (filterItems_[i].first.type == 5) { item = long(i); break; }
    // The tip points at the first filter of type 5, or at item 0 if there is none. If that item
    // has no cell at the moment, the whole strip is the anchor.
    if (auto cell = thumbCollectionView_->cellForItem({0, item})) anchor = cell;
    if (!anchor) anchor = thumbCollectionView_;
    tip->setupLayoutIn(view(), anchor, kTipText);
    tipView_ = tip;
    tip->showAnimation();
    kv.setBool(true, kTipShownKey);
}

void DXScanFilterViewController::hideTip() {
    if (tipView_) tipView_->hide();
}

// ---- Pages -------------------------------------------------------------------------

void DXScanFilterViewController::moveToPage(long p, bool reload) {
    // The common path for each page change. The index is set first because both loaders below read
    // it. A swipe calls this twice: without reload when the target is chosen, then with reload
    // when the scrolling has stopped, so no rendering starts during the movement.
    currentCellIndex_ = p;
    if (reload) {
        loadPagePreviews(false);
        loadFilterThumbnails();
        long f = p >= 0 && p < long(selectedFilters_.size()) ? selectedFilters_[std::size_t(p)] : defaultFilter();
        // Passes false because loadPagePreviews is already rendering this page; the call only
        // marks the strip item and updates currentFilterType_.
        selectFilterItem(stripIndexForType(f), false);
    }
    // Moves by arrow or tap bypass the layout, so its index is corrected here. Otherwise the next
    // swipe would count from the old page.
    if (layout_ && layout_->currentIndex != p) layout_->currentIndex = p;
    updateCounter(p);
}

// Called by the paging layout while it works out where a swipe will end.
void DXScanFilterViewController::indexChanged(long index) { moveToPage(index, false); }

void DXScanFilterViewController::scrollViewDidEndDecelerating(pf::ScrollView& scrollView) {
    // The strip reports its scrolling here too and must not trigger a reload of the pages.
    if (&scrollView == collectionView_.get()) moveToPage(currentCellIndex_, true);
}

void DXScanFilterViewController::triggerSetpAction(int tag) {
    long target = tag == 1 ? currentCellIndex_ - 1 : currentCellIndex_ + 1;
    // A step before the first page or past the last one is dropped before any state changes.
    if (target < 0 || target >= long(selectedFilters_.size())) return;
    moveToPage(target, true);
    collectionView_->selectItem(pf::IndexPath{0, target}, true, pf::ScrollPosition::CenteredHorizontally);
}

// Stores the filter only if both the strip index and the page are in range, and keeps
// currentFilterType_ equal to the page's slot. Callers pass render = false when the page is being
// rendered by other means.
void DXScanFilterViewController::selectFilterItem(long i, bool render) {
    long p = currentCellIndex_;
    if (i >= 0 && i < long(filterItems_.size()) && p >= 0 && p < long(selectedFilters_.size())) {
        selectedFilters_[std::size_t(p)] = filterItems_[std::size_t(i)].first.type;
        currentFilterType_ = filterItems_[std::size_t(i)].first.type;
    }
    if (thumbCollectionView_)
        thumbCollectionView_->selectItem(pf::IndexPath{0, i}, true, pf::ScrollPosition::CenteredHorizontally);
    if (render) renderPage(currentCellIndex_, true);
}

void DXScanFilterViewController::applyAction() {
    hideTip();
    applyButton_->setSelected(!applyButton_->isSelected());
    isApplyAll_ = applyButton_->isSelected();
    // Switching off leaves the filters already spread in place; later choices then affect the
    // current page alone.
    if (!isApplyAll_) return;
    // With types {1, 5, 3} and the user on the second page, this gives {5, 5, 5}. The cached
    // images of the other pages no longer match, so the cache is emptied before the window is
    // rendered again.
    std::fill(selectedFilters_.begin(), selectedFilters_.end(), currentFilterType_);
    cache_.clear();
    loadPagePreviews(true);
}

void DXScanFilterViewController::backAction() {
    hideTip();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    trackEvent("dx_1_4_filter_back");
}

void DXScanFilterViewController::nextAction() {
    hideTip();
    // Previews of the current window are still being rendered, so the tap has no effect beyond
    // hiding the tip.
    if (!isUpdateFinished_) return;
    std::weak_ptr<DXScanFilterViewController> weak = self();
    // The completion holds the screen weakly, so if it is gone by the time the pages are written,
    // no navigation takes place.
    saveAllPages([weak] {
        if (auto s = weak.lock()) s->jumpToPreview();
    });
    trackEvent("dx_1_4_filter_done", {{"style", pf::Value(std::to_string(currentFilterType_))},
                                      {"applyall", pf::Value(std::string(isApplyAll_ ? "1" : "0"))}});
}

// Dropping the previews costs only time: the next lookup misses and the page is rendered again.
void DXScanFilterViewController::didReceiveMemoryWarning() { cache_.clear(); }

// ---- Collections --------------------------------------------------------------------

long DXScanFilterViewController::numberOfItems(pf::CollectionView& cv, long) {
    return &cv == thumbCollectionView_.get() ? long(filterItems_.size()) : long(selectedFilters_.size());
}

pf::CollectionViewCellPtr DXScanFilterViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    if (&cv == thumbCollectionView_.get()) {
        auto cell = std::static_pointer_cast<DXScanFilterItemCell>(cv.dequeueReusableCell(kItemCellIdentifier, path));
        if (path.item >= 0 && path.item < long(filterItems_.size())) {
            const auto& [data, thumb] = filterItems_[std::size_t(path.item)];
            // The filtered thumbnail is preferred, and the configured back image serves until
            // loadFilterThumbnails has delivered one.
            if (auto image = thumb ? thumb : data.backImage) cell->configure(data, image);
        }
        return cell;
    }
    auto cell = std::static_pointer_cast<DXScanFilterCell>(cv.dequeueReusableCell(kPageCellIdentifier, path));
    long q = path.item;
    if (q < 0 || q >= long(selectedFilters_.size())) return cell;
    // The lookup uses the page's present filter, so an image rendered for an earlier choice is not
    // shown.
    pf::ImagePtr image = cache_.lookup(selectedFilters_[std::size_t(q)], q);
    if (!image && model_) {
        // Until its preview is rendered the page shows unfiltered.
        image = model_->composeImageWithIndex(initialCount_ + q);
        // If the model cannot compose the page its original is tried, and if that is missing too
        // the cell goes back without a new image.
        if (!image) image = model_->originalImageWithIndex(initialCount_ + q);
        if (!image) return cell;
        // Scaled to the page width in pixels, with the height left free: 318 points at scale 3
        // gives at most 954 pixels. An image without width is not sent to the scaler.
        if (image->size().width > 0)
            image = DXFilter::dxext_imageCompressWithMaxWidth(image, itemSize_.width * DXUIDesign::scale(),
                                                             std::numeric_limits<double>::max());
        if (!image) return cell;
    }
    if (!image) return cell;
    // The image has to be set before fitContent, which reads it to find the aspect.
    cell->image = image;
    cell->fitContent(cell->frame().size);
    cell->contenImageView()->setImage(image);
    return cell;
}

void DXScanFilterViewController::didSelectItem(pf::CollectionView& cv, pf::IndexPath path) {
    hideTip();
    cv.selectItem(path, true, pf::ScrollPosition::CenteredHorizontally);
    if (&cv == collectionView_.get()) {
        // Tapping the page already shown only centres it and starts no rendering.
        if (path.item != currentCellIndex_) moveToPage(path.item, true);
        return;
    }
    bool inside = path.item >= 0 && path.item < long(filterItems_.size());
    long type = inside ? filterItems_[std::size_t(path.item)].first.type : 0;
    // With apply-all on, a choice goes to every slot and the whole window is rendered again.
    // Otherwise only the current page changes, through selectFilterItem.
    if (inside && isApplyAll_) {
        currentFilterType_ = type;
        std::fill(selectedFilters_.begin(), selectedFilters_.end(), type);
        cache_.clear();
        loadPagePreviews(true);
    } else {
        selectFilterItem(path.item, true);
    }
    trackEvent("dx_1_4_filter_select", {{"style", pf::Value(std::to_string(type))}});
}

// ---- Rendering ------------------------------------------------------------------------

std::vector<long> DXScanFilterViewController::previewWindow(long current, long count, long limit) {
    std::vector<long> out;
    // Half the window lies before the current page, cut off at 0. With limit 5 and 10 pages, page
    // 5 gives 3 to 7, page 0 gives 0 to 4, and page 9 gives only 7 to 9, as the start does not
    // move back to fill the window.
    long start = std::max(current - (limit - 1) / 2, 0L);
    for (long q = start; q < count && long(out.size()) < limit; ++q) out.push_back(q);
    return out;
}

pf::ImagePtr DXScanFilterViewController::renderPreview(long q, long t) const {
    // Runs on background tasks and does the whole chain for one page: compose, shrink to the
    // screen's pixel width, filter, watermark. Each step that yields nothing falls back to an
    // empty image or to the result of the step before.
    ++renderCount();
    pf::ImagePtr image = model_ ? model_->composeImageWithIndex(initialCount_ + q) : nullptr;
    if (image && image->size().width > 0) {
        auto screen = DXUIDesign::size();
        image = DXFilter::dxext_imageCompressWithMaxWidth(image, screen.width * DXUIDesign::scale(),
                                                         std::numeric_limits<double>::max());
        if (!image) image = pf::emptyImage();
    }
    pf::ImagePtr filtered;
    if (pf::hasBitmap(image)) filtered = DXImageFolderEffectMaker::shared().applyFilter(image, t);
    if (!filtered) filtered = pf::emptyImage();
    auto info = model_ ? model_->imageModifiedInfoWithIndex(initialCount_ + q) : nullptr;
    // A page without info or without a watermark is finished once it is filtered.
    if (!info || info->watermarkInfo().empty()) return filtered;
    pf::ImagePtr result;
    // The callback writes to a local variable by reference, so this relies on it being called
    // before the function returns.
    DXImageFolderEffectMaker::shared().addWatermarkToImageWithImage(filtered, info,
                                                                    [&](const pf::ImagePtr& r) { result = r; });
    return result ? result : filtered;
}

void DXScanFilterViewController::deliverToPage(long position, const pf::ImagePtr& image, bool animated) {
    // Runs on the main thread. A page with no cell at the moment is skipped; its image waits in
    // the cache, where cellForItem looks first.
    if (!collectionView_) return;
    if (auto cell = std::dynamic_pointer_cast<DXScanFilterCell>(collectionView_->cellForItem({0, position})))
        cell->setImage(image, animated, nullptr);
}

void DXScanFilterViewController::loadPagePreviews(bool showLoading) {
    long p = currentCellIndex_;
    if (p < 0 || p >= long(selectedFilters_.size())) return;
    // The page, its filter and the window are copied here on the calling thread, because the user
    // can change the selections while the task runs.
    long t = selectedFilters_[std::size_t(p)];
    // Holds nextAction back until the last neighbour of this batch is done.
    isUpdateFinished_ = false;
    if (showLoading) DXToast2::showLoading("", pf::Color::clear());
    std::vector<std::pair<long, long>> window;
    for (long q : previewWindow(p, long(selectedFilters_.size()), cache_.limit()))
        window.emplace_back(q, selectedFilters_[std::size_t(q)]);
    std::weak_ptr<DXScanFilterViewController> weak = self();
    pf::DispatchQueue::global()->async([weak, p, t, window, showLoading] {
        auto s = weak.lock();
        if (!s) return;
        // The current page first, so the user sees it before the neighbours.
        auto image = s->cache_.lookup(t, p);
        if (!image) {
            // After a swipe the loading sign appears only if the current page really has to be
            // rendered; a cached page shows without it.
            if (!showLoading) pf::runOnMain([] { DXToast2::showLoading("", pf::Color::clear()); });
            image = s->renderPreview(p, t);
            s->cache_.storePreview(image, p, t, s->currentCellIndex_);
        }
        // The loading sign is removed even if the screen has gone by then. The scan-line reveal is
        // used only for loads that were started with the loading sign; after a swipe the image is
        // just replaced, following a short delay.
        pf::DispatchQueue::main()->asyncAfter(showLoading ? 0 : kSwipeShowDelay, [weak, p, image, showLoading] {
            DXToast2::hideLoading();
            if (auto s = weak.lock()) s->deliverToPage(p, image, showLoading);
        });
        // Neighbours, at most three at once, each delivered as it is ready.
        auto master = pf::DispatchQueue::global();
        // permits limits how many neighbours run together, while group counts those that have
        // ended. In a window of 5 there are 4 neighbours, so the last one starts when one of the
        // first three signals. The waiting blocks this background task and not the main thread.
        auto permits = std::make_shared<pf::Semaphore>(3);
        auto group = std::make_shared<pf::Semaphore>(0);
        long started = 0;
        for (auto [q, f] : window) {
            if (q == p) continue;
            ++started;
            permits->wait();
            std::cout << "blog:task " << q << " start" << std::endl;
            // q and f are captured with initialisers because C++17 does not let a lambda capture
            // structured bindings by name.
            master->async([weak, q = q, f = f, permits, group] {
                if (auto s = weak.lock()) {
                    auto img = s->cache_.lookup(f, q);
                    if (!img) {
                        img = s->renderPreview(q, f);
                        s->cache_.storePreview(img, q, f, s->currentCellIndex_);
                    }
                    pf::runOnMain([weak, q, img] {
                        if (auto s = weak.lock()) s->deliverToPage(q, img, false);
                    });
                }
                std::cout << "blog:task " << q << " finished" << std::endl;
                // Both signals lie outside the test for the controller, so they are sent even when
                // it is gone. Without them the waits in the outer task would not end.
                group->signal();
                permits->signal();
            });
        }
        // One wait for each neighbour started; the current page was finished before the loop.
        for (long k = 0; k < started; ++k) group->wait();
        std::cout << "blog: all update task finished" << std::endl;
        pf::runOnMain([weak] {
            if (auto s = weak.lock()) s->isUpdateFinished_ = true;
        });
    });
}

void DXScanFilterViewController::renderPage(long c, bool showLoading) {
    if (showLoading) DXToast2::showLoading("", pf::Color::clear());
    // Page and filter are fixed before the task starts, so the image is stored under the filter
    // chosen at this moment. While apply-all is on, the common filter overrides the page's slot.
    long t = c >= 0 && c < long(selectedFilters_.size()) ? selectedFilters_[std::size_t(c)] : defaultFilter();
    if (isApplyAll_) t = currentFilterType_;
    std::weak_ptr<DXScanFilterViewController> weak = self();
    pf::DispatchQueue::global()->async([weak, c, t, showLoading] {
        auto s = weak.lock();
        if (!s) return;
        auto image = s->cache_.lookup(t, c);
        bool fresh = !image;
        if (fresh) {
            image = s->renderPreview(c, t);
            s->cache_.storePreview(image, c, t, s->currentCellIndex_);
        }
        pf::runOnMain([weak, c, image, showLoading, fresh] {
            if (showLoading) DXToast2::hideLoading();
            // The reveal plays only for an image rendered just now; one found in the cache is
            // swapped in directly.
            if (auto s = weak.lock()) s->deliverToPage(c, image, showLoading && fresh);
        });
    });
}

void DXScanFilterViewController::loadFilterThumbnails() {
    // The page's index in the model, which also marks the batch: page 2 with initialCount_ 5 gives
    // 7. Results are compared with it when they arrive.
    long d = currentCellIndex_ + initialCount_;
    std::vector<DXFilterItemViewData> items;
    for (const auto& entry : filterItems_) items.push_back(entry.first);
    std::weak_ptr<DXScanFilterViewController> weak = self();
    // The task owns the model through this copy and does not need the controller in order to
    // render.
    auto model = model_;
    pf::DispatchQueue::global()->async([weak, d, items, model] {
        pf::ImagePtr image = model ? model->composeImageWithIndex(d) : nullptr;
        if (!image) image = pf::emptyImage();
        // The page is reduced once, and each filter then works on the small copy instead of the
        // full page.
        pf::ImagePtr thumb = pf::hasBitmap(image)
                                 ? DXFilter::dxext_imageCompressWithMaxWidth(image, kThumbnailSide, kThumbnailSide)
                                 : image;
        // One filter after another, in strip order.
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::cout << "blog:任务" << i << "开始！" << std::endl;
            pf::ImagePtr filtered;
            if (pf::hasBitmap(thumb)) filtered = DXImageFolderEffectMaker::shared().applyFilter(thumb, items[i].type);
            if (!filtered) filtered = pf::emptyImage();
            pf::runOnMain([weak, d, i, filtered, data = items[i]] {
                auto s = weak.lock();
                // A page the user has left no longer owns the strip.
                if (!s || s->currentCellIndex_ + s->initialCount_ != d || i >= s->filterItems_.size()) return;
                // Stored as well as shown, so strip cells that scroll into view later get the
                // filtered thumbnail from cellForItem.
                s->filterItems_[i].second = filtered;
                if (!s->thumbCollectionView_) return;
                if (auto cell = std::dynamic_pointer_cast<DXScanFilterItemCell>(
                        s->thumbCollectionView_->cellForItem({0, long(i)})))
                    cell->configure(data, filtered);
            });
            std::cout << "blog:任务" << i << "完成！" << std::endl;
        }
    });
}

// ---- Saving and hand-off ---------------------------------------------------------------

void DXScanFilterViewController::saveAllPages(std::function<void()> completion) {
    // Previews are not used for saving, so their memory is released before the pages are rendered
    // from the model.
    cache_.clear();
    long slots = DXSystemInfo::physicalMemory() > kLargeMemory ? 2 : 1;
    auto permits = std::make_shared<pf::Semaphore>(slots);
    auto group = std::make_shared<pf::Semaphore>(0);
    // From here on the task uses only copies and the shared model. Writing therefore continues if
    // the screen is closed, and a later filter choice does not affect it.
    auto filters = selectedFilters_;
    long total = long(filters.size());
    // Changed only on the main thread, so a plain number is enough. It is shared because each
    // page's callback raises the same counter.
    auto done = std::make_shared<long>(0);
    DXToast2::showLoading("");
    auto& app = pf::Application::shared();
    // Keeps the device awake during the writes; the earlier setting is remembered so that the end
    // restores it instead of simply switching the timer on.
    bool idle = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    bool applyAll = isApplyAll_;
    long current = currentFilterType_;
    auto model = model_;
    long initial = initialCount_;
    std::weak_ptr<DXScanFilterViewController> weak = self();

    DXImageFolderGlobalQueue::run([=] {
        auto& maker = DXImageFolderEffectMaker::shared();
        long issued = 0;
        for (long i = 0; i < total; ++i) {
            long index = initial + i;
            long type = applyAll ? current : filters[std::size_t(i)];
            // Taken before any page data is loaded, so at most one or two full pages are in work
            // at a time, depending on memory.
            permits->wait();
            auto info = model ? model->imageModifiedInfoWithIndex(index) : nullptr;
            // A page without info gives its permit back at once and is not counted in issued,
            // since no callback will signal for it.
            if (!info) {
                permits->signal();
                continue;
            }
            ++issued;
            std::cout << "blog: task" << i << " start" << std::endl;
            // The type is recorded in the info before the write, which gets the same info object.
            info->setFilterType(type);
            // Must run exactly once for each issued page, whether the write succeeded or not: it
            // returns the permit and signals the group. A path that left it out would block the
            // loop or the final wait.
            auto written = [=](bool) {
                std::cout << "blog: task" << i << " finished" << std::endl;
                group->signal();
                permits->signal();
                pf::runOnMain([=] {
                    ++*done;
                    char text[48];
                    std::snprintf(text, sizeof text, "%ld / %ld", *done, total);
                    DXToast2::showLoading(text);
                });
            };
            auto composed = model->composeImageWithIndex(index, false);
            if (pf::hasBitmap(composed)) {
                auto filtered = maker.applyFilter(composed, type);
                // A filter that gives nothing keeps the page as composed
                // rather than writing an empty page over it.
                if (!filtered) filtered = composed;
                pf::ImagePtr result = filtered;
                if (!info->watermarkInfo().empty()) {
                    pf::ImagePtr marked;
                    // As in renderPreview, the callback has to run before this call returns. If it
                    // yields no bitmap, the page is written without the watermark.
                    maker.addWatermarkToImageWithImage(filtered, info, [&](const pf::ImagePtr& r) { marked = r; });
                    if (pf::hasBitmap(marked)) result = marked;
                }
                if (isTwoSidedStyle(info->style())) {
                    auto size = result->size();
                    // The result is already the finished page, so its corners become the full
                    // image: for 1200x900 they are (0, 0), (1200, 0), (0, 900) and (1200, 900).
                    info->setTopLeft({0, 0});
                    info->setTopRight({size.width, 0});
                    info->setBottomLeft({0, size.height});
                    info->setBottomRight({size.width, size.height});
                    model->replaceWithIndex(index, composed, result, info, written);
                } else {
                    model->updateWithIndex(index, result, info, written);
                }
            } else {
                // The page could not be composed, so the maker renders it from the model. The
                // callback captures by value and does not depend on the loop variables still
                // existing.
                maker.makeWithModel(model, index, info, [=](const pf::ImagePtr& image) {
                    if (pf::hasBitmap(image))
                        model->updateWithIndex(index, image, info, written);
                    else
                        written(false);  // nothing rendered: the stored page stays as it is
                });
            }
        }
        for (long k = 0; k < issued; ++k) group->wait();
        std::cout << "blog: all task finished" << std::endl;
        pf::runOnMain([weak, idle, completion] {
            // These two lines come before the test for the controller, so the loading sign and the
            // idle timer are put right even when the screen has gone.
            DXToast2::hideLoading();
            pf::Application::shared().setIdleTimerDisabled(idle);
            auto s = weak.lock();
            if (!s) return;
            // A folder that holds no more pages than before the scan ends here, without a notice
            // or a move to the preview.
            if (!s->model_ || long(s->model_->pageCount()) == s->initialCount_) return;
            // The delegate hears of the end before the completion starts to navigate.
            s->notifyScanFlowFinished();
            if (completion) completion();
        });
    });
}

void DXScanFilterViewController::notifyScanFlowFinished() {
    if (!model_ || long(model_->pageCount()) == initialCount_) return;
    // The delegate is held weakly, so one that is already gone is simply not told.
    if (auto d = jumpDelegate.lock()) d->onScanFlowFinished();
}

void DXScanFilterViewController::jumpToPreview() {
    auto nav = navigationController();
    if (!model_ || !nav) return;
    // Undoes the hiding in viewWillAppear before another screen takes over the bar.
    nav->setNavigationBarHidden(false, false);
    // A temporary or draft folder that began empty is saved as a folder through the shared list;
    // in all other cases only the changed page info is stored.
    if (initialCount_ == 0 && (model_->isTemp() || model_->isDraft()))
        DXImageFolderArrayAgg::shared().saveTempFolderWithModel(model_);
    else
        model_->saveModifiedInfo();
    // Comes after the save, so the refresh is asked for once the changes have been handed to
    // storage.
    DXWidgetKitManager::refreshWidgetKitData();
    // An empty std::function tests false, and then the plain controller below is pushed. With
    // initialCount_ 5 and the third new page showing, the opener gets index 7; for a new document
    // it gets 0.
    if (auto& opener = previewOpener()) {
        // Pages added to an open document return to it at the page shown
        // here; a new document opens at the first page of this scan.
        opener(*this, model_, initialCount_ > 0 ? currentCellIndex_ + initialCount_ : initialCount_);
        return;
    }
    auto preview = std::make_shared<pf::ViewController>();
    preview->setTitle(model_->name());
    nav->pushViewController(preview, true);
}
