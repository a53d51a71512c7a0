/*
 * Runs the crop step of a scan: it turns the document's pages from initializeCount_ on into
 * entries, pages through them in crop cells, and lets the user retake, delete or save them.
 * modelItems_ and currentIndex_ are the shared state; a position in that list is not a document
 * index, because a card's back side shares the index of its front. Cells report corners into the
 * entries, and Done renders copies of those records page by page on a background queue and writes
 * each result on the main thread. Afterwards the flow goes on to the filter screen or the preview.
 */
#include "Modules/Scan/Crop/DXScanCropViewController.h"
#include "Modules/Scan/Filter/DXScanFilterViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "DXPhotoEngine/DXFilter.h"
#include "DXPhotoEngine/DXFilterType.h"
#include "DXPhotoEngine/DXImageFolderEffectMaker.h"
#include "Model/DXImageFolderGlobalQueue.h"
#include "Modules/Scan/DXScanMode.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"

#include <filesystem>
#include <set>

namespace {

constexpr const char* kEventStart = "dx_1_3_crop_start";
constexpr const char* kEventBack = "dx_1_3_crop_back";
constexpr const char* kEventRetake = "dx_1_3_crop_retake";
constexpr const char* kEventDelete = "dx_1_3_crop_delete";
constexpr const char* kEventDone = "dx_1_3_crop_done";

constexpr double kNavHeight = 64;
constexpr double kBottomRowHeight = 64;
constexpr double kWideScreen = 500;

std::string L(const std::string& key) { return DXLanguageTool::localeWithKey(key); }

pf::Color named(const std::string& name, pf::Color fallback) { return pf::Color::namedOr(name, fallback); }

// Position and count as the index badge shows them.
std::string indexText(long position, long count) {
    return std::to_string(position + 1) + "/" + std::to_string(count);
}

}  // namespace

std::function<void(DXScanCropViewController&, const DXScanCropViewController::PreviewRequest&)>&
DXScanCropViewController::previewOpener() {
    // One opener serves the whole program and is empty until someone assigns it through the
    // returned reference; gotoPreviewController falls back to a plain screen while it is empty.
    static std::function<void(DXScanCropViewController&, const PreviewRequest&)> opener;
    return opener;
}

DXScanCropViewController::DXScanCropViewController(DXImageFolderAggPtr model, long initializeCount, long scanMode,
                                                   bool isImport)
    : model_(std::move(model)), initializeCount_(initializeCount), scanMode_(scanMode), isImport_(isImport) {}

std::shared_ptr<DXScanCropViewController> DXScanCropViewController::self() {
    // shared_from_this needs an existing shared owner, so this cannot be used from the
    // constructor.
    return std::static_pointer_cast<DXScanCropViewController>(shared_from_this());
}

void DXScanCropViewController::trackEvent(const std::string& name, const pf::Dictionary& properties) {
    if (properties.empty()) DXStatisticTool::trackEvent(name);
    else DXStatisticTool::trackEvent(name, properties);
}

std::shared_ptr<pf::Button> DXScanCropViewController::bottomButton(int tag) const {
    // The tag doubles as the position in bottomButtons_. A negative or too large tag, or a call
    // before the row is built, gives null.
    return tag >= 0 && std::size_t(tag) < bottomButtons_.size() ? bottomButtons_[std::size_t(tag)] : nullptr;
}

std::shared_ptr<DXScanCropCell> DXScanCropViewController::cellAt(long position) const {
    if (!collectionView_) return nullptr;
    // May be null when the pager has no cell for the position, so callers check the result.
    return std::dynamic_pointer_cast<DXScanCropCell>(collectionView_->cellForItem({0, position}));
}

// ---- Building the screen ---------------------------------------------------------

void DXScanCropViewController::viewDidLoad() {
    view()->setBackgroundColor(named("fill_absolute_black_3", pf::Color::white(0.1)));
    setupNavView();
    setupCollectionView();
    // Comes after the title bar and the pager, because it pins the pager and the index badge
    // between them and its own row.
    setupBottomView();
    view()->layoutTree();
    // The bottom row ignores touches for its first second, so a tap meant for
    // the camera screen does not land on it.
    bottomView_->setUserInteractionEnabled(false);
    // Held weakly, so the delayed block does not keep a closed screen alive.
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    pf::DispatchQueue::main()->asyncAfter(kBottomGuardSeconds, [weakSelf] {
        if (auto me = weakSelf.lock()) me->bottomView_->setUserInteractionEnabled(true);
    });
    // Comes last, since the reload that follows it uses the pager, the arrows and the index label.
    loadModelItems();
}

