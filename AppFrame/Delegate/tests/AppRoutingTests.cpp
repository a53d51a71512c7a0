/*
 * Sends links, files, quick actions and user activities to the app's routing and checks the answer
 * given, the open type recorded and the deferred task parked. The fixture swaps the service hooks
 * for recorders that append a name to a list. Routing parks work in the process-wide task gate,
 * and opening the gate afterwards shows what would have run. Each table row begins with a reset
 * gate and a new main sub-application, so a task left by one row cannot pass for the next one's.
 */
#include "AppFrame/Delegate/AppDelegate.h"

#include "AppFrame/Delegate/AppMainServices.h"
#include "AppFrame/Widget/DXWidgetKitManager.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UI/Application.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using pf::RunLoop;

// Every neighbour hook records what it was asked to do, so a row can check
// which deferred task ran.
class AppRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setVirtualTime(true);
        pf::Application::shared().reset();
        AppDeployer::resetCustomTask();
        // The link host and the Dropbox key come from the environment. With the key "abc", the
        // redirect scheme that Dropbox uses is "db-abc", which one of the opened URLs below
        // carries.
        setenv("FOLIOWRIGHT_UNIVERSAL_LINK_HOST", "links.example.test", 1);
        setenv("FOLIOWRIGHT_DROPBOX_APP_KEY", "abc", 1);
        // Copied before the hooks are replaced, both for the tear-down and for the test that puts
        // real hooks back.
        saved = AppMainServices::shared();
        auto& s = AppMainServices::shared();
        s.importFromShareExtension = [this] { ran.push_back("import"); };
        s.importHandedOverDocuments = [this] { ran.push_back("handover"); };
        // Fixed answers keep these two conditions independent of what happens to be on disk.
        s.hasHandOverFolders = [] { return true; };
        s.hasPendingInboxFiles = [] { return false; };
        // The recorded name carries the flag, so a row can tell the album import from a plain
        // capture although both open the camera.
        s.makeScanCamera = [this](bool importOnce, std::shared_ptr<DXImageFolderVirtual>) {
            ran.push_back(importOnce ? "camera+import" : "camera");
            return std::make_shared<pf::ViewController>();
        };
        s.setPendingChallenge = [this](bool) { ran.push_back("challenge"); };
        // Redirects and toasts have lists of their own because runGate clears the task list, while
        // these two are counted after a whole table has run.
        s.handleDropboxRedirect = [this](const pf::URL&) { dropbox.push_back("dropbox"); };
        s.showFailureToast = [this](const std::string& text) { toasts.push_back(text); };
        activityObserver = pf::NotificationCenter::defaultCenter().addObserver(
            kHomeActivityNotification, nullptr, [this](const pf::Notification&) { ran.push_back("activity"); });
        // The library holds a single document named "A&B". The preview link spells it "A%26B", so
        // the lookup succeeds only if the query value is percent-decoded.
        DXWidgetKitManager::setLibraryProvider([] {
            return std::vector<DXWidgetLibraryItem>{{DXWidgetLibraryItem::Kind::Document, {"A&B", std::nullopt, false, nullptr}, {}}};
        });
        DXWidgetKitManager::setPreviewPresenter([this](const DXWidgetLibraryDocument& d) { ran.push_back("preview:" + d.name); });

        pdf = sandbox.root() / "in.pdf";
        text = sandbox.root() / "notes.txt";
        pf::file::writeAtomically(pdf, "%PDF-1.4");
        pf::file::writeAtomically(text, "hello");
    }
    void TearDown() override {
        // The recording hooks capture this fixture, so they are taken out here, before the fixture
        // is destroyed and before the run loop is drained.
        AppMainServices::shared() = saved;
        pf::NotificationCenter::defaultCenter().removeObserver(activityObserver);
        DXWidgetKitManager::setLibraryProvider(nullptr);
        DXWidgetKitManager::setPreviewPresenter(nullptr);
        unsetenv("FOLIOWRIGHT_UNIVERSAL_LINK_HOST");
        unsetenv("FOLIOWRIGHT_DROPBOX_APP_KEY");
        AppDeployer::resetCustomTask();
        pf::Application::shared().reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().setVirtualTime(false);
    }
    // A main sub-application with a window showing a plain root screen.
    std::shared_ptr<AppMainDelegate> makeMain() {
        // Builds the delegate directly, without a launch, so no launch step parks a task or sets
        // the open type.
        auto main = std::make_shared<AppMainDelegate>();
        auto window = pf::Window::make();
        window->setRootViewController(std::make_shared<pf::ViewController>());
        window->makeKeyAndVisible();
        main->setWindow(window);
        return main;
    }
    // Opens the gate and reports the tasks that ran.
    std::vector<std::string> runGate() {
        // Clearing first means that only work released by the gate is reported. The virtual second
        // leaves room for tasks that start after a short delay.
        ran.clear();
        AppDeployer::startCustomTask();
        RunLoop::main().runFor(1);
        return ran;
    }

    fwtest::TempSandbox sandbox;
    AppMainServices saved;
    std::vector<std::string> ran, dropbox, toasts;
    pf::ObserverId activityObserver = 0;
    std::filesystem::path pdf, text;
};

