/*
 * Runs a table on top of a collection view. The collection view asks the adapter for counts, cells
 * and sizes, and the adapter forwards each question to the table's own source or delegate, passing
 * the table along. Those two are weak and locked on each call, so they may go away at any time and
 * fallbacks take over. The cell code places an optional image, a title and a detail line.
 */
#include "Platform/UI/TableView.h"

namespace pf {

TableViewCell::TableViewCell(Rect frame)
    : CollectionViewCell(frame), text_(makeView<Label>()), detail_(makeView<Label>()), image_(makeView<ImageView>()) {
    detail_->setFont(Font::systemFont(12));
    detail_->setTextColor(Color::gray());
    contentView()->addSubview(image_);
    contentView()->addSubview(text_);
    contentView()->addSubview(detail_);
}

void TableViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    Rect b = contentView()->bounds();
    double x = 16;
    if (image_->image()) {
        Size s = image_->image()->size();
        image_->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
        // The text starts after the image and a 12-point gap. A 24-wide image moves x from 16 to
        // 52, and a 320-wide cell then leaves 320 - 52 - 16 = 252 for the text.
        x += s.width + 12;
    }
    // With detail text the two labels share the height equally; without it the title takes all of
    // it and the detail label shrinks to zero height.
    bool detail = !detail_->text().empty();
    double h = detail ? b.height() / 2 : b.height();
    text_->setFrame({x, 0, std::max(0.0, b.width() - x - 16), h});
    detail_->setFrame({x, h, std::max(0.0, b.width() - x - 16), detail ? h : 0});
}

// Speaks the collection view's protocols on behalf of the table's.
class TableView::Adapter : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    explicit Adapter(TableView* t) : table(t) {}
    // A plain pointer back to the table that owns this adapter; a shared one would form a cycle
    // and keep both alive.
    TableView* table;
    long numberOfSections(CollectionView&) override {
        auto s = table->tableSource_.lock();
        // Without a source the table is simply empty.
        return s ? s->numberOfSections(*table) : 0;
    }
    long numberOfItems(CollectionView&, long section) override {
        auto s = table->tableSource_.lock();
        return s ? s->numberOfRows(*table, section) : 0;
    }
    CollectionViewCellPtr cellForItem(CollectionView&, IndexPath p) override {
        auto s = table->tableSource_.lock();
        return s ? s->cellForRow(*table, p) : nullptr;
    }
    std::optional<Size> sizeForItem(CollectionView&, IndexPath p) override {
        auto d = table->tableDelegate_.lock();
        // A missing delegate and a delegate that answers nullopt both lead to rowHeight.
        double h = (d ? d->heightForRow(*table, p) : std::nullopt).value_or(table->rowHeight);
        return Size{table->bounds().width(), h};
    }
    // Zero spacing makes the rows touch.
    std::optional<double> minimumLineSpacing(CollectionView&, long) override { return 0.0; }
    std::optional<double> minimumInteritemSpacing(CollectionView&, long) override { return 0.0; }
    void didSelectItem(CollectionView&, IndexPath p) override {
        if (auto d = table->tableDelegate_.lock()) d->didSelectRow(*table, p);
    }
    void didDeselectItem(CollectionView&, IndexPath p) override {
        if (auto d = table->tableDelegate_.lock()) d->didDeselectRow(*table, p);
    }
    void scrollViewDidScroll(ScrollView& s) override {
        if (auto d = table->tableDelegate_.lock()) d->scrollViewDidScroll(s);
    }
};

TableView::TableView(Rect frame) : CollectionView(frame), adapter_(std::make_shared<Adapter>(this)) {
    collectionViewLayout()->sectionInset = {};
    // The collection view is handed weak pointers, so adapter_ is what keeps the adapter alive.
    CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource>(adapter_));
    CollectionView::setCollectionDelegate(std::weak_ptr<CollectionViewDelegate>(adapter_));
}

void TableView::setTableDataSource(std::weak_ptr<TableViewDataSource> d) {
    tableSource_ = std::move(d);
    reloadData();
}

void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> d) {
    tableDelegate_ = std::move(d);
    // A delegate changes row heights but not row counts, so a layout is requested rather than a
    // reload.
    setNeedsLayout();
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier, IndexPath path) {
    // An identifier nobody registered gets the plain TableViewCell, so callers may dequeue without
    // registering first.
    if (!isRegistered(identifier)) registerClass<TableViewCell>(identifier);
    // Null if the identifier was registered with a class that is not a TableViewCell.
    return std::dynamic_pointer_cast<TableViewCell>(CollectionView::dequeueReusableCell(identifier, path));
}

TableViewCellPtr TableView::cellForRow(IndexPath path) const {
    // Null when the collection view returns no cell for the path, or one of another class.
    return std::dynamic_pointer_cast<TableViewCell>(cellForItem(path));
}

}  // namespace pf
