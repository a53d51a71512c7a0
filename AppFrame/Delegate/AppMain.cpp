/*
 * Builds the application delegate, subscribes it to four life-cycle notifications and only then
 * launches it. The observers are added before didFinishLaunchingWithOptions runs, so a change
 * posted while launching already has a listener. appMain() adds the main run loop and returns 0
 * however that loop ended.
 */
#include "AppFrame/Delegate/AppMain.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"

std::shared_ptr<AppDelegate> AppMain::launch(const pf::Dictionary& launchOptions) {
    auto delegate = std::make_shared<AppDelegate>();
    AppDeployer::setApplicationDelegate(delegate);
    auto& center = pf::NotificationCenter::defaultCenter();
    // The observers capture this weak pointer, so a registration does not keep the delegate alive;
    // once it is gone, lock() gives null and the block does nothing.
    std::weak_ptr<AppDelegate> weak = delegate;
    std::weak_ptr<const void> owner = std::static_pointer_cast<const void>(delegate);
    center.addObserver(owner, pf::kApplicationDidEnterBackgroundNotification, nullptr, [weak](const pf::Notification&) {
        if (auto d = weak.lock()) d->applicationDidEnterBackground();
    });
    center.addObserver(owner, pf::kApplicationWillEnterForegroundNotification, nullptr, [weak](const pf::Notification&) {
        if (auto d = weak.lock()) d->applicationWillEnterForeground();
    });
    center.addObserver(owner, pf::kApplicationDidBecomeActiveNotification, nullptr, [weak](const pf::Notification&) {
        if (auto d = weak.lock()) d->applicationDidBecomeActive();
    });
    center.addObserver(owner, pf::kApplicationWillTerminateNotification, nullptr, [weak](const pf::Notification&) {
        if (auto d = weak.lock()) d->applicationWillTerminate();
    });
    delegate->didFinishLaunchingWithOptions(launchOptions);
    return delegate;
}

int AppMain::appMain(int, char**) {
    // This local holds a reference for as long as the run loop below is running.
    auto delegate = launch();
    pf::RunLoop::main().run();
    return 0;
}
