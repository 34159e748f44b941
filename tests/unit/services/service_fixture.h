#pragma once

#include "core/services/curl_http_client.h"
#include "core/services/groq_direct.h"
#include "core/services/service_settings.h"
#include "support/recording_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillory::test {

// JSON string escaping written independently of the code under test: enough for the
// prompts and texts these tests send (quotes, backslashes, line feeds, tabs).
inline std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c; break;
        }
    }
    return out + "\"";
}

// The chat body as the service must receive it, byte for byte.
inline std::string expected_chat_body(std::string_view model, std::string_view system_prompt,
                                      std::string_view user_message, std::string_view temperature,
                                      int max_tokens) {
    return R"({"model":)" + json_quoted(model) + R"(,"messages":[{"role":"system","content":)" +
           json_quoted(system_prompt) + R"(},{"role":"user","content":)" +
           json_quoted(user_message) + R"(}],"temperature":)" + std::string(temperature) +
           R"(,"max_tokens":)" + std::to_string(max_tokens) + "}";
}

inline std::string chat_reply(std::string_view content) {
    return R"({"id":"chatcmpl-1","choices":[{"index":0,"message":{"role":"assistant","content":)" +
           json_quoted(content) + R"(},"finish_reason":"stop"}]})";
}

// Names parameterised cases after their `name` member.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
        return param_info.param.name;
    }
};

// Every address points at one loopback server; time-outs are short so a hang shows.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        settings.groq_api_url = server.base_url();
        settings.gemini_api_url = server.base_url();
        settings.tts_api_url = server.base_url();
        settings.youtube_url = server.base_url();
        settings.youtube_android_client_version = "20.10.38";
        settings.groq_timeout = std::chrono::seconds(10);
        settings.youtube_summary_timeout = std::chrono::seconds(10);
        settings.search_timeout = std::chrono::seconds(10);
        settings.tts_timeout = std::chrono::seconds(10);
        settings.caption_timeout = std::chrono::seconds(10);
    }

    GroqDirect groq() const { return GroqDirect(settings, http); }

    RecordingHttpServer server;
    ServiceSettings settings;
    std::shared_ptr<const HttpClient> http = std::make_shared<CurlHttpClient>();
};

// The request headers a test cares about: everything except what curl and the server add
// for transport (host, content length, accept).
inline std::map<std::string, std::string> meaningful_headers(const RecordedRequest& request) {
    std::map<std::string, std::string> headers = request.headers;
    headers.erase("host");
    headers.erase("content-length");
    return headers;
}

// The content of the multipart field `name`, or no value when the request has none.
inline std::optional<std::string> part_content(const RecordedRequest& request,
                                               const std::string& name) {
    for (const auto& part : request.parts) {
        if (part.name == name) {
            return part.content;
        }
    }
    return std::nullopt;
}

}  // namespace quillory::test
