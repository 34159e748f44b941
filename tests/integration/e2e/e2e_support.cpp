/*
 * Runs the app as a child process and lets the tests drive and watch it: keys go through xdotool,
 * sound through paplay, and results are polled from the field, the clipboard, the notification log
 * and the sound server. The fixture first puts the keyring into the wanted state, then RunningApp
 * writes the preferences and starts the program. From there a test holds the hotkey, plays a
 * recording, lets go and waits for a condition with a time-out. Captured uploads are turned into
 * float samples here and counted frame by frame with the speech detector.
 */
#include "e2e_support.h"
#include "build_paths.h"

#include <QCoreApplication>

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/audio/flac_codec.h"
#include "core/audio/silero_vad.h"
#include "core/util/executable_path.h"
#include "support/audio_samples.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path QUILLORY = quillory_binary();

// Throws instead of recording a test failure, so a key that could not be sent ends the test there
// and not in a later time-out.
void xdotool_key(const char* action) {
    if (run_command(std::string("xdotool ") + action + " 135") != 0) {
        throw std::runtime_error(std::string("xdotool ") + action + " failed");
    }
}

// Reads four bytes, lowest first, by starting at the highest: 80 3E 00 00 becomes 0x3E, then
// 0x3E80, which is 16000. The caller must make sure that at + 4 lies within the string.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Preferences of a user who has been through the first-run guide.
const fs::path& onboarded(const fs::path& config_home, bool first_launch) {
    // A first launch leaves the folder untouched, so the app finds no preferences from here.
    if (!first_launch) {
        fs::create_directories(config_home / "Quillory");
        // The stream is a temporary and closes at the end of this statement, so the text is
        // written out before the permissions change and before the app starts.
        std::ofstream(config_home / "Quillory" / "preferences.json") << R"({"onboarded": true})";
        fs::permissions(config_home / "Quillory" / "preferences.json", fs::perms::owner_read | fs::perms::owner_write);
    }
    // Handing the path back lets the constructor call this inside its initializer list, ahead of
    // the program's start.
    return config_home;
}

std::map<std::string, std::optional<std::string>> app_environment(const std::string& groq_url,
                                                                  const fs::path& config_home, const fs::path& state_home) {
    std::map<std::string, std::optional<std::string>> environment{{"QUILLORY_GROQ_API_URL", groq_url},
                                                                  {"XDG_CONFIG_HOME", config_home.string()}};
    // An empty path adds no entry; it does not set the variable to an empty string.
    if (!state_home.empty()) environment["XDG_STATE_HOME"] = state_home.string();
    return environment;
}

}  // namespace

RunningApp::RunningApp(const std::string& groq_url, const fs::path& config_home, const fs::path& state_home,
                       bool first_launch)
    : _run(QUILLORY, {}, app_environment(groq_url, onboarded(config_home, first_launch), state_home)) {}

// The two waits run one after the other, so this can take up to 90 s; if the first line never
// comes, the second is not waited for.
bool RunningApp::wait_until_ready() {
    return _run.wait_for_stdout("Starting hotkey listener", 60s) &&
           _run.wait_for_stdout("Quillory is running in the menu bar", 30s);
}

bool RunningApp::wait_until_ready_serving_events() {
    // An app that has exited also ends this wait, so a crash at start does not use up the 60 s.
    // The call to wait_until_ready() then decides the result from stdout alone.
    return serve_until([&] { return output().find("Quillory is running in the menu bar") != std::string::npos || !running(); },
                       60s) &&
           wait_until_ready();
}

bool RunningApp::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
    return _run.wait_for_stdout(text, timeout);
}

std::optional<int> RunningApp::stop(std::chrono::milliseconds timeout) {
    _run.send_signal(SIGTERM);
    return _run.wait_for_exit(timeout);
}

// Both streams are joined, so a search in this text finds a message whichever of the two it went
// to.
std::string RunningApp::output() const {
    return "\n--- app stdout:\n" + _run.stdout_text() + "\n--- app stderr:\n" + _run.stderr_text();
}

