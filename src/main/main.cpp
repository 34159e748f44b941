// Entry point: start-up in its fixed order, and the wiring of the platform implementations
// into the core.
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/accessibility_check.h"
#include "core/app/app_dependencies.h"
#include "core/app/command_line.h"
#include "core/app/commands/command_pipeline.h"
#include "core/app/config.h"
#include "core/app/crash_report.h"
#include "core/app/dictation_pipeline.h"
#include "core/app/listener_factory.h"
#include "core/app/quillory_app.h"
#include "core/audio/silero_vad.h"
#include "core/audio/vad_recorder.h"
#include "core/insertion/app_context.h"
#include "core/insertion/clipboard_text_insertion.h"
#include "core/recovery/clip_keeper.h"
#include "core/services/curl_http_client.h"
#include "core/services/groq_direct.h"
#include "core/services/service_settings.h"
#include "core/services/text_to_speech.h"
#include "core/onboarding/app_onboarding.h"
#include "core/onboarding/onboarding.h"
#include "core/settings/key_tester.h"
#include "core/settings/settings_form.h"
#include "core/input/make_listener.h"
#include "core/platform/platform_floating_window.h"
#include "core/lifecycle/launch_at_login.h"
#include "core/platform/platform_hotkey_paths.h"
#include "core/platform/platform_package_installer.h"
#include "core/platform/platform_wiring.h"
#include "core/stores/auth_store.h"
#include "core/stores/history_service.h"
#include "core/stores/preferences_store.h"
#include "core/stores/snippet_store.h"
#include "core/stores/vocabulary_store.h"
#include "core/vocabulary/vocabulary.h"
#include "core/ui/hint_island.h"
#include "core/ui/random_source.h"
#include "core/ui/recording_overlay.h"
#include "core/updates/update_hooks.h"
#include "core/updates/updater.h"
#include "core/util/executable_path.h"
#include "desktop_qt/crash_dialog.h"
#include "desktop_qt/history_window.h"
#include "desktop_qt/qt_clipboard.h"
#include "desktop_qt/qt_confirm_dialog.h"
#include "desktop_qt/qt_desktop.h"
#include "desktop_qt/qt_floating_surfaces.h"
#include "desktop_qt/qt_menu_dialogs.h"
#include "desktop_qt/qt_painter_canvas.h"
#include "desktop_qt/qt_serving_clock.h"
#include "desktop_qt/qt_settings_window.h"
#include "desktop_qt/quit_on_signal.h"
#include "desktop_qt/vocabulary_window.h"
#include "main/log_redirect.h"

