#pragma once
// View controllers: the lazily loaded root view, the five appearance calls in
// their true order, child controllers, and modal presentation.
//
// Appearance: beginAppearanceTransition(appearing) sends viewWillAppear or
// viewWillDisappear, endAppearanceTransition() the matching did-call; the
// containers of this toolkit (window, navigation controller, presentation)
// call them, and a plain container forwards them to its children. Events are
// sent only while the controller's view is in a window. Animated
// transitions take kTransitionDuration on the main run loop's clock;
// unanimated ones finish inside the call.
//
// A process-wide lifecycle hook (installLifecycleHook, accepted once) sees
// every controller's events after the controller's own method ran.

#include "Platform/UI/Application.h"
#include "Platform/UI/View.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class ViewController;
class NavigationController;
class UserActivity;
class BarButtonItem;
using ViewControllerPtr = std::shared_ptr<ViewController>;
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

inline constexpr double kTransitionDuration = 0.35;

enum class ModalPresentationStyle { FullScreen, OverFullScreen, PageSheet, FormSheet, Popover, Custom };
enum class LargeTitleDisplayMode { Automatic, Always, Never };

struct NavigationItem {
    std::string title;
    BarButtonItemPtr leftBarButtonItem;
    BarButtonItemPtr rightBarButtonItem;
    std::vector<BarButtonItemPtr> rightBarButtonItems;
    ViewPtr titleView;
    bool hidesBackButton = false;
    LargeTitleDisplayMode largeTitleDisplayMode = LargeTitleDisplayMode::Automatic;
};

// Sees the lifecycle events of every controller.
class ViewControllerLifecycleHook {
public:
    virtual ~ViewControllerLifecycleHook() = default;
    virtual void viewDidLoad(ViewController& vc) {}
    virtual void viewWillAppear(ViewController& vc, bool animated) {}
    virtual void viewDidAppear(ViewController& vc, bool animated) {}
    virtual void viewWillDisappear(ViewController& vc, bool animated) {}
    virtual void viewDidDisappear(ViewController& vc, bool animated) {}
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    virtual std::string className() const;

    // The root view, loaded on first use (loadView, then viewDidLoad).
    ViewPtr view();
    ViewPtr viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    void setView(ViewPtr v);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Appearing or appeared.
    bool isAppearing() const { return appearState_ == 1 || appearState_ == 2; }
    // Passes appearance calls on to children (all whose views are inside
    // this controller's view; a navigation controller: its top only).
    virtual void forwardAppearanceBegin(bool appearing, bool animated);
    virtual void forwardAppearanceEnd();

    std::string title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); navigationItem_.title = title_; }
    NavigationItem& navigationItem() { return navigationItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }

    // Children.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    void addChildViewController(const ViewControllerPtr& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest navigation controller above this one.
    NavigationController* navigationController() const;
    // Tab bars are not modelled: always none.
    ViewController* tabBarController() const { return nullptr; }

    // Presentation. The presenter is the outermost container of this
    // controller; presenting while it already presents does nothing.
    void presentViewController(const ViewControllerPtr& vc, bool animated, std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or, when it presents nothing,
    // itself from its presenter.
    void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    ViewControllerPtr presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Status bar.
    // The status-bar questions. Their base answers can be replaced process-wide
    // (the platform's method exchange, see statusBarHook); controllers that
    // override a question keep their own answer.
    virtual StatusBarStyle preferredStatusBarStyle() const {
        const auto& h = statusBarHook();
        return h.style ? h.style(*this) : StatusBarStyle::Default;
    }
    virtual bool prefersStatusBarHidden() const {
        const auto& h = statusBarHook();
        return h.hidden ? h.hidden(*this) : false;
    }
    virtual ViewController* childViewControllerForStatusBarStyle() const {
        const auto& h = statusBarHook();
        return h.childForStyle ? h.childForStyle(*this) : nullptr;
    }
    struct StatusBarHook {
        std::function<StatusBarStyle(const ViewController&)> style;
        std::function<bool(const ViewController&)> hidden;
        std::function<ViewController*(const ViewController&)> childForStyle;
    };
    // Set once, on the main thread, before controllers are asked.
    static StatusBarHook& statusBarHook() {
        static StatusBarHook hook;
        return hook;
    }
    void setNeedsStatusBarAppearanceUpdate();
    int statusBarUpdateCount() const { return statusBarUpdates_; }

    TraitCollection traitCollection() const;
    virtual void traitCollectionDidChange(const TraitCollection& previous) {}
    // Tells this controller, its children and what it presents.
    void propagateTraitChange(const TraitCollection& previous);

    // Objects attached by key (the platform's associated objects).
    void setAssociatedObject(const std::string& key, std::any value);
    const std::any* associatedObject(const std::string& key) const;

    // The activity this screen offers the system (search, suggestions).
    std::shared_ptr<UserActivity> userActivity;

    // The lifecycle hook; a second installation is refused (returns false).
    static bool installLifecycleHook(std::shared_ptr<ViewControllerLifecycleHook> hook);
    static ViewControllerLifecycleHook* lifecycleHook();
    static void resetLifecycleHookForTesting();

    // Internal to containers: links set by presentation and window roots.
    void setParentLink(ViewController* p) { parent_ = p; }
    void setPresentationLinks(ViewControllerPtr presented, ViewController* presenting);
    void setBeingPresented(bool b) { beingPresented_ = b; }
    void setBeingDismissed(bool b) { beingDismissed_ = b; }

protected:
    // Lets a container add a child without moving it (navigation stacks).
    std::vector<ViewControllerPtr>& mutableChildren() { return children_; }

private:
    ViewController* outermost();
    ViewPtr view_;
    bool loading_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    bool hidesBottomBar_ = false;
    ViewController* parent_ = nullptr;
    std::vector<ViewControllerPtr> children_;
    ViewControllerPtr presented_;
    ViewController* presenting_ = nullptr;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    bool beingPresented_ = false, beingDismissed_ = false;
    int appearState_ = 0;  // 0 disappeared, 1 appearing, 2 appeared, 3 disappearing
    bool appearAnimated_ = false;
    int statusBarUpdates_ = 0;
    std::map<std::string, std::any> associated_;
};

// A bar button: a title or image with an action, or a custom view.
class BarButtonItem {
public:
    enum class Style { Plain, Done };
    BarButtonItem() = default;
    explicit BarButtonItem(ViewPtr customView) : customView(std::move(customView)) {}
    BarButtonItem(std::string title, std::function<void()> action) : title(std::move(title)), action(std::move(action)) {}
    std::string title;
    ImagePtr image;
    ViewPtr customView;
    Style style = Style::Plain;
    std::optional<Color> tintColor;
    bool enabled = true;
    std::function<void()> action;
};

}  // namespace pf
