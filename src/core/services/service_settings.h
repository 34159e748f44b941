#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Where the cloud requests go and how long they may take. The defaults are the build
// settings (QUILLORY_* cache variables); tests and unusual set-ups point them elsewhere.
namespace quillory {

// Optional replacements of the model names; an empty string keeps the built-in default.
struct ModelOverrides {
    std::string transcription;
    std::string fast_chat;
    std::string large_chat;
    std::string search;

    // Fills every member from `lookup(member name)`, e.g. PreferencesStore::get_model_override.
    static ModelOverrides from(const std::function<std::string(const std::string&)>& lookup);
};

struct ServiceSettings {
    ServiceSettings();  // the build's addresses and the written time-outs

    // Base addresses: scheme and host, no trailing slash.
    std::string groq_api_url;
    std::string gemini_api_url;
    std::string tts_api_url;
    std::string youtube_url;
    // InnerTube ANDROID client version used for caption look-ups (old ones are refused).
    std::string youtube_android_client_version;

    ModelOverrides models;

    std::chrono::milliseconds groq_timeout{30000};
    std::chrono::milliseconds youtube_summary_timeout{60000};
    std::chrono::milliseconds search_timeout{15000};
    std::chrono::milliseconds tts_timeout{30000};
    // Each request of a caption fetch (watch page, player, caption track).
    std::chrono::milliseconds caption_timeout{30000};

    std::string transcription_model() const;
    std::string fast_chat_model() const;
    std::string large_chat_model() const;
    std::string search_model() const;
};

}  // namespace quillory
