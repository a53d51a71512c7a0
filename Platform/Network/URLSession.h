#pragma once
// The URL loading system: one HTTP request per data task, run on libcurl in
// a background thread. A session either answers on the background thread that
// ran the transfer (the platform's "session queue") or hops to the main run
// loop, as session managers of JSON clients do. Ephemeral only: no cookies,
// cache or stored credentials survive a task.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorSecureConnectionFailed = -1200,
};

struct URLRequest {
    std::string url;
    std::string method = "GET";
    // Sent in order, exactly as given.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    double timeoutSeconds = 60;

    void setHeader(const std::string& name, const std::string& value);  // replaces, case-insensitively
    std::optional<std::string> header(const std::string& name) const;
};

struct HTTPURLResponse {
    long statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headers;
};

class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    enum class Delivery { SessionQueue, MainQueue };
    using Completion =
        std::function<void(std::optional<Data> body, std::optional<HTTPURLResponse> response, std::optional<Error> error)>;

    static std::shared_ptr<URLSession> ephemeral(Delivery delivery = Delivery::SessionQueue);

    // Starts the transfer and returns at once; the completion runs once, on
    // the session's delivery queue.
    void dataTask(const URLRequest& request, Completion completion);

    Delivery delivery() const { return delivery_; }

private:
    explicit URLSession(Delivery delivery) : delivery_(delivery) {}
    Delivery delivery_;
};

}  // namespace pf
