/*
 * Turns the lifecycle callbacks of view controllers into a stored state and calls to observers,
 * and works out when a controller is gone for good. The installed LifecycleHook receives the
 * callbacks and passes them through notify; state and observers are kept on the controller as
 * associated objects. After a did-disappear, isFinished decides, and a later main-loop turn runs
 * vf_viewDidFinish down the tree of children. Nothing is tracked until install has run.
 */
#include "Cellarbase/Sources/DevKit/Lifecycle/ViewLifecycler.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"

#include <algorithm>

using namespace pf;

namespace {

constexpr const char* kObserversKey = "vf_observers";
constexpr const char* kStateKey = "vf_state";

using Observers = std::vector<ViewLifecycleObserverPtr>;

// The notifier of one event: store the state, then tell each observer.
template <class F>
void notify(ViewController& vc, ViewLifecycleState state, F send) {
    // Stored before the observers are called, so one that reads the controller's vf_state sees the
    // new value.
    setVf_state(vc, state);
    // A copy, so an observer may change the controller's list during the loop. The change counts
    // from the next event.
    Observers observers = vf_observers(vc);
    for (auto& o : observers) send(*o);
}

// Asked after a did-disappear; the tests rule out controllers that are only covered or must not be
// reported. A controller with a parent is left out because vf_viewDidFinish reaches it through the
// parent. The delegate comes last, so it is asked only about controllers that passed all the other
// tests.
bool isFinished(ViewController& vc) {
    if (vc.presentedViewController()) return false;
    if (auto w = Application::shared().keyWindow(); w && w->rootViewController().get() == &vc) return false;
    if (auto* nav = vc.navigationController()) {
        auto stack = nav->viewControllers();
        auto it = std::find_if(stack.begin(), stack.end(), [&](const ViewControllerPtr& p) { return p.get() == &vc; });
        if (it != stack.end() && it != stack.begin()) return false;
    }
    if (vc.parentViewController()) return false;
    const auto& ignored = ViewLifecycler::ignoredClassNames();
    if (std::find(ignored.begin(), ignored.end(), vc.className()) != ignored.end()) return false;
    if (auto d = ViewLifecycler::delegate.lock(); d && d->vf_shouldIgnoreFinish(vc)) return false;
    return true;
}

class LifecycleHook : public ViewControllerLifecycleHook {
public:
    void viewDidLoad(ViewController& vc) override {
        notify(vc, ViewLifecycleState::didLoad, [](ViewLifecycleProtocol& o) { o.vf_viewDidLoad(); });
    }
    void viewWillAppear(ViewController& vc, bool a) override {
        notify(vc, ViewLifecycleState::willAppear, [a](ViewLifecycleProtocol& o) { o.vf_viewWillAppear(a); });
    }
    void viewDidAppear(ViewController& vc, bool a) override {
        notify(vc, ViewLifecycleState::didAppear, [a](ViewLifecycleProtocol& o) { o.vf_viewDidAppear(a); });
    }
    void viewWillDisappear(ViewController& vc, bool a) override {
        notify(vc, ViewLifecycleState::willDisappear, [a](ViewLifecycleProtocol& o) { o.vf_viewWillDisappear(a); });
    }
    void viewDidDisappear(ViewController& vc, bool a) override {
        notify(vc, ViewLifecycleState::didDisappear, [a](ViewLifecycleProtocol& o) { o.vf_viewDidDisappear(a); });
        if (!isFinished(vc)) return;
        // Reported on a later turn, after the disappearance has completed.
        auto keep = vc.shared_from_this();
        // The block owns the controller, which a pop or dismissal may have released everywhere
        // else by the time it runs.
        RunLoop::main().async([keep] {
            consoleLine(keep->className() + " vc finished");
            vf_viewDidFinish(*keep);
        });
    }
};

bool gInstalled = false;

}  // namespace

std::optional<ViewLifecycleState> makeViewLifecycleState(std::int64_t raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<ViewLifecycleState>(raw);
}

const std::vector<std::string>& ViewLifecycler::defaultIgnoredClassNames() {
    static const std::vector<std::string> names = {
        "BTGBaseViewController", "UICompatibilityInputViewController", "UIPredictionViewController",
        "UISystemInputAssistantViewController", "UICandidateViewController", "ICDocCamViewController",
        "DOCRemoteViewController", "_UIResilientRemoteViewContainerViewController",
        "UIDocumentPickerViewController", "UIDocumentBrowserViewController"};
    return names;
}

std::vector<std::string>& ViewLifecycler::ignoredClassNames() {
    // A changeable copy of the defaults. isFinished compares whole class names with it, so a
    // subclass with another name is not covered by its base's entry.
    static std::vector<std::string> names = defaultIgnoredClassNames();
    return names;
}

