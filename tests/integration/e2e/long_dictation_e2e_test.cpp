// A long dictation on a real desktop: 25 s of spoken words with a pause after the first 21,
// played into the rig's microphone while the Menu key is held. The first part reaches the
// stand-in while the key is still down, the rest after the release carries the first part's
// text as its prompt, and the other client's field receives the two texts joined.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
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

constexpr const char* GROQ_KEY = "gsk_long_dictation_key";

// About 25 s at 16 kHz: 21 s of speech, 1.2 s of silence, a short sentence, then a second
// of silence so that the last words are in before the key goes up.
std::filesystem::path long_dictation(const std::filesystem::path& dir) {
    const auto first = speak_to_wav(
        "We will meet at noon on Friday to go over the quarterly figures with the whole team. Please bring the "
        "report, the open questions from last week and any numbers that changed since the last review. After "
        "lunch we look at the plans for the next quarter, the hiring and the budget for the new office, and "
        "then we decide who presents what at the board meeting in two weeks from now.",
        dir, "first.wav");
    const auto second = speak_to_wav("That is all for today.", dir, "second.wav");
    const auto clip = dir / "long_dictation.wav";
    const std::string commands =
        "sox " + shell_quote(first.string()) + " -r 16000 -c 1 " + shell_quote((dir / "a.wav").string()) + " trim 0 21 && " +
        "sox " + shell_quote(second.string()) + " -r 16000 -c 1 " + shell_quote((dir / "b.wav").string()) + " && " +
        "sox -n -r 16000 -c 1 " + shell_quote((dir / "pause.wav").string()) + " trim 0 1.2 && " +
        "sox -n -r 16000 -c 1 " + shell_quote((dir / "end.wav").string()) + " trim 0 1 && " +
        "sox " + shell_quote((dir / "a.wav").string()) + " " + shell_quote((dir / "pause.wav").string()) + " " +
        shell_quote((dir / "b.wav").string()) + " " + shell_quote((dir / "end.wav").string()) + " " +
        shell_quote(clip.string());
    if (run_command(commands) != 0) throw std::runtime_error("sox could not build the long dictation");
    return clip;
}

class LongDictationEndToEnd : public EndToEndTest {
protected:
    LongDictationEndToEnd() : EndToEndTest(GROQ_KEY) {}
};

TEST_F(LongDictationEndToEnd, TheFirstPartGoesWhileTheKeyIsHeldAndTheTextsArePastedJoined) {
    ScratchDir dir;
    const auto clip = long_dictation(dir.path());
    GroqStandIn groq;
    groq.script("Part one of the note.");
    groq.script(" And part two.");

    FieldHelper field;
    field.set_text("Note:");
    field.focus();
    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();

    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(clip.string())), 0);
    const auto released = GroqStandIn::Clock::now();
    release_globe_stand_in();

    ASSERT_TRUE(groq.wait_for_uploads(2, 30s)) << app.output();
    EXPECT_EQ(wait_for_field_text(field, "Note: Part one of the note. And part two.", 15s),
              "Note: Part one of the note. And part two.")
        << app.output();
    const auto uploads = groq.uploads();
    ASSERT_EQ(uploads.size(), 2u) << app.output();
    EXPECT_LT(uploads[0].first_byte, released) << "the first part waited for the release";
    EXPECT_GE(uploaded_samples(uploads[0].audio).size(), 20u * 16000);
    EXPECT_GT(speech_frames(uploaded_samples(uploads[1].audio)), 3) << "the last sentence is not in the rest";
    EXPECT_EQ(uploads[0].prompt, std::nullopt);
    EXPECT_EQ(uploads[1].prompt, "Part one of the note.");
    ASSERT_TRUE(groq.wait_for_chats(1, 1s));
    EXPECT_EQ(groq.chats().at(0).user_message, "Part one of the note. And part two.");
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
