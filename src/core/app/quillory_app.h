#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app_dependencies.h"
#include "core/app/commands/menu_actions.h"
#include "core/app/commands/menu_command_runner.h"
#include "core/app/commands/pending_selection.h"
#include "core/app/controller_event.h"
#include "core/app/dictation_parts.h"
#include "core/app/event_drain_timer.h"
#include "core/app/event_queue.h"
#include "core/app/menu/history_commands.h"
#include "core/app/menu/hotkey_setup.h"
#include "core/app/menu/hotkey_switch.h"
#include "core/app/menu/menu_builder.h"
#include "core/app/menu/menu_timers.h"
#include "core/app/menu/preference_commands.h"
#include "core/app/menu/status_menu.h"
#include "core/app/microphone_control.h"
#include "core/app/recording_cap.h"
#include "core/app/shared_settings.h"
#include "core/app/worker_group.h"
#include "core/recovery/dictation_recovery.h"
#include "core/recovery/recovery_actions.h"
#include "core/ui/menu_model.h"

namespace quillory {

// The application controller. It owns every piece of mutable state, the status item and
// the recorder, and only the main thread changes them: other threads call the entry points,
// which only post a ControllerEvent, and a 50 ms timer on the main thread drains the queue
// while events wait (none runs while the queue is empty).
class QuilloryApp {
public:
    // Builds the recorder and opens the microphone (throws when that fails), starts the
    // drain timer and builds the menu. Main thread.
    QuilloryApp(AppDependencies deps, std::optional<std::string> groq_key,
                std::shared_ptr<KeyListener> hotkey_listener, ListenerFactory create_listener,
                bool has_accessibility = true);
    ~QuilloryApp();
    QuilloryApp(const QuilloryApp&) = delete;
    QuilloryApp& operator=(const QuilloryApp&) = delete;

    // Entry points for any thread: each posts one event and returns at once.
    void start_recording();
    void stop_recording();
    void start_command_recording();
    void stop_command_recording();
    void start_friendly_recording();
    void stop_friendly_recording();

    // The queue other threads post to (workers, the listener link).
    std::shared_ptr<EventQueue> event_queue() const { return _event_queue; }

    // Main thread from here on.
    void toggle_recording();
    // At quit, once the run loop has ended: waits up to `grace` for the running jobs, then
    // keeps for a retry every dictation whose text was not pasted. False when jobs still run;
    // each holds what it uses.
    bool finish_work(std::chrono::milliseconds grace);
    void _process_events();
    // The recorder's level callback (audio thread).
    void _on_audio_level(double level);

    bool is_recording() const { return _is_recording; }
    bool is_command_mode() const { return _is_command_mode; }
    bool is_friendly_mode() const { return _is_friendly_mode; }
    bool has_accessibility() const { return _has_accessibility; }
    void set_has_accessibility(bool granted) { _has_accessibility = granted; }
    std::optional<std::string> groq_key() const { return _settings->current()->groq_key; }
    std::optional<std::string> google_key() const { return _settings->current()->google_key; }
    std::shared_ptr<const SharedSettings> settings() const { return _settings; }
    const std::filesystem::path& assets_dir() const { return _assets_dir; }
    const MenuModel& menu() const { return _status_menu.model(); }
    // The status menu, for units that change items of their own (the update item, the
    // permission item) by id.
    StatusMenu& status_menu() { return _status_menu; }
    const std::string& hotkey_hint() const { return _hotkey_switch->hint(); }
    std::optional<std::string> update_version() const { return _update_version; }
    std::optional<std::string> update_url() const { return _update_url; }
    std::shared_ptr<KeyListener> hotkey_listener() const { return _hotkey_switch->listener(); }
    const KeyWording& wording() const { return _deps.wording; }
    std::optional<std::string> target_language() const { return _settings->current()->target_language; }

    // Starts the hotkey listener unless it already runs (start-up with the permission, the
    // permission arriving later, a hotkey switch): a listener is never started twice.
    void start_hotkey_listener() { _hotkey_switch->start_listener(); }
    // The trigger the desktop bound for the hotkey (its shortcut settings may differ from
    // the key chosen here); the recording item names it. nullopt: the key's own label.
    void set_bound_trigger(const std::optional<std::string>& trigger) { _hotkey_switch->set_bound_trigger(trigger); }
    // The hotkey's paths report something new: the trigger the desktop bound and what the
    // "Hotkey Setup" submenu offers follow it.
    void hotkey_paths_changed();
    // Stops the 2-second permission poll (once the permission has arrived).
    void stop_accessibility_poll() { _menu_timers.stop_accessibility_poll(); }

    void _open_settings();
    void _rebuild_snippets_menu();

    // The AI Commands menu's runners (main thread). Each reads the selection first (a
    // simulated copy), checks it and the key it needs, then starts its job; nothing they
    // meet ends the app: every failure is a notification and a log line.
    void _run_preset(const std::string& preset) { _menu_commands->_run_preset(preset); }
    void _run_respond() { _menu_commands->_run_respond(); }
    void _run_youtube_summary() { _menu_commands->_run_youtube_summary(); }
    void _run_read_aloud() { _menu_commands->_run_read_aloud(); }

