// The whole product path on a real desktop: the real quillory binary, a Groq stand-in on
// loopback, the key in the real Secret Service, the Menu key held with xdotool, a real
// recording played into the microphone, and the text landing in another X client's field.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_end_to_end_test_key";

// The PNG signature and a few bytes: enough for the clipboard to carry it as an image.
const std::string IMAGE = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";

class DictationEndToEnd : public EndToEndTest {
protected:
    DictationEndToEnd() : EndToEndTest(GROQ_KEY) {}
};

TEST_F(DictationEndToEnd, HeldKeySpeechAndReleasePasteTheCleanedTextAndKeepTheClipboard) {
    GroqStandIn groq;
    groq.script("front center", "Front center.");
    groq.script("Thank you.", "Thank you.");  // what recognisers invent on silence

    FieldHelper field;
    field.set_text("Note:");
    field.own_clipboard("what the user copied", IMAGE);
    field.focus();

    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();

    // ---- a spoken dictation ----
    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0);
    release_globe_stand_in();

    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
    const auto upload = groq.uploads().at(0);
    EXPECT_EQ(upload.authorization, std::string("Bearer ") + GROQ_KEY);
    const std::vector<float> clip = uploaded_samples(upload.audio);
    const auto clip_length = std::chrono::milliseconds(clip.size() * 1000 / 16000);
    EXPECT_GE(clip_length, 1000ms);
    // The rig's null sink delays what reaches the microphone by most of a second and the
    // audio still under way when the stream closes is not in the clip, so wall-clock time
    // says nothing here about the pre-roll; the recorder's own rig test checks its 31 blocks.
    EXPECT_GT(speech_frames(clip), 3) << "the detector does not hear the recording in the upload";

    EXPECT_EQ(wait_for_field_text(field, "Note: Front center.", 15s), "Note: Front center.") << app.output();
    ASSERT_TRUE(groq.wait_for_chats(1, 1s));
    EXPECT_EQ(groq.chats().at(0).user_message, "front center");

    EXPECT_TRUE(wait_for_clipboard(field, {"what the user copied", IMAGE, ""}, 5s))
        << "clipboard now: '" << field.read_clipboard().text << "'";
    EXPECT_TRUE(wait_for_notification("Transcribed", "Front center.", 10s)) << notifications_log();

    // ---- a silent one ----
    ASSERT_TRUE(wait_for_silent_microphone(15s)) << "the microphone never went quiet";
    press_globe_stand_in();
    std::this_thread::sleep_for(1500ms);  // holding the key is the user's part, not a wait
    release_globe_stand_in();
    ASSERT_TRUE(groq.wait_for_uploads(2, 20s)) << app.output();
    EXPECT_EQ(speech_frames(uploaded_samples(groq.uploads().at(1).audio)), 0);
    EXPECT_TRUE(wait_for_notification("No Speech Detected", "Try speaking more clearly", 10s)) << notifications_log();
    EXPECT_EQ(field.text(), "Note: Front center.");
    EXPECT_TRUE(app.running()) << app.output();
}

// A clean-up answer the model stopped at its output limit would lose the rest of what was
// said: the transcript is pasted as it was transcribed, every word of it.
TEST_F(DictationEndToEnd, ACleanupCutAtItsLimitStillPastesEveryWord) {
    GroqStandIn groq;
    groq.script_cut_cleanup("front center and then the whole rest of the note", "Front center and then");

    FieldHelper field;
    field.set_text("Note:");
    field.focus();
    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();

    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0);
    release_globe_stand_in();

    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
    const std::string expected = "Note: front center and then the whole rest of the note";
    EXPECT_EQ(wait_for_field_text(field, expected, 15s), expected) << app.output();
    EXPECT_NE(app.output().find("[Cleanup] The answer was cut off at its length limit"), std::string::npos)
        << app.output();
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
