#include "core/onboarding/onboarding_texts.h"

namespace quillory {
namespace {

constexpr const char* MAC_SETTINGS_URL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

std::string welcome(const std::string& key_with_hint) {
    return "Turn your voice into text instantly.\n\nHere's how it works:\n1. Hold the " + key_with_hint +
           " and speak\n2. Release to paste the transcription\n\nLet's get you set up in a few quick steps.";
}

std::string step_two_message() {
    return std::string("Quillory uses Groq for fast transcription.\n\nYou'll need a free Groq API key from ") +
           onboarding_texts::GROQ_CONSOLE_URL + ".\nClick OK to open Settings.";
}

}  // namespace

OnboardingTexts OnboardingTexts::for_platform(Platform platform) {
    OnboardingTexts texts;
    texts.key_message = step_two_message();
    if (platform == Platform::macos) {
        texts.welcome_message = welcome("Globe key (fn)") + "\n\n" + onboarding_texts::GLOBE_KEY_TIP;
        texts.all_set_message = "Hold the Globe key and speak to transcribe.";
        texts.settings_url = MAC_SETTINGS_URL;
        texts.access_title = "Step 1: Accessibility Permission";
        texts.access_message =
            "Quillory needs Accessibility permission to detect your hotkey.\n\nClick OK to open System Settings -- "
            "toggle Quillory on, then come back here.";
        texts.access_ok = "Open System Settings";
        texts.access_cancel = "Skip for now";
    } else {
        texts.welcome_message = welcome("Menu key");
        texts.all_set_message = "Hold the Menu key and speak to transcribe.";
        texts.access_title = "Step 1: Keyboard Access";
        texts.access_message =
            "Quillory needs the X server's XInput2 and XTest extensions to detect your hotkey and paste text.\n\n"
            "Missing here: {problem}.\n\nStart Quillory in an X11 session that offers both; it keeps checking and "
            "switches the hotkey on as soon as they are there.";
        texts.access_ok = "OK";
    }
    return texts;
}

std::string OnboardingTexts::access_message_for(const std::string& problem) const {
    std::string message = access_message;
    const std::string placeholder = "{problem}";
    if (const auto at = message.find(placeholder); at != std::string::npos) message.replace(at, placeholder.size(), problem);
    return message;
}

}  // namespace quillory
