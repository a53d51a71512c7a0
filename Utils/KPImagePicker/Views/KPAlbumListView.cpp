/*
 * Builds album entries on a background queue, hands them to the main queue and draws them as table
 * rows. reloadAlbums runs buildAlbumList, which reads only the photo library, then stores the list
 * and reloads the table in one main-queue block, so the rows and their count agree. cellForRow and
 * didSelectRow index that stored list by row and do their own range check. Views come from make,
 * because the table is wired up only once a shared_ptr owns the view.
 */
#include "Utils/KPImagePicker/Views/KPAlbumListView.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXCommonTools.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Photos/PHImageManager.h"

using namespace pf;

KPAlbumTableCell::KPAlbumTableCell() {
    setBackgroundColor(Color::clear());
    leftImageView = std::make_shared<ImageView>();
    // The image spans 15 to 75 across and 10 to 70 down, which centres it in a row of kRowHeight
    // 80.
    leftImageView->setFrame({15, 10, 60, 60});
    leftImageView->setContentMode(ContentMode::ScaleAspectFill);
    leftImageView->setClipsToBounds(true);
    leftImageView->setCornerRadius(8);
    addSubview(leftImageView);
    const double width = std::max(0.0, bounds().width() - 87);
    topLabel = DXCommonTools::createUILabelWithText(std::nullopt, Color::namedOr("fill_neutrals_3"), Font::systemFont(18),
                                                    std::nullopt, 0 /* left */, true, 1);
    topLabel->setFrame({87, 10, width, 30});
    bottomLabel = DXCommonTools::createUILabelWithText(std::nullopt, Color::namedOr("fill_neutrals_6"), Font::systemFont(14),
                                                       std::nullopt, 0 /* left */, true, 1);
    bottomLabel->setFrame({87, 40, width, 30});
    addSubview(topLabel);
    addSubview(bottomLabel);
}

void KPAlbumTableCell::refreshCellWithTitle(const std::optional<std::string>& title,
                                            const std::optional<std::string>& subtitle) {
    topLabel->setText(title.value_or(""));
    bottomLabel->setText(subtitle.value_or(""));
}

void KPAlbumTableCell::setCellImage(ImagePtr image) {
    cellImage_ = std::move(image);
    leftImageView->setImage(cellImage_);
}

// Two steps, since shared_from_this in setUpTable needs an owning shared_ptr, which does not exist
// while the constructor runs.
std::shared_ptr<KPAlbumListView> KPAlbumListView::make(Rect frame) {
    auto view = std::make_shared<KPAlbumListView>(frame);
    view->setUpTable();
    return view;
}

KPAlbumListView::KPAlbumListView(Rect frame) : View(frame) {}

void KPAlbumListView::setUpTable() {
    albumTableView_ = std::make_shared<TableView>(bounds());
    albumTableView_->setBackgroundColor(Color::namedOr("fill_neutrals_f", Color::white()));
    albumTableView_->rowHeight = kRowHeight;
    albumTableView_->registerClass<KPAlbumTableCell>(KPAlbumTableCell::kIdentifier);
    auto self = std::static_pointer_cast<KPAlbumListView>(shared_from_this());
    albumTableView_->setTableDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    albumTableView_->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    addSubview(albumTableView_);
}

std::vector<KPAlbumEntry> KPAlbumListView::buildAlbumList() {
    PHFetchOptions newestFirst;
    newestFirst.includeHiddenAssets = true;
    newestFirst.includeAllBurstAssets = true;
    newestFirst.sortByCreationDateAscending = false;
    std::vector<KPAlbumEntry> list;
    for (const auto& album : PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionType::SmartAlbum,
                                                                              PHAssetCollectionSubtype::Any)) {
        auto subtype = album->assetCollectionSubtype();
        // The test is on the album's kind; the assets inside the other albums are not filtered
        // here.
        if (subtype == PHAssetCollectionSubtype::SmartAlbumVideos || subtype == PHAssetCollectionSubtype::SmartAlbumSlomoVideos)
            continue;
        auto assets = PHAsset::fetchAssetsInAssetCollection(*album, newestFirst);
        // Keeps fetchResult non-empty for cellForRow, which calls front() without a check.
        if (assets.empty()) continue;
        KPAlbumEntry entry{album, std::move(assets)};
        // The user library goes to the front wherever the fetch returned it; the others keep their
        // fetch order.
        if (subtype == PHAssetCollectionSubtype::SmartAlbumUserLibrary) list.insert(list.begin(), std::move(entry));
        else list.push_back(std::move(entry));
    }
    return list;
}

void KPAlbumListView::reloadAlbums() {
    // Weak, so a reload still in progress does not keep a closed view alive; the lock on the main
    // queue then fails and the list is dropped.
    std::weak_ptr<View> weak = weak_from_this();
    DispatchQueue::global(DispatchQueue::QoS::UserInteractive)->async([weak] {
        auto list = buildAlbumList();
        // mutable lets the block move its captured list out instead of copying the entries.
        DispatchQueue::main()->async([weak, list = std::move(list)]() mutable {
            auto self = std::static_pointer_cast<KPAlbumListView>(weak.lock());
            if (!self) return;
            self->albumCollectionArray_ = std::move(list);
            self->albumTableView_->reloadData();
        });
    });
}

TableViewCellPtr KPAlbumListView::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::static_pointer_cast<KPAlbumTableCell>(table.dequeueReusableCell(KPAlbumTableCell::kIdentifier, path));
    // A row outside the stored list gets the dequeued cell back without new content.
    if (path.item < 0 || std::size_t(path.item) >= albumCollectionArray_.size()) return cell;
    const auto& entry = albumCollectionArray_[std::size_t(path.item)];
    cell->topLabel->setText(entry.assetCollection->localizedTitle());
    cell->bottomLabel->setText(std::to_string(entry.fetchResult.size()));
    PHImageRequestOptions options;
    options.resizeMode = PHImageRequestOptionsResizeMode::None;
    std::weak_ptr<View> weakCell = cell;
    // The entry is sorted newest first, so front() is the newest asset, and AspectFill matches the
    // image view's own content mode.
    PHImageManager::defaultManager().requestImageForAsset(
        entry.fetchResult.front(), {60, 60}, PHImageContentMode::AspectFill, options, [weakCell](ImagePtr image, const Dictionary&) {
            // Moves to the main queue before touching the view; a cell destroyed meanwhile is
            // skipped.
            DispatchQueue::main()->async([weakCell, image] {
                if (auto c = std::static_pointer_cast<KPAlbumTableCell>(weakCell.lock())) c->setCellImage(image);
            });
        });
    return cell;
}

void KPAlbumListView::didSelectRow(TableView&, IndexPath path) {
    // Checked before tracking, so a row outside the list sends no event.
    if (path.item < 0 || std::size_t(path.item) >= albumCollectionArray_.size()) return;
    DXStatisticTool::trackEvent(kAlbumEvent);
    if (selectHandler) selectHandler(albumCollectionArray_[std::size_t(path.item)].assetCollection);
}
