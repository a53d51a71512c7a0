#pragma once
// The document picker of the home tools: every document of the library in
// the home grid's cells, "My Documents" (the top level, greatest name first)
// and then one section per virtual folder that holds documents. A locked
// document asks its PIN once per picker. The choice stays in `selectedMap`,
// which the tool reads when `nextEvent` fires; the picker never closes
// itself when that event fires.

#include "Cellarbase/Sources/DevKit/Event/ViewEvent.h"
#include "Model/DXImageFolderAgg.h"
#include "Model/DXImageFolderVirtual.h"
#include "Modules/Home/Main/DXHomeFolderCollectionViewCell.h"
#include "Modules/Home/Picker/DXBackNextTitleNaviBarProtocol.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/ViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class DXFolderPickerViewController : public pf::ViewController,
                                     public DXBackNextTitleNaviBarProtocol,
                                     public pf::CollectionViewDataSource,
                                     public pf::CollectionViewDelegate {
public:
    static constexpr const char* kMyDocumentsKey = "My Documents";
    static constexpr double kHeaderHeight = 44;
    static constexpr int kPinLength = 4;

    struct Config {
        std::string title;
        long maximum = 0;  // chosen documents at which nextEvent fires by itself; 0: never
        long minimum = 1;  // chosen documents that enable the next item
    };
    struct ItemInfo {
        std::string title;
        DXImageFolderVirtualPtr model;  // none for "My Documents"
        std::vector<DXImageFolderAggPtr> list;
    };
    struct Choice {
        DXImageFolderAggPtr document;
        double appendTime = 0;  // seconds since 1970 when it was chosen
    };

    DXFolderPickerViewController();
    std::string className() const override { return "DXFolderPickerViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(pf::Size size) { updateLayout(size.width); }

    void updateLayout(double width);
    void requestReload();
    void reloadList();
    void configure(const std::shared_ptr<DXHomeFolderCollectionViewCell>& cell, const DXImageFolderAggPtr& document);
    DXImageFolderAggPtr document(pf::IndexPath path) const;
    void selectDocument(pf::IndexPath path);
    // The chosen documents in the order they were chosen.
    std::vector<DXImageFolderAggPtr> chosenDocuments() const;
    std::shared_ptr<DXPreviewPasswordView> passwordViewLazy();

    void updateBarState() override;
    void onBackItemClick() override;
    void onNextItemClick() override;

    long numberOfSections(pf::CollectionView& cv) override { return long(list.size()); }
    long numberOfItems(pf::CollectionView& cv, long section) override;
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    pf::CollectionReusableViewPtr viewForSupplementaryElement(pf::CollectionView& cv, const std::string& kind,
                                                              pf::IndexPath path) override;
    void willDisplayCell(pf::CollectionView& cv, pf::CollectionViewCell& cell, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override { selectDocument(path); }

    Config config;
    std::map<std::string, Choice> selectedMap;
    ClickViewEventPtr nextEvent = std::make_shared<ClickViewEvent>();
    ClickViewEventPtr backEvent = std::make_shared<ClickViewEvent>();
    std::shared_ptr<pf::CollectionView> collectionView;
    std::shared_ptr<DXPreviewPasswordView> passwordView;
    std::map<std::string, DXImageFolderAggPtr> unlockedMap;
    std::vector<ItemInfo> list;
    bool isDataReloading = false;
    bool isDataNeedReload = false;

private:
    double nextAppendTime() const;
};
