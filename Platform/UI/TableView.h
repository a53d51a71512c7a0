/*
 * Gives a collection view a row-based interface: a data source supplies rows, a delegate supplies
 * heights and hears about selection and scrolling, and a private adapter translates. The table
 * holds both weakly, so their owner must keep them alive. Connect them with setTableDataSource and
 * setTableDelegate; the inherited source and delegate slots belong to the adapter, and replacing
 * them cuts off the table's protocols.
 */
#pragma once
// A table view: one column of rows, built on the collection view (same
// reuse, selection and visible-row rules). Rows are full width and
// rowHeight high unless the delegate answers heightForRow.

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

namespace pf {

class TableView;

// The labels and the image view are created with the cell and live in its content view;
// layoutSubviews positions them from their current content.
class TableViewCell : public CollectionViewCell {
public:
    explicit TableViewCell(Rect frame = {});
    const std::shared_ptr<Label>& textLabel() const { return text_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detail_; }
    const std::shared_ptr<ImageView>& imageView() const { return image_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSections(TableView& t) { return 1; }
    virtual long numberOfRows(TableView& t, long section) = 0;
    virtual TableViewCellPtr cellForRow(TableView& t, IndexPath path) = 0;
};

// Extends the scroll delegate so that one object can receive scrollViewDidScroll along with the
// row calls.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Returning nullopt selects the table's rowHeight for that row.
    virtual std::optional<double> heightForRow(TableView& t, IndexPath path) { return std::nullopt; }
    virtual void didSelectRow(TableView& t, IndexPath path) {}
    virtual void didDeselectRow(TableView& t, IndexPath path) {}
};

class TableView : public CollectionView {
public:
    explicit TableView(Rect frame = {});
    // Writing this starts no layout; the new height counts the next time row sizes are asked for.
    double rowHeight = 44;
    void setTableDataSource(std::weak_ptr<TableViewDataSource> d);
    void setTableDelegate(std::weak_ptr<TableViewDelegate> d);
    std::weak_ptr<TableViewDataSource> tableDataSource() const { return tableSource_; }
    std::weak_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
    TableViewCellPtr dequeueReusableCell(const std::string& identifier, IndexPath path);
    TableViewCellPtr cellForRow(IndexPath path) const;
    long numberOfRows(long section) const { return numberOfItems(section); }

private:
    // Nested so that it can reach the table's private source and delegate.
    class Adapter;
    std::shared_ptr<Adapter> adapter_;
    std::weak_ptr<TableViewDataSource> tableSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
};

}  // namespace pf
