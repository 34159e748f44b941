// Recordings that outlive a failed transcription, against a loopback Groq stand-in: the
// real request code, the real pipeline, real files, and the controller handling the events.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app/quillory_app.h"
#include "core/audio/flac_codec.h"
#include "fakes/fake_recorder.h"
#include "fakes/fake_system_services.h"
#include "fakes/fake_text_insertion.h"
#include "fakes/virtual_clock.h"
#include "pipeline_fixture.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A second of a tone: something a microphone would hear.
AudioClip tone(float frequency) {
    // 16000 samples make one second, since the phase below divides the sample index by 16000.
    AudioClip clip(16000);
    for (std::size_t i = 0; i < clip.size(); ++i) {
        // The sum is done in double and narrowed only at the end. At 440 Hz one cycle spans about
        // 36.4 samples. The 0.3 peak is far above silence and well short of clipping, and another
        // frequency gives other bytes, so recordings can be told apart.
        clip[i] = 0.3F * static_cast<float>(std::sin(2.0 * 3.14159265 * frequency * static_cast<double>(i) / 16000.0));
    }
    return clip;
}

// Copies by iterator range, so zero bytes inside the FLAC data survive and the result can be
// compared with an upload or with a file read back.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The audio files the stand-in received, in order.
std::vector<std::string> uploads(const RecordingHttpServer& server) {
    // Holds the raw content of each part named "file", whatever its format; the tests compare it
    // with FLAC bytes.
    std::vector<std::string> wavs;
    for (const auto& request : server.requests()) {
        if (request.path != TRANSCRIPTION_PATH) continue;
        for (const auto& part : request.parts) {
            if (part.name == "file") wavs.push_back(part.content);
        }
    }
    return wavs;
}

// The controller over the real pipeline, with its dictation's recordings kept in a real
// folder. It can be built again over the same folder, as the next start of the app.
class RecoveryTest : public PipelineTest {
protected:
    // groq() runs in here with the service settings of that moment, so a test sets the address and
    // the timeout first and calls this again after changing them. It also sets desktop and
    // recorder, which are null before the first call.
    void build() {
        // Without this the old app would live until the assignment at the end, and two apps would
        // be open over the same folder at once.
        app.reset();
        // A new desktop brings its own notification list, so counts taken before a rebuild mean
        // nothing after it.
        desktop = std::make_shared<FakeDesktop>();
        AppDependencies deps;
        deps.desktop = desktop;
        deps.system = std::make_shared<FakeSystemServices>();
        deps.clock = std::make_shared<VirtualClock>();
        // The fixture keeps a share of the recorder the app asked for, which lets a test choose
        // the next clip or the device name after build().
        deps.make_recorder = [this](int, RecordingCompleteCallback on_complete, AudioLevelCallback on_level) {
            recorder = std::make_shared<FakeRecorder>(std::move(on_level));
            recorder->on_recording_complete = std::move(on_complete);
            return recorder;
        };
        deps.insertion = insertion;
        deps.resources_dir = storage.path();
        // The controller and the pipeline get the same keeper, as does each later build, so all of
        // them see one set of kept files.
        deps.clip_keeper = keeper;
        auto context = std::make_shared<AppContext>([] { return std::string("kitty"); });
        auto dictation = std::make_shared<DictationPipeline>(groq(), context, preferences, WEBSITE, keeper);
        // The four hooks are bound to one pipeline object, so whatever it remembers about a
        // dictation is common to sending, retrying, delivery and quitting.
        deps.pipelines.transcribe_async = DictationPipeline::hook(dictation);
        deps.pipelines.retry_dictation_async = DictationPipeline::retry_hook(dictation);
        deps.pipelines.dictation_delivered = DictationPipeline::delivered_hook(dictation);
        deps.pipelines.keep_undelivered_dictations = DictationPipeline::keep_undelivered_hook(dictation);
        app = std::make_unique<QuilloryApp>(std::move(deps), std::string("gsk_controller"), nullptr, nullptr, true);
    }

    // One turn of the main loop: the posted calls first, then the repeating callbacks of 50 ms.
    // Pastes wait in the queue until a test calls this.
    void drain() {
        desktop->run_posted();
        desktop->fire_repeating(50ms);
    }

