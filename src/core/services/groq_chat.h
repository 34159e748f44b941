#pragma once

#include "core/services/http_client.h"
#include "core/services/service_result.h"

#include <chrono>
#include <string>

namespace quillory {

// The chat-completion request that cleanup, translation and the text actions share.
struct GroqChatRequest {
    std::string model;
    std::string system_prompt;
    std::string user_message;
    double temperature = 0.5;
    int max_tokens = 2000;
    std::chrono::milliseconds timeout{30000};
};

// What `error` says of an answer the model stopped at its output limit.
inline constexpr const char* CHAT_ANSWER_CUT = "The answer was cut off at its length limit";

// POST {groq_api_url}/openai/v1/chat/completions. A status other than 200 gives `error` (the
// body, whole) and `status`; a 200 gives `result` = choices[0].message.content as returned,
// unless the model stopped at its output limit (finish_reason "length"): a cut answer is
// never a result, it gives `error` = CHAT_ANSWER_CUT and no `status`.
// A 200 that is not JSON or lacks that string raises MalformedReplyError; transport
// failures raise TransportError.
ServiceResult send_groq_chat(const HttpClient& http, const std::string& groq_api_url,
                             const std::string& api_key, const GroqChatRequest& request);

// The JSON body of a chat request, members in the order the service documents.
std::string groq_chat_body(const GroqChatRequest& request);

// `{error, status}` for a failed reply.
ServiceResult failed_reply(const HttpResponse& response);

}  // namespace quillory
