// Recovery on the real binary in the rig: a dictation made while the Groq stand-in is down
// is kept, and "Retry Last Dictation" chosen in the tray menu over D-Bus delivers it once
// the stand-in is up; a muted microphone is reported without an upload, while a quiet room
// still uploads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../app/tray_host.h"
#include "core/recovery/silent_microphone.h"
#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/recording_http_server.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_recovery_test_key";

// The source the rig's microphone is, muted for as long as this lives.
class MutedMicrophone {
public:
    MutedMicrophone() { _muted = run_command("pactl set-source-mute vmic.monitor 1") == 0; }
    ~MutedMicrophone() { run_command("pactl set-source-mute vmic.monitor 0"); }
    MutedMicrophone(const MutedMicrophone&) = delete;
    MutedMicrophone& operator=(const MutedMicrophone&) = delete;
    bool muted() const { return _muted; }

private:
    bool _muted = false;
};

class RecoveryEndToEnd : public EndToEndTest {
protected:
    RecoveryEndToEnd() : EndToEndTest(GROQ_KEY) {}

    void SetUp() override {
        EndToEndTest::SetUp();
        ensure_qt_application();
    }

    std::vector<fs::path> kept_files() const { return kept_dictations(state_home.path()); }

    ScratchDir state_home;
};

TEST_F(RecoveryEndToEnd, DictationMadeWhileGroqIsDownIsRetriedFromTheTrayMenu) {
    TrayHost host;
    ASSERT_TRUE(host.claim()) << "could not play the status-notifier host";
    auto down = std::make_unique<RefusingPort>();  // holds the port the stand-in will take
    const std::string groq_url = down->base_url();

    FieldHelper field;
    field.set_text("Note:");
    field.focus();
    RunningApp app(groq_url, config_home.path(), state_home.path());
    ASSERT_TRUE(app.wait_until_ready_serving_events()) << app.output();
    wait_for_full_pre_roll();

    // ---- dictated while the service cannot be reached ----
    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0);
    release_globe_stand_in();

    ASSERT_TRUE(serve_until([&] { return kept_files().size() == 1; }, 30s)) << app.output() << notifications_log();
    const fs::path kept = kept_files().front();
    EXPECT_EQ(file_mode(kept), 0600u);
    const std::string kept_audio = read_file(kept);
    EXPECT_GT(speech_frames(uploaded_samples(kept_audio)), 3) << "the kept recording holds the speech";
    EXPECT_TRUE(serve_until([&] { return notifications_log().find("choose Retry Last Dictation") != std::string::npos; }, 10s))
        << notifications_log();
    EXPECT_EQ(field.text(), "Note:");

    // ---- the tray menu offers the retry ----
    TrayMenu menu(host);
    const QStringList retry{QStringLiteral("Retry Last Dictation")};
    ASSERT_TRUE(serve_until(
        [&] {
            const auto entry = menu.find(retry);
            return entry && entry->visible;
        },
        20s))
        << "no visible retry item; tray items: " << host.registered_items().size() << ", entries: " << menu.entries().size()
        << app.output();

    // ---- the stand-in comes up on the same address; Retry ----
    const int port = port_of(groq_url);
    down.reset();
    GroqStandIn groq(port);
    groq.script("front center", "Front center.");
    ASSERT_TRUE(menu.click(retry));

    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
    EXPECT_EQ(groq.uploads().at(0).audio, kept_audio) << "the retry sends the kept bytes";
    EXPECT_EQ(groq.uploads().at(0).authorization, std::string("Bearer ") + GROQ_KEY);
    EXPECT_EQ(wait_for_field_text(field, "Note: Front center.", 15s), "Note: Front center.") << app.output();
    EXPECT_TRUE(wait_for_notification("Transcribed", "Front center.", 10s)) << notifications_log();
    EXPECT_TRUE(serve_until([&] { return kept_files().empty(); }, 10s)) << "the delivered recording is deleted";
    EXPECT_TRUE(serve_until(
        [&] {
            const auto entry = menu.find(retry);
            return entry && !entry->visible;
        },
        10s))
        << "the retry item stays shown with nothing kept";
    EXPECT_TRUE(app.running()) << app.output();
}

TEST_F(RecoveryEndToEnd, MutedMicrophoneSendsNothingWhileAQuietRoomStillUploads) {
    GroqStandIn groq;
    groq.script("", "");  // nothing said in the quiet room
    RunningApp app(groq.base_url(), config_home.path(), state_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();
    // The pre-roll must hold no sound of an earlier test (a cue still playing from the last
    // app), or the muted recording would not be silent.
    ASSERT_TRUE(wait_for_silent_microphone(15s)) << "the microphone never went quiet";

    // ---- muted: the speech never reaches the microphone ----
    {
        MutedMicrophone muted;
        ASSERT_TRUE(muted.muted());
        press_globe_stand_in();
        ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0);
        release_globe_stand_in();
        ASSERT_TRUE(serve_until(
            [&] { return notifications_log().find("summary: 'Microphone is silent'") != std::string::npos; }, 20s))
            << app.output() << notifications_log();
        EXPECT_NE(notifications_log().find("Check that the microphone is connected and not muted."), std::string::npos);
        EXPECT_TRUE(groq.uploads().empty()) << "a silent recording is not uploaded";
        EXPECT_TRUE(kept_files().empty());
    }

    // ---- unmuted, a quiet room: low noise, no words ----
    const fs::path noise = state_home.path() / "quiet-room.wav";
    ASSERT_EQ(run_command("sox -n -r 48000 -c 1 -b 16 " + shell_quote(noise.string()) + " synth 2.5 whitenoise vol 0.003"), 0);
    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(noise.string())), 0);
    release_globe_stand_in();
    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
    // What went up is the room, not digital silence. (Whether the detector hears a word in
    // it is not this test's question: the app's own start cue reaches this microphone too.)
    EXPECT_FALSE(is_digital_silence(uploaded_samples(groq.uploads().at(0).audio)));
    EXPECT_TRUE(wait_for_notification("No Speech Detected", "Try speaking more clearly", 10s)) << notifications_log();
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