    // Drains until `done` holds; the workers run on their own threads meanwhile.
    bool drain_until(const std::function<bool()>& done) {
        // Real time, although the app itself runs on a virtual clock: the workers and the loopback
        // server take real time to finish.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The condition is tested before the first drain, so one that already holds returns true
        // and handles no events.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
            drain();
        }
        return true;
    }

    // One held-and-released dictation of `clip`; waits for its notification.
    void dictate(const AudioClip& clip) {
        // Notifications add up over a test, so the wait below is for one more than there were, not
        // for the first.
        const std::size_t before = desktop->notifications().size();
        recorder->next_clip = clip;
        app->start_recording();
        drain();
        app->stop_recording();
        drain();
        // A fatal assertion leaves only this helper; the test that called it goes on to its own
        // checks.
        ASSERT_TRUE(desktop->fake_notifier().wait_for(before + 1)) << "the dictation never ended";
        // Events posted along the way may still be queued. Handling them here means the menu and
        // the pastes are up to date when this returns.
        drain();
    }

    // Looks the item up afresh on each call, as draining can change the menu. It throws because a
    // function that returns a reference cannot use ASSERT; GoogleTest reports the exception as a
    // failure.
    const MenuItem& item(const std::string& id) {
        const MenuItem* found = desktop->menu.find(id);
        if (found == nullptr) throw std::runtime_error("no menu item " + id);
        return *found;
    }
    // Runs the action without looking at `visible` or `enabled`, so a test can also choose an item
    // that a user could not click.
    void choose(const std::string& id) { item(id).action(); }

    std::shared_ptr<FakeDesktop> desktop;
    // Made once per test and shared by each build, so `pasted` carries on across a restart of the
    // app.
    std::shared_ptr<FakeTextInsertion> insertion = std::make_shared<FakeTextInsertion>();
    std::shared_ptr<FakeRecorder> recorder;
    std::unique_ptr<QuilloryApp> app;
};

// ---- an outage keeps the recording; Retry with the service back delivers it ----

enum class Outage { refused, unavailable, timed_out, rate_limited, garbled };

struct OutageCase {
    const char* name;
    Outage outage;
};

class KeptThroughAnOutage : public RecoveryTest, public ::testing::WithParamInterface<OutageCase> {};

