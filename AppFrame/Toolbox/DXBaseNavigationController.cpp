/*
 * Styles a navigation controller's bar, adjusts screens as they are pushed and decides when the
 * swipe back may start, and also looks up the screen currently in front. The bar is set up once in
 * viewDidLoad, but its images and the status bar style depend on light or dark appearance, so
 * traitCollectionDidChange refreshes both. The lookups start from the application's key window and
 * differ in how far they follow presented controllers.
 */
#include "AppFrame/Toolbox/DXBaseNavigationController.h"

#include "AppFrame/Toolbox/DXImageExtensions.h"
#include "Platform/UI/Window.h"

#include <typeinfo>

using namespace pf;

void DXBaseNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    auto bar = navigationBar();
    bar->translucent = false;
    TextAttributes title;
    title.font = Font::systemFont(16);
    title.foregroundColor = Color::namedOr("fill_neutrals_f");
    bar->titleTextAttributes = title;
    applyBarImages();
    BarAppearance appearance;
    appearance.backgroundColor = Color::namedOr("fill_neutrals_f");
    appearance.titleTextAttributes = title;
    bar->standardAppearance = appearance;
    // The same appearance serves both states, so the bar looks alike whether or not content is
    // scrolled to its edge.
    bar->scrollEdgeAppearance = appearance;
    // Makes this object the gesture's delegate, so gestureRecognizerShouldBegin below is asked
    // before a swipe back starts.
    interactivePopGestureRecognizer()->setDelegate(std::dynamic_pointer_cast<GestureRecognizerDelegate>(shared_from_this()));
    bar->setTintColor(Color::namedOr("font_neutrals_6"));
    setNeedsStatusBarAppearanceUpdate();
}

void DXBaseNavigationController::applyBarImages() {
    // The images are bitmaps: the asset colours are fixed at this controller's
    // current appearance, so a change of appearance redraws them.
    UserInterfaceStyle style = traitCollection().userInterfaceStyle;
    auto fixed = [style](const Color& c) {
        Rgba v = c.resolved(style);
        return Color(v.r, v.g, v.b, v.a);
    };
    auto bar = navigationBar();
    bar->setBackgroundImage(dxext_imageWithColor(fixed(Color::namedOr("fill_neutrals_f"))));
    bar->setShadowImage(dxext_imageWithColor(fixed(Color::namedOr("fill_neutrals_0").withAlpha(0.1)), {10, 1}));
}

StatusBarStyle DXBaseNavigationController::preferredStatusBarStyle() const {
    return traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark ? StatusBarStyle::LightContent : StatusBarStyle::Default;
}

// The first controller pushed becomes the root and skips the bottom bar and title changes. The
// class comparison uses the exact dynamic type, so a subclass of the top screen's class is still
// pushed.
void DXBaseNavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    if (!vc) return;
    auto top = topViewController();
    if (!viewControllers().empty()) {
        vc->setHidesBottomBarWhenPushed(true);
        hideTabBar();
        vc->navigationItem().largeTitleDisplayMode = LargeTitleDisplayMode::Never;
    }
    // A second screen of the class on top is dropped silently.
    if (top && typeid(*top) == typeid(*vc)) return;
    NavigationController::pushViewController(vc, animated);
}

bool DXBaseNavigationController::gestureRecognizerShouldBegin(GestureRecognizer&) {
    // With only the root on the stack there is nothing to go back to.
    if (viewControllers().size() == 1) return false;
    // A top screen that implements the protocol can refuse the swipe; other screens allow it.
    if (auto* p = dynamic_cast<DXNavigationControllerShouldReturnProtocol*>(topViewController().get()))
        return p->dx_shouldNavigationReturn();
    return true;
}

void DXBaseNavigationController::traitCollectionDidChange(const TraitCollection& previous) {
    NavigationController::traitCollectionDidChange(previous);
    applyBarImages();
    setNeedsStatusBarAppearanceUpdate();
}

// Follows the whole chain of presentations: if the root presents A and A presents B, the result is
// B. Null without a key window or root controller.
ViewControllerPtr GetCurrentViewController::getCurrentTopPresentedVC() {
    auto w = Application::shared().keyWindow();
    if (!w) return nullptr;
    ViewControllerPtr vc = w->rootViewController();
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

ViewControllerPtr GetCurrentViewController::getCurrentVC() {
    auto& app = Application::shared();
    WindowPtr w = app.keyWindow();
    // When the key window sits at another level, such as one for alerts, the first window at
    // normal level is used instead; if there is none, the key window stays.
    if (w && w->windowLevel() != kWindowLevelNormal) {
        WindowPtr normal;
        for (const auto& candidate : app.windows())
            if (candidate && candidate->windowLevel() == kWindowLevelNormal) {
                normal = candidate;
                break;
            }
        if (normal) w = normal;
    }
    if (!w) return nullptr;
    // The first subview's owner is preferred. It comes as a raw pointer, so a shared one is
    // obtained through weak_from_this; if that fails, the root controller is returned.
    if (!w->subviews().empty())
        if (ViewController* owner = w->subviews().front()->owningViewController())
            if (auto vc = owner->weak_from_this().lock()) return vc;
    return w->rootViewController();
}

ViewControllerPtr DXBaseNavigationController::getCurrentVC() { return GetCurrentViewController::getCurrentVC(); }

ViewControllerPtr DXBaseNavigationController::getCurrentPresentedVC() {
    auto w = Application::shared().keyWindow();
    if (!w) return nullptr;
    ViewControllerPtr root = w->rootViewController();
    // Goes one presentation deep only: if the root presents A and A presents B, this returns A,
    // unlike getCurrentTopPresentedVC.
    if (root && root->presentedViewController()) return root->presentedViewController();
    return root;
}
