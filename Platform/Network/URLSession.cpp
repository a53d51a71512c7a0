/*
 * Runs each HTTP request as one blocking libcurl transfer on a thread of its own and hands the
 * result to a completion. The transfer yields either a body with its response or an error alone.
 * The session only decides where the completion runs: on the transfer's thread or through the main
 * run loop. Transfers share no curl handle, so they can overlap.
 */
#include "Platform/Network/URLSession.h"

#include "Platform/Foundation/RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

namespace pf {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Tasks may start on several threads at once; call_once makes the later ones wait until the first
// has finished the setup.
void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the handle through every early return. Copying is deleted because two owners would clean up
// the same handle twice.
struct CurlEasy {
    CURL* handle = curl_easy_init();
    ~CurlEasy() {
        if (handle) curl_easy_cleanup(handle);
    }
    CurlEasy() = default;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
};

struct CurlHeaderList {
    curl_slist* list = nullptr;
    ~CurlHeaderList() { curl_slist_free_all(list); }
    void append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// curl treats a return value other than the number of bytes offered as a failed write and aborts
// the transfer. A body may arrive in many pieces, hence the appending.
size_t writeBody(char* ptr, size_t size, size_t count, void* userdata) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    out->insert(out->end(), ptr, ptr + size * count);
    return size * count;
}

// Called once per header line: "Content-Type: text/html\r\n" is stored as "Content-Type" and
// "text/html". The blank line that ends the headers has no colon and is skipped.
size_t writeHeader(char* ptr, size_t size, size_t count, void* userdata) {
    auto* out = static_cast<HTTPURLResponse*>(userdata);
    std::string line(ptr, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        out->headers.clear();  // a new response (after a redirect or 100-continue)
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        auto value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        // A value of nothing but blanks has no first character to keep; substr would throw on
        // npos.
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        out->headers.emplace_back(line.substr(0, colon), value);
    }
    return size * count;
}

Error errorFromCurl(CURLcode code) {
    long mapped = URLErrorUnknown;
    switch (code) {
    case CURLE_URL_MALFORMAT: mapped = URLErrorBadURL; break;
    case CURLE_UNSUPPORTED_PROTOCOL: mapped = URLErrorUnsupportedURL; break;
    case CURLE_OPERATION_TIMEDOUT: mapped = URLErrorTimedOut; break;
    case CURLE_COULDNT_RESOLVE_HOST: mapped = URLErrorCannotFindHost; break;
    case CURLE_COULDNT_CONNECT: mapped = URLErrorCannotConnectToHost; break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: mapped = URLErrorNetworkConnectionLost; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: mapped = URLErrorSecureConnectionFailed; break;
    default: break;
    }
    return Error::make(kURLErrorDomain, mapped, curl_easy_strerror(code));
}

struct Outcome {
    std::optional<Data> body;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
};

Outcome perform(const URLRequest& request) {
    ensureCurlGlobal();
    CurlEasy easy;
    if (!easy.handle) return {std::nullopt, std::nullopt, Error::make(kURLErrorDomain, URLErrorUnknown, "no transfer handle")};
    CURL* h = easy.handle;
    std::vector<std::uint8_t> body;
    HTTPURLResponse response;
    // A line break inside a header would let a value (a token from a reply,
    // a caller's text) add headers of its own: such a request is not sent.
    for (const auto& [name, value] : request.headers) {
        // A colon in the name would move the split between name and value: the name "A:B" would be
        // read as header A.
        if ((name + value).find_first_of("\r\n") != std::string::npos || name.find(':') != std::string::npos)
            return {std::nullopt, std::nullopt, Error::make(kURLErrorDomain, URLErrorBadURL, "invalid header field")};
    }
    CurlHeaderList headers;
    // Without this curl adds "Expect: 100-continue" to larger POST bodies.
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        headers.append(name + ": " + value);
        hasExpect = hasExpect || equalsIgnoringCase(name, "Expect");
    }
    // A name with nothing after the colon tells curl to leave out its own header of that name. A
    // caller's own Expect header is kept.
    if (!hasExpect) headers.append("Expect:");

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which act on the whole process and do not
    // suit transfers on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The limit covers the whole transfer, connecting included: 60 seconds become 60000. curl
    // takes 0 as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The custom method changes only the word sent; without this option curl would still wait for
    // the body that a HEAD reply announces.
    if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (request.body) {
        // curl keeps this pointer without copying, so the request must outlive the transfer. The
        // explicit size lets a body contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response);

    CURLcode rc = curl_easy_perform(h);
    // A failed transfer drops any bytes and headers already received. A status such as 404 is no
    // failure here: it comes back with its body and no error.
    if (rc != CURLE_OK) return {std::nullopt, std::nullopt, errorFromCurl(rc)};
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.statusCode);
    return {Data{std::move(body)}, response, std::nullopt};
}

}  // namespace

void URLRequest::setHeader(const std::string& name, const std::string& value) {
    // The first match is overwritten in place, so it keeps its position in the sending order but
    // takes the new spelling of the name.
    for (auto& [n, v] : headers) {
        if (equalsIgnoringCase(n, name)) {
            n = name;
            v = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> URLRequest::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (equalsIgnoringCase(n, name)) return v;
    return std::nullopt;
}

// Sessions have to be owned by a shared_ptr, since dataTask calls shared_from_this. The
// constructor is private, which rules out make_shared.
std::shared_ptr<URLSession> URLSession::ephemeral(Delivery delivery) {
    return std::shared_ptr<URLSession>(new URLSession(delivery));
}

void URLSession::dataTask(const URLRequest& request, Completion completion) {
    // A running task keeps its session alive, as the platform's sessions do;
    // clients that must not outlive their owner hold themselves weakly.
    auto self = shared_from_this();
    // The thread gets its own copy of the request, because the caller's may be gone before the
    // transfer ends.
    std::thread([self, request, completion = std::move(completion)]() mutable {
        Outcome outcome = perform(request);
        // Without a completion the request is still sent and its result dropped.
        if (!completion) return;
        if (self->delivery_ == Delivery::MainQueue) {
            RunLoop::main().async([completion = std::move(completion), outcome = std::move(outcome)] {
                completion(outcome.body, outcome.response, outcome.error);
            });
        } else {
            completion(outcome.body, outcome.response, outcome.error);
        }
    }).detach();
}

}  // namespace pf