// Each case fails the first attempt in its own way, checks what was kept, then brings the service
// back and follows the retry through upload, paste and deletion.
TEST_P(KeptThroughAnOutage, RetryWithTheServiceBackSendsTheSameBytesPastesAndDeletesTheFile) {
    const Outage outage = GetParam().outage;
    RefusingPort refusing;
    SilentPort silent;
    switch (outage) {
        case Outage::refused: service_settings.groq_api_url = refusing.base_url(); break;
        case Outage::timed_out:
            service_settings.groq_api_url = silent.base_url();
            // Replaces the fixture's 10 seconds, so the port that never answers fails the
            // dictation quickly.
            service_settings.groq_timeout = 500ms;
            break;
        case Outage::unavailable:
            server.reply("POST", TRANSCRIPTION_PATH, {503, R"({"error":{"message":"Service Unavailable"}})"});
            break;
        case Outage::rate_limited:
            server.reply("POST", TRANSCRIPTION_PATH, {429, R"({"error":{"message":"Rate limit reached"}})"});
            break;
        // The status is 200, so only reading the body can fail. That has to count as an outage too
        // and keep the recording.
        case Outage::garbled: server.reply("POST", TRANSCRIPTION_PATH, {200, "<html>bad gateway</html>", "text/html"}); break;
    }
    // Comes after the switch because the address and timeout chosen there are taken up during the
    // build.
    build();
    EXPECT_FALSE(item("retry_last_dictation").visible);
    EXPECT_FALSE(item("paste_last_transcript").enabled);

    const AudioClip clip = tone(440.0F);
    // Encoded here apart from the pipeline; the comparisons below rely on the encoder giving the
    // same bytes for the same samples.
    const std::string sent = as_text(_audio_to_flac(clip));
    dictate(clip);

    // Kept: one owner-only file holding exactly the FLAC file that was (or would have been) sent.
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(file_mode(kept[0]), 0600u);
    EXPECT_EQ(read_file(kept[0]), sent);
    // Checks nothing for the refused and timed-out cases, whose first attempt went to another port
    // and never reached this server.
    for (const auto& received : uploads(server)) EXPECT_EQ(received, sent);
    const auto failure = desktop->notifications().back();
    EXPECT_EQ(failure.subtitle, "Error");
    // Only the ending is compared, as the text before it differs from one outage to the next.
    EXPECT_TRUE(failure.message.ends_with(std::string("\n") + KEPT_FOR_RETRY_NOTE)) << failure.message;
    EXPECT_TRUE(insertion->pasted.empty());
    EXPECT_TRUE(item("retry_last_dictation").visible);
    EXPECT_TRUE(item("retry_last_dictation").enabled);

    // The service is back. An address that was unreachable needs the next start of the app,
    // which finds the recording still kept.
    const std::size_t uploads_before = uploads(server).size();
    // Takes the place of the failing reply on the same path, so the next upload succeeds.
    set_transcript("we meet at noon");
    if (outage == Outage::refused || outage == Outage::timed_out) {
        service_settings.groq_api_url = server.base_url();
        service_settings.groq_timeout = 10s;
        build();
        EXPECT_TRUE(item("retry_last_dictation").visible);
    }
    // Counted after the possible rebuild, which starts with an empty list of notifications.
    const std::size_t notes_before = desktop->notifications().size();
    choose("retry_last_dictation");
    // Waits for both, since the paste and the deletion are separate steps: a recording may go only
    // once its text has been pasted.
    ASSERT_TRUE(drain_until([&] { return !insertion->pasted.empty() && fs::exists(kept[0]) == false; }))
        << "pasted " << insertion->pasted.size();

    // Counted from the earlier uploads because the cases start differently: the refused and
    // timed-out ones from 0, the others from what the first attempt sent.
    ASSERT_EQ(uploads(server).size(), uploads_before + 1);
    EXPECT_EQ(uploads(server).back(), sent);
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"we meet at noon", true}}));
    ASSERT_TRUE(desktop->fake_notifier().wait_for(notes_before + 1));
    EXPECT_EQ(desktop->notifications().back(), (Notification{"Quillory", "Transcribed", "we meet at noon"}));
    EXPECT_TRUE(keeper->kept().empty());
    ASSERT_TRUE(drain_until([&] { return !item("retry_last_dictation").visible; }));
    EXPECT_TRUE(item("paste_last_transcript").enabled);
}

// `name` becomes the end of the test's name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KeptThroughAnOutage,
                         ::testing::Values(OutageCase{"ConnectionRefused", Outage::refused},
                                           OutageCase{"ServiceUnavailable503", Outage::unavailable},
                                           OutageCase{"TimedOut", Outage::timed_out},
                                           OutageCase{"RateLimited429", Outage::rate_limited},
                                           OutageCase{"UnreadableReply", Outage::garbled}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- a refused key keeps nothing and says what to fix ----

class KeyRefused : public RecoveryTest, public ::testing::WithParamInterface<int> {};

// The same recording sent again with the same key would be refused again, so this failure differs
// from an outage: no file, no Retry item, and a hint about the key.
TEST_P(KeyRefused, KeepsNothingAndNamesTheKey) {
    const std::string body = R"({"error":{"message":"Invalid API Key","code":"invalid_api_key"}})";
    server.reply("POST", TRANSCRIPTION_PATH, {GetParam(), body});
    build();
    dictate(tone(330.0F));
    EXPECT_TRUE(keeper->kept().empty());
    // Not even the folder exists, which shows that it is made when a recording is first kept and
    // not at startup.
    EXPECT_FALSE(fs::exists(keeper->folder()));
    EXPECT_EQ(desktop->notifications().back(),
              (Notification{"Quillory", "Error", body + "\nCheck your Groq API key in Settings."}));
    EXPECT_FALSE(item("retry_last_dictation").visible);
}

INSTANTIATE_TEST_SUITE_P(Statuses, KeyRefused, ::testing::Values(401, 403));

// ---- the pipeline on its own ----

TEST_F(PipelineTest, AtMostTheFiveNewestRecordingsAreKept) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    const auto failing = pipeline();
    std::vector<std::string> sent;
    // Seven tones from 200 to 500 Hz in steps of 50, so no two recordings have the same bytes and
    // each file can be matched to its clip.
    for (int i = 0; i < 7; ++i) {
        const AudioClip clip = tone(200.0F + 50.0F * static_cast<float>(i));
        sent.push_back(as_text(_audio_to_flac(clip)));
        // Runs on this thread in spite of its name, so each clip has been kept before the next one
        // starts and their order is certain.
        failing._transcribe_async(worker_context(), clip);
    }
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 5u);
    // kept[0] is matched with sent[6] and kept[4] with sent[2]; sent[0] and sent[1] are the two
    // that were dropped.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(read_file(kept[i]), sent[6 - i]) << "newest first";
}

