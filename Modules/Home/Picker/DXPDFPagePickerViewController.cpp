/*
 * Shows the pages as a multiple-selection list and keeps the bar's count in step with it. Taps
 * come back through the delegate methods to markSelected, which writes the page's flag and
 * refreshes the bar.
 */
#include "Modules/Home/Picker/DXPDFPagePickerViewController.h"

#include "Modules/Home/Main/DXHomeViewControllerSupport.h"
#include "Modules/Home/Picker/DXPDFPagePickerViewCell.h"
#include "Modules/Home/Picker/DXPickerPageList.h"

#include <algorithm>

void DXPDFPagePickerViewController::viewDidLoad() {
    pf::ViewController::viewDidLoad();
    setupNaviBar(homesupport::localized(config.pageTitle));
    collectionView = DXPickerPageList::make(*this);
    collectionView->registerClass<DXPDFPagePickerViewCell>(DXPDFPagePickerViewCell::kReuseIdentifier);
    auto me = std::static_pointer_cast<DXPDFPagePickerViewController>(shared_from_this());
    collectionView->setDataSource(std::static_pointer_cast<pf::CollectionViewDataSource>(me));
    collectionView->setCollectionDelegate(std::static_pointer_cast<pf::CollectionViewDelegate>(me));
    collectionView->reloadData();
    updateBarState();
}

void DXPDFPagePickerViewController::viewDidLayoutSubviews() { DXPickerPageList::layout(*this, collectionView.get()); }

// Before the view is loaded this only stores the pages, and the reload in viewDidLoad shows them.
// Later calls drop the selection first, because its index paths would otherwise point at rows of
// the new list.
void DXPDFPagePickerViewController::setPages(std::vector<DXPDFPageImagePtr> list) {
    pages = std::move(list);
    if (!isViewLoaded() || !collectionView) return;
    for (const auto& p : collectionView->indexPathsForSelectedItems()) collectionView->deselectItem(p);
    collectionView->reloadData();
    updateBarState();
}

pf::CollectionViewCellPtr DXPDFPagePickerViewController::cellForItem(pf::CollectionView& cv, pf::IndexPath path) {
    auto cell = std::static_pointer_cast<DXPDFPagePickerViewCell>(
        cv.dequeueReusableCell(DXPDFPagePickerViewCell::kReuseIdentifier, path));
    cell->configure(path.item >= 0 && path.item < long(pages.size()) ? pages[std::size_t(path.item)] : nullptr);
    return cell;
}

// The count is taken before the tapped row joins the selection.
bool DXPDFPagePickerViewController::shouldSelectItem(pf::CollectionView& cv, pf::IndexPath) {
    return allowsAnotherSelection(long(cv.indexPathsForSelectedItems().size()), config.maximum);
}

void DXPDFPagePickerViewController::markSelected(pf::IndexPath path, bool selected) {
    if (path.item >= 0 && path.item < long(pages.size())) pages[std::size_t(path.item)]->isSelected = selected;
    updateBarState();
}

// Without a list the count is 0, so the bar can be updated at any time.
void DXPDFPagePickerViewController::updateBarState() {
    const long n = collectionView ? long(collectionView->indexPathsForSelectedItems().size()) : 0;
    showSelectionCount(config.doneTitle, n, config.minimum);
}

void DXPDFPagePickerViewController::onNextItemClick() { nextEvent->trigger(); }

// The picker goes back by itself only when the trigger reports false.
void DXPDFPagePickerViewController::onBackItemClick() {
    if (!backEvent->trigger()) goBackBySelf();
}
