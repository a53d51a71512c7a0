#pragma once
// Lifecycle tracking for every view controller: the recorded state
// (vf_state), ordered observers that receive the controller's events
// (vf_observers), and the finished event (vf_viewDidFinish) once a
// controller has left the screen for good (popped or dismissed, not merely
// covered). ViewLifecycler::install() puts the tracker into the base
// controller's lifecycle hook, once per process.
//
// Main thread only.

#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class ViewLifecycleState : std::int64_t { none = 0, didLoad = 1, willAppear = 2, didAppear = 3,
                                               willDisappear = 4, didDisappear = 5, didFinish = 6 };
// Nothing for a raw value outside 0…6.
std::optional<ViewLifecycleState> makeViewLifecycleState(std::int64_t raw);

class ViewLifecycleProtocol {
public:
    virtual ~ViewLifecycleProtocol() = default;
    virtual void vf_viewDidLoad() = 0;
    virtual void vf_viewWillAppear(bool animated) = 0;
    virtual void vf_viewDidAppear(bool animated) = 0;
    virtual void vf_viewWillDisappear(bool animated) = 0;
    virtual void vf_viewDidDisappear(bool animated) = 0;
    virtual void vf_viewDidFinish() = 0;
    virtual ViewLifecycleState vf_state() const = 0;
    virtual void setVf_state(ViewLifecycleState s) = 0;
    virtual const std::vector<std::shared_ptr<ViewLifecycleProtocol>>& vf_observers() = 0;
    virtual void setVf_observers(std::vector<std::shared_ptr<ViewLifecycleProtocol>> o) = 0;
    virtual pf::ViewPtr view() = 0;
};
using ViewLifecycleObserverPtr = std::shared_ptr<ViewLifecycleProtocol>;

class ViewLifecycleDelegateProtocol {
public:
    virtual ~ViewLifecycleDelegateProtocol() = default;
    // True: this controller is never reported as finished.
    virtual bool vf_shouldIgnoreFinish(pf::ViewController& vc) = 0;
};

// The entry point and a ready-made observer that mirrors the state it sees.
class ViewLifecycler : public ViewLifecycleProtocol {
public:
    ViewLifecycler() = default;

    // Stores the delegate, then installs the tracking (only the first call installs).
    static void install(std::weak_ptr<ViewLifecycleDelegateProtocol> delegate);
    static void install();
    static bool isInstalled();

    static inline std::weak_ptr<ViewLifecycleDelegateProtocol> delegate;
    static std::vector<std::string>& ignoredClassNames();
    static inline std::vector<std::function<void(pf::ViewController&)>> finishHandlers;
    static const std::vector<std::string>& defaultIgnoredClassNames();

    pf::ViewPtr view() override;
    void setView(pf::ViewPtr v) { view_ = std::move(v); viewMade_ = true; }
    virtual pf::ViewPtr makeView();
    void vf_viewDidAppear(bool) override { state_ = ViewLifecycleState::didAppear; }
    void vf_viewDidDisappear(bool) override { state_ = ViewLifecycleState::didDisappear; }
    void vf_viewWillAppear(bool) override { state_ = ViewLifecycleState::willAppear; }
    void vf_viewWillDisappear(bool) override { state_ = ViewLifecycleState::willDisappear; }
    void vf_viewDidLoad() override { state_ = ViewLifecycleState::didLoad; }
    void vf_viewDidFinish() override { state_ = ViewLifecycleState::didFinish; }
    ViewLifecycleState vf_state() const override { return state_; }
    void setVf_state(ViewLifecycleState s) override { state_ = s; }
    const std::vector<ViewLifecycleObserverPtr>& vf_observers() override { return observers_; }
    void setVf_observers(std::vector<ViewLifecycleObserverPtr> o) override { observers_ = std::move(o); }

private:
    pf::ViewPtr view_;
    bool viewMade_ = false;
    ViewLifecycleState state_ = ViewLifecycleState::none;
    std::vector<ViewLifecycleObserverPtr> observers_;
};

// Added to every view controller.
ViewLifecycleState vf_state(const pf::ViewController& vc);
void setVf_state(pf::ViewController& vc, ViewLifecycleState s);
const std::vector<ViewLifecycleObserverPtr>& vf_observers(pf::ViewController& vc);
void setVf_observers(pf::ViewController& vc, std::vector<ViewLifecycleObserverPtr> observers);
// Delivers the finished event: state 6, observers, children (depth first), handlers.
void vf_viewDidFinish(pf::ViewController& vc);

// Appends observers and brings them up to date with the host's state.
void vf_addObserver(pf::ViewController& host, const ViewLifecycleObserverPtr& observer);
void vf_addObservers(pf::ViewController& host, const std::vector<ViewLifecycleObserverPtr>& observers);
void vf_addObserver(ViewLifecycleProtocol& host, const ViewLifecycleObserverPtr& observer);
void vf_addObservers(ViewLifecycleProtocol& host, const std::vector<ViewLifecycleObserverPtr>& observers);