TEST_F(PipelineTest, ARetryThatFailsAgainKeepsTheRecordingOnce) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    const auto failing = pipeline();
    failing._transcribe_async(worker_context(), tone(440.0F));
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 1u);
    // Empties the queue of the first attempt's events, so that the count below covers the retry
    // alone.
    static_cast<void>(posted_events());

    failing._retry_async(worker_context(), kept[0]);
    // Compares paths, so a retry that deleted the file and kept it again under another name would
    // fail here.
    EXPECT_EQ(keeper->kept(), kept);
    const auto posted = posted_events();
    ASSERT_EQ(posted.size(), 1u) << "no second copy, no delivery";
    EXPECT_EQ(posted[0].kind, ControllerEvent::Kind::retry_finished);
    EXPECT_EQ(posted[0].kept_clip, kept[0].string());
    EXPECT_EQ(notifier->all().back(), (Notification{"Quillory", "Error", with_note("busy", KEPT_FOR_RETRY_NOTE)}));
}

TEST_F(PipelineTest, ARetryThatHearsNoSpeechDropsTheRecording) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    pipeline()._transcribe_async(worker_context(), tone(440.0F));
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 1u);

    // The server does return text here, but this phrase on its own is treated as no speech, so the
    // retry ends without a delivery.
    set_transcript("Thank you.");
    // A second pipeline object does the retry, so everything it needs has to come from the kept
    // file.
    pipeline()._retry_async(worker_context(), kept[0]);
    EXPECT_TRUE(keeper->kept().empty());
    EXPECT_EQ(notifier->all().back(), (Notification{"Quillory", "No Speech Detected", "Try speaking more clearly"}));
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(PipelineTest, AKeptFileThatIsNoRecordingIsDroppedWithAMessage) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    pipeline()._transcribe_async(worker_context(), tone(440.0F));
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 1u);
    // Overwrites the file in place: it is still listed as kept, but can no longer be decoded as
    // audio.
    write_file(kept[0], "garbage");
    static_cast<void>(posted_events());

    // The service would answer now, so the unchanged upload count below shows that the retry
    // stopped before sending anything.
    set_transcript("never asked for");
    pipeline()._retry_async(worker_context(), kept[0]);
    EXPECT_TRUE(keeper->kept().empty());
    EXPECT_EQ(uploads(server).size(), 1u) << "only the first attempt";
    EXPECT_EQ(notifier->all().back().subtitle, "Error");
    const auto posted = posted_events();
    ASSERT_EQ(posted.size(), 1u);
    // The end of the retry is reported even though nothing was sent.
    EXPECT_EQ(posted[0].kind, ControllerEvent::Kind::retry_finished);
}

TEST_F(PipelineTest, AFolderThatCannotBeWrittenIsSaidInTheFailure) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    // A plain file at the folder's path makes creating the folder fail for any user; permission
    // bits would not stop root.
    write_file(keeper->folder(), "a file where the folder should be");
    run();
    const auto notes = notifier->all();
    ASSERT_EQ(notes.size(), 1u);
    // Only the start is compared, because the reason that follows the colon can differ between
    // systems.
    EXPECT_TRUE(notes[0].message.starts_with("busy\nThe recording could not be kept: ")) << notes[0].message;
}

// ---- the controller: retry, last transcript, silent microphone ----

TEST_F(RecoveryTest, RetryChosenTwiceQuicklySendsTheRecordingOnce) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    build();
    dictate(tone(440.0F));
    ASSERT_EQ(keeper->kept().size(), 1u);

    set_transcript("only once");
    choose("retry_last_dictation");
    // Checked without draining first: the item has to be disabled within the click itself, or a
    // quick second click could get in.
    EXPECT_FALSE(item("retry_last_dictation").enabled) << "its only recording is being sent";
    // choose() ignores the disabled state, so here the controller itself has to turn the second
    // request away.
    choose("retry_last_dictation");
    ASSERT_TRUE(drain_until([&] { return !insertion->pasted.empty() && !item("retry_last_dictation").visible; }));
    // One upload for the failed dictation and one for the retry; a third would mean that the
    // second click was sent.
    EXPECT_EQ(uploads(server).size(), 2u);
    EXPECT_EQ(insertion->pasted.size(), 1u);
}

