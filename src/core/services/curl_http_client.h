#pragma once

#include <filesystem>
#include <optional>

#include "core/services/curl_connection_cache.h"
#include "core/services/http_client.h"

namespace quillory {

// HttpClient over libcurl: one easy handle per call over one connection cache per client
// (connections, TLS sessions and name lookups, see CurlConnectionCache), HTTP/2 where the
// server offers it, TLS verification always on, only http and https (a request to an https
// address follows redirects to https only), header text free of line breaks and control
// characters, no signals (safe on any thread). libcurl itself is loaded by the first request.
class CurlHttpClient final : public HttpClient {
public:
    // `trusted_certificates`: a PEM file of certificate authorities trusted instead of the
    // system's (a private test authority); absent means the system's store.
    // `network_identity` describes the machine's addresses; a change retires every cached
    // connection.
    explicit CurlHttpClient(std::optional<std::filesystem::path> trusted_certificates = std::nullopt,
                            CurlConnectionCache::NetworkIdentity network_identity = local_network_identity);

    HttpResponse get(const std::string& url, const HttpHeaders& headers,
                     const HttpOptions& options) const override;
    HttpResponse post_json(const std::string& url, const HttpHeaders& headers,
                           const std::string& json_text, const HttpOptions& options) const override;
    HttpResponse post_multipart(const std::string& url, const HttpHeaders& headers,
                                const std::vector<MultipartPart>& parts,
                                const HttpOptions& options) const override;
    HttpResponse download_to_file(const std::string& url, const HttpHeaders& headers,
                                  const std::filesystem::path& destination,
                                  const HttpOptions& options) const override;
    void warm(const std::string& url, const HttpOptions& options) const override;

private:
    std::optional<std::filesystem::path> _trusted_certificates;
    // Shared with every request in flight; the cache itself orders its users.
    std::shared_ptr<CurlConnectionCache> _connections;
};

}  // namespace quillory
