/*
 * Drives the router through its public calls and checks what a recording delegate, sample pages
 * and the controller tree end up holding. The sample pages record into function-level statics,
 * which outlive the route values, so the fixture empties them and the route table before each
 * test. Tests that must run without a delegate set it to null themselves. The parameter and coding
 * tests use no fixture, since they touch none of that shared state.
 */
#include "Cellarbase/Sources/DevKit/Router/Router.h"

#include "Cellarbase/Sources/DevKit/Serialization/JSONTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/tests/UITestFixture.h"

#include <gtest/gtest.h>

namespace {

// The sample route made from the query; "age" is required.
struct EditRoute : EditEmptyRouterUrl {
    // Holds copies of the base part of each opened route, so a test can read the fields after the
    // route value is gone.
    static std::vector<EditEmptyRouterUrl>& opened() {
        static std::vector<EditEmptyRouterUrl> list;
        return list;
    }
    // Only "age" can fail the maker. A missing title becomes empty text, while "done" and "money"
    // stay unset when absent or unconvertible.
    static RouterMakeResult make(const RouterParams& p) {
        auto age = p.int64("age");
        if (!age) return pf::Error::make("EditRoute", 1, "missing age");
        auto r = std::make_shared<EditRoute>();
        r->title = p.string("title").value_or("");
        r->age = *age;
        r->done = p.boolean("done");
        r->money = p.float32("money");
        return r;
    }
    void go(Router&) override { opened().push_back(*this); }
};

// Counts its openings in a static, since the router builds the route value itself and a test has
// no instance to ask.
struct HostOnlyRoute : RouterUrlGo {
    static std::string host() { return "home"; }
    static std::string path() { return ""; }
    static int& count() {
        static int n = 0;
        return n;
    }
    static RouterMakeResult make(const RouterParams&) { return std::make_shared<HostOnlyRoute>(); }
    void go(Router&) override { ++count(); }
};

// Inherits make, so the maker registered for this type builds a HostOnlyRoute, and opening it
// raises the same counter.
struct PathOnlyRoute : HostOnlyRoute {
    static std::string host() { return ""; }
    static std::string path() { return "settings"; }
};

// With its fields untouched this delegate changes nothing: a null top lets the lookups continue,
// intercept lets showings through, and an empty rewrite returns the URL as it came.
class RecordingDelegate : public RouterDelegate {
public:
    pf::ViewControllerPtr routerTopViewController() override { return top; }
    bool routerShouldIntercept(Router&, pf::ViewController&, const pf::ViewControllerPtr&) override {
        ++interceptAsks;
        return intercept;
    }
    std::string routerRewriteUrl(const std::string& url) override { return rewrite ? rewrite(url) : url; }
    void routerOpenFailed(const std::string& url, const pf::Error& error) override {
        failures.push_back({url, error});
    }
    void routerDidOpen(const std::string& url) override { opened.push_back(url); }

