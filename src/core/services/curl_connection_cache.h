#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillory {

// Connections, TLS sessions and name lookups shared by every request of one HTTP client, so
// a request to a host takes an idle connection to it instead of a new TCP and TLS handshake.
//
// Two things retire connections: the server's keep-alive (a connection idle for longer than
// the server announced in its `Keep-Alive: timeout=N` header is not used again, so a request
// never goes out on one the server is about to close), and a change of the machine's network
// addresses (a new network, a new lease), after which the next request starts a fresh cache;
// the old one closes its connections once the requests still on them end.
//
// Any thread may use it; the share handle's own locks order the threads inside libcurl.
class CurlConnectionCache {
public:
    // Describes the machine's network addresses; requests compare it between calls.
    using NetworkIdentity = std::function<std::string()>;

    explicit CurlConnectionCache(NetworkIdentity network_identity);
    ~CurlConnectionCache();
    CurlConnectionCache(const CurlConnectionCache&) = delete;
    CurlConnectionCache& operator=(const CurlConnectionCache&) = delete;

    class Share;

    // Puts `handle`, about to make a request to `origin`, on the cache as it is now. The
    // result keeps that cache alive: release it only after the easy handle is cleaned up.
    std::shared_ptr<Share> attach(CURL* handle, const std::string& origin);

    // Remembers the idle limit a server announced for its connections.
    void note_keep_alive(const std::string& origin, std::chrono::seconds timeout);

private:
    std::mutex _mutex;
    NetworkIdentity _network_identity;
    std::string _network;
    std::shared_ptr<Share> _share;
    std::map<std::string, std::chrono::seconds> _keep_alive;
};

// The machine's configured addresses (every interface that is up, loopback aside), in a
// stable order; empty when they cannot be read.
std::string local_network_identity();

// The idle limit in a `Keep-Alive` response header line ("Keep-Alive: timeout=5, max=100"),
// or nothing when the line is no such header or names none.
std::optional<std::chrono::seconds> keep_alive_timeout(const std::string& header_line);

}  // namespace quillory
