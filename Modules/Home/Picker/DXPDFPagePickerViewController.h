#pragma once
// The pages of one PDF file, one row each, for choosing the pages of a long
// image. The selection is kept twice: in the list and in each page's
// `isSelected`, which the next handler reads. The caller sets `config` and
// `pages`, binds the two events and pushes the picker.

#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Modules/Home/Picker/DXBackNextTitleNaviBarProtocol.h"
#include "Modules/Home/Picker/DXPickerPageList.h"
#include "Modules/Home/Picker/DXPDFPageImage.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class DXPDFPagePickerViewController : public pf::ViewController,
                                      public DXBackNextTitleNaviBarProtocol,
                                      public pf::CollectionViewDataSource,
                                      public pf::CollectionViewDelegate {
public:
    static constexpr double kRowHeight = DXPickerPageList::kRowHeight;

    struct Config {
        long maximum = 0;  // most pages; 0: no limit
        long minimum = 1;  // fewest pages that enable the done button
        std::string doneTitle = "Done";
        std::string pageTitle;
    };

    DXPDFPagePickerViewController() = default;
    std::string className() const override { return "DXPDFPagePickerViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Replaces the rows (reloading the list once the view is loaded).
    void setPages(std::vector<DXPDFPageImagePtr> list);

    void updateBarState() override;
    void onBackItemClick() override;
    void onNextItemClick() override;

    long numberOfItems(pf::CollectionView& cv, long section) override { return long(pages.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    bool shouldSelectItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override { markSelected(path, true); }
    void didDeselectItem(pf::CollectionView& cv, pf::IndexPath path) override { markSelected(path, false); }

    Config config;
    std::vector<DXPDFPageImagePtr> pages;
    ClickViewEventPtr nextEvent = std::make_shared<ClickViewEvent>();
    ClickViewEventPtr backEvent = std::make_shared<ClickViewEvent>();
    std::shared_ptr<pf::CollectionView> collectionView;

private:
    void markSelected(pf::IndexPath path, bool selected);
};
