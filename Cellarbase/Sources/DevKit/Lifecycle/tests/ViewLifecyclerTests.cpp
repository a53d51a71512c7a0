/*
 * Drives real controllers through window, navigation and modal changes and checks the stored
 * states, the observers and the finished events. The fixture installs a fresh hook for each test
 * and records finished class names through a handler. States are compared as numbers, from 0 for
 * none to 6 for didFinish. Finishing is posted to the main loop, so a test must run the loop
 * before it looks at the finished list.
 */
#include "Cellarbase/Sources/DevKit/Lifecycle/ViewLifecycler.h"
#include "Platform/Foundation/Console.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

using namespace pf;

namespace {

class ScreenA : public ViewController {};
class ScreenB : public ViewController {};
class ScreenC : public ViewController {};
// A name the tracker ignores.
class UIDocumentPickerViewController : public ViewController {};

class IgnoreNavigation : public ViewLifecycleDelegateProtocol {
public:
    // Turns down navigation controllers only, and only once a test has set the flag.
    bool vf_shouldIgnoreFinish(ViewController& vc) override { return ignoreNavigation && dynamic_cast<NavigationController*>(&vc); }
    bool ignoreNavigation = false;
};

class LifecycleTest : public fwtest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The hook slot refuses a second hook, so one left by an earlier test has to go before
        // install.
        ViewController::resetLifecycleHookForTesting();
        // The fixture holds the strong reference; ViewLifecycler keeps only a weak one.
        delegate = std::make_shared<IgnoreNavigation>();
        ViewLifecycler::install(delegate);
        ViewLifecycler::finishHandlers.clear();
        ViewLifecycler::finishHandlers.push_back([this](ViewController& vc) { finished.push_back(vc.className()); });
    }
    void TearDown() override {
        // The handler captures this test object and the list is static, so it is emptied before
        // the object goes away.
        ViewLifecycler::finishHandlers.clear();
        UITest::TearDown();
        ViewController::resetLifecycleHookForTesting();
    }
    // Replacing the fixture's root finishes it; forget that.
    void setRoot(const ViewControllerPtr& vc) {
        // Putting the controller in the window also makes it appear, which is why the tests find
        // state 3 right after this.
        window->setRootViewController(vc);
        RunLoop::main().runUntilIdle();
        finished.clear();
    }
    static int state(const ViewControllerPtr& vc) { return int(vf_state(*vc)); }
    std::shared_ptr<IgnoreNavigation> delegate;
    std::vector<std::string> finished;
};

}  // namespace

TEST_F(LifecycleTest, PopFinishesThePoppedScreenOnTheNextTurn) {
    auto a = std::make_shared<ScreenA>();
    auto nav = std::make_shared<NavigationController>(a);
    setRoot(nav);
    EXPECT_EQ(state(a), 3);
    auto b = std::make_shared<ScreenB>();
    nav->pushViewController(b, true);
    // The push is animated, so the did-events arrive only when the transition time has passed.
    RunLoop::main().runFor(kTransitionDuration);
    EXPECT_EQ(state(a), 5);
    EXPECT_EQ(state(b), 3);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(finished.empty());  // A is covered, not gone

    ConsoleCapture console;
    // Without animation both controllers complete their transition inside the call. ScreenB is at
    // 5 at once, but its step to 6 waits for the next turn of the loop.
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(state(b), 5);
    EXPECT_EQ(state(a), 3);
    EXPECT_TRUE(finished.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(state(b), 6);
    EXPECT_EQ(finished, std::vector<std::string>{"ScreenB"});
    EXPECT_TRUE(console.contains("ScreenB vc finished"));
}

TEST_F(LifecycleTest, DismissFinishesThePresentedAndItsStack) {
    auto a = std::make_shared<ScreenA>();
    setRoot(a);
    auto c = std::make_shared<ScreenC>();
    a->presentViewController(c, false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(state(a), 5);
    EXPECT_TRUE(finished.empty());  // A presents C; the window root never finishes
    c->dismissViewController(false);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(finished, std::vector<std::string>{"ScreenC"});

    // A presented navigation controller: its children finish first, then it.
    finished.clear();
    auto inner = std::make_shared<ScreenB>();
    auto nav = std::make_shared<NavigationController>(inner);
    a->presentViewController(nav, false);
    nav->dismissViewController(false);
    RunLoop::main().runUntilIdle();
    // The inner ScreenB has a parent, so its own disappearance does not finish it. It is reported
    // once, through the navigation controller, whose handlers run after those of its children.
    EXPECT_EQ(finished, (std::vector<std::string>{"ScreenB", "NavigationController"}));
    EXPECT_EQ(state(inner), 6);

    // The delegate and the ignored names keep others from finishing.
    finished.clear();
    delegate->ignoreNavigation = true;
    // Ignoring the navigation controller silences its ScreenB as well, because the walk down to
    // the children never starts.
    auto nav2 = std::make_shared<NavigationController>(std::make_shared<ScreenB>());
    a->presentViewController(nav2, false);
    nav2->dismissViewController(false);
    // Ignored by its class name alone; the delegate would let it through.
    auto picker = std::make_shared<UIDocumentPickerViewController>();
    a->presentViewController(picker, false);
    picker->dismissViewController(false);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(finished.empty());
}

TEST_F(LifecycleTest, ObserversFollowTheirHostInOrder) {
    auto vc = std::make_shared<ScreenA>();
    auto first = std::make_shared<ViewLifecycler>();
    auto second = std::make_shared<ViewLifecycler>();
    EXPECT_EQ(state(vc), 0);
    vc->loadViewIfNeeded();
    vf_addObserver(*vc, first);
    EXPECT_EQ(first->vf_state(), ViewLifecycleState::didLoad);  // received did-load at once
    // Takes the controller through will-appear and did-appear, and first receives both as events.
    window->setRootViewController(vc);
    vf_addObserver(*vc, second);
    EXPECT_EQ(second->vf_state(), ViewLifecycleState::didAppear);  // took the state only
    // Replaces the whole list, which drops first.
    setVf_observers(*vc, {second});
    // Starts a disappearance without ending it, so the state stops at willDisappear.
    vc->beginAppearanceTransition(false, false);
    EXPECT_EQ(first->vf_state(), ViewLifecycleState::didAppear);  // removed: skipped
    EXPECT_EQ(second->vf_state(), ViewLifecycleState::willDisappear);
    EXPECT_EQ(makeViewLifecycleState(7), std::nullopt);
    EXPECT_EQ(makeViewLifecycleState(6), ViewLifecycleState::didFinish);
    // A second install keeps the one hook.
    auto* hook = ViewController::lifecycleHook();
    ViewLifecycler::install();
    EXPECT_EQ(ViewController::lifecycleHook(), hook);
}
