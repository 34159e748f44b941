#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/quillory_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_key_listener.h"
#include "fakes/fake_overlay.h"
#include "fakes/fake_recorder.h"
#include "fakes/fake_system_services.h"
#include "fakes/fake_text_insertion.h"
#include "fakes/virtual_clock.h"

namespace quillory::test {

// What the pipeline workers received, filled from their own threads.
class PipelineLog {
public:
    struct Job {
        std::string pipeline;  // "dictation", "command", "friendly"
        std::size_t samples = 0;
        std::string selection;
        std::optional<std::string> groq_key;
    };
    void add(Job job) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _changed.notify_all();
    }
    // Waits until `count` jobs arrived (five seconds at most) and returns them.
    std::vector<Job> wait_for(std::size_t count) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(5), [&] { return _jobs.size() >= count; });
        return _jobs;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Job> _jobs;
};

inline const std::vector<std::string>& all_asset_files() {
    static const std::vector<std::string> files{"icon_white.png", "icon_blue.png", "icon_green.png",
                                                "sound_start.mp3", "sound_stop.mp3"};
    return files;
}

// A controller built from fakes over a real resources folder in a temporary directory.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resources = std::filesystem::temp_directory_path() /
                    ("quillory-app-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(resources);
        std::filesystem::create_directories(resources / "assets");
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(resources);
    }

    void add_asset(const std::string& name) { std::ofstream(resources / "assets" / name) << "x"; }
    void add_all_assets() {
        for (const auto& file : all_asset_files()) add_asset(file);
    }
    std::filesystem::path asset(const std::string& name) const { return resources / "assets" / name; }

    void build(std::optional<std::string> groq_key = std::string("gsk_test")) {
        AppDependencies deps;
        deps.desktop = desktop;
        deps.system = system;
        deps.clock = clock;
        deps.make_recorder = [this](int silence_ms, RecordingCompleteCallback on_complete, AudioLevelCallback on_level) {
            recorder_silence_ms = silence_ms;
            recorder = std::make_shared<FakeRecorder>(std::move(on_level));
            recorder->on_recording_complete = std::move(on_complete);
            return recorder;
        };
        deps.stores.get_hotkey = [this] { return saved_hotkey; };
        deps.stores.load_google_key = [] { return std::optional<std::string>("google_test"); };
        deps.stores.save_groq_key = [this](const std::string& key) {
            saved_groq_keys.push_back(key);
            return store_accepts_keys;
        };
        deps.insertion = insertion;
        deps.overlay = overlay;
        deps.hint_island = hint_island;
        deps.resources_dir = resources;
        deps.silence_threshold_ms = 1500;
        deps.show_settings_window = [this](const std::optional<std::string>&, const std::optional<std::string>&,
                                           std::function<void(const std::string&, const std::string&)> on_save) {
            ++settings_opened;
            save_keys = std::move(on_save);
        };
        auto log = pipelines;
        deps.pipelines.transcribe_async = [log](const WorkerContext& context, AudioClip clip) {
            log->add({"dictation", clip.size(), "", context.settings->current()->groq_key});
        };
        deps.pipelines.process_command_async = [log](const WorkerContext& context, AudioClip clip, PendingSelection pending) {
            const std::string selection = pending.get();
            log->add({"command", clip.size(), selection, context.settings->current()->groq_key});
        };
        deps.pipelines.process_friendly_async = [log](const WorkerContext& context, AudioClip clip) {
            log->add({"friendly", clip.size(), "", context.settings->current()->groq_key});
        };
        if (customize) customize(deps);
        app = std::make_unique<QuilloryApp>(std::move(deps), std::move(groq_key), listener, listener_factory,
                                            has_accessibility);
    }

    // What other threads asked of the main thread (the drain timer's start), then one tick of
    // the 50 ms drain timer.
    void drain() {
        desktop->run_posted();
        desktop->fire_repeating(std::chrono::milliseconds(50));
    }
    void post(ControllerEvent::Kind kind) { app->event_queue()->post(ControllerEvent::of(kind)); }
    void post_and_drain(ControllerEvent::Kind kind) {
        post(kind);
        drain();
    }
    std::string record_title() const {
        const auto* item = desktop->menu.find("record");
        return item ? item->title : "<no record item>";
    }

    std::filesystem::path resources;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeSystemServices> system = std::make_shared<FakeSystemServices>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeTextInsertion> insertion = std::make_shared<FakeTextInsertion>();
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    std::shared_ptr<FakeHintIsland> hint_island = std::make_shared<FakeHintIsland>();
    std::shared_ptr<FakeKeyListener> listener = std::make_shared<FakeKeyListener>();
    std::shared_ptr<PipelineLog> pipelines = std::make_shared<PipelineLog>();
    std::shared_ptr<FakeRecorder> recorder;
    int recorder_silence_ms = 0;
    std::string saved_hotkey = "globe";
    int settings_opened = 0;
    std::function<void(const std::string&, const std::string&)> save_keys;
    std::vector<std::string> saved_groq_keys;
    // Applied to the dependencies last, before the controller is built.
    std::function<void(AppDependencies&)> customize;
    ListenerFactory listener_factory;
    bool has_accessibility = true;
    bool store_accepts_keys = true;
    std::unique_ptr<QuilloryApp> app;
};

}  // namespace quillory::test