void EndToEndTest::SetUp() {
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("bus");
    QUILLORY_REQUIRE_RIG("audio");
    QUILLORY_REQUIRE_RIG("keyring");
    QUILLORY_REQUIRE_RIG("notifications");
    // The rig checks come first, so the keyring is not touched when one of them ends the set-up.
    // Just one of the two guards is created, and as a fixture member it lasts until the test
    // object is destroyed.
    if (_stored_key) {
        _key = std::make_unique<StoredKey>(*_stored_key);
    } else {
        _no_key = std::make_unique<NoStoredKey>();
    }
}

std::vector<fs::path> kept_dictations(const fs::path& state_home) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error_code overloads a missing folder gives an empty list, not an exception. The
    // order of the files is whatever the directory yields.
    for (fs::directory_iterator it(state_home / "Quillory" / "kept-recordings", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with("dictation-")) files.push_back(it->path());
    }
    return files;
}

// One second fills the pre-roll; the other 200 ms are margin.
void wait_for_full_pre_roll() { std::this_thread::sleep_for(1200ms); }

bool wait_for_silent_microphone(std::chrono::milliseconds timeout) {
    // Short recordings of what the microphone hears; 16-bit samples below this are silence.
    constexpr int SILENCE_PEAK = 64;
    constexpr int QUIET_CHUNKS_NEEDED = 5;  // 5 × 0.3 s, more than the one-second pre-roll
    // The process id keeps test processes running side by side from writing to the same file.
    const fs::path chunk = fs::temp_directory_path() / ("quillory-e2e-mic-" + std::to_string(::getpid()) + ".raw");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int quiet_chunks = 0;
    while (quiet_chunks < QUIET_CHUNKS_NEEDED) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The exit status is ignored because timeout ends parec on purpose and reports that as
        // non-zero. The redirection empties the file each round, so an old chunk is not measured
        // twice.
        run_command("timeout 0.3 parec --device=vmic.monitor --format=s16le --rate=16000 --channels=1 --raw > " +
                    shell_quote(chunk.string()));
        const std::string bytes = read_text_if_any(chunk);
        int peak = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
            // Widening to int before abs matters at the bottom of the range: -32768 becomes 32768,
            // which 16 bits cannot hold.
            peak = std::max(peak, std::abs(static_cast<int>(value)));
        }
        // The quiet chunks must follow each other: after four quiet ones a single loud one sets
        // the count back to 0. An empty recording counts as loud, since it proves nothing about
        // the microphone.
        quiet_chunks = (!bytes.empty() && peak < SILENCE_PEAK) ? quiet_chunks + 1 : 0;
    }
    std::error_code ignored;
    fs::remove(chunk, ignored);
    return true;
}

void press_globe_stand_in() { xdotool_key("keydown"); }
void release_globe_stand_in() { xdotool_key("keyup"); }

std::vector<float> uploaded_samples(const std::string& audio) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size());
    if (is_flac(bytes)) {
        std::vector<float> samples;
        // Dividing by 32768 maps the 16-bit range to -1.0 up to just under 1.0, the same scale as
        // the WAV branch below.
        for (const std::int16_t value : _flac_to_pcm16(bytes)) samples.push_back(static_cast<float>(value) / 32768.0F);
        return samples;
    }
    const std::string& wav = audio;
    // Expects the plain 44-byte header: the data length at offset 40 and the samples from offset
    // 44. Anything shorter or without both tags gives an empty result.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return {};
    // The smaller of the declared and the real length is used, so a header that promises more data
    // than arrived cannot lead past the end.
    const std::size_t length = std::min<std::size_t>(le32(wav, 40), wav.size() - 44);
    std::vector<float> samples;
    samples.reserve(length / 2);
    // An odd last byte is dropped: with a length of 5, samples are read at 44 and 46, and the byte
    // at 48 is left.
    for (std::size_t i = 44; i + 1 < 44 + length; i += 2) {
        const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                                     (static_cast<unsigned char>(wav[i + 1]) << 8));
        samples.push_back(static_cast<float>(value) / 32768.0F);
    }
    return samples;
}

int speech_frames(const std::vector<float>& samples) {
    // A new detector for each call, so the clip judged before has no influence on this one.
    SileroVAD vad(QUILLORY_TEST_MODEL_PATH);
    int speech = 0;
    // Only full frames are judged: 1300 samples give frames at 0 and 512, and the last 276 are
    // left out. Fewer than 512 samples give 0.
    for (std::size_t at = 0; at + 512 <= samples.size(); at += 512) {
        if (vad.is_speech(std::span<const float>(samples.data() + at, 512))) ++speech;
    }
    return speech;
}

