/*
 * Wraps a result page in a navigation controller of its own and presents it full screen, then
 * takes it down again on close. The opener fills the page's fields first, and loading the view
 * turns the model into widgets through the page layout, whose callback leads back to closeAction.
 * There the opener's handler has the first say, and the page dismisses itself only when that is
 * absent or declines.
 */
#include "Modules/Preview/Result/DXPreviewResultViewController.h"

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Modules/Preview/PreviewMain/DXPreviewPageLayout.h"
#include "Platform/UI/NavigationController.h"

void DXPreviewResultViewController::viewDidLoad() {
    // The callback gets a plain pf::ViewController, so the cast relies on build passing back the
    // controller it was given.
    auto layout = DXPreviewPageLayout::build(*this, folderModel, 0, "preview.result", [](pf::ViewController& self) {
        static_cast<DXPreviewResultViewController&>(self).closeAction();
    });
    nameLabel_ = layout.nameLabel;
    pageView_ = layout.pageView;
    closeButton_ = layout.closeButton;
}

void DXPreviewResultViewController::closeAction() {
    if (onCloseClick && onCloseClick()) return;
    if (auto* nav = navigationController(); nav && nav->presentingViewController()) nav->dismissViewController(true);
    else dismissViewController(true);
}

void showPreviewResultPageWithModel(pf::ViewController& receiver, const DXImageFolderAggPtr& model, bool shouldShowAd,
                                    bool animated, DXPreviewResultViewController::CloseHandler onCloseClick) {
    pf::ViewController* presenter = dynamic_cast<pf::NavigationController*>(&receiver);
    if (!presenter) presenter = receiver.navigationController();
    if (!presenter) return;
    // The fields are set before presenting because viewDidLoad reads folderModel.
    auto page = std::make_shared<DXPreviewResultViewController>();
    page->folderModel = model;
    page->shouldShowAd = shouldShowAd;
    page->onCloseClick = std::move(onCloseClick);
    auto navigation = std::make_shared<DXBaseNavigationController>(page);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presenter->presentViewController(navigation, animated);
}
