#pragma once
// The version kit's request client: JSON requests to the version service,
// answered on the session's own background thread. The service's base URL and
// API key are deployment settings ("version_host", "version_api_key"); the key
// travels only in the "x-api-key" header and is never logged.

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

class WVHTTPClient : public std::enable_shared_from_this<WVHTTPClient> {
public:
    static constexpr long kInvalidURLCode = -9001;
    static constexpr long kInvalidParametersCode = -9002;
    static constexpr double kTimeoutSeconds = 10;

    using Completion = std::function<void(long status, std::optional<pf::Dictionary> dict, std::optional<std::string> text,
                                          std::optional<pf::Error> error)>;

    // Host and key from the settings.
    static std::shared_ptr<WVHTTPClient> create();
    static std::shared_ptr<WVHTTPClient> create(std::string hostStr, std::string apiKey);

    void request(bool isPost, const std::string& path, const std::optional<pf::Dictionary>& parameters,
                 const std::optional<std::map<std::string, std::string>>& headers, Completion completion);

    const std::string& hostStr() const { return hostStr_; }

private:
    WVHTTPClient(std::string hostStr, std::string apiKey);
    std::shared_ptr<pf::URLSession> mySession;
    std::string hostStr_;
    std::string apiKey_;
};
