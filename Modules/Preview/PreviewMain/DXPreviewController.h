#pragma once
// The document preview, in its first form: it shows the document's name and
// its first page and closes again. Callers already open it the way the full
// preview will be opened (a view type and the document, inside the app's
// navigation controller), so the full screen replaces this one in place.

#include "Model/DXImageFolderAgg.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <memory>

class DXPreviewController : public pf::ViewController {
public:
    // Where the preview was opened from: 0 camera, 1 crop or leftover draft,
    // 2 home, folder or search, 3 widget, 4 to 6 imports.
    // pageIndex: the page shown first.
    DXPreviewController(long viewType, DXImageFolderAggPtr model, long pageIndex = 0);
    static std::shared_ptr<DXPreviewController> initFromViewType(long viewType, DXImageFolderAggPtr model,
                                                                 long pageIndex = 0) {
        return std::make_shared<DXPreviewController>(viewType, std::move(model), pageIndex);
    }
    std::string className() const override { return "DXPreviewController"; }
    void viewDidLoad() override;

    long viewType() const { return viewType_; }
    const DXImageFolderAggPtr& model() const { return model_; }
    long pageIndex() const { return pageIndex_; }
    // Closes the preview (its back button).
    void close();

private:
    long viewType_;
    DXImageFolderAggPtr model_;
    long pageIndex_;
    std::shared_ptr<pf::Label> nameLabel_;
    std::shared_ptr<pf::ImageView> pageView_;
};
