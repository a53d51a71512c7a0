/*
 * Checks the order in which view controllers hear that they appear and disappear while being
 * pushed, popped, swiped back, presented and dismissed, and that alerts can be answered through
 * the driver. Probes write into one log that belongs to the fixture. Tests empty it before a step
 * and then compare the whole list, so a missing, extra or misplaced call fails alike. Animated
 * transitions finish as the run loop's virtual clock advances, which lets a test read the log both
 * before and after the end.
 */
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {

// Records its appearance calls as "name:event".
class Probe : public ViewController {
public:
    // The log is borrowed, so it has to outlive the probe. The fixture's log does, as it still
    // exists while TearDown runs the clock and drops the window.
    Probe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_->push_back(name_ + ":load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ":willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ":didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class NavRecorder : public NavigationControllerDelegate {
public:
    std::vector<std::string> events;
    void navigationControllerWillShow(NavigationController&, ViewController& vc, bool) override {
        events.push_back("will");
    }
    void navigationControllerDidShow(NavigationController&, ViewController& vc, bool) override {
        events.push_back("did");
    }
};

class ControllerTest : public fwtest::UITest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<Probe> probe(const std::string& n) { return std::make_shared<Probe>(n, &log); }
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(ControllerTest, PushAndPopRunAppearanceCallsInOrderOnTheClock) {
    auto a = probe("A");
    auto nav = std::make_shared<NavigationController>(a);
    auto rec = std::make_shared<NavRecorder>();
    nav->setDelegate(rec);
    // The delegate is in place before the window takes the controller, so that the root's first
    // showing is recorded too.
    window->setRootViewController(nav);
    EXPECT_EQ(log, (Log{"A:load", "A:willAppear", "A:didAppear"}));
    EXPECT_EQ(rec->events, (Log{"will", "did"}));  // the root's first showing
    rec->events.clear();

    log.clear();
    auto b = probe("B");
    nav->pushViewController(b, true);
    // With the clock still, just the first half has run: the new controller loads and is told
    // first, then the old one. Both did calls wait for the end of the transition, where the old
    // controller comes first.
    EXPECT_EQ(log, (Log{"B:load", "B:willAppear", "A:willDisappear"}));
    RunLoop::main().runFor(kTransitionDuration);
    EXPECT_EQ(log, (Log{"B:load", "B:willAppear", "A:willDisappear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(rec->events, (Log{"will", "did"}));
    EXPECT_EQ(b->parentViewController(), nav.get());

    log.clear();
    // Without animation the whole sequence runs inside the call, so the clock need not move. A
    // logs no second load.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(log, (Log{"A:willAppear", "B:willDisappear", "B:didDisappear", "A:didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays

    // A set that keeps the top tells nobody.
    rec->events.clear();
    nav->setViewControllers({a}, true);
    EXPECT_TRUE(rec->events.empty());
    EXPECT_FALSE(nav->isTransitioning());
}

TEST_F(ControllerTest, InteractiveBackSwipeCompletesOrIsAbandoned) {
    auto a = probe("A");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    // With only the root there is nothing to swipe back to.
    driver.swipeBack();
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(probe("B"), false);
    log.clear();
    // An abandoned swipe has already sent the will calls, so it has to take them back: A, which
    // never fully appeared, gets willDisappear and didDisappear, and B gets willAppear and
    // didAppear. Unlike popViewControllerAnimated, a swipe tells the leaving controller first.
    driver.swipeBack(false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(log, (Log{"B:willDisappear", "A:willAppear", "A:willDisappear", "A:didDisappear", "B:willAppear", "B:didAppear"}));

    log.clear();
    driver.swipeBack(true);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(log, (Log{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
}

TEST_F(ControllerTest, PresentAndDismissCoverThePresenterAndRunCompletions) {
    auto a = probe("A");
    window->setRootViewController(a);
    log.clear();
    auto c = probe("C");
    bool presented = false, dismissed = false;
    a->presentViewController(c, true, [&] { presented = true; });
    EXPECT_EQ(a->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), a.get());
    RunLoop::main().runFor(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log, (Log{"C:load", "C:willAppear", "A:willDisappear", "A:didDisappear", "C:didAppear"}));

    // Presenting again while presenting does nothing.
    a->presentViewController(probe("D"), false);
    EXPECT_EQ(a->presentedViewController(), c);

    log.clear();
    // Called on the presented controller itself. Without animation the completion has run by the
    // time the call returns.
    c->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log, (Log{"C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(c->presentingViewController(), nullptr);
}

TEST_F(ControllerTest, AlertsAreReadAndAnsweredThroughTheDriver) {
    auto alert = AlertController::make(std::string("Delete?"), std::string("It goes for good."));
    std::string picked;
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [&] { picked = "cancel"; }});
    alert->addAction({"Delete", AlertActionStyle::Destructive, [&] { picked = "delete"; }});
    alert->addTextField([](TextField& f) { f.setPlaceholder("Name"); });
    root->presentViewController(alert, true);
    // The presentation is animated, so the clock has to pass its duration before the alert is
    // looked up.
    driver.run(kTransitionDuration);
    ASSERT_EQ(driver.topAlert(), alert.get());
    EXPECT_EQ(alert->message(), "It goes for good.");
    ASSERT_TRUE(driver.typeText(driver.findByText("Name"), "x1"));
    EXPECT_EQ(alert->textFields()[0]->text(), "x1");
    ASSERT_TRUE(driver.tap(driver.findByText("Delete")));
    EXPECT_EQ(picked, "delete");
    EXPECT_EQ(driver.topAlert(), nullptr);
    // With the alert gone the driver reports failure instead of running an action.
    EXPECT_FALSE(driver.tapAlertAction("Cancel"));
}
