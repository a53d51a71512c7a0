#pragma once
// A navigation controller: a stack of controllers under a navigation bar.
//
// push, pop, pop-to and set run the appearance calls of the controllers
// that leave and come, tell the delegate (will show at the start, did show
// when the transition ends, not at all when a set leaves the top as it was),
// and take kTransitionDuration when animated. A new request first finishes
// a running transition. The interactive back swipe is a left-edge pan
// (interactivePopGestureRecognizer): without a delegate it starts only with
// two or more controllers; past half the width it pops, otherwise the
// transition is cancelled and the top stays.

#include "Platform/Graphics/AttributedString.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShow(NavigationController& nav, ViewController& vc, bool animated) {}
    virtual void navigationControllerDidShow(NavigationController& nav, ViewController& vc, bool animated) {}
};

struct BarAppearance {
    std::optional<Color> backgroundColor;
    ImagePtr shadowImage;
    TextAttributes titleTextAttributes;
};

class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});
    std::optional<Color> barTintColor;
    bool translucent = true;
    TextAttributes titleTextAttributes;
    std::optional<BarAppearance> standardAppearance, scrollEdgeAppearance;

    ImagePtr backgroundImage() const { return background_; }
    void setBackgroundImage(ImagePtr i) { background_ = std::move(i); }
    ImagePtr shadowImage() const { return shadow_; }
    void setShadowImage(ImagePtr i) { shadow_ = std::move(i); }

    // Shows an item: its title and bar buttons; a back button when asked.
    void showItem(NavigationItem* item, bool showBack, std::function<void()> back);
    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    // The views of the items shown (custom views or buttons made for them).
    View* leftItemView() const { return left_.get(); }
    View* rightItemView() const { return right_.get(); }
    // The item's own title view, shown in place of the title label.
    View* titleItemView() const { return titleView_.get(); }

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) const override;

private:
    ViewPtr viewFor(const BarButtonItemPtr& item);
    ImagePtr background_, shadow_;
    std::shared_ptr<Label> title_;
    ViewPtr left_, right_, titleView_;
    std::map<const BarButtonItem*, ViewPtr> madeViews_;
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(ViewControllerPtr root);
    ~NavigationController() override;

    std::vector<ViewControllerPtr> viewControllers() const { return childViewControllers(); }
    ViewControllerPtr topViewController() const;
    ViewControllerPtr visibleViewController() const;

    virtual void pushViewController(const ViewControllerPtr& vc, bool animated);
    virtual ViewControllerPtr popViewControllerAnimated(bool animated);
    virtual std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
    virtual std::vector<ViewControllerPtr> popToViewController(const ViewController* vc, bool animated);
    virtual void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated);

    std::weak_ptr<NavigationControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<ScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer() const { return popGesture_; }
    bool isTransitioning() const { return pendingFinish_ != nullptr || interactive_; }

    void loadView() override;
    void forwardAppearanceBegin(bool appearing, bool animated) override;
    void forwardAppearanceEnd() override;

    // Lays out the bar and the top controller's view (the container calls it).
    void layoutContents();
    // Finishes a running animated transition now.
    void completePendingTransition();

private:
    class ContainerView;
    bool inWindow() const;
    // The pops share this, so overriding one pop does not reach the others.
    std::vector<ViewControllerPtr> popTo(const ViewController* vc, bool animated);
    void runTransition(bool animated, std::function<void()> finish);
    void handleInteractivePop(PanGestureRecognizer& g);
    void refreshBar();
    void willShow(ViewController& vc, bool animated);
    void didShow(ViewController& vc, bool animated);

    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
    std::function<void()> pendingFinish_;
    std::uint64_t pendingTimer_ = 0;
    bool interactive_ = false;
    bool shownOnce_ = false, announceOnEnd_ = false;
    ViewControllerPtr interactiveFrom_, interactiveTo_;
};

}  // namespace pf
