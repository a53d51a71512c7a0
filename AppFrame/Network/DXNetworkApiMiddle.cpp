/*
 * Sends JSON POSTs to a configurable host and reads single documents from a store, both with the
 * caller's token in the Authorization header. The two post overloads go through send, which builds
 * the request, checks the reply and reduces it to nothing, a dictionary or raw bytes; each
 * overload then accepts the kind it wants. postWithAuth puts a token check in front of post, while
 * getDocumentWithAuth builds its own request and has its own rules for the reply. A mutex guards
 * the host and the delegate, which calls from different threads may share.
 */
#include "AppFrame/Network/DXNetworkApiMiddle.h"

#include "Cellarbase/Sources/DevKit/Device/DXDeviceKit.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Network/JSONBody.h"
#include "Platform/Network/ServiceSettings.h"
#include "Platform/Network/URLSession.h"

#include <algorithm>
#include <cctype>
#include <thread>

namespace {

constexpr const char* kFunctionsHostSetting = "functions_host";
constexpr const char* kDocumentStoreSetting = "firestore_url";
constexpr const char* kResponseErrorDomain = "DXNetworkResponseSerializationErrorDomain";
constexpr long kBadStatusCode = -1011;
constexpr long kBadContentTypeCode = -1016;
constexpr long kBadJSONCode = 3840;
constexpr const char* kDocumentStoreErrorDomain = "DXDocumentStoreErrorDomain";

constexpr const char* kNotAuthMessage = "user not yet auth";
constexpr const char* kNotCustomObjectMessage = "parse error not custom object";
constexpr const char* kEmptyDocumentMessage = "get document failed: empty";

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// True for an empty body too, since all_of holds over no bytes. With a decode block, send then
// skips the content-type and JSON checks, so a 204 or a lone newline ends with neither result nor
// error.
bool isBlank(const pf::Data& body) {
    return std::all_of(body.bytes.begin(), body.bytes.end(), [](unsigned char c) { return std::isspace(c); });
}

// The whole 2xx range passes, so 204 is fine while 304 and 404 become errors that carry the number
// in their text.
std::optional<pf::Error> validateStatus(const pf::HTTPURLResponse& response) {
    if (response.statusCode >= 200 && response.statusCode <= 299) return std::nullopt;
    return pf::Error::make(kResponseErrorDomain, kBadStatusCode,
                           "Request failed: status " + std::to_string(response.statusCode));
}

// Compares only the media type: "Application/JSON; charset=utf-8" is cut at the semicolon and
// lowercased to "application/json". The first content-type header decides, and a reply without one
// is refused.
bool acceptableJSONType(const pf::HTTPURLResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (lowercase(name) != "content-type") continue;
        std::string type = lowercase(value.substr(0, value.find(';')));
        type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }),
                   type.end());
        return type == "application/json" || type == "text/json" || type == "text/javascript";
    }
    return false;
}

void onMain(pf::Task task) { pf::RunLoop::main().async(std::move(task)); }

}  // namespace

DXNetworkApiMiddle::DXNetworkApiMiddle() : apiHost_(pf::ServiceSettings::value(kFunctionsHostSetting).value_or("")) {}

DXNetworkApiMiddle& DXNetworkApiMiddle::shared() {
    static DXNetworkApiMiddle instance;
    return instance;
}

pf::Error DXNetworkApiMiddle::makeError(long code, const std::string& message) {
    return pf::Error::make(kDXNetworkApiErrorDomain, code, message);
}

