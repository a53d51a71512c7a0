/*
 * Turns the document library into sections, shows them in a grid and keeps the user's choice by
 * document name. requestReload rebuilds `list` and refreshes the grid; cells and taps then find
 * their document through document(), which answers null for a path outside `list`. A tap goes to
 * selectDocument, which asks for the PIN where needed, toggles the entry in `selectedMap`, redraws
 * the cell and updates the next button. Cells take their chosen look from `selectedMap`, not from
 * the grid's own selection. `config.title` has to be set before the view loads, as it is read only
 * then.
 */
#include "Modules/Home/Picker/DXFolderPickerViewController.h"

#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Cellarbase/Sources/DevKit/UIDesign/DXUIDesign.h"
#include "Model/DXImageFolderArrayAgg.h"
#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Picker/DXFolderPickerTitleCollectionReusableView.h"

#include <algorithm>
#include <chrono>

using homesupport::localized;

DXFolderPickerViewController::DXFolderPickerViewController() = default;

void DXFolderPickerViewController::viewDidLoad() {
    pf::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    setupNaviBar(localized(config.title));

    collectionView = std::make_shared<pf::CollectionView>(root->bounds(), DXHomeGridLayout(DXUIDesign::size().width));
    collectionView->setBackgroundColor(root->backgroundColor());
    // The grid itself selects one item at a time, and selectDocument clears even that; several
    // documents can be chosen because `selectedMap` records them.
    collectionView->allowsMultipleSelection = false;
    collectionView->registerClass<DXHomeFolderCollectionViewCell>(DXHomeFolderCollectionViewCell::kReuseIdentifier);
    collectionView->registerSupplementaryView(pf::kCollectionElementKindSectionHeader,
                                              DXFolderPickerTitleCollectionReusableView::kReuseIdentifier,
                                              [] { return std::make_shared<DXFolderPickerTitleCollectionReusableView>(); });
    root->addSubview(collectionView);
    // shared_from_this needs the picker to be owned by a shared_ptr already, so the view must not
    // be loaded from the constructor.
    auto me = std::static_pointer_cast<DXFolderPickerViewController>(shared_from_this());
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));
    updateLayout(DXUIDesign::size().width);
    // Comes last because it uses `collectionView` and makes the grid ask for cells and headers,
    // whose classes and data source must be in place by then.
    requestReload();
}

void DXFolderPickerViewController::viewDidLayoutSubviews() {
    if (collectionView) homesupport::fillBelowNavigationBar(*this, *collectionView);
}

void DXFolderPickerViewController::updateLayout(double width) {
    if (!collectionView) return;
    auto& layout = *collectionView->collectionViewLayout();
    layout.itemSize = DXHomeGridItemSize(width);
    layout.headerReferenceSize = {width, kHeaderHeight};
    collectionView->setNeedsLayout();
}

// Runs one reload at a time: a request made while one is under way only sets `isDataNeedReload`,
// so five such requests lead to a single further reload. Needs `collectionView`, so it can't be
// called before viewDidLoad.
void DXFolderPickerViewController::requestReload() {
    if (isDataReloading) {
        isDataNeedReload = true;
        return;
    }
    isDataReloading = true;
    isDataNeedReload = false;
    reloadList();
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    // The batch holds no updates and serves only for its completion, which ends the reload and
    // starts the one that was asked for meanwhile. The weak pointer keeps a pending completion
    // from holding a closed picker alive.
    collectionView->performBatchUpdates(nullptr, [weak](bool) {
        auto s = homesupport::locked<DXFolderPickerViewController>(weak);
        if (!s) return;
        s->isDataReloading = false;
        if (s->isDataNeedReload) s->requestReload();
    });
    updateBarState();
}