std::string wait_for_field_text(FieldHelper& field, const std::string& expected, std::chrono::milliseconds timeout) {
    std::string seen;
    serve_until(
        [&] {
            // Kept outside the lambda so that after a time-out the caller can show the text that
            // was there instead.
            seen = field.text();
            return seen == expected;
        },
        timeout);
    return seen;
}

bool wait_for_clipboard(FieldHelper& field, const ClipboardSeen& expected, std::chrono::milliseconds timeout) {
    return serve_until(
        [&] {
            // All three parts are compared from a single read, so a match cannot be put together
            // from two states of the clipboard.
            const ClipboardSeen seen = field.read_clipboard();
            return seen.text == expected.text && seen.png == expected.png && seen.transient_hint == expected.transient_hint;
        },
        timeout);
}

std::string notifications_log() { return read_text_if_any(rig_state_file("notifications.log")); }

bool wait_for_notification(const std::string& summary, const std::string& body, std::chrono::milliseconds timeout) {
    // dunst -print writes one block per notification, a "key: 'value'" line per field.
    const std::string wanted_summary = "summary: '" + summary + "'";
    const std::string wanted_body = "body: '" + body + "'";
    return serve_until(
        [&] {
            // The log is read again from its start on each poll, so a matching notification
            // printed before this call counts too.
            std::istringstream log(notifications_log());
            bool from_us = false;
            bool summary_seen = false;
            for (std::string line; std::getline(log, line);) {
                // An opening brace starts a new block and clears both flags, so one notification's
                // summary cannot pair with another's body. Within a block the body line has to
                // come after the other two.
                if (line.find('{') != std::string::npos) from_us = summary_seen = false;
                if (line.find("appname: 'Quillory'") != std::string::npos) from_us = true;
                if (line.find(wanted_summary) != std::string::npos) summary_seen = true;
                if (from_us && summary_seen && line.find(wanted_body) != std::string::npos) return true;
            }
            return false;
        },
        timeout);
}

void press_shift() {
    if (run_command("xdotool keydown 50") != 0) throw std::runtime_error("xdotool keydown failed");
}
void release_shift() {
    if (run_command("xdotool keyup 50") != 0) throw std::runtime_error("xdotool keyup failed");
}

void dictate(const fs::path& speech) {
    press_globe_stand_in();
    // paplay returns when playback is over, which is what keeps the key held for the whole
    // recording.
    ASSERT_EQ(run_command("paplay " + shell_quote(speech.string())), 0);
    release_globe_stand_in();
}

void speak_command(const fs::path& speech) {
    ASSERT_TRUE(wait_for_silent_microphone(15s)) << "the microphone never went quiet";
    // Shift goes down first, so it is already held when the hotkey press arrives.
    press_shift();
    press_globe_stand_in();
    ASSERT_EQ(run_command("paplay " + shell_quote(speech.string())), 0);
    release_globe_stand_in();
    std::this_thread::sleep_for(60ms);
    release_shift();
}

SoundWatch::SoundWatch(std::string file_name) : _file_name(std::move(file_name)) {
    const fs::path listing = fs::temp_directory_path() / ("quillory-e2e-sinks-" + std::to_string(::getpid()) + ".txt");
    // The listing path is captured by value because the thread outlives this constructor. The
    // thread starts last, when the members it reads are ready.
    _thread = std::thread([this, listing] {
        // Polling ends at the first sighting and _seen is not reset, so a short sound stays
        // recorded after it has finished.
        while (!_stop && !_seen) {
            run_command("pactl list sink-inputs > " + shell_quote(listing.string()) + " 2>/dev/null");
            if (read_text_if_any(listing).find(_file_name) != std::string::npos) _seen = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::error_code ignored;
        fs::remove(listing, ignored);
    });
}

SoundWatch::~SoundWatch() {
    // The flag must be set before the join, or a watch that never saw its sound would loop
    // forever.
    _stop = true;
    _thread.join();
}

// A sound seen between construction and this call counts, and the result is then immediate.
bool SoundWatch::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!_seen && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return _seen;
}

std::unique_ptr<SoundWatch> watch_for_sound(const std::string& file_name) {
    return std::make_unique<SoundWatch>(file_name);
}

}  // namespace quillory::test
