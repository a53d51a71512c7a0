#pragma once
// Finds documents of the whole library by name and by recognised page text.
// Every edit of the field starts a library search; only the answer to the
// latest text is shown. A tapped result opens in the preview, after its PIN
// when it is locked.

#include "Model/DXImageFolderAgg.h"
#include "Modules/Home/Main/DXHomeCellModel.h"
#include "Modules/Preview/Password/DXPreviewPasswordView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class DXHomeSearchViewController : public pf::ViewController,
                                   public pf::CollectionViewDataSource,
                                   public pf::CollectionViewDelegate,
                                   public pf::TextFieldDelegate {
public:
    static constexpr const char* kEnterEvent = "dx_3_5_seach_enter";
    static constexpr double kBottomInsetWithoutKeyboard = 56;

    DXHomeSearchViewController() = default;
    ~DXHomeSearchViewController() override;
    std::string className() const override { return "DXHomeSearchViewController"; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(pf::Size size) { updateLayout(size.width); }

    void cancelAction();
    void clearAction();
    void keyboardDidChangeFrame(const pf::Rect& keyboardFrame);
    void updateLayout(double width);
    void search(const std::string& text);
    void showResults(const std::vector<DXImageFolderAggPtr>& documents);
    void selectResult(pf::IndexPath path);
    void openDocument(const DXImageFolderAggPtr& document, pf::IndexPath path);

    // Text field delegate.
    bool textFieldShouldChangeCharacters(pf::TextField& f, pf::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(pf::TextField& f) override;
    // Grid.
    long numberOfItems(pf::CollectionView&, long) override { return long(cellModels.size()); }
    pf::CollectionViewCellPtr cellForItem(pf::CollectionView& cv, pf::IndexPath path) override;
    void didSelectItem(pf::CollectionView& cv, pf::IndexPath path) override { selectResult(path); }

    std::shared_ptr<pf::CollectionView> collectionView;
    bool hasReport = false;
    std::vector<DXHomeCellModelPtr> cellModels;
    std::string searchText;
    std::shared_ptr<pf::Label> emptyLabel;
    std::shared_ptr<pf::TextField> searchField;
    std::shared_ptr<pf::Button> cancelBtn;
    std::weak_ptr<DXImageFolderAgg> targetDocumentInfo;
    // Searches started (tests check that each keystroke starts one).
    int searchCount = 0;

private:
    std::vector<std::uint64_t> observers_;
};
