// Voice commands on a real desktop: the real quillory binary, a Groq stand-in on loopback,
// Shift held with the Menu key (the Globe stand-in), speech played into the microphone,
// and the result landing in another X client's field or on the clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_command_end_to_end_key";

const std::string IMAGE = std::string("\x89PNG\r\n\x1a\n", 8) + "the user's picture";

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The key presses that ended in the letter `letter` ("Ctrl+C", "Ctrl+Shift+C", ...).
std::vector<std::string> chords_ending_in(const std::string& keys, const std::string& letter) {
    std::vector<std::string> found;
    for (const auto& key : words_of(keys)) {
        if (key.size() >= letter.size() + 1 && key.ends_with("+" + letter)) found.push_back(key);
    }
    return found;
}

class CommandEndToEnd : public EndToEndTest {
protected:
    CommandEndToEnd() : EndToEndTest(GROQ_KEY) {}

    ScratchDir sounds;
};

TEST_F(CommandEndToEnd, SpokenCommandsEditTheSelectionOrAnswerOnTheClipboard) {
    GroqStandIn groq;
    groq.script("Make this more formal.", "The report is complete.");
    groq.script("Reply to this.", "Yes, I will join at three.");

    FieldHelper field;
    field.set_text("report done lol");
    field.select_all();
    field.own_clipboard("what the user copied", IMAGE);
    field.focus();

    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();
    field.keys();  // forget the keys of the set-up

    // ---- "make this more formal": the selection is replaced ----
    ASSERT_NO_FATAL_FAILURE(speak_command(speak_to_wav("make this more formal", sounds.path(), "formal.wav")));

    EXPECT_EQ(wait_for_field_text(field, "The report is complete.", 20s), "The report is complete.") << app.output();
    ASSERT_TRUE(groq.wait_for_chats(1, 1s));
    EXPECT_EQ(groq.chats().at(0).user_message, "report done lol");
    EXPECT_EQ(groq.uploads().at(0).authorization, std::string("Bearer ") + GROQ_KEY);
    const std::string keys = field.keys();
    // The copy went out once the keys were up: Control alone, never Control+Shift+C.
    EXPECT_EQ(chords_ending_in(keys, "C"), std::vector<std::string>{"Ctrl+C"}) << keys;
    EXPECT_EQ(chords_ending_in(keys, "V"), std::vector<std::string>{"Ctrl+V"}) << keys;
    EXPECT_TRUE(wait_for_clipboard(field, {"what the user copied", IMAGE, ""}, 5s))
        << "clipboard now: '" << field.read_clipboard().text << "'";
    EXPECT_TRUE(wait_for_notification("Command Complete", "The report is complete.", 10s)) << notifications_log();

    // ---- "reply to this": the answer goes to the clipboard, with the success sound ----
    field.set_text("Can you join the call at three?");
    field.select_all();
    field.focus();
    field.keys();
    const auto sound_watch = watch_for_sound("device-added.oga");
    ASSERT_NO_FATAL_FAILURE(speak_command(speak_to_wav("reply to this", sounds.path(), "reply.wav")));

    EXPECT_TRUE(wait_for_clipboard(field, {"Yes, I will join at three.", "", ""}, 20s))
        << "clipboard now: '" << field.read_clipboard().text << "'" << app.output();
    ASSERT_TRUE(groq.wait_for_chats(2, 1s));
    EXPECT_EQ(groq.chats().at(1).user_message, "Can you join the call at three?");
    EXPECT_TRUE(wait_for_notification("Response Ready", "Copied to clipboard. Paste where you want it.", 10s))
        << notifications_log();
    EXPECT_TRUE(sound_watch->wait(10s)) << "the success sound never played";
    EXPECT_EQ(field.text(), "Can you join the call at three?");
    EXPECT_EQ(chords_ending_in(field.keys(), "C"), std::vector<std::string>{"Ctrl+C"});
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
