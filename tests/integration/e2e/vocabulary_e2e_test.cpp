// The vocabulary on a real desktop: the real quillory binary with a vocabulary.json, the
// Groq stand-in on loopback, a word added by voice from another X client's selection, and
// a dictation whose transcript mishears a name pasted with the name spelled right.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_vocabulary_end_to_end_key";

class VocabularyEndToEnd : public EndToEndTest {
protected:
    VocabularyEndToEnd() : EndToEndTest(GROQ_KEY) {}

    ScratchDir sounds;
};

TEST_F(VocabularyEndToEnd, ASpokenAddReachesTheNextRequestAndHeardFormsArePastedAsTheirTerm) {
    write_file(config_home / "Quillory" / "vocabulary.json", R"([{"term": "Vineela", "heard": ["vanilla"]}])");
    GroqStandIn groq;
    groq.script("Add this to my vocabulary.");  // acted on without the language model
    groq.script("ask vanilla about n8n", "Ask vanilla about n8n.");

    FieldHelper field;
    field.set_text("n8n");
    field.select_all();
    field.focus();
    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();

    // ---- "add this to my vocabulary" over the selected word ----
    ASSERT_NO_FATAL_FAILURE(speak_command(speak_to_wav("add this to my vocabulary", sounds.path(), "add.wav")));
    EXPECT_TRUE(wait_for_notification("Added to Vocabulary", "n8n", 20s)) << notifications_log() << app.output();
    ASSERT_TRUE(groq.wait_for_uploads(1, 1s));
    EXPECT_EQ(groq.uploads().at(0).prompt, "Glossary: Vineela.");
    EXPECT_TRUE(groq.chats().empty());

    // ---- the next dictation: the new term leads the hint, "vanilla" is pasted as "Vineela" ----
    field.set_text("Note:");
    field.focus();
    ASSERT_TRUE(wait_for_silent_microphone(15s)) << "the microphone never went quiet";
    ASSERT_NO_FATAL_FAILURE(dictate(ALSA_VOICE));

    EXPECT_EQ(wait_for_field_text(field, "Note: Ask Vineela about n8n.", 20s), "Note: Ask Vineela about n8n.")
        << app.output();
    ASSERT_TRUE(groq.wait_for_uploads(2, 1s));
    EXPECT_EQ(groq.uploads().at(1).prompt, "Glossary: n8n, Vineela.");
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
