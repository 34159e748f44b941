#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/services/http_client.h"
#include "core/services/service_settings.h"
#include "core/settings/key_text.h"

namespace quillory {

// The Test buttons' check: one authenticated read-only request per key (Groq's model list,
// Text-to-Speech's voice list) answered with the status line to show. Blocking; safe to run
// on any number of threads at once.
class KeyTester {
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10000};

    KeyTester(ServiceSettings services, std::shared_ptr<const HttpClient> http,
              std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // `key` is already trimmed and usable. Never throws.
    std::string test(KeyKind kind, const std::string& key) const;

private:
    ServiceSettings _services;
    std::shared_ptr<const HttpClient> _http;
    std::chrono::milliseconds _timeout;
};

}  // namespace quillory
