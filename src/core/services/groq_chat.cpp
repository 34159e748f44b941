#include "core/services/groq_chat.h"

#include "core/services/service_json.h"

namespace quillory {

std::string groq_chat_body(const GroqChatRequest& request) {
    nlohmann::ordered_json system_message;
    system_message["role"] = "system";
    system_message["content"] = request.system_prompt;
    nlohmann::ordered_json user_message;
    user_message["role"] = "user";
    user_message["content"] = request.user_message;

    nlohmann::ordered_json body;
    body["model"] = request.model;
    body["messages"] = nlohmann::ordered_json::array({system_message, user_message});
    body["temperature"] = request.temperature;
    body["max_tokens"] = request.max_tokens;
    return to_request_text(body);
}

ServiceResult failed_reply(const HttpResponse& response) {
    ServiceResult result;
    result.error = response.body;
    result.status = response.status;
    return result;
}

ServiceResult send_groq_chat(const HttpClient& http, const std::string& groq_api_url,
                             const std::string& api_key, const GroqChatRequest& request) {
    HttpOptions options;
    options.timeout = request.timeout;
    const HttpResponse response =
        http.post_json(groq_api_url + "/openai/v1/chat/completions",
                       {{"Authorization", "Bearer " + api_key}}, groq_chat_body(request), options);
    if (response.status != 200) {
        return failed_reply(response);
    }
    const nlohmann::json reply = parse_reply(response.body, "Groq");
    const nlohmann::json* content =
        find_in_reply(reply, {"choices", std::size_t{0}, "message", "content"});
    if (content == nullptr || !content->is_string()) {
        throw MalformedReplyError("The reply from Groq has no choices[0].message.content");
    }
    ServiceResult result;
    const nlohmann::json* finish = find_in_reply(reply, {"choices", std::size_t{0}, "finish_reason"});
    if (finish != nullptr && finish->is_string() && finish->get<std::string>() == "length") {
        result.error = CHAT_ANSWER_CUT;
        return result;
    }
    result.result = content->get<std::string>();
    return result;
}

}  // namespace quillory
