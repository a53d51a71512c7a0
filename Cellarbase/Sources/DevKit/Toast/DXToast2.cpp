/*
 * Puts feedback overlays on screen: two shared toasts and an alert that depend on the key window,
 * and one loading overlay per host view, kept on the host as an associated object. Toasts run by
 * themselves through showToast, which grows the box, waits and shrinks it away, while a loading
 * overlay stays until a hide call. Showing and hiding a loading overlay meet through a shared flag
 * stored on it, by which a show can cancel a removal that is still animating. The view controller
 * functions only forward to these.
 */
#include "Cellarbase/Sources/DevKit/Toast/DXToast2.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/SimpleControls.h"
#include "Platform/UI/Window.h"

using namespace pf;

namespace {

// Use each of these keys with one stored type only: the readers any_cast to exactly that type and
// take a mismatch for a missing value.
constexpr const char* kLoadingViewKey = "dxtLoadingViewKey";
constexpr const char* kHudingKey = "dxtHudingKey";
constexpr const char* kHudingViewKey = "dxtHudingViewKey";
// The running hide of a loading view; false once a show cancelled it.
constexpr const char* kPendingRemovalKey = "dxtLoadingPendingRemoval";
// Serves as both scale factor and alpha, so a shrunk box has a tenth of its size and is nearly
// transparent.
constexpr double kShrunk = 0.1;

// Returned by reference so that infoView() can fill the slot and resetForTesting() can empty it.
std::shared_ptr<DXTInfoView>& infoSlot() {
    static std::shared_ptr<DXTInfoView> v;
    return v;
}
std::shared_ptr<DXTSuccessView>& successSlot() {
    static std::shared_ptr<DXTSuccessView> v;
    return v;
}

// Called directly it sets the start state for growBox; called inside an animation block the same
// values become the target.
void shrinkBox(View& box) {
    box.setTransform(AffineTransform::scale(kShrunk, kShrunk));
    box.setAlpha(kShrunk);
}

void growBox(const std::shared_ptr<View>& box, std::function<void(bool)> completion) {
    View::animate(DXToast2::animationDuration, [box] {
        box->setTransform(AffineTransform::identity());
        box->setAlpha(1);
    }, std::move(completion));
}

// Adds the overlay over the host and grows its box; the hide step runs
// `stay` seconds after the growth.
void showToast(const std::shared_ptr<DXTToast2View>& view, const std::string& text, double stay) {
    auto window = Application::shared().keyWindow();
    if (!window) return;
    if (View* parent = view->superview()) {
        parent->bringSubviewToFront(view.get());
        return;  // showing already: the new text is dropped
    }
    view->textLabel()->setText(text);
    window->addSubview(view);
    view->pinEdges(window);
    // Layout runs before the shrink and outside the animation, so the box already has its place
    // and its size for the new text when it starts to grow.
    window->layoutIfNeeded();
    auto box = view->contentView();
    shrinkBox(*box);
    // The delayed steps hold the view only weakly and check its superview again, so they do
    // nothing if it was released or taken off the window meanwhile.
    std::weak_ptr<DXTToast2View> weak = view;
    // With the default settings the box is full size at 0.2 s, starts to shrink at 2.2 s and is
    // removed at 2.4 s.
    growBox(box, [weak, stay](bool) {
        RunLoop::main().asyncAfter(stay, [weak] {
            auto v = weak.lock();
            if (!v || !v->superview()) return;
            auto b = v->contentView();
            View::animate(DXToast2::animationDuration, [b] { shrinkBox(*b); }, [weak](bool) {
                auto v2 = weak.lock();
                if (!v2 || !v2->superview()) return;
                v2->removeAllConstraints();
                v2->removeFromSuperview();
            });
        });
    });
}

// Gives null when no flag is stored. An empty std::any counts as none too, because the cast fails
// on it, and that is how the callers clear the flag.
std::shared_ptr<bool> pendingRemoval(View& v) {
    if (auto* a = v.associatedObject(kPendingRemovalKey))
        if (auto p = std::any_cast<std::shared_ptr<bool>>(a)) return *p;
    return nullptr;
}

}  // namespace

