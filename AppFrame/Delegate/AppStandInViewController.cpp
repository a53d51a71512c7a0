/*
 * Shows one text twice, as the screen's title and as a centred label pinned to the edges of the
 * root view, and fires a callback at the first appearance.
 */
#include "AppFrame/Delegate/AppStandInViewController.h"

#include "Platform/UI/Label.h"

AppStandInViewController::AppStandInViewController(std::string className, std::string text, std::string subject)
    : className_(std::move(className)), text_(std::move(text)), subject_(std::move(subject)) {
    setTitle(text_);
}

void AppStandInViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(pf::Color::white());
    auto label = std::make_shared<pf::Label>();
    label->setText(text_);
    label->setTextAlignment(pf::TextAlignment::Center);
    root->addSubview(label);
    label->pinEdges(root);
}

void AppStandInViewController::viewDidAppear(bool animated) {
    pf::ViewController::viewDidAppear(animated);
    // The flag is set before the callback runs, so a further appearance caused by the callback
    // cannot fire it again.
    if (appeared_) return;
    appeared_ = true;
    if (onFirstAppearance) onFirstAppearance();
}
