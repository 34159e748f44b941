#include "core/services/curl_http_client.h"

#include "core/services/curl_library.h"
#include "core/services/url_origin.h"
#include "core/util/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillory {
namespace {

// Loaded by the first request (see curl_library.h).
const CurlLibrary& curl() { return curl_library(); }

struct EasyDeleter {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl().mime_free(mime); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;


// The address without its query, so keys and tokens in a query never reach a message.
std::string address_for_messages(const std::string& url) {
    return url.substr(0, url.find('?'));
}

// curl sends header text as given, so a line break in a value would end the header and
// start another one chosen by whoever supplied the value.
bool is_clean_header_text(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool is_header_name(std::string_view name) {
    return !name.empty() && is_clean_header_text(name) && name.find_first_of(" \t:") == std::string_view::npos;
}

bool starts_with_https(const std::string& url) {
    constexpr std::string_view HTTPS = "https://";
    if (url.size() < HTTPS.size()) return false;
    for (std::size_t i = 0; i < HTTPS.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != HTTPS[i]) return false;
    }
    return true;
}

void append_header(SlistPtr& list, const std::string& line) {
    curl_slist* extended = curl().slist_append(list.get(), line.c_str());
    if (extended == nullptr) {
        throw TransportError("Out of memory while building request headers");
    }
    (void)list.release();
    list.reset(extended);
}

struct MemorySink {
    std::string body;
    std::size_t limit = 0;
    std::string* abort_reason = nullptr;
};

std::size_t write_to_memory(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    const std::size_t bytes = size * count;
    if (bytes > sink->limit - sink->body.size()) {
        *sink->abort_reason = "the reply is larger than " + std::to_string(sink->limit) + " bytes";
        return 0;  // makes curl abort the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The downloaded file: created new (never an existing file, never through a symbolic
// link), owner-only, and no larger than the limit.
struct FileSink {
    CURL* handle = nullptr;
    std::filesystem::path path;
    UniqueFd file;
    bool created = false;
    std::size_t received = 0;
    std::size_t limit = 0;
    std::string* abort_reason = nullptr;
};

bool open_for_writing(FileSink& sink) {
    if (sink.created) return true;
    const int fd = ::open(sink.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *sink.abort_reason = "could not create " + sink.path.string() + ": " + std::strerror(errno);
        return false;
    }
    sink.file.reset(fd);
    sink.created = true;
    return true;
}

bool write_all(int fd, const char* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t done = ::write(fd, data, bytes);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        bytes -= static_cast<std::size_t>(done);
    }
    return true;
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const std::size_t bytes = size * count;
    // Every byte counts against the limit, an error page's too: a transfer without an
    // overall time limit must still end.
    if (bytes > sink->limit - sink->received) {
        *sink->abort_reason = "the reply is larger than " + std::to_string(sink->limit) + " bytes";
        return 0;
    }
    sink->received += bytes;
    long status = 0;
    curl().easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        return bytes;  // an error page is not the file
    }
    if (!open_for_writing(*sink)) return 0;
    if (!write_all(sink->file.get(), data, bytes)) {
        *sink->abort_reason = "could not write " + sink->path.string() + ": " + std::strerror(errno);
        return 0;
    }
    return bytes;
}

void set_time_limits(CURL* h, const HttpOptions& options) {
    const bool low_speed_abort = options.low_speed_bytes_per_second > 0 && options.low_speed_time.count() > 0;
    // curl reads 0 as "no limit": only a transfer guarded by a low-speed abort may go without.
    if (options.timeout.count() > 0 || !low_speed_abort) {
        const long timeout_ms = std::max<long>(1, static_cast<long>(options.timeout.count()));
        curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    }
    if (options.connect_timeout.count() > 0) {
        curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    }
    if (low_speed_abort) {
        curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes_per_second);
        curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
    }
}

// A request that starts encrypted stays encrypted: its redirects go to https only.
void set_protocols(CURL* h, bool https_only, bool redirects_https_only) {
#if LIBCURL_VERSION_NUM >= 0x075500
    curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, https_only ? "https" : "http,https");
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https_only || redirects_https_only ? "https" : "http,https");
#else
    const long https = static_cast<long>(CURLPROTO_HTTPS);
    const long both = static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS);
    curl().easy_setopt(h, CURLOPT_PROTOCOLS, https_only ? https : both);
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, https_only || redirects_https_only ? https : both);
#endif
}