void DXScanCropViewController::setupNavView() {
    double top = DXUIDesign::safeAeraInsets().top;
    navView_ = pf::makeView<pf::View>(pf::Rect{0, top, DXUIDesign::size().width, kNavHeight});
    view()->addSubview(navView_);
    navView_->constrain(pf::LayoutAttribute::Left, view(), pf::LayoutAttribute::Left);
    navView_->constrain(pf::LayoutAttribute::Right, view(), pf::LayoutAttribute::Right);
    navView_->constrain(pf::LayoutAttribute::Top, view(), pf::LayoutAttribute::Top, top);
    navView_->constrain(pf::LayoutAttribute::Height, kNavHeight);
    topTitleLabel_ = pf::makeView<pf::Label>();
    topTitleLabel_->setText(L("Crop"));
    topTitleLabel_->setTextColor(named("font_absolute_white", pf::Color::white()));
    topTitleLabel_->setTextAlignment(pf::TextAlignment::Center);
    navView_->addSubview(topTitleLabel_);
    topTitleLabel_->pinEdges(navView_);
}

void DXScanCropViewController::setupCollectionView() {
    layout_ = std::make_shared<DXScanCropViewLayout>();
    collectionView_ = pf::makeView<DXScanCropCollectionView>(pf::Rect{}, layout_);
    collectionView_->setBackgroundColor(pf::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setAccessibilityIdentifier("crop.pager");
    collectionView_->registerClass<DXScanCropCell>(DXScanCropCell::kReuseIdentifier);
    collectionView_->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(self()));
    collectionView_->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(self()));
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    // The controller owns the layout, so a strong capture here would keep both alive in a cycle.
    layout_->indexChangedBack = [weakSelf](long position) {
        if (auto me = weakSelf.lock()) me->updateImageIndexLabel(position);
    };
    view()->addSubview(collectionView_);
    // Gives the layout its real item size before the first reload, in place of the one set in its
    // constructor.
    updateTransitionLayout(DXUIDesign::size());

    indexLabel_ = pf::makeView<pf::Label>();
    indexLabel_->setTextColor(named("font_neutrals_3", pf::Color::white(0.2)));
    indexLabel_->setFont(pf::Font::systemFont(12, pf::FontWeight::Medium));
    indexLabel_->setTextAlignment(pf::TextAlignment::Center);
    indexLabel_->setBackgroundColor(named("fill_neutrals_f", pf::Color::white()).withAlpha(0.5));
    indexLabel_->setCornerRadius(12);
    indexLabel_->setClipsToBounds(true);
    indexLabel_->setAccessibilityIdentifier("crop.index");
    view()->addSubview(indexLabel_);

    double side = DXUIDesign::size().width > kWideScreen ? 60 : 16;
    // The tag tells triggerCheckAction the direction: 1 goes back a page, 2 goes forward.
    auto makeArrow = [&](const char* image, int tag, const char* id) {
        auto b = pf::makeView<pf::Button>();
        b->setImage(pf::Image::named(image));
        b->setTag(tag);
        b->setAccessibilityIdentifier(id);
        b->addTarget(weakSelf, [weakSelf, tag](pf::Control&, pf::ControlEvents) {
            if (auto me = weakSelf.lock()) me->triggerCheckAction(tag);
        }, pf::ControlEventTouchUpInside);
        view()->addSubview(b);
        b->constrain(pf::LayoutAttribute::Width, 20);
        b->constrain(pf::LayoutAttribute::Height, 200);
        b->constrain(pf::LayoutAttribute::CenterY, collectionView_, pf::LayoutAttribute::CenterY);
        return b;
    };
    checkLeftButton_ = makeArrow("scan_chev_left", 1, "crop.previous");
    checkLeftButton_->constrain(pf::LayoutAttribute::Leading, view(), pf::LayoutAttribute::Leading, side);
    checkRightButton_ = makeArrow("scan_chev_right", 2, "crop.next");
    checkRightButton_->constrain(pf::LayoutAttribute::Trailing, view(), pf::LayoutAttribute::Trailing, -side);
}

