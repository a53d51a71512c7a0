#pragma once
// A collection view with a flow layout, driven by a data source and a
// delegate (both held weakly). Cells are made by a factory registered per
// reuse identifier and reused: cells that scroll out go back to a pool and
// come out of dequeueReusableCell() after prepareForReuse(). Only the items
// inside the visible rectangle have cells. Updates (insert, delete, move)
// keep the selection on the items that stay, then reload.
//
// A tap on a cell selects it (delegate: shouldSelect, didSelect; the
// previous one is deselected unless multiple selection is on). With multiple
// selection a tap on a selected cell deselects it without asking.
//
// Section headers: a flow layout with a header height (or the delegate's)
// reserves that band above each section's items; the data source hands the
// header view, dequeued from its own pool per kind and identifier.

#include "Platform/UI/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {

class CollectionView;

struct IndexPath {
    long section = 0, item = 0;
    long row() const { return item; }
    auto operator<=>(const IndexPath&) const = default;
};

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(Rect frame = {});
    const std::shared_ptr<View>& contentView() const { return content_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    friend class CollectionView;
    std::shared_ptr<View> content_;
    std::string reuseIdentifier_;
    bool selected_ = false, highlighted_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

// The kind of supplementary view shown above a section's items.
inline constexpr const char* kCollectionElementKindSectionHeader = "sectionHeader";

class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(Rect frame = {}) : View(frame) {}
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string reuseIdentifier_, kind_;
};
using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSections(CollectionView& cv) { return 1; }
    virtual long numberOfItems(CollectionView& cv, long section) = 0;
    virtual CollectionViewCellPtr cellForItem(CollectionView& cv, IndexPath path) = 0;
    // The header (or other supplementary view) of a section; none: no view.
    virtual CollectionReusableViewPtr viewForSupplementaryElement(CollectionView& cv, const std::string& kind,
                                                                  IndexPath path) {
        return nullptr;
    }
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldSelectItem(CollectionView& cv, IndexPath path) { return true; }
    virtual void didSelectItem(CollectionView& cv, IndexPath path) {}
    virtual void didDeselectItem(CollectionView& cv, IndexPath path) {}
    virtual void willDisplayCell(CollectionView& cv, CollectionViewCell& cell, IndexPath path) {}
    // Flow layout answers; nothing = the layout's own value.
    virtual std::optional<Size> sizeForItem(CollectionView& cv, IndexPath path) { return std::nullopt; }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView& cv, long section) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacing(CollectionView& cv, long section) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacing(CollectionView& cv, long section) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForHeader(CollectionView& cv, long section) { return std::nullopt; }
};

enum class ScrollDirection { Vertical, Horizontal };
enum class ScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

class CollectionViewFlowLayout {
public:
    virtual ~CollectionViewFlowLayout() = default;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    // The band above each section for its header (height when vertical).
    Size headerReferenceSize{0, 0};
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    // Whether the layout mirrors in right-to-left layout (the base: no).
    virtual bool flipsHorizontallyInOppositeLayoutDirection() const { return false; }
    // Where a drag comes to rest; velocity in points per millisecond, as the
    // platform gives it to layouts. The base keeps the proposal.
    virtual Point targetContentOffsetForProposedContentOffset(Point proposed, Point velocity) { return proposed; }
    CollectionView* collectionView() const { return collectionView_; }

private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr;
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(Rect frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> l);
    std::weak_ptr<CollectionViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { dataSource_ = std::move(d); reloadData(); }
    std::weak_ptr<CollectionViewDelegate> collectionDelegate() const { return delegate_; }
    void setCollectionDelegate(std::weak_ptr<CollectionViewDelegate> d);

    void registerCell(const std::string& identifier, std::function<CollectionViewCellPtr()> factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerCell(identifier, [] { return std::make_shared<T>(); });
    }
    CollectionViewCellPtr dequeueReusableCell(const std::string& identifier, IndexPath path);
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) > 0; }
    void registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                   std::function<CollectionReusableViewPtr()> factory);
    CollectionReusableViewPtr dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier,
                                                               IndexPath path);
    // The section's header on screen; none when it is not shown.
    CollectionReusableViewPtr supplementaryView(const std::string& kind, IndexPath path) const;
    std::optional<Rect> frameForHeader(long section) const;

    void reloadData();
    void reloadItems(const std::vector<IndexPath>& paths) { reloadData(); }
    void insertItems(const std::vector<IndexPath>& paths);
    void deleteItems(const std::vector<IndexPath>& paths);
    void moveItem(IndexPath from, IndexPath to);
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);

    long numberOfSections() const { return long(counts_.size()); }
    long numberOfItems(long section) const { return section >= 0 && section < long(counts_.size()) ? counts_[section] : 0; }
    std::optional<Rect> frameForItem(IndexPath path) const;
    CollectionViewCellPtr cellForItem(IndexPath path) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
    std::vector<CollectionViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    void scrollToItem(IndexPath path, ScrollPosition position, bool animated = false);

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    void selectItem(std::optional<IndexPath> path, bool animated = false, ScrollPosition position = ScrollPosition::None);
    void deselectItem(IndexPath path, bool animated = false);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    std::size_t reusePoolSize(const std::string& identifier) const;

    void layoutSubviews() override;
    void touchesEnded(const std::vector<Touch>& touches) override;

protected:
    Point targetContentOffsetForEndOfDrag(Point proposed, Point velocity) override;

private:
    void computeLayout();
    void updateVisibleCells();
    void updateVisibleHeaders();
    void recycleHeaders();
    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, std::function<CollectionViewCellPtr()>> factories_;
    std::map<std::string, std::vector<CollectionViewCellPtr>> pool_;
    std::map<IndexPath, CollectionViewCellPtr> visible_;
    std::map<IndexPath, Rect> frames_;
    std::vector<long> counts_;
    std::set<IndexPath> selected_;
    std::map<std::string, std::function<CollectionReusableViewPtr()>> supplementaryFactories_;
    std::map<std::string, std::vector<CollectionReusableViewPtr>> supplementaryPool_;
    std::map<long, Rect> headerFrames_;
    std::map<long, CollectionReusableViewPtr> visibleHeaders_;
    bool needsReload_ = true;
};

}  // namespace pf