void ViewLifecycler::install(std::weak_ptr<ViewLifecycleDelegateProtocol> d) {
    // Replaced on each call, even when the hook is already in place. The reference is weak, so the
    // caller must keep the delegate alive; once it has gone, isFinished carries on without asking.
    delegate = std::move(d);
    install();
}

void ViewLifecycler::install() {
    // Installed once: a second call changes nothing (the hook slot refuses it).
    if (ViewController::installLifecycleHook(std::make_shared<LifecycleHook>())) gInstalled = true;
}

// The flag is never cleared here, so the hook slot is checked too in case it has been emptied
// since.
bool ViewLifecycler::isInstalled() { return gInstalled && ViewController::lifecycleHook(); }

ViewPtr ViewLifecycler::view() {
    // A separate flag rather than a null test, so a null view given to setView, or returned by
    // makeView, is kept and not made again.
    if (!viewMade_) {
        view_ = makeView();
        viewMade_ = true;
    }
    return view_;
}

ViewPtr ViewLifecycler::makeView() { return pf::makeView<View>(); }

ViewLifecycleState vf_state(const ViewController& vc) {
    // The pointer form of any_cast gives null for a value of another type, which then reads as
    // none, like a missing value.
    if (auto* a = vc.associatedObject(kStateKey))
        if (auto s = std::any_cast<ViewLifecycleState>(a)) return *s;
    return ViewLifecycleState::none;
}

void setVf_state(ViewController& vc, ViewLifecycleState s) { vc.setAssociatedObject(kStateKey, s); }

const Observers& vf_observers(ViewController& vc) {
    if (auto* a = vc.associatedObject(kObserversKey))
        if (auto o = std::any_cast<Observers>(a)) return *o;
    // Stores an empty list on the first read, so that there is an object to return a reference to.
    // The reference points into the controller's storage, so copy the list before doing anything
    // that may replace it.
    vc.setAssociatedObject(kObserversKey, Observers{});
    return *std::any_cast<Observers>(vc.associatedObject(kObserversKey));
}

void setVf_observers(ViewController& vc, Observers observers) { vc.setAssociatedObject(kObserversKey, std::move(observers)); }

void vf_viewDidFinish(ViewController& vc) {
    // Keeps the controller alive while observers and handlers run, since they may drop the last
    // other reference. It must already be owned by a shared_ptr.
    auto keep = vc.shared_from_this();
    notify(vc, ViewLifecycleState::didFinish, [](ViewLifecycleProtocol& o) { o.vf_viewDidFinish(); });
    // Loops over a copy because callbacks may change the children. Each child completes this whole
    // function, handlers included, before the handlers run for its parent: for a navigation
    // controller holding ScreenB they see ScreenB first, then the navigation controller.
    for (auto& child : std::vector<ViewControllerPtr>(vc.childViewControllers())) vf_viewDidFinish(*child);
    // Copied so that a handler may add or remove handlers while the loop runs.
    auto handlers = ViewLifecycler::finishHandlers;
    for (auto& h : handlers)
        if (h) h(vc);
}

namespace {
template <class Host, class GetState, class GetObs, class SetObs>
void addObservers(Host& host, const Observers& added, GetState state, GetObs get, SetObs set) {
    // The extended list is stored before the new observers are called, so one that looks at its
    // host from the callback finds itself in it.
    Observers all = get(host);
    all.insert(all.end(), added.begin(), added.end());
    set(host, std::move(all));
    ViewLifecycleState s = state(host);
    for (auto& o : added) {
        if (!o) continue;
        // Only did-load is replayed as an event. With a host at didAppear, the new observer just
        // takes the value 3 and gets no earlier callbacks, so setup placed in vf_viewDidLoad does
        // not run for it.
        if (s == ViewLifecycleState::didLoad) o->vf_viewDidLoad();
        else o->setVf_state(s);
    }
}
}  // namespace

void vf_addObservers(ViewController& host, const Observers& observers) {
    addObservers(host, observers, [](ViewController& h) { return vf_state(h); },
                 [](ViewController& h) { return vf_observers(h); },
                 [](ViewController& h, Observers o) { setVf_observers(h, std::move(o)); });
}

void vf_addObserver(ViewController& host, const ViewLifecycleObserverPtr& observer) { vf_addObservers(host, {observer}); }

void vf_addObservers(ViewLifecycleProtocol& host, const Observers& observers) {
    addObservers(host, observers, [](ViewLifecycleProtocol& h) { return h.vf_state(); },
                 [](ViewLifecycleProtocol& h) { return h.vf_observers(); },
                 [](ViewLifecycleProtocol& h, Observers o) { h.setVf_observers(std::move(o)); });
}

void vf_addObserver(ViewLifecycleProtocol& host, const ViewLifecycleObserverPtr& observer) { vf_addObservers(host, {observer}); }
