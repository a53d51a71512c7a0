/*
 * Runs a screen controller's life: it loads the root view on demand, moves through four appearance
 * states, links children to parents, and presents or dismisses other controllers over a window. A
 * transition comes as a begin and end pair; the state set by begin tells end which did-call to
 * send, and both pass down to children. Presentation adds the view to the window, begins both
 * sides, and ends them in a finish closure run at once or after the delay. Owning pointers run
 * downward to children and presented controllers, while links back up are raw and must be cleared
 * by hand.
 */
#include "Platform/UI/ViewController.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>

namespace pf {
namespace {

enum AppearState { kDisappeared = 0, kAppearing = 1, kAppeared = 2, kDisappearing = 3 };

// The static lives inside the function, so it is constructed on first use, even when a hook is
// installed during static initialisation.
std::shared_ptr<ViewControllerLifecycleHook>& hookSlot() {
    static std::shared_ptr<ViewControllerLifecycleHook> hook;
    return hook;
}

}  // namespace

ViewController::ViewController() = default;

// Children, the presented controller and the view may outlive this object through other owners.
// Their raw links back are cleared, but only where they still point here.
ViewController::~ViewController() {
    for (auto& c : children_)
        if (c->parent_ == this) c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
    if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
}

std::string ViewController::className() const { return demangledTypeName(typeid(*this)); }

bool ViewController::installLifecycleHook(std::shared_ptr<ViewControllerLifecycleHook> hook) {
    if (hookSlot()) return false;
    hookSlot() = std::move(hook);
    return true;
}

ViewControllerLifecycleHook* ViewController::lifecycleHook() { return hookSlot().get(); }
void ViewController::resetLifecycleHookForTesting() { hookSlot().reset(); }

ViewPtr ViewController::view() {
    // loading_ stops recursion when loadView itself asks for view(); that inner call returns
    // whatever view_ holds so far, possibly null.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) setView(makeView<View>(Screen::main().bounds()));
        loading_ = false;
        // Holds the controller alive in case viewDidLoad drops its last owner. shared_from_this
        // throws unless a shared_ptr already owns the object, so the view cannot be loaded from a
        // constructor.
        auto keep = shared_from_this();
        viewDidLoad();
        if (auto* h = lifecycleHook()) h->viewDidLoad(*this);
    }
    return view_;
}

void ViewController::setView(ViewPtr v) {
    // The old view may have been given to another controller already, so its link is cleared only
    // if it still names this one.
    if (view_ && view_->owningViewController() == this) view_->setOwningViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setOwningViewController(this);
}

void ViewController::loadView() { setView(makeView<View>(Screen::main().bounds())); }

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        // Repeated begins in the same direction are dropped. A reversal is accepted: Disappearing
        // goes straight to Appearing, with no viewDidDisappear between.
        if (appearState_ == kAppearing || appearState_ == kAppeared) return;
        appearState_ = kAppearing;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        viewWillAppear(animated);
        if (auto* h = lifecycleHook()) h->viewWillAppear(*this, animated);
    } else {
        if (appearState_ == kDisappeared || appearState_ == kDisappearing) return;
        appearState_ = kDisappearing;
        viewWillDisappear(animated);
        if (auto* h = lifecycleHook()) h->viewWillDisappear(*this, animated);
    }
    // Kept for endAppearanceTransition, which takes no argument but reports the same flag.
    appearAnimated_ = animated;
    forwardAppearanceBegin(appearing, animated);
}