const std::shared_ptr<DXTInfoView>& DXToast2::infoView() {
    if (!infoSlot()) infoSlot() = DXTToast2View::make<DXTInfoView>(Screen::main().bounds());
    return infoSlot();
}

const std::shared_ptr<DXTSuccessView>& DXToast2::successView() {
    if (!successSlot()) successSlot() = DXTToast2View::make<DXTSuccessView>(Screen::main().bounds());
    return successSlot();
}

// The values repeat the initialisers in the header, so a changed default has to be changed in both
// places.
void DXToast2::resetForTesting() {
    infoSlot().reset();
    successSlot().reset();
    messageDuration = 2.0;
    animationDuration = 0.2;
    loadingBackgroundColor = Color::white(0, 0.5);
    alertTintColor = Color::white();
    loadingAnimationName.clear();
    successAnimationName.clear();
    alertActionTitle = "OK";
}

void DXToast2::showLoading() { showLoading(""); }
void DXToast2::showLoading(const std::string& text) { showLoading(text, loadingBackgroundColor); }

// The key window itself is the host, so hideLoading() finds this overlay only while the same
// window is key.
void DXToast2::showLoading(const std::string& text, const Color& color) {
    if (auto w = Application::shared().keyWindow()) dxt_showLoading(*w, text, color);
}

void DXToast2::hideLoading() {
    if (auto w = Application::shared().keyWindow()) dxt_hideLoading(*w);
}

void DXToast2::message(const std::string& text) { message(text, messageDuration); }

void DXToast2::message(const std::string& text, double duration) {
    // Tested before infoView() is called, so that no shared view is made when there is no window
    // to show it.
    if (!Application::shared().keyWindow()) return;
    showToast(infoView(), text, duration);
}

void DXToast2::success(const std::string& text) {
    if (!Application::shared().keyWindow()) return;
    auto view = successView();
    // Has to come before showToast, which sets the superview. A repeat during a showing toast
    // leaves the running animation alone instead of restarting it.
    if (!view->superview()) {
        view->animateView()->setCurrentProgress(0);
        view->animateView()->play();
    }
    showToast(view, text, messageDuration);
}

void DXToast2::failure(const std::string& text) { failure(text, nullptr); }

void DXToast2::failure(const std::string& text, std::function<void()> completion) {
    auto top = topPresentViewController();
    if (!top) return;
    // The dropped call's completion is never run.
    if (dynamic_cast<AlertController*>(top.get())) return;  // one alert at a time
    auto alert = AlertController::make(std::string(), text, AlertStyle::Alert);
    // The completion runs from the button, not when the alert appears; the one-argument overload
    // passes none, hence the test.
    alert->addAction({alertActionTitle, AlertActionStyle::Cancel, [completion] {
                          if (completion) completion();
                      }});
    top->presentViewController(alert, true);
    alert->view()->setTintColor(alertTintColor);
}

