/*
 * Runs a stack of child view controllers whose last entry is the one shown, under a bar with that
 * entry's title and buttons. Push, pop and stack replacement edit the child list at once, then
 * pass the closing steps, such as removing the old view and ending appearance transitions, to
 * runTransition as a closure. The closure runs immediately or from a timer, and one at most is
 * waiting, because these operations first call completePendingTransition. The edge swipe has its
 * own path in handleInteractivePop, which edits the list when the gesture ends far enough across.
 */
#include "Platform/UI/NavigationController.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Window.h"

#include <algorithm>

namespace pf {
namespace {
constexpr double kBarHeight = 44;
constexpr double kBarItemMargin = 8;
}  // namespace

// --- NavigationBar

NavigationBar::NavigationBar(Rect frame) : View(frame), title_(makeView<Label>()) {
    title_->setFont(Font::systemFont(17, FontWeight::Semibold));
    title_->setTextAlignment(TextAlignment::Center);
    addSubview(title_);
}

// Finds the view for a bar item: its custom view if it has one, else a button that is made on the
// first request and then reused, so that showing the item again adds no second target.
ViewPtr NavigationBar::viewFor(const BarButtonItemPtr& item) {
    if (!item) return nullptr;
    if (item->customView) return item->customView;
    if (auto it = madeViews_.find(item.get()); it != madeViews_.end()) return it->second;
    auto b = makeView<Button>(ButtonType::System);
    b->setTitle(item->title.empty() ? std::nullopt : std::optional(item->title));
    b->setImage(item->image);
    b->setEnabled(item->enabled);
    // The bar keeps the button, and the button keeps this closure, so a strong pointer would hold
    // the item as long as the bar. The action is looked up at tap time, so one assigned later
    // still works.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addTarget([weak](Control&, ControlEvents) {
        if (auto i = weak.lock(); i && i->action) i->action();
    }, ControlEventTouchUpInside);
    madeViews_[item.get()] = b;
    return b;
}

