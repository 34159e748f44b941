#include "support/faulty_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool send_text(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

std::string head(int status, std::size_t content_length) {
    return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
}

// Reads the request head and as much body as it announces; returns the path, or "" when the
// client went away first.
std::string read_request(int fd) {
    std::string received;
    char chunk[16384];
    std::size_t head_end = std::string::npos;
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return "";
        received.append(chunk, static_cast<std::size_t>(got));
    }
    std::string lower = received.substr(0, head_end);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t body_length = 0;
    if (const auto at = lower.find("content-length:"); at != std::string::npos) {
        body_length = static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 15, nullptr, 10));
    }
    std::size_t have = received.size() - head_end - 4;
    while (have < body_length) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return "";
        have += static_cast<std::size_t>(got);
    }
    const auto first_space = received.find(' ');
    const auto second_space = received.find(' ', first_space + 1);
    std::string target = received.substr(first_space + 1, second_space - first_space - 1);
    return target.substr(0, target.find('?'));
}

}  // namespace

FaultyHttpServer::FaultyHttpServer() {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listener < 0) throw std::runtime_error("socket() failed");
    const int yes = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(_listener, 16) != 0) {
        ::close(_listener);
        throw std::runtime_error("could not listen on 127.0.0.1");
    }
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { _accept_loop(); });
}

FaultyHttpServer::~FaultyHttpServer() {
    _stopping = true;
    _acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(_mutex);
        connections.swap(_connections);
    }
    for (auto& connection : connections) connection.join();
    ::close(_listener);
}

std::string FaultyHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

void FaultyHttpServer::route(const std::string& path_prefix, FaultyRoute route) {
    std::lock_guard lock(_mutex);
    _routes[path_prefix] = std::move(route);
}

FaultyRoute FaultyHttpServer::_route_for(const std::string& path) const {
    std::lock_guard lock(_mutex);
    const FaultyRoute* best = nullptr;
    std::size_t best_length = 0;
    for (const auto& [prefix, route] : _routes) {
        if (path.starts_with(prefix) && (best == nullptr || prefix.size() >= best_length)) {
            best = &route;
            best_length = prefix.size();
        }
    }
    return best ? *best : FaultyRoute{Misbehaviour::answer, 404, "no route"};
}

void FaultyHttpServer::_accept_loop() {
    while (!_stopping) {
        pollfd waiting{_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(_mutex);
        _connections.emplace_back([this, connection] {
            _serve(connection);
            ::close(connection);
        });
    }
}

void FaultyHttpServer::_serve(int connection) {
    const std::string path = read_request(connection);
    if (path.empty()) return;
    ++_requests;
    const FaultyRoute route = _route_for(path);
    // Waits in small steps, so that the server can stop; false once it is stopping.
    const auto pause = [this](std::chrono::milliseconds total) {
        for (auto waited = 0ms; waited < total && !_stopping; waited += 10ms) std::this_thread::sleep_for(10ms);
        return !_stopping;
    };
    switch (route.behaviour) {
        case Misbehaviour::answer:
            send_text(connection, head(route.status, route.body.size()) + route.body);
            break;
        case Misbehaviour::reset_mid_reply: {
            send_text(connection, head(200, 1000) + R"({"text":"half a rep)");
            pause(50ms);
            const linger reset{1, 0};  // closing now sends a reset instead of an orderly end
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
        case Misbehaviour::never_answer:
            while (pause(50ms)) {
            }
            break;
        case Misbehaviour::slow_drip:
            if (!send_text(connection, head(200, 10000))) break;
            while (pause(200ms) && send_text(connection, " ")) {
            }
            break;
        case Misbehaviour::huge_reply: {
            if (!send_text(connection, head(200, HUGE_REPLY_BYTES))) break;
            const std::string block(1 << 20, 'x');
            for (std::size_t sent = 0; sent < HUGE_REPLY_BYTES && !_stopping; sent += block.size()) {
                if (!send_text(connection, block)) break;
            }
            break;
        }
    }
}

}  // namespace quillory::test
