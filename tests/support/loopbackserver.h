#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A small HTTP server on 127.0.0.1 for tests: fixed answers by path, served on a thread
// of its own, one connection at a time.
class LoopbackServer {
public:
    struct Answer {
        Answer(int status = 200, std::string body = {}, std::string headers = {}, int delayMs = 0)
            : status(status), body(std::move(body)), headers(std::move(headers)), delayMs(delayMs) {}
        int status;
        std::string body;
        std::string headers; // extra header lines, each ending in "\r\n"
        int delayMs;
    };

    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        running_ = false;
        thread_.join();
        close(listener_);
    }

    void route(const std::string &path, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = std::move(answer);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string &path) const { return "http://" + host() + path; }
    int requests() const { return requests_; }

private:
    void serve() {
        while (running_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                answer(client);
                close(client);
            }
        }
    }

    void answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0)
                return;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, std::size_t(n));
        }
        ++requests_;
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Answer reply{404, "not found", "", 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (routes_.count(path))
                reply = routes_[path];
        }
        for (int waited = 0; waited < reply.delayMs && running_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) +
                                 "\r\nConnection: close\r\n" + reply.headers + "\r\n";
        const std::string all = head + reply.body;
        for (std::size_t sent = 0; sent < all.size();) {
            const ssize_t n = send(client, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Answer> routes_;
    std::thread thread_;
};