    // Menu actions.
    // "AI Cleanup": flips cleanup for the next dictation step that reads it and shows the
    // new value as the item's check mark. Not stored: every start begins with the default.
    void toggle_cleanup();
    void _set_language(const LanguageOption& option);
    // Saves the hotkey, retitles the recording item and switches the listener after a
    // 0.6 s pause; a running recording is stopped first, as a key release would.
    void _set_hotkey(const HotkeyOption& option) { _hotkey_switch->_set_hotkey(option); }
    PreferenceCommands& preference_commands() { return *_commands; }
    // "Microphone": when the stream is open (stored, and applied at once).
    void _set_microphone_mode(MicrophoneMode mode) { _microphone->choose(mode); }
    MicrophoneMode microphone_mode() const { return _microphone->mode(); }
    bool cleanup_enabled() const { return _settings->current()->cleanup_enabled; }
    // The content of the first stored snippet whose trigger occurs in `text`, or nullopt.
    std::optional<std::string> _check_snippet_trigger(const std::string& text) const;

    // "Retry Last Dictation": sends the newest kept recording that no retry is sending yet.
    void retry_last_dictation() { _recovery_actions->retry_last_dictation(); }
    // "Paste Last Transcript": pastes the last dictation's text again (queued, so the menu
    // has closed by then). Nothing happens before the first dictation.
    void paste_last_transcript() { _recovery_actions->paste_last_transcript(); }
    const DictationRecovery& recovery() const { return _recovery_actions->recovery(); }
    // "Keep History" and "History...".
    HistoryCommands& history_commands() { return *_history; }

private:
    void _build_menu(const std::string& saved_hotkey);
    MenuActions _make_menu_actions();
    void _start_menu_timers();
    void _run_hook(const std::function<void(QuilloryApp&)>& hook);
    void _stop_current_recording();
    void _handle_event(const ControllerEvent& event);
    bool _guard_allows(ControllerEvent::Kind kind) const;
    void _report_handler_failure(const ControllerEvent& event, const std::string& description);
    void _paste_clipboard();
    void _capture_command_selection();

    void _start_recording();
    // Readies the connection to the transcription service on a worker of its own.
    void _warm_up_services();
    void _start_command_recording();
    void _start_friendly_recording();
    void _stop_recording();
    void _stop_command_recording();
    void _stop_friendly_recording();
    void _stop_steps();

    // Dictation only: sends the recording in parts while the key is held, when the pipelines
    // can (commands and friendly mode go whole: they are short, and want one text).
    void _begin_dictation_in_parts();
    // Tells the worker of a dictation in parts that no clip will come (once it has one, no-op).
    void _abandon_dictation_in_parts();

    void _on_recording_complete(AudioClip clip);
    void _on_command_recording_complete(AudioClip clip);
    void _on_friendly_recording_complete(AudioClip clip);
    void _completion_steps();
    void _use_dictation_callback();
    void _return_to_idle();
    // False when no thread could be started (the user has been told).
    bool _spawn_worker(std::function<void(const WorkerContext&)> job);
    bool _reject_silent_clip(const AudioClip& clip);
    void _report_silent_microphone();

    void _show_status(const char* icon_file, const char* fallback_title);
    std::optional<std::filesystem::path> _asset_if_exists(const char* file) const;
    void _set_record_title(const std::string& title);
    std::string _idle_record_title() const;
    void _set_update_item(const std::string& title, std::optional<std::function<void()>> action);
    void _save_keys(const std::string& groq_key, const std::string& google_key);

    AppDependencies _deps;
    std::filesystem::path _assets_dir;
    std::shared_ptr<SharedSettings> _settings;  // groq_key, google_key, cleanup, language, snippets
    bool _has_accessibility = true;
    bool _is_recording = false;
    bool _is_command_mode = false;
    bool _is_friendly_mode = false;
    std::optional<std::string> _update_version;
    std::optional<std::string> _update_url;
    std::shared_ptr<Recorder> _recorder;
    std::shared_ptr<EventQueue> _event_queue;
    std::shared_ptr<EventDrainTimer> _event_drain;
    WorkerGroup _workers;
    std::shared_ptr<RecordingOverlayView> _recording_overlay;
    std::shared_ptr<HintIslandView> _hint_island;
    std::optional<std::string> _command_selected_text;
    // The dictation now recorded in parts, until its clip is handed over.
    std::shared_ptr<DictationInParts> _dictation_in_parts;
    // A finished voice command's selection, captured after the drain step that stopped it.
    std::optional<SelectionCapture> _selection_capture;

    StatusMenu _status_menu;
    MenuActions _menu_actions;
    std::unique_ptr<PreferenceCommands> _commands;
    std::unique_ptr<HotkeySwitch> _hotkey_switch;  // the listener in use, the hotkey hint
    std::unique_ptr<HotkeySetup> _hotkey_setup;    // the "Hotkey Setup" submenu
    std::unique_ptr<RecordingCap> _recording_cap;  // ends a recording whose release never came
    std::unique_ptr<MenuCommandRunner> _menu_commands;  // the AI Commands menu's runners
    std::unique_ptr<RecoveryActions> _recovery_actions;  // last transcript, kept recordings
    std::unique_ptr<HistoryCommands> _history;
    MenuTimers _menu_timers;
    // When the microphone stream is open; refers to the status menu above.
    std::shared_ptr<MicrophoneControl> _microphone;
    std::function<void()> _update_click_handler;  // kept while a download runs
};

}  // namespace quillory
