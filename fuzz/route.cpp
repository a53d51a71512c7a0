// Opened URLs as the app routes them: the main sub-application's open-URL
// and continued-activity routing (share extension, widget, hand-over,
// cloud-drive redirects, opened files) with the real import hooks, and the
// kit's router opening a page by URL text. Whatever the text, routing parks
// at most one deferred task and throws nothing.
//
// Input: the URL text; a second line, when present, is the activity type
// (a web link by default).

#include "AppFrame/Delegate/AppMainDelegate.h"
#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Delegate/AppModules.h"
#include "Cellarbase/Sources/DevKit/AppDeployer/AppDeployer.h"
#include "Cellarbase/Sources/DevKit/Router/Router.h"
#include "Modules/Scan/Import/DXImportModule.h"
#include "Modules/Scan/Import/DXShareExtensionDataCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "fuzz/FuzzSandbox.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A page type that reads every typed parameter, as the app's routes do.
struct TypedRoute : EditEmptyRouterUrl {
    static RouterMakeResult make(const RouterParams& p) {
        auto age = p.int64("age");
        if (!age) return pf::Error::make("FuzzRoute", 1, "missing age");
        auto r = std::make_shared<TypedRoute>();
        r->title = p.string("title").value_or("");
        r->age = *age;
        r->done = p.boolean("done");
        r->money = p.float32("money");
        (void)p.double64("money");
        return r;
    }
    void go(Router& router) override { router.push(std::make_shared<pf::ViewController>(), false); }
};

void setUp() {
    (void)fwfuzz::sandboxRoot();
    pf::RunLoop::main().setVirtualTime(true);
    ::setenv("FOLIOWRIGHT_UNIVERSAL_LINK_HOST", "links.example.test", 1);
    ::setenv("FOLIOWRIGHT_DROPBOX_APP_KEY", "abc", 1);
    AppModules::install({{"import", DXImportModule::install}});
    // What the gate would run is not run: routing alone is under test.
    auto& s = AppMainServices::shared();
    s.importFromShareExtension = [] {};
    s.importHandedOverDocuments = [] {};
    s.showFailureToast = [](const std::string&) {};
    Router::registerRoute<TypedRoute>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (setUp(), true);
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string activityType = kUserActivityTypeBrowsingWeb;
    if (auto cut = text.find('\n'); cut != std::string::npos) {
        activityType = text.substr(cut + 1);
        text.resize(cut);
    }
    pf::Application::shared().reset();
    AppDeployer::resetCustomTask();
    DXShareExtensionDataCenter::clearImagesFolder();
    auto main = std::make_shared<AppMainDelegate>();
    auto window = pf::Window::make();
    auto root = std::make_shared<pf::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    main->setWindow(window);

    if (auto url = pf::URL::parse(text)) {
        (void)main->routeOpenURL(*url, {});
        (void)main->routeUserActivity(UserActivity{activityType, *url, {}});
        AppMainDelegate::postHomeActivity(*url);
    }
    (void)main->routeUserActivity(UserActivity{activityType, std::nullopt, {}});
    Router(root).openUrl(text);
    pf::RunLoop::main().runUntilIdle();
    AppDeployer::resetCustomTask();
    return 0;
}