// Rebuilds the bar for one item. The old side and title views are taken out first, so a null item
// leaves an empty bar.
void NavigationBar::showItem(NavigationItem* item, bool showBack, std::function<void()> back) {
    if (left_) left_->removeFromSuperview();
    if (right_) right_->removeFromSuperview();
    if (titleView_) titleView_->removeFromSuperview();
    left_.reset();
    right_.reset();
    titleView_ = item ? item->titleView : nullptr;
    // A custom title view replaces the text, so the label is blanked rather than left showing
    // beneath it.
    title_->setText(item && !titleView_ ? item->title : "");
    if (titleView_) addSubview(titleView_);
    // The appearance object's attributes replace the bar's own as a set; the two are not merged.
    TextAttributes at = standardAppearance ? standardAppearance->titleTextAttributes : titleTextAttributes;
    if (at.font) title_->setFont(*at.font);
    if (at.foregroundColor) title_->setTextColor(*at.foregroundColor);
    if (!item) return;
    if (item->leftBarButtonItem) {
        left_ = viewFor(item->leftBarButtonItem);
    } else if (showBack && !item->hidesBackButton) {
        // A back button appears when the item has no left item of its own, the caller asked for
        // one and the item does not hide it.
        auto b = makeView<Button>(ButtonType::System);
        b->setTitle(std::string("\u2039 Back"));
        b->setAccessibilityLabel("Back");
        b->addTarget([back](Control&, ControlEvents) { if (back) back(); }, ControlEventTouchUpInside);
        left_ = b;
    }
    // The single right item wins over the list, from which the first entry is taken.
    BarButtonItemPtr right = item->rightBarButtonItem ? item->rightBarButtonItem
                             : item->rightBarButtonItems.empty() ? nullptr : item->rightBarButtonItems.front();
    right_ = viewFor(right);
    if (left_) addSubview(left_);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double leftEdge = kBarItemMargin, rightEdge = b.width() - kBarItemMargin;
    bool rtl = effectiveLayoutDirection() == LayoutDirection::RightToLeft;
    // Places one side view and moves that side's edge inwards past it. The leading view goes left,
    // or right in a right-to-left layout. In a 320-point bar, a 60-point view on the left sits at
    // x = 8 and moves leftEdge to 76.
    auto place = [&](View* v, bool leading) {
        if (!v) return;
        Size s = v->intrinsicContentSize();
        // A negative size means the view has no intrinsic one, so its present bounds are used; a
        // dimension that is still zero becomes the bar height.
        if (s.width < 0 || s.height < 0) s = v->bounds().size;
        if (s.width <= 0) s.width = kBarHeight;
        if (s.height <= 0) s.height = kBarHeight;
        s.height = std::min(s.height, b.height());
        bool atLeft = leading != rtl;
        double x = atLeft ? leftEdge : rightEdge - s.width;
        v->setFrame({x, (b.height() - s.height) / 2, s.width, s.height});
        if (atLeft) leftEdge = x + s.width + kBarItemMargin;
        else rightEdge = x - kBarItemMargin;
    };
    place(left_.get(), true);
    place(right_.get(), false);
    // The wider side's inset is applied to both sides to keep the title centred. With leftEdge at
    // 76 and nothing on the right of a 320-point bar, side is 76 and the title gets 168 points.
    double side = std::max(leftEdge, b.width() - rightEdge);
    title_->setFrame({side, 0, std::max(0.0, b.width() - 2 * side), b.height()});
    if (titleView_) {
        // A custom title view keeps its own size, capped to the space between the side views and
        // to the bar height.
        Size s = titleView_->bounds().size;
        s.width = std::min(s.width, std::max(0.0, b.width() - 2 * side));
        s.height = std::min(s.height, b.height());
        titleView_->setFrame({(b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height});
    }
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) const {
    Rect b = bounds();
    // The appearance's colour goes before barTintColor, and a background image goes before both.
    // With none of them set, no background is drawn.
    std::optional<Color> fill = standardAppearance && standardAppearance->backgroundColor ? standardAppearance->backgroundColor : barTintColor;
    if (background_) ctx.drawImage(*background_, b);
    else if (fill) ctx.fillRect(b, *fill);
    ImagePtr shadow = standardAppearance && standardAppearance->shadowImage ? standardAppearance->shadowImage : shadow_;
    // The shadow is squeezed into a line one point high along the bar's bottom edge, inside its
    // bounds.
    if (shadow) ctx.drawImage(*shadow, {0, b.height() - 1, b.width(), 1});
}

// --- Container view

class NavigationController::ContainerView : public View {
public:
    using View::View;
    // Hands layout to the owning controller, so setNeedsLayout() on this view is how the
    // controller's other methods ask for layoutContents().
    void layoutSubviews() override {
        View::layoutSubviews();
        if (auto* nav = dynamic_cast<NavigationController*>(owningViewController())) nav->layoutContents();
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
        auto* nav = dynamic_cast<NavigationController*>(owningViewController());
        // With no live gesture delegate, the pop swipe is refused at the root, where nothing lies
        // below to return to. Other recognizers, or a swipe that has a delegate, get true.
        if (nav && &g == nav->interactivePopGestureRecognizer().get() && g.delegate().expired())
            return nav->viewControllers().size() > 1;
        return true;
    }
};

// --- NavigationController

NavigationController::NavigationController()
    : bar_(makeView<NavigationBar>(Rect{0, 0, Screen::main().bounds().width(), kBarHeight})),
      popGesture_(std::make_shared<ScreenEdgePanGestureRecognizer>()) {
    popGesture_->edges = RectEdge::Left;
}

NavigationController::NavigationController(ViewControllerPtr root) : NavigationController() {
    if (root) {
        addChildViewController(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController() {
    if (pendingTimer_) RunLoop::main().cancel(pendingTimer_);
}

ViewControllerPtr NavigationController::topViewController() const {
    const auto& c = childViewControllers();
    return c.empty() ? nullptr : c.back();
}

ViewControllerPtr NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::loadView() {
    auto v = makeView<ContainerView>(Screen::main().bounds());
    setView(v);
    v->addSubview(bar_);
    // The target is registered here and not in the constructor, since weak_from_this() is empty
    // until a shared_ptr owns the object.
    std::weak_ptr<ViewController> weak = weak_from_this();
    popGesture_->addTarget(weak, [this](GestureRecognizer& g) { handleInteractivePop(static_cast<PanGestureRecognizer&>(g)); });
    v->addGestureRecognizer(popGesture_);
    // A controller pushed before this view existed has its view attached now, beneath the bar.
    if (auto top = topViewController()) v->insertSubviewBelow(top->view(), bar_.get());
    refreshBar();
}

// Tells push, pop and stack replacement whether to send appearance calls to the children
// themselves. When it is false they send none, and forwardAppearanceBegin() informs the top
// controller once this one appears.
bool NavigationController::inWindow() const {
    auto v = viewIfLoaded();
    return v && v->window() && isAppearing();
}

void NavigationController::forwardAppearanceBegin(bool appearing, bool animated) {
    // During a swipe, handleInteractivePop sends the appearance calls, so forwarding here would
    // begin them twice.
    if (interactive_) return;
    if (auto top = topViewController()) {
        // The top view may not be loaded yet; it is attached before the controller is told that it
        // is about to appear.
        if (auto v = viewIfLoaded(); v && !top->viewIfLoaded()) v->insertSubviewBelow(top->view(), bar_.get());
        // The first appearance shows the root: the delegate hears of it.
        bool first = appearing && !shownOnce_;
        if (first) {
            shownOnce_ = true;
            willShow(*top, animated);
            refreshBar();
        }
        top->beginAppearanceTransition(appearing, animated);
        // Remembers that willShow was sent, so that forwardAppearanceEnd() sends the matching
        // didShow after the transition has ended.
        announceOnEnd_ = first;
    }
}

void NavigationController::forwardAppearanceEnd() {
    if (auto top = topViewController()) {
        top->endAppearanceTransition();
        if (announceOnEnd_) {
            announceOnEnd_ = false;
            didShow(*top, false);
        }
    }
}

// Sets the frames of the bar and of the child views now in the container. Children whose view is
// not loaded or sits elsewhere are passed over, so covered controllers load nothing here.
void NavigationController::layoutContents() {
    auto v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    Window* w = v->window();
    double top = w ? w->safeAreaInsets().top : Screen::main().safeAreaInsets().top;
    bar_->setFrame({0, top, b.width(), kBarHeight});
    bar_->setHidden(barHidden_);
    // An opaque, visible bar pushes content down: a top inset of 20 gives 64. Under a translucent
    // or hidden bar the content starts at 0 and runs the full height.
    double contentTop = (!barHidden_ && !bar_->translucent) ? top + kBarHeight : 0;
    for (auto& c : childViewControllers()) {
        auto cv = c->viewIfLoaded();
        if (cv && cv->superview() == v.get()) cv->setFrame({0, contentTop, b.width(), b.height() - contentTop});
    }
    // Keeps the bar above child views whatever order they were inserted in.
    v->bringSubviewToFront(bar_.get());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    bar_->setHidden(hidden);
    // The content's top depends on barHidden_, so the children need new frames too.
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

// Call this after the child list has changed: the top item and the need for a back button are both
// read from it.
void NavigationController::refreshBar() {
    auto top = topViewController();
    // The controller owns the bar and the bar's button owns this closure, so a strong pointer here
    // would form a cycle and neither would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->showItem(top ? &top->navigationItem() : nullptr, childViewControllers().size() > 1, [weak] {
        if (auto self = std::dynamic_pointer_cast<NavigationController>(weak.lock())) self->popViewControllerAnimated(true);
    });
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void NavigationController::willShow(ViewController& vc, bool animated) {
    if (auto d = delegate_.lock()) d->navigationControllerWillShow(*this, vc, animated);
}

void NavigationController::didShow(ViewController& vc, bool animated) {
    if (auto d = delegate_.lock()) d->navigationControllerDidShow(*this, vc, animated);
}

// Runs finish before returning when not animated, otherwise after kTransitionDuration. Callers
// must first call completePendingTransition(), because storing a new closure drops a waiting one,
// and with it the end calls its controllers are owed.
void NavigationController::runTransition(bool animated, std::function<void()> finish) {
    if (!animated) {
        finish();
        return;
    }
    pendingFinish_ = std::move(finish);
    std::weak_ptr<ViewController> weak = weak_from_this();
    pendingTimer_ = RunLoop::main().asyncAfter(kTransitionDuration, [weak] {
        if (auto self = std::dynamic_pointer_cast<NavigationController>(weak.lock())) {
            // The timer has already fired, so its id is cleared first to leave nothing for
            // completePendingTransition() to cancel.
            self->pendingTimer_ = 0;
            self->completePendingTransition();
        }
    });
}

// Ends a waiting transition now, or does nothing if there is none. The closure is moved out and
// the member cleared before it runs, since it calls the delegate, which may push or pop again and
// store a closure of its own.
void NavigationController::completePendingTransition() {
    if (pendingTimer_) RunLoop::main().cancel(pendingTimer_);
    pendingTimer_ = 0;
    auto f = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    if (f) f();
}

// Adds a controller on top. Null, this controller itself and one already in the stack are ignored.
void NavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    if (!vc || vc.get() == this) return;
    const auto& stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), vc) != stack.end()) return;
    // The previous transition must end first, so that its end calls and didShow come before this
    // one's willShow.
    completePendingTransition();
    // Keeps this object alive if a callback drops the last outside reference; the closure's copy
    // does the same until the transition ends.
    auto keep = shared_from_this();
    ViewControllerPtr old = topViewController();
    bool visible = inWindow();
    addChildViewController(vc);
    willShow(*vc, animated);
    // If this view is not loaded, the pushed one is not loaded either; loadView() attaches
    // whichever controller is on top by then.
    if (auto v = viewIfLoaded()) {
        v->insertSubviewBelow(vc->view(), bar_.get());
        layoutContents();
    }
    refreshBar();
    if (visible) {
        vc->beginAppearanceTransition(true, animated);
        if (old) old->beginAppearanceTransition(false, animated);
    }
    // The old view stays behind the new one until this runs. The superview check leaves it alone
    // if it has since moved to another parent.
    runTransition(animated, [this, keep, vc, old, visible, animated] {
        if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview() == viewIfLoaded().get())
            old->viewIfLoaded()->removeFromSuperview();
        if (visible) {
            if (old) old->endAppearanceTransition();
            vc->endAppearanceTransition();
        }
        vc->didMoveToParentViewController(this);
        didShow(*vc, animated);
    });
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewController* target, bool animated) {
    return popTo(target, animated);
}

