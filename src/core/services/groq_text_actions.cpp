// The text actions of GroqDirect: replies, custom instructions, presets, video summaries.
#include "core/services/groq_direct.h"

#include "core/services/groq_prompts.h"
#include "core/services/video_id.h"
#include "core/util/text.h"

namespace quillory {
namespace {

// A failure found before the chat request is sent. `status` stays absent, as no HTTP reply lies
// behind it; a caller that wants one sets it afterwards.
ServiceResult refusal(std::string message) {
    ServiceResult result;
    result.error = std::move(message);
    return result;
}

}  // namespace

ServiceResult GroqDirect::respond_with_groq(const std::string& text, const std::string& context,
                                            const std::string& style_rules,
                                            const std::string& api_key) const {
    // The intent and the style rules shape the system prompt, while the message being answered
    // goes alone as the user message.
    return _chat(api_key, _settings.large_chat_model(),
                 prompts::respond_system_prompt(context, style_rules), text, 0.5, 2000,
                 _settings.groq_timeout);
}

ServiceResult GroqDirect::ai_action_with_groq(const std::string& text, const std::string& command,
                                              const std::string& api_key) const {
    // The command goes into the system prompt and the selected text into the user message, which
    // keeps the instruction apart from the material it applies to.
    return _chat(api_key, _settings.fast_chat_model(), prompts::action_system_prompt(command),
                 text, 0.5, 2000, _settings.groq_timeout);
}

ServiceResult GroqDirect::ai_preset_with_groq(const std::string& text, const std::string& preset,
                                              const std::string& api_key) const {
    const auto prompt = prompts::preset_system_prompt(preset);
    if (!prompt) {
        ServiceResult result = refusal("Unknown preset: " + preset);
        // Gives an unknown name the shape of a refused request, so callers can handle it like a
        // failed reply.
        result.status = 400;
        return result;
    }
    return _chat(api_key, _settings.fast_chat_model(), *prompt, text, 0.5, 2000,
                 _settings.groq_timeout);
}

ServiceResult GroqDirect::youtube_command_with_groq(const std::string& url,
                                                    const std::string& instruction,
                                                    const std::string& api_key) const {
    const auto video_id = _extract_video_id(text::trim(url));
    if (!video_id) {
        return refusal("Invalid YouTube URL");
    }
    std::string transcript;
    // Only the caption fetch is covered: its exceptions become `error`, while those of the chat
    // request below still escape to the caller.
    try {
        const auto snippets = _captions.fetch(*video_id);
        for (std::size_t i = 0; i < snippets.size(); ++i) {
            // Snippets are joined by single spaces so that words at their borders do not run
            // together: "one" and "two" give "one two".
            if (i > 0) {
                transcript += ' ';
            }
            transcript += snippets[i].text;
        }
    } catch (const std::exception& e) {
        return refusal(std::string("Could not fetch transcript: ") + e.what());
    }
    // Tests the trimmed text because blank snippets still leave separators: two empty ones give a
    // single space, which is not empty.
    if (text::trim(transcript).empty()) {
        return refusal("Video has no transcript/captions available");
    }
    // Allows 4,000 tokens, twice that of the other text actions, and has its own time-out.
    return _chat(api_key, _settings.large_chat_model(), std::string(prompts::YOUTUBE_SYSTEM_PROMPT),
                 prompts::youtube_user_message(instruction, transcript), 0.5, 4000,
                 _settings.youtube_summary_timeout);
}

}  // namespace quillory
