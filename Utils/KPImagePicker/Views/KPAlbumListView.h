#pragma once
// The drop-down list of photo albums under the picker's title: the smart
// albums that hold at least one asset (videos and slow-motion left out),
// the user library first, each with its name, asset count and newest asset
// as cover. A tap reports the album through selectHandler.

#include "Platform/Photos/PHAssetCollection.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"

#include <functional>
#include <memory>
#include <vector>

class KPAlbumTableCell : public pf::TableViewCell {
public:
    static constexpr const char* kIdentifier = "KPAlbumTableCell";
    KPAlbumTableCell();
    std::string className() const override { return "KPAlbumTableCell"; }
    void refreshCellWithTitle(const std::optional<std::string>& title, const std::optional<std::string>& subtitle);
    pf::ImagePtr cellImage() const { return cellImage_; }
    void setCellImage(pf::ImagePtr image);

    std::shared_ptr<pf::ImageView> leftImageView;
    std::shared_ptr<pf::Label> topLabel, bottomLabel;

private:
    pf::ImagePtr cellImage_;
};

struct KPAlbumEntry {
    pf::PHAssetCollectionPtr assetCollection;
    std::vector<pf::PHAssetPtr> fetchResult;  // newest first
};

class KPAlbumListView : public pf::View,
                        public pf::TableViewDataSource,
                        public pf::TableViewDelegate {
public:
    static constexpr double kRowHeight = 80;
    static constexpr const char* kAlbumEvent = "dx_1_2_import_album";

    static std::shared_ptr<KPAlbumListView> make(pf::Rect frame);
    explicit KPAlbumListView(pf::Rect frame);
    std::string className() const override { return "KPAlbumListView"; }

    // Rebuilds the list off the main thread and reloads the table on it.
    void reloadAlbums();

    std::function<void(const pf::PHAssetCollectionPtr&)> selectHandler;
    const std::shared_ptr<pf::TableView>& albumTableView() const { return albumTableView_; }
    const std::vector<KPAlbumEntry>& albumCollectionArray() const { return albumCollectionArray_; }

    long numberOfRows(pf::TableView& t, long section) override { return long(albumCollectionArray_.size()); }
    pf::TableViewCellPtr cellForRow(pf::TableView& t, pf::IndexPath path) override;
    std::optional<double> heightForRow(pf::TableView&, pf::IndexPath) override { return kRowHeight; }
    void didSelectRow(pf::TableView& t, pf::IndexPath path) override;

    // The rows a library gives, in row order (what reloadAlbums installs).
    static std::vector<KPAlbumEntry> buildAlbumList();

private:
    void setUpTable();
    std::shared_ptr<pf::TableView> albumTableView_;
    std::vector<KPAlbumEntry> albumCollectionArray_;
};