void ViewController::forwardAppearanceBegin(bool appearing, bool animated) {
    // Iterates over a copy, since a child's callback may add or remove children.
    for (auto& c : std::vector<ViewControllerPtr>(children_)) {
        if (c->view_ && view_ && c->view_->isDescendantOf(view_.get())) c->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::forwardAppearanceEnd() {
    // Picks children by state, not by view position, so a child whose view was taken out midway
    // still gets its did-call.
    for (auto& c : std::vector<ViewControllerPtr>(children_))
        if (c->appearState_ == kAppearing || c->appearState_ == kDisappearing) c->endAppearanceTransition();
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    bool animated = appearAnimated_;
    if (appearState_ == kAppearing) {
        appearState_ = kAppeared;
        viewDidAppear(animated);
        if (auto* h = lifecycleHook()) h->viewDidAppear(*this, animated);
    } else if (appearState_ == kDisappearing) {
        appearState_ = kDisappeared;
        viewDidDisappear(animated);
        if (auto* h = lifecycleHook()) h->viewDidDisappear(*this, animated);
    } else {
        // An end without a pending begin is ignored, which makes a late second end harmless.
        return;
    }
    forwardAppearanceEnd();
}

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    // Sent before the link is made, so parentViewController() is still null inside this callback.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's vector may hold the last reference; without this the erase would destroy the
    // object in use.
    auto keep = shared_from_this();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const ViewControllerPtr& p) { return p.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

// Follows parent links only; presentation links are not crossed.
ViewController* ViewController::outermost() {
    ViewController* v = this;
    while (v->parent_) v = v->parent_;
    return v;
}

void ViewController::setPresentationLinks(ViewControllerPtr presented, ViewController* presenting) {
    presented_ = std::move(presented);
    presenting_ = presenting;
}

void ViewController::presentViewController(const ViewControllerPtr& vc, bool animated, std::function<void()> completion) {
    if (!vc || vc.get() == this) return;
    ViewController* presenter = outermost();
    if (presenter->presented_) {
        consoleLine("Attempt to present " + vc->className() + " on " + presenter->className() +
                    " which is already presenting " + presenter->presented_->className());
        return;
    }
    if (vc->presenting_ || vc->parent_) return;
    auto keepPresenter = presenter->shared_from_this();
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    vc->beingPresented_ = true;
    Window* w = presenter->view_ ? presenter->view_->window() : nullptr;
    // Without a window the links stay set and completion runs at once, but no view is loaded and
    // no appearance call is sent.
    if (!w) {
        vc->beingPresented_ = false;
        if (completion) completion();
        return;
    }
    ViewPtr v = vc->view();
    v->setFrame(w->bounds());
    w->addSubview(v);
    // Only FullScreen takes the presenter off screen. Under other styles its view stays and it
    // gets no appearance calls.
    bool covers = vc->modalStyle_ == ModalPresentationStyle::FullScreen;
    vc->beginAppearanceTransition(true, animated);
    if (covers) presenter->beginAppearanceTransition(false, animated);
    // The closure owns both controllers, so they survive the delay.
    auto finish = [vc, keepPresenter, covers, completion = std::move(completion)] {
        // A dismissal completed during the delay has cleared presenting_; the presenter's view is
        // then visible again and must not be removed.
        if (covers && keepPresenter->view_ && vc->presenting_ == keepPresenter.get()) keepPresenter->view_->removeFromSuperview();
        if (covers) keepPresenter->endAppearanceTransition();
        vc->endAppearanceTransition();
        vc->beingPresented_ = false;
        if (completion) completion();
    };
    if (animated) RunLoop::main().asyncAfter(kTransitionDuration, finish);
    else finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* top = outermost();
    ViewController* presenter = nullptr;
    ViewControllerPtr dismissed;
    // What is presented goes first. If A presents B and B presents C, dismissing on B or C removes
    // C, while dismissing on A removes both.
    if (top->presented_) {
        presenter = top;
        dismissed = top->presented_;
    } else if (top->presenting_) {
        presenter = top->presenting_;
        dismissed = top->shared_from_this();
    } else {
        return;
    }
    // A dismissal already under way wins; the completion of this second call is not run.
    if (dismissed->beingDismissed_) return;
    auto keepPresenter = presenter->shared_from_this();
    // The whole chain above the presenter goes; the top of it is what is seen.
    std::vector<ViewControllerPtr> chain;
    for (ViewControllerPtr c = dismissed; c; c = c->presented_) chain.push_back(c);
    ViewControllerPtr visible = chain.back();
    for (auto& c : chain) c->beingDismissed_ = true;
    Window* w = nullptr;
    for (auto& c : chain)
        if (c->view_ && c->view_->window()) w = c->view_->window();
    bool covered = false;
    // One FullScreen member is enough, even if it covered only another member. The presenter may
    // then still be on screen, and the superview test and the appearance state check below turn
    // the restore into a no-op.
    for (auto& c : chain) covered = covered || c->modalStyle_ == ModalPresentationStyle::FullScreen;
    if (w) {
        visible->beginAppearanceTransition(false, animated);
        if (covered) {
            ViewPtr pv = presenter->view();
            if (!pv->superview()) {
                pv->setFrame(w->bounds());
                // Goes beneath the lowest dismissed view, so the departing screens stay on top
                // until finish.
                w->insertSubviewBelow(pv, dismissed->view_.get());
            }
            presenter->beginAppearanceTransition(true, animated);
        }
    }
    // The copied chain keeps its controllers alive while their links are cut. Links go before the
    // did-calls, so viewDidDisappear sees no presenter, yet isBeingDismissed() is still true
    // there.
    auto finish = [chain, visible, keepPresenter, covered, hadWindow = w != nullptr, completion = std::move(completion)] {
        for (auto& c : chain)
            if (c->view_) c->view_->removeFromSuperview();
        keepPresenter->presented_.reset();
        for (auto& c : chain) {
            c->presenting_ = nullptr;
            c->presented_.reset();
        }
        if (hadWindow) {
            visible->endAppearanceTransition();
            if (covered) keepPresenter->endAppearanceTransition();
        }
        for (auto& c : chain) c->beingDismissed_ = false;
        if (completion) completion();
    };
    // With no window there is nothing to animate, so finish runs inside the call.
    if (animated && w) RunLoop::main().asyncAfter(kTransitionDuration, finish);
    else finish();
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    ++statusBarUpdates_;
    if (view_) {
        if (Window* w = view_->window()) w->updateStatusBarAppearance();
    }
}

TraitCollection ViewController::traitCollection() const {
    // Falls back to application and screen values instead of loading the view just to answer.
    if (view_) return view_->traitCollection();
    TraitCollection t;
    t.userInterfaceStyle = Application::shared().userInterfaceStyle();
    t.layoutDirection = Application::shared().userInterfaceLayoutDirection();
    t.displayScale = Screen::main().scale();
    return t;
}

void ViewController::propagateTraitChange(const TraitCollection& previous) {
    auto keep = shared_from_this();
    traitCollectionDidChange(previous);
    for (auto& c : std::vector<ViewControllerPtr>(children_)) c->propagateTraitChange(previous);
    if (presented_) presented_->propagateTraitChange(previous);
}

void ViewController::setAssociatedObject(const std::string& key, std::any value) {
    // Storing an empty any removes the key.
    if (!value.has_value()) associated_.erase(key);
    else associated_[key] = std::move(value);
}

// The pointer refers into the map. It stays valid while other keys change, until this key is
// erased or the controller is destroyed.
const std::any* ViewController::associatedObject(const std::string& key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : &it->second;
}

}  // namespace pf
