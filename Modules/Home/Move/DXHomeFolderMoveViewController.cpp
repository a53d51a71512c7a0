/*
 * Shows a card over a dimmed background with the top level and the virtual folders as
 * destinations, and moves the items in folders to the chosen one. Loading the view builds the
 * controls and starts the opening animation; picking a row enables the confirm button, and
 * confirming changes the library, dismisses the sheet and tells the delegate. The items to move
 * must be set before a row is picked, or the button stays off. Card sizes go through viewWidth and
 * viewHeight, which applyCardSize turns into frames.
 */
#include "Modules/Home/Move/DXHomeFolderMoveViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Graphics/Image.h"

#include <algorithm>

namespace {
constexpr double kStartHeight = 56;   // half the chrome
constexpr double kStartWidth = 110;
constexpr double kStartAlpha = 0.7;
constexpr double kGrowDelay = 0.1;
constexpr double kGrowDuration = 0.3;
}  // namespace

// ---- Row -------------------------------------------------------------------------

DXHomeFolderMoveViewCell::DXHomeFolderMoveViewCell() {
    icon = std::make_shared<pf::ImageView>(pf::Image::named("home_folder"));
    icon->setBackgroundColor(pf::Color(0.85, 0.88, 0.97));
    icon->setCornerRadius(3);
    folderNameLabel = std::make_shared<pf::Label>();
    folderNameLabel->setTextColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
    folderNameLabel->setFont(pf::Font::systemFont(16));
    separatorLine = std::make_shared<pf::View>();
    separatorLine->setBackgroundColor(pf::Color::namedOr("fill_neutrals_0_10", pf::Color::white(0.9)));
    selectStateButton = DXMakeSelectionMark(20);
    for (const pf::ViewPtr& v : std::initializer_list<pf::ViewPtr>{icon, folderNameLabel, separatorLine, selectStateButton})
        contentView()->addSubview(v);
}

// Icon and name hang on iconLeading, which configure sets. A folder row with 48 has its icon at 32
// and its name at 64; the top-level row with 32 has them at 16 and 48. The name ends 54 points
// from the right edge, clear of the mark that starts at 40.
void DXHomeFolderMoveViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    textLabel()->setHidden(true);
    pf::Rect b = bounds();
    icon->setFrame({iconLeading - 16, (b.height() - 24) / 2, 24, 24});
    folderNameLabel->setFrame({iconLeading + 16, 0, b.width() - iconLeading - 70, b.height()});
    separatorLine->setFrame({iconLeading + 16, b.height() - 1, b.width() - iconLeading - 16, 1});
    selectStateButton->setFrame({b.width() - 40, (b.height() - 20) / 2, 20, 20});
}

void DXHomeFolderMoveViewCell::setSelected(bool s) {
    TableViewCell::setSelected(s);
    DXSetSelectionMark(*selectStateButton, s);
}

// A null folder stands for the top level. Cells are reused, so text, indent and separator are set
// in both cases, or a row could keep the look of its last use.
void DXHomeFolderMoveViewCell::configure(const DXImageFolderVirtualPtr& folder) {
    folderNameLabel->setText(folder ? folder->name() : DXLanguageTool::localeWithKey("My Documents"));
    iconLeading = folder ? 48 : 32;
    separatorLine->setHidden(!folder);
    // iconLeading is only read in layoutSubviews, so a reused cell needs a new layout pass to take
    // the new indent.
    setNeedsLayout();
}

// ---- Sheet ---------------------------------------------------------------------

DXHomeFolderMoveViewController::DXHomeFolderMoveViewController() {
    // Destinations are fixed when the sheet is made.
    for (const auto& item : DXImageFolderArrayAgg::shared().list)
        if (auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item)) list.push_back(folder);
}

void DXHomeFolderMoveViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::white(0, 0.4));
    contentView = std::make_shared<pf::View>();
    contentView->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    contentView->setCornerRadius(16);
    contentView->setClipsToBounds(true);
    root->addSubview(contentView);
    auto title = std::make_shared<pf::Label>(pf::Rect{16, 0, 200, 56});
    title->setText(DXLanguageTool::localeWithKey("Move to"));
    title->setFont(pf::Font::systemFont(17, pf::FontWeight::Semibold));
    contentView->addSubview(title);
    closeButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    closeButton->setImage(pf::Image::named("basic_close"));
    closeButton->setAccessibilityIdentifier("move.close");
    // The screen owns its views and they own these handlers, so a strong reference to the screen
    // would form a cycle and keep the sheet alive.
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<DXHomeFolderMoveViewController>(weak.lock()); };
    closeButton->addTarget([self](pf::Control&, pf::ControlEvents) { if (auto s = self()) s->onCloseButtonClick(); },
                           pf::ControlEventTouchUpInside);
    contentView->addSubview(closeButton);
    tableView = std::make_shared<pf::TableView>();
    tableView->rowHeight = kRowHeight;
    tableView->registerClass<DXHomeFolderMoveViewCell>(DXHomeFolderMoveViewCell::kReuseIdentifier);
    // shared_from_this needs the controller to be owned by a shared pointer already, so the sheet
    // can't live on the stack.
    auto me = std::static_pointer_cast<DXHomeFolderMoveViewController>(shared_from_this());
    tableView->setTableDataSource(std::static_pointer_cast<pf::TableViewDataSource>(me));
    tableView->setTableDelegate(std::static_pointer_cast<pf::TableViewDelegate>(me));
    contentView->addSubview(tableView);
    confirmButton = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    confirmButton->setTitle(DXLanguageTool::localeWithKey("OK"));
    confirmButton->setTitleColor(pf::Color::white());
    confirmButton->setBackgroundColor(pf::Color::namedOr("fill_primary", pf::Color::blue()));
    confirmButton->setCornerRadius(20);
    confirmButton->setAccessibilityIdentifier("move.confirm");
    confirmButton->addTarget([self](pf::Control&, pf::ControlEvents) { if (auto s = self()) s->onConfirmButtonClick(); },
                             pf::ControlEventTouchUpInside);
    contentView->addSubview(confirmButton);

    // Stays off until didSelectRow finds both a selected row and something to move.
    confirmButton->setEnabled(false);
    // The small size and partial opacity are applied at once, so the later animation has a state
    // to grow from.
    viewHeight = kStartHeight;
    viewWidth = kStartWidth;
    contentView->setAlpha(kStartAlpha);
    applyCardSize();
    // The weak reference lets a sheet that went away during the delay be skipped. Once the
    // animation is set up, its block holds the sheet strongly.
    pf::DispatchQueue::main()->asyncAfter(kGrowDelay, [weak] {
        auto s = std::static_pointer_cast<DXHomeFolderMoveViewController>(weak.lock());
        if (!s) return;
        pf::View::animate(kGrowDuration, [s] {
            s->contentView->setAlpha(1);
            s->updateContentSize(DXUIDesign::size());
            s->applyCardSize();
        });
    });
}

