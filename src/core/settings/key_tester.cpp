#include "core/settings/key_tester.h"

#include <exception>
#include <utility>

#include "core/settings/settings_texts.h"

namespace quillory {

KeyTester::KeyTester(ServiceSettings services, std::shared_ptr<const HttpClient> http,
                     std::chrono::milliseconds timeout)
    : _services(std::move(services)), _http(std::move(http)), _timeout(timeout) {}

std::string KeyTester::test(KeyKind kind, const std::string& key) const {
    HttpOptions options;
    options.timeout = _timeout;
    options.max_body_bytes = std::size_t{4} * 1024 * 1024;  // the lists are small; only the status matters
    try {
        // Both keys travel in headers, never in the address, so they stay out of logs.
        std::string url;
        HttpHeaders headers;
        if (kind == KeyKind::groq) {
            url = _services.groq_api_url + "/openai/v1/models";
            headers.push_back({"Authorization", "Bearer " + key});
        } else {
            url = _services.tts_api_url + "/v1/voices";
            headers.push_back({"x-goog-api-key", key});
        }
        const HttpResponse response = _http->get(url, headers, options);
        if (response.status == 200) return settings_texts::key_is_valid(kind);
        return settings_texts::rejected(response.status);
    } catch (const std::exception& e) {
        return settings_texts::connection_error(e.what());
    } catch (...) {
        return settings_texts::connection_error("unknown error");
    }
}

}  // namespace quillory
