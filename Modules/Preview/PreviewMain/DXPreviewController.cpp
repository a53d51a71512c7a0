#include "Modules/Preview/PreviewMain/DXPreviewController.h"

#include "Platform/Foundation/Dispatch.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"

DXPreviewController::DXPreviewController(long viewType, DXImageFolderAggPtr model, long pageIndex)
    : viewType_(viewType), model_(std::move(model)), pageIndex_(pageIndex) {
    if (model_) setTitle(model_->name());
}

void DXPreviewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    nameLabel_ = std::make_shared<pf::Label>();
    nameLabel_->setText(model_ ? model_->name() : std::string());
    nameLabel_->setTextAlignment(pf::TextAlignment::Center);
    nameLabel_->setAccessibilityIdentifier("preview.name");
    pageView_ = std::make_shared<pf::ImageView>();
    pageView_->setContentMode(pf::ContentMode::ScaleAspectFit);
    pageView_->setAccessibilityIdentifier("preview.page");
    auto back = std::make_shared<pf::Button>(pf::ButtonType::System);
    back->setTitle("Close");
    back->setAccessibilityIdentifier("preview.close");
    std::weak_ptr<pf::ViewController> weak = weak_from_this();
    back->addTarget([weak](pf::Control&, pf::ControlEvents) {
        if (auto self = std::static_pointer_cast<DXPreviewController>(weak.lock())) self->close();
    }, pf::ControlEventTouchUpInside);
    root->addSubview(pageView_);
    root->addSubview(nameLabel_);
    root->addSubview(back);
    pageView_->pinEdges(root, {100, 16, 60, 16});
    nameLabel_->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, 56);
    nameLabel_->constrain(pf::LayoutAttribute::Left, root, pf::LayoutAttribute::Left, 16);
    nameLabel_->constrain(pf::LayoutAttribute::Right, root, pf::LayoutAttribute::Right, -16);
    nameLabel_->constrain(pf::LayoutAttribute::Height, 30);
    back->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom, -12);
    back->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
    back->constrain(pf::LayoutAttribute::Width, 120);
    back->constrain(pf::LayoutAttribute::Height, 40);
    if (!model_ || model_->isLocked()) return;
    // The page is read off the main thread, as every page image is.
    auto doc = model_;
    const long page = pageIndex_;
    pf::DispatchQueue::global()->async([doc, weak, page] {
        auto image = doc->composeImageWithIndex(page);
        pf::DispatchQueue::main()->async([weak, image] {
            if (auto self = std::static_pointer_cast<DXPreviewController>(weak.lock())) self->pageView_->setImage(image);
        });
    });
}

void DXPreviewController::close() {
    if (auto* nav = navigationController(); nav && nav->presentingViewController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}