// Top-level documents go into the first section, which is added even when empty; folders follow in
// library order, and those without documents are left out. With documents A and B and a folder
// holding C, the sections are [B, A] and [C].
void DXFolderPickerViewController::reloadList() {
    list.clear();
    const auto& library = DXImageFolderArrayAgg::shared().list;
    ItemInfo top{localized(kMyDocumentsKey), nullptr, {}};
    for (const auto& item : library)
        if (auto document = std::dynamic_pointer_cast<DXImageFolderAgg>(item)) top.list.push_back(document);
    // The comparison is `>`, so names descend; the stable sort leaves documents of equal name in
    // library order.
    std::stable_sort(top.list.begin(), top.list.end(),
                     [](const DXImageFolderAggPtr& a, const DXImageFolderAggPtr& b) { return a->name() > b->name(); });
    list.push_back(std::move(top));
    for (const auto& item : library) {
        auto folder = std::dynamic_pointer_cast<DXImageFolderVirtual>(item);
        if (!folder || folder->folders.empty()) continue;
        list.push_back({folder->name(), folder, folder->folders});
    }
    if (collectionView) collectionView->reloadData();
}

long DXFolderPickerViewController::numberOfItems(pf::CollectionView&, long section) {
    return section >= 0 && section < long(list.size()) ? long(list[section].list.size()) : 0;
}

// The one place that turns a path into a document. Both indices are checked, negative ones
// included, so a path kept from before a reload gives null or whatever document now stands there.
DXImageFolderAggPtr DXFolderPickerViewController::document(pf::IndexPath path) const {
    if (path.section < 0 || path.section >= long(list.size())) return nullptr;
    const auto& documents = list[path.section].list;
    return path.item >= 0 && path.item < long(documents.size()) ? documents[path.item] : nullptr;
}

pf::CollectionViewCellPtr DXFolderPickerViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto doc = document(path);
    if (!doc) return std::make_shared<pf::CollectionViewCell>();
    auto cell = std::static_pointer_cast<DXHomeFolderCollectionViewCell>(
        cv.dequeueReusableCell(DXHomeFolderCollectionViewCell::kReuseIdentifier, path));
    configure(cell, doc);
    return cell;
}

pf::CollectionReusableViewPtr DXFolderPickerViewController::viewForSupplementaryElement(pf::CollectionView& cv,
                                                                                         const std::string& kind,
                                                                                         pf::IndexPath path) {
    if (kind != pf::kCollectionElementKindSectionHeader || path.section < 0 || path.section >= long(list.size()))
        return std::make_shared<pf::CollectionReusableView>();
    auto header = std::static_pointer_cast<DXFolderPickerTitleCollectionReusableView>(
        cv.dequeueReusableSupplementaryView(kind, DXFolderPickerTitleCollectionReusableView::kReuseIdentifier, path));
    header->titleLabel->setText(list[path.section].title);
    return header;
}

// Configures the cell again just before it shows, so that a cell built earlier still reflects the
// present `selectedMap`.
void DXFolderPickerViewController::willDisplayCell(pf::CollectionView&, pf::CollectionViewCell& cell, pf::IndexPath path) {
    auto doc = document(path);
    auto* home = dynamic_cast<DXHomeFolderCollectionViewCell*>(&cell);
    if (!doc || !home) return;
    configure(std::static_pointer_cast<DXHomeFolderCollectionViewCell>(home->shared_from_this()), doc);
}

void DXFolderPickerViewController::configure(const std::shared_ptr<DXHomeFolderCollectionViewCell>& cell,
                                             const DXImageFolderAggPtr& document) {
    if (!cell || !document) return;
    const bool chosen = selectedMap.count(document->name()) > 0;
    cell->configure(document, chosen ? SelectStatus::selected : SelectStatus::unselect, std::string());
    // A tap on the title chooses the document like a tap anywhere on the cell.
    cell->titleLabel->setUserInteractionEnabled(false);
}

double DXFolderPickerViewController::nextAppendTime() const {
    using namespace std::chrono;
    // Taking the maximum over all earlier choices makes the result strictly greater than each of
    // them, even if the system clock was set back. nextafter gives the next larger double, so a
    // choice stamped t is followed by at least the first value above t.
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    // Two taps within the clock's resolution still keep the order they were made in.
    for (const auto& [name, choice] : selectedMap) now = std::max(now, std::nextafter(choice.appendTime, 1e300));
    return now;
}

