#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::testing {

// A socket listening on a free port of 127.0.0.1. By itself it accepts connections (the system
// does) and never answers them.
class Listener {
public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::system_error(errno, std::system_category(),
                                    "the test listener cannot listen");
        }
        port_ = ntohs(address.sin_port);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { ::close(fd_); }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

protected:
    int fd_;
    int port_ = 0;
};

// An HTTP server that answers every request with whatever `answer` writes: it gets the request
// head and a function that sends bytes and says whether the client still takes them. Each
// connection has a thread of its own and carries one request; it is closed after the answer.
class ScriptedServer : public Listener {
public:
    using Send = std::function<bool(std::string_view)>;
    using Answer = std::function<void(const std::string& head, const Send& send)>;

    explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
        acceptor_ = std::thread([this] { accept_all(); });
    }
    ~ScriptedServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        {
            const std::lock_guard lock(mutex_);
            for (const int fd : open_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (auto& connection : connections_) {
            connection.join();
        }
    }

    // Requests whose head has been read so far.
    int requests() const { return requests_; }

private:
    void accept_all() {
        while (!stopping_) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            const std::lock_guard lock(mutex_);
            open_.push_back(fd);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        std::string head;
        char c = 0;
        while (!head.ends_with("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1) {
            head += c;
        }
        // The request body is read too: closing with unread bytes would reset the connection
        // and could cut the answer short on the client's side.
        for (std::size_t left = body_length(head); left > 0 && ::recv(fd, &c, 1, 0) == 1;) {
            --left;
        }
        if (head.ends_with("\r\n\r\n")) {
            ++requests_;
            answer_(head, [fd](std::string_view bytes) {
                while (!bytes.empty()) {
                    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    if (sent <= 0) {
                        return false;
                    }
                    bytes.remove_prefix(static_cast<std::size_t>(sent));
                }
                return true;
            });
        }
        const std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        ::close(fd);
    }

    static std::size_t body_length(std::string head) {
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t at = head.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::stoull(head.substr(at + 17));
    }

    Answer answer_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace velmora::testing
