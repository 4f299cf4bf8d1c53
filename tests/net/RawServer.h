// A loopback server on raw sockets for replies no HTTP library would send: it reads each
// request (head and Content-Length body), counts it, and lets the test's script answer on the
// socket (write anything, close, or reset the connection).
#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rirtest {

class RawServer {
public:
    // Answers one request on the connection `fd`; the server closes it afterwards.
    using Script = std::function<void(RawServer& server, int fd, const std::string& request)>;

    explicit RawServer(Script script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~RawServer()
    {
        stopping = true;
        m_thread.join();
        ::close(m_listen);
    }

    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }

    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // Writes all of the text; false once the client is gone or the server stops.
    bool send(int fd, const std::string& text) const
    {
        size_t done = 0;
        while (done < text.size() && !stopping) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return done == text.size();
    }

    // Makes the server end the connection with a reset instead of an orderly close.
    static void reset(int fd)
    {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }

    int port = 0;
    std::atomic<bool> stopping{false};

private:
    void run()
    {
        while (!stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string request;
            if (readRequest(fd, request)) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(request);
                }
                m_script(*this, fd, request);
            }
            ::close(fd);
        }
    }

    bool readRequest(int fd, std::string& request) const
    {
        size_t headEnd = std::string::npos;
        size_t want = 0;
        char buf[4096];
        while (!stopping) {
            if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                headEnd += 4;
                const size_t at = request.find("Content-Length: ");
                want = at != std::string::npos && at < headEnd ? std::stoul(request.substr(at + 16)) : 0;
            }
            if (headEnd != std::string::npos && request.size() >= headEnd + want)
                return true;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            request.append(buf, size_t(n));
        }
        return false;
    }

    Script m_script;
    int m_listen = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace rirtest