TEST_F(RecoveryTest, PasteLastTranscriptPastesWhatWasPastedAgainEvenAfterAFailedPaste) {
    set_transcript("see you at noon");
    cleanup_reply = "See you at noon.";
    change_settings([](SettingsSnapshot& s) { s.cleanup_enabled = true; });
    build();
    choose("paste_last_transcript");  // nothing yet: nothing happens
    drain();
    EXPECT_TRUE(insertion->pasted.empty());

    // Throwing makes the paste fail after the transcription has already succeeded.
    insertion->on_paste = [] { throw std::runtime_error("no keystrokes"); };
    dictate(tone(440.0F));
    EXPECT_TRUE(insertion->pasted.empty());
    // The transcript is remembered although its paste failed, which is what makes the second try
    // below possible.
    EXPECT_TRUE(item("paste_last_transcript").enabled);

    insertion->on_paste = nullptr;
    choose("paste_last_transcript");
    EXPECT_TRUE(insertion->pasted.empty()) << "pasted from the queue, once the menu has closed";
    drain();
    EXPECT_EQ(insertion->pasted, (std::vector<std::pair<std::string, bool>>{{"See you at noon.", true}}));
    EXPECT_TRUE(keeper->kept().empty());
}

TEST_F(RecoveryTest, AFailedPasteOfARetryKeepsTheRecording) {
    server.reply("POST", TRANSCRIPTION_PATH, {503, "busy"});
    build();
    dictate(tone(440.0F));
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), 1u);

    set_transcript("try me again");
    insertion->on_paste = [] { throw std::runtime_error("no keystrokes"); };
    choose("retry_last_dictation");
    // Choosing Retry disables the item at once, so finding it enabled again means that the retry
    // is over and the recording can be chosen once more.
    ASSERT_TRUE(drain_until([&] { return item("retry_last_dictation").enabled; }));
    EXPECT_EQ(keeper->kept(), kept);
    EXPECT_EQ(app->recovery().last_transcript()->text, "try me again");
}

struct MicrophoneCase {
    const char* name;
    AudioClip clip;
    // Whether the clip should reach the server; it also selects which of the two notifications is
    // expected.
    bool uploads;
};

class Microphone : public RecoveryTest, public ::testing::WithParamInterface<MicrophoneCase> {};

// The all-zero clip has to be caught before any request. The quiet room is the counterpart: very
// faint sound is still sent, and the server decides.
TEST_P(Microphone, ADeadInputIsReportedWithItsNameAndNothingIsSent) {
    // With an empty transcript the uploaded case ends as "No Speech Detected"; the muted case
    // never asks for it.
    set_transcript("");
    build();
    // Set after build(), which creates the recorder, and before the dictation whose message quotes
    // it.
    recorder->device_name = "USB Audio Device";
    dictate(GetParam().clip);
    EXPECT_EQ(uploads(server).size(), GetParam().uploads ? 1u : 0u);
    const Notification said = desktop->notifications().back();
    if (GetParam().uploads) {
        EXPECT_EQ(said, (Notification{"Quillory", "No Speech Detected", "Try speaking more clearly"}));
    } else {
        EXPECT_EQ(said, (Notification{"Quillory", "Microphone is silent",
                                      "No sound came from \u201CUSB Audio Device\u201D. Check that the microphone is "
                                      "connected and not muted."}));
    }
    EXPECT_TRUE(keeper->kept().empty());
}

AudioClip quiet_room() {
    AudioClip clip(16000);
    unsigned state = 12345;
    for (auto& sample : clip) {
        // A fixed seed gives the same noise on every run, and unsigned arithmetic wraps by
        // definition, so the overflow is harmless.
        state = state * 1103515245u + 12345u;
        // The 15 bits taken give 0 to 32767, scaled to 0..1, shifted to -0.5..0.5 and shrunk to
        // -0.001..0.001; a peak of 0.001 is 20*log10(0.001) = -60 dB.
        sample = (static_cast<float>((state >> 16) & 0x7FFF) / 32767.0F - 0.5F) * 0.002F;  // about -60 dBFS
    }
    return clip;
}

