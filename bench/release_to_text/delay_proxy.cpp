/*
 * Runs a loopback TCP relay that holds bytes back before passing them on, so a nearby server seems
 * far away. An accept thread gives each client a thread of its own, which connects to the target
 * port and runs two one-way relays, one per direction. In each relay a reader stamps chunks with
 * their arrival time and queues them, and a writer sleeps until a chunk is due before sending it.
 * The two share only the queue, under a mutex, so waiting out the delay does not hold up reading.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace quillory::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point sent;
    std::string bytes;  // empty: the sender closed its side
};

// Bytes read from one socket, written to the other after the delay, paced to a rate.
class Pipe {
public:
    Pipe(int from, int to, std::chrono::milliseconds delay, double rate, std::atomic<std::size_t>* counted)
        : _from(from), _to(to), _delay(delay), _rate(rate), _counted(counted) {}

    // Reads on the calling thread and returns only after the writer has ended, because the writer
    // uses this object's members. End of stream and a read error both queue an empty chunk, which
    // reaches the writer behind the data already waiting.
    void run() {
        std::thread writer([this] { _write(); });
        char buffer[16384];
        while (true) {
            const ssize_t got = ::read(_from, buffer, sizeof buffer);
            // Taken after the blocking read, so the writer can empty the queue while no bytes are
            // coming in.
            std::lock_guard lock(_mutex);
            if (got <= 0) {
                _queue.push_back({Clock::now(), {}});
                _changed.notify_one();
                break;
            }
            if (_counted) *_counted += static_cast<std::size_t>(got);
            _queue.push_back({Clock::now(), std::string(buffer, static_cast<std::size_t>(got))});
            _changed.notify_one();
        }
        writer.join();
    }

private:
    void _write() {
        Clock::time_point line_free = Clock::now();
        while (true) {
            Chunk chunk;
            {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [this] { return !_queue.empty(); });
                chunk = std::move(_queue.front());
                _queue.pop_front();
            }
            auto due = chunk.sent + _delay;
            if (_rate > 0) {
                // The line carries one chunk after the other at the rate.
                const auto start = std::max(line_free, chunk.sent);
                // At 625000 bytes per second a 16384-byte chunk holds the line for about 26.2 ms.
                // With a 25 ms delay it is due 51.2 ms after it was read on a free line, and a
                // second such chunk read at the same moment is due at about 77.4 ms.
                line_free = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(static_cast<double>(chunk.bytes.size()) / _rate));
                due = std::max(due, line_free + _delay);
            }
            std::this_thread::sleep_until(due);
            if (chunk.bytes.empty()) {
                ::shutdown(_to, SHUT_WR);
                return;
            }
            // A socket may take only part of the data in one write, so the rest is offered again.
            std::size_t done = 0;
            while (done < chunk.bytes.size()) {
                const ssize_t wrote = ::write(_to, chunk.bytes.data() + done, chunk.bytes.size() - done);
                if (wrote <= 0) return;
                done += static_cast<std::size_t>(wrote);
            }
        }
    }

    int _from;
    int _to;
    std::chrono::milliseconds _delay;
    // Bytes per second; zero turns pacing off and leaves only the delay.
    double _rate;
    std::atomic<std::size_t>* _counted;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Chunk> _queue;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

DelayProxy::DelayProxy(int target_port, std::chrono::milliseconds one_way_delay, double upload_bytes_per_second)
    : _target_port(target_port), _delay(one_way_delay), _upload_rate(upload_bytes_per_second) {
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 16) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the proxy cannot listen");
    }
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { _accept_loop(); });
}

DelayProxy::~DelayProxy() {
    // Set before the listener is shut down, so the accept loop finds it when its failed accept
    // returns.
    _stopping = true;
    ::shutdown(_listener, SHUT_RDWR);
    ::close(_listener);
    _acceptor.join();
    std::lock_guard lock(_mutex);
    for (auto& thread : _threads) thread.detach();  // they end with their connections
}

void DelayProxy::_accept_loop() {
    while (!_stopping) {
        const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++_connections;
        std::lock_guard lock(_mutex);
        _threads.emplace_back([this, client] { _serve(client); });
    }
}

void DelayProxy::_serve(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(_target_port);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(server);
        return;
    }
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Pipe up(client, server, _delay, _upload_rate, &_uploaded);
    Pipe down(server, client, _delay, 0, nullptr);
    std::thread downstream([&down] { down.run(); });
    up.run();
    // Both directions must end before the sockets close: a client that has finished sending can
    // still receive its answer.
    downstream.join();
    ::close(client);
    ::close(server);
}

}  // namespace quillory::bench
