/*
 * Declares a table screen that acts as its own data source and delegate, the cell for its rows,
 * and the interface through which it reports to its owner. The items in folders and the virtual
 * folders in list are kept apart in two vectors of different pointer types. The table is split
 * into two fixed sections, and each row in either has the same height.
 */
#pragma once
// The move-to-folder card: one row for the library's top level ("My
// Documents") and one per virtual folder. Confirm hands the items to the
// library's move, closes the card and tells the owner; close moves nothing.

#include "Model/DXImageFolderProtocol.h"
#include "Model/DXImageFolderVirtual.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <vector>

class DXHomeFolderMoveViewControllerDelegate {
public:
    virtual ~DXHomeFolderMoveViewControllerDelegate() = default;
    virtual void onHomeFolderViewClose() = 0;
    virtual void onHomeFolderDidMove() = 0;
};

class DXHomeFolderMoveViewCell : public pf::TableViewCell {
public:
    // Doubles as the class name returned below, so changing this string changes both.
    static constexpr const char* kReuseIdentifier = "DXHomeFolderMoveViewCell";
    DXHomeFolderMoveViewCell();
    std::string className() const override { return kReuseIdentifier; }
    void layoutSubviews() override;
    void setSelected(bool s) override;
    void configure(const DXImageFolderVirtualPtr& folder);

    double iconLeading = 32;
    std::shared_ptr<pf::View> separatorLine;
    std::shared_ptr<pf::Label> folderNameLabel;
    std::shared_ptr<pf::Button> selectStateButton;
    std::shared_ptr<pf::View> icon;
};

class DXHomeFolderMoveViewController : public pf::ViewController,
                                       public pf::TableViewDataSource,
                                       public pf::TableViewDelegate {
public:
    // heightForRow returns this for both sections, so the top row and four folders together take 5
    // * 56 = 280.
    static constexpr double kRowHeight = 56;
    static constexpr double kChromeHeight = 112;
    static constexpr double kSideMargin = 40;
    static constexpr const char* kFolderMoveEvent = "dx_3_3_folder_move_succ";
    static constexpr const char* kDocumentMoveEvent = "dx_3_2_doc_main_move_succ";

    DXHomeFolderMoveViewController();
    std::string className() const override { return "DXHomeFolderMoveViewController"; }
    void viewDidLoad() override;
    void viewWillTransitionToSize(pf::Size size);

    // Held weakly: the card does not keep its owner alive, so the pointer must be locked and
    // checked before each call.
    std::weak_ptr<DXHomeFolderMoveViewControllerDelegate> delegate;
    std::vector<DXImageFolderItemPtr> folders;
    std::shared_ptr<pf::Button> confirmButton, closeButton;
    std::shared_ptr<pf::TableView> tableView;
    std::shared_ptr<pf::View> contentView;
    double viewHeight = 0, viewWidth = 0;
    std::vector<DXImageFolderVirtualPtr> list;

    void updateContentSize(pf::Size screenSize);
    void onCloseButtonClick();
    void onConfirmButtonClick();

    // A constant, so an empty list still leaves two sections, and numberOfRows must answer for
    // both.
    long numberOfSections(pf::TableView&) override { return 2; }
    long numberOfRows(pf::TableView&, long section) override;
    pf::TableViewCellPtr cellForRow(pf::TableView& t, pf::IndexPath path) override;
    std::optional<double> heightForRow(pf::TableView&, pf::IndexPath) override { return kRowHeight; }
    void didSelectRow(pf::TableView& t, pf::IndexPath path) override;

private:
    void applyCardSize();
};