// The returned shared_ptr keeps the delegate alive while the caller uses it; it is null when none
// was set or its owner has let it go.
std::shared_ptr<DXNetworkApiMiddleDelegate> DXNetworkApiMiddle::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Only a weak reference is kept, so the caller must hold on to the delegate for as long as it
// should count as present.
void DXNetworkApiMiddle::setDelegate(const std::shared_ptr<DXNetworkApiMiddleDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

// Returns a copy made under the lock, so send builds its URL from one consistent value even if
// setApiHost runs meanwhile.
std::string DXNetworkApiMiddle::kApiHost() const {
    std::lock_guard lock(mutex_);
    return apiHost_;
}

void DXNetworkApiMiddle::setApiHost(const std::string& host) {
    std::lock_guard lock(mutex_);
    apiHost_ = host;
}

void DXNetworkApiMiddle::send(const std::string& path, const pf::Dictionary& parameters, const std::string& token,
                              DecodeBlock decode, std::function<void(ReplyObject, std::optional<pf::Error>)> finish) {
    const std::string urlText = kApiHost() + "/" + path;
    auto url = pf::URL::parse(urlText);
    // With an empty host, the path "device" gives "/device", which has no scheme, so the call ends
    // here and nothing is sent.
    if (!url || url->scheme().empty() || url->host().empty()) {
        auto error = pf::Error::make(pf::kURLErrorDomain, pf::URLErrorBadURL, "unsupported URL");
        // Queued rather than called directly, so that finish never runs before send returns, even
        // for failures known at once.
        return onMain([finish, error] { finish(std::monostate{}, error); });
    }
    auto body = pf::encodeJSONBody(pf::Value(parameters));
    if (!body) {
        auto error = pf::Error::make(kResponseErrorDomain, kBadJSONCode, "parameters cannot be encoded as JSON");
        return onMain([finish, error] { finish(std::monostate{}, error); });
    }
    pf::URLRequest request;
    request.url = urlText;
    request.method = "POST";
    request.timeoutSeconds = kRequestTimeoutSeconds;
    request.body = std::move(*body);
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", token);

    // Each call has its own session; the reply is read on its thread (where
    // the decode block runs) and handed to the main queue.
    auto session = pf::URLSession::ephemeral(pf::URLSession::Delivery::SessionQueue);
    session->dataTask(request, [decode, finish](std::optional<pf::Data> data, std::optional<pf::HTTPURLResponse> response,
                                                std::optional<pf::Error> error) {
        ReplyObject object;
        // A transport error takes precedence over the status. Once either has set the error, the
        // body is not read, so an error reply's own content does not reach the caller.
        if (!error && response) error = validateStatus(*response);
        if (!error && response && data) {
            // Without a decode block the bytes go on untouched, whatever their content type and
            // even when blank.
            if (!decode) {
                object = *data;
            } else if (!isBlank(*data)) {
                if (!acceptableJSONType(*response)) {
                    error = pf::Error::make(kResponseErrorDomain, kBadContentTypeCode, "unacceptable content-type");
                } else if (auto parsed = pf::parseJSONBody(*data); !parsed) {
                    error = pf::Error::make(kResponseErrorDomain, kBadJSONCode, "reply is not valid JSON");
                } else if (parsed->isDictionary()) {
                    std::optional<pf::Error> decodeError;
                    auto result = decode(parsed->asDictionary(), decodeError);
                    // The block's error counts only when it returned nothing; beside a result it
                    // is dropped. A block that returns nothing and sets no error leaves both
                    // empty, which the caller sees as a success without an object.
                    if (result)
                        object = std::move(*result);
                    else
                        error = decodeError;
                }
            }
        }
        onMain([finish, object = std::move(object), error] { finish(object, error); });
    });
}

void DXNetworkApiMiddle::post(const std::string& path, const pf::Dictionary& parameters, const std::string& token,
                              DecodeBlock decode, DictionaryCompletion completion) {
    // The error is looked at first because the object is empty then. Raw bytes mean that no decode
    // block was given, as send yields them only in that case. An empty object becomes a completion
    // with neither result nor error, so callers must not take a missing error as proof of a
    // dictionary.
    send(path, parameters, token, std::move(decode), [completion](ReplyObject object, std::optional<pf::Error> error) {
        if (!completion) return;
        if (error) return completion(std::nullopt, error);
        if (auto* dict = std::get_if<pf::Dictionary>(&object)) return completion(*dict, std::nullopt);
        if (std::holds_alternative<pf::Data>(object)) return completion(std::nullopt, makeError(-1, kNotCustomObjectMessage));
        completion(std::nullopt, std::nullopt);
    });
}

void DXNetworkApiMiddle::post(const std::string& path, const pf::Dictionary& parameters, const std::string& token,
                              DataCompletion completion) {
    // The null decode block is what makes send hand back the body as bytes instead of parsing it.
    send(path, parameters, token, nullptr, [completion](ReplyObject object, std::optional<pf::Error> error) {
        if (!completion) return;
        if (error) return completion(std::nullopt, error);
        if (auto* data = std::get_if<pf::Data>(&object)) return completion(*data, std::nullopt);
        if (std::holds_alternative<pf::Dictionary>(object))
            return completion(std::nullopt, makeError(-1, kNotCustomObjectMessage));
        completion(std::nullopt, std::nullopt);
    });
}

void DXNetworkApiMiddle::postWithAuth(const std::optional<std::string>& token, const std::string& path,
                                      const pf::Dictionary& parameters, DecodeBlock decode,
                                      DictionaryCompletion completion) {
    // An absent and an empty token are treated alike, so no request goes out with an empty
    // Authorization header.
    if (!token || token->empty()) {
        return onMain([completion] {
            if (completion) completion(std::nullopt, makeError(-1, kNotAuthMessage));
        });
    }
    post(path, parameters, *token, std::move(decode), std::move(completion));
}

void DXNetworkApiMiddle::getDocumentWithAuth(const std::optional<std::string>& token,
                                             const std::string& collectionPath, DecodeBlock decode,
                                             DictionaryCompletion completion) {
    // Checked before the store setting, so a caller without a token gets the authentication error
    // even when no store is configured.
    if (!token || token->empty()) {
        return onMain([completion] {
            if (completion) completion(std::nullopt, makeError(-1, kNotAuthMessage));
        });
    }
    auto deliver = [completion](std::optional<pf::Dictionary> result, std::optional<pf::Error> error) {
        if (completion) completion(std::move(result), std::move(error));
    };
    auto store = pf::ServiceSettings::value(kDocumentStoreSetting);
    if (!store) {
        std::thread([deliver] {
            deliver(std::nullopt, pf::Error::make(kDocumentStoreErrorDomain, -1, "document store not configured"));
        }).detach();
        return;
    }
    pf::URLRequest request;
    // Only the identifier is percent-encoded. The collection path goes in as given, so it may
    // consist of several segments separated by slashes.
    request.url = *store + "/" + collectionPath + "/" + pf::percentEncode(DXDeviceKit::shared().getUUID());
    request.timeoutSeconds = kRequestTimeoutSeconds;
    request.setHeader("Authorization", *token);
    auto session = pf::URLSession::ephemeral(pf::URLSession::Delivery::SessionQueue);
    session->dataTask(request, [decode, deliver](std::optional<pf::Data> data, std::optional<pf::HTTPURLResponse> response,
                                                 std::optional<pf::Error> error) {
        if (error) return deliver(std::nullopt, error);
        std::optional<pf::Value> parsed;
        // Stricter than send on the status, as only 200 counts and not the rest of 2xx, but the
        // content type is not checked.
        if (response && response->statusCode == 200 && data) parsed = pf::parseJSONBody(*data);
        // Another status, invalid JSON, an array and an empty object {} all end in the same
        // "empty" error, so the caller cannot tell a missing document from an unreadable one.
        if (!parsed || !parsed->isDictionary() || parsed->asDictionary().empty())
            return deliver(std::nullopt, makeError(-1, kEmptyDocumentMessage));
        if (!decode) return deliver(parsed->asDictionary(), std::nullopt);
        std::optional<pf::Error> decodeError;
        auto result = decode(parsed->asDictionary(), decodeError);
        // Result and error are passed on just as the block left them. Unlike in send, an error set
        // beside a result still reaches the completion.
        deliver(std::move(result), std::move(decodeError));
    });
}