// One opened URL and what it should lead to. The answer is the routing's return value and does not
// say whether a task was parked: the PDF row parks an import and still answers false.
struct Row {
    std::string request;
    std::string openType;
    std::vector<std::string> task;
    bool answer;
};

TEST_F(AppRoutingTest, OpenedURLs) {
    const Row rows[] = {
        {"dxwidget://preview?name=A%26B", "widget", {"preview:A&B"}, true},
        {"file://" + pdf.string(), "copy_to", {"import"}, false},
        {"file://" + text.string(), "normal", {}, false},  // refused: nothing parked
        {"foliowright.zaza-ext://import", "share", {"import"}, true},
        {"foliowright-plus://lead?from=menu", "lead", {"handover"}, true},
        {"https://example.com/page", "normal", {}, false},
        {"db-abc://1/connect?code=x", "normal", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        AppDeployer::resetCustomTask();
        auto main = makeMain();
        EXPECT_EQ(main->routeOpenURL(*pf::URL::parse(row.request), {}), row.answer);
        EXPECT_EQ(main->openType(), row.openType);
        EXPECT_EQ(runGate(), row.task);
    }
    // These counts cover all seven rows together: exactly one redirect was handed on and exactly
    // one failure toast was shown.
    EXPECT_EQ(dropbox.size(), 1u);
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(AppRoutingTest, QuickActionsAndActivities) {
    struct ShortcutRow {
        std::string type;
        std::vector<std::string> task;
        bool answer;
    } shortcuts[] = {{"album_import", {"camera+import"}, true}, {"photo_capture", {"camera"}, true}, {"unknown", {}, false}};
    for (const auto& row : shortcuts) {
        SCOPED_TRACE(row.type);
        AppDeployer::resetCustomTask();
        auto main = makeMain();
        // Made anew for each row, so a "not found" message from an earlier row cannot satisfy a
        // later check.
        pf::ConsoleCapture console;
        // Starts empty so that a completion handler that was never called differs from one called
        // with false. It is compared right after routing, so the handler has to be called before
        // routing returns.
        std::optional<bool> answer;
        main->routeShortcutItem({row.type, "title"}, [&](bool ok) { answer = ok; });
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(main->openType(), "3DTouch");  // for every quick action, known or not
        EXPECT_EQ(console.contains("shortcut router not found"), !row.answer);
        EXPECT_EQ(runGate(), row.task);
    }

    // One user activity and its expected result. The web rows pin down the link match: "challenge"
    // and "challenge/42" are accepted, while "challengeX", plain http and another host are refused
    // with nothing parked.
    struct ActivityRow {
        std::string type, link, openType;
        std::vector<std::string> task;
        bool answer;
    } activities[] = {
        {"quillstack.app.shortcut.scan", "", "siri", {"camera"}, true},
        {kUserActivityTypeBrowsingWeb, "https://links.example.test/ulink/challenge", "normal", {"challenge"}, true},
        {kUserActivityTypeBrowsingWeb, "https://links.example.test/ulink/challenge/42", "normal", {"challenge"}, true},
        {kUserActivityTypeBrowsingWeb, "https://links.example.test/ulink/challengeX", "normal", {}, false},
        {kUserActivityTypeBrowsingWeb, "https://links.example.test/ulink/activity_image_page.html?id=1", "normal", {"activity"}, true},
        {kUserActivityTypeBrowsingWeb, "https://links.example.test/ulink/other", "normal", {}, false},
        {kUserActivityTypeBrowsingWeb, "http://links.example.test/ulink/challenge", "normal", {}, false},
        {kUserActivityTypeBrowsingWeb, "https://evil.example.test/ulink/challenge", "normal", {}, false},
        {kUserActivityTypeBrowsingWeb, "", "normal", {}, false},
        {"some.other.activity", "", "normal", {}, false},
    };
    for (const auto& row : activities) {
        SCOPED_TRACE(row.type + " " + row.link);
        AppDeployer::resetCustomTask();
        auto main = makeMain();
        // An empty link in the table stands for an activity that carries no web page at all.
        UserActivity activity{row.type, row.link.empty() ? std::nullopt : pf::URL::parse(row.link), {}};
        EXPECT_EQ(main->routeUserActivity(activity), row.answer);
        EXPECT_EQ(main->openType(), row.openType);
        EXPECT_EQ(runGate(), row.task);
    }
}

TEST_F(AppRoutingTest, LastParkedTaskWinsAndTheAppAlwaysAnswersYes) {
    auto app = std::make_shared<AppDelegate>();
    auto main = app->mainDelegate();
    auto window = pf::Window::make();
    window->setRootViewController(std::make_shared<pf::ViewController>());
    window->makeKeyAndVisible();
    main->setWindow(window);

    EXPECT_TRUE(app->openURL(*pf::URL::parse("dxwidget://preview?name=A%26B"), {}));
    // The gate keeps a single task, so this quick action displaces the preview parked by the link
    // above. The run then reports "camera" alone.
    main->routeShortcutItem({"photo_capture", ""}, nullptr);
    EXPECT_EQ(main->openType(), "3DTouch");
    EXPECT_EQ(runGate(), std::vector<std::string>{"camera"});

    // No sub-application knows these, yet the platform hears YES.
    EXPECT_TRUE(app->openURL(*pf::URL::parse("https://example.com/x"), {}));
    EXPECT_TRUE(app->continueUserActivity({kUserActivityTypeBrowsingWeb, std::nullopt, {}}, nullptr));
}

TEST_F(AppRoutingTest, OpenedFilesGetUniqueInboxNamesAndAReplacedImportIsParkedAgain) {
    auto main = makeMain();
    auto& s = AppMainServices::shared();
    s.copyOpenedFile = saved.copyOpenedFile;  // the real copy into the inbox
    // The set-up's fixed "no" would hide the copied files, and the return to the foreground at the
    // end depends on finding them.
    s.hasPendingInboxFiles = saved.hasPendingInboxFiles;
    auto image = sandbox.root() / "photo.jpg";
    pf::file::writeAtomically(image, "first");
    ASSERT_FALSE(main->routeOpenURL(pf::URL::fileURL(image), {}));
    // The same path is opened twice with different contents. That shows the second copy took the
    // next free name, 1.jpg, and left 0.jpg as it was.
    pf::file::writeAtomically(image, "second");
    main->routeOpenURL(pf::URL::fileURL(image), {});
    auto inbox = DXShareExtensionInboxPath();
    EXPECT_EQ(pf::file::readText(inbox / "0.jpg"), std::optional<std::string>("first"));
    EXPECT_EQ(pf::file::readText(inbox / "1.jpg"), std::optional<std::string>("second"));

    // A widget link replaces the parked import; the files wait in the inbox
    // and the next return to the foreground imports them.
    main->routeOpenURL(*pf::URL::parse("dxwidget://preview?name=A%26B"), {});
    EXPECT_EQ(runGate(), std::vector<std::string>{"preview:A&B"});
    main->enterBackground();
    RunLoop::main().runFor(5);
    // Drops the preview recorded by the first gate run, so the final check sees only what the
    // return to the foreground caused.
    ran.clear();
    main->resumeFromBackground();
    RunLoop::main().runFor(1);
    // Two files are waiting but a single import is expected, as one import task serves the whole
    // inbox.
    EXPECT_EQ(ran, std::vector<std::string>{"import"});
}

}  // namespace
