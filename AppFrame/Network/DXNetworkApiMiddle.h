#pragma once
// Authorised JSON POST calls to the backend's cloud functions, and an
// authorised read of one document of the document store. The ID token goes
// into "Authorization" as it is, without a scheme word. Every completion runs
// on the main queue and never inside the call that made it.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

inline constexpr const char* kDXNetworkApiErrorDomain = "DXNetworkApiErrorDomain";

// Nothing calls these two operations; the delegate's presence is what callers
// check before an authorised call.
class DXNetworkApiMiddleDelegate {
public:
    virtual ~DXNetworkApiMiddleDelegate() = default;
    virtual void networkApiMiddleWillSend(const std::string& path) {}
    virtual void networkApiMiddleDidFail(const pf::Error& error) {}
};

// Reads a reply: the JSON reader checks the status (200-299) and content type
// and parses the body; a JSON object is handed to the decode block, whose
// result becomes the reply object. Any other JSON, or a block that gives
// nothing, leaves no reply object.
template <class Result>
class DXNetApiResponseSerializer {
public:
    using DecodeBlock = std::function<std::optional<Result>(const pf::Dictionary& json, std::optional<pf::Error>& error)>;
    explicit DXNetApiResponseSerializer(DecodeBlock decodeBlock) : decodeBlock(std::move(decodeBlock)) {}
    DecodeBlock decodeBlock;
};

class DXNetworkApiMiddle {
public:
    using DecodeBlock = DXNetApiResponseSerializer<pf::Dictionary>::DecodeBlock;
    using DictionaryCompletion = std::function<void(std::optional<pf::Dictionary>, std::optional<pf::Error>)>;
    using DataCompletion = std::function<void(std::optional<pf::Data>, std::optional<pf::Error>)>;

    // Requests of this layer give up after this long, so a waiter is never
    // stuck behind a server that does not answer.
    static constexpr double kRequestTimeoutSeconds = 30;

    static DXNetworkApiMiddle& shared();

    static pf::Error makeError(long code, const std::string& message);

    // POST "<kApiHost>/<path>" with the parameters as JSON. With a decode block
    // the result is its dictionary; a dictionary result without a block gives
    // "parse error not custom object" after a successful exchange.
    void post(const std::string& path, const pf::Dictionary& parameters, const std::string& token,
              DecodeBlock decode, DictionaryCompletion completion);
    // The same with the raw reply bytes as result (no decode block).
    void post(const std::string& path, const pf::Dictionary& parameters, const std::string& token,
              DataCompletion completion);

    // "user not yet auth" for an absent or empty token; nothing is sent.
    void postWithAuth(const std::optional<std::string>& token, const std::string& path,
                      const pf::Dictionary& parameters, DecodeBlock decode, DictionaryCompletion completion);

    // Reads the document named by the device identifier in the collection.
    void getDocumentWithAuth(const std::optional<std::string>& token, const std::string& collectionPath,
                             DecodeBlock decode, DictionaryCompletion completion);

    std::shared_ptr<DXNetworkApiMiddleDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<DXNetworkApiMiddleDelegate>& delegate);

    // The cloud functions' base URL: the "functions_host" setting, read when
    // the layer is made; empty when unset (every call then fails to build).
    std::string kApiHost() const;
    // Tests point the layer at a local server.
    void setApiHost(const std::string& host);

private:
    DXNetworkApiMiddle();
    using ReplyObject = std::variant<std::monostate, pf::Dictionary, pf::Data>;
    void send(const std::string& path, const pf::Dictionary& parameters, const std::string& token, DecodeBlock decode,
              std::function<void(ReplyObject, std::optional<pf::Error>)> finish);

    mutable std::mutex mutex_;
    std::weak_ptr<DXNetworkApiMiddleDelegate> delegate_;
    std::string apiHost_;
};
