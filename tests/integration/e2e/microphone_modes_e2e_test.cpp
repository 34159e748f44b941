// The microphone modes on the real sound server: the real binary's capture stream as the
// server lists it (`pactl list short source-outputs`), while idle, while the key is held and
// after the idle time; and a dictation spoken at the press in "Open Only While Recording",
// with the speech its start lost measured in the upload.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "platform_linux/common/pulse_audio_backend.h"
#include "groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* GROQ_KEY = "gsk_microphone_modes_key";
constexpr unsigned GLOBE_STAND_IN_KEYCODE = 135;
constexpr int RATE = 16000;
constexpr std::size_t ONSET_BLOCK = 160;

// Capture streams the server lists for clients of the quillory program.
int our_capture_streams() {
    int status = 0;
    std::map<std::string, std::string> binary_of_client;
    std::istringstream clients(run_command("pactl list short clients", status));
    for (std::string line; std::getline(clients, line);) {
        std::istringstream fields(line);
        std::string index, module, binary;
        fields >> index >> module >> binary;
        binary_of_client[index] = binary;
    }
    int ours = 0;
    std::istringstream outputs(run_command("pactl list short source-outputs", status));
    for (std::string line; std::getline(outputs, line);) {
        std::istringstream fields(line);
        std::string index, source, client;
        fields >> index >> source >> client;
        if (binary_of_client[client] == "quillory") ++ours;
    }
    return ours;
}

bool wait_for_capture_streams(int count, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    while (our_capture_streams() != count) {
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The Menu key pressed from this process, so the press is known to the millisecond.
class DirectKey {
public:
    DirectKey() : _display(XOpenDisplay(nullptr)) {
        if (!_display) throw std::runtime_error("no display");
    }
    void send(bool press) {
        XTestFakeKeyEvent(_display.get(), GLOBE_STAND_IN_KEYCODE, press ? True : False, CurrentTime);
        XSync(_display.get(), False);
    }

private:
    std::unique_ptr<Display, DisplayCloser> _display;
};

// The app's cue sounds go to a sink of their own, so the microphone (the default sink's
// monitor) hears only the speech the test plays.
class CuesElsewhere {
public:
    CuesElsewhere() {
        int status = 0;
        const std::string module =
            run_command("pactl load-module module-null-sink sink_name=quillory_cues rate=48000", status);
        if (status != 0) throw std::runtime_error("pactl could not load a sink for the cues");
        _module = std::stoi(module);
        ::setenv("PULSE_SINK", "quillory_cues", 1);
    }
    ~CuesElsewhere() {
        ::unsetenv("PULSE_SINK");
        run_command("pactl unload-module " + std::to_string(_module));
    }
    CuesElsewhere(const CuesElsewhere&) = delete;
    CuesElsewhere& operator=(const CuesElsewhere&) = delete;

private:
    int _module = -1;
};

// Listens to the microphone from this process, block by block, until the first block that
// holds speech: the moment a user who starts speaking at the press would press.
class SpeechOnset {
public:
    SpeechOnset() {
        const auto device = _backend.default_input_device();
        if (!device) throw std::runtime_error("no default input");
        // Short blocks (10 ms), so the onset is seen about as soon as a listener would hear it.
        InputStreamRequest request{device->index, RATE, ONSET_BLOCK};
        request.capturing = true;
        _stream = _backend.open_input_stream(request, [this](const float* samples, std::size_t frames) {
            if (std::none_of(samples, samples + frames, [](float s) { return std::abs(s) > 0.02F; })) return;
            {
                std::lock_guard lock(_mutex);
                _heard = true;
            }
            _changed.notify_all();
        });
        _stream->start();
    }
    ~SpeechOnset() { _stream->close(); }
    SpeechOnset(const SpeechOnset&) = delete;
    SpeechOnset& operator=(const SpeechOnset&) = delete;

    bool wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [this] { return _heard; });
    }

private:
    PulseAudioBackend _backend;
    std::unique_ptr<AudioInputStream> _stream;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _heard = false;
};

// From the first sample above a speaking level to the last, in samples; 0 when none is.
std::size_t loud_span(const std::vector<float>& samples) {
    constexpr float LOUD = 0.02F;
    const auto loud = [](float s) { return std::abs(s) > LOUD; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) return 0;
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return static_cast<std::size_t>(std::distance(first, last.base()));
}

class MicrophoneModesEndToEnd : public EndToEndTest {
protected:
    MicrophoneModesEndToEnd() : EndToEndTest(GROQ_KEY) {}

