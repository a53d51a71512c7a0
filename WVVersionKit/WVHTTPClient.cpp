/*
 * Sends JSON requests to one host and reports outcomes through a completion callback. Problems
 * found before sending are answered on the caller's thread, before request returns, with one of
 * two negative codes. What the session delivers is answered later from its callback, so callers
 * must be ready for both.
 */
#include "WVVersionKit/WVHTTPClient.h"

#include "Platform/Foundation/URL.h"
#include "Platform/Network/JSONBody.h"
#include "Platform/Network/ServiceSettings.h"
#include "Platform/Network/URLSession.h"

namespace {

constexpr const char* kHostSetting = "version_host";
constexpr const char* kApiKeySetting = "version_api_key";

}  // namespace

WVHTTPClient::WVHTTPClient(std::string hostStr, std::string apiKey)
    : mySession(pf::URLSession::ephemeral(pf::URLSession::Delivery::SessionQueue)),
      hostStr_(std::move(hostStr)),
      apiKey_(std::move(apiKey)) {}

std::shared_ptr<WVHTTPClient> WVHTTPClient::create() {
    return create(pf::ServiceSettings::value(kHostSetting).value_or(""),
                  pf::ServiceSettings::value(kApiKeySetting).value_or(""));
}

std::shared_ptr<WVHTTPClient> WVHTTPClient::create(std::string hostStr, std::string apiKey) {
    return std::shared_ptr<WVHTTPClient>(new WVHTTPClient(std::move(hostStr), std::move(apiKey)));
}

void WVHTTPClient::request(bool isPost, const std::string& path, const std::optional<pf::Dictionary>& parameters,
                           const std::optional<std::map<std::string, std::string>>& headers, Completion completion) {
    // Holds completion by reference, so it may only be used before completion is moved into the
    // task below.
    auto finish = [&completion](long code) {
        if (completion) completion(code, std::nullopt, std::nullopt, std::nullopt);
    };
    const std::string urlText = hostStr_ + path;
    auto url = pf::URL::parse(urlText);
    // An unset host leaves a bare path, which is no address to send to.
    if (!url || url->scheme().empty() || url->host().empty()) return finish(kInvalidURLCode);

    std::map<std::string, std::string> fields{{"content-type", "application/json"}, {"x-api-key", apiKey_}};
    // Caller headers go in last and replace a default of the same name. Names match by exact case,
    // so Content-Type would be added beside content-type.
    if (headers)
        for (const auto& [name, value] : *headers) fields[name] = value;

    pf::URLRequest request;
    request.url = urlText;
    request.method = isPost ? "POST" : "GET";
    request.timeoutSeconds = kTimeoutSeconds;
    for (const auto& [name, value] : fields) request.headers.emplace_back(name, value);
    if (isPost && parameters) {
        auto body = pf::encodeJSONBody(pf::Value(*parameters));
        if (!body) return finish(kInvalidParametersCode);
        request.body = std::move(*body);
    }

    // A pending task does not keep the client alive. Once the client is gone, the reply is dropped
    // and completion is not called.
    std::weak_ptr<WVHTTPClient> weakSelf = weak_from_this();
    mySession->dataTask(request, [weakSelf, completion = std::move(completion)](
                                     std::optional<pf::Data> body, std::optional<pf::HTTPURLResponse> response,
                                     std::optional<pf::Error> error) {
        if (weakSelf.expired() || !completion) return;
        // The error can be empty here too, when only the body or response is missing, so status 0
        // is the sign of failure.
        if (error || !body || !response) return completion(0, std::nullopt, std::nullopt, error);
        long status = response->statusCode;
        auto reply = pf::readJSONReply(status, *body);
        completion(status, std::move(reply.dictionary), std::move(reply.text), std::nullopt);
    });
}