void DXScanCropViewController::setupBottomView() {
    double bottomInset = DXUIDesign::safeAeraInsets().bottom;
    bottomView_ = pf::makeView<pf::ImageView>();
    bottomView_->setUserInteractionEnabled(true);
    view()->addSubview(bottomView_);
    bottomView_->constrain(pf::LayoutAttribute::Left, view(), pf::LayoutAttribute::Left);
    bottomView_->constrain(pf::LayoutAttribute::Right, view(), pf::LayoutAttribute::Right);
    bottomView_->constrain(pf::LayoutAttribute::Bottom, view(), pf::LayoutAttribute::Bottom);
    bottomView_->constrain(pf::LayoutAttribute::Height, bottomInset + kBottomRowHeight);

    // Single and ID-card mode keep the retake and delete places empty.
    bool reduced = scanMode_ == long(DXScanMode::single) || scanMode_ == long(DXScanMode::idCard);
    // These arrays are indexed by tag, so their order has to match the Close, Retake, Delete and
    // Done tags.
    const char* images[4] = {"crop_close", "crop_retake", "crop_delete", "scan_camera_btn_next"};
    const char* ids[4] = {"crop.close", "crop.retake", "crop.delete", "crop.done"};
    const char* labels[4] = {"Close", "Retake", "Delete", "Done"};  // what scripts and screen readers name
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    std::shared_ptr<pf::Button> previous;
    for (int tag = 0; tag < 4; ++tag) {
        auto b = pf::makeView<pf::Button>();
        b->setTag(tag);
        // An empty place still gets a button of a quarter width, without image or action. Leaving
        // it out would move Done to the left, as each button is pinned to the one before it.
        bool empty = reduced && (tag == Retake || tag == Delete);
        if (!empty) {
            b->setImage(pf::Image::named(images[tag]));
            b->setAccessibilityIdentifier(ids[tag]);
            b->setAccessibilityLabel(labels[tag]);
            b->setTitleColor(named("font_absolute_white", pf::Color::white()));
            b->titleLabel()->setFont(pf::Font::systemFont(14));
            b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
            b->addTarget(weakSelf, [weakSelf](pf::Control& c, pf::ControlEvents) {
                if (auto me = weakSelf.lock()) me->onClickBottomButton(static_cast<pf::Button&>(c));
            }, pf::ControlEventTouchUpInside);
        }
        bottomView_->addSubview(b);
        // Four equal widths across the row.
        b->constrain(pf::LayoutAttribute::Width, bottomView_, pf::LayoutAttribute::Width, 0, 0.25);
        if (previous) b->constrain(pf::LayoutAttribute::Leading, previous, pf::LayoutAttribute::Trailing);
        else b->constrain(pf::LayoutAttribute::Leading, bottomView_, pf::LayoutAttribute::Leading);
        b->constrain(pf::LayoutAttribute::Height, kBottomRowHeight);
        b->constrain(pf::LayoutAttribute::Top, bottomView_, pf::LayoutAttribute::Top);
        // Added in tag order, which is what bottomButton relies on.
        bottomButtons_.push_back(b);
        previous = b;
    }
    // Done is the last one; onCellCropEnded switches it off while the outline is unusable.
    saveButton_ = bottomButtons_.back();

    // The pager fills the space between the title bar and the bottom row.
    collectionView_->constrain(pf::LayoutAttribute::Left, view(), pf::LayoutAttribute::Left);
    collectionView_->constrain(pf::LayoutAttribute::Right, view(), pf::LayoutAttribute::Right);
    collectionView_->constrain(pf::LayoutAttribute::Top, navView_, pf::LayoutAttribute::Bottom);
    collectionView_->constrain(pf::LayoutAttribute::Bottom, bottomView_, pf::LayoutAttribute::Top);
    indexLabel_->constrain(pf::LayoutAttribute::CenterX, view(), pf::LayoutAttribute::CenterX);
    indexLabel_->constrain(pf::LayoutAttribute::Bottom, collectionView_, pf::LayoutAttribute::Bottom, -5);
    indexLabel_->constrain(pf::LayoutAttribute::Width, 44);
    indexLabel_->constrain(pf::LayoutAttribute::Height, 24);
}

// Sizes an item to the room left between the bars. For 390 x 844 with safe insets 47 and 34 and
// section insets 22 and 51, the margin is 36 and the item is 318 x 562. The 128 equals kNavHeight
// plus kBottomRowHeight, so a change to either has to be carried over here. A width of 500 still
// takes the 36 margin; above that it is 80.
void DXScanCropViewController::updateTransitionLayout(pf::Size size) {
    if (!layout_) return;
    double m = size.width > kWideScreen ? 80 : 36;
    pf::EdgeInsets safe = DXUIDesign::safeAeraInsets();
    double width = size.width - 2 * m;
    double height = size.height - safe.top - safe.bottom - 128 - layout_->sectionInset.top - layout_->sectionInset.bottom;
    // The side insets change together with the item size, so an unchanged size leaves the layout
    // alone and asks for no new pass.
    if (width != layout_->itemSize.width || height != layout_->itemSize.height) {
        layout_->itemSize = {width, height};
        layout_->sectionInset.left = m;
        layout_->sectionInset.right = m;
        isLayoutChanged_ = true;
        if (collectionView_) collectionView_->setNeedsLayout();
    }
}

void DXScanCropViewController::viewWillAppear(bool animated) {
    // The screen draws its own title bar where the navigation bar would be.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    trackEvent(kEventStart, {{"is_recog", "NO"}, {"mode", DXScanModeEventName(scanMode_)}});
}

void DXScanCropViewController::viewDidAppear(bool) {
    // Leaving by the edge swipe would bypass cancelButtonClicked, and with it the discard question
    // or the delegate call.
    if (auto* nav = navigationController()) nav->interactivePopGestureRecognizer()->setEnabled(false);
}

// ---- The page list ----------------------------------------------------------------

