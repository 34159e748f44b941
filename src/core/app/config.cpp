#include "core/app/config.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "core/audio/audio_constants.h"
#include "core/services/curl_url_parts.h"
#include "core/services/http_client.h"
#include "core/util/decimal_number.h"
#include "core/util/executable_path.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVadThresholdVariable = "QUILLORY_VAD_THRESHOLD";
constexpr const char* kSilenceVariable = "QUILLORY_SILENCE_MS";
// For tests only: a shorter maximum recording length, so that a recording whose release never
// comes ends within seconds. Whole seconds from 1 up to the built-in maximum, which it can
// only shorten.
constexpr const char* kMaxRecordingVariable = "QUILLORY_MAX_RECORDING_SECONDS";
// A developer override of Groq's base address, so the real program can be pointed at a
// local stand-in (the end-to-end tests, a proxy). Unset or empty: the build's address.
constexpr const char* kGroqUrlVariable = "QUILLORY_GROQ_API_URL";
constexpr const char* kProductFolder = "Quillory";

// Numbers are parsed strictly: the whole text must be the number, with an optional sign and
// no surrounding white space, so a stray character is reported instead of ignored.
std::string_view unsigned_part(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return {};
    }
    return text;
}

ConfigError malformed(const char* variable, const char* kind, const std::string& text) {
    return ConfigError(std::string(variable) + " must be " + kind + ", got '" + text + "'");
}

double parse_decimal(const char* variable, const std::string& text) {
    const std::optional<double> value = parse_decimal_number(text);
    if (!value) throw malformed(variable, "a decimal number", text);
    return *value;
}

int parse_whole(const char* variable, const std::string& text) {
    const std::string_view digits = unsigned_part(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        throw malformed(variable, "a whole number", text);
    }
    return value;
}

