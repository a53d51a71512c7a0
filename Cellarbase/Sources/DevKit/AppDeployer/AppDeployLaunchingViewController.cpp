/*
 * Swaps a launch page into a window's root place and back. showLoadingPageIn() saves the old root
 * and the window through setupWithRoot(), and dismissViewOnce() uses them to put that root back
 * with a picture of the page fading over it. Once both are set, each way out of the first
 * dismissal posts AppDeployer::finishLoading() to the main queue.
 */
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployLaunchingViewController.h"

#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Render.h"

namespace {

void finishLoadingLater() {
    pf::RunLoop::main().async([] { AppDeployer::finishLoading(); });
}

}  // namespace

void AppDeployLaunchingViewController::setupWithRoot(const pf::ViewControllerPtr& root,
                                                     const std::shared_ptr<pf::Window>& window) {
    root_ = root;
    window_ = window;
}

std::shared_ptr<AppDeployLaunchingViewController> AppDeployLaunchingViewController::showLoadingPageIn(
    const std::shared_ptr<pf::Window>& window) {
    if (!window) return nullptr;
    auto current = window->rootViewController();
    if (!current) return nullptr;
    if (std::dynamic_pointer_cast<AppDeployLaunchingViewController>(current)) return nullptr;
    auto self = std::static_pointer_cast<AppDeployLaunchingViewController>(shared_from_this());
    setupWithRoot(current, window);
    window->setRootViewController(self);
    return self;
}

void AppDeployLaunchingViewController::dismissViewOnce() {
    if (isDismissed_) return;
    // Set before the checks, so a dismissal without a window or root also counts as the one
    // dismissal, and posts nothing.
    isDismissed_ = true;
    if (!window_ || !root_) return;
    auto current = window_->rootViewController();
    if (!current || current.get() != this || current == root_) {
        finishLoadingLater();
        return;
    }
    auto self = std::static_pointer_cast<AppDeployLaunchingViewController>(shared_from_this());
    auto pageView = view();
    // The picture is taken while the page is still the window's root. It is laid over the old
    // root's view before the swap, so that root comes back with the picture already on it.
    auto image = pf::snapshotView(*pageView);
    auto root = root_;
    auto window = window_;
    if (!image) {
        window->setRootViewController(root);
        pageView->removeFromSuperview();
        finishLoadingLater();
        return;
    }
    auto snapshot = std::make_shared<pf::ImageView>(image);
    snapshot->setFrame(pageView->bounds());
    root->view()->addSubview(snapshot);
    window->setRootViewController(root);
    // The scheduled steps hold this page until its fade has ended.
    pf::RunLoop::main().async([self, snapshot, pageView] {
        // Loading finishes on this turn, without waiting for the fade. The fade starts 0.1 seconds
        // later and lasts 0.2, so these steps hold the page for about 0.3 seconds after the
        // signal.
        AppDeployer::finishLoading();
        pf::RunLoop::main().asyncAfter(kFadeDelaySeconds, [self, snapshot, pageView] {
            pf::View::animate(
                kFadeDurationSeconds, [snapshot] { snapshot->setAlpha(0); },
                [self, snapshot, pageView](bool) {
                    snapshot->removeFromSuperview();
                    pageView->removeFromSuperview();
                    self->root_.reset();
                    self->window_.reset();
                });
        });
    });
}
