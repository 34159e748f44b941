/*
 * Supplies the default service addresses and decides which model each kind of request names.
 * Overrides are read once into ModelOverrides, and the getters weigh them against the built-in
 * names at each call.
 */
#include "core/services/service_settings.h"

#include "core/services/service_models.h"

namespace quillory {
namespace {

// An empty override means none was chosen, so an empty model name never replaces the built-in one.
std::string chosen(const std::string& override_name, std::string_view fallback) {
    return override_name.empty() ? std::string(fallback) : override_name;
}

}  // namespace

ModelOverrides ModelOverrides::from(
    const std::function<std::string(const std::string&)>& lookup) {
    // `lookup` is called once for each member name and should return an empty string for a member
    // that is not set.
    ModelOverrides overrides;
    overrides.transcription = lookup(std::string(TRANSCRIPTION_MODEL_MEMBER));
    overrides.fast_chat = lookup(std::string(FAST_CHAT_MODEL_MEMBER));
    overrides.large_chat = lookup(std::string(LARGE_CHAT_MODEL_MEMBER));
    overrides.search = lookup(std::string(SEARCH_MODEL_MEMBER));
    return overrides;
}

ServiceSettings::ServiceSettings()
    : groq_api_url(QUILLORY_GROQ_API_URL),
      gemini_api_url(QUILLORY_GEMINI_API_URL),
      tts_api_url(QUILLORY_TTS_API_URL),
      youtube_url(QUILLORY_YOUTUBE_URL),
      youtube_android_client_version(QUILLORY_YOUTUBE_ANDROID_CLIENT_VERSION) {}

std::string ServiceSettings::transcription_model() const {
    // Worked out at each call, so a changed override counts from the next request that asks.
    return chosen(models.transcription, TRANSCRIPTION_MODEL);
}

std::string ServiceSettings::fast_chat_model() const {
    return chosen(models.fast_chat, FAST_CHAT_MODEL);
}

std::string ServiceSettings::large_chat_model() const {
    return chosen(models.large_chat, LARGE_CHAT_MODEL);
}

std::string ServiceSettings::search_model() const {
    return chosen(models.search, SEARCH_MODEL);
}

}  // namespace quillory
