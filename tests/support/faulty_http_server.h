#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 that misbehaves on purpose, per path: it answers normally,
// resets the connection half-way through its reply, never answers, drips its reply a byte
// at a time, or sends a reply far larger than any real one. Requests on paths without a
// route are answered 404.
namespace quillory::test {

enum class Misbehaviour {
    answer,           // status and body as given
    reset_mid_reply,  // the head and part of the body, then a TCP reset
    never_answer,     // reads the request, then stays silent until the server stops
    slow_drip,        // announces a body, then sends one byte every 200 ms
    huge_reply,       // 200 and 50 MB that are not JSON
};

struct FaultyRoute {
    Misbehaviour behaviour = Misbehaviour::answer;
    int status = 200;
    std::string body;
};

class FaultyHttpServer {
public:
    FaultyHttpServer();
    ~FaultyHttpServer();
    FaultyHttpServer(const FaultyHttpServer&) = delete;
    FaultyHttpServer& operator=(const FaultyHttpServer&) = delete;

    std::string base_url() const;
    // Every path that starts with `path_prefix` gets this route (the longest prefix wins).
    void route(const std::string& path_prefix, FaultyRoute route);
    // How many requests arrived, whatever happened to them.
    int requests() const { return _requests.load(); }

    static constexpr std::size_t HUGE_REPLY_BYTES = std::size_t{50} * 1024 * 1024;

private:
    void _accept_loop();
    void _serve(int connection);
    FaultyRoute _route_for(const std::string& path) const;

    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _requests{0};
    mutable std::mutex _mutex;
    std::map<std::string, FaultyRoute> _routes;
    std::vector<std::thread> _connections;  // guarded by _mutex
    std::thread _acceptor;
};

}  // namespace quillory::test
