// A new user's first minutes on a real desktop: the real quillory binary with an empty
// configuration and no key, the first-run guide, the settings window typed into with
// synthetic keys, the key test against a Groq stand-in, the key saved into the real Secret
// Service, and then a dictation pasted into another X client's field.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/rig.h"
#include "support/scratch_dir.h"
#include "window_driver.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* NEW_KEY = "gsk_new_user_key_42";
constexpr int RETURN_KEY = 36;

// Where the settings window's controls are, inside the window (it is 440 x 300).
constexpr int GROQ_FIELD_X = 175, GROQ_ROW_Y = 68;
constexpr int TEST_BUTTON_X = 380;
constexpr int SAVE_X = 380, SAVE_Y = 264;

bool wait_until_gone(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (window_shown(title)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool wait_for_stored_key(const std::string& expected, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stored_groq_key() != expected) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class NewUserEndToEnd : public EndToEndTest {
protected:
    NewUserEndToEnd() : EndToEndTest(std::nullopt) {}
};

TEST_F(NewUserEndToEnd, GuideSettingsKeyTestSaveThenDictationAndNoGuideAtTheNextStart) {
    GroqStandIn groq;
    groq.accept_key(NEW_KEY);
    groq.script("front center", "Front center.");

    {
        RunningApp app(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
        ASSERT_TRUE(app.wait_until_ready()) << app.output();

        // The guide: the X server offers what the hotkey needs, so welcome and the key step only.
        const auto welcome = wait_for_window("Welcome to Quillory!", 20s);
        ASSERT_TRUE(welcome) << app.output();
        screenshot("guide-welcome.png");
        ASSERT_TRUE(press_key_in(*welcome, RETURN_KEY));
        const auto key_step = wait_for_window("Step 2: Set Up API Key", 10s);
        ASSERT_TRUE(key_step) << app.output();
        EXPECT_FALSE(window_shown("Step 1: Keyboard Access"));
        screenshot("guide-key-step.png");
        ASSERT_TRUE(press_key_in(*key_step, RETURN_KEY));

        // The settings window: the key typed with stray spaces, tested, saved.
        const auto settings = wait_for_window("Quillory Settings", 10s);
        ASSERT_TRUE(settings) << app.output();
        ASSERT_TRUE(click_in(*settings, GROQ_FIELD_X, GROQ_ROW_Y));
        ASSERT_TRUE(type_into(*settings, std::string("  ") + NEW_KEY + " "));
        ASSERT_TRUE(click_in(*settings, TEST_BUTTON_X, GROQ_ROW_Y));
        ASSERT_TRUE(groq.wait_for_key_checks(1, 15s)) << app.output();
        EXPECT_EQ(groq.key_checks().at(0), std::string("Bearer ") + NEW_KEY);
        ASSERT_TRUE(app.wait_for_output("[Settings] Groq key test: Groq key is valid", 10s)) << app.output();
        screenshot("settings-window.png");
        EXPECT_EQ(stored_groq_key(), std::nullopt);  // a test stores nothing

        ASSERT_TRUE(click_in(*settings, SAVE_X, SAVE_Y));
        ASSERT_TRUE(wait_until_gone("Quillory Settings", 10s)) << app.output();
        ASSERT_TRUE(wait_for_stored_key(NEW_KEY, 10s)) << app.output();

        // The first dictation with the new key lands in another application's field.
        FieldHelper field;
        field.set_text("Note:");
        field.focus();
        ASSERT_TRUE(wait_for_silent_microphone(15s)) << "the microphone never went quiet";
        ASSERT_NO_FATAL_FAILURE(dictate(ALSA_VOICE));
        ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
        EXPECT_EQ(groq.uploads().at(0).authorization, std::string("Bearer ") + NEW_KEY);
        EXPECT_EQ(wait_for_field_text(field, "Note: Front center.", 15s), "Note: Front center.") << app.output();
        // The key came after the guide had ended, so the guide never said "all set".
        EXPECT_EQ(notifications_log().find("You're all set!"), std::string::npos) << notifications_log();
    }

    // The next start: the key is there and the guide has run.
    RunningApp again(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
    ASSERT_TRUE(again.wait_until_ready()) << again.output();
    ASSERT_TRUE(again.wait_for_output("Loaded Groq API key from credentials", 1s)) << again.output();
    std::this_thread::sleep_for(3s);  // the guide would show 1 second after start
    EXPECT_FALSE(window_shown("Welcome to Quillory!"));
    EXPECT_FALSE(window_shown("Step 2: Set Up API Key"));
    EXPECT_FALSE(window_shown("Quillory Settings"));
}

TEST_F(NewUserEndToEnd, QuitWhileTheWelcomeIsOpenEndsCleanlyAndTheGuideComesBack) {
    GroqStandIn groq;
    const fs::path preferences = config_home.path() / "Quillory" / "preferences.json";
    {
        RunningApp app(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
        ASSERT_TRUE(app.wait_until_ready()) << app.output();
        ASSERT_TRUE(wait_for_window("Welcome to Quillory!", 20s)) << app.output();
        // A logout while the guide waits: a clean exit (a leak or a crash would not give 0).
        EXPECT_EQ(app.stop(20s), std::optional<int>(0)) << app.output();
        EXPECT_FALSE(window_shown("Welcome to Quillory!"));
    }
    // The guide was cut short, so it is not stored as shown...
    const bool onboarded =
        fs::exists(preferences) && nlohmann::json::parse(read_file(preferences)).value("onboarded", false);
    EXPECT_FALSE(onboarded) << read_file(preferences);

    // ...and the next start greets the user again.
    RunningApp again(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
    ASSERT_TRUE(again.wait_until_ready()) << again.output();
    EXPECT_TRUE(wait_for_window("Welcome to Quillory!", 20s)) << again.output();
    EXPECT_EQ(again.stop(20s), std::optional<int>(0)) << again.output();
}

}  // namespace
}  // namespace quillory::test
