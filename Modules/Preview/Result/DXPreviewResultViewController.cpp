#include "Modules/Preview/Result/DXPreviewResultViewController.h"

#include "AppFrame/Toolbox/DXBaseNavigationController.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/NavigationController.h"

void DXPreviewResultViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    nameLabel_ = std::make_shared<pf::Label>();
    nameLabel_->setText(folderModel ? folderModel->name() : std::string());
    nameLabel_->setTextAlignment(pf::TextAlignment::Center);
    nameLabel_->setAccessibilityIdentifier("preview.result.name");
    pageView_ = std::make_shared<pf::ImageView>();
    pageView_->setContentMode(pf::ContentMode::ScaleAspectFit);
    pageView_->setAccessibilityIdentifier("preview.result.page");
    closeButton_ = std::make_shared<pf::Button>(pf::ButtonType::System);
    closeButton_->setTitle("Close");
    closeButton_->setAccessibilityIdentifier("preview.result.close");
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    closeButton_->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto self = std::static_pointer_cast<DXPreviewResultViewController>(weak.lock())) self->closeAction();
    }, pf::ControlEventTouchUpInside);
    root->addSubview(pageView_);
    root->addSubview(nameLabel_);
    root->addSubview(closeButton_);
    pageView_->pinEdges(root, {100, 16, 60, 16});
    nameLabel_->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, 56);
    nameLabel_->constrain(pf::LayoutAttribute::Left, root, pf::LayoutAttribute::Left, 16);
    nameLabel_->constrain(pf::LayoutAttribute::Right, root, pf::LayoutAttribute::Right, -16);
    nameLabel_->constrain(pf::LayoutAttribute::Height, 30);
    closeButton_->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom, -12);
    closeButton_->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
    closeButton_->constrain(pf::LayoutAttribute::Width, 120);
    closeButton_->constrain(pf::LayoutAttribute::Height, 40);
    if (!folderModel || folderModel->isLocked()) return;
    // Page images are read off the main thread.
    auto doc = folderModel;
    pf::DispatchQueue::global()->async([doc, weak] {
        auto image = doc->composeImageWithIndex(0);
        pf::DispatchQueue::main()->async([weak, image] {
            if (auto self = std::static_pointer_cast<DXPreviewResultViewController>(weak.lock()))
                self->pageView_->setImage(image);
        });
    });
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
    auto page = std::make_shared<DXPreviewResultViewController>();
    page->folderModel = model;
    page->shouldShowAd = shouldShowAd;
    page->onCloseClick = std::move(onCloseClick);
    auto navigation = std::make_shared<DXBaseNavigationController>(page);
    navigation->setModalPresentationStyle(pf::ModalPresentationStyle::FullScreen);
    presenter->presentViewController(navigation, animated);
}
