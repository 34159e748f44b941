#include "core/app/quillory_app.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>

#include "core/app/commands/menu_actions.h"
#include "core/app/default_pipelines.h"
#include "core/app/dictation_pipeline.h"
#include "core/app/menu/menu_ids.h"
#include "core/app/play_sound.h"
#include "core/insertion/text_insertion.h"
#include "core/recovery/silent_microphone.h"
#include "core/ui/color.h"

namespace quillory {
namespace {

constexpr auto EVENT_PERIOD = std::chrono::milliseconds(50);
constexpr const char* APP_NAME = "Quillory";

using Kind = ControllerEvent::Kind;

bool is_start(Kind kind) {
    return kind == Kind::start_recording || kind == Kind::start_command_recording ||
           kind == Kind::start_friendly_recording;
}

bool is_stop(Kind kind) {
    return kind == Kind::stop_recording || kind == Kind::stop_command_recording ||
           kind == Kind::stop_friendly_recording;
}

// The log tag of the area an event belongs to.
const char* tag_of(Kind kind) {
    if (is_start(kind) || is_stop(kind)) return "[Audio]";
    switch (kind) {
        case Kind::paste_text:
        case Kind::set_clipboard:
        case Kind::undo:
        case Kind::paste_clipboard:
        case Kind::deliver_dictation: return "[Paste]";
        case Kind::rebuild_snippets: return "[Snippets]";
        case Kind::clip_kept:
        case Kind::retry_finished: return "[Recovery]";
        default: return "[Updater]";
    }
}

bool has_key(const std::optional<std::string>& key) { return key.has_value() && !key->empty(); }

template <typename T>
T call_or(const std::function<T()>& hook, T fallback) {
    return hook ? hook() : fallback;
}

}  // namespace

QuilloryApp::QuilloryApp(AppDependencies deps, std::optional<std::string> groq_key,
                         std::shared_ptr<KeyListener> hotkey_listener, ListenerFactory create_listener,
                         bool has_accessibility)
    : _deps(std::move(deps)), _status_menu(_deps.desktop), _menu_timers(_deps.desktop) {
    _deps.pipelines = with_default_pipelines(std::move(_deps.pipelines));
    if (!_deps.insertion) _deps.insertion = std::make_shared<NullTextInsertion>();

    // 1. The status item: the idle icon, or the text title when it is missing.
    _assets_dir = _deps.resources_dir / "assets";
    _show_status("icon_white.png", "QY");

    // 2. Fields.
    SettingsSnapshot initial;
    initial.groq_key = std::move(groq_key);
    initial.google_key = call_or<std::optional<std::string>>(_deps.stores.load_google_key, std::nullopt);
    initial.cleanup_enabled = _deps.default_cleanup;
    initial.snippets = call_or<std::vector<Snippet>>(_deps.stores.load_snippets, {});
    _settings = std::make_shared<SharedSettings>(std::move(initial));
    _has_accessibility = has_accessibility;

    // 3-4. The recorder; in "Always Ready" the microphone is open (pre-roll) from now until
    // exit. The level callback holds the overlay itself, never the controller: the audio
    // thread may run it.
    _recording_overlay = _deps.overlay ? _deps.overlay : std::make_shared<NullRecordingOverlay>();
    _hint_island = _deps.hint_island ? _deps.hint_island : std::make_shared<NullHintIsland>();
    _recorder = _deps.make_recorder(
        _deps.silence_threshold_ms, [this](AudioClip clip) { _on_recording_complete(std::move(clip)); },
        [overlay = _recording_overlay](float level) {
            if (overlay->is_visible()) overlay->update_audio_level(level);
        });
    _microphone = std::make_shared<MicrophoneControl>(
        _status_menu, MicrophoneControl::Services{_deps.desktop, _deps.clock, _recorder, _deps.microphone,
                                                  [settings = _settings] { return has_key(settings->current()->groq_key); }});
    _microphone->start_up();

    // 5. The queue and its drain timer, which runs while events wait.
    _event_drain = std::make_shared<EventDrainTimer>(_deps.desktop, EVENT_PERIOD, [this] {
        _process_events();
        return _event_queue->sleep_if_empty();
    });
    _event_queue = std::make_shared<EventQueue>([drain = std::weak_ptr<EventDrainTimer>(_event_drain)] {
        if (auto timer = drain.lock()) timer->wake();
    });

    // 7. The menu and its timers.
    _commands = std::make_unique<PreferenceCommands>(
        _status_menu, PreferenceCommands::Services{_deps.desktop, _deps.system, _deps.stores, _settings, _event_queue,
                                                   _deps.dialogs, _deps.launch_at_login});
    const std::string saved_hotkey = call_or<std::string>(_deps.stores.get_hotkey, "globe");
    _hotkey_switch = std::make_unique<HotkeySwitch>(
        _status_menu, *_commands, std::move(hotkey_listener), saved_hotkey,
        HotkeySwitch::Services{_deps.desktop, _deps.clock, _deps.wording, std::move(create_listener),
                               [this] { _stop_current_recording(); }});
    const ControllerServices lent{_deps.desktop, _deps.insertion, _settings, _event_queue,
                                  [this](std::function<void(const WorkerContext&)> job) { return _spawn_worker(std::move(job)); }};
    _hotkey_setup = std::make_unique<HotkeySetup>(
        _status_menu, HotkeySetup::Services{_deps.desktop, _deps.hotkey_paths, _deps.insertion,
                                            _deps.stores.get_keyboard_device_reader, _deps.stores.set_keyboard_device_reader,
                                            [this] { return _hotkey_switch->hotkey(); },
                                            [this] { _hotkey_switch->rebuild_listener(); }, _deps.program_name});
    _recording_cap = std::make_unique<RecordingCap>(_deps.desktop, std::chrono::seconds(_deps.max_recording_seconds),
                                                    [this] { _stop_current_recording(); });
    _menu_commands = std::make_unique<MenuCommandRunner>(lent, _deps.pipelines);
    _recovery_actions = std::make_unique<RecoveryActions>(_status_menu, _deps.clip_keeper, lent,
                                                          _deps.pipelines.retry_dictation_async, [this] { _open_settings(); });
    _history = std::make_unique<HistoryCommands>(
        _status_menu, HistoryCommands::Services{_deps.desktop, _deps.system, _deps.stores, _deps.history, _event_queue,
                                                _deps.show_history_window});
    _build_menu(saved_hotkey);
}

bool QuilloryApp::finish_work(std::chrono::milliseconds grace) {
    const bool idle = _workers.wait_until_idle(grace);
    if (!idle) std::cout << "[Quillory] Quitting while " << _workers.running() << " job(s) still run\n";
    // Also what finished in time but was never pasted: its paste will not happen now.
    if (_deps.pipelines.keep_undelivered_dictations) _deps.pipelines.keep_undelivered_dictations();
    return idle;
}

QuilloryApp::~QuilloryApp() {
    _event_drain->stop();
    _abandon_dictation_in_parts();  // before the recorder goes
    // The menu's timers go with their member; the menu's actions refer to this controller.
    _status_menu.install(MenuModel{});
}

// ---- entry points (any thread) ----

void QuilloryApp::start_recording() {
    _microphone->notice_press();
    _event_queue->post(ControllerEvent::of(Kind::start_recording));
}
void QuilloryApp::stop_recording() { _event_queue->post(ControllerEvent::of(Kind::stop_recording)); }
void QuilloryApp::start_command_recording() {
    _microphone->notice_press();
    _event_queue->post(ControllerEvent::of(Kind::start_command_recording));
}
void QuilloryApp::stop_command_recording() { _event_queue->post(ControllerEvent::of(Kind::stop_command_recording)); }
void QuilloryApp::start_friendly_recording() {
    _microphone->notice_press();
    _event_queue->post(ControllerEvent::of(Kind::start_friendly_recording));
}
void QuilloryApp::stop_friendly_recording() { _event_queue->post(ControllerEvent::of(Kind::stop_friendly_recording)); }

void QuilloryApp::toggle_recording() {
    if (_is_recording) {
        stop_recording();
    } else {
        start_recording();
    }
}

void QuilloryApp::_on_audio_level(double level) {
    if (_recording_overlay->is_visible()) _recording_overlay->update_audio_level(level);
}

// ---- the drain ----

void QuilloryApp::_process_events() {
    // A modal dialog runs a nested event loop in which this timer keeps firing: events wait
    // until it closes, so nothing is pasted into the dialog and no handler runs inside
    // another one.
    if (_deps.desktop->modal_dialog_open()) return;
    // Popping one at a time handles events posted while the drain runs in this same drain.
    while (auto event = _event_queue->try_pop()) {
        try {
            _handle_event(*event);
        } catch (const TextLeftOnClipboard& e) {
            // The keystroke was refused and the text waits on the clipboard: say where it is.
            _deps.desktop->notify({APP_NAME, "Not Pasted",
                                   e.user_message().empty() ? "Copied to clipboard. Paste where you want it." : e.user_message()});
        } catch (const std::exception& e) {
            _report_handler_failure(*event, e.what());
        } catch (...) {
            _report_handler_failure(*event, "unknown error");
        }
        // A voice command stopped by this event gets its selection now, with its keys up
        // and the recorder stopped; its worker is already uploading the recording.
        _capture_command_selection();
    }
}

bool QuilloryApp::_guard_allows(Kind kind) const {
    if (is_start(kind)) return !_is_recording;
    if (is_stop(kind)) return _is_recording;
    return true;
}

void QuilloryApp::_handle_event(const ControllerEvent& event) {
    if (!_guard_allows(event.kind)) return;  // dropped, not kept for later
    // Kept before it is pasted: a result whose paste fails is still found in the history.
    _history->record(event);
    switch (event.kind) {
        case Kind::start_recording: _start_recording(); break;
        case Kind::stop_recording: _stop_recording(); break;
        case Kind::start_command_recording: _start_command_recording(); break;
        case Kind::stop_command_recording: _stop_command_recording(); break;
        case Kind::start_friendly_recording: _start_friendly_recording(); break;
        case Kind::stop_friendly_recording: _stop_friendly_recording(); break;
        case Kind::rebuild_snippets: _rebuild_snippets_menu(); break;
        case Kind::paste_text: _deps.insertion->paste_text(event.text, event.add_leading_space); break;
        case Kind::set_clipboard: _deps.insertion->set_clipboard_content(event.text); break;
        case Kind::undo: _deps.insertion->undo(); break;
        case Kind::paste_clipboard: _paste_clipboard(); break;
        case Kind::update_available:
            _update_version = event.version;
            _update_url = event.url;
            _set_update_item("Update Available (v" + event.version + ")", std::nullopt);
            break;
        case Kind::update_started: _set_update_item("Downloading Update...", std::function<void()>{}); break;
        case Kind::update_failed:
            _set_update_item("Update Available (v" + _update_version.value_or("") + ")", _update_click_handler);
            _deps.desktop->notify({APP_NAME, "Update Failed", event.message});
            break;
        case Kind::quit_for_update: _deps.desktop->quit(); break;
        case Kind::deliver_dictation:
            _recovery_actions->_deliver_dictation(event);
            if (_deps.pipelines.dictation_delivered) _deps.pipelines.dictation_delivered(event.undelivered_clip);
            break;
        case Kind::clip_kept: _recovery_actions->clip_kept(); break;
        case Kind::retry_finished: _recovery_actions->retry_finished(event.kept_clip); break;
    }
}

void QuilloryApp::_report_handler_failure(const ControllerEvent& event, const std::string& description) {
    std::cout << tag_of(event.kind) << " Failed to handle " << to_string(event.kind) << ": " << description
              << '\n';
    const bool recording_event = is_start(event.kind) || is_stop(event.kind);
    // A half-done start or stop must not leave the app claiming to record with a stopped
    // recorder: whatever happened, the recording state ends idle.
    if (recording_event) _return_to_idle();
    const bool concerns_user = recording_event || event.kind == Kind::paste_text || event.kind == Kind::deliver_dictation ||
                               event.kind == Kind::set_clipboard || event.kind == Kind::undo ||
                               event.kind == Kind::paste_clipboard;
    if (concerns_user) _deps.desktop->notify({APP_NAME, "Error", description});
}

// ---- starts ----

void QuilloryApp::_start_recording() {
    if (!has_key(groq_key())) {
        _deps.desktop->notify({APP_NAME, "No API Key", "Please set your Groq API key in Settings"});
        _open_settings();
        return;
    }
    _microphone->recording_starting();  // before anything else: every sample counts
    _is_recording = true;
    _set_record_title("Stop Recording");
    _hint_island->hide();
    _show_status("icon_blue.png", "QY*");
    play_sound(*_deps.system, "Tink", _asset_if_exists("sound_start.mp3"));
    _recording_overlay->show(std::nullopt, std::nullopt);
    _recorder->cut_into_parts(static_cast<bool>(_deps.pipelines.transcribe_in_parts_async));
    _recorder->start();
    _recording_cap->started();
    _begin_dictation_in_parts();
    _warm_up_services();
}

void QuilloryApp::_begin_dictation_in_parts() {
    _abandon_dictation_in_parts();
    if (!_deps.pipelines.transcribe_in_parts_async) return;
    // The worker asks the recorder for parts only while the dictation runs, under the
    // dictation's lock, which ending it takes too: it never holds the recorder past that.
    auto dictation = std::make_shared<DictationInParts>(
        [recorder = std::weak_ptr<Recorder>(_recorder), id = _recorder->recording_id()](std::size_t from) {
            const auto held = recorder.lock();
            return held ? held->take_part(id, from) : std::nullopt;
        });
    const bool started = _spawn_worker([job = _deps.pipelines.transcribe_in_parts_async, dictation](const WorkerContext& context) {
        job(context, dictation);
    });
    if (started) _dictation_in_parts = std::move(dictation);
}

void QuilloryApp::_abandon_dictation_in_parts() {
    if (auto dictation = std::exchange(_dictation_in_parts, nullptr)) dictation->abandon();
}

void QuilloryApp::_warm_up_services() {
    if (_deps.pipelines.warm_up_async) _spawn_worker(_deps.pipelines.warm_up_async);
}

void QuilloryApp::_start_command_recording() {
    if (!has_key(groq_key())) {
        _deps.desktop->alert("No API Key", "Please set your Groq API key in Settings.");
        return;
    }
    _microphone->recording_starting();
    _is_recording = true;
    _is_command_mode = true;
    _set_record_title("Recording Command...");
    _show_status("icon_green.png", "QY?");
    play_sound(*_deps.system, "Submarine");
    _recording_overlay->show(COLOR_GREEN, std::string("icon_green.png"));
    // The selection is captured when the gesture ends, not now: Shift and the hotkey are
    // still held, and a copy chord sent now would reach the application with them.
    _recorder->on_recording_complete = [this](AudioClip clip) { _on_command_recording_complete(std::move(clip)); };
    _recorder->cut_into_parts(false);
    _recorder->start();
    _recording_cap->started();
    _warm_up_services();
}

void QuilloryApp::_start_friendly_recording() {
    if (!has_key(groq_key())) {
        _deps.desktop->alert("No API Key", "Please set your Groq API key in Settings.");
        return;
    }
    _microphone->recording_starting();
    _is_recording = true;
    _is_friendly_mode = true;
    _set_record_title("Recording (Friendly)...");
    _show_status("icon_blue.png", "QY~");
    play_sound(*_deps.system, "Purr");
    _recording_overlay->show(std::nullopt, std::nullopt);
    _recorder->on_recording_complete = [this](AudioClip clip) { _on_friendly_recording_complete(std::move(clip)); };
    _recorder->cut_into_parts(false);
    _recorder->start();
    _recording_cap->started();
    _warm_up_services();
}

// ---- stops ----

void QuilloryApp::_stop_steps() {
    _is_recording = false;
    _recording_cap->stopped();
    _set_record_title(_idle_record_title());
    _show_status("icon_white.png", "QY");
    play_sound(*_deps.system, "Pop", _asset_if_exists("sound_stop.mp3"));
    _recording_overlay->hide();
    _hotkey_switch->reset_listener_state();
    // Hands the clip to the completion callback in force, on this thread, before returning:
    // that callback, not the kind of stop, decides which pipeline runs.
    const bool delivered = _recorder->stop().has_value();
    _abandon_dictation_in_parts();  // unless its clip has been handed over
    _microphone->recording_ended();
    // No sample at all: the stream opened for this recording never delivered (a device
    // that went away). The user hears of it rather than of nothing.
    if (!delivered) _report_silent_microphone();
}

void QuilloryApp::_stop_recording() { _stop_steps(); }

void QuilloryApp::_stop_command_recording() {
    _stop_steps();
    _use_dictation_callback();
    _is_command_mode = false;
}

void QuilloryApp::_stop_friendly_recording() {
    _stop_steps();
    _use_dictation_callback();
    _is_friendly_mode = false;
}

// ---- completions (called by the recorder's stop, on the main thread) ----

void QuilloryApp::_completion_steps() {
    _is_recording = false;
    _set_record_title(_idle_record_title());
    _show_status("icon_white.png", "QY");
    _recording_overlay->hide();
    _hotkey_switch->reset_listener_state();
}

void QuilloryApp::_on_recording_complete(AudioClip clip) {
    _completion_steps();
    if (_reject_silent_clip(clip)) return;
    if (auto dictation = std::exchange(_dictation_in_parts, nullptr)) {
        dictation->finish(std::move(clip));  // its worker sends what the parts left
        return;
    }
    _spawn_worker([job = _deps.pipelines.transcribe_async, clip = std::move(clip)](const WorkerContext& context) mutable {
        job(context, std::move(clip));
    });
}

void QuilloryApp::_on_command_recording_complete(AudioClip clip) {
    _completion_steps();
    _use_dictation_callback();
    _is_command_mode = false;
    if (_reject_silent_clip(clip)) return;
    _selection_capture.emplace();
    _spawn_worker([job = _deps.pipelines.process_command_async, clip = std::move(clip),
                   selection = _selection_capture->pending()](const WorkerContext& context) mutable {
        job(context, std::move(clip), std::move(selection));
    });
}

void QuilloryApp::_capture_command_selection() {
    if (!_selection_capture) return;
    std::string selection;
    try {
        selection = _deps.insertion->get_selected_text();
    } catch (const std::exception& e) {
        // The command goes on without a selection and says so if it needs one.
        std::cout << "[Paste] Could not capture the selection: " << e.what() << '\n';
    }
    _command_selected_text = selection;
    _selection_capture->deliver(std::move(selection));
    _selection_capture.reset();
}

void QuilloryApp::_paste_clipboard() {
    const std::string text = _deps.insertion->get_clipboard_content();
    if (text.empty()) {
        _deps.desktop->notify({APP_NAME, "Nothing to Paste", "Clipboard is empty"});
        return;
    }
    _deps.insertion->paste_text(text, false);
}

void QuilloryApp::_on_friendly_recording_complete(AudioClip clip) {
    _completion_steps();
    _use_dictation_callback();
    _is_friendly_mode = false;
    if (_reject_silent_clip(clip)) return;
    _spawn_worker([job = _deps.pipelines.process_friendly_async, clip = std::move(clip)](const WorkerContext& context) mutable {
        job(context, std::move(clip));
    });
}

bool QuilloryApp::_reject_silent_clip(const AudioClip& clip) {
    // A muted or unplugged input records exact zeros: sending them would only come back as
    // "no speech", and the user would look for the fault in the wrong place.
    if (!is_digital_silence(clip)) return false;
    _report_silent_microphone();
    return true;
}

void QuilloryApp::_report_silent_microphone() {
    const std::string device = _recorder->input_device_name();
    std::cout << "[Audio] The recording from '" << device << "' is digital silence; nothing is sent\n";
    _deps.desktop->notify(silent_microphone_notification(device));
}

bool QuilloryApp::_spawn_worker(std::function<void(const WorkerContext&)> job) {
    WorkerContext context{_event_queue, _settings, _deps.desktop->notifier()};
    try {
        // Detached, but counted: quitting waits a moment for it (finish_work). It owns its
        // context, so nothing it touches can die under it.
        _workers.spawn([context, job = std::move(job)] {
            try {
                job(context);
            } catch (const std::exception& e) {
                std::cout << "[Debug] Worker failed: " << e.what() << '\n';
                context.notifier->notify({APP_NAME, "Error", e.what()});
            } catch (...) {
                context.notifier->notify({APP_NAME, "Error", "unknown error"});
            }
        });
        return true;
    } catch (const std::system_error& e) {
        // Called from inside the recorder's stop: report here rather than unwinding through it.
        std::cout << "[Audio] Could not start a worker: " << e.what() << '\n';
        _deps.desktop->notify({APP_NAME, "Error", e.what()});
        return false;
    }
}

void QuilloryApp::_use_dictation_callback() {
    _recorder->on_recording_complete = [this](AudioClip clip) { _on_recording_complete(std::move(clip)); };
}

void QuilloryApp::_return_to_idle() {
    _abandon_dictation_in_parts();
    _is_recording = false;
    _recording_cap->stopped();
    _is_command_mode = false;
    _is_friendly_mode = false;
    _use_dictation_callback();
    _set_record_title(_idle_record_title());
    _show_status("icon_white.png", "QY");
    _recording_overlay->hide();
    _hotkey_switch->reset_listener_state();
    _microphone->recording_ended();
}

// ---- appearance ----

std::optional<std::filesystem::path> QuilloryApp::_asset_if_exists(const char* file) const {
    std::error_code error;
    auto path = _assets_dir / file;
    if (std::filesystem::exists(path, error)) return path;
    return std::nullopt;
}

void QuilloryApp::_show_status(const char* icon_file, const char* fallback_title) {
    // Checked at every change: an asset may appear or vanish while the app runs.
    if (auto icon = _asset_if_exists(icon_file)) {
        _deps.desktop->set_status_image(*icon);
    } else {
        _deps.desktop->set_status_title(fallback_title);
    }
}

std::string QuilloryApp::_idle_record_title() const { return idle_record_title(hotkey_hint()); }

void QuilloryApp::_set_record_title(const std::string& title) { _status_menu.set_title(menu_id::RECORD, title); }

void QuilloryApp::_set_update_item(const std::string& title, std::optional<std::function<void()>> action) {
    auto* item = _status_menu.find(menu_id::UPDATE);
    if (!item) return;
    item->title = title;
    if (action) {
        if (!*action && item->action) _update_click_handler = item->action;  // removed for now, kept
        item->action = *action;
    }
    _status_menu.publish();
}

// ---- menu ----

void QuilloryApp::_run_hook(const std::function<void(QuilloryApp&)>& hook) {
    if (hook) hook(*this);
}

void QuilloryApp::hotkey_paths_changed() {
    if (!_deps.hotkey_paths) return;
    _hotkey_switch->set_bound_trigger(_deps.hotkey_paths->status().bound_trigger);
    _hotkey_setup->refresh();
}

MenuActions QuilloryApp::_make_menu_actions() {
    MenuActions actions;
    actions.open_accessibility_settings = [this] { _run_hook(_deps.hooks.open_accessibility_settings); };
    actions.toggle_recording = [this] { toggle_recording(); };
    actions.toggle_cleanup = [this] { toggle_cleanup(); };
    actions.run_preset = [this](const std::string& preset) { _run_preset(preset); };
    actions.run_respond = [this] { _run_respond(); };
    actions.run_youtube_summary = [this] { _run_youtube_summary(); };
    actions.run_read_aloud = [this] { _run_read_aloud(); };
    actions.set_language = [this](const LanguageOption& option) { _set_language(option); };
    actions.add_snippet = [this] { _commands->add_snippet(); };
    actions.delete_snippet = [this](const std::string& id, const std::string& trigger) {
        _commands->delete_snippet(id, trigger);
    };
    actions.set_hotkey = [this](const HotkeyOption& option) { _set_hotkey(option); };
    actions.set_microphone_mode = [this](MicrophoneMode mode) { _set_microphone_mode(mode); };
    actions.toggle_launch_at_login = [this] { _commands->toggle_launch_at_login(); };
    actions.toggle_watermark = [this] { _commands->toggle_watermark(); };
    actions.toggle_tts = [this] { _commands->toggle_tts(); };
    actions.open_style_rules_window = [this] { _commands->open_style_rules_window(); };
    actions.open_notification_settings = [this] { _commands->open_notification_settings(); };
    if (_deps.pipelines.add_selection_to_vocabulary) {
        actions.add_selection_to_vocabulary = [this] { _menu_commands->_add_selection_to_vocabulary(); };
    }
    actions.open_vocabulary_window = _deps.open_vocabulary_window;
    actions.on_update_clicked = [this] { _run_hook(_deps.hooks.on_update_clicked); };
    actions.open_settings = [this] { _open_settings(); };
    actions.paste_last_transcript = [this] { paste_last_transcript(); };
    actions.retry_last_dictation = [this] { retry_last_dictation(); };
    if (_history->available()) {
        actions.open_history = [this] { _history->open_history_window(); };
        actions.toggle_keep_history = [this] { _history->toggle_keep_history(); };
    }
    return actions;
}

void QuilloryApp::_build_menu(const std::string& saved_hotkey) {
    // 1-3. The tree with its check marks, the recording item titled with the saved hotkey.
    _menu_actions = _make_menu_actions();
    const auto current = _settings->current();
    MenuState state;
    state.has_accessibility = _has_accessibility;
    state.hotkey_hint = hotkey_hint();
    state.saved_hotkey = saved_hotkey;
    state.cleanup_enabled = current->cleanup_enabled;
    state.target_language = current->target_language;
    state.launch_at_login = _commands->launch_at_login_enabled();
    state.watermark_enabled = _commands->watermark_enabled();
    state.tts_enabled = _commands->tts_enabled();
    state.snippets = current->snippets;
    state.microphone_mode = _microphone->mode();
    state.keep_history = _history->keep_history();
    state.wording = _deps.wording;
    state.hotkey_setup = _deps.hotkey_paths != nullptr;
    _status_menu.install(build_status_menu(state, _menu_actions));
    _hotkey_setup->refresh();
    _recovery_actions->_update_recovery_items();

    // 4. The hint island: the missing permission, or how to dictate once a key is set.
    if (!_has_accessibility) {
        _hint_island->show_permission_warning();
    } else if (has_key(current->groq_key)) {
        _hint_island->show_hotkey_hint(hotkey_hint());
    }
    // 4-6. The timers.
    _start_menu_timers();
}

void QuilloryApp::_start_menu_timers() {
    MenuTimers::Plan plan;
    plan.poll_accessibility = !_has_accessibility;
    plan.first_launch = call_or<bool>(_deps.stores.is_first_launch, false);
    plan.check_updates = _deps.installed_application;
    _menu_timers.start(plan, {[this] { _run_hook(_deps.hooks.poll_accessibility); },
                              [this] { _run_hook(_deps.hooks.run_onboarding); },
                              [this] { _run_hook(_deps.hooks.initial_update_check); },
                              [this] { _run_hook(_deps.hooks.periodic_update_check); }});
}

void QuilloryApp::_rebuild_snippets_menu() {
    _status_menu.set_children(menu_id::SNIPPETS, snippet_menu_entries(_settings->current()->snippets, _menu_actions));
}

void QuilloryApp::toggle_cleanup() { _commands->toggle_cleanup(); }

void QuilloryApp::_set_language(const LanguageOption& option) { _commands->set_language(option); }

void QuilloryApp::_stop_current_recording() {
    if (!_is_recording) return;
    const Kind stop = _is_command_mode    ? Kind::stop_command_recording
                      : _is_friendly_mode ? Kind::stop_friendly_recording
                                          : Kind::stop_recording;
    const auto event = ControllerEvent::of(stop);
    try {
        _handle_event(event);
    } catch (const std::exception& e) {
        _report_handler_failure(event, e.what());
    }
    // A voice command stopped here gets its selection now, as after a stop in the drain:
    // its worker waits for it, and no drain may come before the user presses a key again.
    _capture_command_selection();
}

std::optional<std::string> QuilloryApp::_check_snippet_trigger(const std::string& text) const {
    return quillory::_check_snippet_trigger(*_settings, text);
}

void QuilloryApp::_open_settings() {
    try {
        if (!_deps.show_settings_window) {
            std::cout << "[Settings] The settings window is not available in this build\n";
            return;
        }
        const auto current = _settings->current();
        _deps.show_settings_window(current->groq_key, current->google_key,
                                   [this](const std::string& groq, const std::string& google) { _save_keys(groq, google); });
    } catch (const std::exception& e) {
        std::cout << "[Settings] Failed to open settings window: " << e.what() << '\n';
    }
}

void QuilloryApp::_save_keys(const std::string& groq, const std::string& google) {
    // An empty field keeps the key that is stored: the window cannot remove a key. A key the
    // credential store refuses is still used until the app quits, and the user hears of it.
    const auto store = [this](const std::function<bool(const std::string&)>& save, const std::string& key,
                              const char* name) {
        if (key.empty() || !save || save(key)) return;
        _deps.desktop->notify({APP_NAME, "Key Not Saved",
                               std::string("The ") + name +
                                   " key could not be stored; it works until Quillory quits. See the log for details."});
    };
    store(_deps.stores.save_groq_key, groq, "Groq");
    store(_deps.stores.save_google_key, google, "Google");
    _settings->update([&](SettingsSnapshot& s) {
        if (!groq.empty()) s.groq_key = groq;
        if (!google.empty()) s.google_key = google;
    });
}

}  // namespace quillory
