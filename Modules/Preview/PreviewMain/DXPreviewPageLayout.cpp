/*
 * Builds the name label, page view and close button into the owner's view and returns them at
 * once. The image follows later: it is composed on a global queue and set on the main queue.
 */
#include "Modules/Preview/PreviewMain/DXPreviewPageLayout.h"

#include "Platform/Foundation/Dispatch.h"

DXPreviewPageLayout DXPreviewPageLayout::build(pf::ViewController& owner, const DXImageFolderAggPtr& model,
                                               long pageIndex, const std::string& prefix,
                                               std::function<void(pf::ViewController&)> close) {
    DXPreviewPageLayout l;
    auto root = owner.view();
    root->setBackgroundColor(pf::Color::namedOr("fill_neutrals_f", pf::Color::white()));
    l.nameLabel = std::make_shared<pf::Label>();
    l.nameLabel->setText(model ? model->name() : std::string());
    l.nameLabel->setTextAlignment(pf::TextAlignment::Center);
    l.nameLabel->setAccessibilityIdentifier(prefix + ".name");
    l.pageView = std::make_shared<pf::ImageView>();
    l.pageView->setContentMode(pf::ContentMode::ScaleAspectFit);
    l.pageView->setAccessibilityIdentifier(prefix + ".page");
    l.closeButton = std::make_shared<pf::Button>(pf::ButtonType::System);
    l.closeButton->setTitle("Close");
    l.closeButton->setAccessibilityIdentifier(prefix + ".close");
    // The owner's view holds the button, so a strong pointer in its handler would form a cycle and
    // keep the screen alive. An owner without a shared_ptr leaves this empty, and taps then do
    // nothing.
    std::weak_ptr<pf::ViewController> weak = owner.weak_from_this();
    l.closeButton->addTarget([weak, close](pf::Control&, pf::ControlEvents) {
        if (auto self = weak.lock(); self && close) close(*self);
    }, pf::ControlEventTouchUpInside);
    root->addSubview(l.pageView);
    root->addSubview(l.nameLabel);
    root->addSubview(l.closeButton);
    // The page starts at 100, below the name, which ends at 56 + 30 = 86; the 60 at the bottom
    // clears the button's 12 + 40 = 52.
    l.pageView->pinEdges(root, {100, 16, 60, 16});
    l.nameLabel->constrain(pf::LayoutAttribute::Top, root, pf::LayoutAttribute::Top, 56);
    l.nameLabel->constrain(pf::LayoutAttribute::Left, root, pf::LayoutAttribute::Left, 16);
    l.nameLabel->constrain(pf::LayoutAttribute::Right, root, pf::LayoutAttribute::Right, -16);
    l.nameLabel->constrain(pf::LayoutAttribute::Height, 30);
    l.closeButton->constrain(pf::LayoutAttribute::Bottom, root, pf::LayoutAttribute::Bottom, -12);
    l.closeButton->constrain(pf::LayoutAttribute::CenterX, root, pf::LayoutAttribute::CenterX);
    l.closeButton->constrain(pf::LayoutAttribute::Width, 120);
    l.closeButton->constrain(pf::LayoutAttribute::Height, 40);
    // Without a model, or with a locked one, the page view stays without an image.
    if (!model || model->isLocked()) return l;
    // The page is read off the main thread, as every page image is.
    std::weak_ptr<pf::ImageView> page = l.pageView;
    // The task keeps the model alive until the image is composed but holds the view weakly, so the
    // image is dropped if the screen has gone.
    pf::DispatchQueue::global()->async([model, page, pageIndex] {
        auto image = model->composeImageWithIndex(pageIndex);
        pf::DispatchQueue::main()->async([page, image] {
            if (auto view = page.lock()) view->setImage(image);
        });
    });
    return l;
}
