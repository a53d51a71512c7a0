/*
 * Runs the version kit against a local server and checks three results: the status, the stored
 * online version and the requests the server received. Each fixture test sets the app version, and
 * where needed the stored version and the server's answer, then starts a check. Answers arrive on
 * another thread, so expected changes are polled for, while expected silence is checked after a
 * short pause. The last two tests need no server.
 */
#include "WVVersionKit/WVVersionKit.h"

#include "AppFrame/Network/tests/LocalServer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kKey = "0123456789abcdefghijABCDEFGHIJ0123456789";

// Polls every 5 ms until the condition holds, and gives up after the time limit. The condition is
// tested before the clock, so it runs at least once.
bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class WVVersionKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main bundle outlives the fixture, so its version is saved here and put back in
        // TearDown for the tests that follow.
        savedVersion = pf::Bundle::main().shortVersionString();
        server.Post("/appsOnlineVersions", [this](const httplib::Request&, httplib::Response& res) {
            // Handlers run on the server's thread, hence the atomic status and the locked body.
            // The two are set separately, so answer should be called while no request is being
            // served.
            res.status = answerStatus.load();
            std::lock_guard lock(mutex);
            res.set_content(answerBody, "application/json");
        });
        server.Post("/reportAppChannelVersion", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server.start();
        kit = WVVersionKit::create(WVHTTPClient::create(server.baseURL(), kKey));
    }
    void TearDown() override { pf::Bundle::main().setShortVersionString(savedVersion); }

    void answer(int status, const std::string& body) {
        answerStatus = status;
        std::lock_guard lock(mutex);
        answerBody = body;
    }
    static std::string online() {
        // The fallback text makes a missing value visible in a failed comparison.
        return pf::UserDefaults::standard().objectForKey(WVVersionKit::kOnlineVersionKey).asString("<none>");
    }
    // The check's answer is handled on a background thread; negative checks
    // give it a moment to go wrong.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    fwtest::TempSandbox sandbox;
    // What the server's handler reads outlives the server, whose thread may
    // still be answering the last request while the fixture is torn down.
    std::mutex mutex;
    std::atomic<int> answerStatus{200};
    // The default answer is 1.0, so tests that run the app as 1.1 get a newer build.
    std::string answerBody = "{\"data\":{\"version\":\"1.0\"}}";
    fwtest::LocalServer server;
    // Declared after the server, so the kit is destroyed before it.
    std::shared_ptr<WVVersionKit> kit;
    std::string savedVersion;
};

TEST_F(WVVersionKitTest, FirstLaunchFetchesStoresAndReportsANewerBuild) {
    pf::Bundle::main().setShortVersionString("1.1");
    kit->checkVersion(std::string("DEV-UUID"));
    EXPECT_EQ(kit->versionStatus(), WVVersionStatus::unchecked);
    // The kit stores the version and sets the status before it sends the report, so once the
    // report is counted both can be checked without waiting.
    ASSERT_TRUE(waitFor([&] { return server.count("/reportAppChannelVersion") == 1; }));
    EXPECT_EQ(kit->versionStatus(), WVVersionStatus::newer);
    EXPECT_EQ(online(), "1.0");

    const std::string package = *pf::Bundle::main().bundleIdentifier();
    auto requests = server.requests();
    // The order is fixed: the report is only sent while handling the answer to the first request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/appsOnlineVersions");
    EXPECT_EQ(pf::json::parse(requests[0].body),
              std::optional<pf::Value>(pf::Dictionary{{"app_dist_channel", "appstore"}, {"app_package_name", package}}));
    EXPECT_EQ(pf::json::parse(requests[1].body),
              std::optional<pf::Value>(pf::Dictionary{{"app_dist_channel", "appstore"},
                                                      {"app_uuid", "DEV-UUID"},
                                                      {"app_package_name", package},
                                                      {"app_version", "1.1"}}));
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_EQ(r.header("x-api-key"), kKey);
    }
}

// Both cases end at the comparison with the stored value. In the second, "9" has fewer digits than
// "10", so the app is older. One pause after the loop covers both.
TEST_F(WVVersionKitTest, StoredVersionNotOlderThanTheAppSendsNothing) {
    struct Case {
        const char* app;
        const char* stored;
        WVVersionStatus status;
    } cases[] = {{"2.9", "2.9", WVVersionStatus::same}, {"2.9", "2.10", WVVersionStatus::older}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " vs " + c.stored);
        pf::Bundle::main().setShortVersionString(c.app);
        pf::UserDefaults::standard().setString(c.stored, WVVersionKit::kOnlineVersionKey);
        kit->checkVersion(std::string("U"));
        EXPECT_EQ(kit->versionStatus(), c.status);
    }
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WVVersionKitTest, NewerBuildReportsOnlyWhenStillNewerThanTheFreshAnswer) {
    pf::Bundle::main().setShortVersionString("3.0");
    pf::UserDefaults::standard().setString("2.9", WVVersionKit::kOnlineVersionKey);
    // The stored 2.9 makes 3.0 look newer and lets the fetch go out; the answer 3.1 then turns the
    // status to older, which must suppress the report.
    answer(200, "{\"data\":{\"version\":\"3.1\"}}");
    kit->checkVersion(std::string("U"));
    EXPECT_EQ(kit->versionStatus(), WVVersionStatus::newer);  // from the stored value, at once
    ASSERT_TRUE(waitFor([&] { return kit->versionStatus() == WVVersionStatus::older; }));
    EXPECT_EQ(online(), "3.1");
    settle();
    EXPECT_EQ(server.count("/reportAppChannelVersion"), 0u);
}

