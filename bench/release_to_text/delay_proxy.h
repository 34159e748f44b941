#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillory::bench {

// A TCP proxy on 127.0.0.1 in front of a local server that behaves like a distant one: every
// byte arrives `one_way_delay` after it was sent, in both directions, and the client's bytes
// go no faster than `upload_bytes_per_second`. It counts the connections it accepts (each
// one TLS handshake for an https server behind it) and the client's bytes.
class DelayProxy {
public:
    DelayProxy(int target_port, std::chrono::milliseconds one_way_delay, double upload_bytes_per_second);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return _port; }
    std::size_t connections() const { return _connections.load(); }
    std::size_t uploaded_bytes() const { return _uploaded.load(); }

private:
    void _accept_loop();
    void _serve(int client);

    int _target_port;
    std::chrono::milliseconds _delay;
    double _upload_rate;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<std::size_t> _connections{0};
    std::atomic<std::size_t> _uploaded{0};
    std::mutex _mutex;
    std::vector<std::thread> _threads;
    std::thread _acceptor;
};

}  // namespace quillory::bench