// Reads the server's keep-alive announcement from each header line of the answer.
struct KeepAliveListener {
    CurlConnectionCache* cache = nullptr;
    std::string origin;
};

std::size_t read_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    const auto* listener = static_cast<const KeepAliveListener*>(user);
    const std::size_t bytes = size * count;
    if (const auto timeout = keep_alive_timeout(std::string(data, bytes))) listener->cache->note_keep_alive(listener->origin, *timeout);
    return bytes;
}

// One easy handle with the settings every request shares, on the client's connection cache;
// it dies with the request, leaving its connection in the cache.
class Request {
public:
    Request(const std::string& url, const HttpHeaders& headers, const HttpOptions& options,
            const std::optional<std::filesystem::path>& trusted_certificates, CurlConnectionCache& connections)
        : _url(url) {
        for (const auto& header : headers) {
            if (!is_header_name(header.name) || !is_clean_header_text(header.value)) {
                throw TransportError("Request to " + address_for_messages(_url) +
                                     " not sent: a header holds a line break or another control character");
            }
        }
        _handle.reset(curl().easy_init());
        if (!_handle) {
            throw TransportError("Could not create an HTTP request");
        }
        CURL* h = _handle.get();
        curl().easy_setopt(h, CURLOPT_URL, _url.c_str());
        curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(h, CURLOPT_ERRORBUFFER, _error_buffer.data());
        set_time_limits(h, options);
        curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (trusted_certificates) {
            curl().easy_setopt(h, CURLOPT_CAINFO, trusted_certificates->c_str());
            curl().easy_setopt(h, CURLOPT_CAPATH, nullptr);
        }
        set_protocols(h, options.https_only, starts_with_https(_url));
        curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
        curl().easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl().easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        _keep_alive.cache = &connections;
        _keep_alive.origin = url_origin(_url).value_or(std::string());
        curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &read_header_line);
        curl().easy_setopt(h, CURLOPT_HEADERDATA, &_keep_alive);
        _share = connections.attach(h, _keep_alive.origin);
        for (const auto& header : headers) {
            append_header(_headers, header.name + ": " + header.value);
        }
    }

    CURL* handle() const { return _handle.get(); }
    std::string* abort_reason() { return &_abort_reason; }
    void add_header(const std::string& line) { append_header(_headers, line); }

    // Runs the request; a failure to get an answer raises with a description.
    int perform() {
        curl().easy_setopt(_handle.get(), CURLOPT_HTTPHEADER, _headers.get());
        const CURLcode rc = curl().easy_perform(_handle.get());
        if (rc != CURLE_OK) {
            std::string message = "Request to " + address_for_messages(_url) + " failed: ";
            if (!_abort_reason.empty()) {
                message += _abort_reason;
            } else {
                message += curl().easy_strerror(rc);
                if (_error_buffer[0] != '\0') {
                    message += std::string(" (") + _error_buffer.data() + ")";
                }
            }
            throw TransportError(message);
        }
        long status = 0;
        curl().easy_getinfo(_handle.get(), CURLINFO_RESPONSE_CODE, &status);
        return static_cast<int>(status);
    }

private:
    std::string _url;
    // Declared before the handle, so the handle leaves the cache before the cache can go.
    std::shared_ptr<CurlConnectionCache::Share> _share;
    KeepAliveListener _keep_alive;
    EasyPtr _handle;
    SlistPtr _headers;
    std::array<char, CURL_ERROR_SIZE> _error_buffer{};
    std::string _abort_reason;
};

HttpResponse perform_into_memory(Request& request, const HttpOptions& options) {
    MemorySink sink;
    sink.limit = options.max_body_bytes;
    sink.abort_reason = request.abort_reason();
    curl().easy_setopt(request.handle(), CURLOPT_WRITEFUNCTION, &write_to_memory);
    curl().easy_setopt(request.handle(), CURLOPT_WRITEDATA, &sink);
    HttpResponse response;
    response.status = request.perform();
    response.body = std::move(sink.body);
    return response;
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::optional<std::filesystem::path> trusted_certificates,
                               CurlConnectionCache::NetworkIdentity network_identity)
    : _trusted_certificates(std::move(trusted_certificates)),
      _connections(std::make_shared<CurlConnectionCache>(std::move(network_identity))) {}

