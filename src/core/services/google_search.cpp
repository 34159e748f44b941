// GroqDirect's web search: Gemini grounded in Google Search.
#include "core/services/groq_direct.h"

#include "core/services/groq_chat.h"
#include "core/services/groq_prompts.h"
#include "core/services/percent_encoding.h"
#include "core/services/service_json.h"
#include "core/util/text.h"

namespace quillory {

ServiceResult GroqDirect::web_search_with_google(const std::string& query,
                                                 const std::string& api_key) const {
    nlohmann::ordered_json part;
    part["text"] = prompts::search_prompt(query);
    nlohmann::ordered_json content;
    content["role"] = "user";
    content["parts"] = nlohmann::ordered_json::array({part});
    nlohmann::ordered_json search_tool;
    search_tool["google_search"] = nlohmann::ordered_json::object();
    nlohmann::ordered_json generation;
    generation["maxOutputTokens"] = 100;
    generation["temperature"] = 0.3;
    nlohmann::ordered_json body;
    body["contents"] = nlohmann::ordered_json::array({content});
    body["tools"] = nlohmann::ordered_json::array({search_tool});
    body["generationConfig"] = generation;

    HttpOptions options;
    options.timeout = _settings.search_timeout;
    // The key travels in a header, never in the address, so it stays out of logs and proxies.
    const HttpResponse response = _http->post_json(
        _settings.gemini_api_url + "/v1beta/models/" + percent_encode(_settings.search_model()) +
            ":generateContent",
        {{"x-goog-api-key", api_key}}, to_request_text(body), options);
    if (response.status != 200) {
        return failed_reply(response);
    }
    const nlohmann::json reply = parse_reply(response.body, "Gemini");
    const nlohmann::json* answer = find_in_reply(
        reply, {"candidates", std::size_t{0}, "content", "parts", std::size_t{0}, "text"});
    ServiceResult result;
    if (answer == nullptr || !answer->is_string()) {
        result.error = "Unexpected response from search";
        return result;
    }
    result.result = text::trim(answer->get<std::string>());
    return result;
}

}  // namespace quillory
