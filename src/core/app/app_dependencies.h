#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/commands/pending_selection.h"
#include "core/app/event_queue.h"
#include "core/app/menu/key_wording.h"
#include "core/app/microphone_control.h"
#include "core/app/shared_settings.h"
#include "core/audio/audio_constants.h"
#include "core/audio/recorder.h"
#include "core/input/key_listener.h"
#include "core/insertion/text_insertion.h"
#include "core/lifecycle/launch_at_login.h"
#include "core/platform/clock.h"
#include "core/platform/desktop.h"
#include "core/platform/notifier.h"
#include "core/platform/platform_hotkey_paths.h"
#include "core/platform/system_services.h"
#include "core/recovery/clip_keeper.h"
#include "core/stores/history_service.h"
#include "core/stores/snippet.h"
#include "core/ui/menu_dialogs.h"
#include "core/ui/hint_island_view.h"
#include "core/ui/recording_overlay_view.h"

namespace quillory {

class QuilloryApp;
class DictationInParts;

// Builds the recorder: (silence threshold in ms, completion callback, level callback).
// The voice-activity detector is bound into the factory by whoever loaded it.
using RecorderFactory = std::function<std::shared_ptr<Recorder>(
    int silence_threshold_ms, RecordingCompleteCallback on_complete, AudioLevelCallback on_level)>;

// Builds an unstarted hotkey listener for a hotkey name (absent or empty: the saved one),
// already bound to the controller's entry points.
using ListenerFactory = std::function<std::shared_ptr<KeyListener>(const std::optional<std::string>& hotkey)>;

// What a pipeline worker may use. Everything is shared, so a detached worker never outlives
// what it touches; it reads keys and settings through `settings->current()` once per job.
struct WorkerContext {
    std::shared_ptr<EventQueue> events;
    std::shared_ptr<const SharedSettings> settings;
    std::shared_ptr<Notifier> notifier;
};

// Starts `job` on a detached worker thread; false when no thread could be started (the
// user has been told).
using WorkerSpawner = std::function<bool(std::function<void(const WorkerContext&)> job)>;

// What the controller lends the units that act for it on the main thread.
struct ControllerServices {
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<TextInsertion> insertion;
    std::shared_ptr<SharedSettings> settings;
    std::shared_ptr<EventQueue> events;
    WorkerSpawner spawn_worker;
};

// The jobs a finished recording or an AI Commands menu entry starts, each on its own
// detached worker thread (`read_aloud` excepted: it starts its speech thread and returns).
struct PipelineHooks {
    std::function<void(const WorkerContext&, AudioClip clip)> transcribe_async;
    // A dictation sent in parts while the key is held: started at the press on a worker of
    // its own, it sends each part the recorder cuts and, once the controller ends the
    // dictation, the rest. Absent: a dictation goes whole to `transcribe_async` at the release.
    std::function<void(const WorkerContext&, std::shared_ptr<DictationInParts> dictation)> transcribe_in_parts_async;
    // The selection arrives once the main thread has captured it, after the keys are up.
    std::function<void(const WorkerContext&, AudioClip clip, PendingSelection selection)> process_command_async;
    std::function<void(const WorkerContext&, AudioClip clip)> process_friendly_async;
    std::function<void(const WorkerContext&, std::string selection, std::string preset)> run_preset_async;
    std::function<void(const WorkerContext&, std::string selection)> run_respond_async;
    std::function<void(const WorkerContext&, std::string url)> run_youtube_summary_async;
    // Reads `text` aloud whatever the speak-back setting; called on the main thread.
    std::function<void(const WorkerContext&, std::string text)> read_aloud;
    // Adds the selection to the vocabulary and says how that went; called on the main
    // thread. Absent: the menu has no "Add Selection to Vocabulary" item.
    std::function<void(const WorkerContext&, std::string selection)> add_selection_to_vocabulary;
    // Sends a kept dictation recording again; must end with a `retry_finished` event.
    std::function<void(const WorkerContext&, std::filesystem::path kept_clip)> retry_dictation_async;
    // Readies the transcription service's connection while the key is held, so the upload
    // at release finds it open; runs on a worker of its own at every start of a recording.
    std::function<void(const WorkerContext&)> warm_up_async;
    // The text of a `deliver_dictation` event's recording has been pasted (main thread).
    std::function<void(std::uint64_t undelivered_clip)> dictation_delivered;
    // At quit: keeps every recording whose text has not been pasted; returns how many.
    std::function<std::size_t()> keep_undelivered_dictations;
};

// The store operations the controller uses; absent ones behave as an empty store that
// keeps nothing.
struct StoreHooks {
    std::function<std::optional<std::string>()> load_google_key;
    std::function<std::vector<Snippet>()> load_snippets;
    std::function<std::string()> get_hotkey;
    // True when the key was stored.
    std::function<bool(const std::string&)> save_groq_key;
    std::function<bool(const std::string&)> save_google_key;
    std::function<void(const std::string&)> set_hotkey;
    std::function<bool()> get_watermark_enabled;
    std::function<void(bool)> set_watermark_enabled;
    std::function<bool()> get_tts_enabled;
    std::function<void(bool)> set_tts_enabled;
    std::function<bool()> is_first_launch;
    // Stores a new snippet (trigger, content) and returns its id.
    std::function<std::string(const std::string& trigger, const std::string& content)> save_snippet;
    std::function<void(const std::string& snippet_id)> delete_snippet;
    std::function<std::string()> get_style_rules;
    std::function<void(const std::string&)> set_style_rules;
    std::function<bool()> get_history_enabled;
    std::function<void(bool)> set_history_enabled;
    std::function<HistoryLimits()> get_history_limits;
    std::function<bool()> get_keyboard_device_reader;
    std::function<void(bool)> set_keyboard_device_reader;
};

// Work other units supply to the controller. Each hook runs on the main thread and gets
// the controller; an empty hook does nothing, so until a unit fills its hooks nothing
// visible happens.
struct ControllerHooks {
    // Every 2 seconds from start while the Accessibility permission is missing, until it
    // calls `QuilloryApp::stop_accessibility_poll`.
    std::function<void(QuilloryApp&)> poll_accessibility;
    // The "Grant Accessibility Permission" item.
    std::function<void(QuilloryApp&)> open_accessibility_settings;
    // Once, 1 second after start, when the preferences say this is the first launch.
    std::function<void(QuilloryApp&)> run_onboarding;
    // Once, 5 seconds after start, and then every 4 hours; only in the installed application.
    std::function<void(QuilloryApp&)> initial_update_check;
    std::function<void(QuilloryApp&)> periodic_update_check;
    // The update item ("Check for Updates" and the titles it takes later).
    std::function<void(QuilloryApp&)> on_update_clicked;
};

// Opens the settings window with the keys in use; `on_save` receives the keys the user
// entered (Groq first, Google second).
using SettingsWindowHook = std::function<void(const std::optional<std::string>& groq_key,
                                              const std::optional<std::string>& google_key,
                                              std::function<void(const std::string&, const std::string&)> on_save)>;

// Opens the history window (one at a time); `paste_again` pastes a text through the
// controller's inserter once the window has handed the focus back.
using HistoryWindowHook = std::function<void(std::function<void(const std::string& text)> paste_again)>;

// Everything the controller is built from besides its constructor arguments.
struct AppDependencies {
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<SystemServices> system;
    std::shared_ptr<Clock> clock;
    RecorderFactory make_recorder;
    StoreHooks stores;
    // The stored microphone mode and idle time.
    MicrophoneHooks microphone;
    std::shared_ptr<TextInsertion> insertion;
    std::shared_ptr<RecordingOverlayView> overlay;
    std::shared_ptr<HintIslandView> hint_island;
    PipelineHooks pipelines;
    SettingsWindowHook show_settings_window;
    // Opens the "Vocabulary..." window; absent: the item is not shown.
    std::function<void()> open_vocabulary_window;
    // Where dictations whose text never arrived are kept for a retry; absent: nowhere.
    std::shared_ptr<const ClipKeeper> clip_keeper;
    ControllerHooks hooks;
    // The snippet prompts and the style-rules window; absent: every prompt is cancelled.
    std::shared_ptr<MenuDialogs> dialogs;
    // "Launch at Login"; absent: the item shows off and does nothing.
    std::shared_ptr<LaunchAtLogin> launch_at_login;
    // The history's connection owner and its window; absent: no history items in the menu.
    std::shared_ptr<HistoryService> history;
    HistoryWindowHook show_history_window;
    // Where the hotkey comes from besides the keyboard; absent: the keyboard alone, and no
    // "Hotkey Setup" items.
    std::shared_ptr<HotkeyPaths> hotkey_paths;
    // How the control commands name this program in ready-made bindings.
    std::string program_name = "quillory";
    // How texts name the Globe key on this platform.
    KeyWording wording = KeyWording::for_platform(Platform::macos);
    // True when running as the installed application: only then are updates checked alone.
    bool installed_application = false;
    std::filesystem::path resources_dir;
    int silence_threshold_ms = 1500;
    // A recording still running this long ends as a release would end it.
    int max_recording_seconds = MAX_RECORDING_SECONDS;
    bool default_cleanup = true;
};

}  // namespace quillory
