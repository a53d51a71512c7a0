/*
 * Builds one JSON request per call, sends it through a session that the client's calls share, and
 * turns the outcome into a status code with a dictionary, text or error. The URL and parameters
 * are checked first, so a bad one ends the call with its own negative code before anything is
 * sent.
 */
#include "AppFrame/Network/DXHTTPClient.h"

#include "Platform/Foundation/URL.h"
#include "Platform/Network/JSONBody.h"
#include "Platform/Network/URLSession.h"

namespace {

constexpr const char* kContentTypeHeader = "content-type";
constexpr const char* kJSONContentType = "application/json";

}  // namespace

DXHTTPClient::DXHTTPClient() : mySession(pf::URLSession::ephemeral(pf::URLSession::Delivery::SessionQueue)) {}

// The constructor is private, so make_shared cannot reach it. The client has to be owned by a
// shared_ptr, because weak_from_this in the send method gives an expired pointer otherwise and
// replies would be dropped.
std::shared_ptr<DXHTTPClient> DXHTTPClient::create() { return std::shared_ptr<DXHTTPClient>(new DXHTTPClient()); }

DXHTTPClient& DXHTTPClient::shared() {
    static std::shared_ptr<DXHTTPClient> instance = create();
    return *instance;
}

void DXHTTPClient::sendRequestWithIsPost(bool isPost, const std::string& urlStr,
                                         const std::optional<pf::Dictionary>& paramDict,
                                         const std::optional<HeaderDict>& headerDict, Completion completion) {
    // Holds the completion by reference, so it may only be used before the completion is moved
    // into the task below.
    auto finish = [&completion](long code) {
        if (completion) completion(code, std::nullopt, std::nullopt, std::nullopt);
    };
    if (!pf::URL::parse(urlStr)) return finish(kInvalidURLCode);

    // The caller's headers are laid over this default, so an entry under the same key replaces it.
    HeaderDict headers{{kContentTypeHeader, kJSONContentType}};
    if (headerDict)
        for (const auto& [name, value] : *headerDict) headers[name] = value;

    pf::URLRequest request;
    request.url = urlStr;
    request.method = isPost ? "POST" : "GET";
    request.timeoutSeconds = kTimeoutSeconds;
    for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);
    if (paramDict) {
        auto body = pf::encodeJSONBody(pf::Value(*paramDict));
        if (!body) return finish(kInvalidParametersCode);
        request.body = std::move(*body);
    }

    // The task holds the client weakly, so a pending request does not prolong its life; a reply
    // that comes after its end is discarded without calling the completion.
    std::weak_ptr<DXHTTPClient> weakSelf = weak_from_this();
    mySession->dataTask(request, [weakSelf, completion = std::move(completion)](
                                     std::optional<pf::Data> body, std::optional<pf::HTTPURLResponse> response,
                                     std::optional<pf::Error> error) {
        if (weakSelf.expired() || !completion) return;
        if (error || !body || !response) return completion(kNoHTTPReplyCode, std::nullopt, std::nullopt, error);
        long status = response->statusCode;
        auto reply = pf::readJSONReply(status, *body);
        completion(status, std::move(reply.dictionary), std::move(reply.text), std::nullopt);
    });
}
