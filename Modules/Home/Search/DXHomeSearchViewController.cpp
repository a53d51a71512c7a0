/*
 * Runs a search screen in which typing, clearing and the return key all lead to search(). That
 * method stores the text in searchText and asks the shared library; the answer is compared with
 * searchText again before showResults turns it into cellModels. The grid reads its rows from
 * cellModels, and selectResult looks a tapped row up in the same vector, so a reload has to follow
 * each change to it. Keyboard notifications only alter the grid's bottom inset.
 */
#include "Modules/Home/Search/DXHomeSearchViewController.h"

#include "AppFrame/Statistic/DXStatisticTool.h"
#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Cellarbase/Sources/DevKit/Language/DXLanguageTool.h"
#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Preview/PreviewMain/DXPreviewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/AttributedString.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

namespace {
constexpr double kFieldHeight = 36;
constexpr double kCancelArea = 66;
constexpr double kKeyboardGap = 10;
constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

// The 24-point icon sits 6 points in from each edge (6 + 24 + 6 = 36), so the box is as high as
// the field and a tap recogniser on it covers more than the icon.
std::shared_ptr<pf::View> sideView(const char* image) {
    auto box = std::make_shared<pf::View>(pf::Rect{0, 0, 36, 36});
    auto icon = std::make_shared<pf::ImageView>(pf::Rect{6, 6, 24, 24});
    icon->setImage(pf::Image::named(image));
    box->addSubview(icon);
    return box;
}
}  // namespace

// The keyboard blocks hold the controller weakly, so it can be destroyed while they are still
// registered; their ids are kept for removing them here.
DXHomeSearchViewController::~DXHomeSearchViewController() {
    for (auto id : observers_) pf::NotificationCenter::defaultCenter().removeObserver(id);
}

void DXHomeSearchViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    auto me = std::static_pointer_cast<DXHomeSearchViewController>(shared_from_this());
    // The blocks below are stored in views and in the notification centre. A strong reference in
    // those views would form a cycle with the controller that owns them.
    std::weak_ptr<DXHomeSearchViewController> weak = me;

    searchField = std::make_shared<pf::TextField>(pf::Rect{0, 0, 300, kFieldHeight});
    searchField->setAccessibilityIdentifier("search.field");
    auto left = sideView("basic_search");
    auto right = sideView("basic_search_clear");
    auto clearTap = std::make_shared<pf::TapGestureRecognizer>();
    clearTap->addTarget([weak](pf::GestureRecognizer&) { if (auto s = weak.lock()) s->clearAction(); });
    right->addGestureRecognizer(clearTap);
    right->setAccessibilityIdentifier("search.clear");
    // The order matters: updateLayout takes the first subview as the search icon and the second as
    // the clear button.
    searchField->addSubview(left);
    searchField->addSubview(right);
    searchField->setTextAlignment(DXUIDirection::rtl() ? pf::TextAlignment::Right : pf::TextAlignment::Left);
    searchField->setPlaceholder(DXLanguageTool::localeWithKey("home_search_placeholder"));
    searchField->setTextColor(pf::Color::namedOr("font_neutrals_3", pf::Color::black()));
    searchField->setFont(pf::Font::systemFont(17));
    searchField->setBackgroundColor(pf::Color::namedOr("fill_neutrals_0_10", pf::Color::white(0.93)));
    searchField->setTintColor(pf::Color::namedOr("fill_secondary", pf::Color::blue()));
    searchField->returnKeyType = 6;  // search
    searchField->setDelegate(std::static_pointer_cast<pf::TextFieldDelegate>(me));
    searchField->setCornerRadius(10);
    searchField->setClipsToBounds(true);

    cancelBtn = std::make_shared<pf::Button>(pf::ButtonType::Custom);
    cancelBtn->setTitle(DXLanguageTool::localeWithKey("Cancel"));
    cancelBtn->setTitleColor(pf::Color::namedOr("fill_secondary", pf::Color::blue()));
    cancelBtn->titleLabel()->setFont(pf::Font::systemFont(16, pf::FontWeight::Semibold));
    cancelBtn->setAccessibilityIdentifier("search.cancel");
    cancelBtn->addTarget([weak](pf::Control&, pf::ControlEvents) { if (auto s = weak.lock()) s->cancelAction(); },
                         pf::ControlEventTouchUpInside);
    navigationItem().leftBarButtonItem = std::make_shared<pf::BarButtonItem>(searchField);
    navigationItem().rightBarButtonItem = std::make_shared<pf::BarButtonItem>(cancelBtn);
    navigationItem().hidesBackButton = true;

    collectionView = std::make_shared<pf::CollectionView>(root->bounds(), DXHomeGridLayout(DXUIDesign::size().width));
    collectionView->setAccessibilityIdentifier("search.grid");
    collectionView->registerClass<DXHomeFolderCollectionViewCell>(DXHomeFolderCollectionViewCell::kReuseIdentifier);
    root->addSubview(collectionView);
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));

    emptyLabel = std::make_shared<pf::Label>();
    emptyLabel->setText(DXLanguageTool::localeWithKey("No matching documents"));
    emptyLabel->setTextAlignment(pf::TextAlignment::Center);
    emptyLabel->setTextColor(pf::Color::namedOr("font_neutrals_6", pf::Color::gray()));
    emptyLabel->setHidden(true);
    root->addSubview(emptyLabel);
    emptyLabel->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, 160);
    emptyLabel->constrain(pf::LayoutAttribute::Left, root, pf::LayoutAttribute::Left, 16);
    emptyLabel->constrain(pf::LayoutAttribute::Right, root, pf::LayoutAttribute::Right, -16);
    emptyLabel->constrain(pf::LayoutAttribute::Height, 30);

    // Must come after the field, the cancel button and the grid exist. updateLayout checks only
    // the grid, which is created last of the three, and then uses the other two without a check.
    updateLayout(DXUIDesign::size().width);
    auto onKeyboard = [weak](const pf::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        pf::Rect frame;
        // A notification without a frame string passes on the default rectangle, so the handler
        // still runs and can reset the inset.
        if (auto it = n.userInfo.find(pf::kKeyboardFrameEndUserInfoKey); it != n.userInfo.end() && it->second.isString())
            frame = pf::rectFromString(it->second.asString());
        s->keyboardDidChangeFrame(frame);
    };
    auto& center = pf::NotificationCenter::defaultCenter();
    // The headless keyboard reports showing and hiding; both change its frame.
    for (const char* name : {kKeyboardDidChangeFrameNotification, pf::kKeyboardDidShowNotification,
                             pf::kKeyboardDidHideNotification})
        observers_.push_back(center.addObserver(name, nullptr, onKeyboard));
}

