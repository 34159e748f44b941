// Latency of our own part of a dictation, on the real binary and the rig. It measures, it
// does not judge: run it with QUILLORY_BENCH_RUNS=<n> (scripts/bench_latency.sh does), and
// it is skipped otherwise.
#include <gtest/gtest.h>
#include "build_paths.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/audio/silero_vad.h"
#include "core/audio/vad_recorder.h"
#include "core/platform/platform_wiring.h"
#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned GLOBE_STAND_IN_KEYCODE = 135;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Key events sent from this process, so the release time is known to the microsecond
// rather than including a helper program's start.
class DirectKeys {
public:
    DirectKeys() : _display(XOpenDisplay(nullptr)) {
        if (!_display) throw std::runtime_error("no display");
    }
    Clock::time_point send(bool press) {
        XTestFakeKeyEvent(_display.get(), GLOBE_STAND_IN_KEYCODE, press ? True : False, CurrentTime);
        const auto sent = Clock::now();
        XSync(_display.get(), False);
        return sent;
    }

private:
    std::unique_ptr<Display, DisplayCloser> _display;
};

double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(Latency, KeyReleaseToUploadAndLastReplyToText) {
    const char* runs_text = std::getenv("QUILLORY_BENCH_RUNS");
    if (!runs_text) GTEST_SKIP() << "set QUILLORY_BENCH_RUNS to measure";
    QUILLORY_REQUIRE_RIG("display");
    QUILLORY_REQUIRE_RIG("audio");
    QUILLORY_REQUIRE_RIG("keyring");
    const int runs = std::max(1, std::atoi(runs_text));
    const StoredKey key("gsk_latency_key");
    const ScratchDir config_home;

    GroqStandIn groq;
    FieldHelper field;
    field.focus();
    RunningApp app(groq.base_url(), config_home.path());
    ASSERT_TRUE(app.wait_until_ready()) << app.output();
    wait_for_full_pre_roll();
    DirectKeys keys;

    std::vector<double> to_upload;
    std::vector<double> to_text;
    for (int run = 0; run < runs; ++run) {
        groq.script("front center", "Front center.");
        field.set_text("");
        keys.send(true);
        // Held past the recorder's one-second minimum, so the stop has nothing to wait for.
        std::this_thread::sleep_for(1300ms);
        const auto released = keys.send(false);

        ASSERT_TRUE(groq.wait_for_uploads(static_cast<std::size_t>(run) + 1, 20s)) << app.output();
        to_upload.push_back(ms(groq.uploads().back().first_byte - released));

        ASSERT_EQ(wait_for_field_text(field, " Front center.", 15s), " Front center.") << app.output();
        const auto seen = Clock::now();
        ASSERT_TRUE(groq.wait_for_chats(static_cast<std::size_t>(run) + 1, 1s));
        to_text.push_back(ms(seen - groq.chats().back().replied));
        std::cout << "[latency] run " << run + 1 << ": release -> upload " << to_upload.back()
                  << " ms, last reply -> text " << to_text.back() << " ms" << std::endl;
        // Let the clipboard hand-back and the notification finish before the next run.
        std::this_thread::sleep_for(600ms);
    }
    // The recorder's stop on the same sound server (closing the stream and opening the next
    // one), measured in this process: the part of the first figure that is the audio device's.
    std::vector<double> stops;
    {
        VADRecorder recorder(std::make_shared<SileroVAD>(QUILLORY_TEST_MODEL_PATH), 1500, 16000, {}, {}, false,
                             MAX_RECORDING_SECONDS, make_platform_audio_backend());
        recorder.start_listening();
        for (int run = 0; run < std::min(runs, 5); ++run) {
            recorder.start();
            std::this_thread::sleep_for(1100ms);
            const auto before = Clock::now();
            recorder.stop();
            stops.push_back(ms(Clock::now() - before));
        }
    }
    std::cout << "[latency] recorder stop (stream close and reopen) median " << median_ms(stops) << " ms\n";
    std::cout << "[latency] median of " << runs << ": key release -> first byte of the upload "
              << median_ms(to_upload) << " ms; last reply -> text in the field " << median_ms(to_text) << " ms\n"
              << "[latency] budget, release -> upload: release debounce 100 ms + drain wait 0-50 ms + recorder stop"
                 " (stream close and reopen) + WAV encoding + worker start + connection\n"
              << "[latency] budget, reply -> text: worker posts paste + drain wait 0-50 ms + clipboard settle 50 ms"
                 " + paste chord + the field's own paste handling (the 100 ms hand-back pause follows the text)"
              << std::endl;
}

}  // namespace
}  // namespace quillory::test
