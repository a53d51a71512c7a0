/*
 * Runs the sign-in repo and the network layer against a local HTTP server and checks both what
 * callers receive and what the server saw. The fixture starts the server, points the sign-in
 * endpoint and the API host at it and re-reads the stored user, then resets these settings and
 * signs out at the end. For answers that come later, a test starts the call and then runs the main
 * loop until a flag or count is reached. Where an answer is due inside the call, the test checks
 * it without running the loop.
 */
#include "AppFrame/Network/DXAuthNetworkRepo.h"
#include "AppFrame/Network/DXAuthService.h"
#include "AppFrame/Network/DXNetworkApiMiddle.h"

#include "AppFrame/Network/tests/LocalServer.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using pf::RunLoop;

// A backend on 127.0.0.1: anonymous sign-in under /auth, cloud functions
// under /fn.
class CloudFixture : public ::testing::Test {
protected:
    // Handlers are registered before the server starts, and its base URL is read only afterwards.
    // The network layer and the auth service are process-wide singletons, so each test has to
    // point them at its own server and sandbox.
    void SetUp() override {
        server.Post("/auth/signInAnonymously", [this](const httplib::Request&, httplib::Response& res) {
            // Numbers each sign-in, the first giving "U1" and "tok-1". A test can thus tell from
            // the uid alone whether a user was reused or created anew.
            int n = ++signIns;
            res.set_content("{\"uid\":\"U" + std::to_string(n) + "\",\"idToken\":\"tok-" + std::to_string(n) +
                                "\",\"refreshToken\":\"r\",\"expiresIn\":3600}",
                            "application/json");
        });
        server.Post("/auth/refreshToken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"idToken\":\"tok-refreshed\",\"expiresIn\":3600}", "application/json");
        });
        server.Post("/fn/device", [this](const httplib::Request&, httplib::Response& res) {
            // Read on each request, so a test can make registration fail and later succeed without
            // a new server.
            res.status = deviceStatus.load();
            res.set_content("{}", "application/json");
        });
        server.Post("/fn/array", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[1,2,3]", "application/json");
        });
        server.Post("/fn/object", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"answer\":42}", "application/json");
        });
        server.start();
        setenv("FOLIOWRIGHT_AUTH_URL", (server.baseURL() + "/auth").c_str(), 1);
        DXNetworkApiMiddle::shared().setApiHost(server.baseURL() + "/fn");
        // Drops whatever user an earlier test left in memory in favour of what is stored now;
        // otherwise a test could begin signed in.
        DXAuthService::shared().reload();
        DXAuthNetworkRepo::setDeviceIdentifierProvider([] { return std::string("DEVICE-1"); });
    }
    // Signing out happens here because the sandbox member still exists during TearDown.
    void TearDown() override {
        unsetenv("FOLIOWRIGHT_AUTH_URL");
        DXNetworkApiMiddle::shared().setApiHost("");
        DXAuthNetworkRepo::setDeviceIdentifierProvider(nullptr);
        DXAuthService::shared().signOut();
    }

    fwtest::TempSandbox sandbox;
    fwtest::LocalServer server;
    // Atomic because the handlers run on the server's threads while the test reads and sets these
    // values on its own.
    std::atomic<int> signIns{0};
    std::atomic<int> deviceStatus{200};
};

using DXAuthNetworkRepoTest = CloudFixture;
using DXNetworkApiMiddleTest = CloudFixture;

// Three calls are made before the loop runs, so they overlap in one sign-in cycle. Each must get
// the same uid in arrival order, while the server sees one sign-in and one device registration.
TEST_F(DXAuthNetworkRepoTest, ConcurrentCallersShareOneSignInAndRegistration) {
    std::vector<std::pair<int, std::optional<std::string>>> answers;
    // The caller number is captured by value, since the loop variable has moved on by the time the
    // answers arrive.
    for (int caller = 1; caller <= 3; ++caller)
        DXAuthNetworkRepo::signInIfNeeded([&answers, caller](std::optional<std::string> uid) { answers.emplace_back(caller, uid); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers.size() == 3; }, 15));

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[i].first, i + 1);  // arrival order
        EXPECT_EQ(answers[i].second, std::optional<std::string>("U1"));
    }
    EXPECT_EQ(signIns.load(), 1);
    auto devicePosts = server.count("/fn/device");
    ASSERT_EQ(devicePosts, 1u);
    for (const auto& r : server.requests()) {
        if (r.path != "/fn/device") continue;
        EXPECT_EQ(r.header("Authorization"), "tok-1");  // the bare token, no scheme word
        // Compares parsed JSON, so spacing in the body does not matter, but an extra or missing
        // key fails the test.
        EXPECT_EQ(pf::json::parse(r.body), std::optional<pf::Value>(pf::Dictionary{{"device_id", "DEVICE-1"}}));
    }
    EXPECT_EQ(DXAuthService::shared().currentUserUID(), std::optional<std::string>("U1"));
}