void DXHomeSearchViewController::viewDidLayoutSubviews() {
    auto root = viewIfLoaded();
    if (!root || !collectionView) return;
    // Results start below a see-through navigation bar.
    double top = homesupport::contentTopInset(*this);
    pf::Rect b = root->bounds();
    pf::Rect grid{0, top, b.width(), std::max(0.0, b.height() - top)};
    // An unchanged frame is not set again, so repeated layout passes leave the grid alone.
    if (!(collectionView->frame() == grid)) collectionView->setFrame(grid);
}

void DXHomeSearchViewController::viewDidAppear(bool) {
    if (searchField) searchField->becomeFirstResponder();
}

// Sizes the grid cells and the search field for a given width, at load and again when the view
// changes size. The field gets what the cancel title and a fixed 66 points leave: at width 390
// with a title 52 wide, 390 - 66 - 52 = 272. The title is capped at width - 66, so a long
// translation can shrink the field to 0 but not below, as long as the width is at least 66.
void DXHomeSearchViewController::updateLayout(double width) {
    if (!collectionView) return;
    collectionView->collectionViewLayout()->itemSize = DXHomeGridItemSize(width);
    collectionView->setNeedsLayout();
    collectionView->reloadData();
    double titleWidth = 0;
    if (auto title = cancelBtn->currentTitle())
        titleWidth = std::min(width - kCancelArea, cancelBtn->titleLabel()->sizeThatFits({width - kCancelArea, kFieldHeight}).width);
    searchField->setFrame({0, 0, width - kCancelArea - titleWidth, kFieldHeight});
    // The side views sit at the field's two ends, and the text between them.
    auto& subs = searchField->subviews();
    if (subs.size() >= 2) {
        subs[0]->setFrame({0, 0, 36, 36});
        subs[1]->setFrame({searchField->bounds().width() - 36, 0, 36, 36});
    }
}

// Leaves room under the last row so that it can be scrolled clear of the keyboard. The grid's
// frame is first converted out of its superview, since the keyboard's frame is not relative to
// that view. With the grid ending at 844 and the keyboard starting at 508, 336 points are covered
// and the inset becomes 346.
void DXHomeSearchViewController::keyboardDidChangeFrame(const pf::Rect& keyboard) {
    if (!collectionView) return;
    auto inset = collectionView->contentInset();
    pf::Rect grid = collectionView->superview() ? collectionView->superview()->convertRectTo(collectionView->frame(), nullptr)
                                                : collectionView->frame();
    double covered = grid.maxY() - keyboard.minY();
    // A keyboard with no height, or one whose top is at or below the screen's bottom edge, counts
    // as hidden, and the inset returns to 56.
    bool keyboardUp = keyboard.height() > 0 && keyboard.minY() < pf::Screen::main().bounds().height();
    inset.bottom = keyboardUp && covered > 0 ? covered + kKeyboardGap : kBottomInsetWithoutKeyboard;
    collectionView->setContentInset(inset);
}

void DXHomeSearchViewController::cancelAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Searching for the empty text also makes it the current searchText, so an answer still on its way
// for the old text is dropped.
void DXHomeSearchViewController::clearAction() {
    if (searchField) searchField->setText(std::string());
    search(std::string());
}