namespace quillory {
namespace {

// How long quitting waits for jobs still running (an upload, a paste on its way).
constexpr std::chrono::milliseconds QUIT_GRACE{1500};

// What is known before the configuration is fully read: the run mode and the log file.
// The two tuning variables are hidden here, so this cannot fail; they are read (and may
// fail) with the rest of the configuration afterwards.
Config run_mode_only(const std::filesystem::path& executable) {
    return Config::from_environment(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "QUILLORY_VAD_THRESHOLD" || name == "QUILLORY_SILENCE_MS" || name == "QUILLORY_MAX_RECORDING_SECONDS") {
                return std::nullopt;
            }
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        executable);
}

// The updater: the release manifest over https; packages are installed only where the
// platform has a package installer (macOS), elsewhere a new release's page is opened.
UpdateParts make_update_parts(const Config& cfg, const std::shared_ptr<Desktop>& desktop,
                              const std::shared_ptr<SystemServices>& system) {
    UpdaterSettings settings;
    settings.app_version = cfg.APP_VERSION;
    settings.manifest_url = cfg.UPDATES_URL;
    UpdateParts parts;
    parts.updater = std::make_shared<Updater>(settings, std::make_shared<CurlHttpClient>(),
                                              make_platform_package_installer());
    parts.notifier = desktop->notifier();
    parts.dialog = std::make_shared<QtConfirmDialog>();
    parts.open_url = [system](const std::string& url) { system->open_url(url); };
    return parts;
}

KeyListenerBuilder make_listener_builder(const GlobeKeyNames& names, std::shared_ptr<HotkeyPaths> paths) {
    return [names, paths](const std::string& hotkey, const ListenerCallbacks& callbacks) -> std::shared_ptr<KeyListener> {
        ListenerServices services;
        services.key_source = paths->key_source_for(hotkey);
        services.names = names;
        return make_listener(hotkey, callbacks, std::move(services));
    };
}

RecorderFactory make_recorder_factory(std::shared_ptr<VoiceActivityDetector> vad, int max_seconds) {
    return [vad, max_seconds, audio = make_platform_audio_backend()](int silence_ms, RecordingCompleteCallback on_complete,
                                                        AudioLevelCallback on_level) {
        return std::make_shared<VADRecorder>(vad, silence_ms, 16000, std::move(on_complete), std::move(on_level),
                                             false, max_seconds, audio);
    };
}

// Where cloud requests go: the configured addresses and the model names the preferences
// may replace.
ServiceSettings make_service_settings(const Config& cfg, const std::shared_ptr<PreferencesStore>& preferences) {
    ServiceSettings services;
    if (cfg.GROQ_API_URL != services.groq_api_url) {
        // The key goes wherever this points: say so, so that an override is never silent.
        std::cout << "Groq requests go to " << cfg.GROQ_API_URL << " (QUILLORY_GROQ_API_URL)" << std::endl;
    }
    services.groq_api_url = cfg.GROQ_API_URL;
    services.gemini_api_url = cfg.GEMINI_API_URL;
    services.tts_api_url = cfg.TTS_API_URL;
    services.youtube_url = cfg.YOUTUBE_URL;
    services.youtube_android_client_version = cfg.YOUTUBE_ANDROID_CLIENT_VERSION;
    services.models = ModelOverrides::from([preferences](const std::string& member) {
        return preferences->get_model_override(member);
    });
    return services;
}

// The jobs a finished recording or an AI Commands menu entry starts.
PipelineHooks make_pipelines(const Config& cfg, const ServiceSettings& services,
                             const std::shared_ptr<const HttpClient>& http,
                             const std::shared_ptr<SystemServices>& system,
                             const std::shared_ptr<PreferencesStore>& preferences,
                             const std::shared_ptr<const ClipKeeper>& keeper,
                             const std::shared_ptr<const Vocabulary>& vocabulary) {
    auto groq = std::make_shared<GroqDirect>(services, http);
    auto app_context = std::make_shared<AppContext>(system);
    TextToSpeech::Options speech;
    speech.play_and_wait = [system](const std::filesystem::path& file) { return system->play_file_and_wait(file); };
    auto tts = std::make_shared<TextToSpeech>(services, http, std::move(speech));
    PipelineHooks hooks;
    auto dictation = std::make_shared<DictationPipeline>(groq, app_context, preferences, cfg.WEBSITE_URL, keeper,
                                                          vocabulary);
    hooks.transcribe_async = DictationPipeline::hook(dictation);
    hooks.transcribe_in_parts_async = DictationPipeline::parts_hook(dictation);
    hooks.retry_dictation_async = DictationPipeline::retry_hook(dictation);
    hooks.warm_up_async = [groq](const WorkerContext&) { groq->warm_up(); };
    hooks.dictation_delivered = DictationPipeline::delivered_hook(dictation);
    hooks.keep_undelivered_dictations = DictationPipeline::keep_undelivered_hook(dictation);
    CommandPipeline::install(
        std::make_shared<CommandPipeline>(CommandServices{groq, tts, preferences, system, app_context, vocabulary}), hooks);
    return hooks;
}

// Paste, undo and selection capture through the clipboard. Needs the Qt application: where
// the clipboard content is served by this process's event loop (X11), the serving clock
// keeps it running during the pauses; elsewhere the pauses simply sleep.
// Without synthetic keystrokes (no XTest on X11) the app still records; it just cannot paste.
std::shared_ptr<TextInsertion> make_text_insertion(const Config& cfg) {
    try {
        const PlatformPasteboard native = platform_pasteboard();
        std::shared_ptr<Clock> pause_clock = system_clock();
        if (native.served_by_this_process) pause_clock = std::make_shared<QtServingClock>();
        std::shared_ptr<Clipboard> clipboard = native.clipboard;
        if (!clipboard) {
            clipboard = std::make_shared<QtClipboard>(
                NativePasteboard{native.change_count, native.set_transient_text, native.snapshot, native.restore});
        }
        auto inserter = std::make_shared<ClipboardTextInserter>(make_platform_keyboard(cfg.STATE_DIR),
                                                                std::move(clipboard), std::move(pause_clock));
        return std::make_shared<ClipboardTextInsertion>(std::move(inserter));
    } catch (const std::exception& e) {
        std::cout << "[Paste] Text insertion unavailable: " << e.what() << std::endl;
        return std::make_shared<NullTextInsertion>();
    }
}

// Says once what is missing when no path reaches the hotkey: on the hint island, which
// stays until the next hint, and in an alert.
void watch_hotkey_paths(const std::shared_ptr<HotkeyPaths>& paths, const std::shared_ptr<Desktop>& desktop,
                        const std::shared_ptr<HintIsland>& hint_island,
                        std::function<void()> follow_status) {
    auto told = std::make_shared<std::optional<std::string>>();
    std::weak_ptr<HotkeyPaths> weak_paths = paths;
    paths->on_status_changed([weak_paths, desktop, hint_island, told, follow_status = std::move(follow_status)] {
        const auto current = weak_paths.lock();
        if (!current) return;
        const HotkeyPaths::Status status = current->status();
        follow_status();
        if (!status.missing || *told == status.missing) return;
        *told = status.missing;
        std::cout << "[Hotkey] " << *status.missing << std::endl;
        desktop->post_to_main([desktop, hint_island, text = *status.missing] {
            if (hint_island) hint_island->show_warning("\u26A0 No hotkey here: see Quillory's alert");
            desktop->alert("Quillory cannot see the hotkey", text, AlertButtons{});
        });
    });
}

// Qt needs a display; without one it would abort instead of failing.
void require_display() {
    if (const auto problem = platform_display_problem()) throw std::runtime_error(*problem);
}

// The entry point proper; returns the process's exit status.
int run_quillory(int argc, char** argv, const Config& cfg, const std::shared_ptr<SystemServices>& system) {
    // The model is the longest step of start-up: it starts loading on its own thread first
    // thing, while the permission is checked, the key is read and the shell starts. The
    // recorder takes it before the microphone opens; a model that cannot be loaded fails the
    // start there, with its reason.
    const bool has_model = std::filesystem::exists(cfg.VAD_MODEL_PATH);
    std::future<std::shared_ptr<SileroVAD>> vad_loading;
    if (has_model) {
        vad_loading = std::async(std::launch::async, [path = cfg.VAD_MODEL_PATH, threshold = cfg.VAD_THRESHOLD] {
            return std::make_shared<SileroVAD>(path, threshold);
        });
    }

    // 1. The permission check.
    const KeyWording wording = KeyWording::for_platform(cfg.platform);
    const bool has_accessibility = _check_accessibility(*system, *system_clock(), wording);

    // 2. No model, no start: say where to get it, without a dialog.
    if (!has_model) {
        std::cout << "ERROR: VAD model not found at " << cfg.VAD_MODEL_PATH.string() << "\n"
                  << "Download it with:\n"
                  << "  curl -L " << cfg.VAD_MODEL_URL << " -o " << cfg.VAD_MODEL_PATH.string() << std::endl;
        return 1;
    }

    // 3. The detector, loading since the start.
    std::cout << "Loading VAD model..." << std::endl;

    // 4. The Groq key.
    auto credentials = make_platform_credential_store(cfg.APP_ID);
    auto auth = std::make_shared<AuthStore>(cfg.STORAGE_DIR, credentials);
    auto preferences = std::make_shared<PreferencesStore>(cfg.STORAGE_DIR);
    auto snippets = std::make_shared<SnippetStore>(cfg.SNIPPETS_FILE);
    const std::optional<std::string> groq_key = auth->load_groq_key();
    if (groq_key && !groq_key->empty()) {
        std::cout << "Loaded Groq API key from credentials" << std::endl;
    } else {
        std::cout << "No Groq API key found -- user will be prompted in Settings" << std::endl;
    }

    // 5. The listener for the saved hotkey. Its callbacks reach the controller through the
    // link, which does nothing until the controller exists. The session decides where the
    // hotkey comes from (and, on Linux, which windowing system the toolkit uses).
    const std::string hotkey = preferences->get_hotkey();
    std::shared_ptr<HotkeyPaths> hotkey_paths = make_platform_hotkey_paths();
    hotkey_paths->use_device_reader(preferences->get_keyboard_device_reader());
    auto link = std::make_shared<ControllerLink>();
    const ListenerCallbacks entries = make_entry_callbacks(link);
    ListenerFactory create_listener_factory = [preferences, entries, build = make_listener_builder(wording.key_names, hotkey_paths)](
                                                  const std::optional<std::string>& name) {
        return create_listener(name, [preferences] { return preferences->get_hotkey(); }, entries, build);
    };
    std::shared_ptr<KeyListener> listener = create_listener_factory(hotkey);

    // 6. The controller, on a desktop.
    require_display();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillory"));
    QuitOnSignal quit_on_signal;
    auto desktop = std::make_shared<QtDesktop>();
    const ServiceSettings services = make_service_settings(cfg, preferences);
    const std::shared_ptr<const HttpClient> http = std::make_shared<CurlHttpClient>();
    // Key tests hand their results to the main thread through the desktop; the windows go
    // before the desktop does.
    auto settings_windows = std::make_unique<QtSettingsWindows>(
        std::make_shared<KeyTester>(services, http),
        [poster = desktop.get()](std::function<void()> work) { poster->post_to_main(std::move(work)); });

    // The history's own thread hands its results and problems to the main thread.
    auto history = std::make_shared<HistoryService>(HistoryService::Parts{
        cfg.HISTORY_FILE, [poster = desktop.get()](std::function<void()> work) { poster->post_to_main(std::move(work)); },
        [poster = desktop.get()](const std::string& title, const std::string& message) {
            poster->notify({"Quillory", title, message});
        },
        [preferences] { return preferences->get_history_limits(); }});
    auto history_windows = std::make_unique<HistoryWindows>(history, std::make_shared<QtConfirmDialog>());

    AppDependencies deps;
    deps.desktop = desktop;
    deps.system = system;
    // The hotkey switch pauses the main thread; on X11 it must keep serving the clipboard.
    deps.clock = std::make_shared<QtServingClock>();
    deps.insertion = make_text_insertion(cfg);
    deps.clip_keeper = std::make_shared<ClipKeeper>(cfg.KEPT_RECORDINGS_DIR);
    auto vocabulary_store = std::make_shared<VocabularyStore>(cfg.VOCABULARY_FILE);
    auto vocabulary = std::make_shared<Vocabulary>(vocabulary_store);
    auto vocabulary_windows = std::make_unique<VocabularyWindows>(vocabulary_store);
    deps.open_vocabulary_window = [windows = vocabulary_windows.get()] { windows->open(); };
    deps.pipelines = make_pipelines(cfg, services, http, system, preferences, deps.clip_keeper, vocabulary);
    deps.stores.load_google_key = [auth] { return auth->load_google_key(); };
    deps.stores.load_snippets = [snippets] { return snippets->load_snippets(); };
    deps.stores.get_hotkey = [preferences] { return preferences->get_hotkey(); };
    deps.stores.save_groq_key = [auth](const std::string& key) { return auth->save_groq_key(key); };
    deps.stores.save_google_key = [auth](const std::string& key) { return auth->save_google_key(key); };
    deps.stores.set_hotkey = [preferences](const std::string& name) { preferences->set_hotkey(name); };
    deps.stores.get_watermark_enabled = [preferences] { return preferences->get_watermark_enabled(); };
    deps.stores.set_watermark_enabled = [preferences](bool on) { preferences->set_watermark_enabled(on); };
    deps.stores.get_tts_enabled = [preferences] { return preferences->get_tts_enabled(); };
    deps.stores.set_tts_enabled = [preferences](bool on) { preferences->set_tts_enabled(on); };
    deps.stores.is_first_launch = [preferences] { return preferences->is_first_launch(); };
    deps.stores.save_snippet = [snippets](const std::string& trigger, const std::string& content) {
        return snippets->save_snippet(trigger, content).id;
    };
    deps.stores.delete_snippet = [snippets](const std::string& id) { snippets->delete_snippet(id); };
    deps.stores.get_style_rules = [preferences] { return preferences->get_style_rules(); };
    deps.stores.set_style_rules = [preferences](const std::string& rules) { preferences->set_style_rules(rules); };
    deps.microphone.get_mode = [preferences] { return preferences->get_microphone_mode(); };
    deps.microphone.set_mode = [preferences](MicrophoneMode mode) { preferences->set_microphone_mode(mode); };
    deps.microphone.idle_release = [preferences]() -> Clock::duration { return preferences->get_microphone_idle_release(); };
    deps.stores.get_history_enabled = [preferences] { return preferences->get_history_enabled(); };
    deps.stores.set_history_enabled = [preferences](bool on) { preferences->set_history_enabled(on); };
    deps.stores.get_history_limits = [preferences] { return preferences->get_history_limits(); };
    deps.history = history;
    deps.stores.get_keyboard_device_reader = [preferences] { return preferences->get_keyboard_device_reader(); };
    deps.stores.set_keyboard_device_reader = [preferences](bool on) { preferences->set_keyboard_device_reader(on); };
    deps.hotkey_paths = hotkey_paths;
    // Bindings name the program as the user's shell finds it once installed; a copy run from
    // a build tree by its full path.
    deps.program_name = cfg.run_mode == RunMode::installed_application || current_executable_path().empty()
                            ? std::string("quillory")
                            : current_executable_path().string();
    deps.show_history_window = [windows = history_windows.get()](std::function<void(const std::string&)> paste_again) {
        windows->show_history_window(std::move(paste_again));
    };
    deps.dialogs = std::make_shared<QtMenuDialogs>();
    deps.launch_at_login = make_platform_launch_at_login(cfg);
    deps.wording = wording;
    deps.installed_application = cfg.run_mode == RunMode::installed_application;
    install_update_hooks(deps.hooks, make_update_parts(cfg, desktop, system));
    deps.show_settings_window = [windows = settings_windows.get()](const std::optional<std::string>& groq,
                                                                    const std::optional<std::string>& google,
                                                                    SaveKeysCallback on_save) {
        windows->show_settings_window(groq, google, std::move(on_save));
    };
    deps.resources_dir = cfg.RESOURCES_DIR;
    // Where the toolkit's windows cannot float without taking the focus (Wayland), the
    // platform shows the floating windows itself.
    auto floating = std::make_shared<QtFloatingSurfaces>(
        FloatingWindowHooks{platform_has_compositor, platform_prepare_floating_window,
                            make_platform_floating_layer(QGuiApplication::platformName().toStdString())});
    deps.overlay = RecordingOverlay::make(desktop, floating, cfg.RESOURCES_DIR / "assets", make_random_source());
    const std::shared_ptr<HintIsland> hint_island =
        HintIsland::make(desktop, floating, cfg.RESOURCES_DIR / "assets", wording.permission_warning);
    deps.hint_island = hint_island;
    deps.silence_threshold_ms = cfg.SILENCE_THRESHOLD_MS;
    deps.default_cleanup = cfg.DEFAULT_CLEANUP;
    // The permission poll, the permission item and, on a first launch, the guide.
    install_onboarding(deps.hooks,
                       std::make_shared<Onboarding>(
                           desktop, system, deps.hint_island, OnboardingTexts::for_platform(cfg.platform),
                           Onboarding::Stores{[preferences] { return preferences->is_first_launch(); },
                                              [preferences] { preferences->mark_onboarded(); }}));
    // Everything else is built by now; the recorder needs the model from here on. Until it
    // has loaded, the main thread reads the fonts the hint island's text is about to need.
    prepare_text_rendering();
    deps.make_recorder = make_recorder_factory(vad_loading.get(), cfg.MAX_RECORDING_SECONDS);
    deps.max_recording_seconds = cfg.MAX_RECORDING_SECONDS;
    auto app = std::make_unique<QuilloryApp>(std::move(deps), groq_key, listener, create_listener_factory,
                                             has_accessibility);
    link->connect(app->event_queue());

    // The desktop's shortcuts and the control commands; when no path reaches the hotkey the
    // user is told what is missing, once.
    watch_hotkey_paths(hotkey_paths, desktop, hint_island, [controller = app.get()] { controller->hotkey_paths_changed(); });
    hotkey_paths->start(hotkey);

    // 7. The listener runs only with the permission; otherwise it waits for it.
    if (has_accessibility) {
        std::cout << "Starting hotkey listener: " << hotkey << std::endl;
        app->start_hotkey_listener();
    }

    // 8-9. The run loop, until the user quits.
    std::cout << "Quillory is running in the menu bar" << std::endl;
    // What start-up freed (the detector's runtime frees megabytes while it loads) goes back to
    // the system rather than staying with the allocator for the whole session.
    platform_release_free_memory();
    const int status = desktop->run();
    if (auto current = app->hotkey_listener()) current->stop();
    hotkey_paths->stop();  // its bus objects go before the toolkit does
    // Quitting (also at logout's SIGTERM) gives running jobs a moment; a dictation still on
    // its way is kept for a retry rather than lost.
    app->finish_work(QUIT_GRACE);
    settings_windows.reset();  // their save action refers to the controller
    history_windows.reset();  // their Paste Again reaches the controller's queue
    vocabulary_windows.reset();
    app.reset();
    history.reset();  // keeps what is still queued, then closes the database
    return status;
}

// Every failure that reaches the top: description and type on standard error, the
// failure dialog, exit status 1.
int fail(const std::shared_ptr<SystemServices>& system, const std::optional<std::filesystem::path>& log_file) {
    const FailureReport report = describe_current_exception();
    std::cerr << "Quillory failed to start: " << report.description << "\n"
              << "  failure type: " << report.type << std::endl;
    if (system) system->show_crash_dialog(crash_dialog_text(report.description, log_file));
    return 1;
}

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
    using namespace quillory;
    // --version and --help answer on the terminal, before anything of the app starts.
    const CommandLine line = read_command_line(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (line.answer) {
        (line.answer->exit_status == 0 ? std::cout : std::cerr) << line.answer->text << std::flush;
        return line.answer->exit_status;
    }
    // A control command goes to the running instance; this process starts nothing.
    if (line.control) {
        std::string message;
        const int status = platform_send_control_command(*line.control, message);
        if (!message.empty()) std::cerr << message << std::endl;
        return status;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::shared_ptr<SystemServices> system;
    std::optional<std::filesystem::path> log_file;
    try {
        system = make_platform_system_services(show_qt_crash_dialog);
        // Loading: the run mode decides where the output goes, before anything is printed.
        const Config early = run_mode_only(current_executable_path());
        if (early.run_mode == RunMode::installed_application) {
            std::string error;
            if (redirect_output_to_log(early.LOG_FILE, error)) {
                log_file = early.LOG_FILE;
                std::cout << "[Quillory] Resources from " << early.RESOURCES_DIR.string() << std::endl;
            } else {
                std::cerr << "[Quillory] Could not open the log file " << early.LOG_FILE.string() << ": " << error
                          << std::endl;
            }
        }
        // The full configuration: a malformed tuning variable fails here.
        const Config& cfg = config();
        return run_quillory(argc, argv, cfg, system);
    } catch (...) {
        return fail(system, log_file);
    }
}