void DXScanCropViewController::loadModelItems() {
    // Builds the entries in three steps: read the records here, number the entries on a global
    // queue, then drop back sides from the document and show the list on the main queue. The
    // numbering already counts as if the back sides were gone. With first 3 and the pages front,
    // back, front, the entries get 3, 3 and 4, and document page 4 is listed for removal.
    DXToast2::showLoading("", pf::Color::clear());
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    auto model = model_;
    long first = initializeCount_;
    // The records are read on the main thread (the document's dictionary is
    // main-thread data); the entries are then assembled off it.
    std::vector<DXScanCropCellModelPtr> entries;
    if (model)
        for (long i = first; i < long(model->pageCount()); ++i) entries.push_back(std::make_shared<DXScanCropCellModel>(model, i));
    pf::DispatchQueue::global()->async([weakSelf, model, first, entries = std::move(entries)]() mutable {
        long next = first;
        DXScanCropCellModelPtr previousMain;
        std::vector<long> extraPages;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            auto& entry = entries[k];
            long documentIndex = first + long(k);
            // A back side takes the index of the front before it. One with no front ahead of it in
            // this list is numbered like an ordinary page and stays in the document.
            if (entry->isExtraInfo() && previousMain) {
                entry->index = previousMain->index;
                // This is the page's place before any removal, which is how the document still
                // counts when the list is handed over.
                extraPages.push_back(documentIndex);
            } else {
                entry->index = next++;
                previousMain = entry;
            }
        }
        pf::DispatchQueue::main()->async([weakSelf, model, entries = std::move(entries), extraPages] {
            // Done before the entries are put to use, because their indices hold only once these
            // pages have left the document. It also runs when the screen has gone meanwhile, as
            // does hiding the loading toast.
            if (model && !extraPages.empty()) model->clearExtraImgaesExceptOriginal(extraPages);
            DXToast2::hideLoading();
            auto me = weakSelf.lock();
            if (!me) return;
            me->modelItems_ = entries;
            me->reloadCropViewDisplay();
        });
    });
}

void DXScanCropViewController::reloadCropViewDisplay() {
    long count = long(modelItems_.size());
    checkRightButton_->setHidden(currentIndex_ + 1 >= count);
    checkLeftButton_->setHidden(currentIndex_ <= 0);
    collectionView_->reloadData();
    // Forces the cells into being, so that updateImageIndexLabel can find the current one and show
    // its editor.
    collectionView_->layoutIfNeeded();
    updateImageIndexLabel(currentIndex_);
}

long DXScanCropViewController::numberOfItems(pf::CollectionView&, long) { return long(modelItems_.size()); }

pf::CollectionViewCellPtr DXScanCropViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXScanCropCell>(cv.dequeueReusableCell(DXScanCropCell::kReuseIdentifier, path));
    long position = path.item;
    // A position beyond the list gets a bare cell, without callbacks or a page.
    if (position < 0 || position >= long(modelItems_.size())) return cell;
    // A cell that scrolls in later gets its editor state here, since updateImageIndexLabel can
    // reach only cells that exist at that moment.
    cell->setShowCropView(position == currentIndex_);
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    // Set again on each reuse, and weak, because the controller owns the pager that holds the
    // cells.
    cell->updatedBlock = [weakSelf](long p, const DXImageFolderImageInfoObjPtr& info) {
        if (auto me = weakSelf.lock()) me->updateIndex(p, info);
    };
    cell->didCropBack = [weakSelf](bool success) {
        if (auto me = weakSelf.lock()) me->onCellCropEnded(success);
    };
    cell->setCellModel(modelItems_[std::size_t(position)], position, model_);
    return cell;
}

void DXScanCropViewController::didSelectItem(pf::CollectionView& cv, pf::IndexPath path) {
    // The editor moves to the tapped page at once; the scrolling then follows with animation.
    updateImageIndexLabel(path.item);
    cv.selectItem(path, true, pf::ScrollPosition::CenteredHorizontally);
    cv.scrollToItem(path, pf::ScrollPosition::CenteredHorizontally, true);
}

void DXScanCropViewController::updateIndex(long position, const DXImageFolderImageInfoObjPtr& info) {
    // The position was fixed when the cell was filled, and the list may have become shorter since.
    if (position < 0 || position >= long(modelItems_.size()) || !info) return;
    modelItems_[std::size_t(position)]->info = info;
}

void DXScanCropViewController::onCellCropEnded(bool success) {
    // An unusable outline can be neither left by swiping nor saved.
    collectionView_->setScrollEnabled(success);
    saveButton_->setEnabled(success);
    // Set for a failed crop as well; finishButtonClicked reports it as is_crop.
    isCroped_ = true;
}

// Makes p the current page for swipes, arrows, taps and reloads alike. The old editor is hidden
// before the new one is shown, so calling it with the current page leaves that editor visible. A
// position outside the list, which includes any position in an empty one, changes nothing.
void DXScanCropViewController::updateImageIndexLabel(long p) {
    long count = long(modelItems_.size());
    if (p < 0 || p >= count) return;
    indexLabel_->setText(indexText(p, count));
    if (auto old = cellAt(currentIndex_)) old->setShowCropView(false);
    if (auto now = cellAt(p)) now->setShowCropView(true);
    currentIndex_ = p;
    checkRightButton_->setHidden(p + 1 >= count);
    checkLeftButton_->setHidden(p <= 0);
}

void DXScanCropViewController::triggerCheckAction(int tag) {
    long target = tag == 1 ? currentIndex_ - 1 : currentIndex_ + 1;
    // At either end of the list the tap does nothing, even if a hidden arrow's action were to
    // arrive.
    if (target < 0 || target >= long(modelItems_.size())) return;
    updateImageIndexLabel(target);
    collectionView_->selectItem(pf::IndexPath{0, target}, true, pf::ScrollPosition::CenteredHorizontally);
    collectionView_->scrollToItem({0, target}, pf::ScrollPosition::CenteredHorizontally, true);
}

