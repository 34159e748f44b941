#include "core/services/service_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace quillory::test {
namespace {

TEST(ServiceSettings, ModelOverridesComeFromTheirPreferenceMembers) {
    const std::map<std::string, std::string> preferences = {
        {"transcription_model", "whisper-large-v3-turbo"},
        {"large_chat_model", "openai/gpt-oss-120b"},
    };
    ServiceSettings settings;
    settings.models = ModelOverrides::from([&](const std::string& member) {
        const auto found = preferences.find(member);
        return found == preferences.end() ? std::string() : found->second;
    });

    EXPECT_EQ(settings.transcription_model(), "whisper-large-v3-turbo");
    EXPECT_EQ(settings.large_chat_model(), "openai/gpt-oss-120b");
    // Members left out keep the written defaults.
    EXPECT_EQ(settings.fast_chat_model(), "llama-3.1-8b-instant");
    EXPECT_EQ(settings.search_model(), "gemini-2.5-flash-lite");
}

TEST(ServiceSettings, DefaultsAreTheBuildsAddressesAndTheWrittenTimeOuts) {
    const ServiceSettings settings;
    EXPECT_EQ(settings.groq_api_url.rfind("http", 0), 0u);
    EXPECT_NE(settings.groq_api_url.back(), '/');
    EXPECT_FALSE(settings.youtube_android_client_version.empty());
    EXPECT_EQ(settings.groq_timeout, std::chrono::seconds(30));
    EXPECT_EQ(settings.youtube_summary_timeout, std::chrono::seconds(60));
    EXPECT_EQ(settings.search_timeout, std::chrono::seconds(15));
    EXPECT_EQ(settings.tts_timeout, std::chrono::seconds(30));
}

}  // namespace
}  // namespace quillory::test