// Makes room for the folders plus one top-level row, up to half the screen height; longer lists
// scroll. If rows were 50 high on a screen of 800, three folders would need 200, while ten would
// need 550 and be cut to 400, each plus kChromeHeight.
void DXHomeFolderMoveViewController::updateContentSize(pf::Size screen) {
    viewHeight = std::min(tableView ? tableView->rowHeight * double(list.size() + 1) : kRowHeight * double(list.size() + 1),
                          screen.height * 0.5) +
                 kChromeHeight;
    viewWidth = screen.width - kSideMargin;
    // applyCardSize uses the card and its controls, which exist only once the view has loaded.
    // Before that, only the numbers are kept.
    if (isViewLoaded()) applyCardSize();
}

// Centres the card in the view and places its parts from viewWidth and viewHeight, so both must be
// set first.
void DXHomeFolderMoveViewController::applyCardSize() {
    auto root = view();
    pf::Rect b = root->bounds();
    contentView->setFrame({(b.width() - viewWidth) / 2, (b.height() - viewHeight) / 2, viewWidth, viewHeight});
    closeButton->setFrame({viewWidth - 48, 6, 44, 44});
    // The card opens at half the chrome height, which would make the table's height negative,
    // hence the floor of zero.
    tableView->setFrame({0, 56, viewWidth, std::max(0.0, viewHeight - kChromeHeight)});
    confirmButton->setFrame({16, viewHeight - 50, std::max(0.0, viewWidth - 32), 40});
}

void DXHomeFolderMoveViewController::viewWillTransitionToSize(pf::Size size) { updateContentSize(size); }

// Section 0 holds the single top-level row; the folders follow in section 1, in the order of list.
long DXHomeFolderMoveViewController::numberOfRows(pf::TableView&, long section) {
    return section == 0 ? 1 : long(list.size());
}

pf::TableViewCellPtr DXHomeFolderMoveViewController::cellForRow(pf::TableView& t, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXHomeFolderMoveViewCell>(
        t.dequeueReusableCell(DXHomeFolderMoveViewCell::kReuseIdentifier, path));
    // Section 1 rows map straight onto list. Any other path gets the top-level look, since
    // configure treats null that way.
    if (path.section == 1 && path.item >= 0 && path.item < long(list.size())) cell->configure(list[path.item]);
    else cell->configure(nullptr);
    return cell;
}

void DXHomeFolderMoveViewController::didSelectRow(pf::TableView& t, pf::IndexPath) {
    confirmButton->setEnabled(!t.indexPathsForSelectedItems().empty() && !folders.empty());
}

// Without a selection the sheet stays open and nothing changes. Otherwise the section picks the
// library call: 0 moves the items to the top level, 1 into the folder at that row.
void DXHomeFolderMoveViewController::onConfirmButtonClick() {
    auto selected = tableView->indexPathsForSelectedItems();
    if (selected.empty()) return;
    pf::IndexPath path = selected.front();
    auto& library = DXImageFolderArrayAgg::shared();
    if (path.section == 0) {
        library.moveToRootWithItems(folders);
    } else {
        if (path.item < 0 || path.item >= long(list.size())) return;
        library.moveWithItems(folders, list[path.item]);
    }
    dismissViewController(true);
    // Told after the library has changed, so a delegate that reads the library here sees the new
    // arrangement. The delegate is held weakly and may be gone.
    if (auto d = delegate.lock()) d->onHomeFolderDidMove();
    // One folder among the items is enough to report a folder move; null entries are passed over.
    bool hasFolder = std::any_of(folders.begin(), folders.end(), [](const auto& f) { return f && f->isFolder(); });
    DXStatisticTool::trackEvent(hasFolder ? kFolderMoveEvent : kDocumentMoveEvent);
}

// Leaves the library untouched and uses a separate delegate call, so the receiver can tell closing
// from a finished move.
void DXHomeFolderMoveViewController::onCloseButtonClick() {
    dismissViewController(true);
    if (auto d = delegate.lock()) d->onHomeFolderViewClose();
}