// Turns a document index into a list position, skipping back sides because they carry their
// front's index. With indices 3, 3 and 4, where the second is a back side, index 3 gives position
// 0 and index 4 gives position 2. The answer is -1 when nothing matches.
long DXScanCropViewController::positionForDocumentIndex(long index) const {
    for (std::size_t k = 0; k < modelItems_.size(); ++k)
        if (modelItems_[k]->index == index && !modelItems_[k]->isExtraInfo()) return long(k);
    return -1;
}

// ---- Bottom row ----------------------------------------------------------------------

void DXScanCropViewController::onClickBottomButton(pf::Button& button) {
    button.setTransform(pf::AffineTransform::scale(kTappedButtonScale, kTappedButtonScale));
    switch (button.tag()) {
        case Close: cancelButtonClicked(); break;
        case Retake:
            trackEvent(kEventRetake);
            showRetakeCamera();
            break;
        case Delete: showDeleteSheet(button); break;
        case Done: finishButtonClicked(); break;
        default: break;
    }
}

void DXScanCropViewController::cancelButtonClicked() {
    trackEvent(kEventBack);
    // In batch mode the delegate decides what closing means and the pages are kept here; the other
    // modes ask before discarding.
    if (scanMode_ == long(DXScanMode::batch)) {
        if (auto d = delegate.lock()) d->onCropEditClose(*this);
        return;
    }
    clearAllImages();
}

void DXScanCropViewController::clearAllImages() {
    auto alert = pf::AlertController::make(
        L("Exit scanning"), L("The photo(s) just taken will not be saved. Are you sure to discard the photo(s)"),
        pf::AlertStyle::Alert);
    alert->addAction({L("Cancel"), pf::AlertActionStyle::Cancel, nullptr});
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    alert->addAction({L("Discard"), pf::AlertActionStyle::Default, [weakSelf] {
        auto me = weakSelf.lock();
        if (!me) return;
        // Page 0 goes until the last entry has gone, which ends the screen.
        while (!me->modelItems_.empty()) {
            std::size_t before = me->modelItems_.size();
            me->deleteIndexImage(0);
            // deleteIndexImage does not erase entries when the whole list leaves at once, so a
            // list that did not shrink means the end. A lone front with its back side is such a
            // case: the size stays 2 and the loop stops. The same test ends the loop when there is
            // no document to delete from.
            if (before == 1 || me->modelItems_.size() >= before) break;
        }
    }});
    alert->view()->setTintColor(named("fill_primary", pf::Color::blue()));
    presentViewController(alert, true);
}

void DXScanCropViewController::showDeleteSheet(pf::Button&) {
    auto sheet = pf::AlertController::make(std::nullopt, std::nullopt, pf::AlertStyle::ActionSheet);
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    sheet->addAction({L("Delete this page"), pf::AlertActionStyle::Destructive, [weakSelf] {
        // The strong pointer keeps the controller alive through the deletion, which may pop this
        // screen, so the event can still be sent afterwards.
        auto me = weakSelf.lock();
        if (!me) return;
        me->deleteCurrentIndexImage();
        me->trackEvent(kEventDelete);
    }});
    sheet->addAction({L("Cancel"), pf::AlertActionStyle::Cancel, nullptr});
    presentViewController(sheet, true);
}

void DXScanCropViewController::deleteIndexImage(long p) {
    // Takes the page out of the document and the list together. With indices 3, 3, 4 and 5,
    // deleting the front at position 0 also takes its back side, and the other two become 3 and 4.
    // Without a document nothing happens.
    if (p < 0 || p >= long(modelItems_.size()) || !model_) return;
    auto entry = modelItems_[std::size_t(p)];
    long documentIndex = entry->index;
    // The entries that leave: this one and, for the front of a two-sided card,
    // the back-side entries bound to it. Back-side pages are no longer in the
    // document's page list, so only their originals are left to delete.
    std::vector<std::size_t> leaving{std::size_t(p)};
    std::vector<std::string> backOriginals;
    // A back side leaves on its own: the document's page list and the other indices stay
    // untouched.
    if (entry->isExtraInfo()) {
        if (entry->name) backOriginals.push_back(*entry->name);
    } else {
        // Back sides follow their front directly, so the first ordinary entry ends the run.
        for (std::size_t k = std::size_t(p) + 1; k < modelItems_.size() && modelItems_[k]->isExtraInfo(); ++k) {
            leaving.push_back(k);
            if (modelItems_[k]->name) backOriginals.push_back(*modelItems_[k]->name);
        }
        model_->removeImageWithIndex(documentIndex);
        // The document closed the gap, so later entries move down by one to keep pointing at their
        // pages.
        for (auto& e : modelItems_)
            if (e->index > documentIndex) e->index -= 1;
    }
    if (!backOriginals.empty()) {
        DXImageFolderGlobalQueue::run([backOriginals] {
            for (const auto& page : backOriginals) {
                std::string path = DXImageFolderAgg::originalBackupPath(page);
                std::error_code ec;
                // The error code overload keeps a file that cannot be removed from throwing inside
                // the queue; a missing one is simply passed over.
                if (!path.empty()) std::filesystem::remove(path, ec);
            }
        });
    }
    if (leaving.size() < modelItems_.size()) {
        if (auto d = delegate.lock()) d->onCropEditUpdateModel();
        // Erasing from the highest position down keeps the remaining positions in leaving valid.
        for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) modelItems_.erase(modelItems_.begin() + long(*it));
        long count = long(modelItems_.size());
        // Deleting the last of three pages while it is shown moves currentIndex_ from 2 to 1.
        if (currentIndex_ >= count) currentIndex_ = count - 1;
        collectionView_->reloadData();
        collectionView_->layoutIfNeeded();
        updateImageIndexLabel(currentIndex_);
        if (auto cell = cellAt(currentIndex_)) cell->setShowCropView(true);
        return;
    }
    // Nothing would remain, so the entries are left in place, the delegate is told and the screen
    // is popped.
    if (auto d = delegate.lock()) d->onCropEditCancel(*this);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Retake -------------------------------------------------------------------------