// Pops down to target and returns what was removed, lowest first. For A, B, C, D with target B,
// removed is C, D; D is the one that transitions out and C leaves at once.
std::vector<ViewControllerPtr> NavigationController::popTo(const ViewController* target, bool animated) {
    // A copy, because the child list is erased below while the iterator and its index are still in
    // use.
    auto stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const ViewControllerPtr& p) { return p.get() == target; });
    // An unknown target, or one already on top, changes nothing and does not disturb a waiting
    // transition.
    if (it == stack.end() || it + 1 == stack.end()) return {};
    completePendingTransition();
    auto keep = shared_from_this();
    std::vector<ViewControllerPtr> removed(it + 1, stack.end());
    ViewControllerPtr from = removed.back();
    ViewControllerPtr to = *it;
    bool visible = inWindow();
    auto& children = mutableChildren();
    children.erase(children.begin() + (it - stack.begin()) + 1, children.end());
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    // Controllers between the target and the top leave without being seen.
    for (auto& r : removed) {
        if (r == from) continue;
        r->setParentLink(nullptr);
        if (auto rv = r->viewIfLoaded(); rv && rv->superview() == viewIfLoaded().get()) rv->removeFromSuperview();
        r->didMoveToParentViewController(nullptr);
    }
    willShow(*to, animated);
    if (auto v = viewIfLoaded()) {
        auto fromView = from->viewIfLoaded();
        // The revealed view goes under the outgoing one, which stays in front until the transition
        // ends. Without an outgoing view it goes just under the bar.
        if (fromView && fromView->superview() == v.get()) v->insertSubviewBelow(to->view(), fromView.get());
        else v->insertSubviewBelow(to->view(), bar_.get());
        layoutContents();
    }
    refreshBar();
    if (visible) {
        to->beginAppearanceTransition(true, animated);
        from->beginAppearanceTransition(false, animated);
    }
    runTransition(animated, [this, keep, from, to, visible, animated] {
        if (auto fv = from->viewIfLoaded(); fv && fv->superview() == viewIfLoaded().get()) fv->removeFromSuperview();
        // The link is cut here and not with the list edit above, so the outgoing controller still
        // has its parent during the transition.
        from->setParentLink(nullptr);
        if (visible) {
            from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        from->didMoveToParentViewController(nullptr);
        didShow(*to, animated);
    });
    return removed;
}

