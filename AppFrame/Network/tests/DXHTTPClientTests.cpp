/*
 * Runs the shared HTTP client against a loopback server and checks what its completion reports for
 * bad input, for different status codes and for a failed transport. The tests go through send(),
 * which turns the asynchronous completion into a returned Reply. Several then look at the requests
 * the server recorded; an empty record shows that nothing reached a handler. The fixture starts
 * the server in SetUp, so baseURL() already has a real port when a test body runs.
 */
#include "AppFrame/Network/DXHTTPClient.h"

#include "AppFrame/Network/tests/LocalServer.h"
#include "tests/support/TempSandbox.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// The -1 is only a starting value; send() fills all four fields from the completion's arguments.
struct Reply {
    long code = -1;
    std::optional<pf::Dictionary> dict;
    std::optional<std::string> text;
    std::optional<pf::Error> error;
};

Reply send(bool isPost, const std::string& url, const std::optional<pf::Dictionary>& params = std::nullopt,
           const std::optional<DXHTTPClient::HeaderDict>& headers = std::nullopt) {
    // The shared pointer keeps the lambda copyable, which a promise captured by value would not. A
    // completion that ran twice would throw from set_value.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    DXHTTPClient::shared().sendRequestWithIsPost(
        isPost, url, params, headers,
        [promise](long code, std::optional<pf::Dictionary> dict, std::optional<std::string> text,
                  std::optional<pf::Error> error) { promise->set_value({code, dict, text, error}); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    return future.get();
}

class DXHTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path picks the status and the "body" parameter the reply text, so
        // "/status/404?body=x" answers 404 with "x".
        server.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content(req.has_param("body") ? req.get_param_value("body") : "{\"ok\":true}", "application/json");
        });
        // Sends the request body back as JSON, so the reply dictionary shows what the client
        // encoded.
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/json");
        });
        server.start();
    }
    // Declared before the server and so destroyed after it: the server thread is joined while the
    // sandbox still exists.
    fwtest::TempSandbox sandbox;
    fwtest::LocalServer server;
};

TEST_F(DXHTTPClientTest, InvalidURLCompletesWithMinus9001AndSendsNothing) {
    Reply r = send(true, "http://exa mple.com/x");
    EXPECT_EQ(r.code, DXHTTPClient::kInvalidURLCode);
    // The code alone tells what went wrong here; no error object comes with it.
    EXPECT_FALSE(r.dict || r.text || r.error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DXHTTPClientTest, UnencodableParametersCompleteWithMinus9002AndSendNothing) {
    // Raw bytes among the parameters are refused before sending.
    pf::Dictionary params{{"blob", pf::Data{{1, 2, 3}}}};
    Reply r = send(true, server.baseURL() + "/echo", params);
    EXPECT_EQ(r.code, DXHTTPClient::kInvalidParametersCode);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DXHTTPClientTest, StatusDecidesHowTheBodyIsRead) {
    struct Case {
        int status;
        std::string body;
        bool dict;
        bool text;
    } cases[] = {
        {200, "{\"a\":1}", true, false},
        {302, "{\"a\":1}", true, false},  // the success range ends at 399
        {200, "[1,2]", false, true},      // JSON that is not an object comes back as text
        {200, "not json", false, false},
        {404, "{\"a\":1}", false, false},  // outside 200...399 the body is not read
        {500, "[1]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // The body travels in the query, so its quotes, braces and spaces have to be
        // percent-encoded to form a valid URL.
        Reply r = send(false, server.baseURL() + "/status/" + std::to_string(c.status) + "?body=" +
                                  httplib::detail::encode_query_param(c.body));
        // The handler sets no Location header, so the 302 case has no redirect to follow and its
        // code arrives as sent.
        EXPECT_EQ(r.code, c.status);
        EXPECT_EQ(r.dict.has_value(), c.dict);
        EXPECT_EQ(r.text.has_value(), c.text);
        if (c.text) EXPECT_EQ(*r.text, c.body);
        if (c.dict) EXPECT_EQ((*r.dict)["a"], pf::Value(1));
        // An unreadable or skipped body is not an error: "not json" with 200 gives neither
        // dictionary nor text, and still no error.
        EXPECT_FALSE(r.error);
    }
}

TEST_F(DXHTTPClientTest, PostSendsJSONBodyAndMergedHeaders) {
    Reply r = send(true, server.baseURL() + "/echo", pf::Dictionary{{"k", "v"}},
                   DXHTTPClient::HeaderDict{{"content-type", "text/plain"}, {"x-extra", "1"}});
    EXPECT_EQ(r.code, 200);
    ASSERT_TRUE(r.dict);
    EXPECT_EQ((*r.dict)["k"], pf::Value("v"));
    auto requests = server.requests();
    // Stops the test on a wrong count, because requests[0] on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "text/plain");  // the caller's value replaces the default
    EXPECT_EQ(requests[0].header("x-extra"), "1");
}

TEST_F(DXHTTPClientTest, GetCarriesParametersAsBodyWithDefaultContentType) {
    send(false, server.baseURL() + "/status/200", pf::Dictionary{{"q", 1}});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The server does not read GET bodies; the length shows one was sent.
    EXPECT_EQ(requests[0].header("Content-Length"), "7");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST_F(DXHTTPClientTest, HeaderWithALineBreakIsNotSent) {
    // Written out as it is, this value would end the header line and start a second header,
    // "x-admin: yes".
    Reply r = send(false, server.baseURL() + "/status/200", std::nullopt,
                   DXHTTPClient::HeaderDict{{"x-token", "abc\r\nx-admin: yes"}});
    EXPECT_EQ(r.code, DXHTTPClient::kNoHTTPReplyCode);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DXHTTPClientTest, TransportFailureGivesCodeZeroWithTheError) {
    // The URL keeps the port of the server that is about to stop, so the request finds no listener
    // there.
    std::string url = server.baseURL() + "/status/200";
    server.stop();
    Reply r = send(false, url);
    EXPECT_EQ(r.code, DXHTTPClient::kNoHTTPReplyCode);
    EXPECT_TRUE(r.error);
    EXPECT_FALSE(r.dict || r.text);
}

}  // namespace