void DXScanCropViewController::showRetakeCamera() {
    if (currentIndex_ < 0 || currentIndex_ >= long(modelItems_.size())) return;
    auto camera = std::make_shared<DXScanEasyCameraViewController>();
    camera->delegate = std::static_pointer_cast<DXScanEasyCameraViewControllerDelegate>(self());
    // The page is named by its entry's own index, which stays right when
    // back-side entries precede it.
    camera->context = modelItems_[std::size_t(currentIndex_)]->index;
    // The camera gets a navigation controller of its own, which the scanner callbacks below use to
    // dismiss it.
    auto nav = std::make_shared<DXBaseNavigationController>(camera);
    nav->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presentViewController(nav, true);
}

void DXScanCropViewController::scannerWillProcess(DXScanEasyCameraViewController& scanner, const pf::ImagePtr& image,
                                                  const Quadrilateral& quad, std::function<void(bool)> completion) {
    // The pointer form of any_cast gives null unless the context holds exactly a long, so
    // showRetakeCamera has to store that type and not, say, an int.
    const long* i = std::any_cast<long>(&scanner.context);
    if (!i || !model_) {
        if (completion) completion(false);
        return;
    }
    long index = *i;
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    Quadrilateral q = quad;
    // The document's records and page list are main-thread data.
    pf::runOnMain([weakSelf, index, image, q, completion = std::move(completion)] {
        auto me = weakSelf.lock();
        if (!me) {
            if (completion) completion(false);
            return;
        }
        // Read before the replacement, because the new record starts empty and has to take over
        // whether the page is a card.
        auto old = me->model_->imageModifiedInfoWithIndex(index);
        bool isCard = old && old->isCard();
        auto info = std::make_shared<DXImageFolderImageInfoObj>();
        info->updateCornerInfoWithQuadrilateral(q);
        // A retaken card keeps the card filter type and the singleCard style; other pages get the
        // default filter.
        info->setFilterType(isCard ? 1 : loadDefaultFilterType());
        if (isCard) info->setStyle(DXImageFolderImageInfoStyle::singleCard);
        me->model_->replaceWithIndex(index, image, nullptr, info, [completion](bool ok) {
            if (completion) completion(ok);
        });
    });
}

void DXScanCropViewController::scannerDidFinish(DXScanEasyCameraViewController& scanner, bool finished, bool) {
    const long* i = std::any_cast<long>(&scanner.context);
    if (!i || !model_) return;
    // Pages below initializeCount_ have no entry on this screen, so there would be nothing to
    // refresh.
    if (finished && *i >= initializeCount_) {
        finishRetakeAcionWithImage(model_->originalImageWithIndex(*i), model_->imageModifiedInfoWithIndex(*i), *i);
        if (auto* nav = scanner.navigationController()) nav->dismissViewController(true);
    }
}

bool DXScanCropViewController::scannerShouldClose(DXScanEasyCameraViewController& scanner) {
    // The camera is dismissed here, through its own navigation controller, and the answer is
    // false.
    if (auto* nav = scanner.navigationController()) nav->dismissViewController(true);
    return false;
}

void DXScanCropViewController::finishRetakeAcionWithImage(const pf::ImagePtr&, const DXImageFolderImageInfoObjPtr&,
                                                          long index) {
    // The index names a document page, while the list needs a position, and the two differ once a
    // back side comes earlier.
    long position = positionForDocumentIndex(index);
    if (position < 0) return;
    // The retake stored a new page name; the entry is made again from the
    // document so the new photo is the one shown and saved.
    auto entry = std::make_shared<DXScanCropCellModel>(model_, index);
    entry->index = index;
    modelItems_[std::size_t(position)] = entry;
    // The reload passes the new entry through cellForItem to setCellModel, which loads the new
    // photo.
    collectionView_->reloadData();
    collectionView_->layoutIfNeeded();
    if (auto d = delegate.lock()) d->onCropEditUpdateModel();
}

