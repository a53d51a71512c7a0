#pragma once
// A cpp-httplib server on 127.0.0.1 at a free port, for tests of the HTTP
// clients. Requests reaching handlers set through Get/Post are recorded;
// handlers are set before start().

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fwtest {

struct RecordedRequest {
    std::string method, path, body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class LocalServer {
public:
    httplib::Server server;

    // Handlers record their request before they answer, so a client that
    // has its answer always finds its request here.
    void Get(const std::string& pattern, httplib::Server::Handler handler) { server.Get(pattern, recording(handler)); }
    void Post(const std::string& pattern, httplib::Server::Handler handler) { server.Post(pattern, recording(handler)); }
    ~LocalServer() { stop(); }

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void stop() {
        if (thread_.joinable()) {
            server.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& r : requests_) n += r.path == path;
        return n;
    }

private:
    httplib::Server::Handler recording(httplib::Server::Handler handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back({req.method, req.path, req.body, req.headers});
            }
            handler(req, res);
        };
    }
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace fwtest
