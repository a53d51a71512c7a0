#pragma once
// Opens screens by URL text: page types register under a key made of a host
// and a path; a URL is parsed into that key and its query parameters; the
// registered type builds a route value from the parameters, and the route
// opens its page through a router made for the source controller. A router
// can also push or present a controller directly, with a completion and a
// veto by the application's RouterDelegate. The class-level lookups find the
// app's main window and the controller on top of everything.
//
// Main thread only.

#include "Cellarbase/Sources/DevKit/Router/RouterParams.h"
#include "Cellarbase/Sources/DevKit/Serialization/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class Router;

class RouterDelegate {
public:
    virtual ~RouterDelegate() = default;
    // A controller here answers the top-controller lookups.
    virtual pf::ViewControllerPtr routerTopViewController() = 0;
    // True stops a push or present before it happens.
    virtual bool routerShouldIntercept(Router& router, pf::ViewController& source,
                                       const pf::ViewControllerPtr& destination) = 0;
    virtual std::string routerRewriteUrl(const std::string& url) = 0;
    virtual void routerOpenFailed(const std::string& url, const pf::Error& error) = 0;
    virtual void routerDidOpen(const std::string& url) = 0;
};

// A route value: opens its page, normally through the router's push,
// present or open.
class RouterUrlGo {
public:
    virtual ~RouterUrlGo() = default;
    virtual void go(Router& router) = 0;
};
using RouterUrlGoPtr = std::shared_ptr<RouterUrlGo>;
using RouterMakeResult = std::variant<RouterUrlGoPtr, pf::Error>;

// A page type: a host and a path, and a maker of route values from the
// parameters (which may fail with an error).
template <class T>
concept RouterUrlDefine = requires {
    { T::host() } -> std::convertible_to<std::string>;
    { T::path() } -> std::convertible_to<std::string>;
};
template <class T>
concept RouterUrlProtocol = RouterUrlDefine<T> && std::derived_from<T, RouterUrlGo> && requires(const RouterParams& p) {
    { T::make(p) } -> std::convertible_to<RouterMakeResult>;
};

inline constexpr const char* kRouterErrorDomain = "RouterError";

class Router {
public:
    // A registered page type.
    struct Route {
        std::string host;
        std::string path;
        std::function<RouterMakeResult(const RouterParams&)> make;
    };

    explicit Router(pf::ViewControllerPtr source);

    // Class level.
    static std::shared_ptr<RouterDelegate>& delegate();
    static std::map<std::string, Route>& routes();
    // Stores the type under the key; without one under host + "/" + path, or
    // the path alone when the host is empty. Registering again replaces.
    template <RouterUrlProtocol T>
    static void registerRoute(const std::optional<std::string>& key = std::nullopt) {
        storeRoute(Route{T::host(), T::path(), [](const RouterParams& p) { return RouterMakeResult(T::make(p)); }},
                   key);
    }
    static std::string routeKey(const std::string& host, const std::string& path);
    static pf::Error makeError(const std::string& message);

    // The key window when it has the normal level, else the first
    // normal-level window, else the key window (or none).
    static pf::WindowPtr keyWindow();
    static pf::ViewControllerPtr topPresentedViewController();
    static pf::ViewControllerPtr topViewController();

    // Router object.
    void openUrl(const std::string& url);
    Router& onCompletion(std::function<void()> completion);
    bool canPush() const;
    void push(const pf::ViewControllerPtr& controller, bool animated);
    void present(const pf::ViewControllerPtr& controller, bool animated);
    void open(const pf::ViewControllerPtr& controller, bool animated);

    const std::function<void()>& completion() const { return completion_; }
    void setCompletion(std::function<void()> c) { completion_ = std::move(c); }
    const std::any& userInfo() const { return userInfo_; }
    void setUserInfo(std::any info) { userInfo_ = std::move(info); }
    bool opened() const { return opened_; }
    void setOpened(bool opened) { opened_ = opened; }
    const pf::ViewControllerPtr& source() const { return source_; }

private:
    static void storeRoute(Route route, const std::optional<std::string>& key);
    bool intercepted(const pf::ViewControllerPtr& controller);
    void pushUnchecked(const pf::ViewControllerPtr& controller, bool animated);
    void presentUnchecked(const pf::ViewControllerPtr& controller, bool animated);

    std::function<void()> completion_;
    std::any userInfo_;
    bool opened_ = false;
    pf::ViewControllerPtr source_;
};

// A sample route of the kit: host "edit", path "empty"; opening it does
// nothing.
struct EditEmptyRouterUrl : RouterUrlGo {
    std::string title;
    std::int64_t age = 0;
    std::optional<bool> done;
    std::optional<float> money;

    static std::string host() { return "edit"; }
    static std::string path() { return "empty"; }
    void go(Router&) override {}
    bool operator==(const EditEmptyRouterUrl& o) const {
        return title == o.title && age == o.age && done == o.done && money == o.money;
    }
    // Keys "title", "age", "done", "money"; the optionals only when present.
    static constexpr auto codingFields() {
        return std::make_tuple(codingField("title", &EditEmptyRouterUrl::title),
                               codingField("age", &EditEmptyRouterUrl::age),
                               codingField("done", &EditEmptyRouterUrl::done),
                               codingField("money", &EditEmptyRouterUrl::money));
    }
};
