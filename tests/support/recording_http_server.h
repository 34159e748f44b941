#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A real HTTP server on 127.0.0.1 (an ephemeral port) for tests: it records every request
// that arrives and answers each with the reply set for its method and path.
namespace quillory::test {

struct RecordedPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;                                // without the query
    std::multimap<std::string, std::string> query;   // decoded parameters
    std::map<std::string, std::string> headers;      // names lower-cased
    std::string body;                                // empty for multipart requests
    std::vector<RecordedPart> parts;                 // multipart parts, parsed by the server
};

struct CannedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers = {};
};

class RecordingHttpServer {
public:
    RecordingHttpServer();
    ~RecordingHttpServer();
    RecordingHttpServer(const RecordingHttpServer&) = delete;
    RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // The reply for `method` and `path`; a request without one is answered 404 "no route".
    void reply(const std::string& method, const std::string& path, CannedReply reply);
    // A reply computed from the request (for pages that depend on a cookie, for example).
    void reply_with(const std::string& method, const std::string& path,
                    std::function<CannedReply(const RecordedRequest&)> responder);

    std::vector<RecordedRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A TCP port on 127.0.0.1 that accepts connections into its backlog but never answers.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string base_url() const;

private:
    int _fd = -1;
    int _port = 0;
};

// A port on 127.0.0.1 that is bound but not listening, so connections are refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string base_url() const;

private:
    int _fd = -1;
    int _port = 0;
};

// The port of a base URL such as "http://127.0.0.1:8080" (what the ports above hand out).
int port_of(const std::string& base_url);

}  // namespace quillory::test