// The first call signs in and is waited for. The second is checked without running the loop, so it
// passes only if the completion runs inside the call, and the counters show that it caused no
// further traffic.
TEST_F(DXAuthNetworkRepoTest, SignedInUserAnswersBeforeTheCallReturns) {
    bool done = false;
    DXAuthNetworkRepo::signInIfNeeded([&](auto) { done = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 15));

    std::optional<std::string> uid;
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> u) { uid = u; });
    EXPECT_EQ(uid, std::optional<std::string>("U1"));
    EXPECT_EQ(signIns.load(), 1);
    EXPECT_EQ(server.count("/fn/device"), 1u);
}

// A 500 from the device endpoint must undo the sign-in that preceded it, so no user stays signed
// in without being registered. The next call then signs in afresh, which shows as uid "U2" and a
// sign-in count of 2.
TEST_F(DXAuthNetworkRepoTest, FailedRegistrationSignsOutAndTheNextCallStartsOver) {
    deviceStatus = 500;
    std::vector<std::optional<std::string>> answers;
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> uid) { answers.push_back(uid); });
    DXAuthNetworkRepo::signInIfNeeded(nullptr);  // a caller without completion still joins
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> uid) { answers.push_back(uid); });
    // Waits for two answers although three calls joined, because the one without a completion has
    // nothing to report.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers.size() == 2; }, 15));
    EXPECT_EQ(answers[0], std::nullopt);
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(DXAuthService::shared().currentUserUID(), std::nullopt);

    deviceStatus = 200;
    std::optional<std::string> uid;
    bool done = false;
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> u) { uid = u, done = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 15));
    EXPECT_EQ(uid, std::optional<std::string>("U2"));
    EXPECT_EQ(signIns.load(), 2);
}

TEST_F(DXAuthNetworkRepoTest, EmptyDeviceIdentifierEndsTheCycleWithNothing) {
    DXAuthNetworkRepo::setDeviceIdentifierProvider([] { return std::string(); });
    pf::ConsoleCapture console;
    bool done = false;
    // Starts with a value, so the later comparison with nullopt proves that the completion wrote
    // it. The offline test below does the same.
    std::optional<std::string> uid = "unset";
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> u) { uid = u, done = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 15));
    EXPECT_EQ(uid, std::nullopt);
    EXPECT_TRUE(console.contains("updateDeviceInfo failed: get uuid failed"));
    EXPECT_EQ(server.count("/fn/device"), 0u);
}

// The loop is never run here, so the flag can only be set by a completion called within
// getIDToken. Having no uid counts as no token rather than as an error.
TEST_F(DXAuthNetworkRepoTest, GetIDTokenWithoutUidAnswersNothingAtOnce) {
    bool called = false;
    DXAuthNetworkRepo::getIDToken(std::nullopt, false, [&](auto token, auto error) {
        called = true;
        EXPECT_FALSE(token);
        EXPECT_FALSE(error);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DXAuthNetworkRepoTest, OfflineSignInGivesNothingAndLogsTheError) {
    // Removes the endpoint that SetUp configured, so sign-in fails before any request is made.
    unsetenv("FOLIOWRIGHT_AUTH_URL");
    pf::ConsoleCapture console;
    bool done = false;
    std::optional<std::string> uid = "unset";
    DXAuthNetworkRepo::signInIfNeeded([&](std::optional<std::string> u) { uid = u, done = true; });
    EXPECT_FALSE(done);  // never inside the call
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 15));
    EXPECT_EQ(uid, std::nullopt);
    EXPECT_TRUE(console.contains("signInAnonymously error: "));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DXNetworkApiMiddleTest, EmptyTokenFailsAsynchronouslyWithoutSending) {
    // Covers both forms of a missing token. The completion refers to locals of the loop body, so
    // each round must run it before it ends.
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        std::optional<pf::Error> error;
        bool done = false;
        DXNetworkApiMiddle::shared().postWithAuth(token, "object", {}, nullptr, [&](auto result, auto e) {
            EXPECT_FALSE(result);
            error = e, done = true;
        });
        EXPECT_FALSE(done);
        // One pass until idle is enough, as the failure is already on the main queue when the call
        // returns and no network thread is involved.
        RunLoop::main().runUntilIdle();
        ASSERT_TRUE(done);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, kDXNetworkApiErrorDomain);
        EXPECT_EQ(error->code, -1);
        EXPECT_EQ(error->localizedDescription(), "user not yet auth");
    }
    EXPECT_TRUE(server.requests().empty());
}