// The root is never popped: with fewer than two controllers the result is null. Otherwise the
// target is the one below the top, so one controller is removed.
ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
    auto stack = childViewControllers();
    if (stack.size() < 2) return nullptr;
    auto removed = popTo(stack[stack.size() - 2].get(), animated);
    return removed.empty() ? nullptr : removed.back();
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
    auto stack = childViewControllers();
    if (stack.empty()) return {};
    // When the root is already on top, popTo() returns an empty list.
    return popTo(stack.front().get(), animated);
}

// Replaces the whole stack. Controllers are compared with the old stack to find those that leave
// and those that are new, and a transition runs when the top one changes.
void NavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
    completePendingTransition();
    auto keep = shared_from_this();
    vcs.erase(std::remove(vcs.begin(), vcs.end(), nullptr), vcs.end());
    ViewControllerPtr oldTop = topViewController();
    ViewControllerPtr newTop = vcs.empty() ? nullptr : vcs.back();
    // Copied because the child list is cleared below, while the closure still has to tell new
    // controllers from old.
    auto oldStack = childViewControllers();
    bool visible = inWindow();
    // Controllers that leave the stack.
    for (auto& c : oldStack) {
        if (std::find(vcs.begin(), vcs.end(), c) != vcs.end()) continue;
        c->willMoveToParentViewController(nullptr);
        if (c == oldTop && newTop != oldTop) continue;  // leaves with the transition
        c->setParentLink(nullptr);
        if (auto cv = c->viewIfLoaded(); cv && cv->superview() == viewIfLoaded().get()) cv->removeFromSuperview();
        c->didMoveToParentViewController(nullptr);
    }
    auto& children = mutableChildren();
    children.clear();
    for (auto& c : vcs) {
        // A controller has one parent, so it is taken out of another container before it joins
        // this one.
        if (c->parentViewController() && c->parentViewController() != this) c->removeFromParentViewController();
        bool isNew = std::find(oldStack.begin(), oldStack.end(), c) == oldStack.end();
        if (isNew) c->willMoveToParentViewController(this);
        children.push_back(c);
        c->setParentLink(this);
    }
    refreshBar();
    if (newTop == oldTop) return;  // the top stays: no transition, nothing shown
    // The old top may be covered rather than removed. Going from A, B to B, C, B loses its view
    // from the container but keeps its parent link; going to A, C, it leaves altogether.
    bool oldLeaves = oldTop && std::find(vcs.begin(), vcs.end(), oldTop) == vcs.end();
    if (newTop) willShow(*newTop, animated);
    if (auto v = viewIfLoaded(); v && newTop) {
        v->insertSubviewBelow(newTop->view(), bar_.get());
        layoutContents();
    }
    if (visible) {
        if (newTop) newTop->beginAppearanceTransition(true, animated);
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
    }
    runTransition(animated, [this, keep, oldTop, newTop, oldLeaves, visible, oldStack, animated] {
        if (oldTop) {
            if (auto ov = oldTop->viewIfLoaded(); ov && ov->superview() == viewIfLoaded().get()) ov->removeFromSuperview();
            if (oldLeaves) oldTop->setParentLink(nullptr);
        }
        if (visible) {
            if (oldTop) oldTop->endAppearanceTransition();
            if (newTop) newTop->endAppearanceTransition();
        }
        if (oldLeaves) oldTop->didMoveToParentViewController(nullptr);
        if (newTop) {
            if (std::find(oldStack.begin(), oldStack.end(), newTop) == oldStack.end()) newTop->didMoveToParentViewController(this);
            didShow(*newTop, animated);
        }
    });
}

