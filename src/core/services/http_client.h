#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The one HTTP layer every cloud request goes through. Requests to the same host share
// connections where the implementation can (see CurlHttpClient); nothing is retried. An answer of
// any status is a normal return; only a failure to get an answer (no connection, time-out,
// TLS failure, an oversized reply) or a request that must not be sent (a header holding a
// line break or another control character) raises TransportError.
namespace quillory {

class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpOptions {
    // Bounds the whole request, connection included. Zero means no overall bound, which is
    // accepted only together with a low-speed abort (a long download that must not be cut
    // off while it still makes progress).
    std::chrono::milliseconds timeout{30000};
    // Bounds the connection alone (TCP and TLS); zero leaves that to `timeout`.
    std::chrono::milliseconds connect_timeout{0};
    // A transfer slower than `low_speed_bytes_per_second` for `low_speed_time` is aborted;
    // zero bytes per second turns this off.
    long low_speed_bytes_per_second = 0;
    std::chrono::seconds low_speed_time{0};
    bool follow_redirects = false;
    // Speak only https, to the first address and to every redirect target.
    bool https_only = false;
    // A reply body larger than this (held in memory or written to a file) ends the request
    // with a TransportError.
    std::size_t max_body_bytes = std::size_t{64} * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

// One part of a multipart/form-data body: a text field when `filename` is absent.
struct MultipartPart {
    std::string name;
    std::string data;
    std::optional<std::string> filename;
    std::optional<std::string> content_type;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual HttpResponse get(const std::string& url, const HttpHeaders& headers,
                             const HttpOptions& options) const = 0;
    // POST with `Content-Type: application/json` and `json_text` as the body.
    virtual HttpResponse post_json(const std::string& url, const HttpHeaders& headers,
                                   const std::string& json_text,
                                   const HttpOptions& options) const = 0;
    virtual HttpResponse post_multipart(const std::string& url, const HttpHeaders& headers,
                                        const std::vector<MultipartPart>& parts,
                                        const HttpOptions& options) const = 0;
    // GET that streams the body into `destination` as it arrives (in chunks of at most
    // 8192 bytes). Only a 2xx answer is written; the returned body is always empty. The file
    // is created new with permission 600: an existing file or symbolic link at
    // `destination` is a TransportError and stays untouched. When the transfer fails (a
    // TransportError) no file is left at `destination`.
    virtual HttpResponse download_to_file(const std::string& url, const HttpHeaders& headers,
                                          const std::filesystem::path& destination,
                                          const HttpOptions& options) const = 0;

    // Opens a connection to the origin of `url` (or finds an idle one), so that the next
    // request there skips the TCP and TLS handshakes. Sends no header of the caller's and no
    // body: a HEAD request for the origin's root, whose answer is ignored. Raises
    // TransportError like a request. Clients without a connection cache do nothing.
    virtual void warm(const std::string& url, const HttpOptions& options) const {
        static_cast<void>(url);
        static_cast<void>(options);
    }
};

}  // namespace quillory
