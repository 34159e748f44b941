#pragma once

#include <optional>
#include <string>

#include "core/app/config.h"

namespace quillory {

// The words of the first-run guide and the permission flow on one platform. macOS asks for
// the Accessibility permission in System Settings; on X11 there is nothing to grant, so the
// texts say what the X server lacks instead, and the Menu key stands in for Globe.
struct OnboardingTexts {
    std::string welcome_message;
    std::string all_set_message;
    // The Accessibility pane of the system settings; absent where there is none.
    std::optional<std::string> settings_url;
    std::string access_title;
    // The permission step's text; {problem} stands for what is missing.
    std::string access_message;
    std::string access_ok;
    std::string access_cancel;  // empty: a single button
    std::string key_message;

    static OnboardingTexts for_platform(Platform platform);
    std::string access_message_for(const std::string& problem) const;
};

namespace onboarding_texts {
inline constexpr const char* WELCOME_TITLE = "Welcome to Quillory!";
inline constexpr const char* WAITING_TITLE = "Waiting for Permission";
inline constexpr const char* WAITING_MESSAGE = "After toggling Quillory on in System Settings, click OK to continue.";
inline constexpr const char* KEY_TITLE = "Step 2: Set Up API Key";
inline constexpr const char* ALL_SET = "You're all set!";
inline constexpr const char* GRANTED_LOG = "[Permissions] Accessibility granted -- enabling hotkey";
inline constexpr const char* GRANTED = "Permission Granted";
inline constexpr const char* GRANTED_MESSAGE = "Hold your hotkey to start recording!";
inline constexpr const char* GROQ_CONSOLE_URL = "https://console.groq.com/keys";
// macOS only: the event tap only listens, so the system's own Globe action still runs.
inline constexpr const char* GLOBE_KEY_TIP =
    "Holding \U0001F310 also does what macOS is set to do with it (emoji picker, input source or dictation). To stop "
    "that, open System Settings \u203A Keyboard and set \"Press \U0001F310 key to\" to \"Do Nothing\".";
}  // namespace onboarding_texts

}  // namespace quillory
