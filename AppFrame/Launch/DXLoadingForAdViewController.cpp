/*
 * Puts a launch page up on a window and schedules its own removal. showOnWindow creates the page
 * and asks the base class to show it; the overrides run their base versions first, then reach for
 * the ad manager, add the picture and start the timer. isAppeared_ is the one piece of state here,
 * and it limits the timer to a single start.
 */
#include "AppFrame/Launch/DXLoadingForAdViewController.h"

#include "AppFrame/Advertising/BaseAdManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/UI/ImageView.h"

namespace {

constexpr const char* kBackgroundColorName = "fill_absolute_black";
constexpr const char* kLaunchImageName = "basic_launch";

}  // namespace

std::shared_ptr<DXLoadingForAdViewController> DXLoadingForAdViewController::showOnWindow(
    const std::shared_ptr<pf::Window>& window) {
    auto page = std::make_shared<DXLoadingForAdViewController>();
    if (!page->showLoadingPageIn(window)) return nullptr;
    return page;
}

void DXLoadingForAdViewController::setupWithRoot(const pf::ViewControllerPtr& root,
                                                 const std::shared_ptr<pf::Window>& window) {
    AppDeployLaunchingViewController::setupWithRoot(root, window);
    DXAdsOpenAdManager::shared();
}

void DXLoadingForAdViewController::viewDidLoad() {
    AppDeployLaunchingViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(pf::Color::namedOr(kBackgroundColorName, pf::Color::black()));
    auto imageView = std::make_shared<pf::ImageView>(root->bounds());
    root->addSubview(imageView);
    imageView->pinEdges(root);
    imageView->setContentMode(pf::ContentMode::Center);
    imageView->setImage(pf::Image::named(kLaunchImageName));
}

void DXLoadingForAdViewController::viewDidAppear(bool animated) {
    AppDeployLaunchingViewController::viewDidAppear(animated);
    // A later appearance returns here, so the delay counts from the first one and is not started
    // again.
    if (isAppeared_) return;
    isAppeared_ = true;
    // The lambda holds a strong reference, so the page lives until the delay has run out even if
    // its owner lets go. shared_from_this needs an object owned by a shared_ptr, which make_shared
    // in showOnWindow provides.
    auto self = std::static_pointer_cast<DXLoadingForAdViewController>(shared_from_this());
    pf::RunLoop::main().asyncAfter(kDismissDelaySeconds, [self] { self->dismissViewOnce(); });
}
