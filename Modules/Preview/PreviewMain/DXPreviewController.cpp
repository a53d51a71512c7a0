/*
 * Shows a document by passing its own view, the model and the page index to
 * DXPreviewPageLayout::build(), whose close button leads back to close().
 */
#include "Modules/Preview/PreviewMain/DXPreviewController.h"

#include "Modules/Preview/PreviewMain/DXPreviewPageLayout.h"
#include "Platform/UI/NavigationController.h"

DXPreviewController::DXPreviewController(long viewType, DXImageFolderAggPtr model, long pageIndex)
    : viewType_(viewType), model_(std::move(model)), pageIndex_(pageIndex) {
    if (model_) setTitle(model_->name());
}

void DXPreviewController::viewDidLoad() {
    auto layout = DXPreviewPageLayout::build(*this, model_, pageIndex_, "preview", [](pf::ViewController& self) {
        static_cast<DXPreviewController&>(self).close();
    });
    nameLabel_ = layout.nameLabel;
    pageView_ = layout.pageView;
}

void DXPreviewController::close() {
    // Inside a presented navigation controller the whole controller is dismissed, not just this
    // screen.
    if (auto* nav = navigationController(); nav && nav->presentingViewController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}
