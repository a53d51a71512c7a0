#pragma once
// A small JSON client: one GET or POST with an optional JSON body and extra
// headers; the completion gets the HTTP status with the reply parsed as a JSON
// object or, when it is other JSON, as text. Completions run on the session's
// own background thread, and only while the client still exists.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class URLSession;
}

class DXHTTPClient : public std::enable_shared_from_this<DXHTTPClient> {
public:
    // Codes besides HTTP statuses.
    static constexpr long kInvalidURLCode = -9001;       // nothing sent
    static constexpr long kInvalidParametersCode = -9002;  // nothing sent
    static constexpr long kNoHTTPReplyCode = 0;          // transport error or no HTTP reply
    static constexpr double kTimeoutSeconds = 10;

    using HeaderDict = std::map<std::string, std::string>;
    using Completion = std::function<void(long code, std::optional<pf::Dictionary> dict, std::optional<std::string> text,
                                          std::optional<pf::Error> error)>;

    static DXHTTPClient& shared();
    static std::shared_ptr<DXHTTPClient> create();

    void sendRequestWithIsPost(bool isPost, const std::string& urlStr, const std::optional<pf::Dictionary>& paramDict,
                               const std::optional<HeaderDict>& headerDict, Completion completion);

private:
    DXHTTPClient();
    std::shared_ptr<pf::URLSession> mySession;
};
