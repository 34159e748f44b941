#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

// HTTPS on loopback for tests: a certificate authority made fresh for each run, a server
// certificate for 127.0.0.1 that it signed, and a cpp-httplib TLS server presenting it.
namespace quillory::test {

class TestCertificates {
public:
    // Generates the authority and the server's key and certificate (P-256, SHA-256) as PEM
    // files in a scratch folder that lives as long as this object.
    TestCertificates();

    // The authority's certificate: the trust a client needs to accept the server.
    std::filesystem::path authority_file() const { return _dir / "authority.pem"; }
    std::filesystem::path server_certificate_file() const { return _dir / "server.pem"; }
    std::filesystem::path server_key_file() const { return _dir / "server-key.pem"; }

private:
    ScratchDir _dir;
};

// One request as the server saw it. Requests on the same connection (after one TLS
// handshake) share the client's port.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string authorization;
    int client_port = 0;
};

// Register handlers on `routes()`, then `start()`. Every request that reaches a handler is
// counted (a request the TLS handshake refused never is).
class HttpsTestServer {
public:
    explicit HttpsTestServer(const TestCertificates& certificates);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    httplib::Server& routes() { return *_server; }
    void start();
    // "https://127.0.0.1:<port>"
    std::string base_url() const;
    int requests_handled() const { return _handled.load(); }
    // Every request in the order of arrival.
    std::vector<SeenRequest> seen() const;

private:
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _handled{0};
    mutable std::mutex _mutex;
    std::vector<SeenRequest> _seen;
};

}  // namespace quillory::test