    pf::ViewControllerPtr top;
    bool intercept = false;
    int interceptAsks = 0;
    std::function<std::string(const std::string&)> rewrite;
    std::vector<std::pair<std::string, pf::Error>> failures;
    std::vector<std::string> opened;
};

class RouterTest : public fwtest::UITest {
protected:
    // The base set-up runs first. The route table and the delegate are class-level, so anything
    // left by an earlier test would otherwise leak into this one.
    void SetUp() override {
        UITest::SetUp();
        Router::routes().clear();
        EditRoute::opened().clear();
        HostOnlyRoute::count() = 0;
        delegate = std::make_shared<RecordingDelegate>();
        Router::delegate() = delegate;
    }
    // Undoes the class-level state before the base fixture is torn down, so no route or delegate
    // stays behind for other tests.
    void TearDown() override {
        Router::delegate() = nullptr;
        Router::routes().clear();
        UITest::TearDown();
    }
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(RouterTest, RegistrationKeysComeFromHostAndPathUnlessGiven) {
    Router::registerRoute<EditRoute>();
    Router::registerRoute<HostOnlyRoute>();
    Router::registerRoute<PathOnlyRoute>();
    Router::registerRoute<EditRoute>(std::string("custom/key"));
    // Falls back to "edit/empty", which is already registered, so five registrations leave four
    // keys.
    Router::registerRoute<EditRoute>(std::string(""));  // an empty key counts as none
    std::vector<std::string> keys;
    for (const auto& [k, v] : Router::routes()) keys.push_back(k);
    // The map iterates in sorted order, not in order of registration. "home/" keeps its slash
    // because the host is not empty, whereas an empty host gives the bare path "settings".
    EXPECT_EQ(keys, (std::vector<std::string>{"custom/key", "edit/empty", "home/", "settings"}));
}

TEST_F(RouterTest, UrlsOpenTheirRoutesOrReportWhy) {
    Router::registerRoute<EditRoute>();
    Router::registerRoute<HostOnlyRoute>(std::string("home"));
    Router::registerRoute<PathOnlyRoute>();
    struct Case {
        const char* url;
        const char* failure;  // nullptr: opens
    } cases[] = {
        {"edit/empty?title=a&age=3", nullptr},
        {"app://edit/empty?title=b&age=4", nullptr},  // the parsed "/empty" is stripped
        {"app://home", nullptr},
        {"settings", nullptr},
        {"app://nothing/here", "page not found"},
        {"edit/other?age=1", "page not found"},
        {"has space", "invalid url"},
        {"edit/empty?title=c", "page error: missing age"},
    };
    for (const auto& c : cases) {
        delegate->failures.clear();
        delegate->opened.clear();
        // Made anew for each case, so the console check sees the output of this URL alone.
        pf::ConsoleCapture console;
        Router(root).openUrl(c.url);
        if (!c.failure) {
            EXPECT_TRUE(delegate->failures.empty()) << c.url;
            EXPECT_EQ(delegate->opened, std::vector<std::string>{c.url});
        } else {
            ASSERT_EQ(delegate->failures.size(), 1u) << c.url;
            const auto& e = delegate->failures[0].second;
            EXPECT_EQ(e.domain, "RouterError");
            EXPECT_EQ(e.code, -1);
            EXPECT_EQ(e.localizedDescription(), c.failure) << c.url;
            EXPECT_TRUE(delegate->opened.empty());
            // rfind from position 0 tests for a prefix: a console line is expected when the maker
            // fails, and none for a bad URL or an unknown page.
            EXPECT_EQ(console.contains("page error: "), std::string(c.failure).rfind("page error", 0) == 0);
        }
    }
    // Two of the edit URLs open. The one without an age fails in the maker, before go could record
    // it.
    ASSERT_EQ(EditRoute::opened().size(), 2u);
    EXPECT_EQ(EditRoute::opened()[0].title, "a");
    EXPECT_EQ(EditRoute::opened()[0].age, 3);
    EXPECT_EQ(EditRoute::opened()[1].title, "b");
    EXPECT_EQ(HostOnlyRoute::count(), 2);
}

TEST_F(RouterTest, LaterQueryItemsWinAndBareItemsRemove) {
    Router::registerRoute<EditRoute>();
    Router(root).openUrl("edit/empty?age=1&age=2&done=true&money=2.5");
    ASSERT_EQ(EditRoute::opened().size(), 1u);
    EXPECT_EQ(EditRoute::opened()[0].age, 2);
    EXPECT_EQ(EditRoute::opened()[0].done, true);
    EXPECT_EQ(EditRoute::opened()[0].money, 2.5f);
    // The bare "age" removes the earlier age=1, so the maker finds no age and fails.
    Router(root).openUrl("edit/empty?age=1&age");
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].second.localizedDescription(), "page error: missing age");
}

TEST_F(RouterTest, TheDelegateRewritesUrlsBeforeParsing) {
    Router::registerRoute<EditRoute>();
    delegate->rewrite = [](const std::string&) { return std::string("edit/empty?age=9"); };
    // This text contains spaces, which would be an invalid URL if it were parsed, so an opened
    // page shows that the rewrite came first.
    Router(root).openUrl("anything at all");
    ASSERT_EQ(EditRoute::opened().size(), 1u);
    EXPECT_EQ(EditRoute::opened()[0].age, 9);
    // The delegate is told the rewritten URL, not the one passed in.
    EXPECT_EQ(delegate->opened, std::vector<std::string>{"edit/empty?age=9"});
}

