/*
 * Guards the navigation stack with one flag: a push, pop or replacement raises it, and requests
 * that arrive while it is up are dropped. The flag comes down when the did-show callback arrives,
 * when the back-swipe ends or is cancelled, or at once when the request changed nothing. That
 * callback reaches this object only because make() installs it as its own delegate, so controllers
 * should be created there. The will-show callback prepares each screen's bar before it appears.
 */
#include "Cellarbase/Sources/DevKit/Navigation/CustomNavigationController.h"

#include "Platform/UI/Button.h"

using namespace pf;

namespace {
// One fully transparent pixel, used in place of the bar's background and shadow images so that
// neither draws anything.
ImagePtr emptyImage() { return Image::fromMat(cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 0))); }
}  // namespace

std::shared_ptr<CustomNavigationController> CustomNavigationController::make(ViewControllerPtr root) {
    auto nav = std::make_shared<CustomNavigationController>(std::move(root));
    // This has to follow construction, because the delegate is passed as a shared pointer to the
    // finished object.
    nav->setDelegate(std::static_pointer_cast<NavigationControllerDelegate>(nav));
    return nav;
}

void CustomNavigationController::viewDidLoad() {
    NavigationController::viewDidLoad();
    auto bar = navigationBar();
    bar->setTintColor(barTintColor);
    bar->setBackgroundColor(barBackgroundColor);
    bar->setBackgroundImage(emptyImage());
    bar->setShadowImage(emptyImage());
    BarAppearance a;
    a.backgroundColor = barBackgroundColor;
    bar->standardAppearance = a;
    // Both appearances get the same colour, so the bar looks alike whether or not content is
    // scrolled to its edge.
    bar->scrollEdgeAppearance = a;
    auto self = std::dynamic_pointer_cast<CustomNavigationController>(shared_from_this());
    interactivePopGestureRecognizer()->setDelegate(std::static_pointer_cast<GestureRecognizerDelegate>(self));
    // The handler holds the controller weakly; a strong capture would let the controller's own
    // recogniser keep it alive.
    std::weak_ptr<CustomNavigationController> weak = self;
    interactivePopGestureRecognizer()->addTarget(weak, [weak](GestureRecognizer& g) {
        if (auto s = weak.lock()) s->onHandleInteractivePop(g);
    });
}

void CustomNavigationController::traitCollectionDidChange(const TraitCollection& previous) {
    NavigationController::traitCollectionDidChange(previous);
    // The empty images are set again after a trait change, following the base class's own
    // handling.
    navigationBar()->setBackgroundImage(emptyImage());
    navigationBar()->setShadowImage(emptyImage());
}

// The top screen wins if it asks for anything but the default, then the class-level style, then
// the light or dark interface. A dark interface with neither set gives light content.
StatusBarStyle CustomNavigationController::preferredStatusBarStyle() const {
    if (auto top = topViewController(); top && top->preferredStatusBarStyle() != StatusBarStyle::Default)
        return top->preferredStatusBarStyle();
    if (statusBarStyle) return *statusBarStyle;
    return traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark ? StatusBarStyle::LightContent : StatusBarStyle::Default;
}

void CustomNavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    if (isAnimating_) return;
    // The flag goes up before the base call, so a did-show callback arriving during that call can
    // lower it again. Raised afterwards, it would stay up.
    isAnimating_ = true;
    NavigationController::pushViewController(vc, animated);
}

void CustomNavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
    if (isAnimating_) return;
    isAnimating_ = true;
    // Holding the old top as a shared pointer keeps it alive, so the later comparison cannot match
    // a new screen at a reused address.
    auto before = topViewController();
    NavigationController::setViewControllers(std::move(vcs), animated);
    // No transition runs when the top stays: nothing would clear the flag.
    if (topViewController() == before) isAnimating_ = false;
}

ViewControllerPtr CustomNavigationController::popViewControllerAnimated(bool animated) {
    if (isAnimating_) return nullptr;
    isAnimating_ = true;
    auto r = NavigationController::popViewControllerAnimated(animated);
    // A null result means nothing was popped, so no transition will come to lower the flag.
    if (!r) isAnimating_ = false;
    return r;
}

std::vector<ViewControllerPtr> CustomNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (isAnimating_) return {};
    isAnimating_ = true;
    auto r = NavigationController::popToRootViewControllerAnimated(animated);
    // An empty result, as when the root is already on top, likewise lowers the flag here.
    if (r.empty()) isAnimating_ = false;
    return r;
}

std::vector<ViewControllerPtr> CustomNavigationController::popToViewController(const ViewController* vc, bool animated) {
    if (isAnimating_) return {};
    isAnimating_ = true;
    auto r = NavigationController::popToViewController(vc, animated);
    if (r.empty()) isAnimating_ = false;
    return r;
}

void CustomNavigationController::onClose() {
    // The top screen is told before the dismissal starts, while it is still in place. Screens
    // without the life-cycle interface are skipped.
    if (auto* p = dynamic_cast<CustomLifeCycleProtocol*>(topViewController().get())) p->navigationWillClose();
    dismissViewController(true);
}

void CustomNavigationController::onHandleInteractivePop(GestureRecognizer& g) {
    // Other gesture states leave the flag alone.
    if (g.state() == GestureState::Ended || g.state() == GestureState::Cancelled) isAnimating_ = false;
}

void CustomNavigationController::navigationControllerWillShow(NavigationController&, ViewController& vc, bool animated) {
    auto stack = viewControllers();
    // Only the root gets a close button, and only if it has no left item and does not opt out
    // through the left-item interface. The first check also stops a second button being made when
    // the root is shown again.
    if (!stack.empty() && stack.front().get() == &vc && !vc.navigationItem().leftBarButtonItem &&
        !dynamic_cast<CustomNavigationBarLeftItemProtocol*>(&vc)) {
        auto button = makeView<Button>(ButtonType::Custom, Rect{0, 0, 44, 44});
        button->setImage(closeItemImage);
        button->setAccessibilityLabel("close");
        std::weak_ptr<ViewController> weak = weak_from_this();
        button->addTarget(weak, [weak](Control&, ControlEvents) {
            if (auto s = std::dynamic_pointer_cast<CustomNavigationController>(weak.lock())) s->onClose();
        }, ControlEventTouchUpInside);
        vc.navigationItem().leftBarButtonItem = std::make_shared<BarButtonItem>(button);
    }
    // A screen that states no preference inherits the bar's current visibility from the screen
    // before it.
    bool hidden = isNavigationBarHidden();
    if (auto* p = dynamic_cast<CustomNavigationBarHiddenProtocol*>(&vc)) hidden = p->prefersNavigationBarHidden();
    setNavigationBarHidden(hidden, animated);
}

void CustomNavigationController::navigationControllerDidShow(NavigationController&, ViewController&, bool) {
    isAnimating_ = false;
}

bool CustomNavigationController::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    // A back-swipe must not start while another transition runs.
    if (isAnimating_) return false;
    auto top = topViewController();
    if (!top) return true;
    // The top screen may veto only the back-swipe itself; other recognisers that ask are allowed.
    if (auto* p = dynamic_cast<CustomNavigationGestureInteractiveProtocol*>(top.get());
        p && &g == interactivePopGestureRecognizer().get())
        return p->gestureRecognizerShouldBegin(g);
    return true;
}
