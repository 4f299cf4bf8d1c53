// A real HTTP server on 127.0.0.1 with an ephemeral port, run by the test in a thread of
// its own. It records every request it gets.
#pragma once

#include <httplib.h>

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rirtest {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string query; // the raw query text
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class TestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestServer() = default;

    // Registers a handler for the method ("GET", "POST", "PUT", "DELETE", "PATCH",
    // "OPTIONS", or "*" for all of them) that records the request first.
    void route(const std::string& method, const std::string& pattern, Handler fn)
    {
        auto wrapped = [this, fn](const httplib::Request& req, httplib::Response& res) {
            record(req);
            fn(req, res);
        };
        const bool all = method == "*";
        if (all || method == "GET")
            server.Get(pattern, wrapped);
        if (all || method == "POST")
            server.Post(pattern, wrapped);
        if (all || method == "PUT")
            server.Put(pattern, wrapped);
        if (all || method == "DELETE")
            server.Delete(pattern, wrapped);
        if (all || method == "PATCH")
            server.Patch(pattern, wrapped);
        if (all || method == "OPTIONS")
            server.Options(pattern, wrapped);
    }

    ~TestServer() { stop(); }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Call after the handlers are registered.
    void start()
    {
        // One request per connection, so that stopping never waits for an idle client.
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::fromStdString(std::to_string(port)) + path;
    }

    // Sleeps in small steps until the test stops the server (or `ms` pass).
    void idle(int ms = 60000) const
    {
        for (int waited = 0; waited < ms && !stopping; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<SeenRequest> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    size_t requestCount() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    SeenRequest last() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.empty() ? SeenRequest{} : seen.back();
    }

    httplib::Server server;
    int port = 0;
    std::atomic<bool> stopping{false};

private:
    void record(const httplib::Request& req)
    {
        SeenRequest r;
        r.method = req.method;
        r.path = req.path;
        const auto q = req.target.find('?');
        r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        r.headers = req.headers;
        r.body = req.body;
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(std::move(r));
    }

    mutable std::mutex mutex;
    std::vector<SeenRequest> seen;
    std::thread thread;
};

} // namespace rirtest