// ---- Done -----------------------------------------------------------------------------

void DXScanCropViewController::finishButtonClicked() {
    trackEvent(kEventDone, {{"is_crop", isCroped_ ? "YES" : "NO"}, {"mode", DXScanModeEventName(scanMode_)}});
    saveEditedImage();
}

std::vector<DXScanCropCellModelPtr> DXScanCropViewController::preMergeExtraModelImages() const {
    // In ID-card mode a back side is folded into the record of the front before it, so front,
    // back, front becomes two pages, the first carrying the back's corners and page name. Other
    // modes return the list as it is. It has to run before saveEditedImage copies the records, or
    // the copies would lack the back side.
    if (scanMode_ != long(DXScanMode::idCard)) return modelItems_;
    std::vector<DXScanCropCellModelPtr> pages;
    for (const auto& entry : modelItems_) {
        // A back side with nothing ahead of it has no record to join and stays a page of its own
        // in this list.
        if (entry->isExtraInfo() && !pages.empty()) {
            const auto& back = entry->info;
            Quadrilateral quad(Quadrilateral::rowByRow, back->topLeft(), back->topRight(), back->bottomLeft(),
                               back->bottomRight());
            if (entry->name) pages.back()->info->appendWithExtra(quad, *entry->name);
            continue;
        }
        pages.push_back(entry);
    }
    return pages;
}

void DXScanCropViewController::saveEditedImage() {
    DXToast2::showLoading();
    auto& app = pf::Application::shared();
    // The earlier setting is remembered and put back after the save, so an idle timer that was
    // already off stays off.
    bool wasIdleDisabled = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    long filter = loadDefaultFilterType();
    auto pages = preMergeExtraModelImages();
    // Counts the same entries that become jobs below, since the progress text shows it as the
    // total.
    std::size_t total = 0;
    for (const auto& e : pages)
        if (!e->isExtraInfo()) ++total;
    auto model = model_;
    std::weak_ptr<DXScanCropViewController> weakSelf = self();
    bool idCard = scanMode_ == long(DXScanMode::idCard);
    // The current page is remembered by document index, because merging back sides shifts
    // positions in the page list.
    long currentDocumentIndex = currentIndex_ >= 0 && currentIndex_ < long(modelItems_.size())
                                    ? modelItems_[std::size_t(currentIndex_)]->index
                                    : -1;
    // The records are copied here, on the main thread, so the job reads
    // records that no touch on the editor changes under it.
    struct PageJob {
        long index;
        std::optional<std::string> name;
        DXImageFolderImageInfoObjPtr info;
    };
    std::vector<PageJob> jobs;
    for (const auto& e : pages)
        if (!e->isExtraInfo()) jobs.push_back({e->index, e->name, e->info->copy()});

    // This job blocks while the page jobs run on the same queue, so the queue has to be able to
    // run them while it waits. The main thread must stay free too, as the writes to the document
    // happen there.
    DXImageFolderGlobalQueue::run([weakSelf, model, jobs, total, filter, idCard, currentDocumentIndex, wasIdleDisabled] {
        auto semaphore = std::make_shared<pf::Semaphore>(1);
        // Pages go one at a time: each waits for the previous page's write.
        // The loop holds one count of the group until it has started every page.
        auto pending = std::make_shared<std::atomic<long>>(1);
        auto groupDone = std::make_shared<pf::Semaphore>(0);
        long started = 0;
        for (const auto& job : jobs) {
            if (total >= 2) {
                // Shows how many pages were started before this one, so three pages give 0 / 3, 1
                // / 3 and 2 / 3. A single page shows no count.
                std::string text = std::to_string(started) + " / " + std::to_string(total);
                pf::DispatchQueue::main()->async([text] { DXToast2::showLoading(text); });
            }
            ++started;
            // Counted before the page job is queued; counting inside the job could let the group
            // reach zero too early.
            ++*pending;
            semaphore->wait();
            // Each started page has to call this exactly once. A missed call would leave the loop
            // or the final wait blocked, and a second one would let two pages run together and end
            // the group early.
            auto leave = [semaphore, pending, groupDone] {
                semaphore->signal();
                if (--*pending == 0) groupDone->signal();
            };
            DXImageFolderGlobalQueue::run([weakSelf, model, idCard, filter, currentDocumentIndex, job, leave] {
                pf::ImagePtr original = job.name && model ? model->originalImageWithName(*job.name, false) : nullptr;
                pf::ImagePtr result;
                try {
                    // For a card the original only proves that the page can be read; the image
                    // itself is composed from the document and the record.
                    if (original && idCard) {
                        result = DXImageFolderEffectMaker::shared().composeWithCard(model, job.index, job.info);
                    } else if (original) {
                        // The crop and perspective correction come first and the filter works on
                        // their result. The callback writes to a local variable that is checked
                        // right after, so it has to run before filterWithImage returns.
                        auto corrected = DXFilter::cgImageCropAndPerspectiveCorrectionWithImageInfoObj(original, job.info.get());
                        DXImageFolderEffectMaker::shared().filterWithImage(
                            corrected, filter, [&result](const pf::ImagePtr& image) { result = image; });
                    }
                } catch (const std::exception& e) {
                    // A failed render becomes an empty result, so the page is skipped below and
                    // leave still runs. An exception passing out of this job would hold up the
                    // pages behind it.
                    pf::consoleLine(std::string("crop save: page render failed: ") + e.what());
                    result.reset();
                }
                // A skipped page keeps what the document already has, because updateWithIndex is
                // not called for it.
                if (!original || !result || result->pixelWidth() <= 0 || result->pixelHeight() <= 0) {
                    pf::consoleLine("crop save: page " + std::to_string(job.index) + " skipped, nothing rendered");
                    leave();
                    return;
                }
                if (job.index == currentDocumentIndex) {
                    if (auto me = weakSelf.lock()) {
                        // gotoPreviewController reads these images on another thread, so both
                        // sides take the mutex.
                        std::lock_guard<std::mutex> guard(me->currentImagesMutex_);
                        me->currentOriginImage_ = original;
                        me->currentCropImage_ = result;
                        me->currentFilterImage_ = result;
                    }
                }
                // The document is written on the main thread, and leave waits for the callback, so
                // the next page starts after this write has ended.
                pf::DispatchQueue::main()->async([model, job, result, leave] {
                    model->updateWithIndex(job.index, result, job.info, [leave](bool) { leave(); });
                });
            });
        }
        // Gives back the loop's own count. If the last page is already done this reaches 0 and
        // there is nothing to wait for; if it is still running the count is 1, and its leave
        // signals groupDone.
        if (--*pending != 0) groupDone->wait();
        pf::DispatchQueue::main()->async([weakSelf, wasIdleDisabled] {
            // The toast and the idle timer are restored even when the screen has gone; only
            // finishScan needs the controller.
            DXToast2::hideLoading();
            pf::Application::shared().setIdleTimerDisabled(wasIdleDisabled);
            if (auto me = weakSelf.lock()) me->finishScan();
        });
    });
}

