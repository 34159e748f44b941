// A long run of dictations on the real binary in the rig, against the Groq stand-in on
// loopback, with failures mixed in (the service refusing connections, answering 503, never
// answering) and each failure retried from the tray menu. Nothing may be lost: every
// dictation ends pasted, possibly after its retry, and no recording stays kept. The app's
// resident memory, open descriptors and threads are printed before and after.
//
// QUILLORY_SOAK_DICTATIONS sets the number of dictations (default 20, as CI runs it; one in
// ten fails). scripts/soak.sh runs the long version and collects the figures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../app/tray_host.h"
#include "e2e_support.h"
#include "groq_stand_in.h"
#include "support/program_run.h"
#include "support/recording_http_server.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_soak_test_key";

struct ProcessFigures {
    long resident_kb = -1;
    long threads = -1;
    long descriptors = -1;
};

// From /proc: resident memory and threads (status), open file descriptors (fd).
ProcessFigures figures_of(pid_t pid) {
    ProcessFigures figures;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) figures.resident_kb = std::stol(line.substr(6));
        if (line.starts_with("Threads:")) figures.threads = std::stol(line.substr(8));
    }
    std::error_code error;
    figures.descriptors = 0;
    for (fs::directory_iterator it(proc / "fd", error), end; !error && it != end; it.increment(error)) {
        ++figures.descriptors;
    }
    return figures;
}

std::string describe(const ProcessFigures& figures) {
    return "RSS " + std::to_string(figures.resident_kb) + " kB, " + std::to_string(figures.descriptors) +
           " open descriptors, " + std::to_string(figures.threads) + " threads";
}

int dictation_count() {
    const char* value = std::getenv("QUILLORY_SOAK_DICTATIONS");
    const int count = value != nullptr ? std::atoi(value) : 0;
    return count > 0 ? count : 20;
}

// The ways a dictation fails, in turn. A stalled reply costs the app's whole request
// time-out (30 s), so it comes only in long runs.
enum class Failure { refused, unavailable, stalled };

Failure failure_for(int index, int count) {
    const int kinds = count >= 100 ? 3 : 2;
    switch (index % kinds) {
        case 0: return Failure::refused;
        case 1: return Failure::unavailable;
        default: return Failure::stalled;
    }
}

class SoakEndToEnd : public EndToEndTest {
protected:
    SoakEndToEnd() : EndToEndTest(GROQ_KEY) {}

    void SetUp() override {
        EndToEndTest::SetUp();
        ensure_qt_application();
    }

    std::size_t kept_count() const { return kept_dictations(state_home.path()).size(); }

    // Chooses "Retry Last Dictation" in the tray menu, as the desktop panel would; false when
    // the item is not shown within the time-out.
    static bool choose_retry(TrayMenu& menu) {
        const QStringList retry{QStringLiteral("Retry Last Dictation")};
        const bool shown = serve_until(
            [&] {
                const auto entry = menu.find(retry);
                return entry && entry->visible && entry->enabled;
            },
            20s);
        return shown && menu.click(retry);
    }

    ScratchDir state_home;
};

TEST_F(SoakEndToEnd, EveryDictationIsPastedAfterFailuresAndRetries) {
    const int count = dictation_count();
    const int failure_every = 10;
    TrayHost host;
    ASSERT_TRUE(host.claim()) << "could not play the status-notifier host";
    // A quiet noise on the microphone the whole time: every recording holds sound, none is
    // digital silence, and no dictation waits for a sound to be played.
    ProgramRun noise("/usr/bin/sox", {"-q", "-n", "-t", "alsa", "default", "synth", "7200", "whitenoise", "vol", "0.02"});

    auto groq = std::make_unique<GroqStandIn>();
    const std::string groq_url = groq->base_url();
    const int port = port_of(groq_url);
    FieldHelper field;
    field.set_text("");
    field.focus();
    RunningApp app(groq_url, config_home.path(), state_home.path());
    ASSERT_TRUE(app.wait_until_ready_serving_events()) << app.output();
    TrayMenu menu(host);
    wait_for_full_pre_roll();
    ASSERT_TRUE(noise.running()) << noise.stderr_text();

    const ProcessFigures before = figures_of(app.pid());
    std::string expected;
    int failures = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int index = 0; index < count; ++index) {
        const std::string word = "note" + std::to_string(index);
        const bool fails = index % failure_every == failure_every - 1;
        bool refused = false;
        if (fails) {
            const Failure failure = failure_for(failures++, count);
            if (failure == Failure::refused) {
                groq.reset();  // nothing listens on the port: connections are refused
                refused = true;
            } else {
                groq->fail_next(failure == Failure::unavailable ? GroqStandIn::Fault::unavailable : GroqStandIn::Fault::stall);
            }
        }
        const std::size_t kept_before = kept_count();
        press_globe_stand_in();
        std::this_thread::sleep_for(1100ms);  // holding the key is the user's part
        release_globe_stand_in();
        if (fails) {
            ASSERT_TRUE(serve_until([&] { return kept_count() == kept_before + 1; }, 60s))
                << "dictation " << index << " was neither pasted nor kept" << app.output();
            if (refused) groq = std::make_unique<GroqStandIn>(port);
            groq->script(word, word);
            ASSERT_TRUE(choose_retry(menu)) << "no retry item after dictation " << index;
        } else {
            groq->script(word, word);
        }
        expected += " " + word;  // each paste comes with its leading space
        ASSERT_EQ(wait_for_field_text(field, expected, 60s), expected) << "dictation " << index << app.output();
    }
    ASSERT_TRUE(serve_until([&] { return kept_count() == 0; }, 20s)) << "a retried recording stayed kept";
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    const ProcessFigures after = figures_of(app.pid());
    std::cout << "[soak] " << count << " dictations, " << failures << " failed and retried, " << elapsed.count() << " s\n"
              << "[soak] before: " << describe(before) << "\n"
              << "[soak] after:  " << describe(after) << std::endl;
    EXPECT_TRUE(app.running()) << app.output();
    EXPECT_LE(after.descriptors, before.descriptors + 4) << "descriptors leak";
    EXPECT_LE(after.threads, before.threads + 4) << "threads are left behind";
}

}  // namespace
}  // namespace quillory::test