// Follows the chain of presented controllers from the root to its end; null when there is no key
// window or no root controller.
ViewControllerPtr DXToast2::topPresentViewController() {
    auto w = Application::shared().keyWindow();
    if (!w) return nullptr;
    ViewControllerPtr vc = w->rootViewController();
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

// --- views

std::shared_ptr<DXTLoadingView> dxt_loadingView(View& host) {
    // The overlay stays stored on the host after it is removed from the screen, so later shows and
    // hides of that host reuse one instance.
    if (auto* a = host.associatedObject(kLoadingViewKey))
        if (auto v = std::any_cast<std::shared_ptr<DXTLoadingView>>(a)) return *v;
    auto v = DXTToast2View::make<DXTLoadingView>(Screen::main().bounds());
    host.setAssociatedObject(kLoadingViewKey, v);
    return v;
}

void dxt_showLoading(View& host, const std::string& text) { dxt_showLoading(host, text, DXToast2::loadingBackgroundColor); }

void dxt_showLoading(View& host, const std::string& text, const Color& color) {
    auto l = dxt_loadingView(host);
    auto box = l->contentView();
    box->setBackgroundColor(color);
    if (View* parent = l->superview()) {
        parent->bringSubviewToFront(l.get());
        l->textLabel()->setText(text);
        // The hide's completion still runs after this point; finding its flag false, it returns
        // before it stops the animation or removes the view.
        if (auto pending = pendingRemoval(*l); pending && *pending) {
            // Shown again while shrinking away: keep it and grow back.
            *pending = false;
            l->setAssociatedObject(kPendingRemovalKey, std::any());
            // The hide paused the animation, so it has to be started again.
            l->animateView()->play();
            growBox(box, nullptr);
        }
        return;
    }
    host.addSubview(l);
    l->pinEdges(host.shared_from_this());
    host.layoutIfNeeded();
    l->textLabel()->setText(text);
    l->animateView()->play();
    shrinkBox(*box);
    growBox(box, nullptr);
}

void dxt_hideLoading(View& host) {
    auto l = dxt_loadingView(host);
    // Also covers a host that never showed an overlay: the lookup above has just made one, which
    // has no superview.
    if (!l->superview()) return;
    // Only paused here; stop() waits for the completion, when it is known whether the removal
    // still stands.
    l->animateView()->pause();
    auto box = l->contentView();
    // The completion holds the same flag that is stored on the view, so setting the stored one to
    // false is enough to keep the view in place.
    auto token = std::make_shared<bool>(true);
    l->setAssociatedObject(kPendingRemovalKey, token);
    std::weak_ptr<DXTLoadingView> weak = l;
    View::animate(DXToast2::animationDuration, [box] { shrinkBox(*box); }, [weak, token](bool) {
        auto v = weak.lock();
        if (!v || !*token || !v->superview()) return;
        if (pendingRemoval(*v) == token) v->setAssociatedObject(kPendingRemovalKey, std::any());
        v->animateView()->stop();
        v->removeAllConstraints();
        v->removeFromSuperview();
    });
}

bool dxt_huding(const View& view) {
    if (auto* a = view.associatedObject(kHudingKey))
        if (auto b = std::any_cast<bool>(a)) return *b;
    return false;
}

void setDxt_huding(View& view, bool huding) {
    view.setAssociatedObject(kHudingKey, huding);
    std::shared_ptr<ActivityIndicatorView> indicator;
    if (auto* a = view.associatedObject(kHudingViewKey))
        if (auto p = std::any_cast<std::shared_ptr<ActivityIndicatorView>>(a)) indicator = *p;
    if (!indicator) {
        indicator = makeView<ActivityIndicatorView>();
        indicator->hidesWhenStopped = true;
        view.setAssociatedObject(kHudingViewKey, indicator);
    }
    if (huding) indicator->startAnimating();
    else indicator->stopAnimating();
    // Turning the state off enables interaction whatever the setting was before it was turned on.
    view.setUserInteractionEnabled(!huding);
}

// --- view controllers

void dxt_showLoading(ViewController& vc) { dxt_showLoading(vc, ""); }

void dxt_showLoading(ViewController& vc, const std::string& text) {
    // viewIfLoaded keeps this call from loading the view; a request that comes too early is
    // dropped, not kept for later.
    if (auto v = vc.viewIfLoaded()) dxt_showLoading(*v, text);
}

void dxt_showLoading(ViewController& vc, const std::string& text, const Color& color) {
    if (auto v = vc.viewIfLoaded()) dxt_showLoading(*v, text, color);
}

void dxt_hideLoading(ViewController& vc) {
    if (auto v = vc.viewIfLoaded()) dxt_hideLoading(*v);
}

// The controller argument is not used in these four: toasts and the alert find their place through
// the key window.
void dxt_infoMessage(ViewController&, const std::string& text) { DXToast2::message(text, DXToast2::messageDuration); }
void dxt_infoMessage(ViewController&, const std::string& text, double duration) { DXToast2::message(text, duration); }
void dxt_infoSuccess(ViewController&, const std::string& text) { DXToast2::success(text); }
void dxt_infoFailure(ViewController&, const std::string& text) { DXToast2::failure(text); }
