/*
 * Answers HTTP requests from a table of canned replies, so client code can meet slow, oversized,
 * misdeclared or missing responses without leaving the machine. The constructor takes a port and
 * starts the thread, which waits for a connection, reads one request, looks its path up and writes
 * the reply before it accepts the next. The calling thread and the serving thread share the routes
 * and the last request under one mutex, and the running flag and the request count as atomics.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
        long long declaredLength = -1; // Content-Length sent: -1 the body's, -2 none
        std::size_t filler = 0;        // that many more bytes of 'x' after the body
        int bytesPerSecond = 0;        // 0: as fast as the peer takes them
    };

    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays 0 in the zeroed address, so the kernel picks a free one and servers in
        // parallel tests do not collide. getsockname() reads back which it was.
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
    // The flag falls before the join, as the loops of the thread end on it. The listener is closed
    // only after the join, since serve() polls it until then. A client that connected but sent
    // nothing can hold the join for about 2 s.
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
    // The request line and headers last received, as sent.
    std::string lastRequest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastRequest_;
    }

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
        // The headers may arrive over several reads, so it reads on until the blank line that ends
        // them. A peer that is silent for 2 s or has gone is dropped without being counted.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0)
                return;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, std::size_t(n));
        }
        // Counted before the delay below, so a test can see that a request came in while its
        // answer is still held back.
        ++requests_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastRequest_ = request;
        }
        // For "GET /newer HTTP/1.1" start is 4 and the next space is at 10, which gives the 6
        // characters "/newer". A query string stays part of the path and has to be in the route
        // too.
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Answer reply{404, "not found", "", 0};
        {
            // Copied under the lock, so that route() need not wait while this reply is delayed and
            // sent.
            std::lock_guard<std::mutex> lock(mutex_);
            if (routes_.count(path))
                reply = routes_[path];
        }
        // Slept in slices of 10 ms so that the destructor can cut a long delay short. sendAll()
        // then sends nothing and the client sees the connection close.
        for (int waited = 0; waited < reply.delayMs && running_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A body of 10 bytes with a filler of 90 declares 100. A length set by the test is sent as
        // it is, even where it disagrees with the bytes that follow.
        const long long length = reply.declaredLength == -1 ? (long long)(reply.body.size() + reply.filler)
                                                            : reply.declaredLength;
        const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n" +
                                 (length >= 0 ? "Content-Length: " + std::to_string(length) + "\r\n" : "") +
                                 "Connection: close\r\n" + reply.headers + "\r\n";
        if (!sendAll(client, head + reply.body, reply.bytesPerSecond))
            return;
        const std::string block(16384, 'x');
        // The filler goes out in blocks, so a huge one is never in memory whole: 40000 bytes go as
        // 16384, 16384 and 7232.
        for (std::size_t left = reply.filler; left > 0 && running_;) {
            const std::size_t n = std::min(left, block.size());
            if (!sendAll(client, block.substr(0, n), reply.bytesPerSecond))
                return;
            left -= n;
        }
    }

    // Sends in pieces of a tenth of a second's worth when a rate is set; false once the
    // peer has gone.
    bool sendAll(int client, const std::string &data, int bytesPerSecond) {
        // A rate of 1000 gives pieces of 100 bytes, ten a second. Under 10 the division gives 0,
        // which would never advance, so one byte is the least.
        const std::size_t piece = bytesPerSecond > 0 ? std::max<std::size_t>(1, bytesPerSecond / 10) : data.size();
        for (std::size_t sent = 0; sent < data.size() && running_;) {
            // Without MSG_NOSIGNAL a peer that hangs up early would raise SIGPIPE and end the test
            // process. send() may take less than it was offered, so the loop advances by what it
            // returned.
            const ssize_t n = send(client, data.data() + sent, std::min(piece, data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
            if (bytesPerSecond > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Answer> routes_;
    std::string lastRequest_;
    std::thread thread_;
};
