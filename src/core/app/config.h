#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillory {

// A malformed QUILLORY_VAD_THRESHOLD / QUILLORY_SILENCE_MS; the text names the value.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RunMode { installed_application, development_tree };

// The desktop whose conventions decide the paths (and the form of launch at login).
enum class Platform { macos, linux_desktop };

// The fixed configuration, evaluated once at start. Paths follow the platform: on macOS the
// Application Support and Logs folders, on Linux the XDG config and state folders.
struct Config {
    Platform platform = Platform::linux_desktop;
    RunMode run_mode = RunMode::development_tree;
    std::filesystem::path APP_DIR;
    std::filesystem::path RESOURCES_DIR;
    std::filesystem::path VAD_MODEL_PATH;
    std::filesystem::path STORAGE_DIR;
    std::filesystem::path SNIPPETS_FILE;
    std::filesystem::path VOCABULARY_FILE;
    std::filesystem::path LOG_FILE;
    // Dictations whose text never arrived, kept for a retry: beside the log on Linux (state
    // folder), in Application Support on macOS.
    std::filesystem::path KEPT_RECORDINGS_DIR;
    // The history's database: $XDG_DATA_HOME/Quillory/history.sqlite on Linux, History.sqlite
    // in Application Support on macOS.
    std::filesystem::path HISTORY_FILE;
    std::filesystem::path HOME_DIR;         // the user's home folder
    std::filesystem::path EXECUTABLE_PATH;  // the running program (the autostart entry's command)
    std::filesystem::path AUTOSTART_DIR;    // Linux: $XDG_CONFIG_HOME/autostart
    // What the program keeps for itself between runs: $XDG_STATE_HOME/Quillory on Linux,
    // Application Support on macOS.
    std::filesystem::path STATE_DIR;
    int SAMPLE_RATE = 16000;
    double VAD_THRESHOLD = 0.5;
    int SILENCE_THRESHOLD_MS = 1500;
    // The longest recording, in seconds: 120, or less through QUILLORY_MAX_RECORDING_SECONDS
    // (meant for tests).
    int MAX_RECORDING_SECONDS = 120;
    bool DEFAULT_CLEANUP = true;
    std::string APP_VERSION;
    std::string APP_ID;           // reverse-domain identifier (credential service, launch agent label)
    std::string GROQ_API_URL;
    std::string GEMINI_API_URL;
    std::string TTS_API_URL;
    std::string YOUTUBE_URL;
    std::string YOUTUBE_ANDROID_CLIENT_VERSION;
    std::string UPDATES_URL;
    std::string WEBSITE_URL;      // the product's web address (watermark)
    std::string VAD_MODEL_URL;    // where the published model can be downloaded

    // Reads the environment through `getenv` (injectable for tests). Throws ConfigError.
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;
    static Config from_environment(const Getenv& getenv, const std::filesystem::path& executable_path);

    // As from_environment, with the conventions of `platform` instead of the build's own.
    static Config for_platform(Platform platform, const Getenv& getenv,
                               const std::filesystem::path& executable_path);
};

// The process-wide configuration, computed on first use from the real environment.
// Throws ConfigError on the first call when the environment is malformed.
const Config& config();

}  // namespace quillory