fs::path home_folder(const Config::Getenv& getenv) {
    if (const auto home = getenv("HOME"); home && !home->empty()) return *home;
    // No HOME (a service manager's bare environment): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
fs::path xdg_folder(const Config::Getenv& getenv, const char* variable, const fs::path& fallback) {
    if (const auto value = getenv(variable); value && fs::path(*value).is_absolute()) return *value;
    return fallback;
}

bool is_dir(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

void decide_run_mode(Config& config, Platform platform, const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    if (platform == Platform::macos) {
        // <bundle>.app/Contents/MacOS/<executable>
        const fs::path contents = folder.parent_path();
        const bool in_bundle = folder.filename() == "MacOS" && contents.filename() == "Contents" &&
                               contents.parent_path().extension() == ".app";
        if (in_bundle) {
            config.run_mode = RunMode::installed_application;
            config.APP_DIR = contents / "Resources" / "quillory_app";
        }
    } else {
        // The `cmake --install` layout: <prefix>/bin/<executable>, <prefix>/share/quillory/resources.
        const fs::path share = folder.parent_path() / "share" / "quillory";
        if (folder.filename() == "bin" && is_dir(share / "resources")) {
            config.run_mode = RunMode::installed_application;
            config.APP_DIR = share;
        }
    }
    if (config.run_mode == RunMode::development_tree) config.APP_DIR = QUILLORY_SOURCE_DIR;
}

// The key travels with every request, so plain http is allowed only to this machine (a
// local stand-in), and anywhere else it must be https. The address is judged as libcurl
// reads it, since libcurl sends the request; user information is refused whatever the
// scheme, as it makes an address read as one host while it goes to another.
std::string groq_api_url(const Config::Getenv& getenv) {
    const auto value = getenv(kGroqUrlVariable);
    if (!value || value->empty()) return QUILLORY_GROQ_API_URL;
    std::string url = *value;
    while (!url.empty() && url.back() == '/') url.pop_back();
    const bool plain = url.starts_with("http://");
    if (!(plain || url.starts_with("https://")) || url.find_first_of(" \t\r\n") != std::string::npos) {
        throw malformed(kGroqUrlVariable, "an http:// or https:// address", *value);
    }
    std::optional<UrlParts> parts;
    try {
        parts = curl_url_parts(url);
    } catch (const TransportError& e) {
        throw ConfigError(std::string(kGroqUrlVariable) + " cannot be checked: " + e.what());
    }
    if (!parts || parts->host.empty()) throw malformed(kGroqUrlVariable, "an http:// or https:// address", *value);
    if (parts->has_user_info) throw malformed(kGroqUrlVariable, "an address without user information", *value);
    if (plain && !is_loopback_host(parts->host)) {
        throw malformed(kGroqUrlVariable, "an https:// address (http:// only to this machine)", *value);
    }
    return url;
}

}  // namespace

Config Config::for_platform(Platform platform, const Getenv& getenv, const fs::path& executable_path) {
    Config config;
    config.platform = platform;
    config.EXECUTABLE_PATH = executable_path;
    decide_run_mode(config, platform, executable_path);
    config.RESOURCES_DIR = config.APP_DIR / "resources";
    config.VAD_MODEL_PATH = config.RESOURCES_DIR / "silero_vad.onnx";

    config.HOME_DIR = home_folder(getenv);
    if (platform == Platform::macos) {
        config.STORAGE_DIR = config.HOME_DIR / "Library" / "Application Support" / kProductFolder;
        config.LOG_FILE = config.HOME_DIR / "Library" / "Logs" / "Quillory.log";
        config.KEPT_RECORDINGS_DIR = config.STORAGE_DIR / "Kept Recordings";
        config.HISTORY_FILE = config.STORAGE_DIR / "History.sqlite";
        config.STATE_DIR = config.STORAGE_DIR;
    } else {
        const fs::path config_home = xdg_folder(getenv, "XDG_CONFIG_HOME", config.HOME_DIR / ".config");
        const fs::path state_home =
            xdg_folder(getenv, "XDG_STATE_HOME", config.HOME_DIR / ".local" / "state");
        config.STORAGE_DIR = config_home / kProductFolder;
        config.STATE_DIR = state_home / kProductFolder;
        config.LOG_FILE = config.STATE_DIR / "Quillory.log";
        config.KEPT_RECORDINGS_DIR = state_home / kProductFolder / "kept-recordings";
        config.AUTOSTART_DIR = config_home / "autostart";
        config.HISTORY_FILE =
            xdg_folder(getenv, "XDG_DATA_HOME", config.HOME_DIR / ".local" / "share") / kProductFolder / "history.sqlite";
    }
    config.SNIPPETS_FILE = config.STORAGE_DIR / "snippets.json";
    config.VOCABULARY_FILE = config.STORAGE_DIR / "vocabulary.json";

    // A variable that is set but empty counts as set, and its empty text fails to convert.
    if (const auto value = getenv(kVadThresholdVariable)) {
        config.VAD_THRESHOLD = parse_decimal(kVadThresholdVariable, *value);
    }
    if (const auto value = getenv(kMaxRecordingVariable)) {
        const int seconds = parse_whole(kMaxRecordingVariable, *value);
        if (seconds < 1 || seconds > quillory::MAX_RECORDING_SECONDS) {
            const std::string kind = "a whole number from 1 to " + std::to_string(quillory::MAX_RECORDING_SECONDS);
            throw malformed(kMaxRecordingVariable, kind.c_str(), *value);
        }
        config.MAX_RECORDING_SECONDS = seconds;
    }
    if (const auto value = getenv(kSilenceVariable)) {
        config.SILENCE_THRESHOLD_MS = parse_whole(kSilenceVariable, *value);
    }

    config.APP_VERSION = QUILLORY_APP_VERSION;
    config.APP_ID = QUILLORY_APP_ID;
    config.GROQ_API_URL = groq_api_url(getenv);
    config.GEMINI_API_URL = QUILLORY_GEMINI_API_URL;
    config.TTS_API_URL = QUILLORY_TTS_API_URL;
    config.YOUTUBE_URL = QUILLORY_YOUTUBE_URL;
    config.YOUTUBE_ANDROID_CLIENT_VERSION = QUILLORY_YOUTUBE_ANDROID_CLIENT_VERSION;
    config.UPDATES_URL = QUILLORY_UPDATES_URL;
    config.WEBSITE_URL = QUILLORY_WEBSITE_URL;
    config.VAD_MODEL_URL = QUILLORY_VAD_MODEL_URL;
    return config;
}

Config Config::from_environment(const Getenv& getenv, const fs::path& executable_path) {
#ifdef __APPLE__
    return for_platform(Platform::macos, getenv, executable_path);
#else
    return for_platform(Platform::linux_desktop, getenv, executable_path);
#endif
}

const Config& config() {
    static const Config instance = Config::from_environment(
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        },
        current_executable_path());
    return instance;
}

}  // namespace quillory
