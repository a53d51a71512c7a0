/*
 * Opens pages from URLs or from view controllers handed in directly. openUrl lets the delegate
 * rewrite the text, looks up a route by host and path, builds the page from the query and hands it
 * this router, through which it can push, present or open. Those three ask the delegate for
 * permission before they touch the source controller. The route table and the delegate are shared
 * by all routers, so routes must be stored before a URL can find them.
 */
#include "Cellarbase/Sources/DevKit/Router/Router.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/NavigationController.h"

namespace {

constexpr const char* kInvalidUrl = "invalid url";
constexpr const char* kPageNotFound = "page not found";
constexpr const char* kPageErrorPrefix = "page error: ";

}  // namespace

Router::Router(pf::ViewControllerPtr source) : source_(std::move(source)) {}

// Returned by reference, so assigning to the result replaces the delegate for every router.
std::shared_ptr<RouterDelegate>& Router::delegate() {
    static std::shared_ptr<RouterDelegate> d;
    return d;
}

std::map<std::string, Router::Route>& Router::routes() {
    static std::map<std::string, Route> table;
    return table;
}

// Host "shop" with path "item" gives "shop/item"; without a host the path alone is the key.
std::string Router::routeKey(const std::string& host, const std::string& path) {
    if (!host.empty()) return path.empty() ? host : host + "/" + path;
    return path;
}

// An explicit key that is not empty wins over host and path. Storing under a key already in use
// replaces the earlier route.
void Router::storeRoute(Route route, const std::optional<std::string>& key) {
    std::string k;
    if (key && !key->empty()) {
        k = *key;
    } else if (!route.host.empty()) {
        k = route.host + "/" + route.path;  // even when the path is empty
    } else {
        k = route.path;
    }
    routes()[k] = std::move(route);
}

pf::Error Router::makeError(const std::string& message) { return pf::Error::make(kRouterErrorDomain, -1, message); }

void Router::openUrl(const std::string& text) {
    // This copy keeps the delegate alive to the end of the call, even if a page replaces it
    // meanwhile.
    auto d = delegate();
    const std::string url = d ? d->routerRewriteUrl(text) : text;
    auto parsed = pf::URL::parse(url);
    if (!parsed) {
        if (d) d->routerOpenFailed(url, makeError(kInvalidUrl));
        return;
    }
    // A URL with a host parses its path with a leading "/"; without
    // stripping it no route registered under host + "/" + path could ever
    // be opened by its URL.
    std::string path = parsed->path();
    if (!parsed->host().empty() && !path.empty() && path.front() == '/') path.erase(0, 1);
    auto it = routes().find(routeKey(parsed->host(), path));
    if (it == routes().end()) {
        if (d) d->routerOpenFailed(url, makeError(kPageNotFound));
        return;
    }
    RouterParams params;
    // The last item of a name decides, and one without a value removes it: a=1, a=2, b=3 and then
    // a bare b leave just a=2.
    for (const auto& item : parsed->queryItems()) {
        if (item.value) {
            params.params[item.name] = *item.value;
        } else {
            params.params.erase(item.name);
        }
    }
    RouterMakeResult made = it->second.make(params);
    if (auto* error = std::get_if<pf::Error>(&made)) {
        const std::string message = kPageErrorPrefix + error->localizedDescription();
        pf::consoleLine(message);
        if (d) d->routerOpenFailed(url, makeError(message));
        return;
    }
    auto route = std::get<RouterUrlGoPtr>(made);
    if (route) route->go(*this);
    if (d) d->routerDidOpen(url);
}

// Call it before opening, since the callback is read at that moment; it then stays set for later
// openings too.
Router& Router::onCompletion(std::function<void()> completion) {
    completion_ = std::move(completion);
    return *this;
}

bool Router::canPush() const { return source_ && source_->navigationController() != nullptr; }

bool Router::intercepted(const pf::ViewControllerPtr& controller) {
    auto d = delegate();
    return d && source_ && d->routerShouldIntercept(*this, *source_, controller);
}

// Without a navigation controller the delegate is not even asked, and the completion does not run.
void Router::push(const pf::ViewControllerPtr& controller, bool animated) {
    if (!canPush() || intercepted(controller)) return;
    pushUnchecked(controller, animated);
}

void Router::present(const pf::ViewControllerPtr& controller, bool animated) {
    if (!source_ || intercepted(controller)) return;
    presentUnchecked(controller, animated);
}

// Asks the delegate once for either way of opening; the unchecked variants exist so that it is not
// asked again.
void Router::open(const pf::ViewControllerPtr& controller, bool animated) {
    if (!source_ || intercepted(controller)) return;
    if (canPush()) {
        pushUnchecked(controller, animated);
    } else {
        presentUnchecked(controller, animated);
    }
}

void Router::pushUnchecked(const pf::ViewControllerPtr& controller, bool animated) {
    source_->navigationController()->pushViewController(controller, animated);
    // The push's animation transaction ends after the transition (or at the
    // end of this turn when unanimated); its completion runs then.
    if (completion_) {
        // The run loop gets a copy, so the callback does not depend on the router still existing.
        auto completion = completion_;
        if (animated) {
            pf::RunLoop::main().asyncAfter(pf::kTransitionDuration, completion);
        } else {
            pf::RunLoop::main().async(completion);
        }
    }
    // Reached only past all checks, so a refused opening leaves the flag as it was.
    opened_ = true;
}

void Router::presentUnchecked(const pf::ViewControllerPtr& controller, bool animated) {
    source_->presentViewController(controller, animated, completion_);
    opened_ = true;
}
