/*
 * Lets the user choose pages from one or more documents, with a section per document, and hands
 * control on through the next and back events. The collection view holds the selection; the count
 * in the bar and the result of selectedPages are both read from it. Documents and preselected
 * pages may be set before or after the view loads, and both routes end in applySelection followed
 * by updateBarState.
 */
#include "Modules/Home/Picker/DXFolderImagePickerViewController.h"

#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Picker/DXFolderImagePickerCollectionViewCell.h"
#include "Modules/Home/Picker/DXPickerPageList.h"

#include <algorithm>

using homesupport::localized;

DXFolderImagePickerViewController::DXFolderImagePickerViewController() = default;

void DXFolderImagePickerViewController::viewDidLoad() {
    pf::ViewController::viewDidLoad();
    // The page title is read only here, so config has to be filled in before the view loads.
    setupNaviBar(localized(config.pageTitle));
    collectionView = DXPickerPageList::make(*this);
    collectionView->registerClass<DXFolderImagePickerCollectionViewCell>(
        DXFolderImagePickerCollectionViewCell::kReuseIdentifier);
    auto me = std::static_pointer_cast<DXFolderImagePickerViewController>(shared_from_this());
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));

    // Pages chosen before loading are applied once and then dropped. The explicit clear is there
    // because a moved-from vector has no guaranteed content.
    auto pending = std::move(selectedBeforeLoaded);
    selectedBeforeLoaded.clear();
    // Comes after the data source is set, because the range checks ask the list for its sections
    // and items.
    applySelection(pending);
    updateBarState();
}

void DXFolderImagePickerViewController::viewDidLayoutSubviews() { DXPickerPageList::layout(*this, collectionView.get()); }

void DXFolderImagePickerViewController::setFolders(std::vector<DXImageFolderAggPtr> documents,
                                                   std::vector<pf::IndexPath> selected) {
    folders = std::move(documents);
    if (isViewLoaded() && collectionView) {
        applySelection(selected);
        updateBarState();
    } else {
        // There is no list to select in yet, so the paths wait for viewDidLoad. A second call
        // before then replaces them along with the documents.
        selectedBeforeLoaded = std::move(selected);
    }
}

void DXFolderImagePickerViewController::applySelection(const std::vector<pf::IndexPath>& paths) {
    // New documents: the old selection named pages of the old list.
    for (const auto& p : collectionView->indexPathsForSelectedItems()) collectionView->deselectItem(p);
    // The reload precedes the checks below so that they use the new documents' counts.
    collectionView->reloadData();
    collectionView->layoutIfNeeded();
    for (const auto& p : paths) {
        // Paths that do not fit the documents are skipped without notice: with 3 pages, item 3 is
        // already out of range.
        if (p.section < 0 || p.section >= collectionView->numberOfSections()) continue;
        if (p.item < 0 || p.item >= collectionView->numberOfItems(p.section)) continue;
        collectionView->selectItem(p, false);
    }
}

// Groups the selection by document, in document order with pages ascending, whatever order they
// were tapped in. Tapping (1,4), (0,2), (1,0) gives document 0 with {2} and document 1 with {0,
// 4}. Documents without a chosen page are left out, and before the view loads the result is empty.
DXFolderImagePickerViewController::SelectedPages DXFolderImagePickerViewController::selectedPages() const {
    SelectedPages pages;
    if (!collectionView) return pages;
    const auto selected = collectionView->indexPathsForSelectedItems();
    for (long s = 0; s < long(folders.size()); ++s) {
        std::vector<long> items;
        for (const auto& p : selected)
            if (p.section == s) items.push_back(p.item);
        if (items.empty()) continue;
        std::sort(items.begin(), items.end());
        pages.emplace_back(folders[s], std::move(items));
    }
    return pages;
}

void DXFolderImagePickerViewController::updateBarState() {
    // setupNaviBar calls this before viewDidLoad has created the list, so a null list must count
    // as zero pages.
    const long n = collectionView ? long(collectionView->indexPathsForSelectedItems().size()) : 0;
    showSelectionCount(config.doneTitle, n, config.minimum);
}

void DXFolderImagePickerViewController::onNextItemClick() { nextEvent->trigger(); }

void DXFolderImagePickerViewController::onBackItemClick() {
    // The event's answer decides: only when trigger returns false does the picker leave the screen
    // by itself.
    if (!backEvent->trigger()) goBackBySelf();
}

long DXFolderImagePickerViewController::numberOfItems(pf::CollectionView&, long section) {
    // A null document gets no rows instead of being dereferenced.
    if (section < 0 || section >= long(folders.size()) || !folders[section]) return 0;
    return long(folders[section]->pageCount());
}

pf::CollectionViewCellPtr DXFolderImagePickerViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXFolderImagePickerCollectionViewCell>(
        cv.dequeueReusableCell(DXFolderImagePickerCollectionViewCell::kReuseIdentifier, path));
    // Also true with no documents; with two or more, the labels carry the document number as well.
    const bool single = folders.size() < 2;
    // The conditional produces a temporary shared pointer, which the const reference keeps alive
    // until the end of the method.
    const auto& folder = path.section < long(folders.size()) ? folders[path.section] : nullptr;
    cell->configure(folder, path.item, single ? 0 : path.section, single);
    return cell;
}

bool DXFolderImagePickerViewController::shouldSelectItem(pf::CollectionView& cv, pf::IndexPath) {
    // The limit covers the pages of all documents together, and the count does not yet include the
    // tapped one. A refusal also shows the limit alert.
    return allowsAnotherSelection(long(cv.indexPathsForSelectedItems().size()), config.maximum);
}
