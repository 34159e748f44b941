/*
 * Serves canned HTTP replies to tests, records what arrived, and offers two ports that give no
 * reply at all. A GET or POST goes to Impl::handle, which converts the library's request into a
 * RecordedRequest, stores it and looks up the responder for its method and path. The server's
 * threads and the test share the request list and the route table, so one mutex guards both. The
 * two port classes work on bare sockets and differ only in whether listen() is called.
 */
#include "support/recording_http_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace quillory::test {
namespace {

std::string lower(std::string text) {
    // The characters pass through unsigned char because std::tolower is undefined for negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

RecordedRequest record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    // Repeated parameters are all kept: "a=1&a=2" gives two entries for "a".
    for (const auto& [name, value] : request.params) {
        recorded.query.emplace(name, value);
    }
    for (const auto& [name, value] : request.headers) {
        const std::string key = lower(name);
        // cpp-httplib adds the connection's addresses as pseudo headers; they were not sent.
        if (key != "local_addr" && key != "local_port" && key != "remote_addr" &&
            key != "remote_port") {
            // Assignment, unlike the query above: when a header is repeated, the last one read
            // replaces the others.
            recorded.headers[key] = value;
        }
    }
    recorded.body = request.body;
    for (const auto& [name, part] : request.files) {
        recorded.parts.push_back({part.name, part.filename, part.content_type, part.content});
    }
    return recorded;
}

// Binds a TCP socket to 127.0.0.1 on a port the system chooses.
// Close-on-exec: a program the test starts must not hold the port after the test lets go.
int bound_loopback_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port; getsockname then writes the chosen one back into
    // `address`.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    // The port is stored in network byte order: the bytes 1F 90 become 8080.
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

struct RecordingHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::map<std::pair<std::string, std::string>, std::function<CannedReply(const RecordedRequest&)>>
        routes;

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded = record(request);
        std::function<CannedReply(const RecordedRequest&)> responder;
        {
            // The lock covers only the recording and the lookup. The responder is copied out and
            // runs unlocked, so it may call requests() or reply() without a deadlock, and a slow
            // one does not hold up other requests. Recording comes first, so a test that has its
            // reply will find the request in requests().
            std::lock_guard lock(mutex);
            requests.push_back(recorded);
            const auto route = routes.find({recorded.method, recorded.path});
            if (route != routes.end()) {
                responder = route->second;
            }
        }
        const CannedReply reply =
            responder ? responder(recorded) : CannedReply{404, "no route", "text/plain"};
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        response.set_content(reply.body, reply.content_type.c_str());
    }
};

RecordingHttpServer::RecordingHttpServer() : _impl(std::make_unique<Impl>()) {
    auto handler = [impl = _impl.get()](const httplib::Request& request,
                                        httplib::Response& response) {
        impl->handle(request, response);
    };
    // One pattern takes all paths, and the choice of reply is left to `routes`, so replies can be
    // set while the server runs. Methods without a handler, such as PUT, do not reach handle() and
    // are not recorded.
    _impl->server.Get(".*", handler);
    _impl->server.Post(".*", handler);
    _impl->port = _impl->server.bind_to_any_port("127.0.0.1");
    if (_impl->port <= 0) {
        throw std::runtime_error("Could not bind the test server");
    }
    // Started only after the bind succeeded: a constructor that throws runs no destructor, so no
    // thread may be left to join.
    _impl->thread = std::thread([impl = _impl.get()] { impl->server.listen_after_bind(); });
    // The socket already listens; wait until the accept loop runs so stop() can end it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_impl->server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordingHttpServer::~RecordingHttpServer() {
    _impl->server.stop();
    // The thread uses the raw Impl pointer, so it must end before `_impl` is destroyed.
    if (_impl->thread.joinable()) {
        _impl->thread.join();
    }
}

std::string RecordingHttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(_impl->port);
}

void RecordingHttpServer::reply(const std::string& method, const std::string& path,
                                CannedReply canned) {
    // The lambda keeps its own copy of the reply and returns it for every matching request,
    // however many come.
    reply_with(method, path, [canned](const RecordedRequest&) { return canned; });
}

void RecordingHttpServer::reply_with(const std::string& method, const std::string& path,
                                     std::function<CannedReply(const RecordedRequest&)> responder) {
    std::lock_guard lock(_impl->mutex);
    // Setting the same method and path again replaces the earlier responder from the next lookup
    // on.
    _impl->routes[{method, path}] = std::move(responder);
}

std::vector<RecordedRequest> RecordingHttpServer::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->requests;
}

SilentPort::SilentPort() {
    _fd = bound_loopback_socket(_port);
    // The kernel completes connections to a listening socket without accept(), so a client
    // connects and then waits for bytes that do not come. On failure the socket is closed here, as
    // the destructor will not run.
    if (::listen(_fd, 8) != 0) {
        ::close(_fd);
        throw std::runtime_error("listen() failed");
    }
}

SilentPort::~SilentPort() {
    ::close(_fd);
}

std::string SilentPort::base_url() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

RefusingPort::RefusingPort() {
    // Keeping the bound socket open reserves the port for as long as this object lives; without
    // listen(), connecting to it is refused.
    _fd = bound_loopback_socket(_port);
}

RefusingPort::~RefusingPort() {
    ::close(_fd);
}

std::string RefusingPort::base_url() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

int port_of(const std::string& base_url) { return std::stoi(base_url.substr(base_url.rfind(':') + 1)); }

}  // namespace quillory::test