// Toggles the document at `path`, or asks for its PIN first when it is locked and not yet in
// `unlockedMap`. A path without a document only has its grid selection cleared.
void DXFolderPickerViewController::selectDocument(pf::IndexPath path) {
    // Triggering `nextEvent` may lead the listener to close the picker; this reference keeps the
    // object alive until the method has finished with its members.
    auto keep = shared_from_this();
    if (auto doc = document(path)) {
        const std::string name = doc->name();
        if (!doc->isLocked() || unlockedMap.count(name)) {
            // erase returns 0 when the document wasn't chosen, and only then is it added;
            // otherwise the erase itself was the deselection.
            if (selectedMap.erase(name) == 0) {
                selectedMap[name] = {doc, nextAppendTime()};
                // The document that reaches the maximum is in `selectedMap` only while the event
                // is triggered, so a listener must read the choice during that call. With a
                // maximum of 3 and two chosen, a third tap fires the event with three entries and
                // leaves two afterwards. With a maximum of 1, each newly tapped document fires it
                // and none stays chosen.
                if (config.maximum > 0 && long(selectedMap.size()) >= config.maximum) {
                    nextEvent->trigger();
                    selectedMap.erase(name);
                }
            }
            if (collectionView)
                if (auto cell = std::dynamic_pointer_cast<DXHomeFolderCollectionViewCell>(collectionView->cellForItem(path)))
                    configure(cell, doc);
            updateBarState();
        } else {
            auto panel = passwordViewLazy();
            std::weak_ptr<pf::ViewController> weak = weak_from_this();
            pf::ViewPtr host = Router::keyWindow();
            if (!host) host = view();
            panel->showPasswordViewInView(host, DXPasswordViewType::confirm, doc->password().value_or(""),
                                          localized("Unlock Document"), localized("Enter PIN to unlock"),
                                          [weak, doc, name, path](DXPasswordViewBackType type, const std::string&) {
                                              auto s = homesupport::locked<DXFolderPickerViewController>(weak);
                                              if (!s || type != DXPasswordViewBackType::done) return;
                                              // Recorded before the second call, which then passes
                                              // the lock check and toggles the document instead of
                                              // asking again. Any answer other than `done` leaves
                                              // the choice as it was.
                                              s->unlockedMap[name] = doc;
                                              s->selectDocument(path);
                                          });
        }
    }
    // Clears the grid's own selection so that the next tap on the same cell is reported as a
    // selection again, which is how a document gets unchosen.
    if (collectionView) collectionView->deselectItem(path, true);
}

std::shared_ptr<DXPreviewPasswordView> DXFolderPickerViewController::passwordViewLazy() {
    if (!passwordView) {
        pf::ViewPtr host = Router::keyWindow();
        if (!host) host = view();
        passwordView = DXPreviewPasswordView::createPasswordViewIn(host, kPinLength);
    }
    return passwordView;
}

std::vector<DXImageFolderAggPtr> DXFolderPickerViewController::chosenDocuments() const {
    std::vector<Choice> choices;
    // The map yields its entries by name; sorting by `appendTime` restores the order of the taps.
    for (const auto& [name, choice] : selectedMap) choices.push_back(choice);
    std::stable_sort(choices.begin(), choices.end(),
                     [](const Choice& a, const Choice& b) { return a.appendTime < b.appendTime; });
    std::vector<DXImageFolderAggPtr> documents;
    for (auto& c : choices) documents.push_back(c.document);
    return documents;
}

void DXFolderPickerViewController::updateBarState() {
    auto button = nextButton();
    if (!button) return;
    const long n = long(selectedMap.size());
    std::string title = localized(kNextTitleKey);
    if (n > 0) title += "(" + std::to_string(n) + ")";
    button->setTitle(title);
    // The disabled state gets the same title, so the count shows even below the minimum: with a
    // minimum of 2 and one document chosen, the button ends in "(1)" and stays disabled.
    button->setTitle(title, pf::ControlStateDisabled);
    button->setEnabled(n >= config.minimum);
    layoutNextButton();
}

void DXFolderPickerViewController::onNextItemClick() { nextEvent->trigger(); }

void DXFolderPickerViewController::onBackItemClick() {
    // The picker closes itself only when trigger() returns false; otherwise leaving is up to the
    // listener.
    if (!backEvent->trigger()) closeByItself();
}
