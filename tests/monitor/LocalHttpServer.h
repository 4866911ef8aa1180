/*
 * The constructor binds a listener to a kernel-chosen loopback port and starts Serve on a thread.
 * The destructor sets the stop flag, which Serve checks after each 50 ms poll, then joins the
 * thread and closes the listener. Clients are served one at a time: read up to the blank line
 * ending the headers, record the first line under the mutex, send the whole answer with
 * Connection: close, and close.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the keep-alive tests: answers every request with
// `body` on its own thread and keeps the request lines it saw. ClosedPort gives a port on
// which nothing listens (the connection is refused at once).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
  public:
    explicit LocalHttpServer(std::string body) : body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the kernel pick a free port; getsockname then reads back which one.
        sockaddr_in address = Loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy under the lock, since the serving thread may be appending.
    std::vector<std::string> RequestLines() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The port is bound and closed without listening, so connecting there is refused unless
    // something else takes it meanwhile.
    static uint16_t ClosedPort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(s);
        return ntohs(address.sin_port);
    }

  private:
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor's join waits after setting stop_.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Reads only up to the end of the headers; a closed connection or error ends the read
            // with whatever arrived.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                // Keeps just the request line; if no CRLF arrived, the whole text received is
                // kept.
                requests_.push_back(request.substr(0, request.find("\r\n")));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                       std::to_string(body_.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body_;
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string body_;
    int listener_ = -1;
    uint16_t port_ = 0;
    // Atomic because the test thread writes it while Serve reads it.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
