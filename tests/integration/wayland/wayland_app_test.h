#pragma once

// The real quillory binary in the Wayland rig: its configuration, a stored key, a Groq
// stand-in on loopback and speech for the microphone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../app/stored_key.h"
#include "../e2e/groq_stand_in.h"
#include "support/audio_samples.h"
#include "support/program_run.h"
#include "support/rig.h"
#include "support/scratch_dir.h"

namespace quillory::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* GROQ_KEY = "gsk_wayland_test_key";

// An unset variable reads as "", the same as an empty one.
inline std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Calls a test method of the mock portal back-end (the desktop's side of the portal).
inline void portal_mock(const std::string& method, const std::string& arguments = "") {
    // `arguments` goes into the shell line unquoted, so several can be passed separated by spaces,
    // each in dbus-send's type:value form such as uint32:0.
    const std::string command = "dbus-send --session --print-reply --dest=" + env("QUILLORY_RIG_PORTAL_MOCK") +
                                " /org/freedesktop/portal/desktop org.freedesktop.DBus.Mock." + method + " " +
                                arguments + " >/dev/null";
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_EQ(run_command(command), 0) << command;
}

class WaylandAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLORY_REQUIRE_RIG("wayland");
        QUILLORY_REQUIRE_RIG("audio");
        QUILLORY_REQUIRE_RIG("keyring");
        key = std::make_unique<StoredKey>(GROQ_KEY);
        fs::create_directories(config_home.path() / "Quillory");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any app reads it.
        std::ofstream(config_home.path() / "Quillory" / "preferences.json") << R"({"onboarded": true})";
        portal_mock("SetBindResponse", "uint32:0");
    }

    void start_app(std::map<std::string, std::optional<std::string>> env = {}) {
        // These two entries overwrite whatever the caller passed under the same names.
        env["QUILLORY_GROQ_API_URL"] = groq.base_url();
        env["XDG_CONFIG_HOME"] = config_home.path().string();
        app = std::make_unique<ProgramRun>(quillory_binary(), std::vector<std::string>{}, env);
        ASSERT_TRUE(app->wait_for_stdout("Quillory is running in the menu bar", 60s)) << output();
    }

    // Speech into the microphone while the hotkey is held.
    void speak() { ASSERT_EQ(run_command("paplay " + shell_quote(ALSA_VOICE.string())), 0); }

    std::string output() const {
        return app ? "\n--- app stdout:\n" + app->stdout_text() + "\n--- app stderr:\n" + app->stderr_text() : "";
    }

    void TearDown() override {
        if (app && app->running()) {
            app->send_signal(SIGTERM);
            app->wait_for_exit(10s);
        }
    }

    // Members are destroyed from the bottom up, so `app` goes first and the folder it was
    // configured with goes last.
    ScratchDir config_home;
    GroqStandIn groq;
    std::unique_ptr<StoredKey> key;
    std::unique_ptr<ProgramRun> app;
};

}  // namespace quillory::test