    // An onboarded user's preferences with the microphone members; the app is then started as
    // on a first launch only in name: it reads `onboarded` from this file.
    void prefer(const std::string& members) {
        std::filesystem::create_directories(config_home.path() / "Quillory");
        std::ofstream(config_home.path() / "Quillory" / "preferences.json") << R"({"onboarded": true, )" << members << "}";
    }
};

TEST_F(MicrophoneModesEndToEnd, OpenOnlyWhileRecordingHasNoStreamWhileIdleAndLosesLittleOfASpeechStartedAtThePress) {
    prefer(R"("microphone_mode": "release_when_idle")");
    const CuesElsewhere cues;
    const ScratchDir scratch;
    // A voice whose first sound is its first sample: the loud span of the file is the speech.
    const auto speech = scratch.path() / "speech.wav";
    ASSERT_EQ(run_command("sox " + shell_quote(ALSA_VOICE.string()) + " " + shell_quote(speech.string()) +
                          " silence 1 0.005 2%"),
              0);
    const std::size_t speech_span = loud_span(load_samples_16k(speech, scratch.path()));
    ASSERT_GT(speech_span, static_cast<std::size_t>(RATE / 2));

    GroqStandIn groq;
    groq.script("front center", "Front center.");
    FieldHelper field;
    field.set_text("");
    field.focus();
    RunningApp app(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(our_capture_streams(), 0) << "a stream is open while idle";

    // The user starts speaking and presses the key as the first sound reaches the microphone.
    DirectKey key;
    auto onset = std::make_unique<SpeechOnset>();
    std::thread speaker([&] { run_command("paplay --device=vmic --latency-msec=20 " + shell_quote(speech.string())); });
    const bool heard = onset->wait(10s);
    key.send(true);
    speaker.join();
    onset.reset();
    ASSERT_TRUE(heard) << "the speech never reached the microphone";
    EXPECT_EQ(our_capture_streams(), 1) << "one stream of ours while the key is held";
    std::this_thread::sleep_for(500ms);
    key.send(false);

    ASSERT_TRUE(groq.wait_for_uploads(1, 20s)) << app.output();
    const std::vector<float> clip = uploaded_samples(groq.uploads().at(0).audio);
    const std::size_t clip_span = loud_span(clip);
    const double lost_ms = (static_cast<double>(speech_span) - static_cast<double>(clip_span)) * 1000.0 / RATE;
    std::smatch first_sample;
    const std::string output = app.output();
    std::regex_search(output, first_sample, std::regex("first sample after ([0-9]+) ms"));
    std::cout << "[microphone] release_when_idle: speech lost at the start " << lost_ms << " ms; press -> first sample "
              << (first_sample.empty() ? std::string("not reported") : first_sample[1].str() + " ms") << std::endl;
    RecordProperty("lost_speech_ms", std::to_string(lost_ms));
    EXPECT_LE(lost_ms, 150.0) << "of " << speech_span * 1000 / RATE << " ms of speech";
    EXPECT_FALSE(first_sample.empty()) << output;

    EXPECT_EQ(wait_for_field_text(field, " Front center.", 15s), " Front center.") << app.output();
    EXPECT_TRUE(wait_for_capture_streams(0, 5s)) << "the stream stays open after the recording";
}

TEST_F(MicrophoneModesEndToEnd, ReadyWhileYouDictateClosesAfterTheIdleTimeAndReopensAtThePress) {
    prefer(R"("microphone_mode": "adaptive", "microphone_idle_release_s": 2)");
    const CuesElsewhere cues;  // the recordings stay silent: nothing is sent
    GroqStandIn groq;
    RunningApp app(groq.base_url(), config_home.path(), {}, /*first_launch=*/true);
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    EXPECT_EQ(our_capture_streams(), 0) << "nothing opens before the first press";

    press_globe_stand_in();
    EXPECT_TRUE(wait_for_capture_streams(1, 2s)) << app.output();
    std::this_thread::sleep_for(1200ms);
    release_globe_stand_in();
    ASSERT_TRUE(app.wait_for_output("[Audio] The recording from", 5s)) << app.output();  // silent: not sent
    EXPECT_EQ(our_capture_streams(), 1) << "closed right after the recording";

    const auto released = SteadyClock::now();
    EXPECT_TRUE(wait_for_capture_streams(0, 6s)) << app.output();
    EXPECT_GE(SteadyClock::now() - released, 1500ms) << "released before the idle time";
    EXPECT_TRUE(app.wait_for_output("[Audio] Microphone released after the idle time", 1s)) << app.output();

    press_globe_stand_in();
    EXPECT_TRUE(wait_for_capture_streams(1, 2s)) << app.output();
    std::this_thread::sleep_for(1200ms);
    release_globe_stand_in();
    EXPECT_TRUE(app.running()) << app.output();
}

}  // namespace
}  // namespace quillory::test
