#pragma once

#include "core/services/http_client.h"

namespace quillory {

// HttpClient over libcurl: one easy handle per call, TLS verification always on, only
// http and https (redirects included), no signals (safe on any thread).
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();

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
};

}  // namespace quillory
