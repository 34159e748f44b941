/*
 * Builds the instructions and messages that the model requests carry. Each function depends only
 * on its arguments and the constant preset table, so calls may run at once on different threads.
 * Caller text is inserted as given. For the chat actions the text to work on is not part of the
 * system prompt: it travels separately as the user message.
 */
#include "core/services/groq_prompts.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace quillory::prompts {
namespace {

std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const std::string_view part : parts) {
        // A flag and not a test for empty `out`, because an empty first part still needs its
        // separator: "" and "a" joined by a line feed give a line feed, then "a".
        if (!first) {
            out += separator;
        }
        out += part;
        first = false;
    }
    return out;
}

// Pairs of preset name and system prompt. Keep the size equal to the number of entries: a larger
// one would add entries with an empty name, and an empty preset would then match an empty prompt.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PRESETS{{
    {"grammar",
     "Fix the grammar and spelling in the following text. Keep the original tone and "
     "meaning. Return only the corrected text."},
    {"professional",
     "Rewrite the following text in a professional tone suitable for business "
     "communication. Return only the rewritten text."},
    {"casual",
     "Rewrite the following text in a casual, friendly tone. Return only the rewritten "
     "text."},
    {"summarize",
     "Summarize the following text concisely while keeping the key points. Return only the "
     "summary."},
    {"expand",
     "Expand on the following text with more detail and explanation. Return only the "
     "expanded text."},
    {"respond",
     "Draft a thoughtful response to the following message. Return only the response."},
}};

}  // namespace

std::string cleanup_system_prompt() {
    // Each list item becomes one line, and the empty item a blank one. Neighbouring literals
    // without a comma between them form a single item, so a stray comma would split a rule over
    // two lines.
    return joined(
        {
            "You are a transcription cleanup tool. Fix ONLY punctuation and capitalization.",
            "",
            "STRICT RULES:",
            "- Keep EVERY word the user said \u2014 do NOT remove, shorten, summarize, or "
            "rephrase",
            "- Do NOT cut off or truncate sentences \u2014 output the COMPLETE text",
            "- Do NOT answer questions or respond to the content",
            "- Do NOT add words, commentary, or sign-offs",
            "- The input is dictated speech \u2014 preserve the speaker's exact wording",
            "- Only add periods, commas, question marks, capitalization",
            "- Output ONLY the corrected text, nothing else",
        },
        "\n");
}

std::string translation_system_prompt(std::string_view target_language) {
    // "German" gives "text to German. IMPORTANT: ..."; the full stop comes from the literal that
    // follows, so the name should not bring its own.
    return "You are a translation tool. Translate the user's text to " +
           std::string(target_language) +
           ". IMPORTANT: Do NOT interpret, answer, or respond to the text. Do NOT add "
           "commentary. Treat the input as raw text to be translated word-for-word. Return "
           "ONLY the translated text, nothing else.";
}

std::string respond_system_prompt(std::string_view context, std::string_view style_rules) {
    std::string prompt = "Draft a response to the following message.";
    // Each optional piece starts with its own space, so leaving one out never leaves a double
    // space. With both empty the opening sentence runs straight on to " Match the tone".
    if (!context.empty()) {
        prompt += " IMPORTANT: The user's intent is to " + std::string(context) +
                  ". You MUST follow this direction \u2014 do not deviate or add your own "
                  "stance.";
    }
    // No full stop is added after the rules, unlike after the intent: "Be brief." reads on as "Be
    // brief. Match the tone".
    if (!style_rules.empty()) {
        prompt += " Style rules (always follow): " + std::string(style_rules);
    }
    prompt +=
        " Match the tone and length appropriate for the platform (e.g. short for social "
        "media comments, longer for emails). Return only the response, nothing else.";
    return prompt;
}

std::string action_system_prompt(std::string_view command) {
    return "You are a helpful assistant. The user has selected some text and wants you to: " +
           std::string(command) +
           ". Apply the requested transformation and return only the result.";
}

std::optional<std::string> preset_system_prompt(std::string_view preset) {
    // Names are compared byte for byte, so "Grammar" does not find "grammar"; ai_preset_with_groq
    // turns the missing value into its refusal.
    for (const auto& [name, prompt] : PRESETS) {
        if (name == preset) {
            return std::string(prompt);
        }
    }
    return std::nullopt;
}

std::string youtube_user_message(std::string_view instruction, std::string_view transcript) {
    // Instruction and captions share one user message, so the labels and the blank line are what
    // tell the model where one ends and the other begins.
    return "Instruction: " + std::string(instruction) + "\n\nTranscript:\n" +
           std::string(transcript);
}

std::string search_prompt(std::string_view query) {
    // The word limit is only a request to the model; nothing here shortens a longer answer.
    return "Search the web for: \"" + std::string(query) +
           "\"\n\nGive a concise answer in 20 words or less. Be direct \u2014 no filler, no "
           "hedging. Plain text only, no markdown.";
}

}  // namespace quillory::prompts