void CurlHttpClient::warm(const std::string& url, const HttpOptions& options) const {
    const auto origin = url_origin(url);
    if (!origin) throw TransportError("Cannot open a connection to " + address_for_messages(url));
    Request request(*origin + "/", {}, options, _trusted_certificates, *_connections);
    curl().easy_setopt(request.handle(), CURLOPT_NOBODY, 1L);
    static_cast<void>(perform_into_memory(request, options));
}

HttpResponse CurlHttpClient::get(const std::string& url, const HttpHeaders& headers,
                                 const HttpOptions& options) const {
    Request request(url, headers, options, _trusted_certificates, *_connections);
    curl().easy_setopt(request.handle(), CURLOPT_HTTPGET, 1L);
    return perform_into_memory(request, options);
}

HttpResponse CurlHttpClient::post_json(const std::string& url, const HttpHeaders& headers,
                                       const std::string& json_text,
                                       const HttpOptions& options) const {
    Request request(url, headers, options, _trusted_certificates, *_connections);
    request.add_header("Content-Type: application/json");
    request.add_header("Expect:");  // no 100-continue round trip
    curl().easy_setopt(request.handle(), CURLOPT_POST, 1L);
    curl().easy_setopt(request.handle(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(json_text.size()));
    curl().easy_setopt(request.handle(), CURLOPT_POSTFIELDS, json_text.data());
    return perform_into_memory(request, options);
}

HttpResponse CurlHttpClient::post_multipart(const std::string& url, const HttpHeaders& headers,
                                            const std::vector<MultipartPart>& parts,
                                            const HttpOptions& options) const {
    Request request(url, headers, options, _trusted_certificates, *_connections);
    request.add_header("Expect:");
    MimePtr mime(curl().mime_init(request.handle()));
    if (!mime) {
        throw TransportError("Out of memory while building a form");
    }
    for (const auto& part : parts) {
        curl_mimepart* field = curl().mime_addpart(mime.get());
        if (field == nullptr || curl().mime_name(field, part.name.c_str()) != CURLE_OK ||
            curl().mime_data(field, part.data.data(), part.data.size()) != CURLE_OK ||
            (part.filename && curl().mime_filename(field, part.filename->c_str()) != CURLE_OK) ||
            (part.content_type && curl().mime_type(field, part.content_type->c_str()) != CURLE_OK)) {
            throw TransportError("Out of memory while building a form");
        }
    }
    curl().easy_setopt(request.handle(), CURLOPT_MIMEPOST, mime.get());
    return perform_into_memory(request, options);
}

HttpResponse CurlHttpClient::download_to_file(const std::string& url, const HttpHeaders& headers,
                                              const std::filesystem::path& destination,
                                              const HttpOptions& options) const {
    Request request(url, headers, options, _trusted_certificates, *_connections);
    FileSink sink;
    sink.handle = request.handle();
    sink.path = destination;
    sink.limit = options.max_body_bytes;
    sink.abort_reason = request.abort_reason();
    curl().easy_setopt(request.handle(), CURLOPT_HTTPGET, 1L);
    curl().easy_setopt(request.handle(), CURLOPT_BUFFERSIZE, 8192L);
    // An announced length over the limit is refused before any byte is written.
    curl().easy_setopt(request.handle(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options.max_body_bytes));
    curl().easy_setopt(request.handle(), CURLOPT_WRITEFUNCTION, &write_to_file);
    curl().easy_setopt(request.handle(), CURLOPT_WRITEDATA, &sink);
    HttpResponse response;
    try {
        response.status = request.perform();
        if (is_success(response.status)) {
            // An empty body still yields an (empty) file.
            if (!open_for_writing(sink)) throw TransportError("Could not save the download: " + *sink.abort_reason);
            if (!sink.file.close()) throw TransportError("Could not write " + destination.string());
        }
    } catch (...) {
        // A cut, oversized or unwritable transfer leaves no partial file behind; only a file
        // this call created is ever removed.
        if (sink.created) {
            sink.file.close();
            std::error_code ignored;
            std::filesystem::remove(destination, ignored);
        }
        throw;
    }
    return response;
}

}  // namespace quillory