// ---- quitting while a dictation is on its way ----

// How far a dictation got when the user quits: still uploading, its text back but not yet
// pasted (the paste waits in the controller's queue), or pasted.
enum class AtQuit { uploading, text_waiting, pasted };

struct QuitCase {
    const char* name;
    AtQuit at_quit;
    bool work_finished;  // what finish_work says
    // How many recordings should be in the folder once finish_work has returned.
    std::size_t kept;
};

class QuitWithWorkUnderWay : public RecoveryTest, public ::testing::WithParamInterface<QuitCase> {};

// The server's handler signals that the upload has arrived and can hold back its reply, so the
// test can quit at a chosen point instead of relying on timing.
TEST_P(QuitWithWorkUnderWay, ADictationWhoseTextWasNotPastedIsKeptForARetry) {
    const QuitCase& row = GetParam();
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    // True from the start except when quitting during the upload, so in the other cases the
    // handler replies without waiting.
    bool release = row.at_quit != AtQuit::uploading;
    server.reply_with("POST", TRANSCRIPTION_PATH, [&](const RecordedRequest&) {
        std::unique_lock held(lock);
        arrived = true;
        changed.notify_all();
        // Gives up the lock while it waits, which lets the test see `arrived` and set `release`.
        // The 10-second limit keeps a failed test from hanging.
        changed.wait_for(held, 10s, [&] { return release; });
        return CannedReply{200, transcription_reply("we meet at noon")};
    });
    build();
    const AudioClip clip = tone(440.0F);
    const std::string sent = as_text(_audio_to_flac(clip));
    // The steps of dictate() are written out because it waits for a notification, and none can
    // come while the reply is held back.
    recorder->next_clip = clip;
    app->start_recording();
    drain();
    app->stop_recording();
    drain();
    {
        std::unique_lock held(lock);
        // Without this wait the app could quit before the upload had begun, which is not the case
        // being tested.
        ASSERT_TRUE(changed.wait_for(held, 10s, [&] { return arrived; }));
    }
    if (row.at_quit == AtQuit::text_waiting) {
        // Waits without draining: the notification shows that the text is back, while a drain
        // would also paste it and turn this into the next case.
        ASSERT_TRUE(desktop->fake_notifier().wait_for(1)) << "the text never came back";
    } else if (row.at_quit == AtQuit::pasted) {
        ASSERT_TRUE(drain_until([&] { return !insertion->pasted.empty(); }));
    }

    // While the reply is held, 200 ms runs out and the answer is false. With the text waiting it
    // is true, because the worker is done even though nothing was pasted; that recording must
    // still be kept.
    EXPECT_EQ(app->finish_work(200ms), row.work_finished);
    const auto kept = keeper->kept();
    ASSERT_EQ(kept.size(), row.kept);
    if (row.kept == 1) {
        EXPECT_EQ(read_file(kept[0]), sent);
    }

    {
        // Changed under the lock, so the handler cannot miss it between testing `release` and
        // going to sleep.
        std::lock_guard held(lock);
        release = true;
    }
    changed.notify_all();
    // A worker that finishes after quitting kept its recording keeps nothing more.
    if (!row.work_finished) {
        // The first notification of this desktop: the released worker has its text now and has
        // announced it.
        ASSERT_TRUE(desktop->fake_notifier().wait_for(1));
        // The late result neither adds a second copy nor removes the one kept at quitting; with
        // nothing draining the queue, its text is not pasted.
        EXPECT_EQ(keeper->kept().size(), row.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitWithWorkUnderWay,
                         ::testing::Values(QuitCase{"StillUploading", AtQuit::uploading, false, 1},
                                           QuitCase{"TextNotYetPasted", AtQuit::text_waiting, true, 1},
                                           QuitCase{"Pasted", AtQuit::pasted, true, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The two clips are equally long and differ only in content: exact zeros against noise that never
// goes above 0.001.
INSTANTIATE_TEST_SUITE_P(Cases, Microphone,
                         ::testing::Values(MicrophoneCase{"MutedInputRecordsZeros", AudioClip(16000, 0.0F), false},
                                           MicrophoneCase{"QuietRoomStillUploads", quiet_room(), true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillory::test