// Drives the swipe back. Both controllers stay in the child list while the finger is down, so an
// abandoned swipe has no list change to undo.
void NavigationController::handleInteractivePop(PanGestureRecognizer& g) {
    auto v = viewIfLoaded();
    if (!v) return;
    switch (g.state()) {
        case GestureState::Began: {
            auto stack = childViewControllers();
            if (stack.size() < 2 || interactive_) return;
            completePendingTransition();
            interactive_ = true;
            interactiveFrom_ = stack.back();
            interactiveTo_ = stack[stack.size() - 2];
            willShow(*interactiveTo_, true);
            // The controller below is put behind the top one so that it can be revealed.
            if (auto fv = interactiveFrom_->viewIfLoaded()) v->insertSubviewBelow(interactiveTo_->view(), fv.get());
            layoutContents();
            if (inWindow()) {
                interactiveFrom_->beginAppearanceTransition(false, true);
                interactiveTo_->beginAppearanceTransition(true, true);
            }
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            if (!interactive_) return;
            auto keep = shared_from_this();
            // The swipe state is moved to locals and cleared before any callback, so code called
            // from here finds no swipe in progress.
            auto from = interactiveFrom_, to = interactiveTo_;
            interactive_ = false;
            interactiveFrom_.reset();
            interactiveTo_.reset();
            bool visible = inWindow();
            // The share of the width covered; a view with no width counts as 0 and so abandons. At
            // 320 points wide, 160 gives 0.5 and is not enough, while 161 completes the pop. A
            // cancelled gesture is abandoned at any distance.
            double progress = v->bounds().width() > 0 ? g.translationInView(v.get()).x / v->bounds().width() : 0;
            if (g.state() == GestureState::Ended && progress > 0.5) {
                auto& children = mutableChildren();
                children.erase(std::remove(children.begin(), children.end(), from), children.end());
                from->willMoveToParentViewController(nullptr);
                if (auto fv = from->viewIfLoaded(); fv && fv->superview() == v.get()) fv->removeFromSuperview();
                from->setParentLink(nullptr);
                // These end the appearance transitions that were begun when the swipe started.
                if (visible) {
                    from->endAppearanceTransition();
                    to->endAppearanceTransition();
                }
                from->didMoveToParentViewController(nullptr);
                // The bar has shown the outgoing item until now; with the list edited, it takes
                // the new top's.
                refreshBar();
                didShow(*to, true);
            } else {
                // Abandoned: the controller below goes away again, the top comes back.
                if (visible) {
                    // Both controllers were already told the opposite when the swipe began, so
                    // each gets a full begin and end pair to reverse it.
                    to->beginAppearanceTransition(false, true);
                    to->endAppearanceTransition();
                    from->beginAppearanceTransition(true, true);
                    from->endAppearanceTransition();
                }
                if (auto tv = to->viewIfLoaded(); tv && tv->superview() == v.get()) tv->removeFromSuperview();
            }
            break;
        }
        default: break;
    }
}

}  // namespace pf