// Called before the field changes, so the text to search for is put together here from the old
// text and the edit. The range counts UTF-16 units while the string is UTF-8, hence the
// conversion: replacing the second character of "aéb" with "e" has range 1, 1, which becomes bytes
// 1 to 3 and gives "aeb".
bool DXHomeSearchViewController::textFieldShouldChangeCharacters(pf::TextField& f, pf::TextRange range,
                                                                 const std::string& replacement) {
    const std::string& current = f.text();
    std::size_t a = pf::utf8OffsetOfUtf16(current, range.location);
    std::size_t b = pf::utf8OffsetOfUtf16(current, range.location + range.length);
    // substr throws when its start lies past the end, so the end offset is limited to the string's
    // size.
    search(current.substr(0, a) + replacement + current.substr(std::min(b, current.size())));
    return true;
}

bool DXHomeSearchViewController::textFieldShouldReturn(pf::TextField& f) {
    // An empty field falls back to the last searched text, which search() ignores as a repeat. The
    // same happens when the field's text was already searched while typing.
    search(f.text().empty() ? searchText : f.text());
    return false;
}

void DXHomeSearchViewController::search(const std::string& text) {
    // The event is sent once per controller, at the first text of two or more characters. This
    // stands before the repeat check and does not depend on whether a search is started.
    if (DXImageFolderArrayAgg::characterCount(text) >= 2 && !hasReport) {
        DXStatisticTool::trackEvent(kEnterEvent);
        hasReport = true;
    }
    // Repeats start nothing. As searchText begins empty, an empty text on a fresh screen is
    // ignored too.
    if (text == searchText) return;
    // Must be set before the request, because the answer is compared with it even if it arrives at
    // once.
    searchText = text;
    ++searchCount;
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    DXImageFolderArrayAgg::shared().searchDocuments(text, [weak](std::vector<DXImageFolderAggPtr> docs, std::string asked) {
        auto self = std::static_pointer_cast<DXHomeSearchViewController>(weak.lock());
        // Answers can arrive in any order: only the latest text's counts.
        if (!self || asked != self->searchText) return;
        self->showResults(docs);
    });
}

void DXHomeSearchViewController::showResults(const std::vector<DXImageFolderAggPtr>& documents) {
    cellModels.clear();
    // One model per document in the same order, so a grid item's index is also its document's
    // index.
    for (const auto& d : documents) cellModels.push_back(DXHomeCellModel::initWithFolder(d, false));
    if (emptyLabel) emptyLabel->setHidden(!documents.empty());
    if (collectionView) collectionView->reloadData();
}

pf::CollectionViewCellPtr DXHomeSearchViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXHomeFolderCollectionViewCell>(
        cv.dequeueReusableCell(DXHomeFolderCollectionViewCell::kReuseIdentifier, path));
    DXImageFolderAggPtr doc;
    // An index outside the models leaves the document null, and the cell is configured with that
    // instead of reading past the vector.
    if (path.item >= 0 && path.item < long(cellModels.size()))
        doc = std::dynamic_pointer_cast<DXImageFolderAgg>(cellModels[path.item]->folderModel);
    cell->configure(doc, SelectStatus::none, searchText);
    // A tap anywhere on a result opens it; results offer no rename.
    cell->titleLabel->setUserInteractionEnabled(false);
    cell->timeLabel->setUserInteractionEnabled(false);
    return cell;
}

// Opens an unlocked document directly and a locked one only after the PIN panel reports done. The
// document itself is captured by the panel's callback, so results that change meanwhile cannot
// swap it for another.
void DXHomeSearchViewController::selectResult(pf::IndexPath path) {
    if (path.item < 0 || path.item >= long(cellModels.size())) return;
    auto doc = std::dynamic_pointer_cast<DXImageFolderAgg>(cellModels[path.item]->folderModel);
    if (!doc) return;
    targetDocumentInfo = doc;
    if (!doc->isLocked()) {
        openDocument(doc, path);
        return;
    }
    // The search keyboard is put away before the PIN panel appears; cancelling the panel gives the
    // field its focus back.
    if (searchField) searchField->resignFirstResponder();
    pf::ViewPtr host;
    // The panel is laid over the key window when there is one, otherwise over this controller's
    // view.
    if (auto key = Router::keyWindow()) host = key;
    else host = view();
    auto panel = DXPreviewPasswordView::createPasswordViewIn(host, 4);
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    panel->showPasswordViewInView(host, DXPasswordViewType::confirm, doc->password().value_or(""),
                                  DXLanguageTool::localeWithKey("Unlock Document"),
                                  DXLanguageTool::localeWithKey("Enter PIN to unlock"),
                                  [weak, doc, path](DXPasswordViewBackType type, const std::string&) {
                                      auto self = std::static_pointer_cast<DXHomeSearchViewController>(weak.lock());
                                      if (!self) return;
                                      if (type == DXPasswordViewBackType::done) self->openDocument(doc, path);
                                      else if (type == DXPasswordViewBackType::cancel && self->searchField)
                                          self->searchField->becomeFirstResponder();
                                  });
}

// The preview becomes the root of a navigation stack of its own, presented over the search, so the
// results stay in place beneath it.
void DXHomeSearchViewController::openDocument(const DXImageFolderAggPtr& document, pf::IndexPath) {
    auto preview = DXPreviewController::initFromViewType(2, document);
    auto navigation = std::make_shared<DXBaseNavigationController>(preview);
    // The preview slides in from the trailing edge, as a push does.
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
}
