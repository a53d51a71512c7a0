#pragma once
// The page picker of the home tools: the pages of one or more documents, one
// section per document and one row per page, with a limit on how many pages
// may be chosen and a minimum that enables the done button. The selection
// lives in the list; `selectedPages` reads it. The caller sets `config`,
// hands the documents (and pages to show chosen) with setFolders, binds the
// two events and pushes the picker.

#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Model/DXImageFolderAgg.h"
#include "Modules/Home/Picker/DXBackNextTitleNaviBarProtocol.h"
#include "Modules/Home/Picker/DXPickerPageList.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DXFolderImagePickerViewController : public pf::ViewController,
                                          public DXBackNextTitleNaviBarProtocol,
                                          public pf::CollectionViewDataSource,
                                          public pf::CollectionViewDelegate {
public:
    static constexpr double kRowHeight = DXPickerPageList::kRowHeight;

    struct Config {
        long maximum = 0;  // most pages over all documents; 0: no limit
        long minimum = 1;  // fewest pages that enable the done button
        std::string doneTitle = "Done";
        std::string pageTitle;
    };
    // Per document with chosen pages, in the order of `folders`: the page
    // indices, ascending.
    using SelectedPages = std::vector<std::pair<DXImageFolderAggPtr, std::vector<long>>>;

    DXFolderImagePickerViewController();
    std::string className() const override { return "DXFolderImagePickerViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void setFolders(std::vector<DXImageFolderAggPtr> documents, std::vector<pf::IndexPath> selected);
    SelectedPages selectedPages() const;

    void updateBarState() override;
    void onBackItemClick() override;
    void onNextItemClick() override;

    long numberOfSections(pf::CollectionView& cv) override { return long(folders.size()); }
    long numberOfItems(pf::CollectionView& cv, long section) override;
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    bool shouldSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override { updateBarState(); }
    void didDeselectItem(pf::CollectionView& cv, pf::IndexPath path) override { updateBarState(); }

    Config config;
    std::vector<DXImageFolderAggPtr> folders;
    std::vector<pf::IndexPath> selectedBeforeLoaded;
    ClickViewEventPtr nextEvent = std::make_shared<ClickViewEvent>();
    ClickViewEventPtr backEvent = std::make_shared<ClickViewEvent>();
    std::shared_ptr<pf::CollectionView> collectionView;

private:
    // Reloads, then selects the paths that name an existing page.
    void applySelection(const std::vector<pf::IndexPath>& paths);
};
