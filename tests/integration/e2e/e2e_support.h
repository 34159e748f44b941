#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../app/stored_key.h"
#include "../insertion/field_helper_process.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

// The pieces of the end-to-end runs: the stored key, the running app, the hotkey, and the
// conditions the tests wait on (each with a time-out).
namespace quillory::test {

// What every end-to-end run stands on: the rig's display, session bus, sound server,
// keyring and notification daemon (missing ones skip the test, or fail it in CI), a
// configuration folder of its own, and the keyring holding `stored_key` as the Groq key
// for as long as the test runs (nullopt: no key at all, a new user's keyring).
class EndToEndTest : public ::testing::Test {
protected:
    explicit EndToEndTest(std::optional<std::string> stored_key) : _stored_key(std::move(stored_key)) {}
    void SetUp() override;

    ScratchDir config_home;

private:
    std::optional<std::string> _stored_key;
    std::unique_ptr<StoredKey> _key;
    std::unique_ptr<NoStoredKey> _no_key;
};

// The real quillory binary pointed at a Groq stand-in, with its own empty configuration
// folder (default preferences: the Globe hotkey, no watermark).
class RunningApp {
public:
    // `state_home`, when given, becomes the app's XDG_STATE_HOME (its log and kept recordings).
    // A returning user unless `first_launch`: the guide has already run.
    RunningApp(const std::string& groq_url, const std::filesystem::path& config_home,
               const std::filesystem::path& state_home = {}, bool first_launch = false);
    // Waits until the listener runs and the menu-bar loop has started.
    bool wait_until_ready();
    // The same, serving this process's event loop meanwhile: a tray host in this process is
    // asked about the app's item while it starts.
    bool wait_until_ready_serving_events();
    bool running() { return _run.running(); }
    pid_t pid() const { return _run.pid(); }
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);
    // Sends SIGTERM, as a session logout does; the exit status, or nullopt while it still runs
    // after `timeout`.
    std::optional<int> stop(std::chrono::milliseconds timeout);
    std::string output() const;

private:
    ProgramRun _run;
};

// The recordings the app keeps in `state_home` (its XDG_STATE_HOME) until their text is
// delivered.
std::vector<std::filesystem::path> kept_dictations(const std::filesystem::path& state_home);

// The microphone stream opens at start; the rolling pre-roll holds a full second only once
// a second of audio has gone through it. That is a duration, not an event to wait for.
void wait_for_full_pre_roll();

// Waits until the microphone (the null sink's monitor) has carried silence for longer than
// the pre-roll, so a recording started now holds nothing of an earlier sound.
bool wait_for_silent_microphone(std::chrono::milliseconds timeout);

// The Globe stand-in: the Menu key, X key code 135, held and let go with xdotool.
void press_globe_stand_in();
void release_globe_stand_in();

// The samples of an uploaded file (16-bit mono WAV or FLAC) as floats; empty when it is
// neither.
std::vector<float> uploaded_samples(const std::string& audio);
// How many 512-sample frames the real detector judges to be speech.
int speech_frames(const std::vector<float>& samples);

// Waits (serving this process's event loop) until the field holds `expected`; returns what
// it holds at the end.
std::string wait_for_field_text(FieldHelper& field, const std::string& expected, std::chrono::milliseconds timeout);
bool wait_for_clipboard(FieldHelper& field, const ClipboardSeen& expected, std::chrono::milliseconds timeout);

// Waits until the notification daemon printed a notification from Quillory with this
// summary and body.
bool wait_for_notification(const std::string& summary, const std::string& body, std::chrono::milliseconds timeout);
std::string notifications_log();

// Shift, held and let go with xdotool (X key code 50, Shift_L).
void press_shift();
void release_shift();

// A dictation: the Globe stand-in held while `speech` plays into the microphone. A step
// that fails is a fatal failure (wrap the call in ASSERT_NO_FATAL_FAILURE).
void dictate(const std::filesystem::path& speech);

// A spoken command: once the microphone is quiet, Shift and the Globe stand-in are held
// while `speech` plays into it; the hotkey is let go first and Shift a moment later, as
// hands do. A step that fails is a fatal failure (wrap the call in ASSERT_NO_FATAL_FAILURE).
void speak_command(const std::filesystem::path& speech);

// Watches the sound server from now on for a stream playing a file whose name contains
// `file_name` (paplay names its stream after the file).
class SoundWatch {
public:
    explicit SoundWatch(std::string file_name);
    ~SoundWatch();
    SoundWatch(const SoundWatch&) = delete;
    SoundWatch& operator=(const SoundWatch&) = delete;
    // True once such a stream was seen; false after the timeout.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::string _file_name;
    std::atomic<bool> _seen{false};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};
std::unique_ptr<SoundWatch> watch_for_sound(const std::string& file_name);

}  // namespace quillory::test