bool& DXScanCropViewController::filterStepEnabled() {
    // One flag for the whole program, off at first and changed through the returned reference.
    static bool enabled = false;
    return enabled;
}

namespace {
// The filter screen's end of the flow is the crop screen's own.
struct CropFilterFlowForwarder : DXScanFilterViewControllerDelegate {
    // Held weakly, so a filter screen that stays open does not prolong the life of the crop
    // screen's delegate.
    std::weak_ptr<DXScanCropViewControllerDelegate> target;
    void onScanFlowFinished() override {
        if (auto d = target.lock()) d->onScanFlowFinished();
    }
};
}  // namespace

void DXScanCropViewController::finishScan() {
    // With no page in the document there is nothing to filter or preview, so the screen stays
    // where it is.
    if (!model_ || model_->pageCount() == 0) return;
    if (isEnableFilterVc()) {
        auto filter = std::make_shared<DXScanFilterViewController>(model_, initializeCount_);
        auto forwarder = std::make_shared<CropFilterFlowForwarder>();
        forwarder->target = delegate;
        filter->jumpDelegate = forwarder;
        // Hands the filter screen a shared pointer to the forwarder, whose local pointer ends with
        // this block.
        filter->setAssociatedObject("scan.filter.flow", std::static_pointer_cast<void>(forwarder));
        if (auto* nav = navigationController()) nav->pushViewController(filter, true);
        return;
    }
    // The delegate hears of the end before the preview is opened.
    if (auto d = delegate.lock()) d->onScanFlowFinished();
    gotoPreviewController();
}

void DXScanCropViewController::gotoPreviewController() {
    if (currentIndex_ < 0 || currentIndex_ >= long(modelItems_.size())) return;
    const auto& entry = modelItems_[std::size_t(currentIndex_)];
    PreviewRequest request;
    request.model = model_;
    // The request carries the document index and not the list position.
    request.index = entry->index;
    {
        std::lock_guard<std::mutex> guard(currentImagesMutex_);
        auto cell = cellAt(currentIndex_);
        // The frame and the images go in as a set: if the cell is not there or one of the images
        // was not kept, the request holds just the document and the index. That happens when the
        // current page was skipped in the save.
        if (cell && currentOriginImage_ && currentCropImage_ && currentFilterImage_) {
            // The frame is given in the coordinates of this controller's view, so it tells where
            // the page sits on this screen.
            request.frame = cell->zoomableView()->convertRectTo(cell->zoomableView()->bounds(), view().get());
            request.originImage = currentOriginImage_;
            request.croppedImage = entry->info && entry->info->isCard() ? currentFilterImage_ : currentCropImage_;
            request.resultImage = currentFilterImage_;
        }
    }
    // An assigned opener takes over completely; otherwise a plain screen titled with the
    // document's name is pushed.
    if (auto& opener = previewOpener()) {
        opener(*this, request);
        return;
    }
    auto preview = std::make_shared<pf::ViewController>();
    preview->setTitle(model_->name());
    if (auto* nav = navigationController()) nav->pushViewController(preview, true);
}