TEST_F(WVVersionKitTest, IdentifierDecidesWhetherTheReportGoesOut) {
    pf::Bundle::main().setShortVersionString("1.1");
    // Without an identifier the fetch and the comparison still run; only the report is held back.
    kit->checkVersion(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return kit->versionStatus() == WVVersionStatus::newer; }));
    settle();
    EXPECT_EQ(server.count("/reportAppChannelVersion"), 0u);

    // The status is still newer from the first half, so the second check fetches again with
    // nothing stored.
    pf::UserDefaults::standard().removeObjectForKey(WVVersionKit::kOnlineVersionKey);
    kit->checkVersion(std::string());
    ASSERT_TRUE(waitFor([&] { return server.count("/reportAppChannelVersion") == 1; }));
    // The report is the last request, as it follows the fetch that triggered it.
    auto last = server.requests().back();
    EXPECT_EQ(pf::json::parse(last.body).value()["app_uuid"], pf::Value(""));
}

TEST_F(WVVersionKitTest, UnusableAnswersChangeNothing) {
    pf::Bundle::main().setShortVersionString("1.1");
    // The first two have a usable body but a status other than 200. The rest are 200 without a
    // string at data.version: the wrong level, an array, and a number.
    const std::pair<int, std::string> answers[] = {
        {201, "{\"data\":{\"version\":\"1.0\"}}"},
        {304, "{\"data\":{\"version\":\"1.0\"}}"},
        {200, "{\"version\":\"1.0\"}"},
        {200, "[\"1.0\"]"},
        {200, "{\"data\":{\"version\":10}}"},
    };
    for (const auto& [status, body] : answers) {
        SCOPED_TRACE(std::to_string(status) + " " + body);
        answer(status, body);
        // The server's count runs on across rounds, so each round waits for one more than before.
        // Every round does send, because the unusable answers leave the status unchecked and
        // nothing stored.
        std::size_t before = server.count("/appsOnlineVersions");
        kit->checkVersion(std::string("U"));
        ASSERT_TRUE(waitFor([&] { return server.count("/appsOnlineVersions") == before + 1; }));
        // The request having reached the server does not mean the kit has handled the answer yet.
        settle();
        EXPECT_EQ(online(), "<none>");
        EXPECT_EQ(kit->versionStatus(), WVVersionStatus::unchecked);
    }
    EXPECT_EQ(server.count("/reportAppChannelVersion"), 0u);
}

TEST(WVVersionKitOffline, UnsetHostSendsNothingAndKeepsTheStatus) {
    fwtest::TempSandbox sandbox;
    // Starts at a value the client does not use for a rejected address, so a callback that never
    // ran would show.
    std::atomic<long> code{1};
    auto client = WVHTTPClient::create("", kKey);
    client->request(true, "/appsOnlineVersions", pf::Dictionary{}, std::nullopt,
                    [&](long status, auto, auto, auto) { code = status; });
    // No wait is needed: the address is rejected inside request, so the callback has already run.
    EXPECT_EQ(code.load(), WVHTTPClient::kInvalidURLCode);
    auto kit = WVVersionKit::create(client);
    kit->checkVersion(std::string("U"));
    EXPECT_EQ(kit->versionStatus(), WVVersionStatus::unchecked);
}

TEST(WVVersionKitCompare, NumericRunsCompareByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"2.10", "2.9", 1}, {"1.0", "1.0", 0}, {"1.0", "1.0.1", -1}, {"3.0", "2.9", 1},
                 {"1.02", "1.2", 0}, {"1.9", "1.10", -1}, {"1.0a", "1.0b", -1}};
    // "1.02" equals "1.2" because the leading zero is stripped, and "1.0" is below "1.0.1" as its
    // prefix.
    for (const auto& c : cases) EXPECT_EQ(WVVersionKit::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    // The last valid raw value and the first one past it.
    EXPECT_EQ(WVVersionStatusFromRawValue(3), WVVersionStatus::same);
    EXPECT_EQ(WVVersionStatusFromRawValue(4), std::nullopt);
}

}  // namespace