struct PostOutcome {
    std::optional<pf::Dictionary> result;
    std::optional<pf::Error> error;
    bool done = false;
};

// Posts with a fixed token and parameters and blocks until the completion has run, also checking
// that it runs on the main thread. The wait is checked with EXPECT because the ASSERT macros
// return void and cannot be used in a function that returns a value.
PostOutcome postAndWait(const std::string& path, DXNetworkApiMiddle::DecodeBlock decode) {
    PostOutcome out;
    DXNetworkApiMiddle::shared().postWithAuth("tok", path, {{"p", 1}}, std::move(decode), [&](auto result, auto error) {
        EXPECT_TRUE(RunLoop::isMainThread());
        out.result = result, out.error = error, out.done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return out.done; }, 15));
    return out;
}

// Goes through the four ways a 200 reply can end: a decoded dictionary, JSON that is no object,
// raw bytes without a decode block, and a block that reports its own error.
TEST_F(DXNetworkApiMiddleTest, ReplyObjectsAndDecodeBlocks) {
    auto passThrough = [](const pf::Dictionary& json, std::optional<pf::Error>&) { return std::optional(json); };

    auto decoded = postAndWait("object", passThrough);
    ASSERT_TRUE(decoded.result);
    EXPECT_EQ((*decoded.result)["answer"], pf::Value(42));
    EXPECT_FALSE(decoded.error);

    auto array = postAndWait("array", passThrough);  // JSON that is not an object: neither result nor error
    EXPECT_FALSE(array.result);
    EXPECT_FALSE(array.error);

    auto raw = postAndWait("object", nullptr);  // raw bytes where a dictionary was expected
    ASSERT_TRUE(raw.error);
    EXPECT_EQ(raw.error->localizedDescription(), "parse error not custom object");

    // The block sets an error and returns nothing; its domain must arrive unchanged instead of
    // being replaced by one of the network layer's own.
    auto failing = postAndWait("object", [](const pf::Dictionary&, std::optional<pf::Error>& error) {
        error = pf::Error::make("Decode", 7, "bad shape");
        return std::optional<pf::Dictionary>();
    });
    EXPECT_FALSE(failing.result);
    ASSERT_TRUE(failing.error);
    EXPECT_EQ(failing.error->domain, "Decode");

    auto requests = server.requests();
    // All four calls reached the server, so the failures above come from reading the reply and not
    // from sending.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/fn/object");
    EXPECT_EQ(requests[0].header("Authorization"), "tok");
    EXPECT_EQ(requests[0].body, "{\"p\":1}");
}

// With the host cleared, the URL becomes "/device", which send rejects for want of a scheme. The
// error must still come through the main queue, so the flag stays false until the loop runs.
TEST_F(DXNetworkApiMiddleTest, UnconfiguredHostFailsAsynchronouslyWithoutSending) {
    DXNetworkApiMiddle::shared().setApiHost("");
    bool done = false;
    std::optional<pf::Error> error;
    // Without a decode argument this picks the overload that delivers raw bytes.
    DXNetworkApiMiddle::shared().post("device", {}, "tok", [&](std::optional<pf::Data> data, std::optional<pf::Error> e) {
        EXPECT_FALSE(data);
        error = e, done = true;
    });
    EXPECT_FALSE(done);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(error);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