TEST_F(RouterTest, FailuresWithoutADelegateAreSilent) {
    Router::delegate() = nullptr;
    pf::ConsoleCapture console;
    Router(root).openUrl("has space");
    Router(root).openUrl("missing/page");
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(RouterParamsTest, TypedReadsConvertWholeTextsOnly) {
    // "big" is beyond the 64-bit maximum of 9223372036854775807, and "sign" has no digits after
    // its '-'.
    RouterParams p{{{"n", "42"}, {"neg", "-7"}, {"plus", "+5"}, {"space", " 1"}, {"letter", "1a"}, {"empty", ""},
                    {"exp", "1e3"}, {"tail", "1.5 "}, {"t", "true"}, {"T", "TRUE"}, {"f", "false"},
                    {"big", "99999999999999999999"}, {"sign", "-"}}};
    EXPECT_EQ(p.int64("n"), 42);
    EXPECT_EQ(p.int64("neg"), -7);
    EXPECT_EQ(p.int64("plus"), 5);
    // "exp" is refused here because the integer read stops at the 'e', though the floating-point
    // reads below turn the same text into 1000.
    for (const char* bad : {"space", "letter", "empty", "big", "sign", "missing", "exp"})
        EXPECT_EQ(p.int64(bad), std::nullopt) << bad;
    EXPECT_EQ(p.double64("exp"), 1000.0);
    EXPECT_EQ(p.float32("exp"), 1000.0f);
    EXPECT_EQ(p.double64("space"), std::nullopt);
    EXPECT_EQ(p.double64("tail"), std::nullopt);
    EXPECT_EQ(p.double64("empty"), std::nullopt);
    EXPECT_EQ(p.boolean("t"), true);
    EXPECT_EQ(p.boolean("f"), false);
    EXPECT_EQ(p.boolean("T"), std::nullopt);
    EXPECT_EQ(p.string("n"), "42");
    EXPECT_EQ(p.string("missing"), std::nullopt);
}

TEST_F(RouterTest, PushNeedsANavigationControllerAndOpenFallsBackToPresent) {
    Router::delegate() = nullptr;
    int completions = 0;
    Router router(root);
    router.onCompletion([&] { ++completions; });
    EXPECT_FALSE(router.canPush());
    // The root has no navigation controller, so this push shows nothing and leaves opened false.
    router.push(std::make_shared<pf::ViewController>(), false);
    EXPECT_FALSE(router.opened());
    auto page = std::make_shared<pf::ViewController>();
    router.open(page, false);
    EXPECT_TRUE(router.opened());
    EXPECT_EQ(root->presentedViewController(), page);
    // Lets the run loop turn before counting, so a completion delivered late is included. One is
    // expected for the two calls, as the push showed nothing.
    pf::RunLoop::main().runFor(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(RouterTest, PushInsideANavigationControllerCompletesAfterTheTransition) {
    Router::delegate() = nullptr;
    auto first = std::make_shared<pf::ViewController>();
    auto nav = std::make_shared<pf::NavigationController>(first);
    // The source now sits inside a navigation controller in the window, which gives the router
    // something to push on.
    window->setRootViewController(nav);
    int completions = 0;
    Router router(first);
    router.onCompletion([&] { ++completions; }).push(std::make_shared<pf::ViewController>(), true);
    // The opened flag is set as soon as the push is made, while the completion waits for the
    // animation; hence the run loop goes 0.01 past its duration.
    EXPECT_TRUE(router.opened());
    EXPECT_EQ(completions, 0);
    pf::RunLoop::main().runFor(pf::kTransitionDuration + 0.01);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(RouterTest, AnInterceptingDelegateStopsEveryShowing) {
    delegate->intercept = true;
    int completions = 0;
    Router router(root);
    router.onCompletion([&] { ++completions; });
    router.present(std::make_shared<pf::ViewController>(), false);
    router.open(std::make_shared<pf::ViewController>(), false);
    pf::RunLoop::main().runFor(1);
    EXPECT_FALSE(router.opened());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // One question for present and one for open: open must not ask again when it falls back to
    // presenting.
    EXPECT_EQ(delegate->interceptAsks, 2);
}

TEST_F(RouterTest, KeyWindowPrefersNormalLevelWindows) {
    Router::delegate() = nullptr;
    auto alert = pf::Window::make();
    alert->setWindowLevel(pf::kWindowLevelAlert);
    alert->makeKeyAndVisible();
    // The alert window is key but not at normal level, so the lookup passes it over for the
    // fixture's window.
    EXPECT_EQ(Router::keyWindow(), window);
    window->setWindowLevel(pf::kWindowLevelStatusBar);
    EXPECT_EQ(Router::keyWindow(), alert);  // no normal window: the key window anyway
}

TEST_F(RouterTest, TopControllersFollowPresentationsAndOneNavigationLevel) {
    Router::delegate() = nullptr;
    auto p = std::make_shared<pf::ViewController>();
    root->presentViewController(p, false);
    auto a = std::make_shared<pf::ViewController>();
    auto b = std::make_shared<pf::ViewController>();
    auto q = std::make_shared<pf::NavigationController>(a);
    q->pushViewController(b, false);
    p->presentViewController(q, false);
    // The chain is root, p, q. The first lookup stops at the navigation controller q, and the
    // second goes on to b, the last controller of its stack.
    EXPECT_EQ(Router::topPresentedViewController(), q);
    EXPECT_EQ(Router::topViewController(), b);

    auto shortcut = std::make_shared<pf::ViewController>();
    // The presentations are still in place, so getting the shortcut from both lookups shows that
    // the delegate's answer comes before any walk.
    delegate->top = shortcut;
    Router::delegate() = delegate;
    EXPECT_EQ(Router::topPresentedViewController(), shortcut);
    EXPECT_EQ(Router::topViewController(), shortcut);
}

TEST(EditEmptyRouterUrlTest, CodesItsFieldsAndComparesAllFour) {
    EditEmptyRouterUrl a;
    a.title = "t";
    a.age = 2;
    // The unset optionals are left out, and "age" comes before "title" because the JSON object
    // sorts its keys.
    EXPECT_EQ(JSONTool::toJson(a), R"({"age":2,"title":"t"})");
    // A false value is still a value: it is written and read back, unlike an unset one, so the
    // round trip must keep the difference.
    a.done = false;
    auto back = JSONTool::fromJson<EditEmptyRouterUrl>(*JSONTool::toJson(a));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, a);
    EditEmptyRouterUrl b = a;
    // The copy differs in money alone, which is enough to make the two unequal.
    b.money = 1.5f;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(EditEmptyRouterUrl::host(), "edit");
    EXPECT_EQ(EditEmptyRouterUrl::path(), "empty");
}

}  // namespace
